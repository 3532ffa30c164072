/*
 * Runs the download of one time range of a recording as a message-driven object. EMSG_START posts
 * the request to the device; the answer leads to a retry, a final refusal or the transfer, whose
 * pieces are written to a part file that gets its final name only after the end mark. Stream
 * tracking, silence detection and the file's last steps come from the shared download helpers.
 * Once m_done is set, messages still queued go to the base handler, because destruction is
 * asynchronous.
 */
#include "download/CNetFileDownloadByTime.h"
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

CNetFileDownloadByTime::CNetFileDownloadByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* find,
                                               const char* target, int seq, int hDevice)
    : XBASIC::CMSGObject(XBASIC::GetRunDriver()), m_receiver(receiver), m_devId(devId ? devId : ""),
      m_target(target ? target : ""), m_seq(seq) {
    // A null find leaves an all-zero range instead of undefined fields.
    std::memset(&m_find, 0, sizeof m_find);
    if (find) m_find = *find;
    // A handle passed in stays the caller's. One obtained from the data center is marked by
    // m_downloadSession, so that StopDownload gives it back.
    if (hDevice > 0) {
        m_device = hDevice;
    } else if (CDataCenter* dc = CDataCenter::Instance(); dc && !m_devId.empty()) {
        m_device = dc->GetDownloadDevice(m_devId.c_str());
        m_downloadSession = m_device > 0;
    }
    m_writer = OpenPartWriter(m_target, "H264", &m_partPath);
    XMSG* t = new XMSG(EMSG_TIMER);
    XBASIC::SetTimer(GetHandle(), t, PROGRESS_MS);
}

// StopDownload has to run before the delete, because it closes the writer.
CNetFileDownloadByTime::~CNetFileDownloadByTime() {
    XLog_Message(3, 0, "SDK_LOG", "~CNetFileDownloadByTime~");
    StopDownload();
    delete m_writer;
}

void CNetFileDownloadByTime::Result(int id, int p1, int p2, const char* text, int seq) {
    SendResult(m_receiver, GetHandle(), id, p1, p2, text, seq);
}

// May run twice, from Finish and again from the destructor: the cleared id prevents a second stop
// message and the cleared device a second release.
void CNetFileDownloadByTime::StopDownload() {
    if (m_downloadId != 0 && m_device > 0 && XBASIC::IsValidHandle(m_device)) {
        auto* rec = new XData(&m_find, sizeof m_find, 1);
        auto m = MakeRef<XMSG>(EMSG_STOP_DOWNLOAD, m_downloadId, 1, 0, rec->data, nullptr, rec, 0, 0);
        m->sender = GetHandle();
        // Posting to the head lets the stop overtake whatever the device's queue still holds.
        PostToHead(m_device, std::move(m));
    }
    m_downloadId = 0;
    if (m_writer) m_writer->Close();
    if (m_downloadSession && m_device > 0) {
        if (CDataCenter* dc = CDataCenter::Instance()) dc->ReleaseDownloadDeviceLater(m_devId.c_str());
        m_device = 0;
    }
}

// Ends the download and reports id {p1} after a complete file got its final name; lost
// bytes turn an end into an error, and a part file left by any other end is removed.
void CNetFileDownloadByTime::Finish(int id, int p1, bool complete, int seq) {
    // The writer must be closed before EndFailure reads its error state and renames the file.
    StopDownload();
    // Only a finished download can take the final name; EMSG_STOP skips this, so its part file is
    // removed below.
    if (id == EMSG_FINISHED) {
        const int failure = EndFailure(m_writer, m_partPath, complete);
        if (failure < 0) p1 = failure;
    }
    // After a successful rename nothing is left under the part name, so this removes nothing.
    RemovePart(m_partPath);
    Result(id, p1, 0, "", seq);
    m_done = true;
    DestroyAsyn();
}

