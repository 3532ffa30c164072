// The live view's tool bars, full screen and rotation, PTZ keys, dragging, taps and the
// digital zoom, over the recording double in virtual time.
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LivePaging.h"
#include "LiveWindowList.h"
#include "LiveFullScreen.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"
#include "WindowZoom.h"
#include "LiveFixture.h"
#include "SmallViews.h"
#include "shell/DevPlayInfo.h"
#include "shell/Images.h"
#include "shell/MyScrollView.h"
#include "shell/Orientation.h"
#include "shell/PageControl.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "testing/ScreenshotCompare.h"

namespace {

void SetChannels(int n) {
    PlayItemList items;
    for (int i = 0; i < n; i++) items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i / 4), i % 4));
    DevPlayInfo* p = DevPlayInfo::getInstance();
    p->setPlayMode(0);
    p->setPlayArray(items);
}

struct Ptz {
    std::string dev;
    int chn, cmd, stop;
};

class ToolsTest : public LiveFixture {
protected:
    void TearDown() override {
        SetOrientationProvider(nullptr);
        screen.reset();
        BackgroundWork::WaitForIdle();
        LiveFixture::TearDown();
    }
    DisplayViewController* open(int channels, QSize size = QSize(375, 667)) {
        SetChannels(channels);
        screen = std::make_unique<DisplayViewController>();
        screen->resize(size);
        screen->loadViewIfNeeded();
        screen->show();
        return screen.get();
    }
    void playing(int i) { deliver(screen->windowList()->windows()[i]->getRealPlayModel(), 5517, {.param1 = 0}); }
    void allPlaying() {
        for (int i = 0; i < screen->windowList()->channels(); i++)
            if (!screen->windowList()->windows()[i]->deviceMac().isEmpty()) playing(i);
    }
    static std::vector<Ptz> ptz() {
        std::vector<Ptz> v;
        for (auto& c : capidouble::CallsNamed("TESK_DevPTZControl")) {
            EXPECT_EQ(c.arg(5), "4");  // speed
            EXPECT_EQ(c.seq, 0);
            v.push_back({c.arg(1), std::stoi(c.arg(2)), std::stoi(c.arg(3)), std::stoi(c.arg(4))});
        }
        return v;
    }
    QPushButton* key(const char* name) { return screen->findChild<QPushButton*>(QLatin1String(name)); }
    DisplayView* view(int i) { return screen->windowList()->windows()[i]->playView(); }
    // A drag on a window's picture: press, one step past the slop, then the rest in steps.
    void drag(DisplayView* v, QPoint from, QPoint delta, int steps = 3, bool lift = true) {
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        const QPoint first = from + QPoint(delta.x() > 0 ? 11 : delta.x() < 0 ? -11 : 0, delta.y() > 0 ? 11 : delta.y() < 0 ? -11 : 0);
        QTest::mouseMove(v, first);
        for (int i = 1; i <= steps; i++) QTest::mouseMove(v, first + delta * i / steps);
        if (lift) QTest::mouseRelease(v, Qt::LeftButton, {}, first + delta);
    }
    void pinch(DisplayView* v, const std::vector<double>& scales) {
        GestureRecognizer* g = screen->recognizerOf(v);
        ASSERT_NE(g, nullptr);
        g->onPinch(GestureRecognizer::Began, 1.0, {});
        for (double s : scales) g->onPinch(GestureRecognizer::Changed, s, {});
        g->onPinch(GestureRecognizer::Ended, scales.empty() ? 1.0 : scales.back(), {});
    }
    std::unique_ptr<DisplayViewController> screen;
};

QPointF Centre(const QWidget* w) { return QRectF(w->geometry()).center(); }

