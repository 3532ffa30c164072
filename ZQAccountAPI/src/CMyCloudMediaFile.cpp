/*
 * Feeds one day of cloud recording from a date-file reader to a parent object, driven by messages.
 * Opening checks the day, seeks to the start second and starts a repeating tick; a tick reads
 * blocks and posts them to the parent until the burst is used up, then reading waits for a flow
 * message. Seeking tells the parent to clear and drops the end state, so a source that ran to its
 * end can go on. Closing stops the reader and the tick.
 */
#include "ZQAccountAPI/CMyCloudMediaFile.h"

#include <cstdio>

#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"

namespace {
std::string Fmt(time_t t) {
    struct tm l;
    localtime_r(&t, &l);
    char b[64];  // room for any int in every field
    std::snprintf(b, sizeof b, "%04d-%02d-%02d_%02d:%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour,
                  l.tm_min);
    return b;
}
// Seconds since local midnight by the clock reading: 01:02:03 gives 3600 + 120 + 3 = 3723.
int SecondOfDay(time_t t) {
    struct tm l;
    localtime_r(&t, &l);
    return l.tm_hour * 3600 + l.tm_min * 60 + l.tm_sec;
}
}  // namespace

CMyCloudMediaFile::CMyCloudMediaFile(int hDecoder, const char* serial, int streamType, time_t start)
    : XBASIC::CMSGObject(hDecoder, XBASIC::GetRunDriver()),
      m_reader(std::make_unique<CCSSDateFile>(streamType)),
      m_serial(serial ? serial : ""),
      m_start(start) {
    XLOG_TRACE("CMyCloudMediaFile Create\n");
}

CMyCloudMediaFile::~CMyCloudMediaFile() {
    Close();
    XLOG_TRACE("CMyCloudMediaFile Destory\n");
}

int CMyCloudMediaFile::Open() {
    if (m_reader->Open(m_serial.c_str()) != 0) return -99997;
    // The day the directory names must be the day asked for.
    char want[48];  // room for any int in every field
    struct tm l;
    localtime_r(&m_start, &l);
    std::snprintf(want, sizeof want, "%04d-%02d-%02d", l.tm_year + 1900, l.tm_mon + 1, l.tm_mday);
    if (m_reader->Day() != want) return -99997;
    XLOG_TRACE("CMyCloudMediaFile::Open:%s\n", Fmt(m_start).c_str());
    m_reader->SeekTo(SecondOfDay(m_start));
    m_reading = true;
    m_end = false;
    m_lastAsk = XBASIC::MonoMs();
    // A second open must drop the running timer first, or its ticks would go on beside the new
    // ones with no handle left to kill them.
    if (m_timer) XBASIC::KillRepeatTimer(m_timer);
    auto tick = MakeRef<XMSG>(EMSG_DS_TICK);
    m_timer = XBASIC::SetRepeatTimer(GetHandle(), 20, tick.Get());
    return 0;
}

void CMyCloudMediaFile::Close() {
    if (m_reader) m_reader->Close();
    if (m_timer) XBASIC::KillRepeatTimer(m_timer);
    m_timer = 0;
}

// Clearing m_blocks grants a fresh burst of eight blocks, and EDS_ATTR_CLEAR is set on the parent
// before the reader moves. m_reading is left alone, so a paused source still waits for a flow
// message.
int CMyCloudMediaFile::SeekSecond(int second) {
    m_end = false;
    m_blocks = 0;
    XBASIC::SetIntAttr(GetParent(), EDS_ATTR_CLEAR, 1);
    return m_reader->SeekTo(second);
}

