#pragma once
#include "base/XValues.h"
#include "media/FrameInfo.h"
#include "media/XPictureInfo.h"

// Base of the video decoders: key-frame gating and adoption of the decoded I420 buffer.
class CVideoDecBase {
public:
    CVideoDecBase() {}
    virtual ~CVideoDecBase() {}
    CVideoDecBase(const CVideoDecBase&) = delete;
    CVideoDecBase& operator=(const CVideoDecBase&) = delete;

    virtual int Init() { return 0; }
    virtual void Reset();
    virtual int GetFrameRate() { return m_frameRate; }
    // A new XData with one I420 picture (no reference taken), or null.
    virtual XData* Decode(FRAME_INFO* frame, int& width, int& height, int& frameRate, int& code);
    // 1 picture, 0 none, <0 error. buf: new[] I420 planes back to back, rounded-16 room.
    virtual int DecodeFrame(FRAME_INFO* frame, unsigned char*& buf, int& width, int& height) = 0;
    virtual void SetWaitKeyFrame() { m_waitKey = 1; }
    virtual void GetSize(int& width, int& height) {
        width = m_width;
        height = m_height;
    }
    virtual void OnRelease() {}
    virtual int IsSoftware() { return 0; }
    virtual void Close() {}

    bool WaitingForKey() const { return m_waitKey != 0; }
    int LastColourRange() const { return m_range; }
    // Bytes of a picture buffer with room for the size rounded up to 16 each way.
    static size_t PictureRoom(int width, int height);

protected:
    int m_width = 0;
    int m_height = 0;
    int m_waitKey = 1;
    int m_frameRate = 25;
    // Colour range of the last decoded picture (TESKSDK_LIB::EColourRange).
    int m_range = TESKSDK_LIB::COLOUR_RANGE_LIMITED;
};

// Planes of an I420 picture of width x height inside one buffer.
struct SI420 {
    unsigned char* y;
    unsigned char* u;
    unsigned char* v;
    static SI420 Of(unsigned char* buf, int width, int height) {
        SI420 p;
        p.y = buf;
        p.u = buf + (size_t)width * height;
        p.v = p.u + (size_t)(width / 2) * (height / 2);
        return p;
    }
};

// Picture buffers: decoders allocate with AllocPictureBuffer (room for PictureRoom of the
// picture), and XDecodedPicture gives a buffer back for reuse when its last holder lets go, so
// a stream does not fault in fresh pages for every picture.
unsigned char* AllocPictureBuffer(size_t room);
void ReturnPictureBuffer(unsigned char* buf, size_t room);

class XDecodedPicture : public XData, public TESKSDK_LIB::IPictureInfo {
public:
    XDecodedPicture(unsigned char* buf, int len, size_t room, int range)
        : XData(buf, len, 0), m_room(room), m_range(range) {}
    ~XDecodedPicture() override {
        ReturnPictureBuffer(data, m_room);
        data = nullptr;
    }
    int ColourRange() const override { return m_range; }
private:
    size_t m_room;
    int m_range;
};

// Codec 3 is H.265, every other codec H.264; software forces the FFmpeg H.264 decoder.
CVideoDecBase* CreateVideoDecoder(int codec, int software);
// Platform system version; below 8 H.264 always decodes in software.
void SetPlatformVersion(double version);
double PlatformVersion();
