/*
 * Runs one download as a chain of messages through OnMsg, with the handlers sharing the part-file
 * writer and the stream check. EMSG_START posts the request to the session; its answer either puts
 * the transfer under way or sets a timer that brings EMSG_START back. Pieces then go to the writer
 * until one carries the end mark. Completion, a cut, a write failure and a stop request all end in
 * Finish, while a start that fails for good reports only EMSG_START_RESULT. After either end
 * m_done leaves later messages to the base handler.
 */
#include "download/CNetFileDownload.h"
#include <cstdio>
#include <cstring>
#include "DownloadCommon.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "media/CMediaFile.h"

using namespace download;

CNetFileDownload::CNetFileDownload(int receiver, int hDevice, const H264_DVR_FILE_DATA* record, const char* target,
                                   int seq)
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_receiver(receiver), m_device(hDevice),
      m_target(target ? target : ""), m_seq(seq) {
    std::memset(&m_record, 0, sizeof m_record);
    if (record) m_record = *record;
    // The part file is opened here, before the device is asked for anything. m_record must be
    // filled first because its file name is passed along, and a null record leaves that name
    // empty.
    m_writer = OpenPartWriter(m_target, m_record.sFileName, &m_partPath);
}

// Only creates the object; nothing here posts EMSG_START. Missing arguments and a session that
// could not be had both give -99999.
int CNetFileDownload::CNetFileDownloadByDevId(int receiver, const char* devId, const H264_DVR_FILE_DATA* record,
                                              const char* target, int seq) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc || !devId || !record || !target) return -99999;
    const bool picture = FILE_LIB::EndsWithNoCase(target, ".jpg") || FILE_LIB::EndsWithNoCase(target, ".jpeg");
    const int h = picture ? dc->GetDevice(devId) : dc->GetDownloadDevice(devId);
    if (h <= 0) return -99999;
    auto* d = new CNetFileDownload(receiver, h, record, target, seq);
    // StopDownload releases the session only when this is set, and does so by device id, so both
    // members belong together. A picture leaves it false because it borrows the normal session.
    d->m_downloadSession = !picture;
    d->m_devId = devId;
    return d->GetHandle();
}

CNetFileDownload::~CNetFileDownload() {
    XLog_Message(3, 0, "SDK_LOG", "~CNetFileDownload\r\n");
    StopDownload();
    delete m_writer;
}

void CNetFileDownload::Result(int id, int p1, int p2, const char* text, int seq) {
    SendResult(m_receiver, GetHandle(), id, p1, p2, text, seq);
}

void CNetFileDownload::StopDownload() {
    // Finish stops the transfer and the destructor calls this again; the flag makes the second
    // call do nothing.
    if (m_stopped) return;
    m_stopped = true;
    if (m_device > 0 && XBASIC::IsValidHandle(m_device)) {
        auto* rec = new XData(&m_record, sizeof m_record, 1);
        auto m = MakeRef<XMSG>(EMSG_STOP_DOWNLOAD, m_downloadId, 1, 0, rec->data, nullptr, rec, 0, 0);
        m->sender = GetHandle();
        PostToHead(m_device, std::move(m));
    }
    m_downloadId = 0;
    if (m_writer) m_writer->Close();
    // The release comes after the stop was posted, since the stop still needs the session.
    if (m_downloadSession && m_device > 0) {
        if (CDataCenter* dc = CDataCenter::Instance()) dc->ReleaseDownloadDeviceLater(m_devId.c_str());
        m_device = 0;
    }
}

// Ends the download and reports id {p1}. complete: the whole file came, so the part file
// takes the target's name — before the report, so the receiver finds it there. Bytes the
// writer lost (full disk) turn an end into an error. Any other end removes the part file:
// nothing is left behind that no one lists or removes.
void CNetFileDownload::Finish(int id, int p1, bool complete, const char* text, int seq) {
    // Closes the writer before the part file is renamed or removed.
    StopDownload();
    if (id == EMSG_FINISHED) {
        // Only EMSG_FINISHED can turn into an error here; a stop on request keeps its 0. A
        // complete transfer arrives with p1 = 1, which a negative failure code replaces.
        const int failure = EndFailure(m_writer, m_partPath, complete);
        if (failure < 0) p1 = failure;
    }
    RemovePart(m_partPath);
    Result(id, p1, 0, text, seq);
    // Destruction is asynchronous, so messages already queued can still arrive; the flag keeps
    // them from reporting a second end.
    m_done = true;
    DestroyAsyn();
}