int CNetFileDownloadByTime::OnMsg(XMSG* msg) {
    if (m_done) return HandleBaseMsg(msg);
    switch (msg->id) {
    case EMSG_START: {
        // Room is checked only before the first request. m_attempts grows in OnStartAnswer, so
        // retries skip the check.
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
        m_check.Asked();
        auto* rec = new XData(&m_find, sizeof m_find, 1);
        // A request that could not be posted will never be answered, so an answer is made here and
        // handled directly. It counts as an attempt like one from the device.
        if (XBASIC::PostNew(m_device, EMSG_FILE_DWONLOAD, m_find.nChannelN0, 1, 0, "", rec, m_seq, 0, GetHandle(),
                            rec->data) != 0) {
            XMSG refused(EMSG_START_ANSWER, XBASIC::EOBJ_ERR_DEAD_DESTROY, nullptr, m_seq, 0);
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
    case EMSG_TIMER: {
        // Both values are seconds: for a range of 10:00:00 to 10:01:00 with the latest key frame
        // at 10:00:15, the result carries 60 and 15. Nothing is sent before the position moves or
        // when it lies past the end.
        const int64_t done = m_current - m_begin, span = m_end - m_begin;
        if (done > 0 && span >= done) Result(EMSG_PROGRESS, (int)span, (int)done, "", 0);
        XBASIC::SetTimer(GetHandle(), new XMSG(EMSG_TIMER), PROGRESS_MS);
        return 0;
    }
    case EMSG_STALL_CHECK:
        // While the transfer is alive, Stalled arms the next check itself.
        if (m_stall.Stalled(GetHandle())) CutShort("nothing came for 60 s");
        return 0;
    case EMSG_GET_DATA_END:
        // The session ended the transfer (its link is gone) before the end mark: what came is
        // not the recording, so the end is an error, never success with no file.
        XLog_Message(3, 0, "SDK_LOG", "EMSG_GET_DATA_END111111111111111111111[%d]", m_seq);
        CutShort("the session ended the transfer");
        return 0;
    case EMSG_STOP:
        XLog_Message(3, 0, "SDK_LOG", "DOWN STOP\r\n");
        // The stop's own seq lets its caller match the result; 0 falls back to the seq of the
        // download.
        Finish(EMSG_STOP, 0, false, msg->seq ? msg->seq : m_seq);
        return 0;
    default: return HandleBaseMsg(msg);
    }
}

// The cut-short code is only the default: if the writer lost bytes, Finish replaces it with the
// writer's error.
void CNetFileDownloadByTime::CutShort(const char* why) {
    XLog_Message(6, 0, "SDK_LOG", "download cut short (%s), '%s' removed\n", why, m_partPath.c_str());
    Finish(EMSG_FINISHED, ERR_CUT_SHORT, false, m_seq);
}

// Handles the device's answer and the one OnMsg makes for a failed post. A negative param1 is a
// refusal: the first two are retried without telling the receiver, the third is reported and ends
// the object.
void CNetFileDownloadByTime::OnStartAnswer(XMSG* msg) {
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
        const SDVRTime6& b = m_find.startTime;
        const SDVRTime6& e = m_find.endTime;
        text = "beginTime=" + DateText(b.dwYear, b.dwMonth, b.dwDay, b.dwHour, b.dwMinute, b.dwSecond) +
               ";endTime=" + DateText(e.dwYear, e.dwMonth, e.dwDay, e.dwHour, e.dwMinute, e.dwSecond);
        // Progress starts at the beginning of the range, on the same scale of seconds as the key
        // frame times OnData stores.
        m_begin = m_current = LocalSeconds(b.dwYear, b.dwMonth, b.dwDay, b.dwHour, b.dwMinute, b.dwSecond);
        m_end = LocalSeconds(e.dwYear, e.dwMonth, e.dwDay, e.dwHour, e.dwMinute, e.dwSecond);
    }
    if (result >= 0 || m_attempts >= 3) Result(EMSG_START_RESULT, result, 0, text.c_str(), msg->seq);
    if (result >= 0) {
        m_check.Accepted();
        // Starts the silence clock at acceptance, so a transfer that never delivers a piece is
        // ended too.
        m_stall.Piece(GetHandle());
        return;
    }
    m_check.Refused();
    // The last refusal was already reported as EMSG_START_RESULT, so this path bypasses Finish and
    // no EMSG_FINISHED follows.
    if (m_attempts >= 3) {
        StopDownload();
        std::remove(m_partPath.c_str());
        m_done = true;
        DestroyAsyn();
        return;
    }
    XMSG* again = new XMSG(EMSG_START, 0, nullptr, m_seq, 0);
    again->sender = GetHandle();
    XBASIC::SetTimer(GetHandle(), again, 4000);
}

// Appends one piece to the part file. Without a writer the bytes are dropped, and EndFailure turns
// the end into an open error.
void CNetFileDownloadByTime::OnData(XMSG* msg) {
    if (msg->param2 != DATA_KIND_DOWNLOAD) return;
    if (!m_check.Take(msg->sender)) {
        CutShort("data of another stream");
        return;
    }
    m_stall.Piece(GetHandle());
    auto* buf = dynamic_cast<XData*>(msg->pObject);
    if (buf && buf->len > 0 && m_writer) {
        const int r = m_writer->Write(buf->data, buf->len);
        if (r == FILE_LIB::EMEDIA_FILE_ERR_WRITE || r == FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE ||
            m_writer->HasWriteError() || m_writer->NoSpace()) {
            // A full disk: end now with the writer's code.
            XLog_Message(6, 0, "SDK_LOG", "download write failed '%s'\n", m_partPath.c_str());
            Finish(EMSG_FINISHED, m_writer->WriteErrorCode(), false, m_seq);
            return;
        }
        // The MP4 writer answers with the time of its latest key frame (low 32 bits).
        if (r > 0) m_current = (int64_t)(uint32_t)r;
        m_total += buf->len;
    }
    // Tested after the write because the last piece may carry both bytes and the end mark; an
    // empty piece can carry the mark as well.
    if (msg->param3 == -1) Finish(EMSG_FINISHED, 0, true, m_seq);
}
