// The play window's looks, compared with stored pictures: opening, playing, paused and
// disconnected.
#include <gtest/gtest.h>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "ScreenshotCompare.h"
#include "SmallViews.h"

namespace {

class PlayWindowLooks : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        ScreenshotCompare::useTestFont();
    }
};

TEST_F(PlayWindowLooks, OpeningPlayingPausedDisconnected) {
    BaseplayViewController win;
    win.resize(375, 300);
    win.setDeviceMac("DEV1");
    win.setIndexTag(0);
    win.setPlayWindow(1);
    win.show();
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_idle"), "");
    win.playStart();
    MediaPlayerModel* m = MediaPlayerModel::getModel(0, "DEV1", 0);
    deliver(m, 5516);
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_opening"), "");
    deliver(m, 5517, {.param1 = 0});
    deliver(m, 5508, {.param1 = 1, .param2 = 1, .str = "2017-03-05 14:22:10;bits=1;"});
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_playing"), "");
    win.pauseAndResumePlay(1);
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_paused"), "");
    win.pauseAndResumePlay(0);
    deliver(m, 5501, {.param1 = -215121});
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_no_video"), "");
    win.playView()->setPlayViewSelect(true);
    EXPECT_EQ(ScreenshotCompare::check(&win, "play_window_selected"), "");
}

} // namespace
