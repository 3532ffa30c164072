// The local fisheye player over the C API double and recording fakes of the VR library, in
// virtual time: opening, times, lens records, pictures, seeking, the play button, leaving.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include "FisheyeFakes.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "VRGLViewController.h"
#include "playback/FishEyeVideoVC.h"
#include "shell/AppPaths.h"
#include "shell/PlayerAdapter.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

using fakes::V;

// The media calls, without the receiver registrations.
std::vector<std::string> Media() {
    // Keeps the order and repeats of the recorded calls, so comparing the result with a list
    // checks their sequence and also that no other media call was made.
    std::vector<std::string> r;
    for (const auto& n : capidouble::Names())
        if (n.find("Receiver") == std::string::npos) r.push_back(n);
    return r;
}

// Each test begins with a fisheye screen already loaded, so the calls made by opening the file are
// in the double's record before the test body runs.
class FisheyePlayer : public ::testing::Test {
protected:
    // The order matters: the timer host and the emptied call record must be in place before the
    // screen exists, and the file name and mode are set before loadViewIfNeeded, which builds the
    // view from them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SetTimerHost(&timers);
        capidouble::Reset();
                ProgressHUD::instance().dismiss();
        vc = std::make_unique<FishEyeVideoVC>();
        vc->setFileName("/data/Video/2017-05-01 10:20:30.fvideo");
        vc->setFisheyephotoOrvideo(1);
        vc->loadViewIfNeeded();
    }
    // The screen goes first, while the timer host and the fakes still exist. Work it left in the
    // main loop then runs here rather than in the next test. The host is unset because it points
    // at a member that dies with the fixture.
    void TearDown() override {
        vc.reset();
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    // Sends one message to the screen's own receiver and drains the main loop, so its effects can
    // be checked as soon as this returns.
    void deliver(int id, capidouble::Answer a = {}) {
        capidouble::Deliver(vc->playerAnswers()->receiver(), id, 0, a);
        XMainLoop::RunPending();
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
    // Declared before vc, so that by reverse destruction order the fakes outlive the screen that
    // uses them.
    fakes::Installed fakes;
    std::unique_ptr<FishEyeVideoVC> vc;
};

TEST_F(FisheyePlayer, OpeningStartsTheLocalPlayerWithSoundAndShowsTheTotal) {
    EXPECT_EQ(Media(), (std::vector<std::string>{"TESK_MediaPlayLocalFile", "TESK_MediaSetSound"}));
    const auto open = capidouble::Last("TESK_MediaPlayLocalFile");
    EXPECT_EQ(open.arg(0), std::to_string(vc->playerAnswers()->receiver()));
    EXPECT_EQ(open.arg(1), "/data/Video/2017-05-01 10:20:30.fvideo");
    EXPECT_EQ(open.arg(2), "(null)");
    EXPECT_EQ(open.seq, 0);
    const auto sound = capidouble::Last("TESK_MediaSetSound");
    EXPECT_EQ(sound.arg(0), std::to_string(vc->player()));
    EXPECT_EQ(sound.arg(1), "100");
    // The whole name (the label shows it smaller or cut where it has no room).
    EXPECT_EQ(vc->titleLabel()->property("fullText").toString(), "2017-05-01 10:20:30.fvideo");
    // 1800 is the maximum the slider holds until a successful start message brings the real
    // length.
    EXPECT_EQ(vc->sliderMaximum(), 1800);
    EXPECT_EQ(vc->playTime()->text(), "00:00");
    EXPECT_EQ(vc->totalTime()->text(), "00:00");
    EXPECT_TRUE(vc->SoftVR()->isHidden());
    EXPECT_EQ(vc->SoftVR()->VRShowMode(), 1);

    // Start and end are equal here, a length of zero, yet the total reads one second and the
    // slider keeps a range of 1.
    deliver(5501, {.param1 = 0, .param2 = 1000, .param3 = 1000});
    EXPECT_EQ(vc->totalTime()->text(), "00:01");
    EXPECT_EQ(vc->sliderMaximum(), 1);
}

TEST_F(FisheyePlayer, AFailedStartShowsAnErrorAndLeavesTheSlider) {
    // A negative param1 means the start failed. The times 5 and 3 that come with it must not reach
    // the slider or the total.
    deliver(5501, {.param1 = -100000, .param2 = 5, .param3 = 3});
    EXPECT_FALSE(ProgressHUD::instance().text().isEmpty());
    EXPECT_EQ(vc->sliderMaximum(), 1800);
    EXPECT_EQ(vc->totalTime()->text(), "00:00");
}

TEST_F(FisheyePlayer, TimeTextsAndPlayReports) {
    // Minutes do not roll over into hours: 7507 s is 125 * 60 + 7, shown as 125:07.
    const std::pair<int, const char*> texts[] = {{0, "00:00"}, {59, "00:59"}, {65, "01:05"}, {600, "10:00"}, {7507, "125:07"}};
    for (const auto& [s, want] : texts) EXPECT_EQ(FishEyeVideoVC::changeSecToTimeText(s), want) << s;
    deliver(5501, {.param1 = 0, .param2 = 100, .param3 = 399});
    // Positions are shown relative to the recording's start: 165 - 100 = 65, which is slider value
    // 65 and text 01:05.
    deliver(5508, {.param1 = 100, .param2 = 165, .param3 = 399});
    EXPECT_EQ(vc->sliderValue(), 65);
    EXPECT_EQ(vc->playTime()->text(), "01:05");
    EXPECT_EQ(capidouble::Count("TESK_MediaSeekToTime"), 0);  // a report is not a seek
}

TEST_F(FisheyePlayer, LensRecordsSetTheVrViewAndShowIt) {
    std::string rec(32, '\0');
    // Byte 9 selects the VR type: 2 gives type 0, and 3 gives type 1 further down.
    rec[9] = 2;
    // Five 16-bit values fill bytes 10 to 19. The negative one shows that they are read as signed.
    const int16_t v[5] = {640, 360, -350, 1280, 720};
    std::memcpy(&rec[10], v, sizeof v);
    V().calls.clear();
    deliver(5526, {.param1 = 32, .param2 = 4, .data = rec});
    EXPECT_FALSE(vc->SoftVR()->isHidden());
    EXPECT_EQ(vc->SoftVR()->VRType(), 0);
    EXPECT_EQ(V().named("SetFecParams"), std::vector<std::string>{"SetFecParams 640 360 -350 1280 720"});
    rec[9] = 3;
    deliver(5526, {.param1 = 32, .param2 = 4, .data = rec});
    EXPECT_EQ(vc->SoftVR()->VRType(), 1);
    // Too short: nothing read, the view still shown.
    vc->SoftVR()->hide();
    V().calls.clear();
    // One byte below the 32 that were accepted above, though the five values themselves would
    // still fit.
    deliver(5526, {.param1 = 31, .param2 = 4, .data = rec.substr(0, 31)});
    EXPECT_TRUE(V().named("SetFecParams").empty());
    EXPECT_FALSE(vc->SoftVR()->isHidden());

    // Kind 3 with model byte 12: pictures to this screen, not drawn.
    capidouble::Reset();
    std::string three(12, '\0');
    three[8] = 12;
    deliver(5526, {.param1 = 12, .param2 = 3, .data = three});
    const auto attrs = capidouble::CallsNamed("TESK_SetIntAttr");
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].arg(1), "10014");
    EXPECT_EQ(attrs[0].arg(2), std::to_string(vc->playerAnswers()->receiver()));
    EXPECT_EQ(attrs[1].arg(1), "10015");
    EXPECT_EQ(attrs[1].arg(2), "0");
    EXPECT_EQ(vc->Hardandsofts(), 3);
    // A kind-3 record too short to hold its model byte reads nothing.
    capidouble::Reset();
    // Eight bytes end at index 7, just before the model byte at index 8.
    deliver(5526, {.param1 = 8, .param2 = 3, .data = three.substr(0, 8)});
    EXPECT_EQ(capidouble::Count("TESK_SetIntAttr"), 0);
}

