#include "player/CCloudDateFilePlayer.h"

namespace TESKSDK_LIB {

CCloudDateFilePlayer::CCloudDateFilePlayer(int receiver, int source, int decoder, int draw)
    : CLocalFilePlayer(receiver, source, decoder, draw) {}

// Also reached without OnDestroy (objects deleted at runtime shutdown): the source is told
// and ended here then.
CCloudDateFilePlayer::~CCloudDateFilePlayer() {
    if (!Closed()) CLocalFilePlayer::Close();
}

} // namespace TESKSDK_LIB
