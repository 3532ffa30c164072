// The device tree rows: selection kept per channel on the device row, records shared by
// channel rows.
#include <gtest/gtest.h>
#include <cstring>
#include "list/DeviceTreeModel.h"
#include "list/TableItemInfo.h"

namespace {

// A negative count leaves the name list unset, which is a different state from a list with no
// entries; Device(2) carries CAM1 and CAM2, so channel numbers run from 0 while the names run from
// 1.
NSDeviceInfoPtr Device(int channels) {
    auto d = std::make_shared<NSDeviceInfo>();
    if (channels >= 0) {
        auto names = std::make_shared<QStringList>();
        for (int i = 0; i < channels; ++i) names->append(QStringLiteral("CAM%1").arg(i + 1));
        d->setChannelNames(names);
    }
    SDBDeviceInfo rec{};
    // The text is 16 characters, so strcpy writes 17 bytes with the terminator; rec is a local,
    // and later reads of it through the device rely on setUserData taking a copy.
    std::strcpy(rec.Devmac, "a1b2c3d4e5f60718");
    d->setUserData(&rec);
    return d;
}

// The type is left at its initial 0, which makes this a device row; no selection array exists
// until something asks for it.
TableItemInfoPtr DeviceRow(const NSDeviceInfoPtr& d) {
    auto r = std::make_shared<TableItemInfo>();
    r->devInfo = d;
    return r;
}

// The row points at the parent's own NSDeviceInfo and at the parent itself, so a record or
// selection reached through it is the parent's and not a second copy.
TableItemInfoPtr ChannelRow(const TableItemInfoPtr& parent, int ch) {
    auto r = std::make_shared<TableItemInfo>();
    r->type = TableItemInfo::TypeChannel;
    r->devInfo = parent->devInfo;
    r->parent = parent;
    r->nChannelNum = ch;
    return r;
}

} // namespace

TEST(TableItemInfo, InitialValues) {
    TableItemInfo r;
    EXPECT_FALSE(r.bShowChannel);
    EXPECT_TRUE(r.bNeedUpdateChnNames);
    EXPECT_FALSE(r.isSelect);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.nChnCount, 0);
    EXPECT_EQ(r.getUserData(), nullptr);
    EXPECT_FALSE(r.hasSelectArray());
}

// Even a read outside the range builds the array: the device has four names, so nChnCount becomes
// 4 and the valid channels are 0 to 3. The values -1 and 4 sit just outside each end.
TEST(TableItemInfo, GetSelectOutsideTheArrayIsNo) {
    auto row = DeviceRow(Device(4));
    for (int ch : {-1, 4, 100}) EXPECT_FALSE(row->getSelect(ch)) << ch;
    EXPECT_TRUE(row->hasSelectArray());
    EXPECT_EQ(row->nChnCount, 4);
    row->setSelect(4, true); // outside: nothing
    row->setSelect(-1, true);
    for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(row->getSelect(ch));
}

// The device row's isSelect means that at least one of its channels is selected. A one-argument
// setSelect on a channel row writes its channel in the parent's array and then brings the parent's
// mark up to date.
TEST(TableItemInfo, ChannelRowSelectionLivesInTheDeviceRow) {
    auto dev = DeviceRow(Device(4));
    QList<TableItemInfoPtr> chans;
    for (int i = 0; i < 4; ++i) chans << ChannelRow(dev, i);

    dev->setSelect(true);
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(dev->getSelect(ch)) << ch;

    chans[2]->setSelect(false);
    EXPECT_FALSE(dev->getSelect(2));
    EXPECT_TRUE(dev->isSelect);
    for (int ch : {0, 1}) {
        chans[ch]->setSelect(false);
        EXPECT_TRUE(dev->isSelect) << "channel 3 is still selected";
    }
    // Channels 2, 0 and 1 are already cleared, so clearing 3 empties the selection and the
    // parent's mark must fall with it.
    chans[3]->setSelect(false);
    EXPECT_FALSE(dev->isSelect);

    chans[1]->setSelect(true);
    EXPECT_TRUE(dev->isSelect);
    EXPECT_TRUE(dev->getSelect(1));
    EXPECT_TRUE(chans[1]->isSelect);
}

TEST(TableItemInfo, ChannelRowsNeitherReadNorWriteSelectionArrays) {
    auto dev = DeviceRow(Device(2));
    auto ch = ChannelRow(dev, 0);
    // The two-argument setSelect works on a row's own array, which a channel row never gets here,
    // so the call is lost on the channel row and does not reach the parent either.
    ch->setSelect(0, true);
    EXPECT_FALSE(ch->getSelect(0));
    EXPECT_FALSE(ch->hasSelectArray());
    EXPECT_FALSE(dev->getSelect(0));
    // Without a parent only the mark changes.
    auto orphan = std::make_shared<TableItemInfo>();
    orphan->type = TableItemInfo::TypeChannel;
    orphan->setSelect(true);
    EXPECT_TRUE(orphan->isSelect);
}

