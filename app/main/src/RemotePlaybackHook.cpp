#include "main/RemotePlaybackHook.h"
#include "main/AppOutput.h"
#include "main/SeekTarget.h"
#include "main/ShownErrorWatch.h"
#include "XsDeadline.h"
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include "RemoteDisplayView.h"
#include "RemotePictureArea.h"
#include "RemoteViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "VideoCloudViewController.h"
#include "account/UserLoginViewController.h"
#include "analysis/IntelViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "entry/ConfigScreens.h"
#include "playback/LocalFileCheck.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "shell/AppState.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/RenderViewWidget.h"
#include "shell/ZQPaths.h"

namespace {

void Say(const QString& s) {
    std::fprintf(AppOutput(), "remote playback: %s\n", s.toUtf8().constData());
    std::fflush(AppOutput());
}

// What the screens show going wrong while a check runs: each said as a problem with its screen,
// and counted in the check's verdict.
ShownErrorWatch* g_watch = nullptr;
void WatchErrors() {
    if (g_watch) return;
    g_watch = new ShownErrorWatch(qApp);
    QObject::connect(g_watch, &ShownErrorWatch::shown, g_watch, [](const QString& screen, const QString& words, bool) {
        Say(QStringLiteral("problem: %1 shows \"%2\"").arg(screen, words));
    });
}
int Shown() { return g_watch ? g_watch->faults() : 0; }

// The check's end: its own problems and the errors the screens showed.
void EndCheck(const char* what, int problems) {
    problems += Shown();
    Say(QStringLiteral("%1 done, %2 problem(s)").arg(QLatin1String(what)).arg(problems));
    QApplication::exit(problems ? 2 : 0);
}

void Present(QWidget* from, QWidget* vc) {
    NavigationStack* nav = qobject_cast<NavigationStack*>(from);
    if (!nav && from) nav = NavigationStack::of(from);
    if (nav) nav->present(vc, true);
    else vc->show();
}

// Polls cond every 100 ms; then runs next(true), or next(false) once the wall clock passes
// deadline.
void WaitUntil(std::function<bool()> cond, qint64 deadline, std::function<void(bool)> next) {
    if (cond()) {
        next(true);
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() >= deadline) {
        next(false);
        return;
    }
    QTimer::singleShot(100, [cond, deadline, next] { WaitUntil(cond, deadline, next); });
}

// The same for at most timeoutMs of a quiet machine: the check's steps wait for their events,
// and the bound is raised on slow builds and busy machines like every test deadline
// (XsDeadline.h).
void WaitFor(std::function<bool()> cond, int timeoutMs, std::function<void(bool)> next) {
    WaitUntil(std::move(cond), QDateTime::currentMSecsSinceEpoch() + xs::DeadlineMs(timeoutMs), std::move(next));
}

// What has arrived of a playing screen: the pictures drawn into its surface (the fisheye view
// draws its own, so it counts the seconds alone) and the second of the day its play reports
// have reached. A step is proven by what arrives after it, never by what the screen stops showing.
struct Arrived {
    uint64_t frames = 0;
    int second = -1;
};
Arrived ArrivedOf(const QPointer<RemoteViewController>& vc) {
    Arrived a;
    if (!vc) return a;
    a.frames = vc->pictureArea()->disPlayView()->videoSurface()->frames();
    a.second = (int)vc->ruler()->add();
    return a;
}
// Pictures came after `since`: a later second reported, and new pictures drawn (unless the
// fisheye view shows them).
bool PicturesAfter(const QPointer<RemoteViewController>& vc, const Arrived& since) {
    if (!vc) return false;
    const Arrived now = ArrivedOf(vc);
    return now.second > since.second && (now.frames > since.frames || vc->pictureArea()->fisheyeShown());
}

// How long the check leaves the screen paused before it resumes it.
constexpr int kPausedMs = 2000;

// A second to seek to that the screen's source plays from (main/SeekTarget.h): the device's
// day is a minute map, the cloud's is cut at its sections' edges.
int SeekTarget(const QPointer<RemoteViewController>& vc) {
    if (!vc) return -1;
    return ::SeekTarget(vc->ruler()->array_Video(), (int)vc->ruler()->add(), vc->playModel() == 0);
}
QString SecondText(int s) { return RemoteDayRuler::getSecondStringWithSecond(s); }
// What the screen says over its picture, for a step whose proof did not arrive.
QString ScreenSays(const QPointer<RemoteViewController>& vc) {
    const QString words = vc ? vc->pictureArea()->disPlayView()->words() : QString();
    return words.isEmpty() ? QString() : QStringLiteral("; the screen says \"%1\"").arg(words);
}

// The check of a playing screen: pictures, pause, resume (pictures after it), seek (the second
// sought reached, with pictures), snapshot; prints each result and ends, 0 only when each step's
// proof arrived.
// replayed: the play already reached its end once before the pause step and was played again.
void Check(QPointer<RemoteViewController> vc, RemotePlaybackRequest req, bool replayed = false) {
    auto shown = [vc] { return vc && vc->pictureArea()->disPlayView()->placeholderShown(); };
    auto ended = [](int problems) { EndCheck("check", problems); };
    const Arrived none;
    WaitFor([vc, none] { return !vc || (vc->handle() != 0 && PicturesAfter(vc, none)); }, 20000,
            [vc, req, replayed, shown, ended](bool playing) {
        if (!vc) return ended(1);
        int recorded = 0;
        for (const VIDEO_CONTENT& v : vc->ruler()->array_Video()) recorded += v.type != 0 ? v.end - v.start : 0;
        Say(QStringLiteral("%1 s recorded that day, %2, ruler at %3")
                .arg(recorded)
                .arg(playing ? QStringLiteral("playing") : QStringLiteral("no picture came"))
                .arg(SecondText((int)vc->ruler()->add())));
        int unsaved = 0;
        if (!req.screenshotDir.isEmpty() && vc->window()) {
            // Said as saved only once it reads back where it landed.
            const QString file = req.screenshotDir + QStringLiteral("/remote_playback.png");
            const QString why = LocalFileCheck::savePicture(vc->window()->grab().toImage(), file);
            if (why.isEmpty()) {
                Say(QStringLiteral("picture %1").arg(file));
            } else {
                Say(QStringLiteral("problem: picture not saved: %1").arg(why));
                unsaved = 1;
            }
        }
        if (!playing) return ended(1 + unsaved);
        if (unsaved) return ended(unsaved);
        // The pause step needs a play under way: one that reached the recording's end before the
        // check came to it (a short recording, a slow start) is played again first, as its key
        // offers, and paused once its pictures came.
        if (vc->ended() && !replayed) {
            Say(QStringLiteral("played to its end before the pause: playing it again"));
            const Arrived atEnd{ArrivedOf(vc).frames, -1};
            vc->btnPauseClicked();
            return WaitFor([vc, atEnd] { return !vc || (!vc->ended() && PicturesAfter(vc, atEnd)); }, 20000,
                           [vc, req, ended](bool again) {
                if (!vc || !again) {
                    Say(QStringLiteral("played again: no picture came%1").arg(ScreenSays(vc)));
                    return ended(1);
                }
                RemotePlaybackRequest next = req;
                next.screenshotDir.clear();  // saved already
                Check(vc, next, true);
            });
        }
        vc->btnPauseClicked();
        WaitFor(shown, 10000, [vc, shown, ended](bool paused) {
            Say(paused ? QStringLiteral("paused") : QStringLiteral("pause: no answer"));
            if (!vc || !paused) return ended(1);
            // Paused a while, as a user looks at the picture, then resumed.
            QTimer::singleShot(kPausedMs, vc, [vc, ended] {
            const Arrived atResume = ArrivedOf(vc);
            vc->btnPauseClicked();
            WaitFor([vc, atResume] { return PicturesAfter(vc, atResume); }, 10000, [vc, atResume, ended](bool resumed) {
                if (!vc) return ended(1);
                const Arrived now = ArrivedOf(vc);
                if (resumed)
                    Say(QStringLiteral("resumed: pictures again (%1 drawn since, at %2)")
                            .arg(now.frames - atResume.frames)
                            .arg(SecondText(now.second)));
                else
                    Say(QStringLiteral("resume: no picture came after it (the play stands at %1%2)")
                            .arg(SecondText(now.second), ScreenSays(vc)));
                if (!resumed) return ended(1);
                const int target = SeekTarget(vc);
                if (target < 0) {
                    Say(QStringLiteral("seek: no other recorded second to go to"));
                    return ended(1);
                }
                const Arrived atSeek = ArrivedOf(vc);
                emit vc->ruler()->seekRequested(target);
                WaitFor(
                    [vc, atSeek, target] {
                        const Arrived a = ArrivedOf(vc);
                        return vc && a.second >= target && a.second < target + 60 &&
                               (a.frames > atSeek.frames || vc->pictureArea()->fisheyeShown());
                    },
                    20000, [vc, target, ended](bool sought) {
                        if (!vc) return ended(1);
                        Say(sought ? QStringLiteral("sought to %1: pictures from %2")
                                         .arg(SecondText(target), SecondText((int)vc->ruler()->add()))
                                   : QStringLiteral("seek to %1: its second never came (the play stands at %2%3)")
                                         .arg(SecondText(target), SecondText((int)vc->ruler()->add()), ScreenSays(vc)));
                        if (!sought) return ended(1);
                        const int before = PlistFile::read(ZQPaths::pictureFilePath()).toList().size();
                        vc->btnCaptureClicked();
                        WaitFor([before] { return PlistFile::read(ZQPaths::pictureFilePath()).toList().size() > before; },
                                10000, [ended](bool snapped) {
                            if (!snapped) {
                                Say(QStringLiteral("snapshot: not listed"));
                                return ended(1);
                            }
                            // Listed is said as made only once the picture reads back where it landed.
                            const QString file = PlistFile::read(ZQPaths::pictureFilePath()).toList().last().toString();
                            if (const QString why = LocalFileCheck::pictureProblem(file); !why.isEmpty()) {
                                Say(QStringLiteral("snapshot listed in picture.plist but not kept: %1").arg(why));
                                return ended(1);
                            }
                            Say(QStringLiteral("snapshot listed in picture.plist: %1").arg(QFileInfo(file).fileName()));
                            ended(0);
                        });
                    });
            });
            });
        });
    });
}

// The check of the rule screens: the list reads the channel, the perimeter rule opens in the
// editor over the live picture, a scene's area is saved; prints each step and ends.
void CheckAnalysis(QPointer<SmartAnalyticsViewController> list) {
    auto ended = [](int problems) { EndCheck("analysis check", problems); };
    WaitFor([list] { return !list || list->bExpandPEA() || list->bExpandOSC() || list->bExpandAVD(); }, 20000,
            [list, ended](bool read) {
        Say(read && list ? QStringLiteral("analysis rules read") : QStringLiteral("analysis rules: no read"));
        if (!read || !list) return ended(1);
        ProgressHUD::instance().dismiss();
        list->didSelectRow(1, 2);
        QPointer<IntelViewController> ed = list->editor();
        WaitFor([ed] { return !ed || (!ed->spinning() && ed->placeholder()->isHidden()); }, 20000,
                [ed, ended](bool live) {
            Say(live && ed ? QStringLiteral("rule editor shows the live picture")
                           : QStringLiteral("rule editor: no live picture"));
            if (!live || !ed) return ended(1);
            ed->selectScenarios(202);
            ed->save();
            WaitFor([] {
                return ProgressHUD::instance().kind() == ProgressHUD::Success &&
                       ProgressHUD::instance().text() == GUI::GUI_TS("Save_Success");
            }, 15000, [ended](bool saved) {
                Say(saved ? QStringLiteral("area rule saved") : QStringLiteral("area rule: not saved"));
                ended(saved ? 0 : 1);
            });
        });
    });
}

// The check of the cloud video list: the header of the device with cloud days is tapped, its
// channel rows come, the first opens cloud playback, which is checked like --cloud-playback.
void CheckCloudList(QPointer<VideoCloudViewController> list, RemotePlaybackRequest req) {
    if (!list) {
        Say(QStringLiteral("the cloud video list did not open"));
        return EndCheck("check", 1);
    }
    int section = -1;
    for (int i = 0; i < list->myDataArray().size(); i++)
        if (req.device.isEmpty() || req.device == QLatin1String("first") || list->myDataArray()[i]->dvMac == req.device) {
            section = i;
            break;
        }
    Say(QStringLiteral("cloud video list: %1 device(s)").arg(list->headers().size()));
    if (section < 0 || section >= list->headers().size()) return EndCheck("check", 1);
    list->headers()[section]->myTapAction();
    WaitFor([list] { return !list || !list->rows().isEmpty(); }, 20000, [list, section, req](bool rows) {
        Say(rows && list ? QStringLiteral("cloud video list: %1 channel row(s)").arg(list->rows().size())
                         : QStringLiteral("cloud video list: no rows"));
        if (!rows || !list) return EndCheck("check", 1);
        ProgressHUD::instance().dismiss();
        list->selectRow(section, 0);
        Check(list->lastOpened(), req);
    });
}

// "first" of a screen that asks the device itself: the list's first device reached by address
// (it answers without the P2P directory, which a device known only by serial number needs),
// else the list's first.
QString FirstDevice(bool askingTheDevice) {
    const AppState& st = AppState::instance();
    if (st.allDevs.isEmpty()) return QString();
    if (askingTheDevice)
        for (const auto& d : st.allDevs)
            if (d->devId().contains(QLatin1Char(':'))) return d->devId();
    return QString::fromUtf8(st.allDevs.first()->getUserData()->Devmac);
}

void Poll(RemotePlaybackRequest req, qint64 deadline, bool loginPressed) {
    if (req.check) WatchErrors();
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
        Say(QStringLiteral("no application window (no login answered with devices)"));
        if (req.check) QApplication::exit(2);
        return;
    }
    if (req.playModel == 3) {
        QString dev = req.device;
        if (dev == QLatin1String("first") || dev.isEmpty()) dev = FirstDevice(true);
        Say(QStringLiteral("opening the analysis rules of %1 channel %2").arg(dev).arg(req.channel));
        // Opened from the device list, as its row's pop-up does.
        QWidget* from = st.deviceController ? st.deviceController.data() : st.menuController.data();
        QPointer<SmartAnalyticsViewController> list = ConfigScreens::openSmartAnalytics(from, dev, req.channel);
        if (!list) Say(QStringLiteral("the analysis rules did not open"));
        if (req.check) CheckAnalysis(list);
        return;
    }
    if (req.playModel == 2) {
        Say(QStringLiteral("opening the cloud video list"));
        QPointer<VideoCloudViewController> list = OpenCloudVideos(st.menuController);
        if (req.check) CheckCloudList(list, req);
        return;
    }
    QString dev = req.device;
    if (dev == QLatin1String("first") || dev.isEmpty()) dev = FirstDevice(req.playModel == 0);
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
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + xs::DeadlineMs(timeoutMs);
    QTimer::singleShot(0, [req, deadline] { Poll(req, deadline, false); });
}
