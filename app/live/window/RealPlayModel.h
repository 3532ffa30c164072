#pragma once
#include "shell/MediaPlayerModel.h"

// The live kind of the shared player model: opens the SDK's real-time player of one device
// channel and keeps its handle. Made by MediaPlayerModel::getModel for kind 0 once
// registerKind() ran (the play window does it).
class RealPlayModel : public MediaPlayerModel {
    Q_OBJECT
public:
    static void registerKind();

    int start() override;
    // The player start without the base step: the new handle.
    int startSlowPlay();
    int ptz(int command, bool stop);
    int refresh();

private:
    void openPlayer();
};
