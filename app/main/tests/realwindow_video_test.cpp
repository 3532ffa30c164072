// Video in a real window (Xvfb with a window manager, pictures grabbed from the X server's
// root window) against the simulated device: what the toolkit draws over the video shows and
// leaves nothing behind, empty windows are their empty colour, no pixels of the previous
// screen stay in a play window, and a click on the speed strip reaches the strip.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "LivePaging.h"
#include "LiveWindowList.h"
#include "LiveFullScreen.h"
#include "LiveToolBars.h"
#include "SmallViews.h"
#include "VRGLViewController.h"
#include "analysis/IntelViewController.h"
#include "playback/ChoiseTimeView.h"
#include "playback/DownLoadViewController.h"
#include "playback/DownloadTimeTab.h"
#include "playback/PlayBackControl.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlayBackWindow.h"
#include "playback/PlaybackChrome.h"
#include "shell/AppPaths.h"
#include "shell/DevPlayInfo.h"
#include "shell/GLViewWidget.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RenderViewWidget.h"
#include "shell/SettingsStore.h"
#include "shell/ToastView.h"
#include "testing/LiveDevice.h"
#include "testing/RealWindow.h"

using namespace realwindow;
using testing_e2e::LiveDevice;

namespace {

// A previous screen full of detail that no video looks like: magenta and green squares.
class PreviousScreen : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (int y = 0; y < height(); y += 8)
            for (int x = 0; x < width(); x += 8)
                p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(255, 0, 255) : QColor(0, 255, 0));
    }
};

// Shows the previous screen where the next one will be and grabs it.
QImage ShowPrevious(PreviousScreen& prev, const QRect& where) {
    prev.setGeometry(where);
    EXPECT_TRUE(ShowAndWait(&prev));
    QImage img;
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return !Uniform(s, ScreenRect(&prev), 0); }, 20000, &img));
    return img;
}

// With REALWINDOW_KEEP set, every checked grab is kept for a look (as after a failure).
void Keep(const QImage& img, const char* name) {
    if (std::getenv("REALWINDOW_KEEP")) SaveForLook(img, name);
}

// A play window's picture: detail (a picture, not a fill) and nothing of the previous screen.
bool ShowsVideo(const QImage& s, const QRect& r, const QImage& previous) {
    return DistinctColours(s, r, 200) >= 200 && (previous.isNull() || DifferingShare(previous, s, r) > 0.95);
}

class RealWindowVideo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        SettingsStore::resetStandard();
    }
    void TearDown() override {
        MediaPlayerModel::resetCacheForTests();
        ProgressHUD::instance().dismiss();
        live.Stop();
        AppPaths::setBase(QString());
        SettingsStore::resetStandard();
    }
    bool StartDevice(std::function<void(simdevice::Behaviour&)> b = nullptr) {
        live.channels = 1;
        if (!live.Start(std::move(b))) return false;
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        return true;
    }
    QTemporaryDir home;
    LiveDevice live;
};

} // namespace

