#pragma once
#include "base/XValues.h"
#include "media/CAudioDec.h"
#include "media/FrameInfo.h"

// Audio decode stage: keeps a per-codec decoder matching the stream's format and copies
// each decoded block out of one shared PCM buffer.
class CAudioDecBase {
public:
    CAudioDecBase();
    virtual ~CAudioDecBase();
    CAudioDecBase(const CAudioDecBase&) = delete;
    CAudioDecBase& operator=(const CAudioDecBase&) = delete;

    virtual int Init() { return 0; }
    virtual void Close();
    // A new XData of PCM (no reference taken), or null. perSecond: blocks per second of
    // this block length; bits in: the frame's, out: the PCM's.
    virtual XData* Decode(FRAME_INFO* frame, int& perSecond, int& bits);

    static constexpr int PCM_BUFFER_BYTES = 192000;
    CAudioDec* Current() const { return m_dec; }

private:
    int m_codec = 0;
    int m_channels = 0;
    int m_bits = 0;
    int m_rate = 0;
    CAudioDec* m_dec = nullptr;
    unsigned char* m_pcm = nullptr;
    int m_lastLen = 0;
    int m_perSecond = 0;
};
