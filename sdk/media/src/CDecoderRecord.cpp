// Recording, snapshots, thumbnails and the GOP cache of the decode scheduler.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <thread>
#include "base/XBasic.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "media/CConvertToJPEG.h"
#include "media/CDecoder.h"
#include "media/CMediaFile.h"
#include "media/JpegFisheye.h"
#include "base/XWorkers.h"

namespace TESKSDK_LIB {

namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Names come from the local time to the second: a second file named in the same second gets
// "_1", "_2", ... before its ending instead of replacing the first.
std::string UniquePath(const std::string& path) {
    if (!Exists(path)) return path;
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    for (int i = 1; i < 1000; i++) {
        std::string p = path.substr(0, dot) + "_" + std::to_string(i) + path.substr(dot);
        if (!Exists(p)) return p;
    }
    return path;
}

// Whether the folder of path takes a new file there (read-only, gone or not a folder: no).
// The file is opened and, when it was not there before, removed again.
bool FolderTakesFile(const std::string& path, int* err) {
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (err) *err = errno;
        return false;
    }
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return true;
}

} // namespace

bool CDecoder::Recording() {
    XBASIC::XAutoLock g(m_inputLock);
    return m_record != nullptr;
}

size_t CDecoder::GopCount() {
    XBASIC::XAutoLock g(m_inputLock);
    return m_gop.size();
}

void CDecoder::CacheGop(FRAME_INFO* f) {
    // Called under the input lock.
    if (f->IsKeyFrame()) {
        m_gop.clear();
        m_gop.emplace_back(f);
    } else if (f->nType == EMFT_VIDEO) {
        if (!m_gop.empty()) m_gop.emplace_back(f);
    } else if (f->nType == EMFT_INFO && f->nSubType == EMIS_TIME) {
        while (m_gop.size() > 1) m_gop.pop_back();
    }
}

int CDecoder::InfoKind() {
    XBASIC::XAutoLock g(m_inputLock);
    if (!m_lastInfo || m_lastInfo->len <= 4) return -1;
    const unsigned char* b = m_lastInfo->data;
    if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0xF9) return -1;
    return b[4];
}

void CDecoder::StartRecord(XMSG* req) {
    StopRecord(nullptr);
    std::string path = req->str ? req->str : "";
    if (path.empty()) {
        Answer(req, EMSG_START_RECORD, -99999);
        return;
    }
    path = UniquePath(path);
    // A folder that takes no new file (read-only, gone, not a folder) refuses the start with
    // its own code: some files are made only with the first key frame, too late for the answer.
    int err = 0;
    if (!FolderTakesFile(path, &err)) {
        XLog_Message(6, 0, "SDK_LOG", "record not started: '%s' cannot be written (errno %d)\n", path.c_str(), err);
        Answer(req, EMSG_START_RECORD, -99996); // EE_FILE_OPEN
        return;
    }
    // A full disk refuses the start with its reason instead of a file that would be damaged.
    const int room = FILE_LIB::CheckRoomToStart(path);
    if (room != 0) {
        XLog_Message(6, 0, "SDK_LOG", "record not started: no space left for '%s'\n", path.c_str());
        Answer(req, EMSG_START_RECORD, room);
        return;
    }
    bool open = false;
    {
        XBASIC::XAutoLock g(m_inputLock);
        FILE_LIB::CMediaFile* file = FILE_LIB::CMediaFile::Create(path.c_str(), "H264");
        if (file->Open() != 0) {
            delete file;
        } else {
            m_record = file;
            m_recordUser = req->hUser;
            m_recordSeq = req->seq;
            m_recordEnding = false;
            open = true;
            if (m_lastInfo && file->GetFileType() == FILE_LIB::EMEDIA_FILE_RAW)
                file->Write(m_lastInfo->data, m_lastInfo->len);
            if (m_hasDateInfo)
                for (const auto& f : m_gop) file->WriteFrame(f.Get());
        }
    }
    Answer(req, EMSG_START_RECORD, open ? 0 : -99999, 0, 0, open ? path.c_str() : nullptr);
}

