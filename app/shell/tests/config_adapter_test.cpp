// The configuration adapter: answers posted to its receiver come out as typed signals, and a
// bad answer (an error code, no text, bytes that are no text, text that is no JSON object)
// says so in its state instead of reaching a screen as a half-read record.
#include <gtest/gtest.h>
#include <QJsonDocument>

#include <QCoreApplication>
#include <QThread>
#include <QUtf8StringView>
#include <string>
#include <vector>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "AnswerPump.h"
#include "shell/ConfigAdapter.h"

namespace {

// Posts configuration and upgrade answers to a ConfigAdapter and checks the typed signals they
// turn into. The fixture's slots collect read answers in reads and write answers in writes; the
// upgrade test connects lists of its own. Posting does not deliver at once, so each test posts
// first and then waits in PumpAnswersUntil until the record it needs has arrived. Where several
// messages are posted together, the wait is for the last one or for the full number, which relies
// on answers arriving in the order they were posted.
struct Read {
    ConfigAnswer answer;
    std::optional<QJsonObject> member;
};

// GoogleTest builds a new fixture for each test, so the adapter and both lists start fresh; within
// one test the loops have to clear reads themselves.
class ConfigAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // member() is taken while the signal is being handled and stored beside the copied answer,
        // so the checks can look at both later.
        QObject::connect(&adapter, &ConfigAdapter::configRead, [this](const ConfigAnswer& a) { reads.push_back({a, a.member()}); });
        QObject::connect(&adapter, &ConfigAdapter::configWritten,
                         [this](const QString& n, SdkResult r) { writes.emplace_back(n, r.code); });
    }
    // A null data sends no block at all. An empty string sends one byte, its closing zero, because
    // the length counts that zero; the two cases are different messages even though both are
    // expected to end as NoText.
    void postRead(int param1, const char* name, const std::string* data) {
        IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_GET_CONFIG_JSON, param1, 0, 0, name,
                            data ? data->c_str() : nullptr, data ? (int)data->size() + 1 : 0, 0);
    }
    ConfigAdapter adapter;
    std::vector<Read> reads;
    std::vector<std::pair<QString, int>> writes;
};

// The state is settled in steps: a negative code is Refused whatever text came along, then a
// missing or empty text is NoText, undecodable bytes are NotText, and text that is no JSON object
// is NotJson. Read speaks of the text alone, so an answer whose member is missing or of the wrong
// type is still Read, with an empty member().
TEST_F(ConfigAdapterTest, ReadAnswersSayWhatTheyBrought) {
    struct Case {
        const char* why;
        int param1;
        const char* name;
        const char* data; // null: no data block
        ConfigReadState state;
        int resultCode;
        const char* memberKey; // a key the member must hold, or null for an empty member
    };
    // These bytes are not valid UTF-8, since \xc3 needs a continuation byte and \xc5 is none, so
    // the text can be read only through the second encoding. The row with \xff fits neither and
    // ends as NotText.
    const std::string gb18030 = "{\"Name\":\"General.General\",\"General.General\":{\"MachineName\":\"\xc7\xb0\xc3\xc5\"}}";
    // member() goes by the Name inside the text. It accepts the name asked or that name with a
    // channel suffix, as in Camera.Param.[0], but not RecordX for Record, and it finds nothing
    // when Name is absent, even if a Record member is there.
    const Case cases[] = {
        {"a record", 1, "General.General", "{\"Name\":\"General.General\",\"General.General\":{\"OverWrite\":\"OverWrite\"}}",
         ConfigReadState::Read, 1, "OverWrite"},
        {"a channel's record", 1, "Camera.Param", "{\"Name\":\"Camera.Param.[0]\",\"Camera.Param.[0]\":{\"PictureFlip\":\"0x1\"}}",
         ConfigReadState::Read, 1, "PictureFlip"},
        {"refused by the device", -11406, "Record", nullptr, ConfigReadState::Refused, -11406, nullptr},
        {"refused with a text", -10005, "Record", "{\"Name\":\"Record\"}", ConfigReadState::Refused, -10005, nullptr},
        {"success without a text", 1, "Record", nullptr, ConfigReadState::NoText, 1, nullptr},
        {"an empty text", 1, "Record", "", ConfigReadState::NoText, 1, nullptr},
        {"not JSON", 1, "Record", "{\"Name\":\"Record\",", ConfigReadState::NotJson, 1, nullptr},
        {"JSON but no object", 1, "Record", "[1,2]", ConfigReadState::NotJson, 1, nullptr},
        {"the member missing", 1, "Record", "{\"Name\":\"Record\"}", ConfigReadState::Read, 1, nullptr},
        {"the member not an object", 1, "Record", "{\"Name\":\"Record\",\"Record\":[1]}", ConfigReadState::Read, 1, nullptr},
        {"another configuration named", 1, "Record", "{\"Name\":\"ExtRecord\",\"ExtRecord\":{\"PreRecord\":1}}",
         ConfigReadState::Read, 1, nullptr},
        {"a name that only begins the same", 1, "Record", "{\"Name\":\"RecordX\",\"RecordX\":{\"PreRecord\":1}}",
         ConfigReadState::Read, 1, nullptr},
        {"no name", 1, "Record", "{\"Record\":{\"PreRecord\":1}}", ConfigReadState::Read, 1, nullptr},
        {"no text at all", 1, "Record", "\xff\xfe\xff", ConfigReadState::NotText, 1, nullptr},
        {"GB 18030 text", 1, "General.General", gb18030.c_str(), ConfigReadState::Read, 1, "MachineName"},
    };
    for (const Case& c : cases) {
        // Without this the wait below would end at once on the previous row's answer, and that
        // answer would be checked again.
        reads.clear();
        const std::string data = c.data ? c.data : "";
        postRead(c.param1, c.name, c.data ? &data : nullptr);
        ASSERT_TRUE(PumpAnswersUntil([&] { return !reads.empty(); })) << c.why;
        const ConfigAnswer& a = reads.front().answer;
        EXPECT_EQ(a.name, QString::fromUtf8(c.name)) << c.why;
        EXPECT_EQ(a.state, c.state) << c.why;
        // The device's code is kept next to the state, so a text that could not be read still
        // shows the 1 it came with.
        EXPECT_EQ(a.result.code, c.resultCode) << c.why;
        EXPECT_EQ(a.ok(), c.state == ConfigReadState::Read) << c.why;
        // The text as its readers take it, a GB 18030 one decoded as well: a JSON object exactly
        // for the answers read.
        EXPECT_EQ(QJsonDocument::fromJson(a.text.toUtf8()).isObject(), c.state == ConfigReadState::Read) << c.why;
        // A null memberKey means that no member is expected at all, not that an empty object is.
        const std::optional<QJsonObject>& m = reads.front().member;
        if (c.memberKey) EXPECT_TRUE(m && m->contains(QLatin1String(c.memberKey))) << c.why;
        else EXPECT_FALSE(m) << c.why;
    }
    // Clearing before each row leaves the last row's answer alone, so a second signal for the same
    // message would show here.
    EXPECT_EQ(reads.size(), 1u);
}

