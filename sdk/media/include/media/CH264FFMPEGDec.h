#pragma once
#include "base/XValues.h"
#include "media/CVideoDecBase.h"

struct AVCodecContext;
struct AVFrame;
struct AVCodec;
struct SwsContext;

// H.264 in software through FFmpeg. All instances decode under one process-wide lock.
class CH264FFMPEGDec : public CVideoDecBase {
public:
    explicit CH264FFMPEGDec(int pixelFormat = 0);
    ~CH264FFMPEGDec() override;

    int Open();
    void Close() override;
    int IsSoftware() override { return 1; }
    int DecodeFrame(FRAME_INFO* frame, unsigned char*& buf, int& width, int& height) override;
    bool IsOpen() const { return m_ctx != nullptr; }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    const AVCodec* m_codec = nullptr;
    int m_pixelFormat;
    SwsContext* m_sws = nullptr;
};

// A decoded FFmpeg frame scaled (bicubic) and converted into pixFmt at width x height (0 or
// less: the frame's own); a new XData without a reference, or null.
XData* ConvertFrame(AVCodecContext* ctx, AVFrame* frame, int pixFmt, int width, int height);
// Copies h rows of w bytes (source rows pitch bytes apart) into a packed plane.
void CopyPlane(unsigned char* dst, const unsigned char* src, int pitch, int w, int h);
// Copies a planar 4:2:0 FFmpeg frame into a new rounded-16 I420 buffer.
unsigned char* CopyI420(const unsigned char* const planes[3], const int pitches[3], int width,
                        int height);
