#include "main/RemotePlaybackHook.h"
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include "RemoteViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/AppState.h"
#include "shell/NavigationStack.h"

RemoteViewController* OpenRemotePlayback(QWidget* from, int playModel, const QString& devId, int channel) {
    auto* vc = new RemoteViewController();
    const QByteArray id = devId.toUtf8();
    const int total = TESK_GetDevChannelCount(id.constData());
    vc->setPlayModel(playModel);
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    vc->setTotalCNum(total > 0 ? total : channel + 1);
    // The cloud recording of the same device and channel.
    vc->setMediaName(devId);
    vc->setMediaType(channel);
    if (from && from->window()) vc->resize(from->window()->size());
    vc->loadViewIfNeeded();
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (nav) nav->present(vc, true);
    else vc->show();
    return vc;
}

namespace {

void Poll(RemotePlaybackRequest req, qint64 deadline) {
    AppState& st = AppState::instance();
    const bool ready = !st.allDevs.isEmpty() && st.menuController;
    if (!ready && QDateTime::currentMSecsSinceEpoch() < deadline) {
        QTimer::singleShot(200, [req, deadline] { Poll(req, deadline); });
        return;
    }
    QString dev = req.device;
    if (dev == QLatin1String("first") || dev.isEmpty())
        dev = st.allDevs.isEmpty() ? QString() : QString::fromUtf8(st.allDevs.first()->getUserData()->Devmac);
    if (dev.isEmpty() || !st.menuController) {
        std::printf("remote playback: no device to open\n");
        return;
    }
    std::printf("remote playback: opening %s of %s channel %d\n", req.playModel ? "cloud" : "device",
                dev.toUtf8().constData(), req.channel);
    std::fflush(stdout);
    QPointer<RemoteViewController> vc = OpenRemotePlayback(st.menuController, req.playModel, dev, req.channel);
    QTimer::singleShot(10000, [vc, req] {
        if (!vc) return;
        int recorded = 0;
        for (const VIDEO_CONTENT& v : vc->array_Video()) recorded += v.type != 0 ? v.end - v.start : 0;
        std::printf("remote playback: %d s recorded that day, player %s, ruler at %s\n", recorded,
                    vc->handle() != 0 ? "started" : "not started",
                    RemoteViewController::getSecondStringWithSecond((int)vc->add()).toUtf8().constData());
        std::fflush(stdout);
        if (!req.screenshotDir.isEmpty() && vc->window())
            vc->window()->grab().save(req.screenshotDir + QStringLiteral("/remote_playback.png"));
    });
}

} // namespace

void OpenRemotePlaybackWhenReady(const RemotePlaybackRequest& req, int timeoutMs) {
    if (req.playModel < 0) return;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    QTimer::singleShot(0, [req, deadline] { Poll(req, deadline); });
}
