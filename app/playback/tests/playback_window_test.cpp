// The playback window, its chrome and the playback screen over the recording double, in
// virtual time: the player model's start record, the toolbar actions, the delayed stop,
// pause-on-cover, the toolbar and speed strip, the date panel, the pager's layouts and the
// screen's placing of sources, date change, selection and speed rules.
#include <gtest/gtest.h>
#include <functional>
#include <QApplication>
#include <QCalendarWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/PlayBackControl.h"
#include "playback/MyProgressView.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlaybackChrome.h"
#include "playback/PlaybackModel.h"
#include "playback/PlbaBackScrollView.h"
#include "playback/ProgressBackView.h"
#include "playback/RecordMap.h"
#include "shell/BackgroundWork.h"
#include "shell/AppPaths.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/NotificationCenter.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/Orientation.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/ChannelToast.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

int64_t LocalMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

H264_DVR_FINDINFO Query(const capidouble::Call& c) {
    H264_DVR_FINDINFO q{};
    const std::string hex = c.arg(2);
    EXPECT_EQ(hex.size(), 2 * sizeof q);
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof q; i += 2)
        reinterpret_cast<unsigned char*>(&q)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return q;
}

// A day with recordings from 10:00 to 10:59 on channel block 0.
capidouble::Answer DayAnswer() {
    std::string data(sizeof(RECORD_MAP_RESULT), '\0');
    for (int m = 600; m < 660; m += 2) data[8 + m / 2] = char(0x11);
    capidouble::Answer a;
    a.data = data;
    return a;
}

void Pump() {
    for (int i = 0; i < 5; ++i) {
        XMainLoop::RunPending();
        QApplication::processEvents();
        // Index writes run off the GUI thread; their results come back on the next turn.
        BackgroundWork::WaitForIdle();
    }
    QApplication::processEvents();
}

void CloseAlerts() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

QMessageBox* OpenAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

class FakeCapability : public PlaybackCapability {
public:
    static inline int asked = 0;
    static inline bool support = true;
    void setDeviceMac(const QString&) override {}
    void setChannel(int) override {}
    void getCapability() override { ++asked; }
    bool SupportIntelligentPlayBack() const override { return support; }
};

class FixedOrientation : public IOrientationProvider {
public:
    int value = Portrait;
    Orientation orientation() override { return (Orientation)value; }
};

class Base : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        SettingsStore::resetStandard();
        capidouble::Reset();
        MediaPlayerModel::resetCacheForTests();
        SetTimerHost(&timers);
        timers.setWallMs(LocalMs(2017, 5, 1, 10, 20, 30));
        ProgressHUD::instance().dismiss();
        FakeCapability::asked = 0;
        FakeCapability::support = true;
        PlaybackCapability::setMaker([] { return std::make_unique<FakeCapability>(); });
    }
    void TearDown() override {
        CloseAlerts();
        ProgressHUD::instance().dismiss();
        PlaybackCapability::setMaker(nullptr);
        SetOrientationProvider(nullptr);
        MediaPlayerModel::resetCacheForTests();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    QTemporaryDir home;
    ManualTimerHost timers;
};

// ---- window controller ----

class ControlTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        c = std::make_unique<PlayBackControl>(1);
        c->setDeviceMac(QStringLiteral("SN0001"));
        c->setChannel(2);
    }
    void TearDown() override {
        c.reset();
        Base::TearDown();
    }
    // Searches 2017-05-01 and answers with a day of recordings: the playback starts.
    void Play() {
        capidouble::Script(5102, DayAnswer());
        c->searchByTime(QDateTime(QDate(2017, 5, 1), QTime(9, 0)));
        Pump();
        ASSERT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1);
    }
    void FirstPicture() {
        capidouble::Deliver(c->basePlay()->model()->msgHandle(), 5517, 0, {});
        Pump();
    }
    std::unique_ptr<PlayBackControl> c;
};

// A start the device refused: the window says the device's words; a seek then cannot be asked of
// a player that is gone, and the busy look ends at once, the refusal's words standing. One the
// player can be asked shows the busy look until its answer; a refused seek's answer ends it with
// the device's words.
TEST_F(ControlTest, ARefusedStartOrSeekEndsTheBusyLookWithTheDevicesWords) {
    Play();
    PlayBackWindow* w = c->basePlay();
    capidouble::Deliver(w->model()->msgHandle(), 5501, 0, {.param1 = -11307});
    Pump();
    EXPECT_EQ(w->Statues(), PlayBackWindow::Stopped);
    const QString refusal = w->playView()->label_Disconnected()->property("fullText").toString();
    EXPECT_EQ(refusal, ResultWords::of(-11307));
    capidouble::SetReturn("TESK_MediaSeekToTime", -1);
    c->seekToTime(10 * 3600);
    Pump();
    EXPECT_FALSE(w->playView()->isAnimating()) << "busy while nothing was asked";
    EXPECT_EQ(w->playView()->label_Disconnected()->property("fullText").toString(), refusal);
    capidouble::SetReturn("TESK_MediaSeekToTime", 0);
    c->seekToTime(10 * 3600);
    EXPECT_TRUE(w->playView()->isAnimating()) << "a seek on its way";
    capidouble::Deliver(w->model()->msgHandle(), 5511, 0, {.param1 = -11307});
    Pump();
    EXPECT_FALSE(w->playView()->isAnimating());
    EXPECT_EQ(w->playView()->label_Disconnected()->property("fullText").toString(),
              ResultWords::seekOutcome(-11307, PlayBackWindow::kStateNoRecord));
}

TEST_F(ControlTest, DayIsPlayedAsOneTimeLine) {
    Play();
    const capidouble::Call call = capidouble::Last("TESK_MediaPlayByFile");
    EXPECT_EQ(call.arg(1), "SN0001");
    const H264_DVR_FINDINFO q = Query(call);
    EXPECT_EQ(q.nChannelN0, 2);
    EXPECT_EQ(q.nFileType, 0);
    EXPECT_EQ(q.startTime.dwYear, 2017);
    EXPECT_EQ(q.startTime.dwMonth, 5);
    EXPECT_EQ(q.startTime.dwDay, 1);
    EXPECT_EQ(q.startTime.dwHour + q.startTime.dwMinute + q.startTime.dwSecond, 0);
    EXPECT_EQ(q.endTime.dwDay, 1);
    EXPECT_EQ(q.endTime.dwHour, 23);
    EXPECT_EQ(q.endTime.dwMinute, 59);
    EXPECT_EQ(q.endTime.dwSecond, 59);
    EXPECT_EQ(q.szFileName[0], 0);
    EXPECT_EQ(q.hWnd, nullptr);
    EXPECT_EQ(q.StreamType, 0);
    EXPECT_GT(c->playHandle(), 0);
    EXPECT_EQ(c->playHandle(), c->basePlay()->model()->player());
    EXPECT_EQ(c->toolbarControl()->playHandle(), c->playHandle());
}

TEST_F(ControlTest, SecondStartKeepsTheNewDayAndANewHandle) {
    Play();
    const int first = c->playHandle();
    PlaybackModel* m = c->basePlay()->model();
    H264_DVR_FINDINFO q{};
    q.startTime.dwDay = 7;
    const int second = m->start(&q);
    EXPECT_NE(second, first);
    EXPECT_EQ(m->Info().startTime.dwDay, 7);
    // The replaced player is ended, not left streaming.
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(first));
}

// The requests made of the SDK: reading a player's plan (an attribute) asks nothing of anyone.
size_t Requests() {
    size_t n = 0;
    for (const capidouble::Call& c : capidouble::Calls()) n += c.name != "TESK_GetAttr";
    return n;
}

TEST_F(ControlTest, SpeedIndexToLevel) {
    Play();
    FirstPicture();
    const struct { int index; const char* level; } cases[] = {{0, "-3"}, {3, "0"}, {6, "3"}};
    for (auto& k : cases) {
        c->toolbarChangeSpeed(k.index);
        EXPECT_EQ(capidouble::Last("TESK_MediaSetPlaySpeed").arg(1), k.level) << k.index;
    }
    const int before = capidouble::Count("TESK_MediaSetPlaySpeed");
    c->toolbarChangeSpeed(7);
    c->toolbarChangeSpeed(-1);
    EXPECT_EQ(capidouble::Count("TESK_MediaSetPlaySpeed"), before);
    const size_t calls = Requests();
    c->toolbarEvent(3);
    EXPECT_EQ(Requests(), calls);
}

