#pragma once
#include <vector>
#include "media/CVideoDecBase.h"
#include "media/IH264HardSession.h"

// H.264 through the hardware decompression session: the session is made from the SPS and
// PPS of a key frame and remade when the picture size changes.
class CH264HardDec : public CVideoDecBase, private IH264HardOutput {
public:
    explicit CH264HardDec(int pixelFormat = 0);
    ~CH264HardDec() override;

    void Reset() override;
    void Close() override;
    int DecodeFrame(FRAME_INFO* frame, unsigned char*& buf, int& width, int& height) override;

private:
    void OnHardPicture(int status, const SBiPlanarPicture* picture) override;
    int CreateSession(FRAME_INFO* frame);

    int m_sessionWidth = 0;
    int m_sessionHeight = 0;
    IH264HardSession* m_session = nullptr;
    unsigned char* m_picture = nullptr;
    int m_picWidth = 0;
    int m_picHeight = 0;
    int64_t m_decodeIndex = 0;
    std::vector<unsigned char> m_sample;  // reused: one length-prefixed sample at a time
};