TEST_F(ToolsTest, ToolBarMenuPagesAndFloatingBarSitWhereTheyBelong) {
    DisplayViewController* s = open(5);
    const int W = 375, P = 300;
    const QRect bar = s->toolBars()->toolView()->geometry();
    EXPECT_EQ(bar, QRect(0, (int)std::lround(64 + P + 2 * s->average()), W, 60));
    const char* tools[5] = {"btnPlay", "btnVoice", "btnMenu", "btnCapture", "btnRecord"};
    for (int i = 0; i < 5; i++) {
        QPushButton* b = s->toolBars()->toolView()->findChild<QPushButton*>(QLatin1String(tools[i]));
        ASSERT_NE(b, nullptr) << tools[i];
        EXPECT_EQ(b->size(), QSize(50, 50));
        EXPECT_NEAR(Centre(b).x(), W * (i + 1) / 6.0, 1) << tools[i];
        EXPECT_NEAR(Centre(b).y(), 30, 1);
    }
    EXPECT_EQ(Images::shownName(s->toolBars()->btnRecord()), "btn_record.png");
    EXPECT_EQ(Images::shownName(s->toolBars()->btnPlay()), "btn_stop.png");

    CycleScrollView* menu = s->toolBars()->menuView();
    EXPECT_EQ(menu->property("tag").toInt(), 1010);
    EXPECT_EQ(menu->totalPageCount(), 3);
    EXPECT_EQ(menu->geometry(), QRect(0, bar.bottom() + 1, W, 667 - bar.bottom() - 1));
    // Previous, current and next: the split page is the first one in view.
    ASSERT_EQ(menu->contentViews().size(), 3u);
    EXPECT_EQ(menu->contentViews()[0], s->toolBars()->getLastView());
    EXPECT_EQ(menu->contentViews()[1], s->toolBars()->getFirstView());
    EXPECT_EQ(menu->contentViews()[2], s->toolBars()->getSecondView());
    EXPECT_EQ(s->toolBars()->getFirstView()->objectName(), "viewMenu3");
    EXPECT_EQ(s->toolBars()->getSecondView()->objectName(), "viewMenu1");
    EXPECT_EQ(s->toolBars()->getLastView()->objectName(), "viewMenu2");
    EXPECT_EQ(s->toolBars()->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(s->toolBars()->pageControl()->currentPage(), 0);
    const int h = menu->height();
    for (int n : {1, 4, 9, 16}) {
        QPushButton* b = s->toolBars()->splitButton(n);
        EXPECT_EQ(b->parentWidget(), s->toolBars()->getFirstView());
        EXPECT_NEAR(Centre(b).y(), h / 2.0, 1);
    }
    EXPECT_NEAR(Centre(s->toolBars()->splitButton(9)).x(), 3 * W / 5.0, 1);
    EXPECT_EQ(s->toolBars()->ptzPad()->size(), QSize(120, 120));
    EXPECT_NEAR(Centre(s->toolBars()->ptzPad()).x(), W / 2.0 - 90, 1);
    EXPECT_EQ(Images::shownName(s->toolBars()->ptzPad()), "btn_control_normal.png");
    EXPECT_EQ(s->toolBars()->btnTalk()->parentWidget(), s->toolBars()->getLastView());
    EXPECT_NEAR(Centre(s->toolBars()->btnDPI()).x(), 2 * W / 5.0, 1);

    ASSERT_NE(s->toolBars()->fsTool(), nullptr);
    EXPECT_EQ(s->toolBars()->fsTool()->size(), QSize(300, 40));
    QPushButton* floating[6] = {s->toolBars()->btnTPlay(), s->toolBars()->btnTVoice(), key("btnTCapture"), s->toolBars()->btnTRecord(), s->toolBars()->btnReversal(),
                                s->toolBars()->btnflPTZ()};
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(floating[i], nullptr) << i;
        EXPECT_EQ(floating[i]->parentWidget(), s->toolBars()->fsTool());
        EXPECT_EQ(Centre(floating[i]), QPointF(25 + 50 * i, 20)) << i;
    }
    EXPECT_FALSE(s->toolBars()->fsTool()->isVisible());
}

