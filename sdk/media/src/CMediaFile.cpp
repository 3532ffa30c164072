/*
 * Writes recordings to disk and splits H.264 byte streams into units. Create picks a writer from
 * the source kind and the file ending, Open truncates the file and clears the counters, and
 * WriteFrame appends through Write. A write error is remembered until the next Open, and
 * CloseRecording uses it to decide whether the finished file keeps its name.
 */
#include "media/CMediaFile.h"
#include <sys/statvfs.h>
#include <cerrno>
#include <cstring>
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "media/CFFMpegMp4.h"

namespace FILE_LIB {

bool EndsWithNoCase(const char* text, const char* suffix) {
    if (!text) return false;
    if (!suffix) return true;
    size_t n = std::strlen(text), m = std::strlen(suffix);
    if (m > n) return false;
    return OS::StrCmpNoCase(text + n - m, suffix) == 0;
}

CMediaFile::CMediaFile(const char* fileName) : m_fileName(fileName ? fileName : "") {
    if (!m_fileName.empty()) OS::MakeDirs(m_fileName.c_str());
}

// A failed flush goes unnoticed here, so a recording should end through Close or CloseRecording,
// which report it.
CMediaFile::~CMediaFile() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// A source kind of four or more characters that does not end in H264 forces the raw writer,
// whatever the path says. Otherwise the ending decides, without regard to case.
CMediaFile* CMediaFile::Create(const char* path, const char* sourceKind) {
    const char* p = path ? path : "";
    if (sourceKind && std::strlen(sourceKind) >= 4 && !EndsWithNoCase(sourceKind, "H264"))
        return new CMediaFile(p);
    if (std::strlen(p) >= 4) {
        if (EndsWithNoCase(p, ".avi")) return new CMediaAVIFile(p);
        if (EndsWithNoCase(p, ".mp4")) return new CFFMpegMp4(p);
        if (EndsWithNoCase(p, ".H264")) return new CMediaFile(p);
    }
    if (std::strchr(p, '.')) return new CMediaFile(p);
    // A dotless name too long for its ".H264" form is cut, keeping the ending.
    char name[128];
    // Room is kept for the five characters of ".H264" and the terminator: 128 - 6 = 122 from the
    // name.
    std::snprintf(name, sizeof name, "%.*s.H264", (int)(sizeof name - 6), p);
    return new CMediaFile(name);
}

int CMediaFile::SetAudioFormat(int, int, int) { return 0; }

int CMediaFile::OpenFile(const char* fileName) {
    m_fileName = fileName ? fileName : "";
    return Open();
}

int CMediaFile::Open() {
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(m_fileName.c_str(), "wb+");
    m_written = 0;
    m_writeError = false;
    m_noSpace = false;
    m_keyFrames = 0;
    return m_file ? 0 : EMEDIA_FILE_ERR_OPEN;
}

void CMediaFile::LostBytes(int err) {
    m_writeError = true;
    if (err == ENOSPC || err == EDQUOT) m_noSpace = true;
}

int CMediaFile::Close() {
    // Buffered bytes meet a full disk only here: a failed close means a damaged file.
    if (m_file) {
        errno = 0;
        if (std::fclose(m_file) != 0) LostBytes(errno);
    }
    m_file = nullptr;
    m_written = 0;
    return m_writeError ? WriteErrorCode() : 0;
}

int CheckRoomToStart(const std::string& path) {
    std::string dir = path;
    const size_t slash = dir.find_last_of('/');
    // "/a/b" checks "/a", "/b" checks "/" and a bare "b" checks the current directory.
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    struct statvfs st;
    // When the free space cannot be read, the recording is allowed to start.
    if (::statvfs(dir.c_str(), &st) != 0) return 0;
    const uint64_t room = (uint64_t)st.f_bavail * (uint64_t)st.f_frsize;
    return room < MIN_FREE_BYTES_TO_START ? EMEDIA_FILE_ERR_NO_SPACE : 0;
}

int CMediaFile::Write(const void* data, int len) {
    if (len == 0) return 0;
    if (len < 0 || !m_file || !data) return EMEDIA_FILE_ERR_WRITE;
    const unsigned char* p = (const unsigned char*)data;
    int left = len;
    // Cleared first so that LostBytes does not mistake an old ENOSPC for the cause of this
    // failure.
    errno = 0;
    while (left > 0) {
        size_t n = std::fwrite(p, 1, (size_t)left, m_file);
        if (n == 0) break;
        m_written += n;
        p += n;
        left -= (int)n;
    }
    // The C library drops buffered bytes whose flush failed and still takes the next ones
    // whole: only the stream's error flag tells.
    if (left == 0 && !std::ferror(m_file)) return 0;
    LostBytes(errno);
    return WriteErrorCode();
}

int CMediaFile::WriteFrame(FRAME_INFO* f) {
    if (!f || !f->pFrame) return EMEDIA_FILE_ERR_WRITE;
    const int r = Write(f->pFrame, (int)f->nFrameLength);
    // Counts only key frames that were written without an error; CloseRecording deletes a raw file
    // that has none.
    if (r == 0 && f->IsKeyFrame()) ++m_keyFrames;
    return r;
}

int CMediaFile::GetFileType() { return EMEDIA_FILE_RAW; }
const char* CMediaFile::GetFileName() { return m_fileName.c_str(); }
uint64_t CMediaFile::GetWrittenBytes() { return m_written; }

int CMediaAVIFile::WriteFrame(FRAME_INFO*) { return 0; }

// A damaged file is renamed with ".part" added, or removed if the rename fails. A raw file without
// key frames is deleted and reported as having no frame. This does not delete the object.
int CloseRecording(CMediaFile* file) {
    if (!file) return 0;
    const int r = file->Close();
    if (file->HasWriteError()) {
        const std::string name = file->GetFileName();
        if (std::rename(name.c_str(), (name + ".part").c_str()) != 0) std::remove(name.c_str());
        return file->WriteErrorCode();
    }
    if (r == 0 && file->GetFileType() == EMEDIA_FILE_RAW && file->KeyFramesWritten() == 0) {
        XLog_Message(3, 0, "SDK_LOG", "record NO key frame: '%s' deleted\n", file->GetFileName());
        std::remove(file->GetFileName());
        return EMEDIA_FILE_ERR_NO_FRAME;
    }
    return r;
}

} // namespace FILE_LIB

