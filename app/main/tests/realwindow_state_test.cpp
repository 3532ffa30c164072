// The live and playback windows do what their state says, in the running application's window
// on a real X server with a window manager, against the simulated device, at a small phone's,
// a phone's and a desktop's window size (one start of the application, the window resized
// between the passes):
// - live view: a tap on a stopped window in full screen keeps the view; the full screen's play
//   key shows what a press does for the selected window (a stopped one has nothing to pause),
//   on every entry into full screen; a lost device with one and with four windows: each window
//   says so under its picture (the words never over it) and shows no clock of its last
//   picture; the title bar's colour reaches the window's top edge;
// - live view, a device that goes away and comes back on the same port: a lost window looks
//   the same after a split change or a resize as before it (its play picture, its words in
//   full at 1, 4, 9 and 16 windows, no spinner), and every window whose device is back plays
//   again when it comes into view, untouched;
// - playback: adding two channels from the "+" of a free window beside a playing one leaves
//   the playing window alone and fills free windows;
// - playback: a recording played to its end and started again by a tap keeps its picture's
//   shape (black bars where the window's shape differs from the video's);
// - playback opened from the device row's menu: the picker of a free window opens with the
//   playing device expanded and all its channels chosen;
// - the Playback screen of a device whose login is refused says the refusal under its picture,
//   not that the day is empty;
// - the alarm information screen counts channels from 1, as the alarm list does;
// - playback through a drop of the device, its media and command links closed 2 s apart: a seek
//   released on the ruler between the two closings plays from the second chosen, and a paused
//   window stays paused through the drop, says "Paused" once the link is back and plays on from
//   there at a tap (at 375 x 667);
// - the download screen's File List of a device whose login is refused says the refusal;
// - the add form refuses a password longer than the device record keeps, in words about its
//   length; after one download, two devices' File Lists each show their own files.
// Grabs are kept in <build>/test-artefacts/realwindow-state/<size>/.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "LiveFullScreen.h"
#include "LivePaging.h"
#include "LiveToolBars.h"
#include "LiveWindowList.h"
#include "SmallViews.h"
#include "TeskSDK/XMainLoop.h"
#include "account/UserLoginViewController.h"
#include "add/AddDeviceViewController.h"
#include "add/ManualAddView.h"
#include "alarm/AlarmInfomationViewController.h"
#include "alarm/PushWarningViewController.h"
#include "list/DeviceListViewController.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "list/ChannelNames.h"
#include "list/DeviceListTableViewCell.h"
#include "list/SelectDeviceListViewController.h"
#include "main/AppDelegate.h"
#include "main/AppWindow.h"
#include "playback/DownLoadViewController.h"
#include "playback/DownloadRowCell.h"
#include "playback/PlayBackControl.h"
#include "playback/ProgressBackView.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlayBackWindow.h"
#include "playback/PlaybackModel.h"
#include "playback/SearchModel.h"
#include "playback/MyProgressView.h"
#include "shell/AlarmAdapter.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/BackgroundWork.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/InWindowMessageBox.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlayWindowCommon.h"
#include "shell/PlayerAdapter.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/ActionSheet.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/RenderViewWidget.h"
#include "shell/SettingsStore.h"
#include "simdevice/SimDevice.h"
#include "testing/DeviceTime.h"
#include "testing/LocalDeviceAdder.h"
#include "testing/RealWindow.h"

namespace {

using namespace realwindow;

constexpr int kChannels = 4;

// The window sizes a case walks: a small phone's, a phone's and a desktop's, or those that
// XS_REALWINDOW_SIZES names ("320x568,1280x800": ctest runs each size in an entry of its own,
// side by side).
std::vector<QSize> Sizes() {
    std::vector<QSize> out;
    for (const QString& s : qEnvironmentVariable("XS_REALWINDOW_SIZES").split(u',', Qt::SkipEmptyParts)) {
        const QStringList wh = s.split(u'x');
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) out.emplace_back(wh[0].toInt(), wh[1].toInt());
    }
    if (out.empty()) out = {QSize(320, 568), QSize(375, 667), QSize(1280, 800)};
    return out;
}

using devicetime::TimeText;

