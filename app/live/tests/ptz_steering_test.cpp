// PTZ steering without the screen: keys and drags give start and stop commands in pairs, in
// virtual time.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "PtzSteering.h"
#include "shell/UiTimer.h"

namespace {

class PtzSteeringTest : public ::testing::Test {
protected:
    void SetUp() override { SetTimerHost(&timers); }
    void TearDown() override { SetTimerHost(nullptr); }

    ManualTimerHost timers;
    std::vector<std::string> sent;
    bool playing = true;
    QSize frame{200, 100};
    PtzSteering ptz{[this](int c, bool stop) { sent.push_back((stop ? "stop " : "start ") + std::to_string(c)); },
                    [this] { return playing; }, [this] { return frame; }};
    using Log = std::vector<std::string>;
};

TEST_F(PtzSteeringTest, KeysStartAndStopTheirOwnCommand) {
    const struct {
        PtzSteering::Direction d;
        int command;
    } keys[] = {{PtzSteering::Up, 0}, {PtzSteering::Down, 1}, {PtzSteering::Left, 2}, {PtzSteering::Right, 3}};
    for (const auto& k : keys) {
        sent.clear();
        ptz.pressKey(k.d);
        EXPECT_TRUE(ptz.moving());
        ptz.releaseKey();
        EXPECT_FALSE(ptz.moving());
        EXPECT_EQ(sent, (Log{"start " + std::to_string(k.command), "stop " + std::to_string(k.command)}));
        EXPECT_EQ(ptz.lastCommand(), k.command);
    }
    // A release without a press, a second release, a cancelled touch with nothing moving: nothing.
    sent.clear();
    ptz.releaseKey();
    ptz.touchCancelled();
    EXPECT_TRUE(sent.empty());
}

TEST_F(PtzSteeringTest, LensKeysAndCancelledTouches) {
    const struct {
        int column;
        bool plus;
        int command;
    } lens[] = {{0, true, 9}, {1, true, 11}, {2, true, 12}, {0, false, 8}, {1, false, 10}, {2, false, 13}};
    for (const auto& l : lens) {
        sent.clear();
        ptz.pressLens(l.column, l.plus);
        ptz.touchCancelled();
        EXPECT_EQ(sent, (Log{"start " + std::to_string(l.command), "stop " + std::to_string(l.command)}));
    }
    sent.clear();
    ptz.pressLens(3, true);
    ptz.pressLens(-1, false);
    ptz.releaseLens();
    EXPECT_TRUE(sent.empty());
}

TEST_F(PtzSteeringTest, AChannelThatDoesNotPlayIsNotSteered) {
    playing = false;
    ptz.pressKey(PtzSteering::Up);
    ptz.releaseKey();
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {100, 0});
    ptz.drag(GestureRecognizer::Ended, {100, 0});
    timers.advance(10000);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PtzSteeringTest, ADragTurnsAgainstItsDirectionAndStopsAfterItsLength) {
    // A quarter of the width to the right: the head turns left for half a second.
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {50, 5});
    ptz.drag(GestureRecognizer::Ended, {50, 5});
    EXPECT_EQ(sent, Log{"start 2"});
    timers.advance(499);
    EXPECT_EQ(sent.size(), 1u);
    timers.advance(1);
    EXPECT_EQ(sent, (Log{"start 2", "stop 2"}));

    // Down the whole height: up, and the stop waits at most two seconds.
    sent.clear();
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {0, 300});
    ptz.drag(GestureRecognizer::Ended, {0, 300});
    timers.advance(2000);
    EXPECT_EQ(sent, (Log{"start 0", "stop 0"}));

    // A tiny drag does not move the head; no window to measure against neither.
    sent.clear();
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {1, 0});
    ptz.drag(GestureRecognizer::Ended, {1, 0});
    frame = QSize();
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {100, 0});
    ptz.drag(GestureRecognizer::Ended, {100, 0});
    timers.advance(5000);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PtzSteeringTest, ANewPressVoidsTheStopAnEarlierDragScheduled) {
    ptz.drag(GestureRecognizer::Began, {0, 0});
    ptz.drag(GestureRecognizer::Changed, {-100, 0});
    ptz.drag(GestureRecognizer::Ended, {-100, 0});
    EXPECT_EQ(sent, Log{"start 3"});
    ptz.pressKey(PtzSteering::Up);
    timers.advance(5000);
    // The key's movement goes on until its release.
    EXPECT_EQ(sent, (Log{"start 3", "start 0"}));
    EXPECT_TRUE(ptz.moving());
    ptz.releaseKey();
    EXPECT_EQ(sent.back(), "stop 0");
}

} // namespace
