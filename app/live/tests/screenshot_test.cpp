// The play window's looks, compared with stored pictures: idle, opening, playing, paused,
// without video and selected. Each state is also told from the one before it, by picture and by
// what the widgets show.
#include <gtest/gtest.h>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "SmallViews.h"
#include "testing/ScreenshotCompare.h"

namespace {

// Builds the path of a stored picture. The adjacent literals are joined at compile time, so
// XS_LIVE_SCREENSHOTS must itself be a string literal; Ref("play_window_idle") gives that folder
// followed by "/play_window_idle.png".
QString Ref(const char* name) { return QStringLiteral(XS_LIVE_SCREENSHOTS "/%1.png").arg(QLatin1String(name)); }

class PlayWindowLooks : public LiveFixture {
protected:
    // The font is fixed after the base set-up and before a test body creates its window, so the
    // text is laid out with it from the start.
    void SetUp() override {
        LiveFixture::SetUp();
        screenshot::UseFixedFont();
    }
};

// One window passes through all six states, each step starting from what the last one left, so the
// blocks cannot be reordered. The check against the previous state's picture fails if a step left
// the looks unchanged.
TEST_F(PlayWindowLooks, OpeningPlayingPausedDisconnected) {
    BaseplayViewController win;
    win.resize(375, 300);
    win.setDeviceMac("DEV1");
    win.setIndexTag(0);
    win.setPlayWindow(1);
    win.show();
    DisplayView* view = win.playView();
    EXPECT_TRUE(view->image_View()->isVisible());
    EXPECT_FALSE(view->label_Disconnected()->isVisible());
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_idle")));

    win.playStart();
    // Fetched with the tag and device given to the window above; the messages delivered to this
    // model move the window on.
    MediaPlayerModel* m = MediaPlayerModel::getModel(0, "DEV1", 0);
    deliver(m, 5516);
    EXPECT_TRUE(view->label_Disconnected()->isVisible());
    EXPECT_EQ(view->label_Disconnected()->text(), QStringLiteral("Opening channel..."));
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_opening")));
    EXPECT_TRUE(screenshot::DiffersFromReference(&win, Ref("play_window_idle"), QStringLiteral("label_Disconnected")));

    deliver(m, 5517, {.param1 = 0});
    deliver(m, 5508, {.param1 = 1, .param2 = 1, .str = "2017-03-05 14:22:10;bits=1;"});
    EXPECT_FALSE(view->label_Disconnected()->isVisible());
    EXPECT_FALSE(view->image_View()->isVisible());
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_playing")));
    EXPECT_TRUE(screenshot::DiffersFromReference(&win, Ref("play_window_opening"), QStringLiteral("label_Disconnected")));

    win.pauseAndResumePlay(1);
    EXPECT_TRUE(view->image_View()->isVisible());
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_paused")));
    EXPECT_TRUE(screenshot::DiffersFromReference(&win, Ref("play_window_playing"), QStringLiteral("image_View")));

    // Resumed first, so that the failure arrives at a window that is no longer paused.
    win.pauseAndResumePlay(0);
    deliver(m, 5501, {.param1 = -215121});
    EXPECT_TRUE(view->label_Disconnected()->isVisible());
    EXPECT_EQ(view->label_Disconnected()->text(), QStringLiteral("No video"));
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_no_video")));
    EXPECT_TRUE(screenshot::DiffersFromReference(&win, Ref("play_window_paused"), QStringLiteral("label_Disconnected")));

    // The selection is added to the no-video state, so its picture holds the words as well.
    win.playView()->setPlayViewSelect(true);
    EXPECT_TRUE(screenshot::MatchesReference(&win, Ref("play_window_selected")));
    EXPECT_TRUE(screenshot::DiffersFromReference(&win, Ref("play_window_no_video")));
}

} // namespace
