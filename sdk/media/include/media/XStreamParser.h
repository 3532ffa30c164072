#pragma once
#include "media/CSTDStream.h"

// Owner of one device-media-frame parser, for the objects that cut streams into frames.
class XStreamParser {
public:
    XStreamParser();
    ~XStreamParser();
    XStreamParser(const XStreamParser&) = delete;
    XStreamParser& operator=(const XStreamParser&) = delete;

    int PushData(const unsigned char* data, int len);
    FRAME_INFO* GetNextKeyFrame();
    FRAME_INFO* GetNextFrame();
    FRAME_INFO* GetNextFrameFlush();
    void Reset();
    CSTDStream* Stream() { return m_stream; }

private:
    CSTDStream* m_stream;
};