int CNetFileDownload::OnMsg(XMSG* msg) {
    if (m_done) return HandleBaseMsg(msg);
    switch (msg->id) {
    case EMSG_START: {
        // Retries come through this case too, but with m_attempts above 0, so room is checked
        // once, before the first request.
        if (m_attempts == 0) {
            const int room = RoomToStart(m_partPath);
            if (room != 0) {
                Result(EMSG_START_RESULT, room, 0, "", m_seq);
                StopDownload();
                m_done = true;
                DestroyAsyn();
                return 0;
            }
        }
        // Lifts the block set by a refusal before the request goes out, so that the pieces of the
        // new start are taken.
        m_check.Asked();
        auto* rec = new XData(&m_record, sizeof m_record, 1);
        if (XBASIC::PostNew(m_device, EMSG_FILE_DWONLOAD, m_record.ch, 0, 0, m_target.c_str(), rec, m_seq, 0,
                            GetHandle(), rec->data) != 0) {
            // No session to ask: counts as a refused start, so the object never waits forever.
            XMSG refused(EMSG_START_ANSWER, XBASIC::EOBJ_ERR_DEAD_DESTROY, nullptr, m_seq, 0);
            // Handled directly rather than posted, so the failed attempt gets the same count, wait
            // and final report as a refusal from the device.
            OnStartAnswer(&refused);
        }
        return 0;
    }
    case EMSG_START_ANSWER: OnStartAnswer(msg); return 0;
    case EMSG_NET_MEDIA_DATA: OnData(msg); return 0;
    case EMSG_CHANNEL_CLOSED:
        // The media link broke while the transfer ran: no end mark can follow.
        if (m_check.UnderWay() && m_check.IsSource(msg->sender)) CutShort("link lost");
        return 0;
    case EMSG_STALL_CHECK:
        if (m_stall.Stalled(GetHandle())) CutShort("nothing came for 60 s");
        return 0;
    case EMSG_GET_DATA_END:
        // The session ended the transfer (its link is gone) before the end mark: what came is
        // not the recording, so the end is an error, never success with no file.
        XLog_Message(3, 0, "SDK_LOG", "EMSG_GET_DATA_END00000000000000[%d]", m_seq);
        CutShort("the session ended the transfer");
        return 0;
    case EMSG_STOP:
        XLog_Message(3, 0, "SDK_LOG", "DOWN STOP");
        // A stop request with its own seq is answered under that number, otherwise under the
        // download's.
        Finish(EMSG_STOP, 0, false, "", msg->seq ? msg->seq : m_seq);
        return 0;
    default: return HandleBaseMsg(msg);
    }
}

void CNetFileDownload::CutShort(const char* why) {
    XLog_Message(6, 0, "SDK_LOG", "download cut short (%s), '%s' removed\n", why, m_partPath.c_str());
    Finish(EMSG_FINISHED, ERR_CUT_SHORT, false, m_target.c_str(), m_seq);
}

