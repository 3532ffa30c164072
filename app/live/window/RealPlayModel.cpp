#include "RealPlayModel.h"
#include "TeskSDK/TeskSDK.h"

void RealPlayModel::registerKind() {
    MediaPlayerModel::registerKind(KindLive, [] { return new RealPlayModel(); });
}

void RealPlayModel::openPlayer() {
    // A model stopped behind its back still shows its old status: end that player first.
    if (status() != StatusStopped) MediaPlayerModel::stop();
    setPlayer(TESK_MediaStartRealPlay(msgHandle(), devID().toUtf8().constData(), channel(), stream(), renderWnd(), 0));
    // A fisheye window asked for pictures before this player existed.
    if (IsYuv()) yuvMode();
}

int RealPlayModel::start() {
    openPlayer();
    return MediaPlayerModel::start();
}

int RealPlayModel::startSlowPlay() {
    openPlayer();
    return player();
}

int RealPlayModel::ptz(int command, bool stop) {
    const QByteArray dev = devID().isNull() ? QByteArray("") : devID().toUtf8();
    return TESK_DevPTZControl(msgHandle(), dev.constData(), channel(), command, stop ? 1 : 0, 4, 0);
}

int RealPlayModel::refresh() { return TESK_MediaRefresh(player(), 0); }
