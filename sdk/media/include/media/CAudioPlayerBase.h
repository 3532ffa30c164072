#pragma once
#include <atomic>
#include <cstdint>
#include "base/CMSGObject.h"

// Base of the sound players: a message object with a volume (100 at creation) that gates
// playback: blocks play only while it is above 0.
class CAudioPlayerBase : public XBASIC::CMSGObject {
public:
    explicit CAudioPlayerBase(int hParent = -1);

    virtual int Open() = 0;
    virtual int Close() = 0;
    // Stores the volume.
    virtual int SetVolume(int volume);
    // Plays one block of interleaved PCM. 0 when queued, -1 when refused.
    virtual int PlayPCM(const uint8_t* bytes, int length, int channels, int rate, int bits) = 0;

    int Volume() const { return m_volume.load(); }

protected:
    std::atomic<int> m_volume{100};
};