// Whether a read answer brings the values asked, for a device-wide read and a channel's.
TEST_F(ConfigAdapterTest, AnAnswerBringsItsValuesOnlyWithTheMemberAsked) {
    // bringsValues is looser than member(): it takes a list as well as an object, and for a
    // channel it takes the plain name too. A null member or another channel's member does not
    // count.
    struct Case {
        const char* why;
        const char* data;
        // -1 asks for the whole device; 2 looks for Record.[2] or plain Record, so Record.[1]
        // brings nothing.
        int channel;
        bool brings;
    };
    const Case cases[] = {
        {"the member", "{\"Name\":\"Record\",\"Record\":{\"PreRecord\":1}}", -1, true},
        {"only Name and SessionID", "{\"Name\":\"Record\",\"Ret\":100,\"SessionID\":\"0x0000000b\"}", -1, false},
        {"a null member", "{\"Name\":\"Record\",\"Record\":null}", -1, false},
        {"another configuration's member", "{\"Name\":\"ExtRecord\",\"ExtRecord\":{}}", -1, false},
        {"a channel's member", "{\"Name\":\"Record.[2]\",\"Record.[2]\":{}}", 2, true},
        {"another channel's member", "{\"Name\":\"Record.[1]\",\"Record.[1]\":{}}", 2, false},
        {"a channel's read under the plain name", "{\"Name\":\"Record\",\"Record\":{}}", 2, true},
        {"a device-wide list", "{\"Name\":\"Record\",\"Record\":[{},{}]}", -1, true},
        {"not JSON", "{\"Name\":\"Record\",", -1, false},
    };
    for (const Case& c : cases) {
        reads.clear();
        const std::string data = c.data;
        postRead(1, "Record", &data);
        ASSERT_TRUE(PumpAnswersUntil([&] { return !reads.empty(); })) << c.why;
        EXPECT_EQ(reads.front().answer.bringsValues(c.channel), c.brings) << c.why;
        // values() is undefined exactly where bringsValues() is false, so a caller may test either
        // one.
        EXPECT_EQ(reads.front().answer.values(c.channel).isUndefined(), !c.brings) << c.why;
    }
    // A refusal brings nothing, whatever text came with it.
    reads.clear();
    // With code 1 this text would bring its values; only the negative code makes the difference.
    const std::string data = "{\"Name\":\"Record\",\"Record\":{}}";
    postRead(-10005, "Record", &data);
    ASSERT_TRUE(PumpAnswersUntil([&] { return !reads.empty(); }));
    EXPECT_FALSE(reads.front().answer.bringsValues(-1));
}

