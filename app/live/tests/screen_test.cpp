// The live-view screen over the recording double: layout by channel count and screen size,
// the stream choice, paging, the stream switch, leaving and covering, and its results.
#include "shell/ScreenRegistry.h"
#include <QTest>
#include <gtest/gtest.h>
#include <QTest>
#include <QDir>
#include <set>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LiveCapture.h"
#include "LivePaging.h"
#include "LiveWindowList.h"
#include "LiveStreams.h"
#include "LiveToolBars.h"
#include "LiveDeviceRecords.h"
#include "LiveFixture.h"
#include "SmallViews.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/MyScrollView.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "shell/ToastView.h"
#include "shell/ThumbnailCache.h"

namespace {

// Device "DEVn" for position n / 4, channel n % 4: a few devices with a few channels each.
void SetList(int n) {
    // Item i is channel i % 4 of device i / 4, so SetList(5) gives DEV0 channels 0 to 3 and then
    // DEV1 channel 0. That is why the tests with five channels expect "DEV1" when the second page
    // of a four-split starts.
    PlayItemList items;
    for (int i = 0; i < n; i++) {
        items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i / 4), i % 4));
    }
    // setPlayArray fills the list of the current mode. The playback list (mode 1) is emptied first
    // and the live list (mode 0) filled last, so nothing is left from an earlier test and mode 0
    // is current when the screen opens.
    DevPlayInfo* p = DevPlayInfo::getInstance();
    p->setPlayMode(1);
    p->setPlayArray(PlayItemList());
    p->setPlayMode(0);
    p->setPlayArray(items);
}

// Most tests take their screen from open() and drive it through its parts, then count the calls
// the SDK double recorded. Calling capidouble::Reset() just before the step under test keeps the
// calls made by opening and earlier steps out of the counts.
class ScreenTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        // A stored stream choice would change which stream the players start on. Without it they
        // start on the sub stream, which the tests that don't set it rely on.
        SettingsStore::standard().remove("mainStream");
    }
    void TearDown() override {
        // The order matters: the screen goes first, then the background work is waited for, then
        // the events it may have posted are run, and only then does the base fixture take its own
        // parts down. For a test that never called open(), resetting the null pointer does
        // nothing.
        screen.reset();
        BackgroundWork::WaitForIdle();
        QCoreApplication::processEvents();
        LiveFixture::TearDown();
    }
    // Opens the screen without showing it: loading the view already lays out the windows and
    // starts the first page, so the size has to be set before loadViewIfNeeded(). On a second call
    // the new screen is built before the old one is destroyed, so tests that loop call
    // screen.reset() between rounds. The fixture keeps ownership of the returned pointer.
    DisplayViewController* open(int channels, QSize size = QSize(375, 667)) {
        SetList(channels);
        screen = std::make_unique<DisplayViewController>();
        screen->resize(size);
        screen->loadViewIfNeeded();
        return screen.get();
    }
    // Lets the LAN-table questions come back.
    void settle() {
        // The rounds are limited to 200, so a question that never comes back leads to a failing
        // check in the test instead of a hang. Processing events in each round lets queued answers
        // reach the screen.
        for (int i = 0; i < 200 && screen->streams()->pendingChecks() > 0; i++) {
            LiveFixture::settle();
            QCoreApplication::processEvents();
        }
    }
    // Argument 3 of the start call is the stream: "0" is main and "1" is sub. The result keeps
    // call order and covers the calls since the last Reset(), so a restart shows up as a further
    // entry.
    static std::vector<std::string> startStreams() {
        std::vector<std::string> s;
        for (auto& c : capidouble::CallsNamed("TESK_MediaStartRealPlay")) s.push_back(c.arg(3));
        return s;
    }
    // Every model of the screen's windows reports playing, so pausing reaches the SDK.
    void allPlaying() {
        // Windows without a device are passed over, as they have no channel to play. A player
        // started later has not reported yet, so call this again after a page turn or split change
        // that starts one and before counting pauses.
        for (auto* w : screen->windowList()->windows())
            if (!w->deviceMac().isEmpty()) deliver(w->getRealPlayModel(), 5517, {.param1 = 0});
    }
    // Used only by tests that go through open(). Tests that present the screen on a
    // NavigationStack create their own, and this stays null there.
    std::unique_ptr<DisplayViewController> screen;
};

// What a channel count should lead to. Windows are made in blocks of 16, so 17 channels give 32.
// The split is the smallest of 1, 4, 9 and 16 that holds the channels, with 16 as the limit. Pages
// cover all windows made, not just those with a channel: 5 channels in a four-split give 16 / 4 =
// 4 pages, and 9 in a nine-split give 16 / 9 rounded up, 2. With one window to a page, the pages
// follow the channels instead.
struct LayoutCase {
    int channels;
    QSize size;
    int windows;
    int split;
    int pages;
};

