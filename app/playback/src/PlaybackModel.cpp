#include "playback/PlaybackModel.h"
#include <cstring>

void PlaybackModel::registerKind() {
    MediaPlayerModel::registerKind(KindPlayback, [] { return new PlaybackModel(); });
}

int PlaybackModel::start(const H264_DVR_FINDINFO* info) {
    if (info) std::memcpy(&m_info, info, sizeof m_info);
    return start();
}

int PlaybackModel::start() {
    // A player still running under this model would keep streaming: end it first.
    if (player() > 0 && status() != StatusStopped) MediaPlayerModel::stop();
    H264_DVR_FINDINFO query = m_info;
    setPlayer(TESK_MediaPlayByFile(msgHandle(), devID().toUtf8().constData(), &query, renderWnd(), 0));
    MediaPlayerModel::start();
    return player();
}

int PlaybackModel::setIntelPlay() { return TESK_MediaSetIntelPlay(player(), "ALLALARM", 8, 0); }

int PlaybackModel::stopIntelPlay() { return TESK_MediaSetIntelPlay(player(), "", 8, 0); }
