// The alarm search and picture records as the push client receives them, the alarm IDs that
// may name a file, and the alarm texts of an answer.
#include <cstring>
#include "AlarmFixture.h"
#include "alarm/PushWarningJson.h"
#include "alarm/SearchAlarmInfo.h"
#include "shell/AlarmShared.h"
#include "shell/GUI.h"
#include "testing/McDouble.h"

namespace {

using SearchTest = AlarmFixture;

// Copies the four bytes out instead of casting the pointer, because a record offset in a string
// need not be aligned for an int. There is no bounds check: the caller has to assert the record's
// size first, so that at + 4 stays inside it.
int32_t I32(const std::string& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Pins the byte layout that goes to the SDK: 100 bytes of uuid text, two times of eight ints (32
// bytes each), four ints and 32 bytes of tail, which makes 100 + 64 + 16 + 32 = 212. A field added
// or moved in the record shifts the offsets read below.
TEST_F(SearchTest, SearchRecordIsTheExact212BytesPostedAtTheFront) {
    SearchAlarmInfo s;
    s.setUuid("S1234567890abcde");
    s.setHUser(7);
    s.setStartTime({2024, 3, 5, 0, 0, 0, 0, 0});
    s.setEndTime({2024, 3, 5, 0, 23, 59, 59, 0});
    s.setChannel(2);
    s.setNumber(0);
    s.setIndex(0);
    EXPECT_EQ(s.searchInfo(), 0);
    capidouble::Call c = capidouble::Last("MC_SearchAlarmInfo");
    EXPECT_EQ(c.receiver, 7);
    EXPECT_EQ(c.seq, 0);
    EXPECT_EQ(c.arg(2), "front");
    std::string b = capidouble::mc::Bytes(c, 1);
    // An ASSERT, not an EXPECT: the reads below index up to byte 211 and must not run on a shorter
    // record.
    ASSERT_EQ(b.size(), 212u);
    EXPECT_EQ(std::string(b.data(), 16), "S1234567890abcde");
    // The uuid fills 16 of its 100 bytes; the rest must be zero, so no leftover memory is sent
    // along.
    for (size_t i = 16; i < 100; ++i) ASSERT_EQ(b[i], 0) << i;
    // The hour stands in the fifth slot, after a slot that stays 0, so 23:59:59 is found at
    // indexes 4 to 6, the bytes from 132 + 16 on.
    const int32_t start[8] = {2024, 3, 5, 0, 0, 0, 0, 0}, end[8] = {2024, 3, 5, 0, 23, 59, 59, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(I32(b, 100 + 4 * i), start[i]) << i;
        EXPECT_EQ(I32(b, 132 + 4 * i), end[i]) << i;
    }
    EXPECT_EQ(I32(b, 164), 2);
    EXPECT_EQ(I32(b, 168), 0);
    EXPECT_EQ(I32(b, 172), 0); // number 0 is sent as such
    EXPECT_EQ(I32(b, 176), 0);
    for (size_t i = 180; i < 212; ++i) ASSERT_EQ(b[i], 0) << i;
}

// Both requests go through the same SDK call. The thumbnail takes its target from setFileName and
// asks for a size text; the full picture takes its target from setFilePath and leaves the size
// text empty.
TEST_F(SearchTest, PictureRecordsAndTargets) {
    SearchAlarmInfo s;
    s.setUuid("0123456789abcdef");
    s.setHUser(3);
    s.setUId(42);
    s.setFileName(SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), "42"));
    EXPECT_EQ(s.searchAlarmThumbnail(), 0);
    s.setFilePath(SearchAlarmInfo::pictureFile(SearchAlarmInfo::path(), "42"));
    EXPECT_EQ(s.searchAlarmPic(), 0);
    auto reqs = capidouble::mc::PictureRequests();
    ASSERT_EQ(reqs.size(), 2u);
    const QString docs = AppPaths::documents();
    EXPECT_EQ(QString::fromStdString(reqs[0].path), docs + "/TempImages/thumbnail/42.jpg");
    EXPECT_EQ(QString::fromStdString(reqs[1].path), docs + "/TempImages/Pic/42.jpg");
    // In the 104-byte record the alarm number is a 64-bit value at offset 64 and the size text
    // takes the 32 bytes from 72 to the end.
    std::string thumb = capidouble::mc::Bytes(capidouble::CallsNamed("MC_SearchAlarmPic")[0], 2);
    ASSERT_EQ(thumb.size(), 104u);
    uint64_t id;
    std::memcpy(&id, thumb.data() + 64, 8);
    EXPECT_EQ(id, 42u);
    EXPECT_EQ(std::string(thumb.data() + 72), "_176x144.jpeg");
    // The size text has 13 characters, so everything from byte 85 on, its terminator included, has
    // to be zero.
    for (size_t i = 72 + 13; i < 104; ++i) ASSERT_EQ(thumb[i], 0) << i;
    EXPECT_STREQ(reqs[1].rec.picSize, "");
    EXPECT_EQ(reqs[1].rec.uId, 42u);
    EXPECT_EQ(capidouble::CallsNamed("MC_SearchAlarmPic")[1].arg(3), "back");
    // The folders are the shared ones the cache cleaning empties.
    EXPECT_EQ(SearchAlarmInfo::thumbnailPath(), docs + "/" + AlarmFolders::kThumbnails);
    EXPECT_EQ(SearchAlarmInfo::path(), AlarmFolders::picturePath());
}

// An ID becomes part of a path, so it is parsed to a number first and the name is built from that
// number. Text that is not purely the digits 0-9, or does not fit 64 bits, gives no value and an
// empty path.
TEST_F(SearchTest, OnlyPlainDecimalAlarmIdsNameAFile) {
    const QString folder = SearchAlarmInfo::path();
    struct Case {
        const char* id;
        bool ok;
        qulonglong value;
    } cases[] = {
        {"42", true, 42},
        {"042", true, 42}, // the file name comes from the number
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0}, // 20 digits over 64 bits
        {"123456789012345678901", false, 0}, // 21 digits
        {"../x", false, 0},
        {"42a", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"4 2", false, 0},
        {"٤٢", false, 0}, // other digits than 0-9
    };
    for (const Case& c : cases) {
        // Names the ID in a failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.id);
        std::optional<uint64_t> v = SearchAlarmInfo::alarmId(QString::fromUtf8(c.id));
        EXPECT_EQ(v.has_value(), c.ok);
        const QString file = SearchAlarmInfo::pictureFile(folder, QString::fromUtf8(c.id));
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
            // The expected name uses the parsed value, not the text: "042" has to end as 42.jpg,
            // the same file as "42".
            EXPECT_EQ(file, folder + QStringLiteral("/%1.jpg").arg(c.value));
        } else {
            EXPECT_TRUE(file.isEmpty());
        }
    }
    // A target outside its folder is never requested.
    SearchAlarmInfo s;
    s.setHUser(1);
    // The text starts with the thumbnail folder, yet its ".." leads into the picture folder.
    // Comparing the beginning of the path alone would let it through.
    s.setFileName(SearchAlarmInfo::thumbnailPath() + "/../Pic/42.jpg");
    EXPECT_EQ(s.searchAlarmThumbnail(), -1);
    s.setFilePath(QString());
    EXPECT_EQ(s.searchAlarmPic(), -1);
    // Both refusals must happen before the SDK is called; the -1 by itself would not show that.
    EXPECT_EQ(capidouble::Count("MC_SearchAlarmPic"), 0);
}