TEST_F(ControlTest, RecordTapsAlternateAndFailedStartStartsAgain) {
    Play();
    FirstPicture();
    c->toolbarEvent(5);
    ASSERT_EQ(capidouble::Count("TESK_MediaStartRecord"), 1);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.mp4"));
    EXPECT_EQ(c->toolbarControl()->recordMode(), 1);
    c->toolbarEvent(5);
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    c->toolbarEvent(5);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 2);
    // The device refuses: the next tap starts again instead of stopping.
    capidouble::Answer refused;
    refused.param1 = -1;
    capidouble::Deliver(c->basePlay()->model()->msgHandle(), 5505, 0, refused);
    Pump();
    EXPECT_EQ(c->toolbarControl()->recordMode(), 0);
    c->toolbarEvent(5);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 3);
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
}

TEST_F(ControlTest, FisheyeRecordingsAreRaw) {
    PlayToolbarControl t;
    t.setPlayHandle(9);
    t.setIsYuv(true);
    t.toolbarEvent(5);
    EXPECT_EQ(QString::fromStdString(capidouble::Last("TESK_MediaStartRecord").arg(1)),
              ZQPaths::getVideoPath() + QStringLiteral("/2017-05-01 10:20:30.fvideo"));
}

TEST_F(ControlTest, StoppedRecordingIsListedOnceAndInOrder) {
    Play();
    FirstPicture();
    const int receiver = c->basePlay()->model()->msgHandle();
    auto stopWith = [&](int result, const std::string& path) {
        capidouble::Answer a;
        a.param1 = result;
        a.str = path;
        capidouble::Deliver(receiver, 5506, 0, a);
        Pump();
    };
    stopWith(0, "/v/a.mp4");
    EXPECT_EQ(PlistFile::read(ZQPaths::movieFilePath()).toList(), QVariantList{QStringLiteral("/v/a.mp4")});
    ASSERT_TRUE(PlistFile::write(ZQPaths::movieFilePath(), QVariantList{QStringLiteral("/v/1.mp4"), QStringLiteral("/v/2.mp4")}));
    stopWith(0, "/v/3.mp4");
    stopWith(-1, "/v/4.mp4");
    EXPECT_EQ(PlistFile::read(ZQPaths::movieFilePath()).toList(),
              (QVariantList{QStringLiteral("/v/1.mp4"), QStringLiteral("/v/2.mp4"), QStringLiteral("/v/3.mp4")}));
}

TEST_F(ControlTest, ToolbarNeedsAPlayingPictureAndAHandle) {
    Play();
    const size_t calls = Requests();
    for (int tag = 1; tag <= 5; ++tag) {
        ProgressHUD::instance().dismiss();
        c->toolbarEvent(tag);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Invalid_Operation")) << tag;
    }
    EXPECT_EQ(Requests(), calls);
    FirstPicture();
    ProgressHUD::instance().dismiss();
    c->toolbarControl()->setPlayHandle(0);
    const size_t after = Requests();
    for (int tag = 1; tag <= 5; ++tag) c->toolbarEvent(tag);
    EXPECT_EQ(Requests(), after);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // The stop key frees the window all the same.
    timers.advance(PlayBackControl::kStopDelayMs + 50);
    EXPECT_TRUE(c->deviceMac().isNull()) << "the stop key freed nothing without the tool bar's handle";
    EXPECT_EQ(c->basePlay()->Statues(), PlayBackWindow::Stopped);
}

TEST_F(ControlTest, IntelligentPlaybackToggleIsAddedOnceAndSwitches) {
    Play();
    c->getCapability();
    EXPECT_EQ(FakeCapability::asked, 1);
    ASSERT_EQ(c->basePlay()->intelPlayBack(), nullptr);
    c->capabControl()->onResult();
    QPushButton* toggle = c->basePlay()->intelPlayBack();
    ASSERT_NE(toggle, nullptr);
    c->capabControl()->onResult();
    EXPECT_EQ(c->basePlay()->intelPlayBack(), toggle);
    EXPECT_EQ(c->basePlay()->playView()->findChildren<QPushButton*>(QStringLiteral("intelPlayBack")).size(), 1);
    EXPECT_FALSE(c->checkIntelPlayType());
    toggle->click();
    EXPECT_TRUE(c->checkIntelPlayType());
    toggle->click();
    const auto calls = capidouble::CallsNamed("TESK_MediaSetIntelPlay");
    ASSERT_EQ(calls.size(), 2u);
    const std::string h = std::to_string(c->playHandle());
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{h, "ALLALARM", "8"}));
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{h, "", "8"}));
}

TEST_F(ControlTest, UnsupportedDeviceGetsNoToggle) {
    FakeCapability::support = false;
    Play();
    c->capabControl()->onResult();
    EXPECT_EQ(c->basePlay()->intelPlayBack(), nullptr);
}

TEST_F(ControlTest, StopFreesTheWindowAfter100ms) {
    Play();
    FirstPicture();
    c->stopPlayBack();
    timers.advance(50);
    EXPECT_FALSE(c->deviceMac().isNull());
    timers.advance(100);
    EXPECT_TRUE(c->deviceMac().isNull());
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_EQ(c->basePlay()->Statues(), PlayBackWindow::Stopped);
}

TEST_F(ControlTest, FirstPictureMakesTheWindowPauseWhenCovered) {
    Play();
    EXPECT_EQ(c->shouldPlay(), 0);
    FirstPicture();
    EXPECT_EQ(c->shouldPlay(), 2);
    c->viewDisappearAndPause();
    EXPECT_EQ(c->shouldPlay(), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "1");
    c->viewAppearAndResume();
    EXPECT_EQ(c->shouldPlay(), 2);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
    c->toolbarEvent(1);
    EXPECT_EQ(c->shouldPlay(), 0);
    timers.advance(150);
    EXPECT_TRUE(c->deviceMac().isNull());
}

TEST_F(ControlTest, SoundOffReportsEvenWhenAlreadyOff) {
    struct Rec : playBackControlDelegate {
        std::vector<int> modes;
        void ToolbarControlVoiceDelegate(int m) override { modes.push_back(m); }
    } rec;
    c->setDelegate(&rec);
    c->toolbarControl()->setPlayHandle(4);
    c->toolbarControl()->stopVoice();
    EXPECT_EQ(capidouble::Count("TESK_MediaSetSound"), 0);
    c->toolbarControl()->startVoice();
    c->toolbarControl()->stopVoice();
    EXPECT_EQ(rec.modes, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(capidouble::Count("TESK_MediaSetSound"), 2);
}

TEST_F(ControlTest, EmptyDayShowsThePausedLook) {
    capidouble::Answer none;
    none.param1 = -1;
    capidouble::Script(5102, none);
    c->searchByTime(QDateTime(QDate(2017, 5, 1), QTime(9, 0)));
    EXPECT_FALSE(c->basePlay()->playView()->image_View()->isVisibleTo(c->basePlay()->playView()));
    Pump();
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 0);
    EXPECT_TRUE(c->basePlay()->playView()->image_View()->isVisibleTo(c->basePlay()->playView()));
    EXPECT_FALSE(c->basePlay()->playView()->isAnimating());
}

