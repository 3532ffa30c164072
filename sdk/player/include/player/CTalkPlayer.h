#pragma once
#include "player/CMediaPlayer.h"

namespace TESKSDK_LIB {

// One intercom session with a device: asks the session to open the talk channel with the
// decode scheduler as the receiver of the device's audio, and closes it when destroyed.
// No draw object. A refused start ends the player at once.
class CTalkPlayer : public CMediaPlayer {
public:
    CTalkPlayer(int receiver, int session, int decoder);
    ~CTalkPlayer() override;

    int Start(XMSG* msg) override;
    int OnStart(XMSG* msg) override;
    int Close() override;
    int OnTimerCheck() override;
};

} // namespace TESKSDK_LIB