class RealWindowState : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QtMainLoopDriver::install(); }
    static void TearDownTestSuite() { QtMainLoopDriver::uninstall(); }
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Each test starts as the program starts, also after another one in this process.
        testing_e2e::BeginApplication(home.path());
    }
    void TearDown() override { testing_e2e::EndApplication(app, device.get()); }

    // The program's start-up, the simulated device in the local list, the local login.
    // loginRet: not 0, the device refuses every login with that "Ret".
    void LaunchAndLogIn(int loginRet = 0) {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.channels = kChannels;
        if (recordingSeconds > 0) {
            o.recordings = 1;
            o.recordingSeconds = recordingSeconds;
        }
        videoSize = QSize(o.width, o.height);
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        if (loginRet) device->UpdateBehaviour([loginRet](simdevice::Behaviour& b) { b.loginRefuseRet = loginRet; });
        app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        ASSERT_TRUE(app->window);
        window = app->window.get();
        window->resize(QSize(375, 667));
        ASSERT_TRUE(ShowAndWait(window));
        ASSERT_TRUE(adder.Add(device->Port(), "Gate"));
        devId = adder.id;
        ASSERT_TRUE(PumpUntil([&] { return qobject_cast<UserLoginViewController*>(Top()) != nullptr; }, 15000, "the login screen"));
        qobject_cast<UserLoginViewController*>(Top())->localLoginBtn()->click();
        ASSERT_TRUE(PumpUntil([&] { return Top() == app->deviceController.data() && !app->allDevs.empty(); }, 20000,
                              "the device list after the local login"));
    }
    QWidget* Top() { return app->menuController ? app->menuController->top() : nullptr; }
    // Alerts in the window (a played channel without recordings) answered with their button.
    void AnswerAlerts() {
        for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer")))
            if (layer->isVisible())
                for (QAbstractButton* b : layer->findChildren<QAbstractButton*>())
                    if (b->isVisible()) {
                        b->click();
                        break;
                    }
        PumpFor(50);
    }
    template <class S> S* Present(S* s) {
        app->menuController->present(s, false);
        return s;
    }
    void Dismiss(QWidget* s) {
        if (s && app->menuController->contains(s)) app->menuController->dismiss(s, false);
        ProgressHUD::instance().dismiss();
    }
    bool ResizeWindow(QSize to) {
        window->resize(to);
        return PumpUntil([&] { return window->size() == to; }, 10000, "the window at its new size");
    }
    // Kept for a look, named by the pass's size.
    void Keep(const QImage& g, const QString& name) {
        QDir().mkpath(artefacts);
        g.copy(ScreenRect(window)).save(QStringLiteral("%1/%2.png").arg(artefacts, name));
    }
    QStringList ItemChannels(const PlayItemList& l) {
        QStringList out;
        for (const PlayItemPtr& i : l) out << QString::number(i->channel());
        return out;
    }

    // The drawn box of a view's text on a grab.
    static QRect TextBox(const QImage& grab, const QWidget* w) {
        const QRect r = ScreenRect(w) & grab.rect();
        if (r.isEmpty()) return QRect();
        return DrawnBox(grab, r.adjusted(1, 1, -1, -1), CommonColour(grab, r), 64);
    }

    // A lost device: windows first..first+n-1 say so under their picture and show no clock.
    QStringList LostFaults(DisplayViewController* live, int first, int n, const QImage& g) {
        QStringList out;
        for (int i = first; i < first + n; ++i) {
            BaseplayViewController* w = live->windowList()->windows()[(size_t)i];
            DisplayView* v = w->playView();
            QLabel* words = v->label_Disconnected();
            if (!words->isVisible()) {
                out << QStringLiteral("window %1 does not say the device was lost").arg(i + 1);
                continue;
            }
            const QRect box = TextBox(g, words), pic = ScreenRect(v->image_View());
            if (v->image_View()->isVisible()) {
                // One rule at every window count: the words under the picture, never over it.
                if (box.intersects(pic) || box.top() < pic.bottom())
                    out << QStringLiteral("window %1's words [%2,%3 %4x%5] not under its picture [%6,%7 %8x%9]")
                               .arg(i + 1).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                               .arg(pic.x()).arg(pic.y()).arg(pic.width()).arg(pic.height());
            }
            if (!ScreenRect(v).contains(box)) out << QStringLiteral("window %1's words outside the window").arg(i + 1);
            // No last picture left behind: above the placeholder the window is its empty colour.
            QRect above = ScreenRect(v).adjusted(3, 3, -3, 0);
            above.setBottom((v->image_View()->isVisible() ? pic.top() : box.top()) - 3);
            QColor c;
            if (above.height() > 2 && (!Uniform(g, above, 24, &c) || c.lightness() > 40))
                out << QStringLiteral("window %1 without a stream keeps a picture above its words").arg(i + 1);
            if (w->timeLab() && w->timeLab()->isVisible() && !w->deviceTime().isEmpty())
                out << QStringLiteral("window %1 without a stream shows the clock \"%2\"").arg(i + 1).arg(w->deviceTime());
        }
        return out;
    }

    // The device lost (it closes every link and takes no new one) until Wake().
    // The local midnight before t, as the ruler's day begins.
    static int DayStartOf(time_t t) {
        struct tm lt;
        localtime_r(&t, &lt);
        return (int)t - (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec);
    }
    void LoseDevice() {
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = true; });
        device->DropLinks();
    }
    // The device back; every window that says it was lost is tapped (a tap starts it again)
    // until the windows play.
    bool Wake(DisplayViewController* live, int first, int n) {
        device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = false; });
        std::vector<bool> tapped((size_t)(first + n), false);  // once per window, until it plays
        return PumpUntil(
            [&] {
                bool all = true;
                for (int i = first; i < first + n; ++i) {
                    BaseplayViewController* w = live->windowList()->windows()[(size_t)i];
                    if ((w->words().hasLasting() || w->Statues() == BaseplayViewController::Paused) && !tapped[(size_t)i]) {
                        tapped[(size_t)i] = true;
                        live->singleTapAction(w->playView());
                    }
                    if (w->Statues() == BaseplayViewController::Playing) tapped[(size_t)i] = false;
                    all = all && w->Statues() == BaseplayViewController::Playing && !w->deviceTime().isEmpty();
                }
                return all;
            },
            30000, "the windows playing again after the device came back");
    }
    bool Playing(DisplayViewController* live, int first, int n) {
        for (int i = first; i < first + n; ++i) {
            BaseplayViewController* w = live->windowList()->windows()[(size_t)i];
            if (w->Statues() != BaseplayViewController::Playing || w->deviceTime().isEmpty()) return false;
        }
        return true;
    }

    // The shape faults of a playback window's picture on a grab: black bars outside the
    // video's shape (its own size from the device), the picture inside them.
    QStringList ShapeFaults(PlayBackWindow* w, const QImage& g) {
        QStringList out;
        RenderViewWidget* s = w->playView()->videoSurface();
        const QSize video = videoSize;
        const QRect want = RenderViewWidget::fitted(video, s->rect());
        if (s->pictureRect() != want)
            out << QStringLiteral("the picture is painted at [%1,%2 %3x%4], its shape is [%5,%6 %7x%8]")
                       .arg(s->pictureRect().x()).arg(s->pictureRect().y()).arg(s->pictureRect().width()).arg(s->pictureRect().height())
                       .arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height());
        // On the grab: each bar (inside the window's border) black, the picture not.
        const QRect all = ScreenRect(s), pic = want.translated(all.topLeft());
        const QRegion bars = QRegion(all.adjusted(4, 4, -4, -4)) - QRegion(pic.adjusted(-2, -2, 2, 2));
        for (const QRect& b : bars) {
            if (b.width() < 3 || b.height() < 3) continue;
            QColor c;
            if (!Uniform(g, b, 24, &c) || c.lightness() > 40)
                out << QStringLiteral("the bar [%1,%2 %3x%4] beside the picture is not black").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        }
        if (DistinctColours(g, pic.adjusted(2, 2, -2, -2), 8) < 4) out << QStringLiteral("no picture inside its shape");
        return out;
    }
    // What a lost window shows, at every split: its words in full (wrapped, never cut short),
    // inside the window and under its play picture, and no spinner: nothing is opening.
    QStringList LostLooksFaults(DisplayViewController* live, int first, int n, const QImage& g) {
        QStringList out = LostFaults(live, first, n, g);
        const QString said = GUI::GUI_TS(BaseplayViewController::kStateDisconnected);
        auto bare = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
        for (int i = first; i < first + n; ++i) {
            DisplayView* v = live->windowList()->windows()[(size_t)i]->playView();
            QLabel* words = v->label_Disconnected();
            if (!words->isVisible()) continue;  // said by LostFaults
            if (bare(words->text()) != bare(said))
                out << QStringLiteral("window %1 says \"%2\" for \"%3\"").arg(i + 1).arg(words->text(), said);
            const QRect box = TextBox(g, words);
            if (!box.isEmpty() && !ScreenRect(words).adjusted(-1, -1, 1, 1).contains(box))
                out << QStringLiteral("window %1's words drawn past their label").arg(i + 1);
            if (!v->image_View()->isVisible() || v->imageName() != QLatin1String(DisplayView::kPlayStatePicture))
                out << QStringLiteral("window %1 without its play picture").arg(i + 1);
            if (v->activityView()->isVisible())
                out << QStringLiteral("window %1 spins beside its words").arg(i + 1);
        }
        return out;
    }
    // Windows first..first+n-1 on grab a look the same as on grab b.
    // a is the application window's picture (a window manager may place the window elsewhere on
    // the screen after a resize), screen a grab of the whole screen.
    QStringList ChangedLooks(DisplayViewController* live, int first, int n, const QImage& a, const QImage& screen) {
        QStringList out;
        const QRect win = ScreenRect(window);
        const QImage b = screen.copy(win);
        for (int i = first; i < first + n; ++i) {
            const QRect r = ScreenRect(live->windowList()->windows()[(size_t)i]->playView())
                                .translated(-win.topLeft())
                                .adjusted(3, 3, -3, -3);
            const double share = DifferingShare(a, b, r, 24);
            if (share > 0.005) out << QStringLiteral("window %1 looks otherwise (%2% of it)").arg(i + 1).arg(share * 100, 0, 'f', 1);
        }
        return out;
    }
    // Window i's words (or "-") and whether it plays, for a failure's message.
    std::string WindowStates(DisplayViewController* live, int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            BaseplayViewController* w = live->windowList()->windows()[(size_t)i];
            out << QStringLiteral("%1: %2 status %3").arg(i + 1).arg(w->playStateKey().isEmpty() ? QStringLiteral("-") : w->playStateKey()).arg(w->Statues());
        }
        return out.join(QStringLiteral("; ")).toStdString();
    }

    // The live view of every channel of the device, opened once its first window plays
    // (null, with the failure said, when it does not).
    QPointer<DisplayViewController> OpenLiveView() {
        DevPlayInfo::getInstance()->setPlayMode(0);
        PlayItemList items;
        for (int c = 0; c < kChannels; ++c) items.append(std::make_shared<PlayItem>(devId, c));
        DevPlayInfo::getInstance()->setPlayArray(items);
        QPointer<DisplayViewController> live = Present(new DisplayViewController());
        if (!PumpUntil([&] { return live && Playing(live, 0, 1); }, 20000, "the first window playing")) return nullptr;
        return live;
    }

    void LiveView();
    void LostAndBack(QSize size);
    void Playback();
    void Replay();
    void PickerFromRowMenu();
    void AlarmInformation();

    QTemporaryDir home;
    std::unique_ptr<simdevice::SimDevice> device;
    std::unique_ptr<AppDelegate> app;
    QWidget* window = nullptr;
    testing_e2e::LocalDeviceAdder adder;
    QString devId;
    QSize videoSize;
    QString artefacts;
    int recordingSeconds = 0;  // above 0: one recording this long (set before the launch)
};