TEST_F(FisheyePlayer, OnlyWholeEvenPicturesAreQueued) {
    // An 8x8 picture needs 8 * 8 * 3 / 2 = 96 bytes, so 95 is one short. The other rows have
    // enough bytes and are refused for their size alone: zero, odd or negative.
    const struct {
        int length, w, h;
        bool queued;
    } cases[] = {{96, 8, 8, true}, {95, 8, 8, false}, {96, 0, 8, false}, {200, 7, 8, false}, {200, 8, -8, false}};
    for (const auto& c : cases) {
        // The queue carries over from row to row, so growth is compared rather than an absolute
        // count.
        const size_t before = vc->SoftVR()->queued();
        deliver(5524, {.param1 = c.length, .param2 = c.w, .param3 = c.h, .data = std::string(size_t(std::max(c.length, 1)), 'y')});
        EXPECT_EQ(vc->SoftVR()->queued() > before, c.queued) << c.length << " " << c.w << "x" << c.h;
    }
}

TEST_F(FisheyePlayer, SeekingPlayButtonAndLeaving) {
    deliver(5501, {.param1 = 0, .param2 = 0, .param3 = 59});
    // The fraction is dropped, not rounded: 12.9 seeks to second 12 and shows 00:12.
    vc->sliderAction(12.9);
    auto seek = capidouble::Last("TESK_MediaSeekToTime");
    // Kept because the replay below opens another player, and the stop must go to this one.
    const std::string first = std::to_string(vc->player());
    EXPECT_EQ(seek.arg(0), first);
    EXPECT_EQ(seek.arg(1), "12");
    EXPECT_EQ(seek.arg(2), "0");
    EXPECT_EQ(vc->playTime()->text(), "00:12");

    // Playing -> paused -> playing: toggles only.
    capidouble::Reset();
    vc->playBtn()->click();
    EXPECT_TRUE(vc->playBtn()->isChecked());
    EXPECT_TRUE(vc->isPause());
    vc->playBtn()->click();
    EXPECT_FALSE(vc->isPause());
    // Pausing and resuming send the same call with -1, so the screen's own pause state must change
    // in step with each press.
    EXPECT_EQ(Media(), (std::vector<std::string>{"TESK_MediaPause", "TESK_MediaPause"}));
    EXPECT_EQ(capidouble::Last("TESK_MediaPause").arg(1), "-1");

    // Ended: the next press stops the old player and opens a new one.
    deliver(5509);
    // After the end the button looks as it does when paused, but a press now reopens the file
    // instead of toggling.
    EXPECT_TRUE(vc->playBtn()->isChecked());
    EXPECT_EQ(vc->playTime()->text(), "00:00");
    EXPECT_EQ(vc->sliderValue(), 0);
    capidouble::Reset();
    vc->playBtn()->click();
    EXPECT_EQ(Media(), (std::vector<std::string>{"TESK_MediaStop", "TESK_MediaPlayLocalFile", "TESK_MediaSetSound"}));
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), first);
    EXPECT_FALSE(vc->playBtn()->isChecked());
    const std::string second = std::to_string(vc->player());

    capidouble::Reset();
    vc.reset();
    // Leaving mutes the sound before it stops the player, and the stop goes to the reopened
    // player, not the first.
    EXPECT_EQ(Media(), (std::vector<std::string>{"TESK_MediaSetSound", "TESK_MediaStop"}));
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "0");
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), second);
}

TEST_F(FisheyePlayer, SnapshotModeHasNoToolBarAndDoubleTapStillSteps) {
    FishEyeVideoVC snap;
    snap.setFileName("/data/Photo/x.jpg");
    snap.setFisheyephotoOrvideo(2);
    snap.loadViewIfNeeded();
    EXPECT_TRUE(snap.toolView()->isHidden());
    // Cleared after loading, so the single SetShape checked below can come only from the double
    // tap.
    V().calls.clear();
    snap.doubleTapAction();
    EXPECT_EQ(V().named("SetShape"), std::vector<std::string>{"SetShape 5"});
}

TEST_F(FisheyePlayer, Looks) {
    // The picture is compared with a stored reference, so the font and the widget size are fixed
    // before anything is rendered.
    screenshot::UseFixedFont();
    vc->resize(667, 375);
    deliver(5501, {.param1 = 0, .param2 = 0, .param3 = 299});
    // Puts the play time at 01:05, so the reference shows a slider that has moved off its start.
    deliver(5508, {.param1 = 0, .param2 = 65, .param3 = 299});
    EXPECT_TRUE(screenshot::MatchesReference(vc.get(), QStringLiteral(XS_REFERENCE_DIR "/fisheye_player.png")));
}

} // namespace
