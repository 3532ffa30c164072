#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "media/FrameInfo.h"

namespace FILE_LIB {

enum EMediaFileType { EMEDIA_FILE_RAW = 0, EMEDIA_FILE_AVI = 1, EMEDIA_FILE_MP4 = 2 };
constexpr int EMEDIA_FILE_ERR_OPEN = -99998;
constexpr int EMEDIA_FILE_ERR_WRITE = -99996;
// The disk is full (or the user's quota used up): told apart from other write failures so
// that the user learns why and what to do. Same value as the SDK's EE_NO_SPACE.
constexpr int EMEDIA_FILE_ERR_NO_SPACE = -99972;
// Below this much free space a recording or download does not start: it could not even hold
// its header and first picture group, and would only leave a damaged file behind.
constexpr uint64_t MIN_FREE_BYTES_TO_START = 1024 * 1024;

// Record-file writer. The base stores the device media stream as it comes (raw recording);
// subclasses write containers. One thread at a time; no lock.
class CMediaFile {
public:
    explicit CMediaFile(const char* fileName);
    virtual ~CMediaFile();
    CMediaFile(const CMediaFile&) = delete;
    CMediaFile& operator=(const CMediaFile&) = delete;

    // Chooses the writer from the target name and the kind of the source ("H264" for a
    // device media stream, else the source's own file name). Does not open the file.
    static CMediaFile* Create(const char* path, const char* sourceKind);

    virtual int SetAudioFormat(int bits, int sampleRate, int channels);
    virtual int OpenFile(const char* fileName);
    virtual int Open();
    virtual int Close();
    virtual int Write(const void* data, int len);
    virtual int WriteFrame(FRAME_INFO* frame);
    virtual int GetFileType();
    virtual const char* GetFileName();
    virtual uint64_t GetWrittenBytes();

    bool IsOpen() const { return m_file != nullptr; }
    // True once bytes were lost since the last Open (a short write, a failed flush or close,
    // a container write the muxer refused): the file under this name is damaged. Close then
    // answers EMEDIA_FILE_ERR_WRITE.
    bool HasWriteError() const { return m_writeError; }
    // True when the bytes were lost because the disk was full.
    bool NoSpace() const { return m_noSpace; }
    // Video key frames stored by WriteFrame since the last Open: a raw recording without one
    // holds no picture a player could show.
    int KeyFramesWritten() const { return m_keyFrames; }
    // The code of the write failure: EMEDIA_FILE_ERR_NO_SPACE or EMEDIA_FILE_ERR_WRITE.
    int WriteErrorCode() const { return m_noSpace ? EMEDIA_FILE_ERR_NO_SPACE : EMEDIA_FILE_ERR_WRITE; }

protected:
    // Marks bytes as lost; err (an errno value) tells whether the disk was full.
    void LostBytes(int err);

    std::string m_fileName;
    FILE* m_file = nullptr;
    uint64_t m_written = 0;
    bool m_writeError = false;
    bool m_noSpace = false;
    int m_keyFrames = 0;
};

// Accepts frames and stores none: nothing in the client asks for ".avi" recordings.
class CMediaAVIFile : public CMediaFile {
public:
    using CMediaFile::CMediaFile;
    int WriteFrame(FRAME_INFO* frame) override;
    int GetFileType() override { return EMEDIA_FILE_AVI; }
};

// 0 when the disk that would hold path has room to start a recording or download on it
// (MIN_FREE_BYTES_TO_START), EMEDIA_FILE_ERR_NO_SPACE when it has not. A disk whose free
// space cannot be read counts as having room: the writes then tell.
int CheckRoomToStart(const std::string& path);

// Closes a recording writer and returns Close's result. A file that lost bytes (full disk) is
// moved to "<name>.part": no damaged file stays under the name the user asked for. A raw
// recording stopped before its first key frame is deleted and answered -90001, as the MP4
// writer answers one without frames: a file without a picture is no recording.
int CloseRecording(CMediaFile* file);

// True when text ends with suffix, ASCII letters compared without case.
bool EndsWithNoCase(const char* text, const char* suffix);

} // namespace FILE_LIB

// H.264 Annex B helpers.
// 1 when the bytes begin with 00 00 01 or 00 00 00 01; *startLen gets 3 or 4.
int FindStartCode(const unsigned char* data, int len, int* startLen);
// The unit at data (which must begin with a start code): its length up to the next start
// code (or the end) and its start-code length. Null when data has no start code.
const unsigned char* GetNalUnit(const unsigned char* data, int len, int* unitLen, int* startLen);
// The first unit of the wanted type (low five bits of the byte after the start code).
const unsigned char* FindNalUnit(const unsigned char* data, int len, int type, int* unitLen,
                                 int* startLen);