TEST_F(ScreenTest, LayoutFollowsTheChannelCountAtBothScreenSizes) {
    const LayoutCase cases[] = {
        {1, {375, 667}, 16, 1, 1},  {5, {375, 667}, 16, 4, 4},  {17, {375, 667}, 32, 16, 2},
        {1, {320, 480}, 16, 1, 1},  {5, {320, 480}, 16, 4, 4},  {17, {320, 480}, 32, 16, 2},
        {10, {375, 667}, 16, 16, 1}, {9, {320, 480}, 16, 9, 2},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.size.width() << "x" << c.size.height());
        // Each case counts its own starts, so the calls of the case before must be gone before the
        // screen opens.
        capidouble::Reset();
        DisplayViewController* s = open(c.channels, c.size);
        const int W = c.size.width();
        // Height of the play area: 375 wide on a 667 high screen gives 300; on the 480 high
        // screen, 320 wide gives 256 - 30 = 226.
        const int P = c.size.height() > 480 ? (int)(W * 0.8) : (int)(W * 0.8 - 30);
        EXPECT_EQ((int)s->windowList()->windows().size(), c.windows);
        // The paging model numbers the splits 1, 4, 9 and 16 as 0 to 3.
        EXPECT_EQ(s->paging()->model(), c.split == 1 ? 0 : c.split == 4 ? 1 : c.split == 9 ? 2 : 3);
        EXPECT_EQ(s->scrollContent()->size(), QSize(c.pages * W, P));
        EXPECT_EQ(s->realPlayScrollView()->geometry(), QRect(0, (int)(64 + s->average()), W, P));
        // The spare height is shared out in four parts on the taller screen: (667 - 64 - 300 - 44
        // - 58) / 4 = 50.25, which puts the play area's top at 114 after truncation. On the 480
        // high screen there is no spare, and the top is 64.
        EXPECT_EQ(s->average(), c.size.height() > 480 ? (c.size.height() - 64 - P - 44 - 58) / 4.0 : 0);
        // Columns per page, and rows too, since each page is a square grid.
        const int m = c.split == 1 ? 1 : c.split == 4 ? 2 : c.split == 9 ? 3 : 4;
        // With one window to a page, just the windows with a channel get a place. In the other
        // splits the windows without a channel are laid out as well, so that pages are full.
        const int used = c.split == 1 ? c.channels : c.windows;
        for (int i = 0; i < c.windows; i++) {
            const QRect f = s->windowList()->windows()[i]->playView()->geometry();
            if (i >= used) {
                // Unused windows are parked at a fixed place left of and above the content, where
                // they can't be seen. The numbers are the same at both screen sizes.
                EXPECT_EQ(f, QRect(-375, -375, 100, 80)) << "window " << i;
                continue;
            }
            const int page = i / c.split, q = i % c.split;
            // Window 7 of a four-split at 375 wide is page 1, q 3: x = 1 * 375 / 2 + 375 = 562, y
            // = 150, size 187 x 150. The multiplication comes before the integer division, so in a
            // sixteen-split column 3 starts at 3 * 375 / 4 = 281 and not at 3 * 93 = 279. Changing
            // the order moves windows by a pixel or two.
            EXPECT_EQ(f, QRect((q % m) * W / m + page * W, (q / m) * P / m, W / m, P / m)) << "window " << i;
        }
        // Only the first page plays.
        EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), std::min(c.split, c.channels));
        EXPECT_TRUE(s->toolBars()->splitButton(c.split)->isChecked());
        // This green border marks the selected window, which is the first one after opening; the
        // others have a white one.
        EXPECT_TRUE(s->windowList()->windows()[0]->playView()->layerBorderColor() == QColor(66, 210, 87));
        // The screen goes before the model cache is reset, because its windows still use those
        // models. Without the reset the next case could find players of this one.
        screen.reset();
        MediaPlayerModel::resetCacheForTests();
    }
}

// Five channels open in a four-split with windows 0 to 3 playing and window 0 selected. Going to
// sixteen brings window 4 onto the page; going to one leaves window 0 alone on it.
TEST_F(ScreenTest, SplitChangesKeepOnlyTheSelectedPagePlaying) {
    DisplayViewController* s = open(5);
    allPlaying();
    capidouble::Reset();
    s->paging()->splitClicked(16);
    EXPECT_EQ(s->paging()->model(), 3);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);  // window 4 joins the page
    // Window 4 has only just started. It must report playing as well, or the next split change
    // would not reach the SDK with its pause.
    allPlaying();
    capidouble::Reset();
    s->paging()->splitClicked(1);
    EXPECT_EQ(s->paging()->model(), 0);
    // One page per channel, not per window made: 5 pages of 375.
    EXPECT_EQ(s->scrollContent()->width(), 5 * 375);
    for (int i = 5; i < 16; i++) EXPECT_EQ(s->windowList()->windows()[i]->playView()->geometry(), QRect(-375, -375, 100, 80));
    // Windows 1..4 paused, window 0 resumed (it already has a player): nothing new starts.
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
    // One call each for windows 1 to 4. Their players are kept and not stopped, so a later return
    // to them can resume.
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 4);
}

// The main stream needs the setting to be exactly 1; unset, 0 and -1 all lead to sub. In a split
// the setting alone is not enough: the LAN table must answer 1 as well, so 0 and the error value
// -99999 both stay on sub.
struct StreamCase {
    QVariant setting;  // invalid: not stored
    int split;
    int lan;  // what the LAN table says
    std::string stream;
};

TEST_F(ScreenTest, StreamChoiceFollowsTheSettingTheSplitAndTheLanTable) {
    const StreamCase cases[] = {
        {1, 1, 0, "0"},  {1, 4, 0, "1"},  {0, 1, 0, "1"},  {0, 4, 1, "1"},
        {-1, 1, 1, "1"}, {{}, 1, 0, "1"}, {1, 4, -99999, "1"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting.toString().toStdString() << " split " << c.split
                                        << " lan " << c.lan);
        capidouble::Reset();
        // The setting and the table's answer must be in place before open(), since loading the
        // screen already chooses streams and starts players.
        if (c.setting.isValid()) SettingsStore::standard().setValue("mainStream", c.setting);
        else SettingsStore::standard().remove("mainStream");
        capidouble::SetReturn("TESK_DevGetSearchInfo", c.lan);
        // Three channels are enough for a four-split; one channel opens with a single window.
        DisplayViewController* s = open(c.split == 1 ? 1 : 3);
        // The answer of the LAN table can restart a window on another stream, so the checks wait
        // until no question is pending.
        settle();
        ASSERT_GE(capidouble::Count("TESK_MediaStartRealPlay"), 1);
        // Each start is compared, so a first start on the wrong stream that is corrected later
        // also fails.
        for (const std::string& st : startStreams()) EXPECT_EQ(st, c.stream);
        // The same choice is kept in three forms that must agree: the SDK's "0" or "1", "Main" or
        // "Sub" in the window's entry, and "HD" or "SD" on the button.
        EXPECT_EQ(s->windowList()->entries()[0].value("stream").toString(), c.stream == "0" ? "Main" : "Sub");
        EXPECT_EQ(s->toolBars()->btnDPI()->property("stream").toString(), c.stream == "0" ? "HD" : "SD");
        screen.reset();
        MediaPlayerModel::resetCacheForTests();
    }
}

