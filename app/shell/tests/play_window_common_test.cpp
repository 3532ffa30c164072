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
    // Every refusal the player gives a snapshot has its own words: no picture yet, a picture
    // that could not be made into a file.
    for (const auto& c : {std::pair<int, const char*>{EE_NOT_FOUND, "Snapshot_Not_Taken_No_Picture"},
                          {EE_FAILED, "Snapshot_Not_Saved_Not_Made"}}) {
        const QString words = PlayWindowCommon::SnapshotTaken(&owner, QString(), c.first);
        EXPECT_EQ(words, GUI::GUI_TS(c.second)) << c.first;
        EXPECT_NE(words, GUI::GUI_TS("Catch_image_failed")) << c.first;
        EXPECT_NE(words, QString::fromLatin1(c.second)) << "a text of the table, not its key";
    }
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(EE_FILE_OPEN), GUI::GUI_TS("Record_Not_Saved_Cannot_Write"));
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(EE_NO_SPACE), GUI::GUI_TS("Record_Not_Saved_No_Space"));
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(EE_NO_FRAME), GUI::GUI_TS("Record_Time_Too_Short"));
    EXPECT_EQ(PlayWindowCommon::RecordFailureWords(-1), GUI::GUI_TS("Catch_Video_failed"));
}

} // namespace
