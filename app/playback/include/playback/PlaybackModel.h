#pragma once
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/MediaPlayerModel.h"

// The playback kind of the shared player model: plays a device's recordings of one channel
// over a time span (the playback window gives it a whole day) and switches intelligent
// playback. Made by MediaPlayerModel::getModel for kind 1 once registerKind() ran (the
// playback window does it). Where and how the playback goes on (its second, pause and speed)
// is the player's resume plan, which the model reads and hands to each new player.
class PlaybackModel : public MediaPlayerModel {
    Q_OBJECT
public:
    static void registerKind();

    // Keeps the record (104 bytes), then start(); the new player handle.
    int start(const H264_DVR_FINDINFO* info);
    // A new player for the kept record, going on from the plan of the one it replaces.
    int start() override;
    int restart() override;
    // Paused or playing as the player's plan says, once it started.
    int status() const override;
    // The running player's plan; false when there is none to read.
    bool plan(TeskResumePlan* out) const;
    // Only the stretches recorded for alarm events, or everything again.
    int setIntelPlay();
    int stopIntelPlay();

    const H264_DVR_FINDINFO& Info() const { return m_info; }

private:
    H264_DVR_FINDINFO m_info{};
};