void RealWindowState::LiveView() {
    QPointer<DisplayViewController> live = OpenLiveView();
    ASSERT_TRUE(live);
    live->paging()->splitClicked(1);
    ASSERT_TRUE(PumpUntil([&] { return Playing(live, 0, 1); }, 20000, "one window playing"));

    // One title bar: the bar's colour from the window's top edge down to the bar (no band of
    // the screen's grey above it).
    {
        QWidget* bar = live->findChild<QWidget*>(QStringLiteral("navigationBar"));
        ASSERT_TRUE(bar);
        const QImage g = GrabScreen();
        Keep(g, QStringLiteral("live-title"));
        const QRect win = ScreenRect(window), b = ScreenRect(bar);
        const QColor barColour = QColor(CommonColour(g, b));
        const QRect above(win.left(), win.top(), win.width(), std::max(1, b.top() - win.top()));
        EXPECT_LT(ShareNotColour(g, above, barColour, 40), 0.02)
            << "the band above the live view's bar [" << above.height() << " px] is not the bar's colour";
    }

    // Lost device, one window.
    LoseDevice();
    BaseplayViewController* w0 = live->windowList()->windows()[0];
    QImage g;
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& s) {
            g = s;
            return w0->playStateKey() == QLatin1String(BaseplayViewController::kStateDisconnected) &&
                   w0->playView()->label_Disconnected()->isVisible();
        },
        20000, &g))
        << "the window does not say the device was lost";
    Keep(g, QStringLiteral("live-lost-1"));
    QStringList faults = LostFaults(live, 0, 1, g);
    EXPECT_TRUE(faults.isEmpty()) << "lost device, one window:\n" << faults.join("\n").toStdString();
    ASSERT_TRUE(Wake(live, 0, 1));

    // Lost device, four windows.
    live->paging()->splitClicked(4);
    // The windows that were out of view while the device was lost and came back play as soon
    // as they are in view, untouched.
    ASSERT_TRUE(PumpUntil([&] { return Playing(live, 0, 4); }, 30000, "the windows out of view playing when in view"))
        << WindowStates(live, 4);
    LoseDevice();
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& s) {
            g = s;
            for (int i = 0; i < 4; ++i)
                if (live->windowList()->windows()[(size_t)i]->playStateKey() != QLatin1String(BaseplayViewController::kStateDisconnected))
                    return false;
            return true;
        },
        20000, &g))
        << "not every window says the device was lost";
    // Once the toast (over the windows) is gone: the words as they stay.
    PumpUntil([] { return !ProgressHUD::instance().isShown(); }, 10000, "the toast gone");
    g = GrabScreen();
    Keep(g, QStringLiteral("live-lost-4"));
    faults = LostFaults(live, 0, 4, g);
    EXPECT_TRUE(faults.isEmpty()) << "lost device, four windows:\n" << faults.join("\n").toStdString();
    ASSERT_TRUE(Wake(live, 0, 4));

    // A stopped window in full screen: the play key has nothing to pause, and a tap on the
    // window keeps the view. The first window selected (by a tap, as a user does) first.
    if (live->windowList()->selected() != 0) live->singleTapAction(w0->playView());
    ASSERT_EQ(live->windowList()->selected(), 0);
    live->paging()->splitClicked(1);
    live->btnStopClicked();
    ASSERT_TRUE(PumpUntil([&] { return w0->playStateKey() == QLatin1String(BaseplayViewController::kStateStopped); }, 10000,
                          "the window stopped"));
    for (int entry = 1; entry <= 2; ++entry) {
        live->rightAction();
        ASSERT_TRUE(live->fullScreen()->on());
        LiveToolBars* bars = live->toolBars();
        ASSERT_TRUE(bars->btnTPlay());
        ASSERT_TRUE(PumpUntil([&] { return bars->fsTool()->isVisible(); }, 10000, "the full screen's bar"));
        g = GrabScreen();
        Keep(g, QStringLiteral("live-fullscreen-stopped-%1").arg(entry));
        // Checked: the play picture; a stopped window gives the key nothing to do.
        EXPECT_TRUE(bars->btnTPlay()->isChecked()) << "entry " << entry << ": the play key shows pause on a stopped window";
        EXPECT_FALSE(bars->btnTPlay()->isEnabled()) << "entry " << entry << ": the play key acts on a stopped window";
        if (entry == 1) {
            // A real tap on the stopped window: the view stays, the bar shows again.
            bars->fsTool()->hide();
            ASSERT_TRUE(Click(ScreenRect(w0->playView()).center()));
            QPointer<QWidget> fsTool(bars->fsTool());
            PumpUntil([&] { return !live || Top() != live || (fsTool && fsTool->isVisible()); }, 10000, "the tap's answer");
            if (!live || Top() != live.data()) {
                ADD_FAILURE() << "a tap on a stopped window in full screen left the live view";
                return;
            }
            EXPECT_TRUE(live->fullScreen()->on());
            EXPECT_EQ(w0->playStateKey(), QLatin1String(BaseplayViewController::kStateStopped));
            g = GrabScreen();
            Keep(g, QStringLiteral("live-fullscreen-stopped-tapped"));
        }
        live->btnFullClicked();
        ASSERT_TRUE(PumpUntil([&] { return !live->fullScreen()->on(); }, 10000, "the full screen left"));
    }
    live->backAction();
    PumpUntil([&] { return !live || Top() != live; }, 10000, "the live view left");
}

// The device goes away with four windows playing (killed: its port closed) and comes back on
// the same port.
void RealWindowState::LostAndBack(QSize size) {
    QPointer<DisplayViewController> live = OpenLiveView();
    ASSERT_TRUE(live);
    live->paging()->splitClicked(4);
    ASSERT_TRUE(PumpUntil([&] { return Playing(live, 0, 4); }, 30000, "four windows playing")) << WindowStates(live, 4);

    device->Stop();
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int i = 0; i < 4; ++i)
                if (live->windowList()->windows()[(size_t)i]->playStateKey() != QLatin1String(BaseplayViewController::kStateDisconnected))
                    return false;
            return true;
        },
        20000, "every window saying the device was lost"))
        << WindowStates(live, 4);
    PumpUntil([] { return !ProgressHUD::instance().isShown(); }, 10000, "the toast gone");
    // The screen as a lost window shows it (and, with like, as it looked on that grab), awaited
    // until drawn; what is still wrong on the last grab.
    auto lostScreen = [&](int n, const QString& name, const QImage* like, QImage* grab) {
        QStringList faults;
        WaitForScreen(
            [&](const QImage& g) {
                faults = LostLooksFaults(live, 0, n, g);
                if (like) faults << ChangedLooks(live, 0, n, *like, g);
                return faults.isEmpty();
            },
            10000, grab);
        Keep(*grab, name);
        return faults.join(u'\n').toStdString();
    };
    QImage before, g;
    std::string faults = lostScreen(4, QStringLiteral("lost-4"), nullptr, &before);
    before = before.copy(ScreenRect(window));
    EXPECT_TRUE(faults.empty()) << "lost, four windows:\n" << faults;

    // A resize and back: the windows look as they did. A desktop's window manager may take
    // the focus while the user drags the window's edge: the application goes inactive and
    // active again, and the live view pauses and plays the page in view at its notices.
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::AppWillBecomeInactive));
    ASSERT_TRUE(ResizeWindow(size + QSize(60, 40)));
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::AppWillBecomeActive));
    faults = lostScreen(4, QStringLiteral("lost-resized"), nullptr, &g);
    EXPECT_TRUE(faults.empty()) << "lost, after a resize:\n" << faults;
    ASSERT_TRUE(ResizeWindow(size));
    faults = lostScreen(4, QStringLiteral("lost-resized-back"), &before, &g);
    EXPECT_TRUE(faults.empty()) << "lost, after a resize and back:\n" << faults;

    // Every split: the lost windows in view look as they did, their words whole.
    for (int n : {1, 9, 16, 4}) {
        live->paging()->splitClicked(n);
        ASSERT_TRUE(PumpUntil([&] { return live->paging()->perPage() == n; }, 10000, "the split"));
        faults = lostScreen(n == 1 ? 1 : 4, QStringLiteral("lost-split-%1").arg(n), n == 4 ? &before : nullptr, &g);
        EXPECT_TRUE(faults.empty()) << "lost, after the split changed to " << n << ":\n" << faults;
    }
    // One window in view while the device comes back on its port: that one plays, and the
    // three out of view play as soon as they are in view again, untouched.
    live->paging()->splitClicked(1);
    ASSERT_EQ(device->Start(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Playing(live, 0, 1); }, 60000, "the window in view playing after the device came back"))
        << WindowStates(live, 4);
    live->paging()->splitClicked(4);
    EXPECT_TRUE(PumpUntil([&] { return Playing(live, 0, 4); }, 30000, "the four windows playing again"))
        << WindowStates(live, 4);
    g = GrabScreen();
    Keep(g, QStringLiteral("back-4"));
    live->backAction();
    PumpUntil([&] { return !live || Top() != live; }, 10000, "the live view left");
}