// A playback window says what it is doing over the picture: the end of the recording and
// "nothing recorded here" stay until pictures come again.
TEST_F(ControlTest, EveryStateIsShownInWordsOverThePicture) {
    Play();
    PlayBackWindow* w = c->basePlay();
    PlaybackDisplayView* v = w->playView();
    const int rx = w->model()->msgHandle();
    auto deliver = [&](int id, capidouble::Answer a) {
        capidouble::Deliver(rx, id, 0, a);
        Pump();
    };
    auto shown = [&]() -> QString {
        return v->label_Disconnected()->isVisibleTo(v) ? v->label_Disconnected()->text() : QString();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* key;
    } steps[] = {
        {"started", [] {}, "Open_channel_s"},
        {"first picture", [&] { deliver(5517, {}); }, nullptr},
        {"paused", [&] { w->pauseAndResumePlay(1); }, "Play_State_Paused"},
        {"resumed", [&] { w->pauseAndResumePlay(0); }, nullptr},
        {"sought where nothing is", [&] { deliver(5511, {.param1 = -99999}); }, "Play_State_No_Record"},
        {"buffering", [&] { deliver(5516, {}); }, "Play_State_No_Record"},
        {"pictures again", [&] { deliver(5517, {}); }, nullptr},
        {"recording ended", [&] { deliver(5509, {.param1 = 0}); }, "Play_State_Ended"},
        {"paused after the end", [&] { w->pauseAndResumePlay(1); }, "Play_State_Ended"},
        // A seek after the end: the spinner runs, and the end is no longer said under it.
        {"sought after the end", [&] { c->seekToTime(30); }, "Open_channel_s"},
        {"pictures after the seek", [&] { deliver(5517, {}); }, nullptr},
        {"ended again", [&] { deliver(5509, {.param1 = 0}); }, "Play_State_Ended"},
        {"played again", [&] { c->startPlayBack(); }, "Open_channel_s"},
        {"its first picture", [&] { deliver(5517, {}); }, nullptr},
        // The device stopped sending with its link up: said (not a picture that stands as if it
        // played) until the player has its stream again.
        {"no media", [&] { deliver(5523, {}); }, "Play_State_Stream_Stopped"},
        {"buffering while away", [&] { deliver(5516, {}); }, "Play_State_Stream_Stopped"},
        {"the stream back", [&] { deliver(5514, {}); }, "Open_channel_s"},
        {"pictures once back", [&] { deliver(5517, {}); }, nullptr},
        {"device lost", [&] { deliver(5513, {}); }, "EE_DVR_SUB_CONNECT_ERROR"},
        {"stopped", [&] { w->stopPlay(); }, "Play_State_Stopped"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        EXPECT_EQ(w->playStateKey(), QString::fromLatin1(st.key ? st.key : ""));
        EXPECT_EQ(shown(), st.key ? GUI::GUI_TS(st.key) : QString());
    }
    EXPECT_EQ(w->Statues(), PlayBackWindow::Stopped);
}

// A window paused and resumed while it plays at 2x: once the resume is answered (and as its
// play reports come) no busy mark stays over the moving picture.
TEST_F(ControlTest, NoBusyMarkStaysOverAResumedPicture) {
    Play();
    FirstPicture();
    PlayBackWindow* w = c->basePlay();
    auto deliver = [&](int id, capidouble::Answer a) {
        capidouble::Deliver(w->model()->msgHandle(), id, 0, a);
        Pump();
    };
    c->toolbarChangeSpeed(4);
    deliver(5508, {.param1 = 0, .param2 = (int)(LocalMs(2017, 5, 1, 10, 0, 2) / 1000)});
    EXPECT_FALSE(w->playView()->isAnimating()) << "at 2x";
    c->didselectPlayViewEvent();
    Pump();
    deliver(5503, {.param1 = 2});
    EXPECT_FALSE(w->playView()->isAnimating()) << "paused";
    c->didselectPlayViewEvent();
    Pump();
    deliver(5503, {.param1 = 1});
    EXPECT_FALSE(w->playView()->isAnimating()) << "the busy mark stays after the resume";
    EXPECT_FALSE(w->playView()->image_View()->isVisible());
    deliver(5508, {.param1 = 0, .param2 = (int)(LocalMs(2017, 5, 1, 10, 0, 4) / 1000)});
    EXPECT_FALSE(w->playView()->isAnimating()) << "a busy mark over the moving picture";
    EXPECT_EQ(w->Statues(), PlayBackWindow::Playing);
}

// A seek the device or the player refuses says what happened: "No recording at this time" only
// for an answer that means nothing is recorded there (beyond the day's end; the device's "no such
// thing"); a refusal, no answer or a lost link in their own words, never that the day is empty.
TEST_F(ControlTest, ARefusedSeekSaysWhatHappened) {
    struct Case {
        int code;
        QString words;
    };
    const Case cases[] = {
        {EE_PARAM, GUI::GUI_TS("Play_State_No_Record")},
        {EE_NOT_EXIST, GUI::GUI_TS("Play_State_No_Record")},
        {-11300, ResultWords::of(-11300)},    // no permission
        {-10005, ResultWords::of(-10005)},    // no answer in time
        {-11307, ResultWords::of(-11307)},    // the device cannot be reached
        {EE_FAILED, ResultWords::of(EE_FAILED)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        capidouble::Reset();
        Play();
        FirstPicture();
        PlayBackWindow* w = c->basePlay();
        c->seekToTime(3600);
        Pump();
        capidouble::Deliver(w->model()->msgHandle(), 5511, 0, {.param1 = k.code});
        Pump();
        const QString shown = w->playView()->label_Disconnected()->property("fullText").toString();
        EXPECT_EQ(shown, k.words);
        EXPECT_EQ(PlayBackWindow::seekFailureWords(k.code), k.words);
        if (k.words != GUI::GUI_TS("Play_State_No_Record")) EXPECT_NE(shown, GUI::GUI_TS("Play_State_No_Record"));
        EXPECT_FALSE(shown.contains(QString::number(k.code)) && k.code != EE_FAILED) << "a bare number";
        w->stopPlay();
    }
}

// A device that drops its link: the window says the device was lost, and when the SDK has opened
// the playback again after the re-login (buffering, the seek's answer, pictures) it plays on
// without a new start; a device that refuses the stream again says why.
TEST_F(ControlTest, ALostDeviceIsSaidAndThePlaybackGoesOn) {
    Play();
    PlayBackWindow* w = c->basePlay();
    PlaybackDisplayView* v = w->playView();
    const int rx = w->model()->msgHandle();
    auto deliver = [&](int id, capidouble::Answer a) {
        capidouble::Deliver(rx, id, 0, a);
        Pump();
    };
    auto shown = [&]() -> QString {
        return v->label_Disconnected()->isVisibleTo(v) ? v->label_Disconnected()->text() : QString();
    };
    deliver(5517, {});
    ASSERT_EQ(w->Statues(), PlayBackWindow::Playing);
    deliver(5508, {.param1 = 0, .param2 = 1493634000 + 42});
    deliver(5513, {});
    EXPECT_EQ(w->playStateKey(), QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"));
    EXPECT_EQ(shown(), GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"));
    EXPECT_EQ(GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"), "The device disconnected");
    // The session is back and the player asked again from where it was.
    deliver(5516, {});
    EXPECT_EQ(shown(), GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR")) << "lost until the player says the link is back";
    deliver(5511, {.param1 = 0});
    deliver(5514, {});
    EXPECT_EQ(w->playStateKey(), QStringLiteral("Open_channel_s"));
    EXPECT_EQ(w->Statues(), PlayBackWindow::Opening);
    deliver(5517, {});
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(w->Statues(), PlayBackWindow::Playing);
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1) << "no new start from the window";
    // Lost again, and this time the device refuses the stream: the window says why.
    deliver(5513, {});
    deliver(5501, {.param1 = -11301});
    EXPECT_EQ(shown(), ResultWords::of(-11301));
    EXPECT_FALSE(shown().isEmpty());
    EXPECT_NE(w->Statues(), PlayBackWindow::Playing);
}

// A window paused before the device link went (or paused while it was away) stays paused once
// the player says the link is back: it says "Paused", not the loss, the toast goes, and a tap
// resumes the same player (no new start).
TEST_F(ControlTest, APausedPlaybackSaysPausedOnceTheLinkIsBack) {
    for (bool pauseWhileAway : {false, true}) {
        SCOPED_TRACE(pauseWhileAway ? "paused while away" : "paused before the loss");
        capidouble::Reset();
        Play();
        PlayBackWindow* w = c->basePlay();
        auto deliver = [&](int id, capidouble::Answer a) {
            capidouble::Deliver(w->model()->msgHandle(), id, 0, a);
            Pump();
        };
        deliver(5517, {});
        deliver(5508, {.param1 = 0, .param2 = (int)(LocalMs(2017, 5, 1, 10, 12, 34) / 1000)});
        auto pause = [&] {
            c->didselectPlayViewEvent();
            Pump();
            deliver(5503, {.param1 = 2});
        };
        if (!pauseWhileAway) pause();
        deliver(5513, {});
        EXPECT_TRUE(w->linkLost());
        EXPECT_EQ(w->playStateKey(), QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"));
        if (pauseWhileAway) pause();
        EXPECT_EQ(w->Statues(), PlayBackWindow::Paused);
        // The re-open: its buffering, its answer, then the return.
        deliver(5516, {});
        deliver(5511, {.param1 = 0});
        deliver(5514, {});
        EXPECT_FALSE(w->linkLost());
        EXPECT_EQ(w->playStateKey(), QStringLiteral("Play_State_Paused"));
        EXPECT_EQ(w->playView()->label_Disconnected()->property("fullText").toString(), GUI::GUI_TS("Play_State_Paused"));
        EXPECT_EQ(w->Statues(), PlayBackWindow::Paused);
        EXPECT_FALSE(w->playView()->isAnimating()) << "no spinner on a paused window";
        EXPECT_FALSE(ProgressHUD::instance().isShown() &&
                     ProgressHUD::instance().text().contains(GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR")))
            << ProgressHUD::instance().text().toStdString();
        // A tap resumes it.
        c->didselectPlayViewEvent();
        Pump();
        EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
        EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1);
        deliver(5503, {.param1 = 1});
        deliver(5517, {});
        EXPECT_EQ(w->Statues(), PlayBackWindow::Playing);
        EXPECT_EQ(w->playStateKey(), QString());
        w->stopPlay();
    }
}

// A lost device is said in words in the channel's toast, which goes once the window plays again;
// the play key on a window whose playback the loss cut (the device refused it again) starts a
// player that goes on from the old one's plan (its second, a seek not answered, its pause and
// speed: the SDK hands it over), not from the day's start and not from a second of the window's.
TEST_F(ControlTest, ALostPlaybackIsSaidInWordsAndItsPlayKeyGoesOnFromTheSecondReached) {
    Play();
    PlayBackWindow* w = c->basePlay();
    const int first = c->playHandle();
    auto deliver = [&](int id, capidouble::Answer a) {
        capidouble::Deliver(w->model()->msgHandle(), id, 0, a);
        Pump();
    };
    const QString lostToast = ChannelToast::compose({2}, GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"), QStringLiteral(":"));
    deliver(5517, {});
    const int reached = (int)(LocalMs(2017, 5, 1, 10, 12, 34) / 1000);
    deliver(5508, {.param1 = 0, .param2 = reached});
    deliver(5513, {});
    ASSERT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().text().toStdString(), lostToast.toStdString());
    EXPECT_FALSE(ProgressHUD::instance().text().contains(QStringLiteral("11202")));
    // The SDK brings it back: the toast goes with the loss.
    deliver(5516, {});
    deliver(5511, {.param1 = 0});
    deliver(5517, {});
    EXPECT_FALSE(ProgressHUD::instance().isShown()) << ProgressHUD::instance().text().toStdString();
    EXPECT_EQ(capidouble::Count("TESK_MediaSeekToTime"), 0);
    // Lost again; a tap while the device is away pauses the same player (its plan keeps the
    // pause for the re-open), a second resumes it: no new player.
    deliver(5508, {.param1 = 0, .param2 = reached + 60});
    deliver(5513, {});
    ASSERT_NE(w->Statues(), PlayBackWindow::Playing);
    c->didselectPlayViewEvent();
    Pump();
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "1");
    deliver(5503, {.param1 = 2});
    EXPECT_EQ(w->Statues(), PlayBackWindow::Paused);
    EXPECT_EQ(w->playStateKey(), QStringLiteral("EE_DVR_SUB_CONNECT_ERROR")) << "the loss is said until it is over";
    c->didselectPlayViewEvent();
    Pump();
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
    deliver(5503, {.param1 = 1});
    EXPECT_NE(w->Statues(), PlayBackWindow::Playing) << "it plays once the device is back";
    // The device refuses the stream at the re-login: the play key's new player goes on from the
    // old one's plan, which then ends; the window itself seeks nowhere.
    deliver(5501, {.param1 = -11301});
    ASSERT_EQ(w->Statues(), PlayBackWindow::Stopped);
    EXPECT_EQ(w->playView()->label_Disconnected()->property("fullText").toString(), ResultWords::of(-11301));
    const size_t playedBefore = capidouble::Calls().size();
    c->didselectPlayViewEvent();
    Pump();
    // The tap starts the window again and, the model starting, restarts it: each new player goes
    // on from the one before it, which ends.
    int starts = 0;
    std::string last;
    const std::vector<capidouble::Call> calls = capidouble::Calls();
    for (size_t i = playedBefore; i < calls.size(); ++i) {
        const capidouble::Call& call = calls[i];
        if (call.name == "TESK_MediaPlayByFile") ADD_FAILURE() << "a new player without the old one's plan";
        if (call.name != "TESK_MediaPlayByFileFrom") continue;
        if (starts++ == 0) EXPECT_EQ(call.arg(4), std::to_string(first)) << "not the refused player's plan";
        else EXPECT_NE(call.arg(4), last) << "not the plan of the player before";
        last = call.arg(4);
    }
    EXPECT_GE(starts, 1);
    const int now = w->model()->player();
    EXPECT_NE(now, first);
    EXPECT_EQ(c->playHandle(), now);
    bool firstStopped = false;
    for (const capidouble::Call& call : capidouble::Calls())
        firstStopped |= call.name == "TESK_MediaStop" && call.arg(0) == std::to_string(first);
    EXPECT_TRUE(firstStopped) << "the old player is left running";
    EXPECT_EQ(capidouble::Count("TESK_MediaSeekToTime"), 0) << "the window sought a second of its own";
    w->stopPlay();
}

// Windows that play again leave the toast that named them; it goes with the last one, and a
// toast of other words is left alone.
// Windows whose days are empty share one alert: the second and third join the first one's (its
// words name them all, one OK); a report after it closed opens a new one.
TEST_F(ControlTest, EmptyDaysOfSeveralWindowsShareOneAlert) {
    CloseAlerts();
    auto open = [] {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) boxes << b;
        return boxes;
    };
    // Named in the windows' order, whatever order their answers came in.
    for (int window : {4, 2, 3}) ChannelToast::showAlert(window, "Channel_Video_Not_Found", "Channels_Video_Not_Found");
    Pump();
    ASSERT_EQ(open().size(), 1);
    EXPECT_EQ(open()[0]->informativeText(), GUI::GUI_TS("Channels_Video_Not_Found").arg(QStringLiteral("2, 3, 4")));
    EXPECT_EQ(open()[0]->buttons().size(), 1);
    ChannelToast::showAlert(3, "Channel_Video_Not_Found", "Channels_Video_Not_Found");
    EXPECT_EQ(open()[0]->informativeText(), GUI::GUI_TS("Channels_Video_Not_Found").arg(QStringLiteral("2, 3, 4")));
    CloseAlerts();
    // A window that reports again while its own alert is open opens no second one.
    for (int again = 0; again < 2; ++again) ChannelToast::showAlert(1, "Channel_Video_Not_Found", "Channels_Video_Not_Found");
    Pump();
    ASSERT_EQ(open().size(), 1);
    EXPECT_EQ(open()[0]->informativeText(), GUI::GUI_TS("Channel_Video_Not_Found").arg(1));
    CloseAlerts();
}

TEST_F(ControlTest, AChannelThatPlaysAgainLeavesTheToast) {
    const QString lost = GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR"), sep = QStringLiteral(":");
    ProgressHUD& hud = ProgressHUD::instance();
    ChannelToast::showError(3, lost, sep);
    ChannelToast::showError(1, lost, sep);
    EXPECT_EQ(hud.text().toStdString(), ChannelToast::compose({1, 3}, lost, sep).toStdString()) << "in the channels' order";
    ChannelToast::withdraw(1, GUI::GUI_TS("Play_State_Ended"), sep);
    ChannelToast::withdraw(1, lost, QStringLiteral("\n"));
    EXPECT_EQ(hud.text().toStdString(), ChannelToast::compose({1, 3}, lost, sep).toStdString());
    ChannelToast::withdraw(1, lost, sep);
    EXPECT_EQ(hud.text().toStdString(), ChannelToast::compose({3}, lost, sep).toStdString());
    ChannelToast::withdraw(3, lost, sep);
    EXPECT_FALSE(hud.isShown());
    ChannelToast::showError(2, GUI::GUI_TS("Play_State_Ended"), sep);
    ChannelToast::withdraw(2, lost, sep);
    EXPECT_TRUE(hud.isShown());
}

TEST_F(ControlTest, DayWithoutRecordingsSaysSoOnTheWindow) {
    capidouble::Answer none;
    none.data = std::string(sizeof(RECORD_MAP_RESULT), '\0');
    capidouble::Script(5102, none);
    c->searchByTime(QDateTime(QDate(2017, 5, 1), QTime(9, 0)));
    Pump();
    CloseAlerts();
    EXPECT_EQ(c->basePlay()->playStateKey(), "Play_State_No_Record");
    EXPECT_EQ(GUI::GUI_TS("Play_State_No_Record"), "No recording at this time");
}

// Only an answer that lists no recording is an empty day: a search that failed says why on the
// window and in the overlay, never that nothing is recorded.
TEST_F(ControlTest, AFailedSearchSaysWhyOnTheWindow) {
    PlaybackDisplayView* v = c->basePlay()->playView();
    const struct {
        const char* what;
        capidouble::Answer answer;
        QString words;
    } cases[] = {
        {"the login refused", {.param1 = -11301, .str = "Login:-11301;DevId:SN0001;NetType:0"}, "Wrong password"},
        {"no answer", {.param1 = -10005}, "No answer in time"},
        {"an answer the SDK cannot read", {.param1 = -99974}, "The device's reply could not be read"},
        {"an answer without its map", {.param1 = 0}, "Request failed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        capidouble::Script(5102, k.answer);
        c->searchByTime(QDateTime(QDate(2017, 5, 1), QTime(9, 0)));
        Pump();
        EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 0);
        EXPECT_EQ(c->basePlay()->playStateKey(), "Error");
        EXPECT_TRUE(v->label_Disconnected()->isVisibleTo(v));
        EXPECT_EQ(v->label_Disconnected()->property("fullText").toString(), k.words);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        // The overlay names the window (index 1: the second), as the day's texts do.
        EXPECT_EQ(ProgressHUD::instance().text(), "Channel 2:" + k.words);
        EXPECT_EQ(OpenAlert(), nullptr) << "no empty day is said";
        ProgressHUD::instance().dismiss();
    }
}

// ---- toolbar, speed strip, bar, date panel, pager ----

class ChromeTest : public Base {};

TEST_F(ChromeTest, ToolbarButtonsAndTaps) {
    struct Rec : PlayToolbarDelegate {
        std::vector<int> tags;
        void toolbarFunctionSelected(int t) override { tags.push_back(t); }
    } rec;
    PlayToolbar bar;
    bar.setGeometry(0, 0, 320, 60);
    bar.show();
    bar.setDelegate(&rec);
    for (int k = 1; k <= 5; ++k) {
        QAbstractButton* b = bar.button(k);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->geometry().center().x() + 0.5, k * 320.0 / 6, 1.0) << k;
        EXPECT_NEAR(b->geometry().center().y() + 0.5, 30, 1.0) << k;
        EXPECT_EQ(b->width(), k == 5 ? 38 : 44) << k;
        b->click();
    }
    EXPECT_EQ(rec.tags, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Images::shownName(bar.record()), "btn_record.png");
    bar.setUpdate(5, true);
    EXPECT_EQ(Images::shownName(bar.record()), "btn_recording.png");
    bar.setUpdate(2, true);
    EXPECT_EQ(Images::shownName(bar.voice()), "btn_voice_selected.png");
    bar.setUpdate(6, false);
    EXPECT_EQ(Images::shownName(bar.record()), "btn_recording.png");
    EXPECT_EQ(bar.speedBtn()->lab()->text(), "1x");
    EXPECT_EQ(bar.speedBtn()->labelColor(), SpeedButton::highlightColor());
}

TEST_F(ChromeTest, SpeedStripMarksTheTapAndHidesFiveSecondsLater) {
    struct Rec : SpeedSelectDelegate {
        std::vector<int> picks;
        void SpeedSelect(int i) override { picks.push_back(i); }
    } rec;
    QWidget host;
    host.resize(320, 200);
    SpeedSelecteView strip(&host);
    strip.setGeometry(0, 0, 320, 44);
    strip.setDelegate(&rec);
    host.show();
    EXPECT_TRUE(strip.isHidden());
    const QStringList labels{"-8x", "-4x", "-2x", "1x", "2x", "4x", "8x"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(strip.button(i)->lab()->text(), labels[i]);
        EXPECT_NEAR(strip.button(i)->geometry().center().x() + 0.5, 40.0 * (i + 1), 1.0);
        EXPECT_EQ(strip.button(i)->labelColor() == SpeedButton::highlightColor(), i == 3);
    }
    strip.showSpeedView();
    timers.advance(3000);
    strip.button(4)->click();
    EXPECT_EQ(rec.picks, std::vector<int>{4});
    for (int i = 0; i < 7; ++i) EXPECT_EQ(strip.button(i)->labelColor() == SpeedButton::highlightColor(), i == 4) << i;
    timers.advance(4999);
    EXPECT_FALSE(strip.isHidden());
    timers.advance(1);
    EXPECT_TRUE(strip.isHidden());
    strip.showSpeedView();
    EXPECT_FALSE(strip.isHidden());
    strip.showSpeedView();
    EXPECT_TRUE(strip.isHidden());
    strip.button(0)->setSpeedColor(2);
    EXPECT_EQ(strip.button(0)->labelColor(), QColor(Qt::white));
}

class Langs : public ILanguageSource {
public:
    QStringList list;
    QStringList preferredLanguages() override { return list; }
};

TEST_F(ChromeTest, DatePanelLocale) {
    Langs langs;
    SetLanguageSource(&langs);
    const struct { const char* stored; const char* first; const char* locale; } cases[] = {
        {"zh_tw", "en-US", "zh_TW"}, {"auto", "ko-KR", "ko_KR"}, {"auto", "fr-FR", "en_US"},
        {nullptr, "zh-Hans-CN", "zh_CN"}, {"auto", "zh-Hant-TW", "zh_TW"}, {"english", "zh-Hans", "en_US"},
        {"zh_cn", "en", "zh_CN"}, {"ko_kr", "en", "ko_KR"}, {"klingon", "zh-Hans", "en_US"},
        {"auto", "es-MX", "en_US"}, {nullptr, "es-419", "en_US"}, {"auto", "zh-Hant-HK", "zh_TW"}};
    for (auto& k : cases) {
        if (k.stored) SettingsStore::standard().setValue(QStringLiteral("Language_String"), QString::fromLatin1(k.stored));
        else SettingsStore::standard().remove(QStringLiteral("Language_String"));
        langs.list = QStringList{QString::fromLatin1(k.first)};
        EXPECT_EQ(DateSelectView::pickerLocale().name(), QString::fromLatin1(k.locale)) << (k.stored ? k.stored : "-");
    }
    SetLanguageSource(nullptr);
}

TEST_F(ChromeTest, DatePanelRangeCancelAndReopen) {
    struct Rec : DateSelectViewDelegate {
        std::vector<bool> answers;
        void dateSelectedAction(bool b) override { answers.push_back(b); }
    } rec;
    timers.setWallMs(LocalMs(2017, 5, 3, 23, 59, 50));
    DateSelectView panel;
    panel.resize(375, 603);
    panel.setDelegate(&rec);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.property("tag").toInt(), 1002);
    EXPECT_EQ(panel.picker()->minimumDate(), QDate(1970, 1, 1));
    // Left open past midnight: the new day can be chosen when the panel opens.
    timers.advance(20000);
    panel.dateSelectVIewShow();
    EXPECT_EQ(panel.picker()->maximumDate(), QDate(2017, 5, 4));
    panel.picker()->setSelectedDate(QDate(2017, 5, 1));
    panel.confirmSelectedAction();
    EXPECT_EQ(panel.date().date(), QDate(2017, 5, 1));
    panel.dateSelectVIewShow();
    panel.picker()->setSelectedDate(QDate(2017, 4, 2));
    panel.cancelAction();
    EXPECT_EQ(panel.date().date(), QDate(2017, 5, 1));
    EXPECT_TRUE(panel.isHidden());
    panel.dateSelectVIewShow();
    EXPECT_EQ(panel.picker()->selectedDate(), QDate(2017, 5, 1));
    EXPECT_EQ(rec.answers, (std::vector<bool>{true, false}));
}

TEST_F(ChromeTest, NavigationBarIconAndDate) {
    QWidget screen;
    screen.resize(375, 667);
    PlaybackNavigationBar* bar = PlaybackNavigationBar::initWithPlayBackModel(&screen);
    EXPECT_EQ(bar->btnRight()->text(), "05-01");
    EXPECT_EQ(bar->titleLabel()->text(), GUI::GUI_TS("VideoRemote"));
    bar->setTitleImageV(4);
    EXPECT_TRUE(bar->titleImageHighlighted());
    EXPECT_EQ(Images::shownName(bar->titleImageV()), "btn_four_select.png");
    bar->setTitleImageV(2);
    EXPECT_TRUE(bar->titleImageHighlighted());
    bar->setTitleImageV(1);
    EXPECT_FALSE(bar->titleImageHighlighted());
    EXPECT_EQ(Images::shownName(bar->titleImageV()), "btn_one_select.png");
    // On a narrow window the title shrinks so that its icon ends before the date button.
    screen.show();  // a hidden widget hears its new size only when shown
    for (int w : {375, 320, 1280}) {
        bar->resize(w, 44);
        EXPECT_LT(bar->titleImageV()->geometry().right(), bar->btnRight()->geometry().left()) << w;
        // Apart from the title's last letter, not against it.
        const int textRight = bar->titleLabel()->geometry().center().x() +
                              bar->titleLabel()->fontMetrics().horizontalAdvance(bar->titleLabel()->text()) / 2;
        EXPECT_GE(bar->titleImageV()->geometry().left() - textRight, Points::pt(6)) << w;
        EXPECT_LE(std::abs(bar->titleLabel()->geometry().center().x() - w / 2), 1) << w;
        EXPECT_LE(bar->titleLabel()->fontMetrics().horizontalAdvance(bar->titleLabel()->text()), bar->titleLabel()->width());
    }
}

class PagerTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        SetOrientationProvider(&orient);
        for (int i = 0; i < 4; ++i) controls << new PlayBackControl(i);
    }
    void TearDown() override {
        qDeleteAll(controls);
        Base::TearDown();
    }
    FixedOrientation orient;
    QList<PlayBackControl*> controls;
};

TEST_F(PagerTest, PortraitPageSizes) {
    const struct { double w, h; int pageH; } cases[] = {{320, 568, 256}, {320, 480, 208}};
    for (auto& k : cases) {
        QWidget container;
        PlbaBackScrollView pager(QSizeF(k.w, k.h), &container);
        EXPECT_EQ(pager.selfWidth(), 320);
        EXPECT_EQ(pager.selfHeight(), k.pageH);
        EXPECT_EQ(pager.containerFrame(), QRectF(0, 64, 320, 320 * (k.h > 480 ? 0.8 : 0.65)));
        EXPECT_EQ(container.geometry(), QRect(0, 64, 320, k.pageH));
    }
}

TEST_F(PagerTest, LandscapeTurnsTheContainer) {
    QWidget container;
    PlbaBackScrollView pager(QSizeF(375, 667), &container);
    const struct { int orientation; double rotation; int mode; } cases[] = {
        {IOrientationProvider::LandscapeLeft, 90, 1}, {IOrientationProvider::LandscapeRight, -90, 2}, {5, 0, 0}};
    for (auto& k : cases) {
        orient.value = k.orientation;
        pager.refreshTransform();
        EXPECT_EQ(pager.Mode(), k.mode);
        EXPECT_EQ(pager.containerRotation(), k.rotation);
        EXPECT_EQ(pager.containerCenter(), QPointF(187.5, 333.5));
        if (k.mode) {
            EXPECT_EQ(pager.selfWidth(), 667);
            EXPECT_EQ(pager.selfHeight(), 375);
        } else {
            EXPECT_EQ(pager.selfWidth(), 375);
            EXPECT_EQ(pager.selfHeight(), 300);
        }
    }
}

TEST_F(PagerTest, LayoutsAndPages) {
    QWidget container;
    PlbaBackScrollView pager(QSizeF(320, 568), &container);
    container.show();
    pager.refreshView(controls.mid(0, 3), 4);
    EXPECT_EQ(pager.playNumber(), 1);
    pager.refreshView(controls, 4);
    const QPoint centres[4] = {{80, 64}, {240, 64}, {80, 192}, {240, 192}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(controls[i]->basePlay()->geometry(), QRect(centres[i] - QPoint(80, 64), QSize(160, 128))) << i;
    }
    EXPECT_EQ(pager.content()->width(), 320);
    pager.refreshView(controls, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(controls[i]->basePlay()->geometry(), QRect(320 * i, 0, 320, 256));
    EXPECT_EQ(pager.content()->width(), 1280);
    pager.setContentOffset(QPoint(int(2.6 * 320), 0));
    EXPECT_EQ(pager.getScrollViewOffset(), 2);
    pager.setScrollViewOffset(3);
    EXPECT_EQ(pager.getScrollViewOffset(), 3);
}

// ---- the screen ----

class ScreenTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        ScreenRegistry::registerScreen(ScreenId::SelectDeviceListViewController, [this] {
            ++pickersOpened;
            auto* w = new QWidget();
            w->setObjectName(QStringLiteral("picker"));
            return w;
        });
        nav = std::make_unique<NavigationStack>();
        nav->resize(375, 667);
        nav->setRoot(new QWidget());
        nav->show();
    }
    void TearDown() override {
        nav.reset();
        QApplication::processEvents();
        ScreenRegistry::registerScreen(ScreenId::SelectDeviceListViewController, nullptr);
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        DevPlayInfo::getInstance()->setPlayMode(0);
        Base::TearDown();
    }
    static void SetSources(const std::vector<std::pair<const char*, int>>& items) {
        PlayItemList list;
        for (auto& [d, ch] : items) list << std::make_shared<PlayItem>(QString::fromLatin1(d), ch);
        DevPlayInfo::getInstance()->setPlayMode(1);
        DevPlayInfo::getInstance()->setPlayArray(list);
    }
    void Open(int w = 375, int h = 667) { OpenAnswered(DayAnswer(), w, h); }
    // Opens the screen with every day search answered with `search`.
    void OpenAnswered(const capidouble::Answer& search, int w = 375, int h = 667) {
        capidouble::ScriptAlways(5102, search);
        vc = new PlayBackViewController();
        vc->resize(w, h);
        // The screen is the window: it follows the stack it is on.
        nav->resize(w, h);
        nav->present(vc, false);
        vc->loadViewIfNeeded();
        Pump();
    }
    PlayBackControl* C(int i) { return vc->displayArray()[i]; }
    void FirstPicture(int i) {
        capidouble::Deliver(C(i)->basePlay()->model()->msgHandle(), 5517, 0, {});
        Pump();
    }
    std::unique_ptr<NavigationStack> nav;
    QPointer<PlayBackViewController> vc;
    int pickersOpened = 0;
};