// Alarms the server gave no ID (the SDK writes "0") each keep their pictures under a name of
// their own, made from what tells them apart; an alarm with an ID uses it.
TEST_F(SearchTest, AlarmsWithoutAnIdNeverShareAPictureFile) {
    // Builds an alarm text in which time, channel and event vary. A null id leaves the ID member
    // out altogether, which is a different input from the ID "0".
    auto make = [](const char* id, const char* time, const char* channel, const char* event) {
        PushWarningJson j;
        QString text = QStringLiteral("{\"AlarmInfo\":{\"StartTime\":\"%1\",\"Channel\":\"%2\",\"Event\":\"%3\","
                                      "\"Status\":\"Start\",\"Pic\":\"http://h/download/c/s/0.jpeg\"},"
                                      "\"picSize\":\"9\"%4}")
                           .arg(QLatin1String(time), QLatin1String(channel), QLatin1String(event),
                                id ? QStringLiteral(",\"ID\":\"%1\"").arg(QLatin1String(id)) : QString());
        j.parseJsonData(text.toUtf8());
        return j;
    };
    const QString folder = SearchAlarmInfo::thumbnailPath();
    // The second, third and fourth alarms each differ from the first in one field: time, channel,
    // event. The fifth has no ID member, and the last has an ID that is not a number, so it needs
    // a made name as well.
    const PushWarningJson alarms[] = {
        make("0", "2026-12-13 10:00:00", "1", "VideoMotion"), make("0", "2026-12-13 10:00:01", "1", "VideoMotion"),
        make("0", "2026-12-13 10:00:00", "2", "VideoMotion"), make("0", "2026-12-13 10:00:00", "1", "VideoBlind"),
        make(nullptr, "2026-12-13 10:00:00", "1", "VideoMotion"), make("x1", "2026-12-13 10:00:00", "1", "LocalIO"),
    };
    // Sets drop duplicates, so their final sizes tell how many different files and tags the six
    // alarms gave.
    QSet<QString> files;
    QSet<qulonglong> tags;
    for (const auto& a : alarms) {
        const QString key = a.pictureKey();
        // A made key is the letter a and 16 more characters. The leading letter keeps it apart
        // from the plain decimal names of alarms that have an ID.
        EXPECT_TRUE(key.startsWith(u'a') && key.size() == 17) << key.toStdString();
        const QString file = SearchAlarmInfo::pictureFile(folder, key);
        EXPECT_EQ(file, folder + u'/' + key + QStringLiteral(".jpg"));
        files.insert(file);
        tags.insert(SearchAlarmInfo::keyTag(key).value_or(0));
    }
    // The first and the fifth differ only in "0" against no ID: the same alarm.
    EXPECT_EQ(files.size(), 5);
    EXPECT_EQ(tags.size(), 5);
    EXPECT_EQ(make("0", "2026-12-13 10:00:00", "1", "VideoMotion").pictureKey(), alarms[0].pictureKey())
        << "stable: the cached picture is found again";
    // With a usable ID the other fields play no part in the key.
    EXPECT_EQ(make("7002", "t", "1", "e").pictureKey(), QStringLiteral("7002"));
    // Right length and prefix, but g is no hexadecimal digit; the next case has capital letters.
    // Both are refused, so a key has one accepted spelling.
    EXPECT_EQ(SearchAlarmInfo::pictureFile(folder, QStringLiteral("a0123456789abcdeg")), QString());
    EXPECT_EQ(SearchAlarmInfo::pictureFile(folder, QStringLiteral("A0123456789ABCDEF")), QString());
}

