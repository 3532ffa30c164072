/*
 * Sets the common interface through which callers pull frames or packets from a media file,
 * whatever its container. The defaults answer 0 or null, so a subclass overrides just what its
 * format supports.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "media/FrameInfo.h"
#include "media/XStreamParser.h"

struct AVPacket;

// Frame-by-frame reader of one media file. The returned frame record is owned by the reader
// and valid until its next call.
class CXMediaFile {
public:
    explicit CXMediaFile(const char* name);
    virtual ~CXMediaFile();
    // The raw FILE pointer has one owner; a copy would leave two objects holding the same handle.
    CXMediaFile(const CXMediaFile&) = delete;
    CXMediaFile& operator=(const CXMediaFile&) = delete;

    virtual int Open();
    virtual int Close();
    virtual int GetWidth() { return 0; }
    virtual int GetHeight() { return 0; }
    virtual int64_t GetDuration() { return 0; }
    // Zero or negative means unknown and gives 25, so callers can divide by the result: 0 yields
    // 25, 15 stays 15.
    virtual int GetFrameRate() { return m_frameRate > 0 ? m_frameRate : 25; }
    virtual int64_t GetVideoFrameCount() { return 0; }
    virtual int64_t GetAudioFrameCount() { return 0; }
    virtual FRAME_INFO* NextVideoFrame() { return nullptr; }
    virtual FRAME_INFO* NextAudioFrame() { return nullptr; }
    virtual FRAME_INFO* NextFrame() { return nullptr; }
    virtual int Reserved() { return 0; }
    virtual int64_t GetVideoPacketTime() { return 0; }
    virtual AVPacket* ReadVideoPacket() { return nullptr; }
    virtual AVPacket* ReadAudioPacket() { return nullptr; }
    virtual AVPacket* ReadPacket() { return nullptr; }
    virtual int64_t GetAudioPacketTime(AVPacket*) { return 0; }

    const std::string& Name() const { return m_name; }

protected:
    int m_frameRate = 0;
    std::string m_name;
    FILE* m_file = nullptr;
    XStreamParser m_parser;
    // Counted reference to a record; storing another one here drops the reference to the former.
    XAutoRef<FRAME_INFO> m_frame;
};
