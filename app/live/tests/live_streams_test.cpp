// The stream key without the screen: main and sub in turn in the one-window split, refused in
// a split of several, and after a recording's stop when the window was recording.
#include <gtest/gtest.h>
#include <QPushButton>
#include <QWidget>
#include <utility>
#include <vector>
#include "LiveFixture.h"
#include "LiveStreams.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"

namespace {

// Drives LiveStreams through a Host of lambdas, so a key press runs without a device or a visible
// window. The fields split, main and recording are the state those lambdas report when called; a
// test sets them between presses. A restart is logged and fed back into main, a stop is only
// logged. The real tool bars are built in SetUp, because the tests read the shown stream from the
// bar's own button.
class LiveStreamsTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        bars.buildMenuPages(375, 667, 400, QStringLiteral("english"));
    }
    QWidget screen;
    PtzSteering ptz{[](int, bool) {}, [] { return true; }, [] { return QSize(); }};
    LiveToolBars bars{LiveToolBars::Host{&screen, &ptz, [] { return false; }}};
    bool split = false, main = false, recording = false;
    std::vector<std::pair<int, int>> restarts;
    std::vector<int> stops;
    LiveStreams streams{LiveStreams::Host{&bars, [] { return 0; }, [] { return 1; }, [](int) { return 5; },
                                          [](int) { return QStringLiteral("DEV"); }, [this] { return split; },
                                          [this](int) { return main; }, [this](int) { return recording; },
                                          [] { return false; },
                                          [this](int k, int stream) {
                                              restarts.emplace_back(k, stream);
                                              // Turns the answer for the next press: main false
                                              // asks for {0, 0}, which makes it true, so the
                                              // second press asks for {0, 1}.
                                              main = stream == 0;
                                          },
                                          [this](int k) { stops.push_back(k); }}};
    using Restarts = std::vector<std::pair<int, int>>;
};

TEST_F(LiveStreamsTest, KeySwitchesMainAndSubInTheOneWindowSplit) {
    streams.switchSelected();
    streams.switchSelected();
    EXPECT_EQ(restarts, (Restarts{{0, 0}, {0, 1}}));
    EXPECT_EQ(bars.btnDPI()->property("stream").toString(), "SD");
    split = true;
    streams.switchSelected();  // sub stays in a split of several windows
    EXPECT_EQ(restarts.size(), 2u);
    EXPECT_FALSE(streams.switchAfterRecording());  // nothing waited
}

TEST_F(LiveStreamsTest, ARecordingWindowSwitchesOnceTheRecordingStopped) {
    recording = true;
    streams.switchSelected();
    // The press only asks window 0 to stop recording; no restart may be logged until the recording
    // has ended.
    EXPECT_EQ(stops, std::vector<int>{0});
    EXPECT_TRUE(restarts.empty());
    EXPECT_TRUE(streams.waitsForRecordingStop());
    recording = false;
    // main is still false here, so the switch held back goes to stream 0 and the button reads HD.
    EXPECT_TRUE(streams.switchAfterRecording());
    EXPECT_EQ(restarts, (Restarts{{0, 0}}));
    EXPECT_EQ(bars.btnDPI()->property("stream").toString(), "HD");
    EXPECT_FALSE(streams.waitsForRecordingStop());
}

} // namespace