void RealWindowState::Playback() {
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    auto C = [&](int i) { return pb->displayArray()[i]; };
    ASSERT_TRUE(PumpUntil([&] { return pb && C(0)->basePlay()->Statues() == BaseplayViewController::Playing; }, 30000,
                          "channel 1 playing back in the first window"));
    auto* const firstModel = C(0)->basePlay()->model();
    const int firstPlayer = firstModel ? firstModel->player() : 0;
    if (pb->SC_NUMBER() != 4) pb->navigationBarEventTitle();
    ASSERT_EQ(pb->SC_NUMBER(), 4);
    ProgressHUD::instance().dismiss();
    // A real tap on the second window's "+": the device picker.
    ASSERT_TRUE(PumpUntil([&] { return C(1)->basePlay()->playView()->isVisible(); }, 10000, "the second window"));
    ASSERT_TRUE(Click(ScreenRect(C(1)->basePlay()->playView()).center()));
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<SelectDeviceListViewController*>(Top()) != nullptr; }, 10000,
                          "the device picker"));
    auto* picker = qobject_cast<SelectDeviceListViewController*>(Top());
    // The device's channel rows shown (a tap on its row when they are not), then the user
    // chooses channels 2 and 3 and no other.
    auto channelRows = [&] {
        int n = 0;
        for (int row = 0; row < picker->deviceListArr.size(); ++row)
            if (TableItemInfoPtr item = picker->GetTableItemInfoAt(row); item && item->type == TableItemInfo::TypeChannel) ++n;
        return n;
    };
    if (channelRows() == 0)
        for (int row = 0; row < picker->deviceListArr.size(); ++row)
            if (TableItemInfoPtr item = picker->GetTableItemInfoAt(row); item && item->type == TableItemInfo::TypeDevice) {
                picker->respondDidSelectCell(row);
                break;
            }
    ASSERT_TRUE(PumpUntil([&] { return channelRows() == kChannels; }, 10000, "the device's channel rows in the picker"));
    for (int row = 0; row < picker->deviceListArr.size(); ++row) {
        TableItemInfoPtr item = picker->GetTableItemInfoAt(row);
        if (!item || item->type != TableItemInfo::TypeChannel) continue;
        const bool want = item->nChannelNum == 1 || item->nChannelNum == 2;
        if (item->IsSelect() != want) picker->respondDidSelectCell(row);
    }
    picker->preparePrezentPlayViewController();
    auto placed = [&](int channel) {
        for (PlayBackControl* c : pb->displayArray())
            if (c->deviceMac() == devId && c->channel() == channel) return true;
        return false;
    };
    auto windows = [&] {
        QStringList out;
        for (PlayBackControl* c : pb->displayArray()) out << (c->deviceMac().isNull() ? QStringLiteral("-") : QString::number(c->channel()));
        return out.join(u',').toStdString();
    };
    ASSERT_TRUE(PumpUntil([&] { return Top() == pb.data() && placed(1) && placed(2); }, 15000, "channels 2 and 3 placed"))
        << "listed: " << ItemChannels(pb->deviceArray()).join(",").toStdString() << "; windows: " << windows()
        << "; on top: " << (Top() ? Top()->metaObject()->className() : "nothing");
    // The window that played channel 1 still does; the added ones took the free windows from
    // the tapped one on.
    EXPECT_EQ(C(0)->deviceMac(), devId);
    EXPECT_EQ(C(0)->channel(), 0) << "the playing window's channel was replaced";
    EXPECT_EQ(C(1)->channel(), 1);
    EXPECT_EQ(C(2)->channel(), 2);
    EXPECT_TRUE(C(3)->deviceMac().isNull());
    // Not restarted either: the same player as before.
    EXPECT_EQ(C(0)->basePlay()->model(), firstModel);
    EXPECT_EQ(firstModel ? firstModel->player() : 0, firstPlayer) << "the playing window was started again";
    const QImage g = GrabScreen();
    Keep(g, QStringLiteral("playback-added"));
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
    ProgressHUD::instance().dismiss();
}

// A recording played to its end, then a tap on its window plays it again: the picture keeps
// its shape on both starts.
void RealWindowState::Replay() {
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
    // Each start is paced at real time, so its picture can be looked at; the rest of the first
    // goes as fast as the link takes, so the end comes soon.
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 1; });
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    auto W = [&] { return pb->displayArray()[0]->basePlay(); };
    auto ended = [&] { return W()->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded); };
    ASSERT_TRUE(PumpUntil([&] { return pb && (W()->Statues() == PlayBackWindow::Playing || ended()); }, 30000,
                          "the recording playing"));
    ProgressHUD::instance().dismiss();
    // The picture in its shape once it shows; an alert of an earlier screen's late search
    // (over the window) is answered first.
    QImage g;
    QStringList faults;
    auto alertShown = [&] {
        for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer")))
            if (layer->isVisible()) return true;
        return false;
    };
    auto shaped = [&](uint64_t after) {
        for (int round = 0; round < 5; ++round) {
            const bool done = WaitForScreen(
                [&](const QImage& s) {
                    if (alertShown()) return true;
                    if (W()->playView()->videoSurface()->frames() <= after) return false;
                    faults = ShapeFaults(W(), s);
                    return faults.isEmpty();
                },
                15000, &g);
            if (!alertShown()) return done;
            AnswerAlerts();
        }
        return false;
    };
    EXPECT_TRUE(shaped(0)) << "the first start:\n" << faults.join("\n").toStdString();
    Keep(g, QStringLiteral("playback-first-start"));
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 0; });
    ASSERT_TRUE(PumpUntil(ended, 60000, "the recording played to its end"));
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 1; });
    const uint64_t before = W()->playView()->videoSurface()->frames();
    PumpUntil([] { return !ProgressHUD::instance().isShown(); }, 10000, "the toast gone");
    AnswerAlerts();
    ASSERT_TRUE(Click(ScreenRect(W()->playView()).center()));
    ASSERT_TRUE(PumpUntil([&] { return W()->Statues() == PlayBackWindow::Playing; }, 30000, "the recording playing again"))
        << "state " << W()->playStateKey().toStdString() << ", selected " << pb->nSelectIndex() << "; grab "
        << SaveForLook(GrabScreen(), "state-replay-tap");
    ProgressHUD::instance().dismiss();
    faults.clear();
    EXPECT_TRUE(shaped(before)) << "after a replay:\n" << faults.join("\n").toStdString();
    Keep(g, QStringLiteral("playback-replayed"));
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 0; });
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
    ProgressHUD::instance().dismiss();
}