TEST_F(ScreenTest, OpensWithOneSourceInWindowZero) {
    SetSources({{"SN-D", 2}});
    Open();
    EXPECT_EQ(C(0)->deviceMac(), "SN-D");
    EXPECT_EQ(C(0)->channel(), 2);
    EXPECT_TRUE(C(1)->deviceMac().isNull());
    EXPECT_EQ(vc->SC_NUMBER(), 1);
    EXPECT_TRUE(C(0)->basePlay()->playView()->isSelected());
    EXPECT_EQ(C(0)->basePlay()->playView()->borderColor(), QColor(66, 210, 87));
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 1);
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1);
    EXPECT_EQ(FakeCapability::asked, 1);
    // 375 x 667: P = 300.
    EXPECT_EQ(vc->playArea()->geometry(), QRect(0, 64, 375, 300));
    EXPECT_EQ(vc->toolBar()->geometry(), QRect(0, 364, 375, 60));
    EXPECT_EQ(vc->pBackView()->geometry().top(), 424);
    EXPECT_EQ(vc->pBackView()->height(), 667 - 64 - 300 - 60);
    EXPECT_EQ(vc->speedView()->geometry(), QRect(28, 314, 320, 44));
    EXPECT_EQ(DevPlayInfo::getInstance()->PlayMode(), 1);
}

