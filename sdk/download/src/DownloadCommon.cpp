/*
 * Holds the steps that downloads share: posting messages, the life of the part file, time
 * conversion and the watch for silence. The part file is opened by OpenPartWriter, checked by
 * RoomToStart, renamed by EndFailure once the writer is closed, and otherwise deleted by
 * RemovePart. StallWatch works through timer messages to its owner, which has to call Stalled on
 * each EMSG_STALL_CHECK.
 */
#include "DownloadCommon.h"
#include <cerrno>
#include <cstdio>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "media/CFFMpegMp4.h"
#include "media/CMediaFile.h"
#include "media/FrameInfo.h"

namespace download {

// If the post fails, the reference is not detached and the holder releases the message on return.
int PostToHead(int handle, XAutoRef<XMSG> msg) {
    const int r = XBASIC::CallByHandle(handle, -1, [&](XBASIC::CMSGObject* o) { return o->PostMsgToHead(msg.Get()); });
    if (r == 0) msg.Detach();  // the queue owns it now
    return r;
}

void SendResult(int receiver, int sender, int id, int p1, int p2, const char* text, int seq) {
    auto m = MakeRef<XMSG>(id, p1, p2, 0, nullptr, text ? text : "", nullptr, seq, receiver);
    m->sender = sender;
    XBASIC::SendToUI(receiver, m.Get());
}

// When only the opening fails, partPath is already set although the result is null.
FILE_LIB::CMediaFile* OpenPartWriter(const std::string& target, const char* kind, std::string* partPath) {
    FILE_LIB::CMediaFile* w = FILE_LIB::CMediaFile::Create(target.c_str(), kind);
    if (!w) return nullptr;
    // The factory may name the file itself (a dotless target gets ".H264").
    *partPath = std::string(w->GetFileName()) + ".part";
    if (w->OpenFile(partPath->c_str()) != 0) {
        delete w;
        return nullptr;
    }
    return w;
}

int RoomToStart(const std::string& partPath) {
    const int r = FILE_LIB::CheckRoomToStart(partPath);
    if (r == 0) return 0;
    XLog_Message(6, 0, "SDK_LOG", "download not started: no space left for '%s'\n", partPath.c_str());
    std::remove(partPath.c_str());
    return r;
}

int EndFailure(FILE_LIB::CMediaFile* writer, const std::string& partPath, bool complete) {
    // Write errors are tested before complete, so a download that was cut short still reports a
    // full disk as its cause.
    if (!writer) return FILE_LIB::EMEDIA_FILE_ERR_OPEN;
    // A full disk also ends an MP4 whose header it refused (nothing stored, nothing damaged).
    if (writer->HasWriteError() || writer->NoSpace()) {
        XLog_Message(6, 0, "SDK_LOG", "download damaged by a failed write '%s'\n", partPath.c_str());
        return writer->WriteErrorCode();
    }
    if (!complete) return 0;
    // Drops the 5 characters of ".part": "a.mp4.part" becomes "a.mp4". The path must therefore end
    // in that suffix.
    const std::string final = partPath.substr(0, partPath.size() - 5);
    if (std::rename(partPath.c_str(), final.c_str()) != 0) {
        // Saved first, because logging may change errno.
        const int err = errno;
        XLog_Message(6, 0, "SDK_LOG", "download rename failed '%s'\n", final.c_str());
        // The MP4 writer deletes a file that got no frame at all.
        if (err == ENOENT && writer->GetFileType() == FILE_LIB::EMEDIA_FILE_MP4) return FILE_LIB::EMEDIA_FILE_ERR_NO_FRAME;
        return FILE_LIB::EMEDIA_FILE_ERR_WRITE;
    }
    return 0;
}

void RemovePart(const std::string& partPath) {
    if (partPath.empty()) return;
    if (std::remove(partPath.c_str()) == 0)
        XLog_Message(6, 0, "SDK_LOG", "download not complete: '%s' removed\n", partPath.c_str());
}

std::string DateText(int y, int mo, int d, int h, int mi, int s) {
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d_%02d:%02d:%02d", y, mo, d, h, mi, s);
    return b;
}

int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s) {
    if (y < 1) return 0;
    return MediaFrame::LocalToMs(y, mo, d, h, mi, s) / 1000;
}

int64_t WallSecond() { return (int64_t)(XBASIC::NowMs() / 1000); }

// Notes the arrival time and arms the check only once, so many pieces do not pile up timers.
void StallWatch::Piece(int handle) {
    m_last = XBASIC::MonoMs();
    if (m_armed) return;
    m_armed = true;
    XBASIC::SetTimer(handle, new XMSG(EMSG_STALL_CHECK), STALL_CHECK_MS);
}

// Silence is noticed only at a check, so up to about one STALL_CHECK_MS after the limit. Once it
// answers true, no further check is armed.
bool StallWatch::Stalled(int handle) {
    if (XBASIC::MonoMs() - m_last >= (uint64_t)STALL_LIMIT_MS) return true;
    XBASIC::SetTimer(handle, new XMSG(EMSG_STALL_CHECK), STALL_CHECK_MS);
    return false;
}

} // namespace download
