// Firmware, option, picture, upload, sleep and thumbnail requests of a session against the
// simulated device (the firmware upgrade object stands in as a recorder).
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "SessionFixture.h"
#include "device/CSynDevRecImage.h"
#include "device/DevIdUtil.h"
#include "device/DeviceOptions.h"
#include "device/Firmware.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

// A cloud side with an upgrade object (a recorder), an authorisation code switch and a
// record of the devices sent to sleep.
class UpgradeCloud : public FakeCloud {
public:
    // The pointer stays in upgrade so that a test can read what the session posted to the object.
    // It is null until this method has run with the switch on, and with the switch off the caller
    // gets -1 and upgrade keeps its old value.
    int CreateUpgradeObject(const char*) override {
        if (!withUpgradeObject) return -1;
        upgrade = new Recorder();
        return upgrade->GetHandle();
    }
    std::string GetOrApplyAuthCode(const char*, int) override { return ""; }
    // Runs under the mutex, and a null id is stored as an empty entry, so a call without a device
    // still shows up in the list.
    void SetSleeping(const char* id) override {
        std::lock_guard<std::mutex> g(mu);
        sleeping.push_back(id ? id : "");
    }
    bool withUpgradeObject = true;
    Recorder* upgrade = nullptr;
    std::mutex mu;
    std::vector<std::string> sleeping;
};

class SessionRequestsTest : public SessionTest {
protected:
    // The base SetUp runs first because the steps after it use dir and dc. The device must be
    // started before id is built, since id holds the port it listens on. The stored record carries
    // the same password, "pw", as the device, so the login in Login() can succeed. If Start fails,
    // gtest skips the test body but still calls TearDown.
    void SetUp() override {
        SessionTest::SetUp();
        SetDeviceCloud(&ucloud);
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SetConfigPath(dir.path);
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", "pw");
        dc->AddDevInfo(&r);
    }
    // The base class takes its sessions down while the cloud and the device still exist. The cloud
    // pointer is then cleared because ucloud is a member and dies with the fixture.
    void TearDown() override {
        SessionTest::TearDown();
        SetDeviceCloud(nullptr);
        device->Stop();
    }
    // Setting the update path is what leads to CreateUpgradeObject being called, and the idle run
    // lets that happen before the check. The tests that need the object call this before Login().
    // A failing ASSERT here leaves only the helper, not the calling test.
    void WithUpgradeObject() {
        XBASIC::SetStrAttr(h, ETESK_ATTR_UPDATE_FILE_PATH, (dir / "fw").c_str());
        XBASIC::RunUntilIdle();
        ASSERT_NE(ucloud.upgrade, nullptr);
    }
    // A logged-in session that has read the device's SystemInfo and SystemFunction.
    void Login() {
        // Fetching the session does not log it in; posting the link status message does. The wait
        // also needs PendingCount to be 0, so that the requests of the login itself cannot disturb
        // later checks of pending counts. Tests may use sh and s only after this.
        sh = dc->GetDevice(id.c_str());
        s = ObjectOf<CDeviceV2>(sh);
        XBASIC::PostNew(sh, EMSG_DEV_STATUS_LINKS);
        ASSERT_TRUE(PumpUntil([&] {
            return s->LoggedIn() && !s->CachedJson("SystemInfo").empty() && !s->CachedJson("SystemFunction").empty() &&
                   s->PendingCount() == 0;
        }));
    }
    // Builds one application message to the session with param3 0 and sender -1. A record travels
    // twice, as the XData object and as the raw pointer into it; without a record both are null
    // and len is ignored. Tests that need another sender call PostNew themselves.
    void Post(int msgId, int param1, int param2, const char* str, const void* rec, int len, int seq, int hUser) {
        XData* d = rec ? new XData(rec, len, 1) : nullptr;
        XBASIC::PostNew(sh, msgId, param1, param2, 0, str, d, seq, hUser, -1, d ? d->data : nullptr);
    }
    // A running total since the device started, not since the last call, so a second request of
    // the same kind is found at index 1 of Received.
    size_t Sent(int msgId) { return device->Received((uint16_t)msgId).size(); }
    // Gives an empty list while no upgrade object exists, so it can be polled inside PumpUntil
    // without a null check.
    std::vector<devtest::Got> UpgradeObjectGot(int msgId) {
        return ucloud.upgrade ? ucloud.upgrade->Of(msgId) : std::vector<devtest::Got>{};
    }