// With no name list there is no channel count to size an array from, so setSelect(true) can keep
// nothing but isSelect, and getSelect answers no for channel 0 although the row is marked.
TEST(TableItemInfo, DeviceWithoutNamesKeepsOnlyTheMark) {
    auto d = Device(-1);
    EXPECT_EQ(d->getChannelCount(), 0);
    auto row = DeviceRow(d);
    row->setSelect(true);
    EXPECT_TRUE(row->isSelect);
    EXPECT_FALSE(row->getSelect(0));
    EXPECT_FALSE(row->hasSelectArray());
}

TEST(TableItemInfo, ArrayIsSizedOnFirstUseAndAfterClear) {
    auto d = Device(2);
    auto row = DeviceRow(d);
    row->setSelect(1, true);
    EXPECT_TRUE(row->getSelect(1));
    // Names grow later: the array keeps its size until cleared.
    d->getChannelNames()->append(QStringLiteral("CAM3"));
    // The array was sized to 2 by the first setSelect, so channel 2 is still outside it although
    // the device now has three names.
    row->setSelect(2, true);
    EXPECT_FALSE(row->getSelect(2));
    row->clear();
    EXPECT_FALSE(row->hasSelectArray());
    // Clearing drops the array but leaves the old count standing; nChnCount must not be taken as
    // current until the next use has built the array again.
    EXPECT_EQ(row->nChnCount, 2);
    // This read does the resizing: it finds no array, counts three names and starts with all of
    // them unselected, so the earlier choice of channel 1 is gone.
    EXPECT_FALSE(row->getSelect(1));
    EXPECT_EQ(row->nChnCount, 3);
    row->setSelect(2, true);
    EXPECT_TRUE(row->getSelect(2));
}

TEST(TableItemInfo, ChannelRowYieldsItsDeviceRowsRecord) {
    auto dev = DeviceRow(Device(2));
    auto ch = ChannelRow(dev, 1);
    ASSERT_NE(dev->getUserData(), nullptr);
    // Pointers are compared here, so the channel row must hand out the very record of its device
    // and not an equal copy.
    EXPECT_EQ(ch->getUserData(), dev->getUserData());
    EXPECT_EQ(ch->getParent(), dev);
    EXPECT_STREQ(ch->getUserData()->Devmac, "a1b2c3d4e5f60718");
}

TEST(NSDeviceInfo, RecordCopiedAndNamesShared) {
    NSDeviceInfo d;
    EXPECT_EQ(d.state(), 0);
    // A fresh device already has a zeroed record to point to, unlike a row without a device, whose
    // getUserData is null.
    EXPECT_EQ(d.getUserData()->Devmac[0], 0);
    SDBDeviceInfo rec{};
    std::strcpy(rec.Devmac, "10.0.0.5:34567");
    rec.nType = 7;
    d.setUserData(&rec);
    rec.nType = 9;
    // The caller's later change to 9 must not show, since the record was copied at 7; the name
    // list is held by pointer instead, so the later append raises the count from 1 to 2.
    EXPECT_EQ(d.getUserData()->nType, 7);
    EXPECT_EQ(d.devId(), QStringLiteral("10.0.0.5:34567"));
    auto names = std::make_shared<QStringList>(QStringList{QStringLiteral("a")});
    d.setChannelNames(names);
    names->append(QStringLiteral("b"));
    EXPECT_EQ(d.getChannelCount(), 2);
}

TEST(DeviceTreeModel, ShowsTheSnapshotOfTheLastReload) {
    DeviceTreeModel m;
    auto dev = DeviceRow(Device(2));
    dev->title = QStringLiteral("Front door");
    QList<TableItemInfoPtr> rows{dev, ChannelRow(dev, 1)};
    m.reload(rows);
    // The model keeps its own list from reload, so this third row stays unseen, with item(2) null,
    // until the next reload.
    rows.append(DeviceRow(Device(1)));
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.data(m.index(0), Qt::DisplayRole).toString(), QStringLiteral("Front door"));
    EXPECT_EQ(m.data(m.index(1), DeviceTreeModel::TypeRole).toInt(), 1);
    EXPECT_EQ(m.data(m.index(1), DeviceTreeModel::ChannelRole).toInt(), 1);
    EXPECT_EQ(m.item(2), nullptr);
    m.reload(rows);
    EXPECT_EQ(m.rowCount(), 3);
}

// ---- the channel rows the list and the picker share

#include "list/ChannelRows.h"

