// The alarm adapter: push, alarm search, picture, channel count and peripheral answers posted
// to its receiver become typed signals; refusals, missing blocks and replies that are no JSON
// come out as clear results, and answers of other kinds are not read.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <climits>
#include <cstring>
#include <string>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/AlarmAdapter.h"

namespace {

using A = AlarmAdapter;

// Feeds invented answers to an AlarmAdapter's receiver and compares the signals that come out with
// the codes and values expected. Post hands over one message and then runs the main loop's pending
// work, so the tests check their spies right after it returns, without waiting. Its text says what
// the answer is about, such as a serial, a picture path, a configuration or a command, while data
// and length carry the answer's own block. The tests that walk a table build a fresh adapter and
// spy for each row, so a signal from one row is not counted in the next.
void Post(const A& a, int id, int param1, int param3, const char* text, const void* data = nullptr, int length = 0) {
    IOS_PostMsgWithData(a.receiver(), id, param1, 0, param3, text, data, length, 0);
    XMainLoop::RunPending();
}

// The three slots write into one list, so the order of the signals is compared along with their
// values. A negative code still comes with its serial, and the null text of the unlink answer
// leaves the trailing space in "unlink 0 ".
TEST(AlarmAdapter, PushAnswersNameTheirDevice) {
    A a;
    QStringList seen;
    QObject::connect(&a, &A::pushInitialised, [&](SdkResult r) { seen << QStringLiteral("init %1").arg(r.code); });
    QObject::connect(&a, &A::pushLinked, [&](SdkResult r, const QString& s) { seen << QStringLiteral("link %1 %2").arg(r.code).arg(s); });
    QObject::connect(&a, &A::pushUnlinked, [&](SdkResult r, const QString& s) { seen << QStringLiteral("unlink %1 %2").arg(r.code).arg(s); });
    Post(a, TeskMsg::EMSG_MC_INIT_INFO, 0, 0, nullptr);
    Post(a, TeskMsg::EMSG_MC_LinkDev, -201121, 0, "0123456789abcdef");
    Post(a, TeskMsg::EMSG_MC_UnlinkDev, 0, 0, nullptr);  // no device named: an empty one
    EXPECT_EQ(seen, (QStringList{"init 0", "link -201121 0123456789abcdef", "unlink 0 "}));
}

// param1 gives the bytes to read and param3 the number of texts, and a text counts when its
// closing zero lies within those bytes. The texts have 7, 7 and 4 characters, so the zeros stand
// at offsets 7, 15 and 20. With 20 bytes and a count of 3 the range ends just before the last zero
// and two texts come out; with 8 bytes one does.
TEST(AlarmAdapter, AlarmSearchTextsAreReadWithinTheirBytes) {
    const char block[] = "{\"a\":1}\0{\"b\":2}\0{\"c\"";  // the third text is cut by the end
    const struct {
        int param1;  // bytes, or an error
        int count;
        const void* data;
        int texts;
    } cases[] = {
        {(int)sizeof block - 1, 3, block, 2},
        {8, 3, block, 1},          // only the first text lies within 8 bytes
        {(int)sizeof block - 1, 0, block, 0},
        {16, 2, nullptr, 0},       // a count without its block
        {-11301, 2, block, 0},     // refused: nothing read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param1);
        A a;
        QSignalSpy spy(&a, &A::alarmsFound);
        // The message length is the block's full 21 bytes even where param1 says 8 or 20, so what
        // cuts the list in those rows is param1.
        Post(a, TeskMsg::EMSG_MC_SearchAlarmInfo, c.param1, c.count, "SERIAL1", c.data, c.data ? (int)sizeof block : 0);
        ASSERT_EQ(spy.size(), 1);
        // The code is passed on unchanged in each row: a count without its block keeps its 16 and
        // merely comes with an empty list.
        EXPECT_EQ(spy[0][0].value<SdkResult>().code, c.param1);
        EXPECT_EQ(spy[0][1].toString(), QStringLiteral("SERIAL1"));
        const auto texts = spy[0][2].value<QList<QByteArray>>();
        EXPECT_EQ(texts.size(), c.texts);
        if (c.texts > 0) {
            EXPECT_EQ(texts[0], QByteArray("{\"a\":1}"));
        }
    }
}

TEST(AlarmAdapter, PictureAndChannelCount) {
    A a;
    QSignalSpy pics(&a, &A::pictureFetched);
    // The path comes back beside the code for EE_NO_SPACE too, so a listener can tell which
    // picture the result belongs to.
    Post(a, TeskMsg::EMSG_MC_SearchAlarmPic, EE_NO_SPACE, 0, "/x/thumbnail/1.jpg");
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(pics[0][0].value<SdkResult>().code, (int)EE_NO_SPACE);
    EXPECT_EQ(pics[0][1].toString(), QStringLiteral("/x/thumbnail/1.jpg"));

    QSignalSpy chans(&a, &A::channelCountLoaded);
    SDeviceInfoBlock info;
    std::memset(&info, 0, sizeof info);
    info.VideoInChannel = 3;
    info.DigChannel = 2;
    // The count is the sum of both fields, 3 + 2 = 5. The 4 in param3 marks the attribute the
    // adapter reads; the same block posted with 1 below raises no signal.
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 4, nullptr, &info, sizeof info);
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 4, nullptr);  // no block
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, -10005, 4, nullptr);
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 1, nullptr, &info, sizeof info);  // another attribute
    // Counts no device has: a bad block (their sum overflowed, and the picker lists each).
    info.VideoInChannel = 1394768698;
    // The sum would be 3097018460, above the int limit of 2147483647, so this pair is expected to
    // come out as kBadAnswer and not as a wrapped number.
    info.DigChannel = 1702249762;
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 4, nullptr, &info, sizeof info);
    info.VideoInChannel = -3;
    info.DigChannel = 0;
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 4, nullptr, &info, sizeof info);
    info.VideoInChannel = 0;
    Post(a, TeskMsg::EMSG_DEV_GET_ATTR, (int)sizeof info, 4, nullptr, &info, sizeof info);  // none: the plain sum, 0
    // Seven messages were posted and the one for the other attribute is ignored. The indexes are
    // then 0 for the good block, 1 for no block, 2 for the refusal, 3 for the huge counts, 4 for
    // the negative one and 5 for zero.
    ASSERT_EQ(chans.size(), 6);
    // Where no count can be had, the signal says one channel; a readable block that says zero
    // keeps its 0 and its own code.
    for (int i : {3, 4}) {
        EXPECT_EQ(chans[i][0].value<SdkResult>().code, A::kBadAnswer);
        EXPECT_EQ(chans[i][1].toInt(), 1);
    }
    EXPECT_EQ(chans[5][0].value<SdkResult>().code, (int)sizeof info);
    EXPECT_EQ(chans[5][1].toInt(), 0);
    EXPECT_EQ(chans[0][1].toInt(), 5);
    EXPECT_EQ(chans[1][0].value<SdkResult>().code, A::kBadAnswer);
    EXPECT_EQ(chans[1][1].toInt(), 1);
    EXPECT_EQ(chans[2][0].value<SdkResult>().code, -10005);
    EXPECT_EQ(chans[2][1].toInt(), 1);
}

