#pragma once
#include <AL/al.h>
#include <vector>
#include "media/CAudioPlayerBase.h"

// The OpenAL sound player: one streaming source per player on the process-wide device.
//
// Messages:
//   4092 one block: param1 channels, param2 sample rate, param3 bits per sample (8, 16 or 32),
//        pObject the PCM XData (1..4096 bytes). Refused (post returns -1, the message is
//        released) while more than 25 messages already wait.
//   5512 volume: param1 0..100 (other values change nothing); 0 mutes.
class CAudioPlayer : public CAudioPlayerBase {
public:
    enum { MSG_PLAY_PCM = 4092, MSG_SET_VOLUME = 5512 };
    static constexpr int MAX_WAITING = 25;
    static constexpr int MAX_BLOCK = 4096;

    // Opens the default device and a context when none is open. 0, or -1.
    static int OpenDevice();
    // Closes the context and the device; for SDK uninitialisation, after the players are gone.
    static void CloseDevice();

    // Opens its source at once (and the device first when needed).
    explicit CAudioPlayer(int hParent = -1);
    ~CAudioPlayer() override;

    int Open() override;
    int Close() override;
    int SetVolume(int volume) override;
    int PlayPCM(const uint8_t* bytes, int length, int channels, int rate, int bits) override;

    int PostMsg(XMSG* msg) override;
    int OnMsg(XMSG* msg) override;

    ALuint Source() const { return m_source; }
    // Blocks queued on the source and not yet unqueued (played ones are unqueued lazily).
    int QueuedBuffers();
    // Whether the source is playing now.
    bool IsPlaying();

private:
    void UnqueueProcessed();

    ALuint m_source = 0;
    ALenum m_format = 0;  // format and rate of the queued blocks: one queue holds one kind
    int m_rate = 0;
    std::vector<int16_t> m_convert;
};