TEST_F(ScreenTest, SmallScreenPlayArea) {
    SetSources({{"SN-D", 0}});
    Open(320, 480);
    EXPECT_EQ(vc->playArea()->geometry(), QRect(0, 64, 320, 208));
    EXPECT_EQ(vc->toolBar()->geometry(), QRect(0, 272, 320, 60));
}

// The screen is the window: a wide window keeps the picture, the bars and the ruler inside
// it, and every resize lays the screen out again.
TEST_F(ScreenTest, FollowsTheWindowSize) {
    SetSources({{"SN-D", 0}});
    Open();
    const struct { int w, h, p; } sizes[] = {{1280, 800, 800 - 64 - 60 - 184}, {320, 568, 256}, {375, 667, 300}};
    for (const auto& k : sizes) {
        SCOPED_TRACE(k.w);
        nav->resize(k.w, k.h);
        vc->resize(k.w, k.h);
        Pump();
        EXPECT_EQ(vc->playArea()->geometry(), QRect(0, 64, k.w, k.p));
        EXPECT_EQ(vc->playScrollView()->geometry(), QRect(0, 0, k.w, k.p));
        EXPECT_EQ(vc->toolBar()->geometry(), QRect(0, 64 + k.p, k.w, 60));
        EXPECT_EQ(vc->pBackView()->geometry(), QRect(0, 64 + k.p + 60, k.w, k.h - 64 - k.p - 60));
        EXPECT_EQ(vc->navBar()->width(), k.w);
        EXPECT_EQ(vc->dateView()->geometry(), QRect(0, 64, k.w, k.h - 64));
        // The ruler's unit switch stays inside it.
        const QWidget* unit = vc->pBackView()->findChild<QWidget*>(QStringLiteral("control"));
        ASSERT_TRUE(unit);
        EXPECT_TRUE(vc->pBackView()->rect().contains(unit->geometry())) << unit->geometry().y();
    }
}