// Playback from the row's menu (a real right click, a real click on "Record_Playback") of a
// device whose channel names nothing has stored yet; then a free window's "+": the picker
// shows the playing device expanded with every channel chosen.
void RealWindowState::PickerFromRowMenu() {
    SettingsStore::standard().remove(ChannelNames::storeKey(devId));
    for (const NSDeviceInfoPtr& d : app->allDevs)
        if (d && d->devId() == devId) d->setChannelNames(nullptr);
    auto* list = qobject_cast<DeviceListViewController*>(app->deviceController.data());
    ASSERT_TRUE(list);
    int row = -1;
    for (int i = 0; i < list->deviceListArr.size(); ++i)
        if (list->deviceListArr[i]->type == TableItemInfo::TypeDevice && list->deviceListArr[i]->devInfo->devId() == devId) row = i;
    ASSERT_GE(row, 0);
    // The row where the list is laid out for the window's size, nothing over it.
    DeviceListTableViewCell* cell = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        cell = qobject_cast<DeviceListTableViewCell*>(list->deviceListTV()->cellForRow(row));
        return cell && cell->isVisible() && list->deviceListTV()->width() == window->width() &&
               ScreenRect(window).contains(ScreenRect(cell)) && !ProgressHUD::instance().isShown();
    }, 10000, "the device's row laid out, no progress over it"));
    ASSERT_TRUE(RightClick(ScreenRect(cell).center()));
    ActionSheet* sheet = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        sheet = window->findChild<ActionSheet*>(QStringLiteral("deviceConfigMenu"));
        return sheet && sheet->isVisible();
    }, 10000, "the row's menu")) << "grab " << SaveForLook(GrabScreen(), "state-row-menu");
    QPushButton* entry = nullptr;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (QAction* a = sheet->actionAtIndex(i); a && a->objectName() == QLatin1String("Record_Playback")) entry = sheet->buttonAtIndex(i);
    ASSERT_TRUE(entry) << "no \"Record_Playback\" in the row's menu";
    ASSERT_TRUE(Click(ScreenRect(entry).center()));
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<PlayBackViewController*>(Top()) != nullptr; }, 10000, "the playback screen"));
    QPointer<PlayBackViewController> pb = qobject_cast<PlayBackViewController*>(Top());
    auto C = [&](int i) { return pb->displayArray()[i]; };
    ASSERT_TRUE(PumpUntil([&] { return pb && C(0)->basePlay()->Statues() == BaseplayViewController::Playing; }, 30000,
                          "channel 1 playing back"));
    if (pb->SC_NUMBER() != 4) pb->navigationBarEventTitle();
    ASSERT_EQ(pb->SC_NUMBER(), 4);
    ProgressHUD::instance().dismiss();
    ASSERT_TRUE(PumpUntil([&] { return C(1)->basePlay()->playView()->isVisible(); }, 10000, "the second window"));
    ASSERT_TRUE(Click(ScreenRect(C(1)->basePlay()->playView()).center()));
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<SelectDeviceListViewController*>(Top()) != nullptr; }, 10000,
                          "the device picker"));
    QPointer<SelectDeviceListViewController> picker = qobject_cast<SelectDeviceListViewController*>(Top());
    auto chosen = [&] {
        int n = 0;
        for (int r = 0; r < picker->deviceListArr.size(); ++r)
            if (TableItemInfoPtr item = picker->GetTableItemInfoAt(r);
                item && item->type == TableItemInfo::TypeChannel && item->devInfo->devId() == devId && item->IsSelect())
                ++n;
        return n;
    };
    const bool expanded = PumpUntil([&] { return picker && chosen() == kChannels; }, 10000, "the playing device expanded, all chosen");
    const QImage g = GrabScreen();
    Keep(g, QStringLiteral("picker-from-row-menu"));
    EXPECT_TRUE(expanded) << "the picker shows " << (picker ? chosen() : -1) << " chosen channel rows of the playing device";
    if (picker) picker->backAction();
    PumpUntil([&] { return Top() == pb.data(); }, 10000, "back on the playback screen");
    if (pb) pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
    ProgressHUD::instance().dismiss();
}

void RealWindowState::AlarmInformation() {
    auto* vc = new PushWarningViewController();
    vc->setDevSerial(devId);
    QPointer<PushWarningViewController> list = Present(vc);
    ASSERT_TRUE(PumpUntil([&] { return list && !ProgressHUD::instance().isShown(); }, 15000, "the alarm list's search"));
    // Two alarms as the push service answers them: the device's first and third channel.
    auto alarm = [](const char* id, const char* channel) {
        return QByteArray("{\"ID\":\"") + id + "\",\"AlarmInfo\":{\"Channel\":\"" + channel +
               "\",\"Event\":\"VideoMotion\",\"StartTime\":\"2024-03-05 10:00:0" + id[1] +
               "\",\"Status\":\"Start\",\"Pic\":\"\"},\"picSize\":\"0\"}";
    };
    AlarmAdapter* adapter = list->findChild<AlarmAdapter*>();
    ASSERT_TRUE(adapter);
    emit adapter->alarmsFound(SdkResult{2}, devId, {alarm("71", "00"), alarm("72", "02")});
    ASSERT_TRUE(PumpUntil([&] { return list->tableViewData().size() == 2; }, 10000, "the two alarms listed"));
    ASSERT_TRUE(list->alarmInformationButton());
    // A late alert of the playback screen's searches would take the click.
    AnswerAlerts();
    ASSERT_TRUE(Click(ScreenRect(list->alarmInformationButton()).center()));
    ASSERT_TRUE(PumpUntil([&] { return qobject_cast<AlarmInfomationViewController*>(Top()) != nullptr; }, 10000,
                          "the alarm information screen"))
        << "on top: " << (Top() ? Top()->metaObject()->className() : "nothing") << "; grab "
        << SaveForLook(GrabScreen(), "state-alarm-list");
    auto* info = qobject_cast<AlarmInfomationViewController*>(Top());
    ASSERT_TRUE(PumpUntil([&] { return info->cell(1) && info->cell(1)->isVisible(); }, 10000, "the cards shown"));
    const QImage g = GrabScreen();
    Keep(g, QStringLiteral("alarm-information"));
    const QString fmt = QStringLiteral("%1: %2");
    // The device's own channel numbers, counted from 0.
    EXPECT_EQ(info->cell(0)->myChNum()->text(), fmt.arg(GUI::GUI_TS("ChNum"), QStringLiteral("0")));
    EXPECT_EQ(info->cell(1)->myChNum()->text(), fmt.arg(GUI::GUI_TS("ChNum"), QStringLiteral("2")));
    Dismiss(info);
    Dismiss(list);
}

TEST_F(RealWindowState, WindowsDoWhatTheirStateSays) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    // Each part starts from the device list and leaves it on top, also after a failure.
    auto backToList = [&] {
        ProgressHUD::instance().dismiss();
        AnswerAlerts();
        for (int i = 0; i < 5 && Top() && Top() != app->deviceController.data(); ++i) Dismiss(Top());
        PumpFor(50);
    };
    for (const QSize size : Sizes()) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/") + name;
        ASSERT_TRUE(ResizeWindow(size));
        LiveView();
        backToList();
        PickerFromRowMenu();
        backToList();
        Playback();
        backToList();
        Replay();
        backToList();
        AlarmInformation();
        backToList();
    }
}

// The Playback screen of a device whose login is refused (a wrong password), in a phone's
// window: its window says the refusal under its picture, and nothing says the day is empty.
TEST_F(RealWindowState, ARefusedLoginIsSaidOnThePlaybackScreen) {
    LaunchAndLogIn(203);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ResizeWindow(QSize(375, 667)));
    artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/375x667");
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    PlaybackDisplayView* v = pb->displayArray()[0]->basePlay()->playView();
    QLabel* words = v->label_Disconnected();
    const QString refusal = QStringLiteral("Wrong password");
    ASSERT_TRUE(PumpUntil([&] { return words->isVisible() && words->property("fullText").toString() == refusal; }, 30000,
                          "the refusal said on the window"))
        << "says: \"" << words->property("fullText").toString().toStdString() << "\"; grab "
        << SaveForLook(GrabScreen(), "state-playback-refused");
    // The words drawn on the server's picture, not only set on the label.
    QImage g;
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return !TextBox(s, words).isEmpty(); }, 20000, &g))
        << "the words are not drawn";
    Keep(g, QStringLiteral("playback-refused-login"));
    const QRect box = TextBox(g, words);
    EXPECT_FALSE(box.isEmpty()) << "the words are not drawn";
    EXPECT_TRUE(ScreenRect(v).contains(box)) << "the words are outside the window";
    EXPECT_FALSE(ProgressHUD::instance().text().contains(GUI::GUI_TS("Video_Not_Found")));
    for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer")))
        EXPECT_FALSE(layer->isVisible()) << "an alert over the screen (an empty day said)";
    EXPECT_GT(device->GetCounters().loginsRefused, 0);
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
}