// The tag is what leads from an SDK player back to its window: attribute 1 of the player holds the
// window's index. The window list keeps the same handle, so stopping by list entry and by model
// reach the same player.
TEST_F(ScreenTest, EveryStartTagsThePlayerWithItsWindowAndTheEntryKeepsTheHandle) {
    DisplayViewController* s = open(3);
    const auto starts = capidouble::CallsNamed("TESK_MediaStartRealPlay");
    const auto tags = capidouble::CallsNamed("TESK_SetIntAttr");
    ASSERT_EQ(starts.size(), 3u);
    int seen = 0;
    for (int i = 0; i < 3; i++) {
        const int h = s->windowList()->windows()[i]->getRealPlayModel()->player();
        EXPECT_GT(h, 0);
        EXPECT_EQ(s->windowList()->handle(i), h);
        for (auto& t : tags)
            if (t.arg(0) == std::to_string(h) && t.arg(1) == "1" && t.arg(2) == std::to_string(i)) seen++;
    }
    // Exactly one matching tag per player: a missing tag and a repeated one both change the sum.
    EXPECT_EQ(seen, 3);
}

// With setting 1 and a table that answers 1, each of the two windows is started twice: at once on
// sub, so that a picture comes without waiting, and on main after the answer.
TEST_F(ScreenTest, InTheLanAWindowStartsOnSubAndMovesToMainWhenTheTableAnswers) {
    SettingsStore::standard().setValue("mainStream", 1);
    capidouble::SetReturn("TESK_DevGetSearchInfo", 1);
    DisplayViewController* s = open(2);
    EXPECT_EQ(startStreams(), (std::vector<std::string>{"1", "1"}));  // nothing waits for the table
    settle();
    // The list is in call order, so both sub starts come before the first main start.
    EXPECT_EQ(startStreams(), (std::vector<std::string>{"1", "1", "0", "0"}));
    // Each sub player must be stopped when main takes its window; otherwise two players would run
    // for one channel.
    EXPECT_GE(capidouble::Count("TESK_MediaStop"), 2);
    EXPECT_EQ(s->windowList()->entries()[1].value("stream").toString(), "Main");
    // The table is asked by device, and both channels belong to DEV0.
    EXPECT_EQ(capidouble::Last("TESK_DevGetSearchInfo").arg(0), "DEV0");
}

TEST_F(ScreenTest, PagingStartsTheNewPagePausesTheOldAndSelectsItsFirstWindow) {
    DisplayViewController* s = open(5);
    allPlaying();
    s->sound()->toggle();
    ASSERT_TRUE(s->sound()->on());
    // Taken before the page turns, because the sound has to be switched off on the player that had
    // it and not on the newly selected one.
    const int h0 = s->windowList()->handle(0);
    capidouble::Reset();
    // The first argument is the split, the second the content offset. At 375 wide an offset of 375
    // is page 1, which begins with window 4.
    s->paging()->pageTo(4, QPoint(375, 0));
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);  // window 4, the last channel
    EXPECT_EQ(capidouble::Last("TESK_MediaStartRealPlay").arg(1), "DEV1");
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 4);          // windows 0..3
    // Volume "0" on the old window's player: sound does not follow the selection to the new page,
    // and the voice button is cleared with it.
    auto snd = capidouble::Last("TESK_MediaSetSound");
    EXPECT_EQ(snd.arg(0), std::to_string(h0));
    EXPECT_EQ(snd.arg(1), "0");
    EXPECT_FALSE(s->sound()->on());
    EXPECT_FALSE(s->toolBars()->btnVoice()->isChecked());
    EXPECT_EQ(s->windowList()->selected(), 4);
    EXPECT_TRUE(s->windowList()->windows()[4]->playView()->layerBorderColor() == QColor(66, 210, 87));
    EXPECT_TRUE(s->windowList()->windows()[0]->playView()->layerBorderColor() == QColor(Qt::white));
    // The selection follows the page, so the tools act on the device in view.
    EXPECT_EQ(s->windowList()->selectedDevice(), "DEV1");
    EXPECT_EQ(s->windowList()->selectedChannel(), 0);

    // Back to page 0: those windows resume, nothing asks the LAN table or starts again.
    allPlaying();
    capidouble::Reset();
    s->paging()->pageTo(4, QPoint(0, 0));
    // The windows kept their players while paused, so coming back needs neither a new start nor a
    // new stream choice.
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
    EXPECT_EQ(capidouble::Count("TESK_DevGetSearchInfo"), 0);
    EXPECT_EQ(s->windowList()->selected(), 0);

    capidouble::Reset();
    // Offset 100 of 375 still lies in page 0. As the page did not change, there must be no SDK
    // call at all, not even a pause or resume of windows already in the right state.
    s->paging()->pageTo(4, QPoint(100, 0));  // a drag that stays on the page
    EXPECT_TRUE(capidouble::Calls().empty());
    EXPECT_EQ(s->windowList()->selected(), 0);

    // An empty page pauses what left and starts nothing.
    capidouble::Reset();
    // Offset 1125 is page 3, windows 12 to 15, while the five channels end at window 4.
    s->paging()->pageTo(4, QPoint(3 * 375, 0));
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
}

TEST_F(ScreenTest, ADragOnTheScrollViewTurnsThePage) {
    DisplayViewController* s = open(5);
    s->show();
    QWidget* vp = s->realPlayScrollView()->viewport();
    capidouble::Reset();
    // The drag runs 240 pixels to the left in steps of 20. On release the view settles on the next
    // page, and the turn has the same effects as a direct pageTo: window 4 is selected and
    // started.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 100));
    for (int x = 280; x >= 60; x -= 20) QTest::mouseMove(vp, QPoint(x, 100));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 100));
    EXPECT_EQ(s->realPlayScrollView()->contentOffset().x(), 375);
    EXPECT_EQ(s->windowList()->selected(), 4);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);
    s->hide();
}