    UpgradeCloud ucloud;
    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
    int sh = 0;
    CDeviceV2* s = nullptr;
};

// A text member of a JSON body (inside the object outer when given); "" when missing.
std::string Member(const std::string& body, const char* outer, const char* name) {
    // Text that does not parse leaves root null, which passes through each step and ends as "", as
    // does a member that is not a string. The value is copied into r before the tree that owns it
    // is deleted.
    cJSON* root = cJSON_Parse(body.c_str());
    cJSON* o = root && outer ? cJSON_GetObjectItem(root, outer) : root;
    cJSON* v = o ? cJSON_GetObjectItem(o, name) : nullptr;
    std::string r = v && cJSON_IsString(v) ? v->valuestring : "";
    cJSON_Delete(root);
    return r;
}

// The record starts zeroed and the strings are copied without a length check, so arguments must
// fit the fixed fields. The version matters to the tests: it is what the upgrade object is asked
// with when the sub-device has no firmware record.
SSubDevUpgradeRecord SubDevice(const char* serial, const char* build = "2020-01-01 00:00:00") {
    SSubDevUpgradeRecord r{};
    std::strcpy(r.SerialNo, serial);
    std::strcpy(r.BuildTime, build);
    std::strcpy(r.Version, "V2.0.0.1.2.3");
    std::strcpy(r.TypeName, "IPC");
    return r;
}

} // namespace

// ---------------------------------------------------------------- firmware

TEST_F(SessionRequestsTest, NewerListedFirmwareIsUpgradedWithProgressInOrder) {
    // The simulated device reports a build time of 2020-01-01 00:00:00, so an entry dated
    // 2021-01-01 counts as newer, while the 2019-01-01 entry of the next test does not.
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.versionList = R"([{"VersionDate":"2021-01-01 00:00:00","VersionName":"fw_2021.bin","Length":4096}])";
    });
    Login();
    Post(5125, 0, 0, "", nullptr, 0, 7, 41);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5125).empty(); }));
    auto a = UI(5125)[0];
    EXPECT_EQ(a.param1, 1);
    EXPECT_EQ(a.param2, -1);
    // param3 names the request that found the firmware: 2000 for the device's own list, 2016 in
    // the cloud check further down.
    EXPECT_EQ(a.param3, 2000);
    EXPECT_EQ(a.hUser, 41);
    EXPECT_NE(a.data.find("fw_2021.bin"), std::string::npos);
    EXPECT_TRUE(s->HasLocalFirmware());
    ASSERT_EQ(Sent(2000), 1u);
    EXPECT_NE(device->Received(2000)[0].body.find("OPVersionList"), std::string::npos);

    // The start message names no file. The session takes fw_2021.bin from the record the check
    // left behind, which is why the check has to come first.
    Post(5119, 0, 0, "", nullptr, 0, 8, 42);
    ASSERT_TRUE(PumpUntil([&] { return UI(5120).size() >= 4 && !UI(5119).empty(); }));
    EXPECT_EQ(UI(5119)[0].param1, 0);
    EXPECT_EQ(UI(5119)[0].hUser, 42);
    ASSERT_EQ(Sent(2002), 1u);
    EXPECT_NE(device->Received(2002)[0].body.find("fw_2021.bin"), std::string::npos);
    // Pairs of param1 and param2 of the progress messages: stage 3 carries a percentage, and stage
    // 10 closes the upgrade with its result, 0 for success. The wait above asks for at least four
    // messages, so indexes 0 to 3 exist.
    const int want[][2] = {{3, 25}, {3, 50}, {3, 75}, {10, 0}};
    auto p = UI(5120);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].param1, want[i][0]);
        EXPECT_EQ(p[i].param2, want[i][1]);
        EXPECT_EQ(p[i].hUser, 42);
        EXPECT_EQ(p[i].sender, sh);
    }
    EXPECT_EQ(s->UpgradeState(), 100);
}

