#pragma once
#include <cstdint>
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Live view of one channel: the source is the device session, which sends the channel's
// media straight to the decode scheduler named in the real-play request.
//
// A stream that stops while the device link stays (its media link closed, or no media for a
// while) is told to the receiver (5523: which of the two; a closed media link once its hold
// has passed with the device link up, see HoldLinkClose) and asked of the session again
// (5523 {1, channel}) until it comes back (5514); a refusal meanwhile ends nothing, the next ask
// follows STREAM_RETRY_MS later. A lost device link is the session's to restore (5513, then 5514
// after its re-login): nothing is asked meanwhile, and the late refusal of an ask sent before the
// loss ends nothing.
class CRTMediaPlayer : public CMediaPlayer {
public:
    CRTMediaPlayer(int channel, int streamType, int receiver, int session, int decoder, int draw, int option1 = 0,
                   int option2 = 0);
    ~CRTMediaPlayer() override;

    int OnMsg(XMSG* msg) override;
    int Start(XMSG* msg) override;
    int OnStart(XMSG* msg) override;
    int Close() override;
    int ToPause(int flag) override;
    int OnNoData(XMSG* msg) override;
    int OnMediaLinkClosed(XMSG* msg) override;
    int OnTimerCheck() override;

    // The stream stopped with the device link up and is being asked for again.
    bool StreamAway() const { return m_away != 0; }
    // A refused ask is followed by the next this much later; an ask never answered, four times.
    static constexpr int STREAM_RETRY_MS = 8000;

    // The real-play request record sent with 4002: six 32-bit words in machine order.
    struct SRealPlayRecord {
        int32_t channel;
        int32_t streamType;
        int32_t option1;
        int32_t option2;
        int32_t reserved[2];
    };
    static_assert(sizeof(SRealPlayRecord) == 24, "real-play record layout");

private:
    void StreamStopped(int why);
    void AskAgain();

    int32_t m_request[4] = {0, 0, 0, 0};
    int m_away = 0;          // the stream stopped with the device link up
    int m_askOut = 0;        // an ask for it is on its way
    int m_deviceLost = 0;    // the session said the device link was lost (it restores the stream)
    int m_staleAsk = 0;      // an ask was on its way when the device link was lost
    uint64_t m_askedAt = 0;  // runtime clock, ms
    uint64_t m_refusedAt = 0;
};

} // namespace TESKSDK_LIB
