#pragma once
#include "player/CLocalFilePlayer.h"

namespace TESKSDK_LIB {

// Plays one channel's cloud recording from a start time. The source is the cloud recording
// source (it answers percent seeks -99994 and gives the begin time, and the end time when
// the day's sections are known, in its open answer); everything else is the local file
// player's.
class CCloudDateFilePlayer : public CLocalFilePlayer {
public:
    CCloudDateFilePlayer(int receiver, int source, int decoder, int draw);
    ~CCloudDateFilePlayer() override;
};

} // namespace TESKSDK_LIB