// Tests only the position d points at and does not search. When there is no match, startLen is
// left untouched.
int FindStartCode(const unsigned char* d, int len, int* startLen) {
    if (!d) return 0;
    if (len >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1) {
        if (startLen) *startLen = 3;
        return 1;
    }
    if (len >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) {
        if (startLen) *startLen = 4;
        return 1;
    }
    return 0;
}

// The unit runs from its start code to the next one, or to the end of the data. unitLen includes
// the start code, so the body is unitLen - startLen bytes.
const unsigned char* GetNalUnit(const unsigned char* d, int len, int* unitLen, int* startLen) {
    int sl = 0;
    if (!FindStartCode(d, len, &sl)) return nullptr;
    int end = len;
    // Starting at 3 steps past the unit's own start code; from 1, the code 00 00 00 01 would match
    // again as 00 00 01.
    for (int i = 3; i < len; i++) {
        if (FindStartCode(d + i, len - i, nullptr)) {
            end = i;
            break;
        }
    }
    if (unitLen) *unitLen = end;
    if (startLen) *startLen = sl;
    return d;
}

// The data must begin with a start code, otherwise the result is null. The type is the low five
// bits of the first body byte, so 0x67 matches 7. When nothing is found both lengths are 0.
const unsigned char* FindNalUnit(const unsigned char* d, int len, int type, int* unitLen,
                                 int* startLen) {
    if (unitLen) *unitLen = 0;
    if (startLen) *startLen = 0;
    while (len > 0) {
        int ul = 0, sl = 0;
        const unsigned char* u = GetNalUnit(d, len, &ul, &sl);
        if (!u || ul <= 0) break;
        if (sl < ul && (u[sl] & 0x1F) == type) {
            if (unitLen) *unitLen = ul;
            if (startLen) *startLen = sl;
            return u;
        }
        d += ul;
        len -= ul;
    }
    if (unitLen) *unitLen = 0;
    if (startLen) *startLen = 0;
    return nullptr;
}
