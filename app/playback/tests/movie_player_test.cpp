// The local movie player's controls over a fake player in virtual time, and the FFmpeg player
// on a recording the SDK made from the simulated device's stream.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "playback/MoviePlayer.h"
#include "playback/SelfMoviePlayViewController.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// Moves its position by rate x elapsed virtual time while playing.
class FakePlayer : public IMoviePlayer {
public:
    double d = 60;
    // The settled position, valid while not playing; during play the position is worked out from
    // anchor, last and rate.
    double pos = 0;
    float rate = 1;
    bool playing = false;
    int64_t last = 0;
    std::vector<std::string> log;
    QString content;
    QWidget widget;
    // The position is taken from the last change, not summed tick by tick.
    void sync() {
        // Runs before playing, rate or position changes, so that the time already played counts at
        // the old rate. Five seconds at rate 1 settle at 5; six more at rate -1 then give -1.
        // Nothing is clamped to 0 or the duration: the screen has to notice both ends itself.
        const int64_t now = TimerHost()->nowMs();
        if (playing) pos = anchor + (now - last) / 1000.0 * rate;
        anchor = pos;
        last = now;
    }
    double anchor = 0;
    // Works out the position without moving the anchor, so the screen may read it on each tick
    // without changing the player.
    double at() const {
        return playing ? anchor + (TimerHost()->nowMs() - last) / 1000.0 * rate : pos;
    }
    bool open(const QString& p) override {
        content = p;
        log.push_back("open " + p.toStdString());
        return true;
    }
    void play() override {
        sync();
        playing = true;
        log.push_back("play");
    }
    void pause() override {
        sync();
        playing = false;
        log.push_back("pause");
    }
    void stop() override {
        sync();
        playing = false;
        // Rewinds but leaves the rate as it was, so a restart at normal speed has to set the rate
        // itself.
        pos = anchor = 0;
        log.push_back("stop");
    }
    double currentPlaybackTime() const override { return at(); }
    void setCurrentPlaybackTime(double s) override {
        // Moves last to now; otherwise a seek during play would add the time since the previous
        // change to the new position.
        sync();
        pos = anchor = s;
    }
    double duration() const override { return d; }
    void setCurrentPlaybackRate(float r) override {
        sync();
        rate = r;
        // Four characters are kept: 1 is logged as "1.00" and -3 as "-3.0".
        log.push_back("rate " + std::to_string(r).substr(0, 4));
    }
    float currentPlaybackRate() const override { return rate; }
    QImage thumbnailAt(double) override { return QImage(); }
    QWidget* view() override { return &widget; }
};

class MovieScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SetTimerHost(&timers);
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        // Installed before the screen exists, since showing it opens the first file. The screen
        // owns the player; fake only points at the one made last and dangles once that player is
        // destroyed.
        MoviePlayer::setMakerForTests([this] {
            auto p = std::make_unique<FakePlayer>();
            fake = p.get();
            return std::unique_ptr<IMoviePlayer>(std::move(p));
        });
        vc = std::make_unique<SelfMoviePlayViewController>();
        vc->setPath("/v/a.mp4");
        vc->setMoviePath({"/v/a.mp4", "/v/b.mp4"});
        vc->setCurrentPlayVideoNum(0);
        vc->show();
    }
    void TearDown() override {
        // The screen and its player go while the timer host they use is still set.
        vc.reset();
        MoviePlayer::setMakerForTests(nullptr);
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
    FakePlayer* fake = nullptr;
    std::unique_ptr<SelfMoviePlayViewController> vc;
};

TEST_F(MovieScreen, PlaysFromAppearingAndTicksTheControls) {
    // In these tests the state is 1 while playing, 2 after a pause and 3 once either end has been
    // reached.
    EXPECT_EQ(vc->playState(), 1);
    EXPECT_TRUE(vc->pauseBtn()->isChecked());
    EXPECT_EQ(fake->log, (std::vector<std::string>{"open /v/a.mp4", "play"}));
    timers.advance(10000);
    EXPECT_EQ(vc->currentTimeLabel()->text(), "00:00:10");
    EXPECT_EQ(vc->totalTimeLabel()->text(), "00:01:00");
    // The tolerance of 0.002 is 0.12 s of the 60 s, room for the interval between two ticks.
    EXPECT_NEAR(vc->sliderValue(), 10.0 / 60, 0.002);
    // 3725 s is 1 * 3600 + 2 * 60 + 5.
    const std::pair<int, const char*> texts[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {59, "00:00:59"}};
    for (const auto& [s, want] : texts) EXPECT_EQ(SelfMoviePlayViewController::translateTimeWithSecond(s), want);
}

