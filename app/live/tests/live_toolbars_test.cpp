// The live view's tool bars without the screen: each press comes out as its own signal, the
// states it is told show on the right buttons, the floating bar's idle count and the PTZ keys
// steer (a touch taken away stops the movement), in virtual time.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>
#include "LiveSound.h"
#include "LiveToolBars.h"
#include "SmallViews.h"
#include "testing/CApiDouble.h"
#include "PtzSteering.h"
#include "shell/Images.h"
#include "shell/PageControl.h"
#include "shell/UiTimer.h"

namespace {

class LiveToolBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTimerHost(&timers);
        screen.resize(375, 667);
        bars.buildNavigationBar(375);
        bars.buildToolView();
        bars.buildMenuPages(375, 667, 400, QStringLiteral("english"));
        bars.buildFullScreenBar();
        bars.layout(375, 667, 400);
    }
    void TearDown() override { SetTimerHost(nullptr); }
    QPushButton* button(const char* name) const { return screen.findChild<QPushButton*>(QLatin1String(name)); }

    ManualTimerHost timers;
    QWidget screen;
    std::vector<std::string> sent;
    bool mayHide = true;
    PtzSteering ptz{[this](int c, bool stop) { sent.push_back((stop ? "stop " : "start ") + std::to_string(c)); },
                    [] { return true; }, [] { return QSize(200, 100); }};
    LiveToolBars bars{LiveToolBars::Host{&screen, &ptz, [this] { return mayHide; }}};
};

TEST_F(LiveToolBarsTest, EachPressIsItsOwnSignal) {
    std::vector<std::string> got;
    auto log = [&got](const char* what) { return [&got, what] { got.push_back(what); }; };
    QObject::connect(&bars, &LiveToolBars::backClicked, log("back"));
    QObject::connect(&bars, &LiveToolBars::fullScreenClicked, log("full"));
    QObject::connect(&bars, &LiveToolBars::stopClicked, log("stop"));
    QObject::connect(&bars, &LiveToolBars::soundClicked, log("sound"));
    QObject::connect(&bars, &LiveToolBars::menuClicked, log("menu"));
    QObject::connect(&bars, &LiveToolBars::captureClicked, log("capture"));
    QObject::connect(&bars, &LiveToolBars::recordClicked, log("record"));
    QObject::connect(&bars, &LiveToolBars::talkClicked, log("talk"));
    QObject::connect(&bars, &LiveToolBars::streamClicked, log("stream"));
    QObject::connect(&bars, &LiveToolBars::refreshClicked, log("refresh"));
    QObject::connect(&bars, &LiveToolBars::playbackClicked, log("playback"));
    QObject::connect(&bars, &LiveToolBars::pauseClicked, log("pause"));
    QObject::connect(&bars, &LiveToolBars::flipClicked, log("flip"));
    std::vector<int> splits;
    QObject::connect(&bars, &LiveToolBars::splitClicked, [&](int n, QWidget*) { splits.push_back(n); });
    const struct {
        const char* button;
        const char* signal;
    } cases[] = {{"backButton", "back"},   {"btnFullScreen", "full"}, {"btnPlay", "stop"},         {"btnVoice", "sound"},
                 {"btnMenu", "menu"},      {"btnCapture", "capture"}, {"btnRecord", "record"},     {"btnTalk", "talk"},
                 {"btnDPI", "stream"},     {"btnRefresh", "refresh"}, {"btnPlayback", "playback"}, {"btnTPlay", "pause"},
                 {"btnTVoice", "sound"},   {"btnTCapture", "capture"}, {"btnTRecord", "record"},   {"btnReversal", "flip"}};
    for (const auto& c : cases) {
        got.clear();
        QPushButton* b = button(c.button);
        ASSERT_NE(b, nullptr) << c.button;
        b->click();
        EXPECT_EQ(got, std::vector<std::string>{c.signal}) << c.button;
    }
    for (int n : {1, 4, 9, 16}) bars.splitButton(n)->click();
    EXPECT_EQ(splits, (std::vector<int>{1, 4, 9, 16}));
    // Stop, talk and pause do not stay pressed by themselves: their answers set them.
    EXPECT_FALSE(bars.btnPlay()->isChecked());
    EXPECT_FALSE(bars.btnTalk()->isChecked());
    EXPECT_FALSE(bars.btnTPlay()->isChecked());
}