// Playback through a drop of the device: its media links close first and its command link
// later (then it takes the re-login). A seek released on the ruler between the two closings
// plays from the second chosen, the ruler never going back; a paused window stays
// paused through the drop, says "Paused" once the link is back (not the loss), the device holds
// its stream, and a real tap plays it on from the second it stood at.
TEST_F(RealWindowState, PlaybackGoesOnThroughADropAsTheUserLeftIt) {
    recordingSeconds = 300;
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ResizeWindow(QSize(375, 667)));
    artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/375x667");
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.playbackSpeed = 1;  // a stream that lasts as long as the test looks at it
        b.closeSessionOrder = simdevice::Behaviour::CloseOrder::MediaFirst;
        b.closeSessionGapMs = 2000;
    });
    const simdevice::Recording rec = device->Recordings()[0];
    const int dayStart = DayStartOf(rec.begin);
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    auto W = [&] { return pb->displayArray()[0]->basePlay(); };
    ProgressBackView* ruler = pb->pBackView();
    ASSERT_TRUE(PumpUntil([&] { return pb && W()->Statues() == PlayBackWindow::Playing && ruler->add() >= 36000 + 2; },
                          30000, "the recording playing"));
    AnswerAlerts();
    // The loss is heard as it comes (counted), never sampled: a loss and its return may both pass
    // between two looks at the window.
    int losses = 0;
    ASSERT_TRUE(W()->model());
    QObject::connect(W()->model()->answers(), &PlayerAdapter::linkLost, W()->model(), [&losses] { ++losses; });
    // The ruler's seconds as the window reports them, from a moment on.
    std::vector<int> seen;
    auto follow = [&](const std::function<bool()>& done) {
        return [&, done] {
            const int now = (int)ruler->add();
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            return done();
        };
    };
    auto held = [&] {
        // The newest session's last request of playback: a Pause after its last Start.
        const auto all = device->Received(1420);
        bool h = false;
        if (all.empty()) return false;
        for (const auto& p : all)
            if (p.sessionId == all.back().sessionId) {
                if (p.body.find("\"Start\"") != std::string::npos || p.body.find("\"Continue\"") != std::string::npos) h = false;
                if (p.body.find("\"Pause\"") != std::string::npos) h = true;
            }
        return h;
    };

    // 1. A seek released between the two closings, each at a moment the test chooses: the media
    // links close, the drag is released and its seek handed over, then the command link closes.
    // Minutes on the ruler (5 s a point): a drag of 12 points to the left asks a minute later.
    pb->pBackView()->segValueChanged(1);
    PumpFor(50);
    const int logins = device->GetCounters().logins;
    const QRect r = ScreenRect(ruler);
    const QPoint from(r.center().x(), r.top() + 80);
    device->CloseLinks(simdevice::SimDevice::LinkKind::Media);
    ASSERT_TRUE(Press(from));
    // Held long enough to count as a drag, not a flick, from the moment the program has the press.
    ASSERT_TRUE(PumpUntil([&] { return ruler->ifSliding(); }, 10000, "the press on the ruler"));
    PumpFor(300);
    for (int dx = 2; dx <= 12; dx += 2) {
        ASSERT_TRUE(MoveTo(from - QPoint(dx, 0)));
        PumpFor(20);
    }
    ASSERT_TRUE(Release(from - QPoint(12, 0)));
    // The second chosen: the one the ruler shows as it takes the release (its seek waits a second).
    QString label;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (ruler->seekPending()) label = ruler->labTime()->text();
            return !label.isEmpty();
        },
        10000, "the release on the ruler"));
    const uint32_t oldSession = device->Received(1420).empty() ? 0 : device->Received(1420).back().sessionId;
    const int chosen = dayStart + label.mid(0, 2).toInt() * 3600 + label.mid(3, 2).toInt() * 60 + label.mid(6, 2).toInt();
    ASSERT_GT(chosen, (int)rec.begin + 10) << "the drag chose " << label.toStdString();
    ASSERT_LT(chosen, (int)rec.end - 30) << "the drag chose " << label.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return !ruler->seekPending(); }, 10000, "the seek handed over"));
    device->CloseLinks(simdevice::SimDevice::LinkKind::Command);
    EXPECT_TRUE(PumpUntil([&] { return losses > 0; }, 10000, "the loss heard"));
    seen.clear();
    ASSERT_TRUE(PumpUntil(follow([&] {
                              return device->GetCounters().logins > logins && !W()->linkLost() &&
                                     W()->Statues() == PlayBackWindow::Playing && (int)ruler->add() + dayStart > chosen + 1;
                          }),
                          30000, "playing from the second chosen after the re-login"))
        << "the ruler at " << ruler->labTime()->text().toStdString() << ", chosen " << label.toStdString();
    for (int s : seen) EXPECT_GE(s + dayStart, chosen) << "the ruler went back to " << s << " after the seek";
    // Where the seek went: on the old session (between the closings, as the device saw it) or
    // kept for the re-login (the command link had closed by the time it went).
    bool onOld = false;
    for (const auto& p : device->Received(1420))
        onOld |= p.sessionId == oldSession && p.body.find(TimeText(chosen)) != std::string::npos;
    std::printf("the seek to %s went %s\n", label.toStdString().c_str(),
                onOld ? "on the old session, before its command link closed" : "with the re-login");
    QImage g;
    EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return W()->playView()->videoSurface()->frames() > 0 && !img.isNull(); },
                              10000, &g));
    Keep(g, QStringLiteral("playback-seek-between-closings"));
    EXPECT_TRUE(W()->playStateKey().isEmpty()) << W()->playStateKey().toStdString();

    // 2. Paused, then the drop.
    ProgressHUD::instance().dismiss();
    ASSERT_TRUE(Click(ScreenRect(W()->playView()).center()));
    ASSERT_TRUE(PumpUntil([&] { return W()->Statues() == PlayBackWindow::Paused && held(); }, 20000, "paused"));
    const int stands = (int)ruler->add();
    const int logins2 = device->GetCounters().logins;
    const int lossesBefore = losses;
    device->EndSessions();
    ASSERT_TRUE(PumpUntil([&] { return losses > lossesBefore; }, 20000, "the loss heard"));
    // The loss is drawn while it lasts (the device, back at once, may have ended it already).
    if (W()->linkLost() &&
        WaitForScreen(
            [&](const QImage& img) {
                return !W()->linkLost() || (W()->playStateKey() == QLatin1String(PlayBackWindow::kStateDisconnected) &&
                                            !TextBox(img, W()->playView()->label_Disconnected()).isEmpty());
            },
            20000, &g) &&
        W()->linkLost())
        Keep(g, QStringLiteral("playback-paused-drop-lost"));
    ASSERT_TRUE(PumpUntil([&] { return device->GetCounters().logins > logins2 && !W()->linkLost() && held(); }, 30000,
                          "the link back, the device held"));
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& img) {
            return W()->playStateKey() == QLatin1String(PlayBackWindow::kStatePaused) &&
                   !TextBox(img, W()->playView()->label_Disconnected()).isEmpty();
        },
        20000, &g))
        << "says " << W()->playStateKey().toStdString();
    Keep(g, QStringLiteral("playback-paused-through-drop"));
    EXPECT_EQ(W()->Statues(), PlayBackWindow::Paused);
    EXPECT_EQ(W()->playView()->label_Disconnected()->property("fullText").toString(), GUI::GUI_TS("Play_State_Paused"));
    EXPECT_EQ((int)ruler->add(), stands) << "a paused window's ruler moved";
    // A real tap plays it on from there.
    ProgressHUD::instance().dismiss();
    seen.clear();
    ASSERT_TRUE(Click(ScreenRect(W()->playView()).center()));
    ASSERT_TRUE(PumpUntil(follow([&] { return W()->Statues() == PlayBackWindow::Playing && (int)ruler->add() > stands + 1; }),
                          30000, "playing on after the tap"));
    for (int s : seen) EXPECT_GE(s, stands) << "the ruler went back after the tap";
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 0; });
}

