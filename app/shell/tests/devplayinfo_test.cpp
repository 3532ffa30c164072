// The play-window source list: current-list switching, index checks, copies and sharing.
#include <gtest/gtest.h>
#include "shell/DevPlayInfo.h"

namespace {

class DevPlayInfoTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        DevPlayInfo* info = DevPlayInfo::getInstance();
        info->setPlayMode(0);
        info->setItems(nullptr);
        info->setPlaybackItems(nullptr);
        info->setSelectIndex(0);
    }
    static PlayItemList List(std::initializer_list<std::pair<const char*, int>> pairs) {
        PlayItemList l;
        for (auto& p : pairs) {
            auto item = std::make_shared<PlayItem>();
            item->setDevice(QString::fromUtf8(p.first));
            item->setChannel(p.second);
            l.append(item);
        }
        return l;
    }
    DevPlayInfo* info = DevPlayInfo::getInstance();
};

TEST_F(DevPlayInfoTest, OneInstance) {
    EXPECT_EQ(DevPlayInfo::getInstance(), DevPlayInfo::getInstance());
}

TEST_F(DevPlayInfoTest, EmptyBeforeAnyList) {
    EXPECT_EQ(info->getPlayCount(), 0);
    EXPECT_EQ(info->getPlayArray(), nullptr);
    EXPECT_EQ(info->getDeviceSN(0), QString(""));
    EXPECT_FALSE(info->getDeviceSN(0).isNull());
    EXPECT_EQ(info->getChannelNum(0), 0);
    info->removePlayArrayObject(0);  // nothing to remove, no crash
    EXPECT_EQ(info->getPlayCount(), 0);
}