TEST_F(SessionRequestsTest, NoNewerFirmwareGoesOnToTheUpgradeObject) {
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.versionList = R"([{"VersionDate":"2019-01-01 00:00:00","VersionName":"old.bin"}])";
    });
    WithUpgradeObject();
    Login();
    Post(5125, 0, 0, "", nullptr, 0, 7, 41);
    ASSERT_TRUE(PumpUntil([&] { return !UpgradeObjectGot(5125).empty(); }));
    auto c = UpgradeObjectGot(5125)[0];
    // What the upgrade object needs to search by itself: the build time as a number, the device
    // type and the software version. The recorder never replies, so the application has no 5125
    // answer, yet the session keeps no pending request for it.
    EXPECT_EQ(c.param1, 0);
    EXPECT_EQ(c.param2, (int)BuildTimeToTime("2020-01-01 00:00:00"));
    EXPECT_EQ(c.param3, 2);  // IPC
    EXPECT_EQ(c.str, "V1.0.0.SIM");
    EXPECT_EQ(c.sender, sh);
    EXPECT_TRUE(UI(5125).empty());
    EXPECT_FALSE(s->HasLocalFirmware());
    EXPECT_EQ(s->PendingCount(), 0u);
}

TEST_F(SessionRequestsTest, WithoutAnUpgradeObjectTheCheckIsStillAnswered) {
    // Must be switched off before the check is posted, so that an attempt to create the object
    // gets -1. The check then ends as "nothing newer", param1 0, instead of leaving the
    // application waiting.
    ucloud.withUpgradeObject = false;
    Login();
    Post(5125, 0, 0, "", nullptr, 0, 7, 41);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5125).empty(); }));
    EXPECT_EQ(UI(5125)[0].param1, 0);
    // A start that would need the upgrade object to fetch the firmware fails at once.
    Post(5119, 0, 0, "", nullptr, 0, 8, 42);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5119).empty(); }));
    EXPECT_LT(UI(5119)[0].param1, 0);
}

TEST_F(SessionRequestsTest, CloudCheckOfTheDeviceAndOfASubDevice) {
    // Has to be set before Login(), because the session caches SystemFunction there. With this
    // flag the check goes out as request 2016 instead of 2000.
    device->SetConfig("SystemFunction",
                      R"({"OtherFunction":{"SupportCfgCloudupgrade":true},"EncodeFunction":{"DoubleStream":true}})");
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.versionRep = R"({"Date":"2021-05-06 00:00:00","FileName":"cloud.bin","DevID":"LINE01"})";
    });
    Login();
    Post(5125, 0, 0, "", nullptr, 0, 7, 41);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5125).empty(); }));
    auto a = UI(5125)[0];
    EXPECT_EQ(a.param1, 1);
    EXPECT_EQ(a.param3, 2016);
    EXPECT_NE(a.str.find("cloud.bin"), std::string::npos);
    EXPECT_TRUE(s->HasCloudFirmware());
    ASSERT_EQ(Sent(2016), 1u);
    const std::string body = device->Received(2016)[0].body;
    EXPECT_EQ(Member(body, "OPVersionReq", "UUID"), "0123456789abcdef");
    // Only the date part of the build time 2020-01-01 00:00:00 is sent.
    EXPECT_EQ(Member(body, "OPVersionReq", "CurVersion"), "2020-01-01");
    EXPECT_EQ(Member(body, "OPVersionReq", "Language"), "Chinese");
    // SubSN sits at the top level of the body, hence no outer object. Member gives "" for a
    // missing and for an empty member alike, so either form passes for the main device.
    EXPECT_EQ(Member(body, nullptr, "SubSN"), "");

    // A sub-device: its own serial and build time, and its record goes to the sub-device map.
    const SSubDevUpgradeRecord sub = SubDevice("sub0000000000001");
    Post(5125, 0, 0, "", &sub, sizeof sub, 9, 41);
    ASSERT_TRUE(PumpUntil([&] { return UI(5125).size() == 2; }));
    EXPECT_EQ(UI(5125)[1].param1, 1);
    EXPECT_EQ(s->SubFirmwareCount(), 1u);
    // Index 1, because the check of the main device was the first 2016 request.
    const std::string subBody = device->Received(2016)[1].body;
    EXPECT_EQ(Member(subBody, nullptr, "SubSN"), "sub0000000000001");
    EXPECT_EQ(Member(subBody, "OPVersionReq", "UUID"), "sub0000000000001");
    EXPECT_EQ(Member(subBody, "OPVersionReq", "DevID"), "123");

    // The upgrade of the sub-device takes its cloud record (start-upgrade request).
    Post(5119, 0, 0, "", &sub, sizeof sub, 10, 42);
    // The answer to the application and the request to the device arrive by different ways, so the
    // wait covers both before either is read.
    ASSERT_TRUE(PumpUntil([&] { return !UI(5119).empty() && Sent(2018) == 1; }));
    EXPECT_EQ(UI(5119)[0].param1, 0);
    const std::string up = device->Received(2018)[0].body;
    EXPECT_NE(up.find("cloud.bin"), std::string::npos);
    EXPECT_NE(up.find("sub0000000000001"), std::string::npos);
    EXPECT_EQ(s->UpgradeState(), 100);
}