void CDecoder::StopRecord(XMSG* req) {
    FILE_LIB::CMediaFile* file;
    int ended = 0;
    std::string endedName;
    {
        XBASIC::XAutoLock g(m_inputLock);
        file = m_record;
        m_record = nullptr;
        ended = m_endedCode;
        endedName = m_endedName;
        m_endedCode = 0;
        m_endedName.clear();
        // Ended by the full disk (the decoder's own request): the user's stop is still to come.
        if (file && req && req->sender == GetHandle()) {
            m_endedCode = file->WriteErrorCode();
            m_endedName = file->GetFileName();
        }
    }
    if (!file) {
        // The recording the full disk ended was answered unasked; the stop the user asks for
        // afterwards gets its answer too, with the reason, instead of silence.
        if (req && ended != 0) {
            auto answer = MakeRef<XMSG>(EMSG_STOP_RECORD, ended, 0, 0, nullptr, endedName.c_str(), nullptr, req->seq,
                                        req->hUser);
            answer->sender = GetParent();
            XBASIC::SendToUI(req->hUser, answer.Get());
        }
        return;
    }
    XAutoRef<XMSG> answer;
    if (req) {
        answer = MakeRef<XMSG>(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, req->seq, req->hUser);
        answer->sender = GetParent();
    }
    // Closing may wait for the disk; the worker never does. TESK_UnInit waits for it, so a
    // recording stopped just before the program ends is still closed whole.
    XBASIC::StartWorker([file, answer = std::move(answer)]() mutable {
        std::string name = file->GetFileName();
        int r = FILE_LIB::CloseRecording(file);
        delete file;
        if (answer) {
            answer->param1 = r;
            answer->SetStr(name.c_str());
            XBASIC::SendToUI(answer->hUser, answer.Get());
            answer.Reset();
        }
    });
}

void CDecoder::OnSnapshot(XMSG* req) {
    std::string path = req->str ? req->str : "";
    if (m_lastPicture) {
        const unsigned char* bytes = (const unsigned char*)m_lastPicture->pData;
        int w = m_lastPicture->param1, h = m_lastPicture->param2;
        int r;
        if (req->id == EMSG_SNAP_IMAGE) {
            path = UniquePath(path);
            r = SaveSnapshot(path.c_str(), bytes, w, h, m_lastPicture->param3);
        } else {
            r = SaveSnapshotByConverter(path.c_str(), bytes, w, h);
        }
        // A failure is put down to its cause, so the user learns why: a folder that takes no
        // file (read-only, gone), then a disk without room to start a recording.
        if (r != 0) {
            int err = 0;
            if (!FolderTakesFile(path, &err)) {
                XLog_Message(6, 0, "SDK_LOG", "snapshot not saved: '%s' cannot be written (errno %d)\n", path.c_str(), err);
                r = -99996;  // EE_FILE_OPEN
            } else {
                r = FILE_LIB::CheckRoomToStart(path) != 0 ? FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE : -100000;
            }
        }
        Answer(req, req->id, r, 0, 0, r == 0 ? path.c_str() : nullptr);
        return;
    }
    if (req->param3 < SNAP_RETRIES) {
        XMSG* again = new XMSG(req->id, req->param1, req->param2, req->param3 + 1, nullptr, req->str,
                               nullptr, req->seq, req->hUser);
        again->sender = req->sender;
        XBASIC::SetTimer(GetHandle(), again, SNAP_RETRY_MS);
        return;
    }
    Answer(req, req->id, -99991);
}

int CDecoder::SaveSnapshot(const char* path, const unsigned char* i420, int width, int height, int64_t time) {
    if (!path) return -1;
    int kind = InfoKind();
    XAutoRef<XData> info;
    {
        XBASIC::XAutoLock g(m_inputLock);
        info = m_lastInfo;
    }
    int r;
    if (std::strlen(path) >= 3 && FILE_LIB::EndsWithNoCase(path, "yuv") && (kind == 3 || kind == 4)) {
        r = WriteYuvPictureFile(path, i420, width, height, time, info->data, info->len);
        if (r != 0) r = -1;
    } else {
        r = SaveYUVImage(path, i420, width, height, time);
        if (r == 0 && info && info->len > 8 && (kind == 3 || kind == 4 || kind == 5)) {
            const unsigned char* payload = info->data + 8;
            int payloadLen = info->len - 8;
            // A JPEG file only, under the name the picture was stored: a "yuv" file has no
            // sections to carry the parameters.
            const std::string jpg = JpegNameOf(path);
            if (!jpg.empty()) {
                if (kind == 4 && payloadLen >= 14) {
                    FisheyeInfo4 p{};
                    FisheyeParamsFromInfo4(&p, payload);
                    jpghead_write_exif_kind4(jpg.c_str(), jpg.c_str(), &p);
                } else if (kind == 3 || kind == 5) {
                    FisheyeInfo3 p{};
                    if (kind == 3) {
                        FisheyeParamsFromInfo3(&p, payload);
                        jpghead_write_exif_kind3(jpg.c_str(), jpg.c_str(), &p);
                    } else {
                        FisheyeParamsFromInfo5(&p, payload);
                        jpghead_write_exif_kind5(jpg.c_str(), jpg.c_str(), &p);
                    }
                }
            }
        }
    }
    return r;
}

int CDecoder::SaveSnapshotByConverter(const char* path, const unsigned char* i420, int width, int height) {
    if (InfoKind() == 3) return CHYUVToJPEG().Convert(i420, width, height, path);
    return CConvertToJPEG().Convert(i420, width, height, path);
}

} // namespace TESKSDK_LIB