TEST_F(RealWindowVideo, LiveViewSplitsToastAndFullScreen) {
    ASSERT_TRUE(StartDevice());
    PreviousScreen prev;
    const QImage before = ShowPrevious(prev, QRect(100, 60, 375, 667));

    PlayItemList items;
    items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), 0));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
    auto screen = std::make_unique<DisplayViewController>();
    screen->setGeometry(QRect(100, 60, 375, 667));
    screen->loadViewIfNeeded();
    ASSERT_TRUE(ShowAndWait(screen.get()));
    prev.hide();
    BaseplayViewController* w0 = screen->windowList()->windows()[0];
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] { return w0->Statues() == BaseplayViewController::Playing && !w0->deviceTime().isEmpty(); }, 20000));

    // Split 1: the window shows the video, nothing of the previous screen.
    QImage s;
    const QRect play = ScreenRect(w0->playView()).adjusted(2, 2, -2, -2);
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return ShowsVideo(g, play, before); }, 20000, &s))
        << SaveForLook(s, "live-split1");
    Keep(s, "live-split1");

    // Split 4 with a one-channel device: window 1 plays, windows 2-4 are their empty colour
    // (black) around their placeholder picture.
    screen->paging()->splitClicked(4);
    ASSERT_GE(screen->windowList()->windows().size(), 4u);
    QImage four;
    auto emptyWindow = [&](const QImage& g, int i) {
        DisplayView* v = screen->windowList()->windows()[i]->playView();
        const QRect r = ScreenRect(v).adjusted(2, 2, -2, -2);
        // Above the centred placeholder: the empty colour only.
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2 - 40);
        QColor c;
        return v->isVisible() && Uniform(g, top, 0, &c) && c == QColor(Qt::black) && DifferingShare(before, g, r) > 0.9;
    };
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            const QRect r0 = ScreenRect(screen->windowList()->windows()[0]->playView()).adjusted(2, 2, -2, -2);
            return ShowsVideo(g, r0, before) && emptyWindow(g, 1) && emptyWindow(g, 2) && emptyWindow(g, 3);
        },
        20000, &four))
        << SaveForLook(four, "live-split4");
    Keep(four, "live-split4");

    // Full screen: the video fills the window, the full-screen tool bar over it.
    screen->paging()->splitClicked(1);
    screen->rightAction();
    ASSERT_TRUE(screen->fullScreen()->on());
    QImage full;
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            const QRect r = ScreenRect(w0->playView()).adjusted(2, 2, -2, -2);
            // The whole window, as it is (a window on the desktop does not turn).
            return r.width() >= screen->width() - 6 && r.height() >= screen->height() - 6 && ShowsVideo(g, r, QImage()) && screen->toolBars()->fsTool() && screen->toolBars()->fsTool()->isVisible() &&
                   DifferingShare(four, g, ScreenRect(screen->toolBars()->fsTool())) > 0.3;
        },
        20000, &full))
        << SaveForLook(full, "live-fullscreen");
    Keep(full, "live-fullscreen");
    screen->btnFullClicked();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !screen->fullScreen()->on(); }, 20000));
    // A plain camera's window lays no time caption over its picture (a fisheye window makes
    // one with its first fisheye view).
    EXPECT_EQ(w0->timeLab(), nullptr);
    EXPECT_FALSE(w0->deviceTime().isEmpty());

    // A toast shows over the window, and once it closes exactly nothing of it stays. The window
    // is stopped first, so its picture (the empty state) stands still.
    w0->stopPlay();
    QImage still = GrabScreen();
    int unchanged = 0;
    ASSERT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            unchanged = DifferingShare(still, g, ScreenRect(w0->playView()), 0) == 0 ? unchanged + 1 : 0;
            still = g;
            return unchanged >= 10;
        },
        20000));
    ToastView* toast = ToastView::show(w0->playView(), QStringLiteral("Snapshot saved"), 600000);
    const QRect toastRect = ScreenRect(toast);
    QImage withToast;
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(still, g, toastRect) > 0.05; }, 20000,
                              &withToast))
        << SaveForLook(withToast, "live-toast");
    Keep(withToast, "live-toast");
    delete toast;
    QImage afterToast;
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(still, g, toastRect, 0) == 0; }, 20000,
                              &afterToast))
        << SaveForLook(afterToast, "live-toast-closed");

    screen->backAction();
    LiveDevice::PumpFor(300);
    screen.reset();
}