// In a split the switch only shows a message and touches no player. With a single window it stops
// the player and starts a new one on the other stream, so the handle changes.
TEST_F(ScreenTest, StreamSwitchIsRefusedInASplitAndRestartsInOneWindow) {
    DisplayViewController* s = open(4);
    capidouble::Reset();
    s->streams()->switchSelected();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Can_not_use_HD_in_this_mode"));
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);

    s->paging()->splitClicked(1);
    // Read before the switch, which puts the new player's handle in its place.
    const int old = s->windowList()->handle(0);
    capidouble::Reset();
    s->streams()->switchSelected();
    ASSERT_GE(capidouble::Count("TESK_MediaStop"), 1);
    // The first stop has to be for the old player. Checking just the number of stops would miss a
    // stop that hit the new one.
    EXPECT_EQ(capidouble::CallsNamed("TESK_MediaStop")[0].arg(0), std::to_string(old));
    EXPECT_EQ(startStreams(), std::vector<std::string>{"0"});
    EXPECT_TRUE(s->toolBars()->hdButton()->isChecked());
    EXPECT_EQ(s->windowList()->entries()[0].value("stream").toString(), "Main");
    EXPECT_EQ(s->toolBars()->btnDPI()->property("stream").toString(), "HD");

    // And back to the sub stream, with the sound carried over at full volume.
    s->sound()->toggle();
    capidouble::Reset();
    s->streams()->switchSelected();
    EXPECT_EQ(startStreams(), std::vector<std::string>{"1"});
    EXPECT_FALSE(s->toolBars()->hdButton()->isChecked());
    // The sound belongs to a player, not to a window, so it must be turned on again for the new
    // handle; otherwise the button would say on while nothing is heard.
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(1), "100");
    EXPECT_EQ(capidouble::Last("TESK_MediaSetSound").arg(0), std::to_string(s->windowList()->handle(0)));
}

TEST_F(ScreenTest, StreamSwitchWhileRecordingWaitsForTheStopAnswer) {
    DisplayViewController* s = open(1);
    MediaPlayerModel* m = s->windowList()->windows()[0]->getRealPlayModel();
    // The recording is set up by calling the result handler directly: result 0 means success, and
    // the next argument is the window's index. The handler marks the window's entry as recording.
    s->mediaPlayerStartRecordResult(m, 0, 0, "/tmp/x.mp4");
    ASSERT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "YES");
    capidouble::Reset();
    s->streams()->switchSelected();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Changing_stream_and_stoping_record"));
    // Just the recording is stopped at first. The player must live until the SDK has answered,
    // because stopping it earlier would cut off the file being written.
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    EXPECT_TRUE(s->streams()->waitsForRecordingStop());

    s->mediaPlayerStopRecordResult(m, -1, 0, QString());  // a failed stop keeps waiting
    EXPECT_TRUE(s->streams()->waitsForRecordingStop());
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
    // A new start report followed by a stop with result 0 is the answer the switch waits for; now
    // the old player is stopped and main started.
    s->mediaPlayerStartRecordResult(m, 0, 0, "/tmp/x.mp4");
    s->mediaPlayerStopRecordResult(m, 0, 0, "/tmp/x.mp4");
    EXPECT_FALSE(s->streams()->waitsForRecordingStop());
    EXPECT_GE(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_EQ(startStreams(), std::vector<std::string>{"0"});
    EXPECT_EQ(s->windowList()->entries()[0].value("IFRecording").toString(), "NO");
    EXPECT_EQ(s->windowList()->entries()[0].value("stream").toString(), "Main");
}