// What a playback window says of its stream, drawn in a phone's window: four windows, three
// of whose channels have no recording that day, get one alert naming them, and the ruler keeps
// the playing window's day; the device closes the media link alone (the command link stays) and
// will not serve the stream for a while: the window says so, and plays on once the stream is
// back; a seek the device refuses says so in its words, one where nothing is recorded says
// that; a recording played to its end keeps saying so when the device goes away after it, and
// the session stops asking for the device.
TEST_F(RealWindowState, PlaybackSaysWhatHappenedToItsStream) {
    recordingSeconds = 120;
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    // One size a run (ctest gives each size an entry of its own; run alone: the first).
    const QSize size = Sizes().front();
    ASSERT_TRUE(ResizeWindow(size));
    artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/%1x%2").arg(size.width()).arg(size.height());
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 1; });
    const simdevice::Recording rec = device->Recordings()[0];
    const int dayStart = DayStartOf(rec.begin);
    PlayItemList items;
    for (int ch = 0; ch < 4; ++ch) items << std::make_shared<PlayItem>(devId, ch);
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(items);
    QPointer<PlayBackViewController> pb = Present(new PlayBackViewController());
    auto W = [&](int i) { return pb->displayArray()[i]->basePlay(); };
    ProgressBackView* ruler = pb->pBackView();
    auto refuse = [&](bool on) {
        device->UpdateBehaviour([on](simdevice::Behaviour& b) { b.mediaStartRet = on ? 102 : 100; });
    };
    auto words = [&] { return W(0)->playView()->label_Disconnected()->property("fullText").toString(); };
    auto drawn = [&](const QImage& img) { return !TextBox(img, W(0)->playView()->label_Disconnected()).isEmpty(); };
    QImage g;

    // 5. One alert for the three empty days; the ruler shows window 1's day.
    auto alertTexts = [&] {
        QStringList out;
        for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer")))
            if (layer->isVisible())
                for (InWindowMessageBox* card : layer->findChildren<InWindowMessageBox*>())
                    out << card->informativeLabel()->text();
        return out;
    };
    const QString three = GUI::GUI_TS("Channels_Video_Not_Found").arg(QStringLiteral("2, 3, 4"));
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int i = 1; i < 4; ++i)
                if (pb->displayArray()[i]->searchModel()->searchMode() == SearchModel::Searching) return false;
            return W(0)->Statues() == PlayBackWindow::Playing && alertTexts().contains(three);
        },
        30000, "window 1 playing and one alert naming the empty windows"))
        << alertTexts().join("|").toStdString();
    EXPECT_EQ(alertTexts().size(), 1) << alertTexts().join("|").toStdString();
    int recorded = 0;
    for (const VIDEO_CONTENT& v : ruler->MPView()->dataArray()) recorded += v.type != 0;
    EXPECT_GT(recorded, 0) << "the ruler shows an empty window's day";
    EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return !img.isNull(); }, 10000, &g));
    Keep(g, QStringLiteral("playback-empty-days-one-alert"));
    AnswerAlerts();
    EXPECT_TRUE(alertTexts().isEmpty()) << "one OK did not close it";
    ProgressHUD::instance().dismiss();

    // 1. The media link closes alone; the device will not serve the stream for a while. The
    // window says the video link closed (not the device, not a silence), and keeps saying it
    // while the device refuses the player's asks.
    refuse(true);
    const int loginsBefore = device->GetCounters().logins;
    device->CloseLinks(simdevice::SimDevice::LinkKind::Media);
    const char* linkClosed = PlayWindowCommon::StreamAwayKey(PlayWindowCommon::StreamAway::MediaLinkClosed);
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& img) { return W(0)->playStateKey() == QLatin1String(linkClosed) && drawn(img); }, 30000, &g))
        << "says: " << words().toStdString();
    Keep(g, QStringLiteral("playback-media-link-closed-alone"));
    EXPECT_EQ(words(), GUI::GUI_TS(linkClosed));
    // The command link stayed: the session never logged in again. (The count of open links is
    // no proof: the player's re-ask may hold a media link open at that moment.)
    EXPECT_GE(device->GetCounters().openConnections, 1);
    EXPECT_EQ(device->GetCounters().logins, loginsBefore) << "the command link went too";
    const int stoodAt = (int)ruler->add();
    refuse(false);
    ASSERT_TRUE(PumpUntil(
        [&] { return W(0)->Statues() == PlayBackWindow::Playing && W(0)->playStateKey().isEmpty() && (int)ruler->add() > stoodAt + 1; },
        40000, "playing on once the stream is back"));
    EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return W(0)->playView()->videoSurface()->frames() > 0 && !img.isNull(); },
                              10000, &g));
    Keep(g, QStringLiteral("playback-plays-on-after-the-media-link"));
    ProgressHUD::instance().dismiss();

    // 4. A seek the device refuses, and one where nothing is recorded.
    refuse(true);
    pb->touchAndSeekToTime((int)rec.begin - dayStart + 30);
    const QString refusal = ResultWords::of(-400009);
    EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return words() == refusal && drawn(img); }, 30000, &g))
        << "says: " << words().toStdString();
    Keep(g, QStringLiteral("playback-refused-seek"));
    EXPECT_NE(words(), GUI::GUI_TS(PlayBackWindow::kStateNoRecord));
    refuse(false);
    ProgressHUD::instance().dismiss();
    pb->touchAndSeekToTime((int)rec.end - dayStart + 600);
    EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return words() == GUI::GUI_TS(PlayBackWindow::kStateNoRecord) && drawn(img); },
                              30000, &g))
        << "says: " << words().toStdString();
    Keep(g, QStringLiteral("playback-seek-where-nothing-is-recorded"));

    // 3. Played to its end, then the device goes away: the end is still what the window says,
    // and after its first try the session asks for the device no more.
    pb->touchAndSeekToTime((int)rec.end - dayStart - 4);
    ASSERT_TRUE(PumpUntil([&] { return W(0)->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded); }, 30000,
                          "the recording played to its end"))
        << "says: " << words().toStdString();
    ProgressHUD::instance().dismiss();
    LoseDevice();
    // What follows the loss at once (the session's one try, the list's state checks) comes and
    // goes however slow the machine is; then the device hears nothing for 12 s, which a session
    // still logging in (a try every few seconds) never leaves it. The bound is generous.
    int tries = device->GetCounters().connections;
    bool quiet = false;
    for (int waited = 0; !quiet && waited < 96000; waited += 12000) {
        PumpFor(12000);
        const int now = device->GetCounters().connections;
        quiet = now == tries;
        tries = now;
    }
    EXPECT_TRUE(quiet) << "the session kept asking for the device (" << tries << " connections)";
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& img) { return W(0)->playStateKey() == QLatin1String(PlayBackWindow::kStateEnded) && drawn(img); },
        10000, &g))
        << "says: " << words().toStdString();
    Keep(g, QStringLiteral("playback-ended-then-the-device-gone"));
    EXPECT_NE(words(), GUI::GUI_TS(PlayBackWindow::kStateDisconnected));
    EXPECT_FALSE(ProgressHUD::instance().isShown() &&
                 ProgressHUD::instance().text().contains(GUI::GUI_TS(PlayBackWindow::kStateDisconnected)));
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.sleeping = false;
        b.playbackSpeed = 0;
    });
    pb->navigationBarEventLeft();
    PumpUntil([&] { return !pb || Top() != pb; }, 10000, "the playback screen left");
}

// The download screen's File List of a device that refuses the login says the refusal where the
// files would be listed (not that the day has none), drawn in the window.
TEST_F(RealWindowState, ARefusedDevicesFileListSaysTheRefusal) {
    LaunchAndLogIn(203);
    if (HasFatalFailure()) return;
    const QString refusal = QStringLiteral("Wrong password");
    for (const QSize size : Sizes()) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ResizeWindow(size));
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/") + name;
        auto* dl = new DownLoadViewController();
        dl->setDeviceMac(devId);
        dl->setChannelNum(0);
        QPointer<DownLoadViewController> screen = Present(dl);
        QLabel* words = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            words = screen ? screen->notFoundLabel() : nullptr;
            return words && words->isVisible() && words->text() == refusal;
        }, 30000, "the refusal said in the file list"))
            << "says: \"" << (words ? words->text().toStdString() : std::string()) << "\"; grab "
            << SaveForLook(GrabScreen(), "state-download-refused");
        QImage g;
        EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return !TextBox(img, words).isEmpty(); }, 20000, &g))
            << "the words are not drawn";
        Keep(g, QStringLiteral("download-refused-file-list"));
        EXPECT_TRUE(ScreenRect(screen->fileBackView()).contains(TextBox(g, words))) << "the words outside the list";
        EXPECT_NE(words->text(), GUI::GUI_TS("Not_found_file_list"));
        EXPECT_GT(device->GetCounters().loginsRefused, 0);
        Dismiss(screen);
        PumpUntil([&] { return !screen || Top() != screen; }, 10000, "the download screen left");
    }
}

