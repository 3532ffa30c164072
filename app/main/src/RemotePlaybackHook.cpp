#include "main/RemotePlaybackHook.h"
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <functional>
#include "RemoteDisplayView.h"
#include "RemoteViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "VideoCloudViewController.h"
#include "account/UserLoginViewController.h"
#include "shell/AppState.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/ZQPaths.h"

namespace {

void Say(const QString& s) {
    std::printf("remote playback: %s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

void Present(QWidget* from, QWidget* vc) {
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (nav) nav->present(vc, true);
    else vc->show();
}

// Polls cond every 100 ms; then runs next(true), or next(false) after timeoutMs.
void WaitFor(std::function<bool()> cond, int timeoutMs, std::function<void(bool)> next) {
    if (cond()) {
        next(true);
        return;
    }
    if (timeoutMs <= 0) {
        next(false);
        return;
    }
    QTimer::singleShot(100, [cond, timeoutMs, next] { WaitFor(cond, timeoutMs - 100, next); });
}

// The check of a playing screen: pause, resume, snapshot; prints each result and ends.
void Check(QPointer<RemoteViewController> vc, RemotePlaybackRequest req) {
    auto shown = [vc] { return vc && vc->disPlayView()->placeholderShown(); };
    auto ended = [req](int problems) {
        Say(QStringLiteral("check done, %1 problem(s)").arg(problems));
        QApplication::exit(problems ? 2 : 0);
    };
    WaitFor([vc] { return !vc || (vc->handle() != 0 && !vc->disPlayView()->placeholderShown()); }, 20000,
            [vc, req, shown, ended](bool playing) {
        if (!vc) return ended(1);
        int recorded = 0;
        for (const VIDEO_CONTENT& v : vc->array_Video()) recorded += v.type != 0 ? v.end - v.start : 0;
        Say(QStringLiteral("%1 s recorded that day, %2, ruler at %3")
                .arg(recorded)
                .arg(playing ? QStringLiteral("playing") : QStringLiteral("not playing"))
                .arg(RemoteViewController::getSecondStringWithSecond((int)vc->add())));
        if (!req.screenshotDir.isEmpty() && vc->window())
            vc->window()->grab().save(req.screenshotDir + QStringLiteral("/remote_playback.png"));
        if (!playing) return ended(1);
        vc->btnPauseClicked();
        WaitFor(shown, 10000, [vc, shown, ended](bool paused) {
            Say(paused ? QStringLiteral("paused") : QStringLiteral("pause: no answer"));
            if (!vc || !paused) return ended(1);
            vc->btnPauseClicked();
            WaitFor([shown] { return !shown(); }, 10000, [vc, ended](bool resumed) {
                Say(resumed ? QStringLiteral("resumed") : QStringLiteral("resume: no answer"));
                if (!vc || !resumed) return ended(1);
                const int before = PlistFile::read(ZQPaths::pictureFilePath()).toList().size();
                vc->btnCaptureClicked();
                WaitFor([before] { return PlistFile::read(ZQPaths::pictureFilePath()).toList().size() > before; },
                        10000, [ended](bool snapped) {
                    Say(snapped ? QStringLiteral("snapshot listed in picture.plist")
                                : QStringLiteral("snapshot: not listed"));
                    ended(snapped ? 0 : 1);
                });
            });
        });
    });
}

void Poll(RemotePlaybackRequest req, qint64 deadline, bool loginPressed) {
    AppState& st = AppState::instance();
    const bool ready = !st.allDevs.isEmpty() && st.menuController;
    // A first start shows the login screen: a filled-in account is logged in once.
    if (!ready && !loginPressed && st.loginController) {
        auto* login = qobject_cast<UserLoginViewController*>(st.loginController());
        if (login && login->isVisible() && !login->userField()->text().isEmpty() &&
            !login->passwordField()->text().isEmpty()) {
            loginPressed = true;
            login->loginButton()->click();
        }
    }
    if (!ready && QDateTime::currentMSecsSinceEpoch() < deadline) {
        QTimer::singleShot(200, [req, deadline, loginPressed] { Poll(req, deadline, loginPressed); });
        return;
    }
    if (!st.menuController) {
        Say(QStringLiteral("no application window"));
        return;
    }
    if (req.playModel == 2) {
        Say(QStringLiteral("opening the cloud video list"));
        OpenCloudVideos(st.menuController);
        return;
    }
    QString dev = req.device;
    if (dev == QLatin1String("first") || dev.isEmpty())
        dev = st.allDevs.isEmpty() ? QString() : QString::fromUtf8(st.allDevs.first()->getUserData()->Devmac);
    if (dev.isEmpty()) {
        Say(QStringLiteral("no device to open"));
        if (req.check) QApplication::exit(2);
        return;
    }
    Say(QStringLiteral("opening %1 of %2 channel %3")
            .arg(req.playModel ? QStringLiteral("cloud") : QStringLiteral("device"), dev)
            .arg(req.channel));
    QPointer<RemoteViewController> vc = OpenRemotePlayback(st.menuController, req.playModel, dev, req.channel);
    if (req.check) Check(vc, req);
}

} // namespace

RemoteViewController* OpenRemotePlayback(QWidget* from, int playModel, const QString& devId, int channel) {
    auto* vc = new RemoteViewController();
    const QByteArray id = devId.toUtf8();
    const int total = TESK_GetDevChannelCount(id.constData());
    vc->setPlayModel(playModel);
    vc->setDevID(devId);
    vc->setChannelNum(channel);
    vc->setTotalCNum(total > channel ? total : channel + 1);
    // The cloud recording of the same device and channel.
    vc->setMediaName(devId);
    vc->setMediaType(channel);
    if (from && from->window()) vc->resize(from->window()->size());
    vc->loadViewIfNeeded();
    Present(from, vc);
    return vc;
}

VideoCloudViewController* OpenCloudVideos(QWidget* from) {
    auto* vc = new VideoCloudViewController();
    if (from && from->window()) vc->resize(from->window()->size());
    vc->loadViewIfNeeded();
    Present(from, vc);
    return vc;
}

void OpenRemotePlaybackWhenReady(const RemotePlaybackRequest& req, int timeoutMs) {
    if (req.playModel < 0) return;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    QTimer::singleShot(0, [req, deadline] { Poll(req, deadline, false); });
}