TEST_F(LiveToolBarsTest, ShowsTheStatesItIsTold) {
    bars.showSplit(9);
    for (int n : {1, 4, 9, 16}) EXPECT_EQ(bars.splitButton(n)->isChecked(), n == 9) << n;
    bars.showSound(true);
    EXPECT_TRUE(bars.btnVoice()->isChecked());
    EXPECT_TRUE(bars.btnTVoice()->isChecked());
    bars.showStream(0);
    EXPECT_EQ(bars.btnDPI()->property("stream").toString(), "HD");
    bars.showStream(1);
    EXPECT_EQ(bars.btnDPI()->property("stream").toString(), "SD");
    auto shown = [](QPushButton* b) { return b->property("imageName").toString(); };
    bars.showRecording(true);
    EXPECT_EQ(shown(bars.btnRecord()), "btn_recording.png");
    EXPECT_EQ(shown(bars.btnTRecord()), "btn_tool_recording.png");
    // The tool bar alone (the selected window changed): the full screen's button stays.
    bars.showRecording(false, false);
    EXPECT_EQ(shown(bars.btnRecord()), "btn_record.png");
    EXPECT_EQ(shown(bars.btnTRecord()), "btn_tool_recording.png");
}

// Nothing schedules the idle tick: the floating bar stays for as long as the full screen is
// on. The tick itself hides it at its fifth call, and only when the host allows.
TEST_F(LiveToolBarsTest, FloatingBarStaysAndItsIdleTickHidesItOnlyWhenAllowed) {
    QWidget background(&screen);
    bars.enterLandscape(&background, 375, 667, true, true, true);
    ASSERT_TRUE(bars.fsTool()->isVisibleTo(&screen));
    EXPECT_TRUE(bars.hdButton()->isChecked());
    EXPECT_EQ(bars.fsTool()->parentWidget(), &background);
    mayHide = true;
    timers.advance(60000);
    EXPECT_TRUE(bars.fsTool()->isVisibleTo(&screen));
    EXPECT_EQ(bars.lastTime(), 0) << "no tick was scheduled";
    mayHide = false;
    for (int i = 0; i < 10; ++i) bars.idleTick();
    EXPECT_TRUE(bars.fsTool()->isVisibleTo(&screen));
    mayHide = true;
    bars.showFullScreenBar();
    for (int i = 0; i < 4; ++i) bars.idleTick();
    EXPECT_TRUE(bars.fsTool()->isVisibleTo(&screen));  // four ticks: 0..3 idle
    bars.idleTick();
    EXPECT_FALSE(bars.fsTool()->isVisibleTo(&screen));
    // Back to portrait: the bar goes home hidden and the count stops.
    bars.leaveLandscape(true, true);
    EXPECT_EQ(bars.fsTool()->parentWidget(), &screen);
    EXPECT_FALSE(bars.btnFull()->isVisibleTo(&background));
    const int idle = bars.lastTime();
    timers.advance(5000);
    EXPECT_EQ(bars.lastTime(), idle);
}

TEST_F(LiveToolBarsTest, SteeringKeysStopWhenTheTouchIsTakenAway) {
    QPushButton* up = bars.ptzPad()->findChild<QPushButton*>(QStringLiteral("ptzUp"));
    ASSERT_NE(up, nullptr);
    emit up->pressed();
    EXPECT_TRUE(ptz.moving());
    QEvent cancel(QEvent::TouchCancel);
    QCoreApplication::sendEvent(up, &cancel);
    EXPECT_FALSE(ptz.moving());
    EXPECT_EQ(sent, (std::vector<std::string>{"start 0", "stop 0"}));
    // The floating pad's keys steer alike, and its key shows and hides it.
    QWidget background(&screen);
    bars.enterLandscape(&background, 375, 667, false, true, false);
    ASSERT_NE(bars.flPTZTool(), nullptr);
    EXPECT_TRUE(bars.flPTZTool()->isHidden());
    bars.btnflPTZ()->click();
    EXPECT_FALSE(bars.flPTZTool()->isHidden());
    sent.clear();
    QPushButton* left = bars.flPTZTool()->findChild<QPushButton*>(QStringLiteral("flLeft"));
    emit left->pressed();
    emit left->released();
    EXPECT_EQ(sent, (std::vector<std::string>{"start 2", "stop 2"}));
}