TEST_F(SessionRequestsTest, StopSendsTheUpgradeStopWhateverTheState) {
    Login();
    Post(5121, 0, 0, "", nullptr, 0, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5121).empty() && Sent(1520) == 1; }));
    EXPECT_EQ(UI(5121)[0].param1, 0);
    EXPECT_NE(device->Received(1520)[0].body.find("Abort"), std::string::npos);
    EXPECT_EQ(s->UpgradeState(), 0);
}

TEST_F(SessionRequestsTest, StopWorksWithoutALogin) {
    // The session is only fetched, and no link status is posted, so nothing starts a login. The
    // login counter of the device confirms that the stop did not start one either.
    sh = dc->GetDevice(id.c_str());
    s = ObjectOf<CDeviceV2>(sh);
    Post(5121, 0, 0, "", nullptr, 0, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5121).empty(); }));
    EXPECT_FALSE(s->LoggedIn());
    EXPECT_EQ(device->GetCounters().logins, 0);
}

TEST_F(SessionRequestsTest, DownloadProgressOfTheUpgradeObject) {
    WithUpgradeObject();
    Login();
    const int up = ucloud.upgrade->GetHandle();
    // Plays the upgrade object: v is the download state, sent with the recorder's handle as
    // sender. The idle run lets the session handle it, so the caller can check the result right
    // after.
    auto state = [&](int v, int hUser) {
        XBASIC::PostNew(sh, 4041, v, 0, 0, "/fw/file.bin", new XString("sub0000000000001"), 0, hUser, up);
        XBASIC::RunUntilIdle();
    };
    // Progress: reported and asked again 1000 ms later, not before.
    state(40, 0);
    ASSERT_EQ(UI(5120).size(), 1u);
    EXPECT_EQ(UI(5120)[0].param1, 1);
    EXPECT_EQ(UI(5120)[0].param2, 40);
    // 990 ms stays below the 1000 ms delay, and the further 20 ms bring the total to 1010, enough
    // for the timer to expire and for the next 11 ms examination to notice it.
    XBASIC::RunFor(990);
    EXPECT_TRUE(UpgradeObjectGot(4041).empty());
    XBASIC::RunFor(20);  // one-shot timers are examined every 11 ms
    ASSERT_EQ(UpgradeObjectGot(4041).size(), 1u);
    EXPECT_EQ(UpgradeObjectGot(4041)[0].str, "V1.0.0.SIM");
    EXPECT_EQ(UpgradeObjectGot(4041)[0].sender, sh);

    state(200, 0);
    EXPECT_EQ(UI(5120).back().param1, 10);
    EXPECT_EQ(UI(5120).back().param2, 200);

    // Downloaded, no receiver in the message: {1, 100} and the upgrade starts.
    state(100, 0);
    EXPECT_EQ(UI(5120).back().param1, 1);
    EXPECT_EQ(UI(5120).back().param2, 100);
    EXPECT_EQ(s->UpgradeState(), 100);
    const size_t n = UI(5120).size();
    // With a receiver: it becomes the upgrade receiver when none is set, nothing more is posted.
    state(100, 77);
    EXPECT_EQ(UI(5120).size(), n);
    EXPECT_EQ(s->UpgradeReceiver(), 77);

    // A negative state ends the upgrade with stage 10 and the error itself as param2. The message
    // has no receiver, so the report goes to the stored one, 77, which is then cleared to 0 for
    // the next upgrade.
    state(-5, 0);
    EXPECT_EQ(UI(5120).back().param1, 10);
    EXPECT_EQ(UI(5120).back().param2, -5);
    EXPECT_EQ(UI(5120).back().hUser, 77);
    EXPECT_EQ(s->UpgradeReceiver(), 0);
    XBASIC::RunFor(5000);
    EXPECT_EQ(UpgradeObjectGot(4041).size(), 1u);  // polling ended
}