TEST_F(ScreenTest, PickerResultAddsAWindowAndShowsFour) {
    SetSources({{"SN-D", 2}});
    Open();
    SetSources({{"SN-D", 2}, {"SN-E", 0}});
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlaybackSelectDevice));
    Pump();
    EXPECT_EQ(C(0)->deviceMac(), "SN-D");
    EXPECT_EQ(C(1)->deviceMac(), "SN-E");
    EXPECT_EQ(C(1)->channel(), 0);
    EXPECT_EQ(vc->SC_NUMBER(), 4);
    EXPECT_TRUE(vc->navBar()->titleImageHighlighted());
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
}

// The picker's list is the new choice: a window whose source left it stops, and the new sources
// go to the free windows all together or not at all; when they do not all fit, nothing is
// assigned, the playing windows go on, and every source left out is named by its channel.
TEST_F(ScreenTest, PickerStopsWindowsLeftOutAndPlacesAllOrNone) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int>> picked;
        std::vector<std::pair<const char*, int>> windows;  // what the four windows play after
        QList<int> named;                                   // channels said as not added
    } cases[] = {
        {"three new for three free windows", {{"SN-D", 2}, {"SN-E", 0}, {"SN-E", 1}, {"SN-F", 0}},
         {{"SN-D", 2}, {"SN-E", 0}, {"SN-E", 1}, {"SN-F", 0}}, {}},
        {"four new for three free windows: none", {{"SN-D", 2}, {"SN-E", 0}, {"SN-E", 1}, {"SN-F", 0}, {"SN-G", 5}},
         {{"SN-D", 2}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}, {1, 2, 1, 6}},
        {"nothing new", {{"SN-D", 2}}, {{"SN-D", 2}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgressHUD::instance().dismiss();
        SetSources({{"SN-D", 2}, {"SN-D", 3}});
        Open();
        ASSERT_FALSE(C(1)->deviceMac().isNull());
        // D/2 stays, D/3 left the list.
        SetSources(c.picked);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlaybackSelectDevice));
        Pump();
        timers.advance(PlayBackControl::kStopDelayMs);
        Pump();
        for (int i = 0; i < 4; ++i) {
            if (!c.windows[i].first) {
                EXPECT_TRUE(C(i)->deviceMac().isNull()) << i;
                continue;
            }
            EXPECT_EQ(C(i)->deviceMac(), c.windows[i].first) << i;
            EXPECT_EQ(C(i)->channel(), c.windows[i].second) << i;
        }
        if (c.named.isEmpty()) {
            EXPECT_FALSE(ProgressHUD::instance().isShown() && ProgressHUD::instance().kind() == ProgressHUD::Error);
        } else {
            EXPECT_EQ(ProgressHUD::instance().text(),
                      ChannelToast::compose(c.named, GUI::GUI_TS("Playback_Sources_Dropped").arg(c.named.size()),
                                            QStringLiteral("\n")));
        }
    }
}