// JSON without the list is a success with no entries, while text that does not parse, or no data,
// turns a positive param1 into kBadAnswer. A negative param1 stays as it is.
TEST(AlarmAdapter, PeripheralListOrAClearFailure) {
    const std::string list =
        R"({"Consumer.AddedAlarmDev":{"ConsumerAlarmDevList":[{"DevName":"front","DevID":"0x01","DevType":"t"},{"DevID":"0x02"}]}})";
    const struct {
        int param1;
        const char* name;
        const char* data;
        int code;
        int entries;
    } cases[] = {
        {1, "Consumer.AddedAlarmDev", list.c_str(), 1, 2},
        {1, "Consumer.AddedAlarmDev", R"({"Name":"x"})", 1, 0},  // JSON without the array: none
        {1, "Consumer.AddedAlarmDev", "not json", A::kBadAnswer, 0},
        {1, "Consumer.AddedAlarmDev", nullptr, A::kBadAnswer, 0},
        {-10005, "Consumer.AddedAlarmDev", nullptr, -10005, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data ? c.data : "(null)");
        A a;
        QSignalSpy spy(&a, &A::peripheralsLoaded);
        Post(a, TeskMsg::EMSG_DEV_GET_CONFIG_JSON, c.param1, 0, c.name, c.data, c.data ? (int)std::strlen(c.data) + 1 : 0);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<SdkResult>().code, c.code);
        const auto entries = spy[0][1].value<QList<peripheral::Entry>>();
        ASSERT_EQ(entries.size(), c.entries);
        if (c.entries == 2) {
            EXPECT_EQ(entries[0].name, QStringLiteral("front"));
            EXPECT_EQ(entries[1].id, QStringLiteral("0x02"));
            // An entry without DevName is still listed, with an empty name.
            EXPECT_EQ(entries[1].name, QString());
        }
    }
    // Another configuration's answer is not the peripherals'.
    A a;
    QSignalSpy spy(&a, &A::peripheralsLoaded);
    // This is the list that gave two entries above, so the configuration's name alone keeps the
    // signal away.
    Post(a, TeskMsg::EMSG_DEV_GET_CONFIG_JSON, 1, 0, "Detect.MotionDetect", list.c_str(), (int)list.size() + 1);
    EXPECT_EQ(spy.size(), 0);
}