TEST_F(SessionRequestsTest, UpgradeWithoutRecordsAsksTheUpgradeObjectForTheFile) {
    WithUpgradeObject();
    Login();
    const SSubDevUpgradeRecord sub = SubDevice("sub0000000000002");
    Post(5119, 0, 0, "", &sub, sizeof sub, 8, 42);  // no firmware record for this sub-device
    ASSERT_TRUE(PumpUntil([&] { return !UpgradeObjectGot(4041).empty(); }));
    auto g = UpgradeObjectGot(4041)[0];
    EXPECT_EQ(g.str, "V2.0.0.1.2.3");
    // The start is not answered while the file is still being asked for. The application's handle,
    // 42, is kept as upgrade receiver so that later reports can reach it.
    EXPECT_TRUE(UI(5119).empty());
    EXPECT_EQ(s->UpgradeReceiver(), 42);
}

// ---------------------------------------------------------------- device options

namespace {
// name and data are stored as bare pointers, and Post sends only the record, so the path or bytes
// must stay alive until the request is handled. A userSeq other than 0 replaces the message's seq
// in the answer: the snapshot is posted with seq 4 and userSeq 55 and answered with 55, while the
// channel open has userSeq 0 and is answered with its seq, 2.
SDevOptionRecord Option(int subOp, int type, int value = 0, const char* name = nullptr, const void* data = nullptr,
                        int len = 0, int userSeq = 0) {
    SDevOptionRecord r{};
    r.subOp = subOp;
    r.type = type;
    r.value = value;
    r.name = name;
    r.data = data;
    r.dataLen = len;
    r.userSeq = userSeq;
    return r;
}
} // namespace