TEST_F(ToolsTest, PtzKeysSendStartAndStopForTheSelectedChannel) {
    DisplayViewController* s = open(5);
    allPlaying();
    capidouble::Reset();
    QPushButton* up = key("ptzUp");
    ASSERT_NE(up, nullptr);
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_DevPTZControl"), 1);
    EXPECT_EQ(capidouble::Last("TESK_DevPTZControl").arg(0), std::to_string(s->answers()->receiver()));
    EXPECT_EQ(Images::shownName(s->toolBars()->ptzPad()), "btn_control_up.png");
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(Images::shownName(s->toolBars()->ptzPad()), "btn_control_normal.png");
    auto calls = ptz();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].dev, "DEV0");
    EXPECT_EQ(calls[0].chn, 0);
    EXPECT_EQ(calls[0].cmd, 0);
    EXPECT_EQ(calls[0].stop, 0);
    EXPECT_EQ(calls[1].cmd, 0);
    EXPECT_EQ(calls[1].stop, 1);

    // Zoom, focus and iris keys by column tag.
    const struct {
        const char* name;
        int cmd;
    } keys[] = {{"ptzPlus0", 9}, {"ptzPlus1", 11}, {"ptzPlus2", 12}, {"ptzMinus0", 8}, {"ptzMinus1", 10}, {"ptzMinus2", 13}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        capidouble::Reset();
        QTest::mouseClick(key(k.name), Qt::LeftButton);
        calls = ptz();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].cmd, k.cmd);
        EXPECT_EQ(calls[0].stop, 0);
        EXPECT_EQ(calls[1].cmd, k.cmd);
        EXPECT_EQ(calls[1].stop, 1);
    }

    // The selected window stopped: direction keys are dead, the lens keys still work.
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5501, {.param1 = -1});
    capidouble::Reset();
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(key("ptzLeft"), Qt::LeftButton);
    EXPECT_EQ(capidouble::Count("TESK_DevPTZControl"), 0);
    EXPECT_EQ(Images::shownName(s->toolBars()->ptzPad()), "btn_control_normal.png");
    QTest::mouseClick(key("ptzPlus0"), Qt::LeftButton);
    EXPECT_EQ(capidouble::Count("TESK_DevPTZControl"), 2);
}

TEST_F(ToolsTest, EveryStartedMovementEndsWithItsOwnStop) {
    DisplayViewController* s = open(1);
    allPlaying();
    QPushButton* left = key("ptzLeft");
    // Released outside the key.
    capidouble::Reset();
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(200, 200));
    auto calls = ptz();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].cmd, 2);
    EXPECT_EQ(calls[1].stop, 1);

    // A touch taken away: the held key disappears under the finger.
    capidouble::Reset();
    QTest::mousePress(key("ptzDown"), Qt::LeftButton);
    ASSERT_TRUE(key("ptzDown")->isDown());
    key("ptzDown")->hide();
    calls = ptz();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].cmd, 1);
    EXPECT_EQ(calls[1].stop, 1);
    QTest::mouseRelease(key("ptzDown"), Qt::LeftButton);
    EXPECT_EQ(capidouble::Count("TESK_DevPTZControl"), 2);  // the stop went once
    key("ptzDown")->show();

    // The window pauses while the key is held: the release still stops the head.
    capidouble::Reset();
    QTest::mousePress(key("ptzRight"), Qt::LeftButton);
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5503, {.param1 = 0});
    ASSERT_EQ(s->windowList()->windows()[0]->Statues(), BaseplayViewController::Paused);
    QTest::mouseRelease(key("ptzRight"), Qt::LeftButton);
    calls = ptz();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].cmd, 3);
    EXPECT_EQ(calls[1].stop, 1);
}

TEST_F(ToolsTest, DraggingThePictureSteersOneChannelAndStopsAfterTheDrag) {
    open(1);
    allPlaying();
    capidouble::Reset();
    const int W = 375;
    drag(view(0), QPoint(50, 100), QPoint((int)(0.3 * W), 0));
    auto calls = ptz();
    ASSERT_GE(calls.size(), 3u);  // every move sends the start again
    for (const Ptz& p : calls) {
        EXPECT_EQ(p.cmd, 2);
        EXPECT_EQ(p.stop, 0);
    }
    const size_t starts = calls.size();
    timers.advance(550);
    EXPECT_EQ(ptz().size(), starts);
    timers.advance(100);  // 2 x 0.3 s after the lift
    calls = ptz();
    ASSERT_EQ(calls.size(), starts + 1);
    EXPECT_EQ(calls.back().cmd, 2);
    EXPECT_EQ(calls.back().stop, 1);

    // Up and down follow the picture too.
    capidouble::Reset();
    drag(view(0), QPoint(100, 50), QPoint(0, 100));
    EXPECT_EQ(ptz().front().cmd, 0);
    timers.advance(5000);
    EXPECT_EQ(ptz().back().stop, 1);

    // A fast drag over more than the picture's width still ends with a stop.
    capidouble::Reset();
    drag(view(0), QPoint(350, 100), QPoint(-W - 20, 0), 6);
    EXPECT_EQ(ptz().front().cmd, 3);
    timers.advance(2000);
    calls = ptz();
    EXPECT_EQ(calls.back().cmd, 3);
    EXPECT_EQ(calls.back().stop, 1);
}