// A peripheral command is recognised by its name together with param3. Ret is read from a number
// or from a string, so 100 and "112" both work, and INT_MIN stands for no Ret. A reply that is not
// JSON keeps the code 1, unlike in the list test; a missing or empty reply turns a success into
// kBadAnswer but leaves an error code alone.
TEST(AlarmAdapter, PeripheralCommandAnswers) {
    using C = A::PeripheralCommand;
    const struct {
        const char* name;
        int param1;
        int param3;
        const char* reply;
        bool read;
        C cmd;
        int code;
        int ret;
    } cases[] = {
        {"StartAddDev", 1, 2012, R"({"Ret":100})", true, C::StartPairing, 1, 100},
        {"StopAddDev", 1, 2012, R"({"Ret":"112"})", true, C::StopPairing, 1, 112},
        {"ChangeDevName", 1, 2012, "not json", true, C::Rename, 1, INT_MIN},
        {"DeleteDev", -11406, 2012, nullptr, true, C::Delete, -11406, INT_MIN},
        {"DeleteDev", 1, 2012, nullptr, true, C::Delete, A::kBadAnswer, INT_MIN},  // success without a reply
        {"StartAddDev", 1, 2012, "", true, C::StartPairing, A::kBadAnswer, INT_MIN}, // an empty reply text is none
        {"StartAddDev", -10005, 2012, "", true, C::StartPairing, -10005, INT_MIN},
        {"ChangeDevName", 1, 1450, R"({"Ret":100})", false, C::Rename, 0, 0},        // another command
        {"Reboot", 1, 2012, R"({"Ret":100})", false, C::Rename, 0, 0},               // not a peripheral command
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.param3));
        A a;
        QSignalSpy spy(&a, &A::peripheralCommandDone);
        Post(a, TeskMsg::EMSG_DEV_CMD_EN, c.param1, c.param3, c.name, c.reply, c.reply ? (int)std::strlen(c.reply) + 1 : 0);
        ASSERT_EQ(spy.size(), c.read ? 1 : 0);
        // Rows that expect no signal have no spy[0] to look at; their cmd, code and ret are only
        // fillers.
        if (!c.read) continue;
        EXPECT_EQ(spy[0][0].value<C>(), c.cmd);
        EXPECT_EQ(spy[0][1].value<SdkResult>().code, c.code);
        EXPECT_EQ(spy[0][2].toInt(), c.ret);
        EXPECT_EQ(spy[0][3].toString(), QLatin1String(c.name));
    }
}

// Every answer that reaches the receiver is announced before it is read, one of a kind the
// adapter does not read too.
TEST(AlarmAdapter, EveryAnswerIsAnnouncedFirst) {
    A a;
    QStringList seen;
    // Both slots append to the same list, so its order is the order in which the signals were
    // emitted.
    QObject::connect(&a, &A::answered, [&] { seen << QStringLiteral("answered"); });
    QObject::connect(&a, &A::peripheralCommandDone, [&] { seen << QStringLiteral("command"); });
    const char* reply = R"({"Ret":100})";
    Post(a, TeskMsg::EMSG_DEV_CMD_EN, 1, 2012, "StopAddDev", reply, (int)std::strlen(reply) + 1);
    // The adapter reads this kind of message, but not under this name, so it is announced and
    // nothing follows.
    Post(a, TeskMsg::EMSG_DEV_GET_CONFIG_JSON, 1, 0, "Detect.MotionDetect", reply, (int)std::strlen(reply) + 1);
    EXPECT_EQ(seen, (QStringList{"answered", "command", "answered"}));
}

} // namespace
