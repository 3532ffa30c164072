#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "media/FrameInfo.h"

namespace FILE_LIB {

enum EMediaFileType { EMEDIA_FILE_RAW = 0, EMEDIA_FILE_AVI = 1, EMEDIA_FILE_MP4 = 2 };
constexpr int EMEDIA_FILE_ERR_OPEN = -99998;
constexpr int EMEDIA_FILE_ERR_WRITE = -99996;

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

protected:
    std::string m_fileName;
    FILE* m_file = nullptr;
    uint64_t m_written = 0;
    bool m_writeError = false;
};

// Accepts frames and stores none: nothing in the client asks for ".avi" recordings.
class CMediaAVIFile : public CMediaFile {
public:
    using CMediaFile::CMediaFile;
    int WriteFrame(FRAME_INFO* frame) override;
    int GetFileType() override { return EMEDIA_FILE_AVI; }
};

// Closes a recording writer and returns Close's result. A file that lost bytes (full disk) is
// moved to "<name>.part": no damaged file stays under the name the user asked for.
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