TEST_F(SearchTest, AlarmTextGetters) {
    auto make = [](const std::string& text) {
        PushWarningJson j;
        j.parseJsonData(QByteArray::fromStdString(text));
        return j;
    };
    // Puts the given JSON into the alarm text as its extra information and reads it back through
    // the getter.
    auto ext = [&](const char* json) {
        return make(capidouble::mc::AlarmText("1", "VideoMotion", "2024-03-05 10:00:00", "Start", "0", json)).getExtInfo();
    };
    // With four comma-separated parts the third is returned, while the two-part text below comes
    // back whole. An empty text stays an empty text, and no value at all means the member was not
    // there.
    EXPECT_EQ(ext("\"a,b,c,d\""), QString("c"));
    EXPECT_EQ(ext("\"a,b\""), QString("a,b"));
    EXPECT_EQ(ext("\"\""), QString(""));
    EXPECT_EQ(ext(""), std::nullopt);
    EXPECT_EQ(ext("{\"MsgType\":\"DoorBell\",\"x\":1}"), QString("DoorBell"));

    PushWarningJson j = make(capidouble::mc::AlarmText("42", "VideoBlind", "2024-03-05 10:00:00", "Start", "123"));
    EXPECT_EQ(j.getStatus(), GUI::GUI_TS("Start"));
    EXPECT_EQ(j.getStatus(), QString("Start")); // the English table's text
    EXPECT_EQ(j.getEvent(), QString("VideoBlind"));
    EXPECT_EQ(j.getuId(), QString("42"));
    EXPECT_EQ(j.getPicSize(), QString("123"));
    EXPECT_EQ(j.getChannel(), QString("00"));
    EXPECT_EQ(j.getStartTime(), QString("2024-03-05 10:00:00"));
    EXPECT_EQ(j.getSessionID(), std::nullopt);
    EXPECT_EQ(j.getName(), std::nullopt);

    // Text that does not parse leaves the object empty, and its getters answer with no value
    // instead of an empty string.
    PushWarningJson bad = make("not json");
    EXPECT_TRUE(bad.isEmpty());
    EXPECT_EQ(bad.getStartTime(), std::nullopt);
    EXPECT_EQ(bad.getStatus(), std::nullopt);
    // Valid JSON of another shape, an array or an AlarmInfo without the asked member, has to end
    // in no value too.
    EXPECT_EQ(make("[1,2]").getuId(), std::nullopt);
    EXPECT_EQ(make("{\"AlarmInfo\":{\"Event\":\"x\"}}").getStatus(), std::nullopt);

    EXPECT_EQ(PushWarningJson::eventTextKey("VideoMotion"), "Motion_detection");
    EXPECT_EQ(PushWarningJson::eventTextKey("VideoBlind"), "Video_block");
    // Events without a text key of their own come back unchanged, so the caller has something to
    // show for an unknown event.
    EXPECT_EQ(PushWarningJson::eventTextKey("LocalIO"), "LocalIO");
    EXPECT_EQ(PushWarningJson::eventTextKey("Other"), "Other");
    EXPECT_EQ(PushWarningJson::shareInstance(), PushWarningJson::shareInstance());
}