TEST_F(RealWindowVideo, PlaybackSpeedStripTakesTheClick) {
    ASSERT_TRUE(StartDevice());
    PreviousScreen prev;
    const QImage before = ShowPrevious(prev, QRect(100, 60, 375, 667));
    NavigationStack nav;
    nav.setGeometry(QRect(100, 60, 375, 667));
    nav.setRoot(new QWidget());
    PlayItemList list;
    list << std::make_shared<PlayItem>(QString::fromStdString(live.devId), 0);
    DevPlayInfo::getInstance()->setPlayMode(1);
    DevPlayInfo::getInstance()->setPlayArray(list);
    QPointer<PlayBackViewController> vc = new PlayBackViewController();
    vc->resize(375, 667);
    nav.present(vc, false);
    vc->loadViewIfNeeded();
    ASSERT_TRUE(ShowAndWait(&nav));
    prev.hide();
    PlayBackControl* c = vc->displayArray()[0];
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return c->basePlay()->Statues() == 2; }, 20000));
    const QRect play = ScreenRect(c->basePlay()->playView()).adjusted(2, 2, -2, -2);
    QImage s;
    ASSERT_TRUE(WaitForScreen([&](const QImage& g) { return ShowsVideo(g, play, before); }, 20000, &s))
        << SaveForLook(s, "playback");
    // Windows 2-4 of the four-window split are never shown here; the strip opens over the picture.
    vc->toolbarFunctionSelected(3);
    SpeedSelecteView* strip = vc->speedView();
    ASSERT_TRUE(strip && strip->isVisible());
    SpeedButton* four = strip->button(5);
    ASSERT_TRUE(four);
    const QRect stripRect = ScreenRect(strip);
    QImage withStrip;
    // The strip's dim plate may lie over the black bars of a recording kept in its shape, where
    // only its words and marks change the picture.
    ASSERT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(s, g, stripRect) > 0.03; }, 20000, &withStrip))
        << SaveForLook(withStrip, "playback-strip");
    Keep(withStrip, "playback-strip");
    // A real click on "4x": the speed changes (the player paces the pictures itself) and the
    // device is never asked to pause.
    live.device->ClearReceived();
    ASSERT_TRUE(Click(ScreenRect(four).center()));
    // Shown once the player took it (its answer), from its plan.
    EXPECT_TRUE(LiveDevice::PumpUntil(
        [&] { return vc->speedIndex() == 5 && vc->toolBar()->speedBtn()->lab()->text() == QStringLiteral("4x"); }, 20000))
        << vc->speedIndex();
    LiveDevice::PumpFor(500);  // a pause request, had there been one, arrives
    for (const auto& p : live.device->Received()) EXPECT_EQ(p.body.find("\"Pause\""), std::string::npos) << p.body;
    EXPECT_NE(c->basePlay()->Statues(), 3);
    // The strip closes and leaves only the video where it was.
    strip->dismis();
    QImage closed;
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            return !strip->isVisible() && DifferingShare(withStrip, g, stripRect) > 0.03 && ShowsVideo(g, play, before);
        },
        20000, &closed))
        << SaveForLook(closed, "playback-strip-closed");
    Keep(closed, "playback-strip-closed");
    // Four windows with one channel: windows 2-4 are their empty colour (black) above their
    // placeholder, never pixels of an earlier screen.
    vc->refreshPlayViewWithNumber(4);
    ASSERT_EQ(vc->displayArray().size(), 4u);
    QImage split4;
    auto emptyWindow = [&](const QImage& g, int i) {
        PlaybackDisplayView* v = vc->displayArray()[i]->basePlay()->playView();
        const QRect r = ScreenRect(v).adjusted(3, 3, -3, -3);
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2 - 40);
        QColor colour;
        return v->isVisible() && Uniform(g, top, 0, &colour) && colour == QColor(Qt::black) &&
               DifferingShare(before, g, r) > 0.9;
    };
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            const QRect r0 = ScreenRect(c->basePlay()->playView()).adjusted(3, 3, -3, -3);
            return ShowsVideo(g, r0, before) && emptyWindow(g, 1) && emptyWindow(g, 2) && emptyWindow(g, 3);
        },
        20000, &split4))
        << SaveForLook(split4, "playback-split4");
    Keep(split4, "playback-split4");

    // Back to one window, stopped (its empty state stands still): the strip opens over it and,
    // closed, leaves exactly nothing.
    vc->refreshPlayViewWithNumber(1);
    c->basePlay()->stopPlay();
    QImage still = GrabScreen();
    int unchanged = 0;
    ASSERT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            unchanged = DifferingShare(still, g, ScreenRect(c->basePlay()->playView()), 0) == 0 ? unchanged + 1 : 0;
            still = g;
            return unchanged >= 10;
        },
        20000));
    vc->toolbarFunctionSelected(3);
    ASSERT_TRUE(strip->isVisible());
    const QRect stripAgain = ScreenRect(strip);
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(still, g, stripAgain) > 0.05; }, 20000,
                              &withStrip))
        << SaveForLook(withStrip, "playback-strip-stopped");
    strip->dismis();
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(still, g, stripAgain, 0) == 0; }, 20000,
                              &closed))
        << SaveForLook(closed, "playback-strip-stopped-closed");

    vc->navigationBarEventLeft();
    LiveDevice::PumpFor(300);
    DevPlayInfo::getInstance()->setPlayArray(nullptr);
    DevPlayInfo::getInstance()->setPlayMode(0);
}