// The "+" of a free window adds sources: whatever the picker hands back (it opens with every
// channel of a played device chosen, so a user who keeps only new ones drops the playing one
// from its list), the playing window keeps its source, the new ones fill the free windows from
// the tapped one on, all or none, and those without a window are named.
TEST_F(ScreenTest, PlusAddsBesidePlayingWindowsAndNamesWhatDidNotFit) {
    SetSources({{"SN-D", 0}});
    Open();
    if (vc->SC_NUMBER() != 4) vc->navigationBarEventTitle();
    vc->singleTapAction(1);
    ASSERT_EQ(pickersOpened, 1);
    SetSources({{"SN-D", 1}, {"SN-D", 2}});
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlaybackSelectDevice));
    Pump();
    timers.advance(PlayBackControl::kStopDelayMs);
    Pump();
    const std::pair<const char*, int> want[4] = {{"SN-D", 0}, {"SN-D", 1}, {"SN-D", 2}, {nullptr, 0}};
    for (int i = 0; i < 4; ++i) {
        if (!want[i].first) {
            EXPECT_TRUE(C(i)->deviceMac().isNull()) << i;
            continue;
        }
        EXPECT_EQ(C(i)->deviceMac(), want[i].first) << i;
        EXPECT_EQ(C(i)->channel(), want[i].second) << i;
    }
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0) << "a playing window was stopped";
    EXPECT_FALSE(ProgressHUD::instance().isShown() &&
                 ProgressHUD::instance().text().contains(GUI::GUI_TS("Playback_Sources_Dropped").arg(1)));

    // From the last free window: two more channels for one window: all or none, so none; both
    // are named, and a later day still places every window's source.
    vc->singleTapAction(3);
    SetSources({{"SN-E", 4}, {"SN-E", 6}});
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlaybackSelectDevice));
    Pump();
    EXPECT_TRUE(C(3)->deviceMac().isNull());
    EXPECT_EQ(C(0)->channel(), 0);
    EXPECT_EQ(ProgressHUD::instance().text(),
              ChannelToast::compose({5, 7}, GUI::GUI_TS("Playback_Sources_Dropped").arg(2), QStringLiteral("\n")));
}

TEST_F(ScreenTest, ChoosingAnotherDayRestartsEveryWindow) {
    SetSources({{"SN-D", 2}, {"SN-E", 0}});
    Open();
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
    vc->navigationBarEventRight();
    ASSERT_FALSE(vc->dateView()->isHidden());
    vc->dateView()->cancelAction();
    vc->navigationBarEventRight();
    vc->dateView()->confirmSelectedAction();  // the same day
    timers.advance(200);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    vc->navigationBarEventRight();
    vc->dateView()->picker()->setSelectedDate(QDate(2017, 4, 30));
    vc->dateView()->confirmSelectedAction();
    EXPECT_EQ(vc->navBar()->btnRight()->text(), "04-30");
    timers.advance(99);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
    timers.advance(1);
    Pump();
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 2);
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 4);
    EXPECT_EQ(C(0)->deviceMac(), "SN-D");
    EXPECT_EQ(C(1)->deviceMac(), "SN-E");
    EXPECT_EQ(C(0)->playDate().date(), QDate(2017, 4, 30));
    EXPECT_EQ(vc->pBackView()->date(), QDate(2017, 4, 30));
}

// A day without recordings (an all-empty map, or a failed search) leaves nothing of the
// day before on the ruler.
TEST_F(ScreenTest, DayWithoutRecordingsEmptiesTheRuler) {
    auto recorded = [&] {
        int n = 0;
        for (const auto& m : vc->pBackView()->MPView()->dataArray()) n += m.type != 0;
        return n;
    };
    capidouble::Answer emptyDay;
    emptyDay.data = std::string(sizeof(RECORD_MAP_RESULT), '\0');
    capidouble::Answer failed;
    failed.param1 = -1;
    for (const auto& next : {emptyDay, failed}) {
        SetSources({{"SN-D", 2}});
        Open();
        ASSERT_GT(recorded(), 0);
        capidouble::ScriptAlways(5102, next);
        vc->navigationBarEventRight();
        vc->dateView()->picker()->setSelectedDate(QDate(2017, 4, 30));
        vc->dateView()->confirmSelectedAction();
        timers.advance(100);
        Pump();
        CloseAlerts();
        EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
        EXPECT_EQ(recorded(), 0);
        EXPECT_EQ(vc->pBackView()->MPView()->dataArray().size(), 1440u);
        nav->dismiss(vc, false);
        Pump();
        capidouble::Reset();
    }
}

// The Playback screen of a device whose login is refused: every window of the device says the
// refusal (under its picture, and once in the overlay for all of them), not that the day has no
// recordings.
TEST_F(ScreenTest, ARefusedLoginIsSaidNotAnEmptyDay) {
    SetSources({{"SN-D", 0}, {"SN-D", 1}});
    OpenAnswered({.param1 = -11301, .str = "Login:-11301;DevId:SN-D;NetType:0"});
    EXPECT_EQ(capidouble::Count("TESK_DevFindFile"), 2);
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PlaybackDisplayView* v = C(i)->basePlay()->playView();
        EXPECT_TRUE(v->label_Disconnected()->isVisibleTo(v));
        EXPECT_EQ(v->label_Disconnected()->property("fullText").toString(), "Wrong password");
    }
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), "Channel 1, 2:Wrong password");
    EXPECT_EQ(OpenAlert(), nullptr);
    EXPECT_FALSE(ProgressHUD::instance().text().contains(GUI::GUI_TS("Video_Not_Found")));
}