TEST_F(ScreenTest, LeavingStopsRecordingsAndEveryPlayerAndClosesTheScreen) {
    NavigationStack nav;
    QWidget root;
    nav.setRoot(&root);
    nav.setProperty("keepAlive", true);
    SetList(3);
    auto* s = new DisplayViewController();
    s->resize(375, 667);
    s->loadViewIfNeeded();
    nav.present(s);
    // Turns null if the stack deletes the screen, so the code below can tell whether it may still
    // use it.
    QPointer<DisplayViewController> alive(s);
    MediaPlayerModel* m1 = s->windowList()->windows()[1]->getRealPlayModel();
    s->mediaPlayerStartRecordResult(m1, 0, 1, "/tmp/r.mp4");
    // The handles have to be collected before leaving, since leaving clears them in the window
    // list.
    std::set<std::string> handles;
    for (int i = 0; i < 3; i++) handles.insert(std::to_string(s->windowList()->handle(i)));
    const std::string recording = std::to_string(s->windowList()->handle(1));
    capidouble::Reset();
    s->backAction();
    EXPECT_EQ(capidouble::Count("TESK_MediaStopRecord"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaStopRecord").arg(0), recording);
    std::set<std::string> stopped;
    for (auto& c : capidouble::CallsNamed("TESK_MediaStop")) stopped.insert(c.arg(0));
    // Compared as sets: the order of the stops and a repeated stop for one player don't matter,
    // but each player has to be stopped.
    EXPECT_EQ(stopped, handles);
    EXPECT_FALSE(nav.contains(s));
    QCoreApplication::processEvents();
    // The late stop answer of the recording runs the leave once more, harmlessly.
    if (alive) {
        capidouble::Reset();
        alive->mediaPlayerStopRecordResult(m1, 0, 1, "/tmp/r.mp4");
        // The handles were cleared by the first leave, so the second has no player left to stop.
        EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
        delete alive.data();
    }
}

// The brightness switch lights the screen fully while it shows; whenever it goes (left,
// covered by the menu or by another screen) the brightness is what it was before, and a
// switch never set changes nothing.
TEST_F(ScreenTest, TheBrightnessIsPutBackWheneverTheScreenGoes) {
    // The three ways out are combined with three settings and two earlier brightness values, 18
    // runs in all. An unset brightness is a case of its own: it must come back as unset and not as
    // some number.
    enum class Out { Leave, Menu, Covered };
    const struct {
        const char* name;
        QVariant setting;
    } settings[] = {{"switch never set", QVariant()}, {"switch off", false}, {"switch on", true}};
    const struct {
        const char* name;
        Out out;
    } outs[] = {{"left", Out::Leave}, {"menu over it", Out::Menu}, {"covered", Out::Covered}};
    for (const auto& st : settings)
        for (const auto& o : outs)
            for (const QVariant& before : {QVariant(), QVariant(0.3)}) {
                SCOPED_TRACE(std::string(st.name) + ", " + o.name + (before.isValid() ? ", was 0.3" : ", was unset"));
                if (st.setting.isValid()) SettingsStore::standard().setValue(SettingKeys::kLightAble, st.setting);
                else SettingsStore::standard().remove(SettingKeys::kLightAble);
                NavigationStack nav;
                QWidget root;
                nav.setRoot(&root);
                nav.setProperty("keepAlive", true);
                nav.resize(375, 667);
                nav.show();
                SetList(1);
                auto* s = new DisplayViewController();
                QPointer<DisplayViewController> alive(s);
                s->resize(375, 667);
                s->loadViewIfNeeded();
                // Must be set before present(), since showing the screen remembers this value and
                // may then replace it with 1.0.
                s->setProperty("brightness", before);
                nav.present(s);
                // An invalid QVariant converts to false, so "never set" expects the same as "off":
                // the brightness stays as it was.
                const QVariant shown = st.setting.toBool() ? QVariant(1.0) : before;
                EXPECT_EQ(s->property("brightness"), shown);
                switch (o.out) {
                case Out::Leave:
                    s->backAction();
                    QCoreApplication::processEvents();
                    break;
                case Out::Menu:
                    // The flag makes the hide count as opening the menu, where players are paused
                    // instead of stopped. The brightness must come back on this path too.
                    s->setMyChange(1);
                    s->hide();
                    break;
                case Out::Covered: s->hide(); break;
                }
                if (alive) {
                    EXPECT_EQ(alive->property("brightness"), before);
                    if (o.out != Out::Leave) {
                        // Shown again, and left again: the same.
                        alive->show();
                        EXPECT_EQ(alive->property("brightness"), shown);
                        // Back to an ordinary hide, so after the menu case the second round takes
                        // the covered path.
                        alive->setMyChange(0);
                        alive->hide();
                        EXPECT_EQ(alive->property("brightness"), before);
                    }
                    // The test still holds the screen at this point and deletes it itself, while
                    // the stack and the root are alive.
                    delete alive.data();
                } else {
                    ADD_FAILURE() << "the screen was deleted before it could be looked at";
                }
            }
    // The setting outlives the test, and a switch left on would light the screens of later ones.
    SettingsStore::standard().remove(SettingKeys::kLightAble);
}

// A window played through the relay says so for a second at the top of the menu area, over
// its keys without taking their presses; other start reports say nothing.
TEST_F(ScreenTest, TheRelayHintShowsAtTheTopOfTheMenuAreaForASecond) {
    for (const QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        DisplayViewController* s = open(4, size);
        s->show();
        QWidget* menu = s->toolBars()->menuView();
        ASSERT_TRUE(menu);
        MediaPlayerModel* m = s->windowList()->windows()[2]->getRealPlayModel();
        // The two reports differ only in the last argument: 0 brings no hint, 3 is the relay and
        // brings one.
        s->mediaPlayerStartResult(m, 3, 0);
        EXPECT_TRUE(s->findChildren<ToastView*>().isEmpty());
        s->mediaPlayerStartResult(m, 3, 3);
        const auto toasts = s->findChildren<ToastView*>();
        ASSERT_EQ(toasts.size(), 1);
        QPointer<ToastView> t = toasts.first();
        EXPECT_EQ(t->parentWidget(), menu);
        EXPECT_EQ(t->text(), GUI::GUI_TS("Channel") + "3" + GUI::GUI_TS("DSS_Video_Hint"));
        EXPECT_TRUE(t->isVisible());
        EXPECT_EQ(t->y(), 0) << "not at the top of the menu area";
        // A difference of one pixel is allowed because QRect::center() and the halved width both
        // round to whole pixels.
        EXPECT_LE(std::abs(t->geometry().center().x() - menu->width() / 2), 1) << "not centred";
        EXPECT_LE(t->width(), menu->width());
        EXPECT_TRUE(t->testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes the presses of the keys under it";
        // The timers run on the test's clock, so the second is checked to the millisecond: still
        // there at 999, gone at 1000.
        timers.advance(999);
        // deleteLater() takes effect when deferred deletes are delivered, so they are sent by
        // hand. Before the check at 999 this shows that no delete is waiting yet; after the last
        // millisecond it is what clears the pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(t);
        timers.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(t);
        screen.reset();
    }
}

TEST_F(ScreenTest, TheConfigurationMenuPausesAndResumesEveryWindowWithAPlayer) {
    DisplayViewController* s = open(6);
    // Six channels then fill page 0 with windows 0 to 3 and leave windows 4 and 5 on page 1.
    s->paging()->splitClicked(4);
    s->show();
    allPlaying();
    s->paging()->pageTo(4, QPoint(375, 0));  // windows 0..5 all have players now
    allPlaying();
    // With the flag at 1, hide() pauses and show() resumes. At 0, hide() stops the players and
    // show() starts them anew, as the test for a covering screen checks.
    s->setMyChange(1);
    capidouble::Reset();
    s->hide();
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 6);  // every window with a player
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    // The play button is checked while the players are paused.
    EXPECT_TRUE(s->toolBars()->btnTPlay()->isChecked());
    capidouble::Reset();
    s->show();
    // Pausing and resuming go through the same SDK call, so the calls must be reset in between to
    // tell the two apart.
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 6);  // every paused player resumes
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
    EXPECT_FALSE(s->toolBars()->btnTPlay()->isChecked());
    s->hide();
}

TEST_F(ScreenTest, TheMenuButtonOpensTheMenuOfTheSelectedWindowWithPlayersPaused) {
    NavigationStack nav;
    QWidget root;
    nav.setRoot(&root);
    nav.setProperty("keepAlive", true);
    SetList(2);
    auto* s = new DisplayViewController();
    s->resize(375, 667);
    s->loadViewIfNeeded();
    nav.present(s);
    QVariantMap fields;
    ScreenRegistry::registerScreenWithFields(ScreenId::MenuViewController, [&fields](const QVariantMap& f) -> QWidget* {
        fields = f;
        return new QWidget();
    });
    capidouble::Reset();
    auto* menuButton = s->findChild<QPushButton*>(QStringLiteral("btnMenu"));
    ASSERT_TRUE(menuButton);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(s->myChange(), 1);
    EXPECT_NE(nav.top(), s);
    // The menu must get the device and channel of the selected position in the play list, not of
    // the first one.
    EXPECT_EQ(fields.value("devID").toString(), DevPlayInfo::getInstance()->getDeviceSN(s->windowList()->selected()));
    EXPECT_EQ(fields.value("channelNum").toInt(), DevPlayInfo::getInstance()->getChannelNum(s->windowList()->selected()));
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);  // paused, not stopped
    nav.dismiss(nav.top());
    ScreenRegistry::registerScreen(ScreenId::MenuViewController, nullptr);
    s->backAction();
    QCoreApplication::processEvents();
}

