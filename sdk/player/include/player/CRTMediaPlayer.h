#pragma once
#include <cstdint>
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// Live view of one channel: the source is the device session, which sends the channel's
// media straight to the decode scheduler named in the real-play request.
class CRTMediaPlayer : public CMediaPlayer {
public:
    CRTMediaPlayer(int channel, int streamType, int receiver, int session, int decoder, int draw, int option1 = 0,
                   int option2 = 0);
    ~CRTMediaPlayer() override;

    int Start(XMSG* msg) override;
    int Close() override;
    int ToPause(int flag) override;
    int OnNoData(XMSG* msg) override;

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
    int32_t m_request[4] = {0, 0, 0, 0};
};

} // namespace TESKSDK_LIB