// The live window of a device that closes the video's media link and keeps its command link, at
// the small, default and large sizes: the window says in words that the video link closed (not
// that the device disconnected), inside its picture, while the device answers no new media link;
// once it does, the picture comes back by itself. Grabs: realwindow-live-video-link-closed-WxH,
// realwindow-live-video-link-back-WxH.
TEST_F(RealWindowVideo, LiveWindowSaysItsVideoLinkClosedAndComesBack) {
    ASSERT_TRUE(StartDevice());
    const QString words = GUI::GUI_TS("Play_State_Media_Link_Closed");
    for (const QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)}) {
        const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(tag);
        PlayItemList items;
        items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), 0));
        DevPlayInfo::getInstance()->setPlayMode(0);
        DevPlayInfo::getInstance()->setPlayArray(items);
        auto screen = std::make_unique<DisplayViewController>();
        screen->setGeometry(QRect(QPoint(20, 20), size));
        screen->loadViewIfNeeded();
        // The toast shows inside the window, as in the application.
        InWindowOverlays::install(screen.get());
        ASSERT_TRUE(ShowAndWait(screen.get()));
        BaseplayViewController* w0 = screen->windowList()->windows()[0];
        ASSERT_TRUE(LiveDevice::PumpUntil(
            [&] { return w0->Statues() == BaseplayViewController::Playing && !w0->deviceTime().isEmpty(); }, 30000,
            "the window playing"));
        const QRect play = ScreenRect(w0->playView()).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(WaitForScreen([&](const QImage& g) { return DistinctColours(g, play, 200) >= 200; }, 20000));

        live.device->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = false; });
        live.device->CloseLinks(simdevice::SimDevice::LinkKind::Media);
        ASSERT_TRUE(LiveDevice::PumpUntil(
            [&] { return w0->words().timesSaid(QLatin1String("Play_State_Media_Link_Closed")) > 0; }, 30000,
            "the words of the video link"))
            << w0->playStateKey().toStdString();
        EXPECT_EQ(w0->playStateKey(), QLatin1String("Play_State_Media_Link_Closed"));
        QLabel* label = w0->playView()->label_Disconnected();
        EXPECT_EQ(label->property("fullText").toString(), words);
        QImage away;
        EXPECT_TRUE(WaitForScreen(
            [&](const QImage& g) {
                const QRect r = ScreenRect(label);
                // The toast, while it shows, lies clear of the window's words.
                const bool toastClear = !ProgressHUD::instance().isVisible() ||
                                        !ScreenRect(&ProgressHUD::instance()).intersects(r);
                return label->isVisible() && play.contains(r) && DistinctColours(g, r, 20) >= 2 && toastClear;
            },
            20000, &away))
            << SaveForLook(away, "live-video-link-closed-" + tag);
        SaveForLook(away, "live-video-link-closed-" + tag);
        EXPECT_EQ(w0->words().timesSaid(QLatin1String(BaseplayViewController::kStateDisconnected)), 0);
        EXPECT_NE(w0->Statues(), BaseplayViewController::Stopped) << "it waits for its stream";

        live.device->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = true; });
        ASSERT_TRUE(LiveDevice::PumpUntil(
            [&] { return w0->Statues() == BaseplayViewController::Playing && w0->playStateKey().isEmpty(); }, 60000,
            "the picture back by itself"));
        QImage back;
        EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DistinctColours(g, play, 200) >= 200 && !label->isVisible(); },
                                  20000, &back))
            << SaveForLook(back, "live-video-link-back-" + tag);
        SaveForLook(back, "live-video-link-back-" + tag);
        screen->backAction();
        LiveDevice::PumpFor(300);
        ProgressHUD::instance().dismiss();
        InWindowOverlays::install(nullptr);
        screen.reset();
        MediaPlayerModel::resetCacheForTests();
    }
}

// The download screen's time-span tab for a day whose last recording runs past midnight (23:50:00
// to 00:10:00 the next day), at the three sizes: the span offered is the one the device listed,
// its end with the next day's date, every label whole inside the chooser. Grabs:
// realwindow-download-offer-midnight-WxH.
TEST_F(RealWindowVideo, DownloadOffersASpanAcrossMidnight) {
    const QDate today = QDate::currentDate();
    live.recordingSeconds = 1200;
    live.recordings = 1;
    live.recordingsStart = QDateTime(today, QTime(23, 50)).toSecsSinceEpoch();
    ASSERT_TRUE(StartDevice());
    const QString end = QDate(today.addDays(1)).toString(QStringLiteral("MM-dd")) + QStringLiteral(" 00:10:00");
    for (const QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)}) {
        const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(tag);
        auto vc = std::make_unique<DownLoadViewController>();
        vc->setDeviceMac(QString::fromStdString(live.devId));
        vc->setChannelNum(0);
        vc->setGeometry(QRect(QPoint(20, 20), size));
        vc->loadViewIfNeeded();
        ASSERT_TRUE(ShowAndWait(vc.get()));
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->fileArray().size() == 1; }, 30000, "the day's one file"));
        vc->selectedTimeListAction();
        ChoiseTimeView* chooser = vc->timeTab()->choiseTimeView();
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return chooser->firstLabel()->text() == QLatin1String("23:50:00"); }, 20000,
                                          "the offer"));
        EXPECT_EQ(chooser->secondLabel()->text(), end);
        QImage shot;
        EXPECT_TRUE(WaitForScreen(
            [&](const QImage& g) {
                const QRect c = ScreenRect(chooser);
                for (QLabel* l : {chooser->firstLabel(), chooser->secondLabel(), chooser->centerLabel()})
                    if (!c.contains(ScreenRect(l)) || DistinctColours(g, ScreenRect(l), 20) < 2) return false;
                return true;
            },
            20000, &shot))
            << SaveForLook(shot, "download-offer-midnight-" + tag);
        SaveForLook(shot, "download-offer-midnight-" + tag);
        vc.reset();
    }
}

