// Snapshots and recordings without the screen: three windows whose states the test sets, the
// recording double of the C API, virtual time.
#include <gtest/gtest.h>
#include <QDir>
#include <array>
#include <string>
#include <vector>
#include "LiveCapture.h"
#include "LiveFixture.h"
#include "shell/GUI.h"
#include "shell/ZQPaths.h"

namespace {

// Drives LiveCapture through its host callbacks and checks what it sends, returns and announces. A
// key press or a stop goes out as a TESK call; the test then hands in the result itself through
// startAnswer or stopAnswer. The host's last callback logs each announced change in shown and
// writes it back into w. LiveCapture reads its window states from there again, so an answer has to
// follow its call before the next step can build on it.
class LiveCaptureTest : public LiveFixture {
protected:
    struct Window {
        int handle = 0;
        bool recording = false;
        bool playing = true;
        bool fisheye = false;
    };
    // Only the handles are given, so each window starts out playing, not recording and without
    // fisheye. The handles differ from the indexes 0 to 2, which lets a test tell whether a call
    // got the handle or the index.
    std::array<Window, 3> w{{{11}, {12}, {13}}};
    int selected = 0;
    bool blocked = false;
    int presses = 0;
    std::vector<std::pair<bool, int>> shown;
    // Declared last: the callbacks reach into the members above, which are therefore built before
    // capture and destroyed after it.
    LiveCapture capture{LiveCapture::Host{[] { return 3; }, [this] { return selected; },
                                          [this](int k) { return w[size_t(k)].handle; },
                                          [this](int k) { return w[size_t(k)].recording; },
                                          [this](int k) { return w[size_t(k)].playing; },
                                          [this](int k) { return w[size_t(k)].fisheye; }, [this] { return blocked; },
                                          [this] { presses++; },
                                          [this](bool on, int k) {
                                              shown.emplace_back(on, k);
                                              // Without this write the recording callback would
                                              // keep giving the old state, and the roll would find
                                              // no window to restart.
                                              w[size_t(k)].recording = on;
                                          }}};
    static std::string started(size_t i) { return capidouble::CallsNamed("TESK_MediaStartRecord").at(i).arg(1); }
};

TEST_F(LiveCaptureTest, RecordKeyStartsStopsAndTheRollTakesOnlyRecordingWindows) {
    capidouble::Reset();
    capture.toggleRecord();
    selected = 2;
    w[2].fisheye = true;
    capture.toggleRecord();
    ASSERT_EQ(capidouble::Count("TESK_MediaStartRecord"), 2);
    EXPECT_EQ(capidouble::CallsNamed("TESK_MediaStartRecord")[0].arg(0), "11");
    EXPECT_NE(started(0), started(1));  // one second, two windows: two names
    EXPECT_EQ(QString::fromStdString(started(1)).endsWith(".fvideo"), true);
    EXPECT_EQ(presses, 2);
    // Code 0 accepts the start, with the window's index and the file name from its own call. After
    // both answers w[0] and w[2] are recording and w[1] is not.
    capture.startAnswer(0, 0, QString::fromStdString(started(0)));
    capture.startAnswer(0, 2, QString::fromStdString(started(1)));
    EXPECT_EQ(shown, (std::vector<std::pair<bool, int>>{{true, 0}, {true, 2}}));
    EXPECT_TRUE(capture.timerRunning());

    capidouble::Reset();
    // One minute brings one new start for each recording window. The calls were cleared just
    // before, so the two found are the roll's own, for handles 11 and 13 but not 12.
    timers.advance(60000);
    const auto rolled = capidouble::CallsNamed("TESK_MediaStartRecord");
    ASSERT_EQ(rolled.size(), 2u);
    EXPECT_EQ(rolled[0].arg(0), "11");
    EXPECT_EQ(rolled[1].arg(0), "13");

    // Stopping one keeps the roll for the other; the last stop ends it.
    selected = 0;
    // Window 0 is recording by now, so the same key sends a stop instead of a start.
    capture.toggleRecord();
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    EXPECT_TRUE(capture.timerRunning());
    EXPECT_EQ(capture.stopAnswer(0, 0, QString::fromStdString(rolled[0].arg(1))), LiveCapture::Stopped::Stopped);
    // This stop gets no answer here: the timer has to end with the request itself.
    capture.stop(2);
    EXPECT_FALSE(capture.timerRunning());
    settle();
}

TEST_F(LiveCaptureTest, KeysRefusedOnABlockedOrPausedWindow) {
    capidouble::Reset();
    blocked = true;
    capture.snapshot();
    capture.toggleRecord();
    // The block is lifted first, so that the pause alone has to refuse the next press.
    blocked = false;
    w[0].playing = false;
    capture.toggleRecord();
    EXPECT_EQ(capidouble::Count("TESK_MediaSnapImage"), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRecord"), 0);
    EXPECT_FALSE(capture.timerRunning());
}

TEST_F(LiveCaptureTest, RefusedStartsAndFailedStopsEndTheWindowsRecording) {
    const struct {
        int code;
        const char* words;
    } cases[] = {{EE_NO_SPACE, "Record_Not_Saved_No_Space"},
                 {EE_FILE_OPEN, "Record_Not_Saved_Cannot_Write"},
                 {-1, "Catch_Video_failed"}};
    for (const auto& c : cases) {
        shown.clear();
        // A message left from the previous round would let the visibility check pass by itself.
        ProgressHUD::instance().dismiss();
        // Set again in each round, because the refusal turns the window off through the host.
        w[0].recording = true;
        capture.startAnswer(c.code, 0, QString());
        EXPECT_EQ(capture.lastResult(), c.code);
        EXPECT_EQ(capture.lastFailure(), GUI::GUI_TS(c.words));
        // The refusal is said, not only shown by the record key turning off.
        EXPECT_TRUE(ProgressHUD::instance().isVisible()) << c.words;
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(c.words)) << c.words;
        EXPECT_EQ(shown, (std::vector<std::pair<bool, int>>{{false, 0}}));
        w[1].recording = true;
        // A failed stop ends the recording as well. LiveCapture can clear the flag only by
        // announcing the window as off.
        EXPECT_EQ(capture.stopAnswer(c.code, 1, QString()), LiveCapture::Stopped::Failed);
        EXPECT_FALSE(w[1].recording);
    }
}

TEST_F(LiveCaptureTest, LeavingWaitsForEveryRecordingToStop) {
    // Set directly, with no start calls before: leaving goes by the state the host reports, so two
    // of the three windows get a stop.
    w[0].recording = w[2].recording = true;
    capidouble::Reset();
    capture.stopAllForLeaving();
    EXPECT_TRUE(capture.leaving());
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 2);
    // Window 2 is still outstanding after this answer, so leaving waits; the next answer is the
    // last and completes it.
    EXPECT_EQ(capture.stopAnswer(0, 0, QStringLiteral("a.mp4")), LiveCapture::Stopped::LeavingWaits);
    EXPECT_EQ(capture.stopAnswer(0, 2, QStringLiteral("b.mp4")), LiveCapture::Stopped::LeavingDone);
    settle();
}

} // namespace
