// The live view's window list without the screen: the play list's positions (a stopped one
// shows no device), the entries' players and values, out-of-range positions answered empty.
#include <gtest/gtest.h>
#include <memory>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "LiveWindowList.h"
#include "shell/DevPlayInfo.h"

namespace {

class LiveWindowListTest : public LiveFixture {};

TEST_F(LiveWindowListTest, PositionsEntriesAndStoppedWindows) {
    PlayItemList items;
    for (int i = 0; i < 40; i++) items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i), i % 4));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
    LiveWindowList list(DevPlayInfo::getInstance());
    EXPECT_EQ(list.channels(), LiveWindowList::kMaxChannels);  // at most 32 of the 40
    EXPECT_EQ(list.device(5), "DEV5");
    EXPECT_EQ(list.channel(5), 1);
    list.markStopped(5);
    list.markStopped(99);  // out of range: nothing
    EXPECT_EQ(list.device(5), "");
    EXPECT_EQ(list.channel(5), 0);
    EXPECT_EQ(list.device(-1), "");
    EXPECT_EQ(list.device(32), "");

    BaseplayViewController a, b;
    list.windows() = {&a, &b};
    list.entries() = {LiveWindowList::newEntry(), LiveWindowList::newEntry()};
    EXPECT_EQ(list.handle(1), 0);
    list.set(1, "handle", "7");
    list.set(2, "handle", "9");  // no such window: nothing
    EXPECT_EQ(list.handle(1), 7);
    EXPECT_EQ(list.handle(2), 0);
    EXPECT_EQ(list.entries()[0].value("stream").toString(), "Sub");
    EXPECT_EQ(list.indexOf(b.playView()), 1);
    EXPECT_EQ(list.indexOf(nullptr), -1);
    EXPECT_EQ(list.viewOf(0), a.playView());
    EXPECT_EQ(list.viewOf(2), nullptr);
    list.windows().clear();
}

} // namespace