TEST_F(ToolsTest, ALongDragGetsAStopFiveSecondsAfterEachTwoSecondInterval) {
    open(1);
    allPlaying();
    capidouble::Reset();
    DisplayView* v = view(0);
    drag(v, QPoint(20, 100), QPoint(60, 0), 2, false);
    timers.advance(2100);
    QTest::mouseMove(v, QPoint(120, 100));  // the interval is over: a stop in 5 s, a new one begins
    const size_t starts = ptz().size();
    timers.advance(4900);
    EXPECT_EQ(ptz().size(), starts);
    timers.advance(100);
    ASSERT_EQ(ptz().size(), starts + 1);
    EXPECT_EQ(ptz().back().stop, 1);
    // Still held: the next move starts the head again, the lift stops it.
    QTest::mouseMove(v, QPoint(200, 100));
    EXPECT_EQ(ptz().back().stop, 0);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(200, 100));
    timers.advance(2000);
    EXPECT_EQ(ptz().back().stop, 1);
    EXPECT_EQ(ptz().back().cmd, 2);
}

TEST_F(ToolsTest, AnOldScheduledStopNeverEndsANewMovement) {
    DisplayViewController* s = open(1);
    allPlaying();
    drag(view(0), QPoint(50, 100), QPoint(150, 0));
    capidouble::Reset();
    timers.advance(100);
    // A key press before the drag's stop is due: its movement runs until its release.
    QTest::mousePress(key("ptzUp"), Qt::LeftButton);
    timers.advance(5000);
    auto calls = ptz();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].stop, 0);
    QTest::mouseRelease(key("ptzUp"), Qt::LeftButton);
    EXPECT_EQ(ptz().back().stop, 1);
    EXPECT_EQ(s->ptz()->lastCommand(), 0);
}

TEST_F(ToolsTest, DraggingOnASeveralChannelScreenSendsNothing) {
    DisplayViewController* s = open(2);
    s->paging()->splitClicked(1);
    allPlaying();
    capidouble::Reset();
    drag(view(0), QPoint(50, 100), QPoint(0, 120));
    timers.advance(3000);
    EXPECT_EQ(capidouble::Count("TESK_DevPTZControl"), 0);
}

