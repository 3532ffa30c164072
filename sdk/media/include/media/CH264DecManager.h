#pragma once
#include "media/CVideoDecBase.h"

// H.264 decoding that starts in hardware and falls back to software for good: when the
// first decode gives no picture, or after nine failures in a row.
class CH264DecManager : public CVideoDecBase {
public:
    CH264DecManager(int codec, int pixelFormat = 0);
    ~CH264DecManager() override;

    int Init() override;
    void Reset() override;
    int GetFrameRate() override;
    int DecodeFrame(FRAME_INFO* frame, unsigned char*& buf, int& width, int& height) override;
    int IsSoftware() override { return m_index; }

    static constexpr int MAX_HARD_FAILURES = 8;

private:
    void SwitchToSoftware();

    CVideoDecBase* m_decs[2] = {nullptr, nullptr};
    int m_index = 0;
    int m_codec;
    int m_pixelFormat;
    int m_calls = 0;
    int m_failures = 0;
};