// "Playback" hands the selected window's device and channel, alone, to the playback screen,
// which it presents at the size of every other presented screen.
TEST_F(ScreenTest, ThePlaybackButtonPlaysBackTheSelectedWindowsChannel) {
    NavigationStack nav;
    nav.resize(375, 667);
    QWidget root;
    nav.setRoot(&root);
    nav.setProperty("keepAlive", true);
    DevPlayInfo* info = DevPlayInfo::getInstance();
    info->setPlayMode(0);
    // Channels 0, 2 and 3 make position and channel differ: position 1 is channel 2. A mix-up of
    // the two would show in the source handed over.
    info->setPlayArray(PlayItemList{std::make_shared<PlayItem>(QStringLiteral("DEV0"), 0),
                                    std::make_shared<PlayItem>(QStringLiteral("DEV0"), 2),
                                    std::make_shared<PlayItem>(QStringLiteral("DEV0"), 3)});
    auto* s = new DisplayViewController();
    s->resize(375, 667);
    s->loadViewIfNeeded();
    nav.present(s);
    int made = 0, modeAtMaking = -1;
    std::vector<std::pair<QString, int>> sources;
    QPointer<QWidget> playback;
    // The list is read while the playback screen is being made, because that is when a real one
    // would look at it: mode 1 and the one-entry list must already be in place.
    ScreenRegistry::registerScreen(ScreenId::PlayBackViewController, [&]() -> QWidget* {
        ++made;
        modeAtMaking = info->PlayMode();
        for (int i = 0; i < info->getPlayCount(); i++) sources.emplace_back(info->getDeviceSN(i), info->getChannelNum(i));
        playback = new QWidget();
        return playback;
    });
    // Channel 2's window (the second) selected; the paging moved nothing since.
    s->windowList()->select(1);
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("btnPlayback")), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The factory refers to local variables, so it must not stay registered after the test.
    ScreenRegistry::registerScreen(ScreenId::PlayBackViewController, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(modeAtMaking, 1);
    EXPECT_EQ(sources, (std::vector<std::pair<QString, int>>{{QStringLiteral("DEV0"), 2}}));
    // The index is 0 although window 1 was selected, as it counts in the playback list, which
    // holds a single entry.
    EXPECT_EQ(info->selectIndex(), 0);  // the playback list's only entry
    ASSERT_TRUE(playback);
    EXPECT_EQ(nav.top(), playback.data());
    EXPECT_EQ(playback->size(), nav.size());
    nav.dismiss(playback);
    // Makes the live list current again before the live screen is left.
    info->setPlayMode(0);
    s->backAction();
    QCoreApplication::processEvents();
}

TEST_F(ScreenTest, CoveredByAnotherScreenStopsAllAndComingBackReplaysThePage) {
    DisplayViewController* s = open(3);
    s->show();
    capidouble::Reset();
    // With no menu flag set, hiding means another screen covers this one, so the players are
    // stopped and not paused.
    s->hide();
    // The stop runs over all 16 entries, not just the three with a player, so 13 of the calls
    // carry handle 0.
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 16);  // every entry, 0 included
    for (int i = 0; i < 16; i++) EXPECT_EQ(s->windowList()->handle(i), 0);
    // Record playback left the play list on its own list.
    DevPlayInfo::getInstance()->setPlayMode(1);
    capidouble::Reset();
    s->show();
    // Coming back has to select the live list again before it plays; otherwise the windows would
    // take their channels from the playback list.
    EXPECT_EQ(DevPlayInfo::getInstance()->PlayMode(), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 3);
    EXPECT_EQ(capidouble::Last("TESK_MediaStartRealPlay").arg(1), "DEV0");
    s->hide();
}

// Stopping clears the device of one window but does not close the gap in the list. If later
// entries moved up, window 2 would play channel 3 or nothing.
TEST_F(ScreenTest, StopKeepsLaterWindowsOnTheirChannels) {
    DisplayViewController* s = open(3);
    s->paging()->splitClicked(1);
    s->windowList()->select(1);
    allPlaying();
    capidouble::Reset();
    s->btnStopClicked();
    EXPECT_EQ(s->windowList()->handle(1), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_TRUE(s->windowList()->windows()[1]->deviceMac().isEmpty());
    // Window 2 still plays channel 2, not a neighbour's.
    s->paging()->play(2);
    EXPECT_EQ(s->windowList()->windows()[2]->channel(), 2);
    // The stopped position stays empty when its page comes back.
    capidouble::Reset();
    // A plain play() on the stopped position must not bring the channel back, for instance when
    // the user pages past it.
    s->paging()->play(1);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
}

// The stop key on a window that says its device was lost stops its player, which would
// otherwise play again by itself once the device is back.
TEST_F(ScreenTest, StopOnAWindowThatLostItsDeviceStopsItsPlayer) {
    DisplayViewController* s = open(1);
    BaseplayViewController* w = s->windowList()->windows()[0];
    MediaPlayerModel* m = w->getRealPlayModel();
    // First playing, then the lost-device report. The window now says Stopped while its player
    // still exists, so the stop key can't go by the window's state alone.
    deliver(m, 5517, {.param1 = 0});
    deliver(m, 5513, {});
    ASSERT_EQ(w->Statues(), BaseplayViewController::Stopped);
    // Read before the stop, which clears it.
    const int h = s->windowList()->handle(0);
    capidouble::Reset();
    s->btnStopClicked();
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(h));
    EXPECT_TRUE(w->deviceMac().isEmpty());
    // The text changes from the lost device to stopped, as the user has now ended it.
    EXPECT_EQ(w->playStateKey().toStdString(), BaseplayViewController::kStateStopped);
}