TEST(ChannelRows, RebuildFollowsTheDeviceRowAndItsSelection) {
    auto a = DeviceRow(Device(3)), b = DeviceRow(Device(2));
    QList<TableItemInfoPtr> rows{a, b};
    // The choice is made before any channel row exists; rows built later must pick it up from the
    // device row's array, which is why row i == 1 alone comes out selected.
    a->setSelect(1, true);
    // Not shown: no rows.
    ChannelRows::rebuild(rows, a);
    EXPECT_EQ(rows.size(), 2);
    a->bShowChannel = true;
    ChannelRows::rebuild(rows, a);
    ASSERT_EQ(rows.size(), 5);
    // Three channel rows go in directly behind their device, which moves b from index 1 to index
    // 4.
    EXPECT_EQ(rows[4], b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[1 + i]->type, TableItemInfo::TypeChannel);
        EXPECT_EQ(rows[1 + i]->parent, a);
        EXPECT_EQ(rows[1 + i]->nChannelNum, i);
        EXPECT_EQ(rows[1 + i]->title, QStringLiteral("CAM%1").arg(i + 1));
        EXPECT_EQ(rows[1 + i]->IsSelect(), i == 1) << i;
    }
    // Again: replaced, not doubled.
    ChannelRows::rebuild(rows, a);
    EXPECT_EQ(rows.size(), 5);
    ChannelRows::remove(rows, a);
    EXPECT_EQ(rows, (QList<TableItemInfoPtr>{a, b}));
    // A device not in the list changes nothing.
    auto stray = DeviceRow(Device(2));
    stray->bShowChannel = true;
    ChannelRows::rebuild(rows, stray);
    EXPECT_EQ(rows.size(), 2);
}

TEST(ChannelRows, ShowTakesTheNamesAndSizesTheSelection) {
    auto a = DeviceRow(Device(-1));
    QList<TableItemInfoPtr> rows{a};
    // Without names this is a bare mark. When show brings two names, the new array takes the mark
    // over for both channels, so both rows come out selected.
    a->setSelect(true);
    ChannelRows::show(rows, a, {QStringLiteral("X"), QStringLiteral("Y")});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(a->bShowChannel);
    EXPECT_EQ(a->nChnCount, 2);
    EXPECT_TRUE(rows[1]->IsSelect());
    EXPECT_TRUE(rows[2]->IsSelect());
    EXPECT_EQ(rows[2]->title, QStringLiteral("Y"));
    // No names: nothing.
    ChannelRows::show(rows, a, {});
    // An empty name list is ignored and does not remove the two rows already shown.
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(ChannelRows::madeNames(0).isEmpty());
    EXPECT_EQ(ChannelRows::madeNames(2).size(), 2);
}

// ---- what the chosen channels play

#include "list/ChannelChoice.h"

TEST(ChosenChannels, CountsAndPlaysTheChosenChannelsUpToTheLimit) {
    auto a = DeviceRow(Device(3)), b = DeviceRow(Device(2));
    QList<TableItemInfoPtr> rows{a, b};
    EXPECT_EQ(ChannelChoice::selectedCount(rows), 0);
    EXPECT_TRUE(ChannelChoice::chosen(rows, 32).isEmpty());
    a->setSelect(2, true);
    b->setSelect(true);
    // One channel of a and both of b make 3; the played items follow the row order and then the
    // channel order, so a's channel 2 comes before b's channel 0.
    EXPECT_EQ(ChannelChoice::selectedCount(rows), 3);
    const PlayItemList all = ChannelChoice::chosen(rows, 32);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0]->channel(), 2);
    EXPECT_EQ(all[1]->channel(), 0);
    EXPECT_EQ(all[0]->device(), QStringLiteral("a1b2c3d4e5f60718"));
    EXPECT_EQ(ChannelChoice::chosen(rows, 2).size(), 2);
    // One channel row plays that channel alone; a device row plays nothing by itself.
    a->bShowChannel = true;
    ChannelRows::rebuild(rows, a);
    // Channel 0 of a was never selected, so single goes by the row it is given and not by the
    // selection.
    EXPECT_EQ(ChannelChoice::single(rows[1]).size(), 1);
    EXPECT_EQ(ChannelChoice::single(rows[1])[0]->channel(), 0);
    EXPECT_TRUE(ChannelChoice::single(a).isEmpty());
    EXPECT_TRUE(ChannelChoice::single(nullptr).isEmpty());
    // Channel rows are not counted twice.
    EXPECT_EQ(ChannelChoice::selectedCount(rows), 3);
    EXPECT_NE(ChannelChoice::summary(0, 4), ChannelChoice::summary(5, 4));
    EXPECT_TRUE(ChannelChoice::summary(5, 4).endsWith(QStringLiteral("(4)")));
}