TEST_F(ToolsTest, LandscapeMovesThePageIntoTheTurnedViewAndBack) {
    SettableOrientationProvider turn;
    SetOrientationProvider(&turn);
    DisplayViewController* s = open(8);
    s->paging()->splitClicked(4);
    ASSERT_EQ(s->paging()->model(), 1);
    s->paging()->pageTo(4, QPoint(375, 0));
    s->windowList()->select(5);
    ASSERT_EQ(s->windowList()->selected(), 5);
    const int W = 375, H = 667, P = 300;
    std::vector<QRect> before;
    for (int i = 0; i < 8; i++) before.push_back(view(i)->geometry());

    turn.set(IOrientationProvider::LandscapeLeft);
    ASSERT_TRUE(s->fullScreen()->on());
    EXPECT_EQ(s->fullScreen()->transform(), 1);
    QWidget* bg = s->fullScreen()->background();
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->isVisible());
    EXPECT_EQ(bg->geometry(), QRect(0, 0, W, H));  // the window keeps its shape: the background fills it
    EXPECT_EQ(bg->property("rotation").toInt(), 90);
    for (int i = 4; i < 8; i++) {
        const int k = i - 4;
        EXPECT_EQ(view(i)->parentWidget(), bg) << i;
        EXPECT_EQ(view(i)->geometry(), QRect((k % 2) * W / 2, (k / 2) * H / 2, W / 2, H / 2)) << i;
        EXPECT_EQ(s->windowList()->windows()[i]->property("statusBarOrientation").toInt(), 4);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(view(i)->parentWidget(), s->scrollContent()) << i;
    ASSERT_NE(s->toolBars()->btnFull(), nullptr);
    EXPECT_EQ(s->toolBars()->btnFull()->geometry(), QRect(10, 10, 40, 40));
    EXPECT_FALSE(s->toolBars()->fsTool()->isVisible());  // four to a page: no floating bar

    // Face up and face down change nothing.
    turn.set(IOrientationProvider::FaceUp);
    turn.set(IOrientationProvider::FaceDown);
    EXPECT_TRUE(s->fullScreen()->on());
    EXPECT_EQ(view(5)->parentWidget(), bg);

    // Straight to the other side: portrait first, then landscape turned the other way.
    turn.set(IOrientationProvider::LandscapeRight);
    EXPECT_EQ(s->fullScreen()->transform(), 2);
    EXPECT_EQ(bg->property("rotation").toInt(), -90);
    EXPECT_EQ(view(6)->geometry(), QRect(0, H / 2, W / 2, H / 2));

    turn.set(IOrientationProvider::Portrait);
    EXPECT_FALSE(s->fullScreen()->on());
    EXPECT_FALSE(bg->isVisible());
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(view(i)->parentWidget(), s->scrollContent()) << i;
        EXPECT_EQ(view(i)->geometry(), before[i]) << i;
    }
    EXPECT_EQ(view(4)->geometry(), QRect(W, 0, W / 2, P / 2));
    // Leaving twice changes nothing.
    s->btnFullClicked();
    for (int i = 0; i < 8; i++) EXPECT_EQ(view(i)->geometry(), before[i]) << i;
    EXPECT_EQ(s->size(), QSize(W, H));

    // The navigation bar's button always turns to the home-button-left side.
    s->rightAction();
    EXPECT_EQ(bg->property("rotation").toInt(), -90);
    EXPECT_EQ(s->fullScreen()->transform(), 2);
    s->btnFullClicked();
    EXPECT_EQ(s->fullScreen()->transform(), 2);  // never set back
}