TEST_F(ScreenTest, StoppingARecordingWindowLetsTheFileCloseForOneSecond) {
    DisplayViewController* s = open(1);
    MediaPlayerModel* m = s->windowList()->windows()[0]->getRealPlayModel();
    deliver(m, 5517, {.param1 = 0});
    s->mediaPlayerStartRecordResult(m, 0, 0, "/tmp/x.mp4");
    const int h = s->windowList()->handle(0);
    capidouble::Reset();
    // The stop key takes two steps here: the recording is stopped at once, the player only after
    // 1000 ms. Until then the handle must stay valid, because the file is still being closed.
    s->btnStopClicked();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Recording") + GUI::GUI_TS("Saving"));
    EXPECT_EQ(capidouble::Last("TESK_MediaStopRecord").arg(0), std::to_string(h));
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    timers.advance(999);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    timers.advance(1);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 1);
    EXPECT_EQ(s->windowList()->windows()[0]->Statues(), BaseplayViewController::Stopped);
    EXPECT_EQ(s->windowList()->handle(0), 0);
}

// The sequence number of answer 5005 is the window's index. Result 0 restarts just that window;
// the error -11301 leaves the screen and so stops all three players, though it names window 0.
TEST_F(ScreenTest, DeviceChangeAnswersRestartTheWindowOrLeave) {
    DisplayViewController* s = open(3);
    capidouble::Reset();
    capidouble::Deliver(s->answers()->receiver(), 5005, 2, {.param1 = 0});
    // Delivered answers wait in the main loop's queue, so nothing has happened on the screen until
    // they are run.
    XMainLoop::RunPending();
    EXPECT_EQ(startStreams(), std::vector<std::string>{"1"});
    // The restarted player has a new handle, and the list has to follow it or later stops would go
    // to the old one.
    EXPECT_EQ(s->windowList()->handle(2), s->windowList()->windows()[2]->getRealPlayModel()->player());
    capidouble::Reset();
    capidouble::Deliver(s->answers()->receiver(), 5005, 0, {.param1 = -11301});
    XMainLoop::RunPending();
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s->windowList()->handle(i), 0);
}

TEST_F(ScreenTest, PlaceholderTapRestartsAStoppedWindowOrLeavesFromAnIdleOne) {
    DisplayViewController* s = open(2);
    BaseplayViewController* w = s->windowList()->windows()[1];
    deliver(w->getRealPlayModel(), 5501, {.param1 = -11200});  // the start failed
    ASSERT_EQ(w->Statues(), BaseplayViewController::Stopped);
    capidouble::Reset();
    // The tapped picture is passed as the sender, and the window is found from it. This one still
    // has its device, so it starts again and its placeholder is hidden.
    s->btnPauseClicked(w->playView()->image_View());
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 1);
    EXPECT_TRUE(w->playView()->image_View()->isHidden());
    capidouble::Reset();
    s->btnPauseClicked(s->windowList()->windows()[5]->playView()->image_View());  // no device: leave
    // One stop for each of the two windows with a channel; the tap itself came from window 5,
    // which has none.
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 2);
}

TEST_F(ScreenTest, InactiveApplicationPausesOnlyTheCurrentPage) {
    DisplayViewController* s = open(8);
    s->paging()->splitClicked(4);
    allPlaying();
    s->paging()->pageTo(4, QPoint(375, 0));
    allPlaying();
    // Window 6 is in the middle of page 1. The page must be worked out as 6 / 4 = 1, windows 4 to
    // 7; counting four windows from the selected one would give 6 to 9.
    s->windowList()->select(6);
    capidouble::Reset();
    NotificationCenter::defaultCenter().post("MyAppWillBecomeInactive");
    auto pauses = capidouble::CallsNamed("TESK_MediaPause");
    ASSERT_EQ(pauses.size(), 4u);
    std::set<std::string> want;
    for (int i = 4; i < 8; i++) want.insert(std::to_string(s->windowList()->handle(i)));
    std::set<std::string> got;
    for (auto& c : pauses) got.insert(c.arg(0));
    // Comparing handles, not just the count, shows that the paused players are those in view.
    // Windows 0 to 3 were paused by the page turn and must not be touched again.
    EXPECT_EQ(got, want);
    capidouble::Reset();
    NotificationCenter::defaultCenter().post("MyAppWillBecomeActive");
    // These four calls are the resumes, as the same SDK call does both.
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 4);
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
}

// A live view that was left but not deleted yet (deletion waits for the event loop) starts
// no player when the application becomes active again: the channels may play in a new view.
TEST_F(ScreenTest, ALeftViewStartsNothingWhenTheApplicationBecomesActive) {
    NavigationStack nav;
    QWidget root;
    nav.setRoot(&root);
    SetList(4);
    auto* s = new DisplayViewController();
    s->resize(375, 667);
    s->loadViewIfNeeded();
    nav.present(s);
    QPointer<DisplayViewController> left(s);
    // Takes the screen off the stack and stops its players, but the object lives on and can still
    // receive notifications.
    s->backAction();
    ASSERT_TRUE(left);  // not deleted before the event loop runs
    capidouble::Reset();
    NotificationCenter::defaultCenter().post("MyAppWillBecomeInactive");
    NotificationCenter::defaultCenter().post("MyAppWillBecomeActive");
    EXPECT_EQ(capidouble::Count("TESK_MediaStartRealPlay"), 0);
    EXPECT_EQ(capidouble::Count("TESK_MediaPause"), 0);
    // Deleted by hand while nav still exists. Qt drops a pending deferred delete together with the
    // object, so it is not deleted twice.
    delete left.data();
}

