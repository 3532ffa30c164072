#include "playback/PlaybackModel.h"
#include <cstring>
#include "TeskSDK/TeskMessages.h"

void PlaybackModel::registerKind() {
    MediaPlayerModel::registerKind(KindPlayback, [] { return new PlaybackModel(); });
}

int PlaybackModel::start(const H264_DVR_FINDINFO* info) {
    if (info) std::memcpy(&m_info, info, sizeof m_info);
    return start();
}

// A new player goes on from the plan of the one it replaces (its second, a seek not answered
// yet, its pause and speed): after a refused re-open, a tap while it starts, a restart. The old
// one ends once its plan went over; a player that is gone has none (a plain start).
int PlaybackModel::start() {
    const int old = player();
    const bool running = old > 0 && MediaPlayerModel::status() != StatusStopped;
    H264_DVR_FINDINFO query = m_info;
    const QByteArray dev = devID().toUtf8();
    const int h = old > 0 ? TESK_MediaPlayByFileFrom(msgHandle(), dev.constData(), &query, renderWnd(), old, 0)
                          : TESK_MediaPlayByFile(msgHandle(), dev.constData(), &query, renderWnd(), 0);
    // A player still running under this model would keep streaming; one stopped after a refusal
    // waits, holding its plan, until now.
    if (running) MediaPlayerModel::stop();
    else if (old > 0) TESK_MediaStop(old, 0);
    setPlayer(h);
    MediaPlayerModel::start();
    return player();
}

int PlaybackModel::restart() { return start(); }

bool PlaybackModel::plan(TeskResumePlan* out) const {
    if (!out || player() <= 0) return false;
    TeskResumePlan p{};
    if (TESK_GetAttr(player(), ETESK_PLAYER_ATTR_RESUME_PLAN, &p) != 0) return false;
    *out = p;
    return true;
}

int PlaybackModel::status() const {
    const int s = MediaPlayerModel::status();
    if (s == StatusStopped) return s;
    // The pause is the plan's (a pause asked is in it from the moment it was asked): taken over
    // from the player this one replaced, or kept while the device was away.
    TeskResumePlan p;
    if (!plan(&p)) return s;
    if (p.paused) return StatusPaused;
    return s == StatusStarting ? StatusStarting : StatusPlaying;
}

int PlaybackModel::setIntelPlay() { return TESK_MediaSetIntelPlay(player(), "ALLALARM", 8, 0); }

int PlaybackModel::stopIntelPlay() { return TESK_MediaSetIntelPlay(player(), "", 8, 0); }
