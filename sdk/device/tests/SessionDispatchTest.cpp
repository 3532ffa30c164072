/*
 * The first tests call the audio, camera-control and configuration helpers directly and compare
 * their results with fixed tables. The rest drive a device session from the SessionTest fixture. A
 * message is posted to the session's handle, the XBASIC loop runs until idle or for a given time,
 * and then the session's state or the answers caught by a recorder are checked. Nothing posted can
 * be checked before the loop has run, so that order matters in each of these tests.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "SessionFixture.h"
#include "device/CDeviceConfig.h"
#include "device/DevIdUtil.h"
#include "device/G711.h"
#include "netsdk/NetDefs.h"

using namespace devtest;

TEST(G711, KnownALawValues) {
    // Each row is a sample and its expected code. A sample and its negative differ only in the top
    // bit, which is set for positive input: 8 gives 0xD5 and -8 gives 0x55. Zero counts as
    // positive and shares 0xD5 with 8, as both fall in the lowest step.
    const int rows[][2] = {{8, 0xD5}, {-8, 0x55}, {32767, 0xAA}, {-32768, 0x2A}, {0, 0xD5}, {1000, 0xFA}};
    for (auto& r : rows) EXPECT_EQ(G711_ALawEncodeSample((int16_t)r[0]), r[1]) << r[0];
    int16_t in[3] = {8, -8, 32767};
    uint8_t out[3];
    // The return value is the number of samples encoded, one output byte each. A null output
    // buffer gives 0 instead.
    EXPECT_EQ(G711_ALawEncode(out, in, 3), 3);
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(G711_ALawEncode(nullptr, in, 3), 0);
}

TEST(PTZTable, IndexToDeviceCode) {
    // The position is the index and the value is the device code. The order follows no formula, so
    // a change to one entry cannot be derived from its neighbours. Valid indexes are 0 to 13, and
    // the value just past either end must give -1.
    const int codes[14] = {2, 8, 4, 6, 1, 7, 3, 9, 14, 15, 13, 12, 11, 10};
    for (int i = 0; i < 14; i++) EXPECT_EQ(PTZ_ToDeviceCommand(i), codes[i]) << i;
    EXPECT_EQ(PTZ_ToDeviceCommand(14), -1);
    EXPECT_EQ(PTZ_ToDeviceCommand(-1), -1);
}

TEST(ConfigNames, CommandIdsAndBodies) {
    // A 0 means that the name has no command in that direction: ModifyPassword can only be set,
    // Users only read. Names outside the special ones get 1042 and 1040. The lower-case
    // "systeminfo" lands there too, which pins the match as case-sensitive.
    struct Row {
        const char* name;
        int get, set;
    } rows[] = {
        {"SystemInfo", 1020, 0},       {"StorageInfo", 1020, 0},    {"EncodeCapability", 1360, 0},
        {"SupportExtRecord", 1360, 0}, {"SystemFunction", 1360, 0}, {"Users", 1472, 0},
        {"ChannelTitle", 1048, 1440},  {"ModifyPassword", 0, 1488}, {"OPTimeSettingNoRTC", 0, 1590},
        {"OPStorageManager", 0, 1460}, {"AuthorityList", 1470, 0},  {"OPTimeSetting", 0, 1450},
        {"OPDefaultConfig", 0, 1450},  {"OPBackupQuery", 0, 2030},  {"NetWork.NetCommon", 1042, 1040},
        {"systeminfo", 1042, 1040},
    };
    for (auto& r : rows) {
        EXPECT_EQ(GetConfigCmdId(r.name, 0), r.get) << r.name;
        EXPECT_EQ(GetConfigCmdId(r.name, 1), r.set) << r.name;
    }
    // A channel of 0 or more is appended as ".[n]", while -1 leaves the name bare. Users yields an
    // empty object even with a channel given.
    EXPECT_EQ(BuildGetConfigBody("SystemInfo", 3), "{\"Name\":\"SystemInfo.[3]\"}");
    EXPECT_EQ(BuildGetConfigBody("NetWork.NetCommon", -1), "{\"Name\":\"NetWork.NetCommon\"}");
    EXPECT_EQ(BuildGetConfigBody("Users", 2), "{}");
    // The JSON is normally wrapped under the name, with the channel suffix in both places. It
    // passes through unchanged when it already has a "Name" member or a member called after the
    // configuration, when the configuration name is empty, and for ModifyPassword. Text that is
    // not JSON, such as plain, becomes a quoted string.
    struct Set {
        const char* name;
        int channel;
        const char* json;
        const char* want;
    } sets[] = {
        {"ModifyPassword", -1, "{\"UserName\":\"admin\"}", "{\"UserName\":\"admin\"}"},
        {"Camera.Param", 0, "{\"BLCMode\":1}", "{\"Name\":\"Camera.Param.[0]\",\"Camera.Param.[0]\":{\"BLCMode\":1}}"},
        {"Camera.Param", 0, "{\"Name\":\"X\",\"BLCMode\":1}", "{\"Name\":\"X\",\"BLCMode\":1}"},
        {"Camera.Param", -1, "{\"Camera.Param\":[1]}", "{\"Camera.Param\":[1]}"},
        {"General.Location", -1, "[1,2]", "{\"Name\":\"General.Location\",\"General.Location\":[1,2]}"},
        {"Text", 2, "plain", "{\"Name\":\"Text.[2]\",\"Text.[2]\":\"plain\"}"},
        {"", -1, "{\"a\":1}", "{\"a\":1}"},
    };
    for (auto& s : sets) EXPECT_EQ(BuildSetConfigBody(s.name, s.channel, s.json), s.want) << s.name;
}

TEST_F(SessionTest, OnlyRequestsThatNeedTheDeviceStartALogin) {
    // A serial with no link known: the login never completes, so what waits stays parked.
    SDBDeviceInfo r = Record("0123456789abcdef", "dev");
    r.nType = 4;
    dc->AddDevInfo(&r);
    // Each of these ids must leave nothing waiting and must not make the session keep connecting.
    const int free[] = {2,    2001, 4003, 4007, 4008, 4034, 4041, 4044, 4048, 4065, 4079,
                        4103, 4104, 5103, 5113, 5121, 5124, 5141, 5500, 5512, 5523};
    for (int id : free) {
        // Sessions are cleared between ids, so that a request parked by one id cannot upset the
        // counts for the next. The session is then fetched again rather than reusing the earlier
        // pointer.
        dc->DelAllDevice();
        XBASIC::RunUntilIdle();
        CDeviceV2* s = Session("0123456789abcdef");
        // A sleep answer of 0 (4104) means the device is asleep, which ends the session.
        XBASIC::PostNew(s->GetHandle(), id, id == 4104 ? -1 : 0, 0, 0, nullptr, nullptr, 0, 5);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(s->WaitingCount(), 0u) << id;
        EXPECT_FALSE(s->KeepConnecting()) << id;
    }
    // These ids need a login, so exactly one request stays parked and the session goes on trying
    // to connect.
    for (int id : {2000, 4055, 5100, 5105, 5109, 5128, 5129, 5131, 4005, 4035, 5111, 5140}) {
        dc->DelAllDevice();
        XBASIC::RunUntilIdle();
        CDeviceV2* s = Session("0123456789abcdef");
        XBASIC::PostNew(s->GetHandle(), id, 0, 0, 0, nullptr, nullptr, 0, 5);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(s->WaitingCount(), 1u) << id;
        EXPECT_TRUE(s->KeepConnecting()) << id;
    }
}

TEST_F(SessionTest, ADeviceThatNeverAnswersFailsParkedRequestsAfterSixSeconds) {
    SDBDeviceInfo r = Record("0123456789abcdef", "dev");
    r.nType = 4;
    dc->AddDevInfo(&r);
    CDeviceV2* s = Session("0123456789abcdef");
    int32_t rec[4] = {-1, 0, 0, 0};
    auto* d = new XData(rec, sizeof(rec), 1);
    // The 9 is the sequence number that must come back in the answer, and 61 is the receiving
    // user.
    XBASIC::PostNew(s->GetHandle(), 5128, 0, 0, 0, "General.Location", d, 9, 61, -1, d->data);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(s->WaitingCount(), 1u);
    XBASIC::RunFor(6000);
    EXPECT_TRUE(UI(5128).empty());
    // Nothing may be answered at 6000 ms, and the failure must be there by 7100 ms. The margin
    // leaves room for a periodic check that does not fall exactly on the limit.
    XBASIC::RunFor(1100);
    auto a = UI(5128);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, -10005);
    EXPECT_EQ(a[0].seq, 9);
    EXPECT_EQ(s->TickInterval(), 5000);
}

TEST_F(SessionTest, ASleepyDeviceGetsWakeupsAndFifteenSeconds) {
    SDBDeviceInfo r = Record("0123456789abcdef", "dev");
    r.nType = 21;
    dc->AddDevInfo(&r);
    cloud.masks["0123456789abcdef"] = 0x04; // reachable over the relay, but asleep
    CDeviceV2* s = Session("0123456789abcdef");
    XBASIC::PostNew(s->GetHandle(), 4055, 0, 0, 0, nullptr, nullptr, 0, 5);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(s->LoggedIn()); // the relay link has no authorisation code: nothing is opened
    // Seven seconds is already past the six-second limit of the previous test, so a request still
    // waiting here shows that the longer limit applies. The next run brings the total to 16100 ms,
    // beyond the fifteen seconds.
    XBASIC::RunFor(7000);
    EXPECT_EQ(s->WaitingCount(), 1u); // still within the 15 s of a sleepy device
    XBASIC::RunFor(9100);
    EXPECT_EQ(s->WaitingCount(), 0u);
    EXPECT_EQ(s->LastLoginError(), -10005);
}

TEST_F(SessionTest, LiveRequestsThatCannotBeServed) {
    auto* player = new Recorder();
    CDeviceV2* s = Session("0123456789abcdef");
    // No record.
    auto bare = MakeRef<XMSG>(4002, 0, nullptr, 2, 0);
    // The request is built by hand and passed straight to RealPlay without a data object. The
    // sender must be set, since the 4022 answer is looked for at the player.
    bare->sender = player->GetHandle();
    s->RealPlay(bare.Get(), false);
    bare.Reset();
    XBASIC::RunUntilIdle();
    ASSERT_EQ(player->Of(4022).size(), 1u);
    EXPECT_EQ(player->Of(4022)[0].param1, EE_PARAM);
    // Cloud media status without a usable level: state -2 of the first level gives -215121.
    struct DssCloud : FakeCloud {
        int GetStatusMask(const char*) override { return 0x08; }
        int GetDSSStatus(const char*) override { return 1; }
        int GetDSSChnState(const char*, int, int) override { return -2; }
    } dss;
    SetDeviceCloud(&dss);
    int32_t rec[2] = {0, 6};
    auto* d = new XData(rec, sizeof(rec), 1);
    XBASIC::PostNew(s->GetHandle(), 4002, 0, 0, 0, nullptr, d, 3, 0, player->GetHandle(), d->data);
    XBASIC::RunUntilIdle();
    auto a = player->Of(4022);
    ASSERT_FALSE(a.empty());
    // The player still holds the EE_PARAM answer from the first part, so only the latest one is
    // compared.
    EXPECT_EQ(a.back().param1, -215121);
    EXPECT_EQ(s->WaitingCount(), 0u); // cloud media needs no device login
    // The replacement cloud is a local of this test, so the fixture's own must be put back before
    // it goes out of scope.
    SetDeviceCloud(&cloud);
    XBASIC::DestroyObject(player->GetHandle());
}

// 11020: a configuration answer that carries its request. The request goes back to its UI
// receiver with the reply's codes, the reply's JSON text, the result read from its "Ret" and
// the data object; whatever the reply's shape, the answer goes once and nothing else is sent.
// Success comes only through a readable "Ret", as for every other reply: without one the
// answer is a bad reply, unless the link's own failure says more.
TEST_F(SessionTest, CarriedConfigAnswerGoesBackInItsRequest) {
    CDeviceV2* s = Session("0123456789abcdef");
    // Only a "Ret" at the top level of an object counts, so the one inside an array is not found.
    // A number written as text is accepted: "107" gives the same error as 107. Without a usable
    // "Ret", a negative link code such as -10005 is kept where the text is missing or unreadable,
    // while 0 and 19 become EE_BAD_REPLY.
    struct Case {
        const char* what;
        int requestId;
        int param1;       // the network device's result
        const char* text; // the reply's JSON text (null: none)
        int want;         // param1 of the answer
    } cases[] = {
        {"read, Ret 100", 5128, 0, "{\"Name\":\"General.General\",\"Ret\":100}", 0},
        {"write refused, Ret 107", 5129, 0, "{\"Name\":\"General.General\",\"Ret\":107}", ErrorFromResult(107)},
        {"wrong password Ret 17", 5128, 0, "{\"Ret\":17}", -11301},
        {"no Ret is a bad reply", 5128, 0, "{\"Name\":\"X\"}", EE_BAD_REPLY},
        {"no Ret in a write's answer", 5129, 0, "{\"Name\":\"General.General\"}", EE_BAD_REPLY},
        {"a Ret that is no number", 5128, 0, "{\"Ret\":\"ok\"}", EE_BAD_REPLY},
        {"a negative Ret", 5129, 0, "{\"Ret\":-1}", EE_BAD_REPLY},
        {"an array", 5128, 0, "[{\"Ret\":100}]", EE_BAD_REPLY},
        {"JSON that cannot be read as sent", 5128, 0, "{\"Ret\":100,", EE_BAD_REPLY},
        {"the link found no Ret", 5128, 19, "{\"Name\":\"X\"}", EE_BAD_REPLY},
        {"Ret as a text", 5129, 0, "{\"Ret\":\"107\"}", ErrorFromResult(107)},
        {"not JSON, success said by the link", 5128, 0, "Ret=100", EE_BAD_REPLY},
        {"no text, success said by the link", 5129, 0, nullptr, EE_BAD_REPLY},
        {"not JSON keeps the link's code", 5128, -10005, "Ret=100", -10005},
        {"no text keeps the link's code", 5128, -10005, nullptr, -10005},
    };
    // The counter gives each case its own sequence number and param3. The fourth case, with n at
    // 3, expects 43 and 903, so an answer left over from another case would not match.
    int n = 0;
    for (const Case& c : cases) {
        UIRecorder::Get().Clear();
        auto carried = MakeRef<MNetSDK::CCarriedRequest>();
        carried->request = MakeRef<XMSG>(c.requestId, 0, 0, 0, nullptr, "General.General", nullptr, 40 + n, 61);
        const std::string body = c.text ? c.text : "";
        // The extra byte takes in the terminating null, which the c_str comparison below relies
        // on. A case without text still carries a one-byte empty string.
        carried->data = XAutoRef<IReferable>(new XData(body.c_str(), (int)body.size() + 1, 1));
        XBASIC::PostNew(s->GetHandle(), MNetSDK::ECMD_PACKET_OBJ, c.param1, 7, 900 + n, nullptr, carried.Get(), 0, 0, -1,
                        c.text ? (void*)c.text : nullptr);
        // The test gives up its reference before the loop runs, so the queued message has to keep
        // the carried request alive until it is handled.
        carried.Reset();
        XBASIC::RunUntilIdle();
        auto a = UI(c.requestId);
        ASSERT_EQ(a.size(), 1u) << c.what;
        // The check above counts answers with the request's id; this one counts everything
        // recorded, so a second message under another id would fail here.
        EXPECT_EQ(UIRecorder::Get().got.size(), 1u) << c.what;
        EXPECT_EQ(a[0].hUser, 61) << c.what;
        EXPECT_EQ(a[0].sender, s->GetHandle()) << c.what;
        EXPECT_EQ(a[0].param1, c.want) << c.what;
        EXPECT_EQ(a[0].param2, 7) << c.what;
        EXPECT_EQ(a[0].param3, 900 + n) << c.what;
        EXPECT_EQ(a[0].seq, 40 + n) << c.what;
        EXPECT_EQ(a[0].str, "General.General") << c.what;
        EXPECT_EQ(std::string(a[0].data.c_str()), body) << c.what << ": the data object goes with it";
        ++n;
    }
    // A reply without its request is dropped.
    UIRecorder::Get().Clear();
    // The first message carries an object of another type, and the second a carrier whose request
    // was never set. Both conditions must be tested before the request is used.
    XBASIC::PostNew(s->GetHandle(), MNetSDK::ECMD_PACKET_OBJ, 0, 0, 1, nullptr, new XData("{}", 3, 1));
    XBASIC::PostNew(s->GetHandle(), MNetSDK::ECMD_PACKET_OBJ, 0, 0, 1, nullptr, MakeRef<MNetSDK::CCarriedRequest>().Get());
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(UIRecorder::Get().got.empty());
}