TEST_F(RealWindowVideo, FisheyeDewarpViewShowsItsPicture) {
    ASSERT_TRUE(StartDevice([](simdevice::Behaviour& b) { b.fisheyeLens = 1; }));
    PreviousScreen prev;
    const QImage before = ShowPrevious(prev, QRect(100, 60, 375, 300));
    auto win = std::make_unique<BaseplayViewController>();
    win->setGeometry(QRect(100, 60, 375, 300));
    win->setDeviceMac(QString::fromStdString(live.devId));
    win->setChannel(0);
    win->setStream(1);
    ASSERT_TRUE(ShowAndWait(win.get()));
    prev.hide();
    EXPECT_GT(win->playStart(), 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->softV() && win->Hardandsofts() == 4; }, 20000));
    VRGLViewController* vr = win->softV();
    const QRect r = ScreenRect(vr).adjusted(2, 2, -2, -2);
    QImage s;
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return vr->isVisible() && ShowsVideo(g, r, before); }, 20000, &s))
        << SaveForLook(s, "fisheye");
    Keep(s, "fisheye");
    win->stopPlay();
    win.reset();
}

TEST_F(RealWindowVideo, RuleEditorDrawsOverThePicture) {
    ASSERT_TRUE(StartDevice());
    PreviousScreen prev;
    const QImage before = ShowPrevious(prev, QRect(100, 60, 320, 568));
    IntelViewController vc;
    vc.setDrawType(0);
    vc.setDevID(QString::fromStdString(live.devId));
    vc.setChannelNum(0);
    vc.setGeometry(QRect(100, 60, 320, 568));
    vc.loadViewIfNeeded();
    ASSERT_TRUE(ShowAndWait(&vc));
    prev.hide();
    ASSERT_NE(vc.playHandle(), 0);
    const QRect square = ScreenRect(vc.superView()).adjusted(2, 2, -2, -2);
    QImage s;
    ASSERT_TRUE(WaitForScreen([&](const QImage& g) { return ShowsVideo(g, square, before); }, 20000, &s))
        << SaveForLook(s, "rule-editor");
    // A line of the one-way scene, drawn over the picture in red.
    vc.selectScenarios(101);
    ASSERT_GE(vc.superView()->control().pointArray.size(), 2u);
    QImage drawn;
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            long red = 0;
            for (int y = square.top(); y <= square.bottom(); y++)
                for (int x = square.left(); x <= square.right(); x++) {
                    const QRgb p = g.pixel(x, y);
                    if (qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40) red++;
                }
            return red > 50 && ShowsVideo(g, square, before);
        },
        20000, &drawn))
        << SaveForLook(drawn, "rule-editor-line");
    Keep(drawn, "rule-editor-line");

    // A real drag of the line's first point: the point follows the pointer on the screen while
    // the button is still down.
    const QPointF p0 = vc.superView()->control().pointArray[0];
    // The figure's points are held in the drawing square; the view shows it zoomed.
    const double zoom = vc.superView()->zoom();
    const QPoint from = vc.superView()->mapToGlobal(QPoint(Points::pt(p0.x() * zoom), Points::pt(p0.y() * zoom)));
    const QPoint to = from + QPoint(40, 40);
    const QRect newPlace(to - QPoint(8, 8), QSize(17, 17));
    const QImage beforeDrag = GrabScreen();
    ASSERT_TRUE(Press(from));
    for (int i = 1; i <= 8; i++) {
        ASSERT_TRUE(MoveTo(from + QPoint(5 * i, 5 * i)));
        PumpFor(30);  // the toolkit takes each motion in turn
    }
    QImage dragging;
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DifferingShare(beforeDrag, g, newPlace) > 0.2; }, 20000,
                              &dragging))
        << SaveForLook(dragging, "rule-editor-drag");
    Keep(dragging, "rule-editor-drag");
    const QPointF moved = vc.superView()->control().pointArray[0];
    EXPECT_GT(moved.x() - p0.x(), 20) << moved.x() << " " << p0.x();
    ASSERT_TRUE(Release(to));
    PumpFor(100);
    vc.backAction();
}