TEST_F(SearchTest, AnswerTextsAreReadWithinTheirLength) {
    const char data[] = "one\0two\0three"; // the last text has no NUL within the length
    // Eight bytes hold exactly "one", NUL, "two", NUL. The count asks for three texts, but the
    // length wins and two are returned.
    auto texts = PushWarningJson::splitTexts(data, 8, 3);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "one");
    EXPECT_EQ(texts[1], "two");
    EXPECT_TRUE(PushWarningJson::splitTexts(data, 8, 0).empty());
    EXPECT_TRUE(PushWarningJson::splitTexts(nullptr, 8, 2).empty());
    // 14 is the whole array including the NUL the compiler adds: 4 + 4 + 6. A count of 9 yields
    // just the three texts present.
    EXPECT_EQ(PushWarningJson::splitTexts(data, 14, 9).size(), 3u);
}

// The two sizes have different units: a file is measured in bytes, a folder in units of 1024 *
// 1024 bytes with its subfolders included, here 1 + 0.5 = 1.5. A missing file or folder counts as
// 0.
TEST_F(SearchTest, SizesOfFilesAndFolders) {
    const QString folder = SearchAlarmInfo::path();
    writeFile(folder + "/1.jpg", QByteArray(1024 * 1024, 'x'));
    QDir().mkpath(folder + "/sub");
    writeFile(folder + "/sub/2.jpg", QByteArray(512 * 1024, 'y'));
    EXPECT_DOUBLE_EQ(SearchAlarmInfo::fileSizeAtPath(folder + "/1.jpg"), 1024.0 * 1024.0);
    EXPECT_DOUBLE_EQ(SearchAlarmInfo::fileSizeAtPath(folder + "/none.jpg"), 0);
    EXPECT_DOUBLE_EQ(SearchAlarmInfo::folderSizeAtPath(folder), 1.5);
    EXPECT_DOUBLE_EQ(SearchAlarmInfo::folderSizeAtPath(folder + "/missing"), 0);
}

} // namespace