TEST_F(SessionRequestsTest, SnapshotOptionWritesThePictureFile) {
    Login();
    const std::string path = dir / "snap.jpg";
    const SDevOptionRecord r = Option(EDOPT_DEV_SNAP, 0, 0, path.c_str(), nullptr, 0, 55);
    Post(5122, 0, 0, "", &r, sizeof r, 4, 61);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5122).empty(); }));
    auto a = UI(5122)[0];
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param3, EDOPT_DEV_SNAP);
    EXPECT_EQ(a.seq, 55);
    EXPECT_EQ(a.hUser, 61);
    const auto jpeg = device->SnapshotJpeg();
    EXPECT_EQ(ReadAll(path), std::string(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(Mode(path), 0600);
}

TEST_F(SessionRequestsTest, SerialChannelOpenWriteAndCloseWithItsTwoAnswers) {
    Login();
    const char bytes[] = "\x01\x02\x03";
    // The array also holds a closing zero byte, so the length 3 is given explicitly. The write
    // comes before the open on purpose, to get the closed channel error.
    SDevOptionRecord w = Option(EDOPT_TRANSCOM_WRITE, 0, 0, nullptr, bytes, 3);
    Post(5122, 0, 0, "", &w, sizeof w, 1, 61);
    ASSERT_TRUE(PumpUntil([&] { return UI(5122).size() == 1; }));
    EXPECT_EQ(UI(5122)[0].param1, -11502);  // channel closed
    EXPECT_EQ(UI(5122)[0].param3, EDOPT_TRANSCOM_WRITE);

    // The value of an open is the handle that receives the channel's data, 71 here, apart from 61,
    // which gets the answers to the options.
    SDevOptionRecord o = Option(EDOPT_OPEN_TRANSCOM, 0, 71);
    Post(5122, 0, 0, "", &o, sizeof o, 2, 61);
    ASSERT_TRUE(PumpUntil([&] { return UI(5122).size() == 2; }));
    EXPECT_EQ(UI(5122)[1].param1, 0);
    EXPECT_EQ(UI(5122)[1].param3, EDOPT_OPEN_TRANSCOM);
    EXPECT_EQ(UI(5122)[1].seq, 2);
    EXPECT_TRUE(s->TransComOpen());
    EXPECT_EQ(XBASIC::GetIntAttr(sh, EDEV_ATTR_TRANSCOM_RECEIVER), 71);

    Post(5122, 0, 0, "", &w, sizeof w, 3, 61);
    ASSERT_TRUE(PumpUntil([&] { return UI(5122).size() == 3; }));
    EXPECT_EQ(UI(5122)[2].param1, 0);
    EXPECT_EQ(UI(5122)[2].param3, EDOPT_TRANSCOM_WRITE);
    // The device echoes written bytes back on an open port: they reach the data receiver.
    ASSERT_TRUE(PumpUntil([&] { return !UI(5130).empty(); }));
    EXPECT_EQ(UI(5130)[0].hUser, 71);
    EXPECT_EQ(UI(5130)[0].data, std::string(bytes, 3));

    SDevOptionRecord c = Option(EDOPT_CLOSE_TRANSCOM, 0);
    Post(5122, 0, 0, "", &c, sizeof c, 4, 61);
    // The close alone adds two answers, so the count goes from 3 to 5, and waiting for 4 would
    // miss the device's result.
    ASSERT_TRUE(PumpUntil([&] { return UI(5122).size() == 5; }));
    EXPECT_EQ(UI(5122)[3].param1, -100000);  // at once
    EXPECT_EQ(UI(5122)[4].param1, 0);        // the device's result
    EXPECT_EQ(UI(5122)[4].param3, EDOPT_CLOSE_TRANSCOM);
    EXPECT_FALSE(s->TransComOpen());
    EXPECT_EQ(s->PendingCount(), 0u);
}

TEST_F(SessionRequestsTest, CommandOptionAnswersByTheDevicesRet) {
    Login();
    const char body[] = "{\"Name\":\"SystemInfo\"}";
    // The option's value selects what param1 reports for the same request: 0 gives 0 and 2 gives
    // 100. The value itself comes back in param2.
    struct Case {
        int value;
        int want;
    } cases[] = {{0, 0}, {2, 100}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SDevOptionRecord r = Option(EDOPT_DEV_CMD, 1020, c.value, "SystemInfo", body, (int)sizeof body, 90 + c.value);
        Post(5122, 0, 0, "", &r, sizeof r, 1, 61);
        ASSERT_TRUE(PumpUntil([&] { return (int)UI(5122).size() == n + 1; }));
        // n is the number of answers seen so far, so it is also the index of the newest one. It
        // moves on once per request, here and in the loop below.
        auto a = UI(5122)[(size_t)n++];
        EXPECT_EQ(a.param1, c.want);
        EXPECT_EQ(a.param2, c.value);
        EXPECT_EQ(a.param3, EDOPT_DEV_CMD);
        EXPECT_EQ(a.seq, 90 + c.value);
        EXPECT_EQ(a.str, "SystemInfo");
        EXPECT_NE(a.data.find("SerialNo"), std::string::npos);
    }
    // Unsupported sub-operations are answered at once with the sub-operation.
    for (int op : {(int)EDOPT_STORAGEMANAGE, 77}) {
        SDevOptionRecord r = Option(op, 0);
        Post(5122, 0, 0, "", &r, sizeof r, 1, 61);
        ASSERT_TRUE(PumpUntil([&] { return (int)UI(5122).size() == n + 1; }));
        EXPECT_EQ(UI(5122)[(size_t)n].param1, -100000);
        EXPECT_EQ(UI(5122)[(size_t)n++].param3, op);
    }
    EXPECT_EQ(s->PendingCount(), 0u);
}

// ---------------------------------------------------------------- pictures

namespace {
// Lays out the request as the head, the JSON body and a closing zero byte. The length in the head
// leaves that zero out, while the record's own size includes it. The string holds binary data, so
// callers must pass rec.size() and not measure it as text.
std::string PictureRecord(int cmdId = 1446) {
    const std::string body = "{\"Name\":\"OPCompressPic\",\"OPCompressPic\":{\"Width\":160}}";
    SPictureRequestHead h{cmdId, 0, 0, 5000, (int32_t)body.size()};
    std::string r((const char*)&h, sizeof h);
    return r + body + '\0';
}
} // namespace

TEST_F(SessionRequestsTest, PictureIsFetchedIntoItsFileOrAnsweredFromIt) {
    Login();
    const std::string rec = PictureRecord();
    const std::string path = dir / "pic.jpg";
    WriteAll(path, "short");  // shorter than 100 bytes: fetched again
    Post(5133, 0, 0, path.c_str(), rec.data(), (int)rec.size(), 5, 62);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5133).empty(); }));
    EXPECT_EQ(UI(5133)[0].param1, 0);
    EXPECT_EQ(UI(5133)[0].str, path);
    EXPECT_EQ(UI(5133)[0].seq, 5);
    const auto jpeg = device->SnapshotJpeg();
    EXPECT_EQ(ReadAll(path), std::string(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(device->GetCounters().pictures, 1);

    // Now the file holds the picture: answered from it, the device is not asked.
    Post(5133, 0, 0, path.c_str(), rec.data(), (int)rec.size(), 6, 62);
    ASSERT_TRUE(PumpUntil([&] { return UI(5133).size() == 2; }));
    // An answer from the file gives its size in param1, whereas a fetched picture gives 0.
    EXPECT_EQ(UI(5133)[1].param1, (int)jpeg.size());
    EXPECT_EQ(UI(5133)[1].seq, 6);
    // Leaves time for a stray request to reach the device, as the unchanged counter would
    // otherwise prove little.
    PumpFor(50);
    EXPECT_EQ(device->GetCounters().pictures, 1);
    EXPECT_EQ(s->PictureQueueSize(), 0u);
    EXPECT_EQ(s->PendingCount(), 0u);
}

TEST_F(SessionRequestsTest, PictureQueueKeepsTheNewestUpToItsLimit) {
    Login();
    // Holding back only the picture replies for 200 ms keeps all three requests waiting together,
    // while other traffic runs at normal speed.
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.replyDelayMs = 200;
        b.delayOnlyMsgId = 1446;
    });
    const std::string rec = PictureRecord();
    for (int i = 1; i <= 3; i++)
        Post(5133, 0, 2, (dir / ("p" + std::to_string(i) + ".jpg")).c_str(), rec.data(), (int)rec.size(), i, 62);
    XBASIC::RunUntilIdle();
    // The first is out at the device and still dropped: the two newest stay.
    EXPECT_EQ(s->PictureQueueSeqs(), (std::vector<int>{2, 3}));
    ASSERT_TRUE(PumpUntil([&] { return UI(5133).size() == 2; }));
    EXPECT_EQ(UI(5133)[0].seq, 2);
    EXPECT_EQ(UI(5133)[1].seq, 3);
    EXPECT_EQ(UI(5133)[0].param1, 0);
    EXPECT_FALSE(Exists(dir / "p1.jpg"));  // its answer found no request to write for
    EXPECT_TRUE(Exists(dir / "p3.jpg"));
    // Three requests for two answers, because the first had already been sent when it was dropped.
    EXPECT_EQ(Sent(1446), 3u);
    EXPECT_EQ(s->PictureQueueSize(), 0u);

    // A limit of 1 (or above 40) means 40; 5134 empties the queue without answers.
    for (int i = 4; i <= 6; i++)
        Post(5133, 0, i == 5 ? 41 : 1, (dir / ("p" + std::to_string(i) + ".jpg")).c_str(), rec.data(),
             (int)rec.size(), i, 62);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(s->PictureQueueSize(), 3u);
    Post(5134, 0, 0, "", nullptr, 0, 0, 62);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(s->PictureQueueSize(), 0u);
    // Longer than the 200 ms reply delay, so the reply to a request already sent has time to
    // arrive. The count stays at 2, which shows that an emptied queue answers nothing even then.
    PumpFor(400);
    EXPECT_EQ(UI(5133).size(), 2u);
}