// The add form the user reaches from the device list ("Advanced" open) refuses a password of
// 17 characters in words about its length, drawn inside the window, and adds nothing; with the
// device's own password the same form adds a second simulated device. Both devices hold
// recordings of the same seconds. After one file of the first device is downloaded, each
// device's File List shows its own files: the second device's recording of that second is
// still listed, the first device's downloaded one is not.
TEST_F(RealWindowState, LongPasswordIsRefusedAndEachDownloadListShowsItsOwnFiles) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    simdevice::Options ob;
    ob.password = "pw";
    ob.rsaBits = 1024;
    simdevice::SimDevice second(ob);
    ASSERT_EQ(second.Start(), 0);
    const QString secondId = QStringLiteral("127.0.0.1:%1").arg(second.Port());
    const QString longPassword = QStringLiteral("0123456789abcdefg");
    const QString refusal = GUI::GUI_TS("Device_Password_Too_Long").arg(17).arg(16);
    // A download list once its rows came and the downloaded ones were left out (read off the
    // GUI thread); its files' start times.
    auto openList = [&](const QString& id, QPointer<DownLoadViewController>* out) -> QStringList {
        auto* dl = new DownLoadViewController();
        dl->setDeviceMac(id);
        dl->setChannelNum(0);
        QPointer<DownLoadViewController> screen = Present(dl);
        *out = screen;
        if (!PumpUntil([&] { return screen && !screen->fileArray().isEmpty() && !ProgressHUD::instance().isShown(); },
                       30000, "the file list"))
            return {};
        for (int i = 0; i < 3; ++i) {
            BackgroundWork::WaitForIdle();
            PumpFor(100);
        }
        QStringList begins;
        for (const RecordInfo& r : screen->fileArray()) begins << DownLoadViewController::getBeginTimeString(r.timeBegin);
        return begins;
    };
    bool added = false, downloaded = false;
    QString downloadedBegin;
    for (const QSize size : Sizes()) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ResizeWindow(size));
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/") + name;
        const size_t devices = app->allDevs.size();

        app->deviceController->findChild<QPushButton*>(QStringLiteral("btnRight"))->click();
        AddDeviceViewController* add = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (add = qobject_cast<AddDeviceViewController*>(Top())) != nullptr; }, 10000,
                              "the add screen"));
        ManualAddView* form = add->manualAddView();
        form->advancedClicked();
        ASSERT_TRUE(PumpUntil([&] { return form->passwordTextField()->isVisible() && !form->passwordTextField()->graphicsEffect(); },
                              10000, "the login fields of \"Advanced\""));
        form->deviceNameTextField()->setText(QStringLiteral("Yard"));
        form->numberTextField()->setText(QStringLiteral("127.0.0.1"));
        form->protTextField()->setText(QString::number(second.Port()));
        form->userTextField()->setText(QStringLiteral("admin"));
        form->passwordTextField()->setText(longPassword);
        form->confirmBtn()->click();
        ProgressHUD& hud = ProgressHUD::instance();
        EXPECT_EQ(hud.kind(), ProgressHUD::Error);
        EXPECT_EQ(hud.text(), refusal);
        QImage g;
        // The whole message drawn (its dark box over the white form) with its words in it.
        QLabel* said = hud.findChild<QLabel*>();
        ASSERT_TRUE(said);
        EXPECT_TRUE(WaitForScreen(
            [&](const QImage& img) {
                return hud.isVisible() && ShareNotColour(img, ScreenRect(said).adjusted(10, 10, -10, -10), Qt::white) > 0.85 &&
                       !TextBox(img, said).isEmpty();
            },
            20000, &g))
            << "the refusal is not drawn; grab " << SaveForLook(GrabScreen(), "state-add-long-password");
        Keep(g, QStringLiteral("add-form-17-character-password"));
        EXPECT_TRUE(ScreenRect(window).contains(ScreenRect(&hud))) << "the words leave the window";
        // Every line of the words inside the box: nothing cut off at its edges.
        EXPECT_GE(said->height(), said->heightForWidth(said->width()));
        PumpFor(300);
        EXPECT_EQ(app->allDevs.size(), devices) << "nothing is added";
        EXPECT_EQ(qobject_cast<AddDeviceViewController*>(Top()), add) << "the form stays for another password";
        if (!added) {
            hud.dismiss();
            form->passwordTextField()->setText(QStringLiteral("pw"));
            form->confirmBtn()->click();
            ASSERT_TRUE(PumpUntil([&] { return app->allDevs.size() == devices + 1 && Top() != add; }, 20000,
                                  "the second device added and the add screen closed"));
            added = true;
        } else {
            hud.dismiss();
            Dismiss(add);
            PumpUntil([&] { return Top() != add; }, 10000, "the add screen left");
        }

        QPointer<DownLoadViewController> list;
        if (!downloaded) {
            const QStringList before = openList(devId, &list);
            ASSERT_GE(before.size(), 2) << "the first device's recordings";
            ASSERT_EQ(openList(secondId, &list), before) << "the two devices record the same seconds";
            Dismiss(list);
            openList(devId, &list);
            ASSERT_TRUE(list);
            auto* row = qobject_cast<DownloadRowCell*>(list->fileTableView()->cellForRow(0));
            ASSERT_TRUE(row);
            downloadedBegin = before.front();
            row->progressView()->tap();
            ASSERT_TRUE(PumpUntil([&] { return list && !list->fileArray().isEmpty() &&
                                               list->fileArray().front().state == RecordInfo::Downloaded; },
                                  60000, "the first device's file downloaded"));
            PumpFor(500);
            BackgroundWork::WaitForIdle();
            Dismiss(list);
            downloaded = true;
        }
        // The second device's list still has its recording of the downloaded second.
        const QStringList secondFiles = openList(secondId, &list);
        EXPECT_TRUE(secondFiles.contains(downloadedBegin)) << secondFiles.join(u',').toStdString();
        EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return list && !TextBox(img, list->fileTableView()).isEmpty(); },
                                  20000, &g));
        Keep(g, QStringLiteral("download-list-second-device"));
        Dismiss(list);
        // The first device's list leaves its downloaded file out, and only that one.
        const QStringList firstFiles = openList(devId, &list);
        EXPECT_FALSE(firstFiles.contains(downloadedBegin)) << firstFiles.join(u',').toStdString();
        EXPECT_EQ(firstFiles.size(), secondFiles.size() - 1);
        EXPECT_TRUE(WaitForScreen([&](const QImage& img) { return list && !TextBox(img, list->fileTableView()).isEmpty(); },
                                  20000, &g));
        Keep(g, QStringLiteral("download-list-first-device"));
        Dismiss(list);
        PumpUntil([&] { return !list || Top() != list; }, 10000, "the download screen left");
    }
    second.Stop();
}

// A desktop whose locale is simplified Chinese, the language left on "Automatic": the
// application speaks Chinese from its start. Run by its own entry under LANG=zh_CN.UTF-8
// (XS_CHINESE_DESKTOP set); elsewhere it has nothing to look at.
TEST_F(RealWindowState, ChineseDesktopGetsChinese) {
    if (qEnvironmentVariableIsEmpty("XS_CHINESE_DESKTOP")) GTEST_SKIP() << "runs under a Chinese desktop locale";
    ASSERT_EQ(QLocale::system().language(), QLocale::Chinese) << QLocale::system().name().toStdString();
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/375x667");
    EXPECT_EQ(CurrentAppLanguage(), QStringLiteral("zh_CN")) << QLocale::system().uiLanguages().join(u' ').toStdString();
    QLabel* title = app->deviceController->navigationBar()->titleLabel();
    ASSERT_TRUE(title);
    auto chinese = [](const QString& t) {
        for (QChar c : t)
            if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
        return false;
    };
    EXPECT_TRUE(chinese(title->text())) << "the device list's title: " << title->text().toStdString();
    // The title drawn on the server's picture before it is kept.
    QImage g;
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return !TextBox(s, title).isEmpty(); }, 20000, &g))
        << "the title is not drawn";
    Keep(g, QStringLiteral("chinese-desktop"));
}

TEST_F(RealWindowState, LostWindowsLookTheSameAndPlayWhenBack) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    for (const QSize size : Sizes()) {
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(name.toStdString());
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-state/") + name;
        ASSERT_TRUE(ResizeWindow(size));
        LostAndBack(size);
        if (HasFatalFailure()) return;
        ProgressHUD::instance().dismiss();
        for (int i = 0; i < 5 && Top() && Top() != app->deviceController.data(); ++i) Dismiss(Top());
        PumpFor(50);
    }
}

} // namespace
