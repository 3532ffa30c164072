// The landscape full screen without the screen: the page's windows move onto the background,
// which fills the window in the shape it has, and back to the paging content.
#include <gtest/gtest.h>
#include <QWidget>
#include <memory>
#include <vector>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "LiveFullScreen.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"
#include "shell/Orientation.h"

namespace {

// Turns a page of live windows onto the full-screen background and back, and checks by parent and
// geometry where each view ends up. LiveFullScreen asks its host for the sizes, the selection, the
// split and the window list, so a test steers it by changing members before the turn. The views
// start as children of content, move to the background on a turn and return on back() or an
// upright orientation, while their controllers stay in owned. The turn shows as a rotation
// property and a transform number.
class LiveFullScreenTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        screen.resize(375, 667);
        for (int i = 0; i < 4; i++) {
            owned.push_back(std::make_unique<BaseplayViewController>());
            // windows keeps bare pointers in the order of owned, and the host gives this list out
            // by reference, so both have to stay in step.
            windows.push_back(owned.back().get());
            windows.back()->playView()->setParent(&content);
        }
        bars.buildFullScreenBar();
    }
    void TearDown() override {
        // A Qt parent deletes its children, so the views are taken off theirs before the
        // controllers are released.
        for (BaseplayViewController* w : windows) w->playView()->setParent(nullptr);
        owned.clear();
        LiveFixture::TearDown();
    }
    QWidget screen;
    QWidget content{&screen};
    std::vector<std::unique_ptr<BaseplayViewController>> owned;
    std::vector<BaseplayViewController*> windows;
    int split = 4;
    // With four to a page, window 1 lies on the page of windows 0 to 3; with one to a page it is
    // the whole page.
    int selected = 1;
    // ptz, bars and full stand in this order because bars takes the address of ptz, and full that
    // of bars.
    PtzSteering ptz{[](int, bool) {}, [] { return true; }, [] { return QSize(); }};
    LiveToolBars bars{LiveToolBars::Host{&screen, &ptz, [] { return false; }}};
    // The height of 300 counts for the way back: in content a quarter is 300 / 2 = 150 high,
    // against 667 / 2 = 333 on the full screen.
    LiveFullScreen full{LiveFullScreen::Host{&screen, &bars, nullptr, [] { return QSize(375, 667); }, [] { return 300; },
                                             [this] { return selected; }, [this] { return split; }, [] { return 4; },
                                             [this]() -> const std::vector<BaseplayViewController*>& { return windows; },
                                             [this] { return &content; }, [] { return false; }}};
};

// A page of four with one channel: the three empty windows go onto the full screen too, each
// in its quarter (not the bare background where they belong), and back.
TEST_F(LiveFullScreenTest, EmptyWindowsOfThePageGoOntoTheBackgroundToo) {
    // A second object with its own host: still four to a page, but a count of 1 in place of 4, and
    // window 0 selected. It shares bars and content with full, which stays unturned in this test.
    LiveFullScreen one{LiveFullScreen::Host{&screen, &bars, nullptr, [] { return QSize(375, 667); }, [] { return 300; },
                                            [] { return 0; }, [] { return 4; }, [] { return 1; },
                                            [this]() -> const std::vector<BaseplayViewController*>& { return windows; },
                                            [this] { return &content; }, [] { return false; }}};
    one.turnRight();
    ASSERT_NE(one.background(), nullptr);
    for (BaseplayViewController* w : windows) EXPECT_EQ(w->playView()->parentWidget(), one.background());
    // Window 3 is the second column of the second row. Halves are rounded down, 375 / 2 = 187 and
    // 667 / 2 = 333, so one pixel is left over at the right and bottom edges.
    EXPECT_EQ(windows[3]->playView()->geometry(), QRect(187, 333, 187, 333));
    one.back();
    for (BaseplayViewController* w : windows) EXPECT_EQ(w->playView()->parentWidget(), &content);
}

TEST_F(LiveFullScreenTest, PageGoesOntoTheTurnedBackgroundAndBack) {
    full.turnRight();
    EXPECT_TRUE(full.on());
    EXPECT_EQ(full.transform(), 2);
    ASSERT_NE(full.background(), nullptr);
    // The rotation is kept as a property, and the geometry does not swap width and height for it.
    EXPECT_EQ(full.background()->property("rotation").toInt(), -90);
    EXPECT_EQ(screen.size(), QSize(375, 667));  // the window keeps its shape
    EXPECT_EQ(full.background()->geometry(), screen.rect());
    for (BaseplayViewController* w : windows) EXPECT_EQ(w->playView()->parentWidget(), full.background());
    // Four to a page, two by two over the whole window.
    EXPECT_EQ(windows[3]->playView()->geometry(), QRect(187, 333, 187, 333));
    // A resize meanwhile: the background and the windows follow it.
    screen.resize(1280, 800);
    // The new size is taken over by this call, with no second turn: the quarters become 1280 / 2 =
    // 640 by 800 / 2 = 400.
    full.fitBackground();
    EXPECT_EQ(full.background()->geometry(), QRect(0, 0, 1280, 800));
    EXPECT_EQ(windows[3]->playView()->geometry(), QRect(640, 400, 640, 400));
    screen.resize(375, 667);
    full.back();
    EXPECT_FALSE(full.on());
    EXPECT_EQ(screen.size(), QSize(375, 667));
    // The background outlives back() and can still be read, now with its rotation cleared.
    EXPECT_EQ(full.background()->property("rotation").toInt(), 0);
    for (BaseplayViewController* w : windows) EXPECT_EQ(w->playView()->parentWidget(), &content);
    EXPECT_EQ(windows[3]->playView()->geometry(), QRect(187, 150, 187, 150));
}

TEST_F(LiveFullScreenTest, TheDeviceTurnsLeftRightAndUpright) {
    full.orientationChanged(IOrientationProvider::LandscapeLeft);
    EXPECT_EQ(full.transform(), 1);
    EXPECT_EQ(full.background()->property("rotation").toInt(), 90);
    // The second landscape turn comes while the first is still on, so the background has to go
    // from 90 to -90 without passing through upright.
    full.orientationChanged(IOrientationProvider::LandscapeRight);
    EXPECT_EQ(full.transform(), 2);
    EXPECT_EQ(full.background()->property("rotation").toInt(), -90);
    EXPECT_EQ(screen.size(), QSize(375, 667));
    full.orientationChanged(IOrientationProvider::FaceUp);  // no turn
    EXPECT_TRUE(full.on());
    full.orientationChanged(IOrientationProvider::Portrait);
    EXPECT_FALSE(full.on());
    EXPECT_EQ(screen.size(), QSize(375, 667));
}

TEST_F(LiveFullScreenTest, OneWindowBringsTheFloatingBar) {
    // Set before the turn, since the host reads the split when asked. The page then holds just the
    // selected window 1, and the others stay in content.
    split = 1;
    full.turnRight();
    EXPECT_EQ(bars.fsTool()->parentWidget(), full.background());
    EXPECT_EQ(windows[1]->playView()->parentWidget(), full.background());
    EXPECT_EQ(windows[0]->playView()->parentWidget(), &content);  // not on the selected page
    full.back();
    // The bar was only lent to the background and has to be a child of the screen again.
    EXPECT_EQ(bars.fsTool()->parentWidget(), &screen);
}

} // namespace