TEST_F(ToolsTest, OneWindowFullScreenHasTheFloatingBarsWhichStay) {
    DisplayViewController* s = open(1);
    allPlaying();
    const int W = 375, H = 667;
    s->rightAction();
    QWidget* bg = s->fullScreen()->background();
    // The window fills the window as it is (not turned); the bars placed over the background.
    EXPECT_EQ(view(0)->geometry(), QRect(0, 0, W, H));
    ASSERT_EQ(s->toolBars()->fsTool()->parentWidget(), bg);
    EXPECT_TRUE(s->toolBars()->fsTool()->isVisible());
    EXPECT_NEAR(Centre(s->toolBars()->fsTool()).x(), W / 2.0, 1);
    EXPECT_NEAR(Centre(s->toolBars()->fsTool()).y(), H - 40, 1);
    ASSERT_NE(s->toolBars()->flPTZTool(), nullptr);
    EXPECT_FALSE(s->toolBars()->flPTZTool()->isVisible());
    EXPECT_EQ(s->toolBars()->flPTZTool()->size(), QSize(5 * H / 12, 5 * H / 12));
    ASSERT_NE(s->toolBars()->hdButton(), nullptr);
    EXPECT_EQ(s->toolBars()->hdButton()->geometry(), QRect(W - 90, 40, 70, 30));
    EXPECT_FALSE(s->toolBars()->hdButton()->isChecked());

    QTest::mouseClick(s->toolBars()->btnflPTZ(), Qt::LeftButton);
    EXPECT_TRUE(s->toolBars()->flPTZTool()->isVisible());
    // The floating pad steers like the menu's pad and can be dragged anywhere.
    capidouble::Reset();
    QTest::mouseClick(s->toolBars()->flPTZTool()->findChild<QPushButton*>("flUp"), Qt::LeftButton);
    auto calls = ptz();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].cmd, 0);
    const QPoint at = s->toolBars()->flPTZTool()->pos();
    QTest::mousePress(s->toolBars()->flPTZTool(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(s->toolBars()->flPTZTool(), QPoint(60, 30));
    QTest::mouseRelease(s->toolBars()->flPTZTool(), Qt::LeftButton, {}, QPoint(30, 30));  // the pad moved along
    EXPECT_EQ(s->toolBars()->flPTZTool()->pos(), at + QPoint(30, 0));

    // The screen schedules no idle tick: the bar stays. Its tick, run by hand, hides it at the
    // fifth.
    timers.advance(60000);
    EXPECT_TRUE(s->toolBars()->fsTool()->isVisible());
    for (int i = 0; i < 4; ++i) s->toolBars()->idleTick();
    EXPECT_TRUE(s->toolBars()->fsTool()->isVisible());
    s->toolBars()->idleTick();
    EXPECT_FALSE(s->toolBars()->fsTool()->isVisible());
    // A tap on the picture brings it back.
    QTest::mouseClick(view(0), Qt::LeftButton, {}, QPoint(300, 150));
    timers.advance(400);
    EXPECT_TRUE(s->toolBars()->fsTool()->isVisible());
    EXPECT_EQ(s->toolBars()->lastTime(), 0);

    EXPECT_TRUE(screenshot::MatchesReference(s, QStringLiteral(XS_LIVE_SCREENSHOTS "/live_fullscreen_375x667.png")));

    s->btnFullClicked();
    EXPECT_EQ(view(0)->geometry(), QRect(0, 0, W, 300));
    EXPECT_NE(s->toolBars()->fsTool()->parentWidget(), bg);
    EXPECT_FALSE(s->toolBars()->fsTool()->isVisible());
    const int ticks = s->toolBars()->lastTime();
    timers.advance(3000);
    EXPECT_EQ(s->toolBars()->lastTime(), ticks);  // no idle tick in portrait
}

TEST_F(ToolsTest, PinchZoomsCapsAndFitsOrPlacesThePicture) {
    DisplayViewController* s = open(1);
    allPlaying();
    const int W = 375, P = 300;
    DisplayView* v = view(0);
    pinch(v, {1.1, 1.3});
    EXPECT_TRUE(s->zoom()->isZoomed());
    EXPECT_FALSE(s->realPlayScrollView()->isScrollEnabled());
    GestureRecognizer* drag1 = s->zoom()->zoomDragRecognizer();
    ASSERT_NE(drag1, nullptr);
    EXPECT_EQ(drag1->parent(), v);
    int zoomDrags = 0;
    for (auto* g : v->findChildren<GestureRecognizer*>(QString(), Qt::FindDirectChildrenOnly))
        if (g != s->recognizerOf(v)) zoomDrags++;
    EXPECT_EQ(zoomDrags, 1);
    // Larger than the window: placed with no gap at any edge.
    const QRect f = v->geometry();
    EXPECT_NEAR(WindowZoom::zoomOf(v), 1.3, 1e-9);
    EXPECT_LE(f.left(), 0);
    EXPECT_GE(f.right(), W - 1);
    EXPECT_LE(f.top(), 0);
    EXPECT_GE(f.bottom(), P - 1);

    // Dragging the zoomed picture moves it; the end places it back over the window.
    const QPoint p0 = v->pos();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(v, QPoint(180, 150));
    QTest::mouseMove(v, QPoint(170, 150));
    EXPECT_LT(v->pos().x(), p0.x());
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(170, 150));
    EXPECT_LE(v->geometry().left(), 0);
    EXPECT_GE(v->geometry().right(), W - 1);
    EXPECT_EQ(capidouble::Count("TESK_DevPTZControl"), 0);  // a zoomed picture does not steer

    // The zoom stops at 50 times.
    GestureRecognizer* g = s->recognizerOf(v);
    g->onPinch(GestureRecognizer::Began, 1.0, {});
    for (int i = 0; i < 60; i++) g->onPinch(GestureRecognizer::Changed, 1.3 + i, {});
    EXPECT_GT(WindowZoom::zoomOf(v), 50);
    EXPECT_LE(WindowZoom::zoomOf(v), 52);
    g->onPinch(GestureRecognizer::Changed, 100, {});
    EXPECT_LE(WindowZoom::zoomOf(v), 52);
    g->onPinch(GestureRecognizer::Ended, 100, {});

    // A pinch back below the window's size fits it again and ends the zoomed state.
    g->onPinch(GestureRecognizer::Began, 1.0, {});
    g->onPinch(GestureRecognizer::Changed, 0.01, {});
    g->onPinch(GestureRecognizer::Ended, 0.01, {});
    EXPECT_FALSE(s->zoom()->isZoomed());
    EXPECT_TRUE(s->realPlayScrollView()->isScrollEnabled());
    EXPECT_EQ(s->zoom()->zoomDragRecognizer(), nullptr);
    EXPECT_EQ(v->geometry(), QRect(0, 0, W, P));
    EXPECT_EQ(WindowZoom::zoomOf(v), 1.0);

    // No digital zoom with several windows to a page.
    DisplayViewController* four = open(5);
    pinch(four->windowList()->windows()[0]->playView(), {2.0});
    EXPECT_FALSE(four->zoom()->isZoomed());
}