TEST_F(DevPlayInfoTest, ReadsByIndexAndRefusesOutOfRange) {
    info->setPlayArray(List({{"SN1", 2}, {"10.0.0.5:34567", 7}}));
    EXPECT_EQ(info->getDeviceSN(0), QString("SN1"));
    EXPECT_EQ(info->getChannelNum(0), 2);
    EXPECT_EQ(info->getDeviceSN(1), QString("10.0.0.5:34567"));
    EXPECT_EQ(info->getChannelNum(1), 7);
    for (int bad : {-1, 2, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(info->getDeviceSN(bad), QString(""));
        EXPECT_FALSE(info->getDeviceSN(bad).isNull());
        EXPECT_EQ(info->getChannelNum(bad), 0);
        info->removePlayArrayObject(bad);
        EXPECT_EQ(info->getPlayCount(), 2);
    }
}

TEST_F(DevPlayInfoTest, RemoveMovesLaterItemsDown) {
    info->setPlayArray(List({{"A", 0}, {"B", 1}, {"C", 2}}));
    info->removePlayArrayObject(1);
    ASSERT_EQ(info->getPlayCount(), 2);
    EXPECT_EQ(info->getDeviceSN(0), QString("A"));
    EXPECT_EQ(info->getDeviceSN(1), QString("C"));
    EXPECT_EQ(info->getChannelNum(1), 2);
}

TEST_F(DevPlayInfoTest, SetPlayArrayResetsSelectIndex) {
    info->setSelectIndex(3);
    info->setPlayArray(List({{"A", 0}, {"B", 1}}));
    EXPECT_EQ(info->selectIndex(), 0);
    EXPECT_EQ(info->getPlayCount(), 2);
    // The field itself is not range checked.
    info->setSelectIndex(9);
    EXPECT_EQ(info->selectIndex(), 9);
}

TEST_F(DevPlayInfoTest, NothingMakesTheListAbsent) {
    info->setPlayArray(List({{"A", 0}}));
    info->setSelectIndex(2);
    info->setPlayArray(nullptr);
    EXPECT_EQ(info->getPlayArray(), nullptr);
    EXPECT_EQ(info->getPlayCount(), 0);
    EXPECT_EQ(info->selectIndex(), 0);
}

TEST_F(DevPlayInfoTest, StoresACopyButSharesItems) {
    PlayItemList mine = List({{"A", 0}, {"B", 1}});
    info->setPlayArray(mine);
    mine.removeAt(0);
    mine.append(std::make_shared<PlayItem>(QString("X"), 5));
    ASSERT_EQ(info->getPlayCount(), 2);
    EXPECT_EQ(info->getDeviceSN(0), QString("A"));
    EXPECT_EQ(info->getDeviceSN(1), QString("B"));
    // The item object is shared with the caller: changing it shows in the stored list.
    mine[0]->setChannel(4);
    EXPECT_EQ(info->getChannelNum(1), 4);
}

TEST_F(DevPlayInfoTest, GetPlayArrayIsTheListItself) {
    info->setPlayArray(List({{"A", 0}}));
    PlayItemListPtr l = info->getPlayArray();
    EXPECT_EQ(l, info->getPlayArray());
    l->append(std::make_shared<PlayItem>(QString("B"), 1));
    EXPECT_EQ(info->getPlayCount(), 2);
}

// The list object handed out earlier is emptied by the next set in the same mode; the other
// mode's list is not touched; a list set from the current list itself keeps its items.
TEST_F(DevPlayInfoTest, NextSetEmptiesTheListHandedOutEarlier) {
    info->setPlayArray(List({{"A", 0}, {"B", 1}}));
    PlayItemListPtr earlier = info->getPlayArray();
    info->setPlayArray(List({{"C", 3}}));
    EXPECT_TRUE(earlier->isEmpty());
    EXPECT_NE(earlier, info->getPlayArray());
    ASSERT_EQ(info->getPlayCount(), 1);
    EXPECT_EQ(info->getDeviceSN(0), QString("C"));

    PlayItemListPtr live = info->getPlayArray();
    info->setPlayMode(1);
    info->setPlayArray(List({{"PB", 2}}));
    PlayItemListPtr playback = info->getPlayArray();
    info->setPlayArray(List({{"PB2", 5}}));
    EXPECT_TRUE(playback->isEmpty());
    ASSERT_EQ(live->size(), 1);
    EXPECT_EQ(live->at(0)->device(), QString("C"));

    // Set from itself: the copy is taken before the old list is emptied.
    info->setPlayArray(info->getPlayArray().get());
    ASSERT_EQ(info->getPlayCount(), 1);
    EXPECT_EQ(info->getDeviceSN(0), QString("PB2"));
    EXPECT_EQ(info->getChannelNum(0), 5);
}

TEST_F(DevPlayInfoTest, PlayModePicksTheList) {
    info->setPlayArray(List({{"LIVE1", 0}, {"LIVE2", 1}, {"LIVE3", 2}}));
    PlayItemListPtr live = info->items();
    ASSERT_TRUE(live);
    info->setPlayMode(1);
    EXPECT_EQ(info->getPlayCount(), 0);
    info->setPlayArray(List({{"PB", 6}}));
    // The live-view list is untouched: same object, same items.
    EXPECT_EQ(info->items(), live);
    EXPECT_EQ(live->size(), 3);
    EXPECT_EQ(info->getPlayCount(), 1);
    EXPECT_EQ(info->getDeviceSN(0), QString("PB"));
    EXPECT_EQ(info->playbackItems(), info->getPlayArray());
    // Removing works on the playback list only.
    info->removePlayArrayObject(0);
    EXPECT_EQ(info->getPlayCount(), 0);
    EXPECT_EQ(live->size(), 3);
    // Back to the live view: its list is current again.
    info->setPlayMode(0);
    EXPECT_EQ(info->getPlayCount(), 3);
    EXPECT_EQ(info->getDeviceSN(2), QString("LIVE3"));
    // Any non-zero mode means playback.
    info->setPlayMode(7);
    EXPECT_EQ(info->getPlayArray(), info->playbackItems());
}

TEST_F(DevPlayInfoTest, ListSettersKeepTheObject) {
    auto l = std::make_shared<PlayItemList>(List({{"A", 1}}));
    info->setItems(l);
    EXPECT_EQ(info->items(), l);
    EXPECT_EQ(info->getPlayArray(), l);
    info->setPlaybackItems(l);
    EXPECT_EQ(info->playbackItems(), l);
}

}  // namespace