// A write answer has no data block: the name comes from the message text and the code from param1,
// for successes and refusals alike.
TEST_F(ConfigAdapterTest, WriteAnswersCarryNameAndResult) {
    IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_SET_CONFIG_JSON, 1, 0, 0, "General.General", nullptr, 0, 0);
    IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_SET_CONFIG_JSON, -11406, 0, 0, "Record", nullptr, 0, 0);
    IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_SET_CONFIG_JSON, 0, 0, 0, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(PumpAnswersUntil([&] { return writes.size() == 3; }));
    EXPECT_EQ(writes[0], std::make_pair(QStringLiteral("General.General"), 1));
    EXPECT_EQ(writes[1], std::make_pair(QStringLiteral("Record"), -11406));
    // The null name arrives as an empty string; QString compares null and empty as equal, so this
    // check does not tell them apart.
    EXPECT_EQ(writes[2], std::make_pair(QString(), 0));
}

TEST_F(ConfigAdapterTest, UpgradeAnswersAndTheLinkNotice) {
    std::vector<std::pair<UpgradeCheck, int>> checks;
    std::vector<int> starts;
    std::vector<std::pair<UpgradeStage, int>> progress;
    QStringList lost;
    QObject::connect(&adapter, &ConfigAdapter::upgradeChecked, [&](UpgradeCheck c, SdkResult r) { checks.emplace_back(c, r.code); });
    QObject::connect(&adapter, &ConfigAdapter::upgradeStarted, [&](SdkResult r) { starts.push_back(r.code); });
    QObject::connect(&adapter, &ConfigAdapter::upgradeProgress, [&](UpgradeStage s, int v) { progress.emplace_back(s, v); });
    QObject::connect(&adapter, &ConfigAdapter::deviceDisconnected, [&](const QString& id) { lost << id; });
    // Each code is passed on next to its meaning. A negative one is Failed, 0 to 3 have values of
    // their own, and 7 stands for other positive codes, which come out as plain Newer.
    for (int p1 : {-11301, 0, 1, 2, 3, 7}) IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_DEV_VERSION_CHECK, 0, p1, 0, 0);
    IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_DEV_START_UPGRADE, 0, -100000, 0, 0);
    // Here the fourth argument is the stage and the fifth its value: 1 with 40 becomes Downloading
    // at 40, and 10 becomes Finished with the result code as its value. The unknown stage 99 is
    // reported as Other with its 5 instead of being dropped.
    IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_DEV_ON_UPGRADE_PROGRESS, 0, 1, 40, 0);
    IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_DEV_ON_UPGRADE_PROGRESS, 0, 10, -99993, 0);
    IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_DEV_ON_UPGRADE_PROGRESS, 0, 99, 5, 0);
    IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_DISCONNECT, -99993, 0, 0, "dev1", nullptr, 0, 0);
    // The disconnect notice was posted last, so once it has arrived the check, start and progress
    // answers before it have been handled, and the lists can be compared whole.
    ASSERT_TRUE(PumpAnswersUntil([&] { return !lost.isEmpty(); }));
    const std::vector<std::pair<UpgradeCheck, int>> wantChecks = {
        {UpgradeCheck::Failed, -11301}, {UpgradeCheck::UpToDate, 0}, {UpgradeCheck::NewerByDevice, 1},
        {UpgradeCheck::NewerOnServer, 2}, {UpgradeCheck::NewerDownloaded, 3}, {UpgradeCheck::Newer, 7}};
    EXPECT_EQ(checks, wantChecks);
    EXPECT_EQ(starts, std::vector<int>{-100000});
    const std::vector<std::pair<UpgradeStage, int>> wantProgress = {
        {UpgradeStage::Downloading, 40}, {UpgradeStage::Finished, -99993}, {UpgradeStage::Other, 5}};
    EXPECT_EQ(progress, wantProgress);
    EXPECT_EQ(lost, QStringList{QStringLiteral("dev1")});
}

// A message that should cause nothing cannot be waited for. The write answer posted after it
// serves as the marker: when it is in writes, the play message has already gone through the
// adapter, and empty reads show that it was not taken for a configuration.
TEST_F(ConfigAdapterTest, MessagesOfOtherDomainsAreLeftAlone) {
    IOS_PostSimpleMsg(adapter.receiver(), TeskMsg::EMSG_START_PLAY, 0, 0, 0, 0);
    IOS_PostMsgWithData(adapter.receiver(), TeskMsg::EMSG_DEV_SET_CONFIG_JSON, 1, 0, 0, "Last", nullptr, 0, 0);
    ASSERT_TRUE(PumpAnswersUntil([&] { return !writes.empty(); }));
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(writes.size(), 1u);
}

} // namespace