TEST_F(MovieScreen, SliderReleaseSeeksAndResumes) {
    vc->touchDown();
    EXPECT_FALSE(fake->playing);
    // Half of the 60 s: releasing the slider has to seek to 30, and the 5 s that pass while it is
    // held must not be added.
    vc->setSliderValue(0.5);
    timers.advance(5000);  // frozen meanwhile
    vc->touchUp();
    EXPECT_NEAR(fake->at(), 30, 1e-6);
    EXPECT_TRUE(fake->playing);
    EXPECT_EQ(vc->playState(), 1);
    timers.advance(100);
    EXPECT_EQ(vc->currentTimeLabel()->text(), "00:00:30");
}

TEST_F(MovieScreen, TheEndFinishesAndPlayStartsOver) {
    timers.advance(60000);
    EXPECT_EQ(vc->playState(), 3);
    EXPECT_FALSE(fake->playing);
    EXPECT_EQ(vc->sliderValue(), 1);
    EXPECT_EQ(vc->currentTimeLabel()->text(), vc->totalTimeLabel()->text());
    // Leaves only the restart in the log, where the order counts: rewind, normal rate, then play.
    fake->log.clear();
    vc->pauserBtnClicked();
    EXPECT_EQ(fake->log, (std::vector<std::string>{"stop", "rate 1.00", "play"}));
    EXPECT_EQ(vc->playState(), 1);
    EXPECT_EQ(vc->playDirection(), 1);
}

TEST_F(MovieScreen, ReverseHoldAndReleaseThenPauseAtZero) {
    timers.advance(5000);
    vc->btnTouchDown(SelfMoviePlayViewController::TagBackward);
    // Holding the key plays backwards at three times the speed; letting go keeps the direction at
    // normal speed. No virtual time passes in between, so the position is still 5 s.
    EXPECT_FLOAT_EQ(fake->rate, -3.0f);
    vc->resetPlayDirection();
    EXPECT_FLOAT_EQ(fake->rate, -1.0f);
    // Pausing and resuming keep backwards play at normal speed.
    vc->pauserBtnClicked();
    EXPECT_EQ(vc->playState(), 2);
    vc->pauserBtnClicked();
    EXPECT_FLOAT_EQ(fake->rate, -1.0f);
    // From 5 s backwards, six seconds run past zero, and the screen has to stop there as it does
    // at the end.
    timers.advance(6000);
    EXPECT_EQ(vc->playState(), 3);
    EXPECT_FALSE(fake->playing);
    vc->btnTouchDown(SelfMoviePlayViewController::TagForward);
    EXPECT_FLOAT_EQ(fake->rate, 3.0f);
}

TEST_F(MovieScreen, NextAndPreviousStepThroughTheListOrSayThereIsNoMore) {
    vc->btnPreviousClicked();
    EXPECT_FALSE(vc->messageView()->isHidden());
    EXPECT_EQ(vc->labelMessage()->text(), GUI::GUI_TS("No_More_Viedo"));
    // The message hides by the screen's own timer, which moves only with this virtual clock.
    timers.advance(1000);
    EXPECT_TRUE(vc->messageView()->isHidden());
    vc->btnNextClicked();
    EXPECT_EQ(fake->content, "/v/b.mp4");
    EXPECT_EQ(vc->currentPlayVideoNum(), 1);
    EXPECT_TRUE(fake->playing);
    vc->btnNextClicked();
    EXPECT_FALSE(vc->messageView()->isHidden());
    // With no further file the current one stays open and plays on.
    EXPECT_EQ(fake->content, "/v/b.mp4");
    EXPECT_TRUE(fake->playing);
}

TEST_F(MovieScreen, UnreadableFileShowsZeros) {
    // The length is read again on the ticks, so dropping it to zero after the opening is enough to
    // show the zeros.
    fake->d = 0;
    timers.advance(300);
    EXPECT_EQ(vc->currentTimeLabel()->text(), "00:00:00");
    EXPECT_EQ(vc->totalTimeLabel()->text(), "00:00:00");
}

// A file the SDK finds damaged (its boxes declare more than it holds) never reaches the
// player's demuxer: no picture, one check of that very file.
TEST_F(MovieScreen, FileRefusedByTheSdkCheckIsNeverOpened) {
    // Clears calls counted earlier, so that the single check below belongs to this thumbnail.
    capidouble::Reset();
    capidouble::SetReturn("TESK_MediaFileCheck", -99997);
    EXPECT_TRUE(MoviePlayer::thumbnail(QStringLiteral("/v/bomb.mp4"), 0).isNull());
    ASSERT_EQ(capidouble::Count("TESK_MediaFileCheck"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaFileCheck").arg(0), "/v/bomb.mp4");
    // The double's state is global; the prepared refusal would otherwise reach later tests.
    capidouble::Reset();
}

TEST_F(MovieScreen, Looks) {
    screenshot::UseFixedFont();
    vc->resize(375, 667);
    // Virtual time stands still after this, so the message cannot hide before the picture is
    // taken.
    timers.advance(12000);
    vc->btnNextClicked();
    vc->btnNextClicked();  // the "no more" message
    EXPECT_TRUE(screenshot::MatchesReference(vc.get(), QStringLiteral(XS_REFERENCE_DIR "/movie_player.png")));
}

} // namespace