void CNetFileDownload::OnStartAnswer(XMSG* msg) {
    if (msg->param1 < 0 && m_check.AnyData()) {
        // The refused start had begun to send: another start would append a second stream.
        CutShort("start failed after data");
        return;
    }
    ++m_attempts;
    m_downloadId = msg->param2;
    const int result = msg->param1;
    std::string text = msg->str ? msg->str : "";
    if (m_downloadId != 0 && result == 0) {
        const SDK_SYSTEM_TIME& b = m_record.stBeginTime;
        const SDK_SYSTEM_TIME& e = m_record.stEndTime;
        int64_t total = 0;
        // Both end seconds count: 10:00:00 to 10:00:04 gives 4 + 1 = 5. A record without dates has
        // year 0 and keeps a total of 0.
        if (b.year >= 1 && e.year >= 1)
            total = LocalSeconds(e.year, e.month, e.day, e.hour, e.minute, e.second) -
                    LocalSeconds(b.year, b.month, b.day, b.hour, b.minute, b.second) + 1;
        char buf[256];
        std::snprintf(buf, sizeof buf, "length=%d;beginTime=%s;endTime=%s;TotalTimes=%d", m_record.size,
                      DateText(b.year, b.month, b.day, b.hour, b.minute, b.second).c_str(),
                      DateText(e.year, e.month, e.day, e.hour, e.minute, e.second).c_str(), (int)total);
        text = buf;
    }
    // The first two refusals stay silent and only the third is reported, so the receiver is not
    // told of a failure that a retry may mend.
    if (result >= 0 || m_attempts >= MAX_START_ANSWERS) Result(EMSG_START_RESULT, result, 0, text.c_str(), m_seq);
    if (result >= 0) {
        m_check.Accepted();
        m_stall.Piece(GetHandle());
        return;
    }
    // From here until the next EMSG_START, Take rejects every piece, so a late one from the
    // refused start ends the download instead of mixing into the file.
    m_check.Refused();
    if (m_attempts >= MAX_START_ANSWERS) {
        StopDownload();
        std::remove(m_partPath.c_str());
        m_done = true;
        DestroyAsyn();
        return;
    }
    XMSG* again = new XMSG(EMSG_START, 0, nullptr, m_seq, 0);
    again->sender = GetHandle();
    XBASIC::SetTimer(GetHandle(), again, RETRY_DELAY_MS);
}

void CNetFileDownload::OnData(XMSG* msg) {
    // Other kinds of data leave before Take and the stall watch, so they can neither become the
    // stream's source nor keep a silent transfer alive.
    if (msg->param2 != DATA_KIND_DOWNLOAD) return;
    if (!m_check.Take(msg->sender)) {
        CutShort("data of another stream");
        return;
    }
    m_stall.Piece(GetHandle());
    auto* buf = dynamic_cast<XData*>(msg->pObject);
    if (buf && buf->len > 0 && m_writer) {
        const unsigned char* p = buf->data;
        int len = buf->len;
        // The device puts a header of its own before a picture file.
        if (m_downloaded == 0 && m_partPath.find(".jpg") != std::string::npos) {
            // The header is neither stored nor counted: a first piece of 1000 bytes writes 984 and
            // adds 984 to m_downloaded.
            const int skip = len < PICTURE_HEADER_LEN ? len : PICTURE_HEADER_LEN;
            p += skip;
            len -= skip;
        }
        if (len > 0) {
            const int w = m_writer->Write(p, len);
            if (w == FILE_LIB::EMEDIA_FILE_ERR_WRITE || w == FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE ||
                m_writer->HasWriteError() || m_writer->NoSpace()) {
                // A full disk: end now with the writer's code.
                XLog_Message(6, 0, "SDK_LOG", "download write failed '%s'\n", m_partPath.c_str());
                Finish(EMSG_FINISHED, m_writer->WriteErrorCode(), false, m_target.c_str(), m_seq);
                // Finish has already reported the end, so an end mark on this same piece must not
                // be looked at.
                return;
            }
            m_downloaded += len;
        }
        const int64_t total = (int64_t)m_record.size * 1024;
        XLog_Message(3, 0, "SDK_LOG", "POS total=%d, down=%d ", (int)total, (int)m_downloaded);
        const int64_t now = WallSecond();
        // Each piece is reported while the count is within the total; beyond it, only the first in
        // each new second. A record size of 100 makes the total 102400 bytes.
        if (now != m_lastReport || m_downloaded <= total) {
            m_lastReport = now;
            Result(EMSG_PROGRESS, (int)total, (int)m_downloaded, m_target.c_str(), m_seq);
        }
    }
    // Checked after the write, because the piece with the end mark may carry data that must be in
    // the file before it is renamed.
    if (msg->param3 == -1) Finish(EMSG_FINISHED, 1, true, m_target.c_str(), m_seq);
}