// The lower panel's pages turn under a finger that starts on a key: a press that goes on
// sideways turns the page and presses nothing (a held steering key lets go), while a plain
// press, or one that wobbles a little, still presses the key.
TEST_F(LiveToolBarsTest, ASwipeThatStartsOnAKeyTurnsThePage) {
    std::vector<int> splits;
    QObject::connect(&bars, &LiveToolBars::splitClicked, [&](int n, QWidget*) { splits.push_back(n); });
    auto drag = [](QWidget* key, int dx) {
        const QPoint from = key->rect().center();
        QTest::mousePress(key, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step) QTest::mouseMove(key, from + QPoint(dx * step / 6, 2));
        QTest::mouseRelease(key, Qt::LeftButton, {}, from + QPoint(dx, 2));
    };
    ASSERT_EQ(bars.pageControl()->currentPage(), 0);
    drag(bars.splitButton(4), -120);
    EXPECT_EQ(bars.menuView()->currentPageIndex(), 1);
    EXPECT_EQ(bars.pageControl()->currentPage(), 1);
    EXPECT_TRUE(splits.empty());
    EXPECT_FALSE(bars.splitButton(4)->isDown());

    QPushButton* up = bars.ptzPad()->findChild<QPushButton*>(QStringLiteral("ptzUp"));
    ASSERT_NE(up, nullptr);
    drag(up, 120);
    EXPECT_EQ(bars.menuView()->currentPageIndex(), 0);
    EXPECT_EQ(bars.pageControl()->currentPage(), 0);
    EXPECT_FALSE(ptz.moving());
    EXPECT_EQ(sent, (std::vector<std::string>{"start 0", "stop 0"}));

    QTest::mouseClick(bars.splitButton(9), Qt::LeftButton);
    drag(bars.splitButton(16), 4);
    EXPECT_EQ(splits, (std::vector<int>{9, 16}));
    EXPECT_EQ(bars.menuView()->currentPageIndex(), 0);
}

// Every key of the full screen's bar, the floating pad and the stream button shows a picture
// and no word or glyph beside it.
TEST_F(LiveToolBarsTest, KeysShowPicturesNotWords) {
    QWidget background(&screen);
    bars.enterLandscape(&background, 375, 667, true, true, false);
    const char* keys[] = {"btnTPlay", "btnTVoice", "btnTCapture", "btnTRecord", "btnReversal", "btnflPTZ",
                          "flUp",     "flDown",    "flLeft",      "flRight",    "flCenter",    "btnDPI"};
    for (const char* name : keys) {
        QPushButton* b = background.findChild<QPushButton*>(QLatin1String(name));
        if (!b) b = button(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().isNull()) << name << " shows no picture (" << Images::shownName(b).toStdString() << ")";
        EXPECT_EQ(b->text(), QString()) << name;
    }
    for (int stream : {0, 1}) {
        bars.showStream(stream);
        EXPECT_EQ(bars.btnDPI()->text(), QString());
        EXPECT_TRUE(Images::shownName(bars.btnDPI()).contains(stream == 1 ? "_SD" : "_HD"));
    }
}

// A held key shows its pressed picture and no grey panel: the page's keys look the same held
// (the pad's picture shows the way); the floating pad's keys show their held picture.
TEST_F(LiveToolBarsTest, HeldKeysShowTheirPressedPicture) {
    screen.show();
    for (const char* name : {"ptzUp", "ptzDown", "ptzLeft", "ptzRight"}) {
        QPushButton* key = bars.ptzPad()->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(key, nullptr) << name;
        const QImage idle = key->grab().toImage();
        key->setDown(true);
        const QImage held = key->grab().toImage();
        key->setDown(false);
        EXPECT_EQ(idle, held) << name << " draws a panel while held";
    }
    QWidget background(&screen);
    bars.enterLandscape(&background, 375, 667, false, true, false);
    bars.btnflPTZ()->click();
    QPushButton* up = bars.flPTZTool()->findChild<QPushButton*>(QStringLiteral("flUp"));
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(Images::shownName(up), "fl_up.png");
    emit up->pressed();
    EXPECT_EQ(Images::shownName(up), "fl_up_selected.png");
    EXPECT_FALSE(up->icon().isNull());
    emit up->released();
    EXPECT_EQ(Images::shownName(up), "fl_up.png");
    // Leaving the one window's full screen takes its stream key and pad along.
    bars.leaveLandscape(true, true);
    EXPECT_FALSE(bars.hdButton()->isVisibleTo(&background));
    EXPECT_FALSE(bars.flPTZTool()->isVisibleTo(&background));
}

TEST_F(LiveToolBarsTest, SoundKeyTurnsTheSelectedWindowsSound) {
    LiveSound sound(&bars, [] { return 42; });
    capidouble::Reset();
    sound.toggle();
    EXPECT_TRUE(sound.on());
    EXPECT_TRUE(bars.btnVoice()->isChecked());
    EXPECT_TRUE(bars.btnTVoice()->isChecked());
    sound.toggle();
    EXPECT_FALSE(sound.on());
    EXPECT_FALSE(bars.btnVoice()->isChecked());
    const auto calls = capidouble::CallsNamed("TESK_MediaSetSound");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arg(0), "42");
    EXPECT_EQ(calls[0].arg(1), "100");
    EXPECT_EQ(calls[1].arg(1), "0");
}

} // namespace