void CMyCloudMediaFile::SendBlocks() {
    for (int i = 0; i < 9; i++) {
        if (!m_buf) m_buf = MakeRef<XData>(nullptr, EDS_BLOCK, 1);
        int n = m_reader->Read((char*)m_buf->data, EDS_BLOCK);
        if (n < 0) {
            XLOG_TRACE("Buffer CMyCloudMediaFile::READ END\n");
            m_end = true;
            XBASIC::PostNew(GetParent(), EMSG_DS_END, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
            return;
        }
        if (n == 0) return;
        // Giving up m_buf makes the next round allocate a new buffer, so blocks already posted are
        // not overwritten; n tells the parent how many bytes of the block count.
        XAutoRef<XData> block = std::move(m_buf);
        XBASIC::PostNew(GetParent(), EMSG_DS_DATA, n, 0, 0, nullptr, block.Get(), 0, 0, GetHandle(), block->data);
        block.Reset();
        // After a seek m_blocks runs from 0 to 7, so the eighth block triggers the pause. The
        // count stays above 7 after that, and each later permit yields at most one block before
        // the next pause.
        if (m_blocks++ >= 7) {
            m_reading = false;
            m_lastAsk = XBASIC::MonoMs();
            XBASIC::PostNew(GetParent(), EMSG_DS_FLOW, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
            return;
        }
    }
}

int CMyCloudMediaFile::OnMsg(XMSG* msg) {
    auto reply = [&](int id, int p1, int p2 = 0, const char* text = nullptr, int p3 = 0) {
        if (msg->sender > 0)
            XBASIC::PostNew(msg->sender, id, p1, p2, p3, text, nullptr, msg->seq, msg->hUser, GetHandle());
    };
    switch (msg->id) {
    case EMSG_DS_TICK:
        if (m_end) return 0;
        if (m_reading) {
            SendBlocks();
        } else if (XBASIC::MonoMs() - m_lastAsk > 200) {
            // Paused for more than 200 ms: ask the parent again, in case the earlier request
            // brought no permit.
            m_lastAsk = XBASIC::MonoMs();
            XBASIC::PostNew(GetParent(), EMSG_DS_FLOW, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        }
        return 0;
    case EMSG_DS_OPEN: {
        int r = Open();
        XLOG_TRACE("OpenFile[%s]\n", m_serial.c_str());
        if (r != 0) {
            reply(EMSG_DS_OPEN, r);
            return 0;
        }
        // The source knows no end: the time value 0 stands for it (param3 0), and the player
        // takes the end from the pictures it plays.
        char text[160];
        std::snprintf(text, sizeof text, "length=%d;beginTime=%s;endTime=%s;TotalTimes=%d", 0, Fmt(m_start).c_str(),
                      Fmt(0).c_str(), 0);
        reply(EMSG_DS_OPEN, 0, (int)m_start, text, 0);
        return 0;
    }
    case EMSG_DS_CLOSE:
        Close();
        reply(EMSG_DS_CLOSE, 0);
        return 0;
    case EMSG_DS_CLOSE_QUIET:
        Close();
        return 0;
    case EMSG_DS_FLOW:
        m_reading = msg->param1 == 1;
        return 0;
    case EMSG_DS_SEEK_SECOND:
        reply(EMSG_DS_SEEK_RESULT, SeekSecond(msg->param1));
        return 0;
    case EMSG_DS_SEEK_TIME:
        reply(EMSG_DS_SEEK_RESULT, SeekSecond(SecondOfDay((time_t)msg->param1)));
        return 0;
    case EMSG_DS_SEEK_POS1:
    case EMSG_DS_SEEK_POS2:
    case EMSG_DS_SEEK_POS:
        reply(msg->id, -99994);
        return 0;
    case EMSG_DS_STREAM_TYPE: {
        XBASIC::SetIntAttr(GetParent(), EDS_ATTR_CLEAR, 1);
        // The clear forgets the end told before; nothing more is read until a seek, so the
        // end stands.
        if (m_end) XBASIC::PostNew(GetParent(), EMSG_DS_END, 0, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        int r = m_reader->SetStreamType(msg->param1);
        // The answer goes straight to the UI object in hUser, not to the sender as the other
        // answers do.
        auto a = MakeRef<XMSG>(msg->id, r, nullptr, msg->seq, msg->hUser);
        XBASIC::SendToUI(msg->hUser, a.Get());
        return 0;
    }
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}