TEST_F(SessionRequestsTest, RefusedPictureIsReportedAndTheNextOneStarts) {
    Login();
    device->UpdateBehaviour([](simdevice::Behaviour& b) { b.pictureRet = 107; });
    const std::string rec = PictureRecord();
    Post(5133, 0, 0, (dir / "a.jpg").c_str(), rec.data(), (int)rec.size(), 1, 62);
    Post(5133, 0, 0, (dir / "b.jpg").c_str(), rec.data(), (int)rec.size(), 2, 62);
    // Both requests meet the same refusal, so a second answer shows that the first failure did not
    // block the queue.
    ASSERT_TRUE(PumpUntil([&] { return UI(5133).size() == 2; }));
    EXPECT_LT(UI(5133)[0].param1, 0);
    EXPECT_LT(UI(5133)[1].param1, 0);
    EXPECT_FALSE(Exists(dir / "a.jpg"));
}

// ---------------------------------------------------------------- upload, sleep, thumbnails

TEST_F(SessionRequestsTest, DataUploadStartAndStop) {
    Login();
    Post(5135, 3, 0, "", nullptr, 0, 1, 63);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5135).empty(); }));
    EXPECT_EQ(UI(5135)[0].param1, 0);
    EXPECT_EQ(UI(5135)[0].hUser, 63);
    // Posted only after the start was answered, with the same param1, 3, as the start.
    Post(5136, 3, 0, "", nullptr, 0, 2, 63);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5136).empty(); }));
    EXPECT_EQ(UI(5136)[0].param1, 0);
    EXPECT_EQ(s->PendingCount(), 0u);
}