TEST_F(ToolsTest, TapsSelectPauseLeaveAndDoubleTapsGoToOneWindow) {
    DisplayViewController* s = open(5);
    allPlaying();
    // The selected, playing window pauses on a tap (after the double-tap time).
    capidouble::Reset();
    QTest::mouseClick(view(0), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 0);
    timers.advance(GestureRecognizer::kDoubleTapMs);
    ASSERT_EQ(capidouble::Count("TESK_MediaPause"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "1");
    EXPECT_EQ(s->windowList()->selected(), 0);

    // Another window: selected, its border green, the sound of the old one off.
    s->sound()->toggle();
    capidouble::Reset();
    QTest::mouseClick(view(2), Qt::LeftButton, {}, QPoint(50, 50));
    timers.advance(GestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(s->windowList()->selected(), 2);
    EXPECT_FALSE(s->sound()->on());
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    EXPECT_TRUE(view(2)->layerBorderColor() == QColor(66, 210, 87));
    EXPECT_TRUE(view(0)->layerBorderColor() == QColor(Qt::white));
    EXPECT_EQ(s->windowList()->selectedChannel(), 2);

    // A double tap in four to a page goes to one window per page.
    QTest::mouseClick(view(3), Qt::LeftButton, {}, QPoint(50, 50));
    timers.advance(100);
    QTest::mouseClick(view(3), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(s->paging()->model(), 0);
    EXPECT_EQ(s->windowList()->selected(), 3);

    // A tap on a window without a device leaves the screen.
    DisplayViewController* t = open(5);
    t->paging()->splitClicked(4);
    t->paging()->pageTo(4, QPoint(375, 0));
    capidouble::Reset();
    QTest::mouseClick(t->windowList()->windows()[6]->playView(), Qt::LeftButton, {}, QPoint(20, 20));
    timers.advance(GestureRecognizer::kDoubleTapMs);
    EXPECT_GE(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_EQ(t->windowList()->handle(4), 0);
}

TEST_F(ToolsTest, LeavingFromTheFullScreenRestoresThePortraitWindow) {
    DisplayViewController* s = open(5);
    s->paging()->pageTo(4, QPoint(375, 0));
    s->rightAction();
    ASSERT_EQ(s->size(), QSize(375, 667));  // not turned
    // A tap on a cell without a device leaves the screen.
    QTest::mouseClick(view(6), Qt::LeftButton, {}, QPoint(20, 20));
    timers.advance(GestureRecognizer::kDoubleTapMs);
    EXPECT_FALSE(s->fullScreen()->on());
    EXPECT_EQ(s->size(), QSize(375, 667));
    EXPECT_EQ(s->windowList()->handle(4), 0);
}

TEST_F(ToolsTest, TheMenuButtonOpensTheDeviceMenuAndRefreshRestartsTheStream) {
    DisplayViewController* s = open(5);
    s->windowList()->select(2);
    QTest::mouseClick(key("btnMenu"), Qt::LeftButton);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Function_Not_Available"));
    EXPECT_EQ(s->myChange(), 0);
    QString dev;
    int chn = -1;
    DisplayViewController::menuHook() = [&](DisplayViewController*, const QString& d, int c) {
        dev = d;
        chn = c;
        return true;
    };
    QTest::mouseClick(key("btnMenu"), Qt::LeftButton);
    DisplayViewController::menuHook() = nullptr;
    EXPECT_EQ(dev, "DEV0");
    EXPECT_EQ(chn, 2);
    EXPECT_EQ(s->myChange(), 1);  // the covered screen pauses, not stops
    EXPECT_EQ(DevPlayInfo::getInstance()->selectIndex(), 2);

    capidouble::Reset();
    QTest::mouseClick(key("btnRefresh"), Qt::LeftButton);
    EXPECT_EQ(capidouble::Last("TESK_MediaRefresh").arg(0), std::to_string(s->windowList()->handle(2)));
    EXPECT_TRUE(view(2)->activityView()->isAnimating());
}

// A window that says its device was lost: a tap tries again (a new start, "Opening
// channel..."), where a playing window's tap would pause it.
TEST_F(ToolsTest, AWindowThatLostItsDeviceTriesAgainOnATap) {
    DisplayViewController* s = open(1);
    allPlaying();
    BaseplayViewController* w = s->windowList()->windows()[0];
    deliver(w->getRealPlayModel(), 5513);
    ASSERT_TRUE(w->words().hasLasting());
    capidouble::Reset();
    QTest::mouseClick(view(0), Qt::LeftButton, {}, QPoint(50, 50));
    timers.advance(GestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);
    EXPECT_EQ(w->playStateKey(), QString::fromLatin1(BaseplayViewController::kStateConnecting));
    EXPECT_GT(s->windowList()->handle(0), 0);
}

TEST_F(ToolsTest, AStoppedWindowRestartsOnATap) {
    DisplayViewController* s = open(1);
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5501, {.param1 = -1});
    capidouble::Reset();
    QTest::mouseClick(view(0), Qt::LeftButton, {}, QPoint(50, 50));
    timers.advance(GestureRecognizer::kDoubleTapMs);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);
    EXPECT_NE(s->windowList()->handle(0), 0);
    EXPECT_EQ(capidouble::Last("TESK_SetIntAttr").arg(2), "0");
}

// In full screen a tap only brings the bar back, whatever the window's state: neither a
// playing nor a paused nor a lost window is paused, resumed or started by it (the bar's play
// key does that).
TEST_F(ToolsTest, InFullScreenATapOnlyShowsTheBar) {
    DisplayViewController* s = open(1);
    allPlaying();
    BaseplayViewController* w = s->windowList()->windows()[0];
    s->rightAction();
    ASSERT_TRUE(s->fullScreen()->on());
    const char* const requests[] = {"TESK_MediaPause", "TESK_MediaStartRealPlay", "TESK_MediaStop", "TESK_MediaSetSound"};
    auto tapSendsNothing = [&](const char* state) {
        SCOPED_TRACE(state);
        s->toolBars()->fsTool()->hide();
        capidouble::Reset();
        QTest::mouseClick(view(0), Qt::LeftButton, {}, QPoint(50, 50));
        timers.advance(GestureRecognizer::kDoubleTapMs);
        for (const char* r : requests) EXPECT_EQ(capidouble::Count(r), 0) << r;
        EXPECT_TRUE(s->toolBars()->fsTool()->isVisible());
        EXPECT_TRUE(s->fullScreen()->on());
    };
    tapSendsNothing("playing");
    EXPECT_EQ(w->Statues(), BaseplayViewController::Playing);
    // Paused by the bar's key; the player says so.
    QTest::mouseClick(s->toolBars()->btnTPlay(), Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_MediaPause"), 1);
    deliver(w->getRealPlayModel(), 5503, {.param1 = 2});
    ASSERT_EQ(w->Statues(), BaseplayViewController::Paused);
    tapSendsNothing("paused");
    EXPECT_EQ(w->Statues(), BaseplayViewController::Paused);
    EXPECT_FALSE(w->playView()->image_View()->isHidden()) << "the paused window lost its play circle";
    // The bar's key resumes it.
    capidouble::Reset();
    QTest::mouseClick(s->toolBars()->btnTPlay(), Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_MediaPause"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
    // A start that failed is not tried again by a tap in full screen.
    deliver(w->getRealPlayModel(), 5501, {.param1 = -11200});
    ASSERT_EQ(w->Statues(), BaseplayViewController::Stopped);
    tapSendsNothing("failed");
}

} // namespace