TEST_F(ScreenTest, ToolbarTagsReachTheSelectedWindowOnly) {
    SetSources({{"SN-D", 2}, {"SN-E", 0}});
    Open();
    FirstPicture(0);
    FirstPicture(1);
    vc->toolbarFunctionSelected(3);
    EXPECT_FALSE(vc->speedView()->isHidden());
    vc->toolbarFunctionSelected(3);
    EXPECT_TRUE(vc->speedView()->isHidden());
    for (int tag : {2, 4, 5}) vc->toolbarFunctionSelected(tag);
    const std::string h0 = std::to_string(C(0)->playHandle());
    for (const char* name : {"TESK_MediaSetSound", "TESK_MediaSnapImage", "TESK_MediaStartRecord"}) {
        ASSERT_EQ(capidouble::Count(name), 1) << name;
        EXPECT_EQ(capidouble::Last(name).arg(0), h0) << name;
    }
    vc->toolbarFunctionSelected(1);
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    timers.advance(150);
    EXPECT_TRUE(C(0)->deviceMac().isNull());
    EXPECT_EQ(C(1)->deviceMac(), "SN-E");
}

TEST_F(ScreenTest, SpeedRefusedDuringIntelligentPlaybackAndResetOnNewPlayback) {
    SetSources({{"SN-D", 2}});
    Open();
    FirstPicture(0);
    // The speed shown is the one the player took: its answer, read from its plan.
    auto planAt = [](int speed) {
        TeskResumePlan plan{};
        plan.speed = speed;
        capidouble::SetAttr(ETESK_PLAYER_ATTR_RESUME_PLAN, std::string((const char*)&plan, sizeof plan));
    };
    planAt(0);
    vc->SpeedSelect(4);
    EXPECT_EQ(capidouble::Last("TESK_MediaSetPlaySpeed").arg(1), "1");
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "1x") << "shown before the player took it";
    planAt(1);
    capidouble::Deliver(C(0)->basePlay()->model()->msgHandle(), 5500, 0, {.param1 = 1, .param2 = 2});
    Pump();
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "2x");
    // A speed the player cannot be asked (it is gone) leaves the speed in force on both.
    capidouble::SetReturn("TESK_MediaSetPlaySpeed", -1);
    vc->speedView()->button(5)->click();
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "2x");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(vc->speedView()->button(i)->labelColor() == SpeedButton::highlightColor(), i == 4) << i;
    capidouble::SetReturn("TESK_MediaSetPlaySpeed", 0);
    C(0)->capabControl()->onResult();
    C(0)->basePlay()->intelPlayBack()->click();
    const int speeds = capidouble::Count("TESK_MediaSetPlaySpeed");
    vc->speedView()->button(6)->click();
    EXPECT_EQ(capidouble::Count("TESK_MediaSetPlaySpeed"), speeds);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().text(), QString());
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "2x");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(vc->speedView()->button(i)->labelColor() == SpeedButton::highlightColor(), i == 4) << i;
    // A new playback of the window plays at 1x again (a new plan).
    planAt(0);
    C(0)->startPlayBack();
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "1x");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(vc->speedView()->button(i)->labelColor() == SpeedButton::highlightColor(), i == 3) << i;
}

// A new player that goes on from its predecessor's plan plays at the plan's speed and pause:
// the speed button and the strip show the plan's speed (not 1x), and the window, the model and
// a tap read the plan's pause.
TEST_F(ScreenTest, ANewPlayerShowsThePlansSpeedAndPause) {
    SetSources({{"SN-D", 2}});
    Open();
    FirstPicture(0);
    TeskResumePlan plan{};
    plan.second = (int)(LocalMs(2017, 5, 1, 10, 20, 0) / 1000);
    plan.speed = 1;
    plan.paused = 1;
    capidouble::SetAttr(ETESK_PLAYER_ATTR_RESUME_PLAN, std::string((const char*)&plan, sizeof plan));
    const int old = C(0)->playHandle();
    C(0)->startPlayBack();
    EXPECT_EQ(capidouble::Last("TESK_MediaPlayByFileFrom").arg(4), std::to_string(old));
    EXPECT_EQ(vc->toolBar()->speedBtn()->lab()->text(), "2x");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(vc->speedView()->button(i)->labelColor() == SpeedButton::highlightColor(), i == 4) << i;
    // The start's answers: the plan's pause is told after the start.
    capidouble::Deliver(C(0)->basePlay()->model()->msgHandle(), 5501, 0, {});
    capidouble::Deliver(C(0)->basePlay()->model()->msgHandle(), 5503, 0, {.param1 = 2});
    Pump();
    EXPECT_EQ(C(0)->basePlay()->model()->status(), MediaPlayerModel::StatusPaused);
    EXPECT_EQ(C(0)->basePlay()->Statues(), PlayBackWindow::Paused);
    EXPECT_EQ(C(0)->basePlay()->playStateKey(), "Play_State_Paused");
    EXPECT_FALSE(C(0)->basePlay()->playView()->isAnimating());
    // A tap resumes it (the plan is paused), it starts no other player.
    const int starts = capidouble::Count("TESK_MediaPlayByFileFrom");
    C(0)->didselectPlayViewEvent();
    Pump();
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
    EXPECT_EQ(capidouble::Count("TESK_MediaPlayByFileFrom"), starts);
}

TEST_F(ScreenTest, OnlyTheSelectedWindowMovesTheRuler) {
    SetSources({{"SN-D", 2}, {"SN-E", 0}});
    Open();
    const float before = vc->pBackView()->add();
    const int t = (int)(LocalMs(2017, 5, 1, 10, 30, 0) / 1000);
    vc->mediaPlayerTimeInfo(nullptr, t, 1);
    EXPECT_EQ(vc->pBackView()->add(), before);
    vc->pBackView()->setIfSliding(true);
    vc->mediaPlayerTimeInfo(nullptr, t, 0);
    EXPECT_EQ(vc->pBackView()->add(), before);
    vc->pBackView()->setIfSliding(false);
    vc->mediaPlayerTimeInfo(nullptr, t, 0);
    EXPECT_FLOAT_EQ(vc->pBackView()->add(), 10 * 3600 + 30 * 60);
}

TEST_F(ScreenTest, TapsOnWindows) {
    SetSources({{"SN-D", 2}});
    Open();
    vc->singleTapAction(1);
    EXPECT_EQ(pickersOpened, 1);
    EXPECT_EQ(vc->nSelectIndex(), 0);
    nav->dismiss(nav->top());
    Pump();
    vc->navigationBarEventTitle();
    EXPECT_EQ(vc->SC_NUMBER(), 4);
    vc->doubleTapAction(2);
    EXPECT_EQ(vc->nSelectIndex(), 2);
    EXPECT_EQ(vc->SC_NUMBER(), 1);
    EXPECT_EQ(vc->playScrollView()->getScrollViewOffset(), 2);
    EXPECT_TRUE(C(2)->basePlay()->playView()->isSelected());
    EXPECT_FALSE(C(0)->basePlay()->playView()->isSelected());
}

// With "lightAble" on, the screen asks for full brightness each time it appears; off, it
// leaves the brightness alone.
TEST_F(ScreenTest, FullBrightnessWhenTheSettingAsks) {
    SetSources({{"SN-D", 2}});
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        SettingsStore::standard().setValue(QString::fromLatin1(SettingKeys::kLightAble), on);
        Open();
        EXPECT_EQ(vc->property("brightness").isValid(), on);
        if (on) {
            EXPECT_EQ(vc->property("brightness").toDouble(), 1.0);
            // Covered and shown again: asked again.
            vc->setProperty("brightness", 0.4);
            vc->selectDevicePlayback();
            Pump();
            nav->dismiss(nav->top());
            Pump();
            EXPECT_EQ(vc->property("brightness").toDouble(), 1.0);
        }
        vc->navigationBarEventLeft();
        Pump();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScreenTest, CoveredScreenPausesPlayingWindows) {
    SetSources({{"SN-D", 2}});
    Open();
    FirstPicture(0);
    vc->selectDevicePlayback();
    Pump();
    EXPECT_EQ(C(0)->shouldPlay(), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "1");
    nav->dismiss(nav->top());
    Pump();
    EXPECT_EQ(C(0)->shouldPlay(), 2);
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "0");
}

TEST_F(ScreenTest, LeavingStopsEveryPlayer) {
    SetSources({{"SN-D", 2}, {"SN-E", 1}});
    Open();
    vc->navigationBarEventLeft();
    Pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vc.isNull());
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 2);
    EXPECT_EQ(DevPlayInfo::getInstance()->PlayMode(), 0);
}

TEST_F(ScreenTest, Screenshot) {
    screenshot::UseFixedFont();
    SetSources({{"SN-D", 2}, {"SN-E", 0}});
    Open();
    vc->navigationBarEventTitle();
    Pump();
    EXPECT_TRUE(screenshot::MatchesReference(vc.data(), QStringLiteral(XS_REFERENCE_DIR "/playback_screen.png")));
}

}  // namespace