TEST_F(ScreenTest, SystemInformationStoresTheAddressSerialPairAndTheVersions) {
    DisplayViewController* s = open(1);
    const char* dev = "DEV0";
    // The question carries the receiver's id and the device, and its answer comes back later
    // through the same receiver, to be matched by device name.
    s->records()->updateDevSoftInfo(dev);
    auto ask = capidouble::Last("TESK_DevGetAttr");
    EXPECT_EQ(ask.args, (std::vector<std::string>{std::to_string(s->answers()->receiver()), "DEV0", "4", "816", "-1", "1000"}));
    EXPECT_EQ(ask.seq, 0);
    // The first question is still open, so a second request for the same device sends nothing.
    s->records()->updateDevSoftInfo(dev);
    EXPECT_EQ(capidouble::Count("TESK_DevGetAttr"), 1);  // asked once

    std::string block(816, '\0');
    block.replace(0, 9, "V1.2.3.4");
    block.replace(224, 8, "SN000123");
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = 816, .param2 = 2, .param3 = 4, .str = dev, .data = block});
    XMainLoop::RunPending();
    // The pair is stored both ways, from address to serial and from serial to address, so either
    // can be looked up from the other.
    EXPECT_EQ(SettingsStore::standard().string("IP_DEV_DEV0"), "SN000123");
    EXPECT_EQ(SettingsStore::standard().string("DEV_IP_SN000123"), "DEV0");
    EXPECT_EQ(s->records()->getDevSoftInfo(dev), "V1.2.3.4");
    EXPECT_EQ(s->records()->getDevNetState(dev), 2);
    // The state from param2 is also written to the window that shows this device.
    EXPECT_EQ(s->records()->wndAttr(0).nSofteWareState, 2);

    // A serial without an end is read to 32 bytes; other commands and errors change nothing.
    std::string full(816, 'A');
    full.replace(0, 130, std::string(130, 'V'));
    // This block has no zero byte, so each field has to be cut by its own limit: of 130 letters V
    // the version keeps 128, and the serial keeps 32 letters A.
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = 816, .param3 = 4, .str = dev, .data = full});
    XMainLoop::RunPending();
    EXPECT_EQ(SettingsStore::standard().string("IP_DEV_DEV0"), QString(32, 'A'));
    EXPECT_EQ(s->records()->getDevSoftInfo(dev).size(), 128);
    // Removed first, so that a wrongly accepted answer below would show by the key coming back.
    SettingsStore::standard().remove("IP_DEV_DEV0");
    // Four answers to be ignored, in this order: another command, an error result, a block that is
    // too short, and a device that is not in the play list.
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = 816, .param3 = 1, .str = dev, .data = block});
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = -11301, .param3 = 4, .str = dev, .data = block});
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = 100, .param3 = 4, .str = dev, .data = block.substr(0, 100)});
    capidouble::Deliver(s->answers()->receiver(), 5109, 0, {.param1 = 816, .param3 = 4, .str = "OTHER", .data = block});
    XMainLoop::RunPending();
    EXPECT_FALSE(SettingsStore::standard().contains("IP_DEV_DEV0"));
    EXPECT_FALSE(SettingsStore::standard().contains("IP_DEV_OTHER"));
}

TEST_F(ScreenTest, CameraSettingsAnswerAndPauseReportsFindTheirWindow) {
    DisplayViewController* s = open(2);
    // State 1 means the question is on its way. The failed answer sets it back to 0; if it stayed
    // at 1, the settings would never be asked for again.
    s->records()->updateDevCameraParamInfo("DEV0");
    EXPECT_EQ(s->records()->wndAttr(0).nCameraParamState, 1);
    capidouble::Deliver(s->answers()->receiver(), 5128, 0, {.param1 = -1});
    XMainLoop::RunPending();
    EXPECT_EQ(s->records()->wndAttr(0).nCameraParamState, 0);  // may be asked again
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0"), nullptr);
    SDK_CameraParam p{};
    p.PictureFlip = 1;
    // Stored by window index but read by device name, so the lookup has to go through the window's
    // device.
    s->records()->setDevCameraParamInfo(0, &p);
    ASSERT_NE(s->records()->getDevCameraParamInfo("DEV0"), nullptr);
    EXPECT_EQ(s->records()->getDevCameraParamInfo("DEV0")->PictureFlip, 1u);

    MediaPlayerModel* m = s->windowList()->windows()[1]->getRealPlayModel();
    // The report finds its window through the player's tag, so the double is told to answer 1 for
    // window 1. The last argument of the report is 2 for paused and 1 for playing.
    capidouble::SetReturn("TESK_GetIntAttr", 1);
    // A window that is not the selected one pausing (its page out of view) leaves the keys:
    // they say the selected window's state (the bar once showed the play key while playing).
    ASSERT_EQ(s->windowList()->selected(), 0);
    s->mediaPlayerPauseAndResumeResult(m, 2);
    EXPECT_FALSE(s->toolBars()->btnTPlay()->isChecked());
    s->windowList()->setSelected(1);
    s->mediaPlayerPauseAndResumeResult(m, 2);
    EXPECT_TRUE(s->toolBars()->btnTPlay()->isChecked());
    s->mediaPlayerPauseAndResumeResult(m, 1);
    EXPECT_FALSE(s->toolBars()->btnTPlay()->isChecked());
    // With -1 the player belongs to no window, so the report must leave the play button as it is.
    capidouble::SetReturn("TESK_GetIntAttr", -1);
    s->mediaPlayerPauseAndResumeResult(m, 2);
    EXPECT_FALSE(s->toolBars()->btnTPlay()->isChecked());
}

TEST_F(ScreenTest, TimeZoneIsMinutesWestOfUtc) {
    // The sign turns and seconds become minutes: 7200 east of UTC gives -120. 20700 is 5 h 45 min
    // and gives -345, so offsets that are not whole hours must not be rounded.
    const std::pair<int, int> cases[] = {{7200, -120}, {19800, -330}, {20700, -345}, {-18000, 300}, {0, 0}, {-34200, 570}};
    for (auto [secs, minutes] : cases) EXPECT_EQ(DisplayViewController::timeZoneMinutes(secs), minutes) << secs;
}

TEST_F(ScreenTest, ThumbnailPathsFromNamesStayUnderTheCache) {
    DisplayViewController* s = open(1);
    capidouble::Reset();
    // Both names try to climb out with "..". No thumbnail exists for them, so the default picture
    // is returned.
    EXPECT_EQ(s->capture()->thumbnail("../../evil", "../dev/x", 0), "bg.png");
    for (auto& c : capidouble::CallsNamed("TESK_MediaSnapImage")) {
        const QString path = QString::fromStdString(c.arg(1));
        // cleanPath resolves the ".." parts first; comparing the raw text would accept a path that
        // starts with the cache folder and then climbs out of it.
        EXPECT_TRUE(QDir::cleanPath(path).startsWith(QDir::cleanPath(ThumbnailCache::root()))) << c.arg(1);
    }
}

} // namespace