TEST_F(SessionRequestsTest, SleepAnswers) {
    Login();
    // No authorisation code for the wake-up server: answered at once, the sender kept.
    XBASIC::PostNew(sh, 5141, 0, 0, 0, "", nullptr, 3, 64, 123);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UI(5141).size(), 1u);
    EXPECT_EQ(UI(5141)[0].param1, -201121);
    EXPECT_EQ(UI(5141)[0].sender, 123);

    // Refused: the session stays and the answer is forwarded.
    XBASIC::PostNew(sh, 4104, -1, 0, 0, "", nullptr, 3, 64, -1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UI(5141).size(), 2u);
    EXPECT_EQ(UI(5141)[1].param1, -1);
    EXPECT_EQ(dc->GetDevice0(id.c_str()), sh);
    EXPECT_TRUE(ucloud.sleeping.empty());

    // Asleep: the session is gone and the device marked as sleeping.
    XBASIC::PostNew(sh, 4104, 0, 0, 0, "", nullptr, 3, 64, -1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UI(5141).size(), 3u);
    EXPECT_EQ(UI(5141)[2].param1, 0);
    EXPECT_EQ(UI(5141)[2].hUser, 64);
    // GetDevice0 gives 0 once the session is gone. From here on sh and s must not be used.
    EXPECT_EQ(dc->GetDevice0(id.c_str()), 0);
    EXPECT_EQ(ucloud.sleeping, std::vector<std::string>{id});
}

TEST_F(SessionRequestsTest, ThumbnailSynchroniserOneAtATime) {
    Login();
    const std::string folder = dir / "thumbs";
    Post(5123, 0, 0, folder.c_str(), nullptr, 0, 1, 65);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(s->HasRecImageSync());
    Post(5123, 0, 0, folder.c_str(), nullptr, 0, 2, 65);
    // The second start is turned down with -200006 under message 5115, not 5123, while the first
    // synchroniser keeps running.
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& g : UI(5115))
            if (g.param1 == -200006) return true;
        return false;
    }));
    // The first pass goes on to its end report.
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& g : UI(5115))
            if (g.seq == 0 && g.param1 == 0) return true;
        return false;
    }));
    EXPECT_TRUE(Exists(folder));
    Post(5124, 0, 0, "", nullptr, 0, 3, 65);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(s->HasRecImageSync());
}
