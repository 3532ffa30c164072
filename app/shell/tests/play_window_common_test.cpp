// What the live and playback windows share: the weakly held owner and the snapshot answer.
#include <gtest/gtest.h>

#include <QObject>

#include "TeskSDK/TeskRecords.h"
#include "shell/GUI.h"
#include "shell/PlayWindowCommon.h"

namespace {

struct Owner {
    virtual ~Owner() = default;
};
struct ObjectOwner : QObject, Owner {};

TEST(WeakOwner, GoneObjectOwnerIsNullPlainOwnerIsKept) {
    WeakOwner<Owner> held;
    EXPECT_EQ(held.get(), nullptr);
    auto* o = new ObjectOwner;
    held.set(o);
    EXPECT_EQ(held.get(), o);
    delete o;
    EXPECT_EQ(held.get(), nullptr);  // a late report finds no owner, not freed memory

    Owner plain;
    held.set(&plain);
    EXPECT_EQ(held.get(), &plain);
    held.set(nullptr);
    EXPECT_EQ(held.get(), nullptr);
}

TEST(PlayWindowCommon, FailedSnapshotSaysWhy) {
    QObject owner;
    EXPECT_EQ(PlayWindowCommon::SnapshotTaken(&owner, QString(), EE_NO_SPACE),
              GUI::GUI_TS("Snapshot_Not_Saved_No_Space"));
    EXPECT_EQ(PlayWindowCommon::SnapshotTaken(&owner, QString(), -1), GUI::GUI_TS("Catch_image_failed"));
    EXPECT_NE(GUI::GUI_TS("Snapshot_Not_Saved_No_Space"), GUI::GUI_TS("Catch_image_failed"));
    // A folder that cannot be written (a read-only home): said as such, in every language.
    const QString readOnly = PlayWindowCommon::SnapshotTaken(&owner, QString(), EE_FILE_OPEN);
    EXPECT_EQ(readOnly, GUI::GUI_TS("Snapshot_Not_Saved_Cannot_Write"));
    EXPECT_NE(readOnly, GUI::GUI_TS("Catch_image_failed"));
    EXPECT_NE(readOnly, QStringLiteral("Snapshot_Not_Saved_Cannot_Write")) << "a text of the table, not its key";
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(EE_FILE_OPEN), GUI::GUI_TS("Record_Not_Saved_Cannot_Write"));
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(EE_NO_SPACE), GUI::GUI_TS("Record_Not_Saved_No_Space"));
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(-1), GUI::GUI_TS("Catch_Video_failed"));
}

} // namespace
