// The alarm push client through the MC_* entry points, against the simulated push,
// picture and configuration servers; the runtime is pumped on the test thread.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <regex>

#include "ZQAccountAPI/CDevStatusChecker.h"
#include "ZQAccountAPI/CMpsClientV2.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/MCApi.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {

// The expected bodies and picture paths below spell this serial out as literals, so a change here
// must be made there too.
const char* kDev = "0123456789abcdef";

// A copy of one message to the UI, with its texts held by value, so a test can inspect it after
// the hook has returned.
struct UiAnswer {
    int hUser, id, param1, param2, param3, seq;
    std::string str;
    std::string data;
};

// Guards g_ui, which the hook fills and the waiting and counting helpers read. Answers stay in the
// list for the whole test, so a later answer with the same id is picked by its index.
std::mutex g_uiLock;
std::vector<UiAnswer> g_ui;

void UiHook(int hUser, XMSG* m) {
    UiAnswer a{hUser, m->id, m->param1, m->param2, m->param3, m->seq, m->str ? m->str : "", ""};
    // For a search, a positive param1 is the size of pData in bytes and a negative one an error
    // code, hence the test before the copy. The copy goes by length because the data holds several
    // texts with NULs between them.
    if (m->id == EMSG_MC_SearchAlarmInfo && m->pData && m->param1 > 0) a.data.assign((const char*)m->pData, (size_t)m->param1);
    std::lock_guard<std::mutex> g(g_uiLock);
    g_ui.push_back(a);
}

// Keeps the client's status records in memory so that tests can read them back. Kind and key are
// joined into one map key, such as "1|0123456789abcdef"; kind 1 is the link record, 1 after a
// successful link and 0 after an unlink or a failed link.
class KvHost : public IStatusHost {
public:
    int GetIntValue(int kind, const char* key, int dflt) override {
        std::lock_guard<std::mutex> g(m);
        auto it = kv.find(std::to_string(kind) + "|" + key);
        return it == kv.end() ? dflt : it->second;
    }
    void SetIntValue(int kind, const char* key, int value, int) override {
        std::lock_guard<std::mutex> g(m);
        kv[std::to_string(kind) + "|" + key] = value;
    }
    int ManagerHandle() override { return -1; }
    bool InLanSearch(const char*) override { return false; }
    std::mutex m;
    std::map<std::string, int> kv;
};

}  // namespace

// Each test gets a fresh runtime with its own clock, status host and temporary directory, plus a
// device whose PMS code the client and the server agree on. The clock and the host are fixture
// members registered by address, so TearDown must unregister them before the fixture is destroyed.
class AlarmPush : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        AlarmServers();
        // The clock is installed before the runtime starts and removed after it has stopped, so
        // the runtime does not change clocks while it is running.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(&UiHook);
        CDevStatusChecker::SetHost(&host);
        {
            // The list is global and keeps the answers of the previous test; without this, index 0
            // could pick one of those.
            std::lock_guard<std::mutex> g(g_uiLock);
            g_ui.clear();
        }
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        // The account object is a singleton, so codes cached by an earlier test would still be
        // there.
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
        SetPms("pms-code-0001", "pms-code-0001");
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zq_alarm_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        // At least 200 ms of pumping lets work still under way finish while the hook, host and
        // clock are in place. The comma makes the sleep part of the loop body.
        for (int i = 0; i < 200; i++) XBASIC::RunUntilIdle(), usleep(1000);
        CMpsClientV2::ReleaseInstance();
        XBASIC::SetUIResultHook(nullptr);
        CDevStatusChecker::SetHost(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf " + dir).c_str());
    }
    // The client's cached PMS code and the server's.
    void SetPms(const std::string& client, const std::string& server, bool grantable = false) {
        ZQAccountAPI::SDevAuthCodeInfo r{};
        std::snprintf(r.pms, sizeof r.pms, "%s", client.c_str());
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        // An empty client code removes the cached entry, so the client has to do without one.
        if (client.empty())
            acc->RemoveAuthCodes(kDev);
        else
            acc->SetDevAuthCodeInfo(kDev, r);
        Sim().EditAccount("alice@example.com", [&](cloudsim::Account& a) {
            a.devices[0].codes["pms"] = server;
            // Decides whether the server may hand out its code on request. With an empty set, a
            // client holding a wrong code or none cannot get the right one.
            a.devices[0].grantable = grantable ? std::set<std::string>{"pms"} : std::set<std::string>{};
        });
    }
    // Pumps the runtime until the nth answer with this id arrives.
    UiAnswer WaitAnswer(int id, size_t nth = 0, std::chrono::milliseconds budget = cloudwait::kExchange) {
        // The index starts at 0 and counts answers with this id alone. The UiAnswer passed along
        // has param1 1, neither the success value 0 nor a negative error, so the checks on param1
        // fail if it is handed back.
        return cloudwait::WaitNth(g_uiLock, g_ui, id, nth, UiAnswer{0, 0, 1, 0, 0, 0, "", ""}, budget);
    }
    // Counts answers of all ids, which lets a test show that nothing at all arrived.
    size_t AnswerCount() {
        std::lock_guard<std::mutex> g(g_uiLock);
        return g_ui.size();
    }
    // The suffix is what follows "<id>.jpeg" in the request path: "" asks for the full picture and
    // "_176x144.jpeg" for the thumbnail.
    SMCAlarmPicInfo Pic(uint64_t id, const char* suffix) {
        SMCAlarmPicInfo p{};
        std::snprintf(p.uuid, sizeof p.uuid, "%s", kDev);
        p.uId = id;
        std::snprintf(p.picSize, sizeof p.picSize, "%s", suffix);
        return p;
    }
    XBASIC::XManualClock clock;
    KvHost host;
    std::string dir;
};

TEST_F(AlarmPush, LinkBeforeInitAndAfter) {
    // Linking works without MC_Init; the request then carries an empty token, the bare "IOS:" and
    // Chinese.
    ASSERT_EQ(MC_LinkDev(5, kDev, "admin", "pw", 11, nullptr, nullptr), 0);
    UiAnswer a = WaitAnswer(EMSG_MC_LinkDev);
    EXPECT_EQ(a.param1, 0);
    // The sequence number and the receiver come back as given, which is how a caller matches an
    // answer to its call.
    EXPECT_EQ(a.seq, 11);
    EXPECT_EQ(a.hUser, 5);
    EXPECT_EQ(Sim().Subscriptions()[kDev], "");
    cloudsim::Request r = Sim().Last("push:MSG_ALARM_SUBSCRIBE_REQ");
    // The pattern fixes the order of the members, and the newline straight after "Chinese" with no
    // comma shows that AppLanguage is the last one. The null device name and voice are thus left
    // out, not sent empty.
    EXPECT_TRUE(std::regex_search(r.body, std::regex("\"SerialNumber\":\t\"0123456789abcdef\",\n\t\t\t\"AuthCode\":\t"
                                                     "\"pms-code-0001\",\n\t\t\t\"AppToken\":\t\"\",\n\t\t\t\"AppType\":"
                                                     "\t\"IOS:\",\n\t\t\t\"AppLanguage\":\t\"Chinese\"\n")))
        << r.body;
    EXPECT_EQ(r.body.find("Device_name"), std::string::npos);
    EXPECT_EQ(r.body.find("Voice_list"), std::string::npos);
    EXPECT_EQ(r.Header("CSeq"), "1");
    EXPECT_EQ(host.GetIntValue(1, kDev, -1), 1);

    SMCInitInfo init{};
    std::snprintf(init.userName, sizeof init.userName, "alice");
    std::snprintf(init.pwd, sizeof init.pwd, "secret-1");
    std::snprintf(init.token, sizeof init.token, "phone-token-1");
    // Shows up below as "English"; szAppType is appended to "IOS:" and the token becomes the
    // AppToken.
    init.lan = 1;
    init.appTypeId = 3;
    std::snprintf(init.szAppType, sizeof init.szAppType, "com.example.viewer");
    ASSERT_EQ(MC_Init(5, &init, 12), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_INIT_INFO).param1, 0);
    SMCInitInfo kept = CMpsClientV2::Instance()->InitInfo();
    EXPECT_STREQ(kept.token, "phone-token-1");
    EXPECT_STREQ(kept.pwd, "");  // never kept
    // A second link of the same device replaces the token stored at the server, which was empty
    // after the first.
    ASSERT_EQ(MC_LinkDev(5, kDev, "admin", "pw", 13, "Front door", "v1"), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_LinkDev, 1).param1, 0);
    r = Sim().Last("push:MSG_ALARM_SUBSCRIBE_REQ");
    EXPECT_NE(r.body.find("\"AppType\":\t\"IOS:com.example.viewer\""), std::string::npos);
    EXPECT_NE(r.body.find("\"AppLanguage\":\t\"English\""), std::string::npos);
    // The space in the name is percent-encoded, so "Front door" travels as "Front%20door".
    EXPECT_NE(r.body.find("\"Device_name\":\t\"Front%20door\""), std::string::npos);
    EXPECT_NE(r.body.find("\"Voice_list\":\t\"v1\""), std::string::npos);
    EXPECT_EQ(r.body.find("secret-1"), std::string::npos);
    EXPECT_EQ(Sim().Subscriptions()[kDev], "phone-token-1");

    ASSERT_EQ(MC_UnlinkDev(5, kDev, 14), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_UnlinkDev).param1, 0);
    // Looks for the entry itself, since reading a missing one through [] would give "", the same
    // as a link without a token.
    EXPECT_EQ(Sim().Subscriptions().count(kDev), 0u);
    EXPECT_EQ(host.GetIntValue(1, kDev, -1), 0);
}

TEST_F(AlarmPush, RefusedCodeIsRenewedOnce) {
    // The client starts with a code the server refuses, and the server is willing to issue the
    // right one.
    SetPms("stale-code-01", "good-code-001", true);
    ASSERT_EQ(MC_LinkDev(5, kDev, "admin", "pw", 1, nullptr, nullptr), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_LinkDev).param1, 0);
    // Two subscribe requests for one call: the first is refused, one c934 request follows, and the
    // repeat carries the new code. The caller sees a single answer, 0.
    EXPECT_EQ(Sim().Count("push:MSG_ALARM_SUBSCRIBE_REQ"), 2);
    EXPECT_EQ(Sim().Count("c934"), 1);
    EXPECT_NE(Sim().Last("push:MSG_ALARM_SUBSCRIBE_REQ").body.find("good-code-001"), std::string::npos);

    cloudsim::Faults f;
    // Now the refusal comes whatever code is sent. The count rises from 2 to 4, one repeat again,
    // and then the error is answered instead of trying forever.
    f.rawBody = "{\"AlarmCenter\":{\"Header\":{\"ErrorNum\":401,\"ErrorString\":\"check authcode failed\"}}}";
    Sim().SetFaults("push:MSG_ALARM_SUBSCRIBE_REQ", f);
    ASSERT_EQ(MC_LinkDev(5, kDev, "admin", "pw", 2, nullptr, nullptr), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_LinkDev, 1).param1, -221201);
    EXPECT_EQ(Sim().Count("push:MSG_ALARM_SUBSCRIBE_REQ"), 4);
    // The first link had recorded 1; a failed link sets the record back to 0.
    EXPECT_EQ(host.GetIntValue(1, kDev, -1), 0);
}

TEST_F(AlarmPush, ServerErrorsAndMissingCode) {
    cloudsim::Faults f;
    f.hasCode = true;
    f.code = 400;
    Sim().SetFaults("push:MSG_ALARM_SUBSCRIBE_REQ", f);
    Sim().SetFaults("push:MSG_ALARM_QUERY_REQ", f);
    MC_LinkDev(5, kDev, "admin", "pw", 1, nullptr, nullptr);
    EXPECT_EQ(WaitAnswer(EMSG_MC_LinkDev).param1, -221400);
    SMCSearchAlarmInfo q{};
    std::snprintf(q.uuid, sizeof q.uuid, "%s", kDev);
    q.number = 10;
    MC_SearchAlarmInfo(5, &q, 2);
    EXPECT_EQ(WaitAnswer(EMSG_MC_SearchAlarmInfo).param1, -222400);
    // Starts from fresh faults, so the forced 400 does not stay set beside the dropped code.
    f = cloudsim::Faults();
    f.dropCode = true;
    Sim().SetFaults("push:MSG_ALARM_UNSUBSCRIBE_REQ", f);
    MC_UnlinkDev(5, kDev, 3);
    // No "ErrorNum": the number -100000, mapped as any other (-222000 - n).
    EXPECT_EQ(WaitAnswer(EMSG_MC_UnlinkDev).param1, -122000);

    Sim().ClearFaults();
    // The request log must start empty here, because the loop at the end would otherwise meet the
    // push requests made above. The answers in g_ui are not reset, so the next ones have index 1.
    Sim().ResetCounters();
    // No code at the client and none to be had from the server: link, search and picture each end
    // with -201121.
    SetPms("", "", false);
    MC_LinkDev(5, kDev, "admin", "pw", 4, nullptr, nullptr);
    EXPECT_EQ(WaitAnswer(EMSG_MC_LinkDev, 1).param1, -201121);
    MC_SearchAlarmInfo(5, &q, 5);
    EXPECT_EQ(WaitAnswer(EMSG_MC_SearchAlarmInfo, 1).param1, -201121);
    SMCAlarmPicInfo p = Pic(1, "");
    MC_SearchAlarmPic(5, (dir + "/x.jpeg").c_str(), &p, 6);
    UiAnswer a = WaitAnswer(EMSG_MC_SearchAlarmPic);
    EXPECT_EQ(a.param1, -201121);
    // No path is named here, unlike a download that was started and failed, whose answer still
    // carries the path.
    EXPECT_EQ(a.str, "");
    // Without a code nothing may reach the push or picture server; requests to other services are
    // allowed.
    for (auto& r : Sim().Requests())
        EXPECT_TRUE(r.service.rfind("push:", 0) != 0 && r.service != "pic") << r.service;
}

TEST_F(AlarmPush, SearchAnswersTheTexts) {
    Sim().AddAlarm(kDev, "\"AlarmID\":\"201\",\"AlarmEvent\":\"MotionDetect:12345\",\"Channel\":\"0\"");
    Sim().AddAlarm(kDev, "\"AlarmID\":\"202\",\"AlarmEvent\":\"HumanDetect\"");
    Sim().AddAlarm(kDev, "\"AlarmID\":\"203\",\"AlarmEvent\":\"VideoLoss\"");
    SMCSearchAlarmInfo q{};
    std::snprintf(q.uuid, sizeof q.uuid, "%s", kDev);
    // Skips one of the three alarms, so two come back although five are allowed. The first is 202
    // whether the list runs from the oldest or from the newest.
    q.index = 1;
    q.number = 5;
    ASSERT_EQ(MC_SearchAlarmInfo(8, &q, 21), 0);
    UiAnswer a = WaitAnswer(EMSG_MC_SearchAlarmInfo);
    EXPECT_EQ(a.param2, 3);  // "AlarmTotal"
    EXPECT_EQ(a.param3, 2);
    EXPECT_EQ(a.str, kDev);
    // param1 counts the closing NULs too: the texts lie one after another, each ended by a NUL,
    // and the last byte of the data is one as well.
    ASSERT_EQ((int)a.data.size(), a.param1);
    size_t nul = a.data.find('\0');
    ASSERT_NE(nul, std::string::npos);
    EXPECT_EQ(a.data.back(), '\0');
    cJSON* first = cJSON_Parse(a.data.substr(0, nul).c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(first, "ID")->valuestring, "202");
    std::string pic = cJSON_GetObjectItem(cJSON_GetObjectItem(first, "AlarmInfo"), "Pic")->valuestring;
    // The port comes from the setting, as it is not a fixed number here; the code in the link is
    // the device's cached PMS code.
    EXPECT_EQ(pic, "http://127.0.0.1:" + CCloudSettings::Instance().Get("Port.AlarmPicture") +
                       "/download/pms-code-0001/0123456789abcdef/202.jpeg");
    cJSON_Delete(first);
    cloudsim::Request r = Sim().Last("push:MSG_ALARM_QUERY_REQ");
    // Offset and number are sent as JSON strings, not as numbers.
    EXPECT_NE(r.body.find("\"AlarmOffset\":\t\"1\""), std::string::npos);
    EXPECT_NE(r.body.find("\"AlarmNumber\":\t\"5\""), std::string::npos);

    SMCSearchAlarmInfo none{};
    std::snprintf(none.uuid, sizeof none.uuid, "%s", kDev);
    // An offset past the end is a success with no data: param1 and param3 are 0, while param2
    // still reports all 3 alarms.
    none.index = 10;
    none.number = 5;
    MC_SearchAlarmInfo(8, &none, 22);
    a = WaitAnswer(EMSG_MC_SearchAlarmInfo, 1);
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param3, 0);
    EXPECT_EQ(a.param2, 3);
}

TEST_F(AlarmPush, PictureDownload) {
    std::string path = dir + "/thumb.jpeg";
    SMCAlarmPicInfo p = Pic(42, "_176x144.jpeg");
    ASSERT_EQ(MC_SearchAlarmPic(5, path.c_str(), &p, 31), 0);
    UiAnswer a = WaitAnswer(EMSG_MC_SearchAlarmPic);
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.str, path);
    EXPECT_EQ(Sim().Last("pic").path, "/download/pms-code-0001/0123456789abcdef/42.jpeg_176x144.jpeg");
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("JPEG:42.jpeg_176x144.jpeg"), std::string::npos);

    // A file with content is answered at once; an empty one is fetched again.
    MC_SearchAlarmPic(5, path.c_str(), &p, 32);
    EXPECT_EQ(WaitAnswer(EMSG_MC_SearchAlarmPic, 1).param1, 0);
    // Still one request, so the second answer came from the file on disk.
    EXPECT_EQ(Sim().Count("pic"), 1);
    // Cuts the file to zero bytes but leaves it in place, so its mere existence must not count as
    // a picture.
    std::ofstream(path, std::ios::trunc).close();
    SMCAlarmPicInfo other = Pic(43, "thumb");  // any other suffix means the thumbnail
    MC_SearchAlarmPic(5, path.c_str(), &other, 33);
    EXPECT_EQ(WaitAnswer(EMSG_MC_SearchAlarmPic, 2).param1, 0);
    EXPECT_EQ(Sim().Last("pic").path, "/download/pms-code-0001/0123456789abcdef/43.jpeg_176x144.jpeg");

    // An error page is not kept as the picture.
    SetPms("pms-code-0001", "other-code-001");
    // The server now expects another code and will not issue it, so this download is refused. The
    // path is new, since an existing picture would be answered without a request.
    std::string bad = dir + "/missing.jpeg";
    SMCAlarmPicInfo full = Pic(44, "");
    MC_SearchAlarmPic(5, bad.c_str(), &full, 34);
    a = WaitAnswer(EMSG_MC_SearchAlarmPic, 3);
    EXPECT_LT(a.param1, 0);
    struct stat st;
    EXPECT_NE(stat(bad.c_str(), &st), 0);
    // A missing record with a valid path is accepted and fails in the answer, whereas a null path
    // is refused by the call itself with -1.
    MC_SearchAlarmPic(5, bad.c_str(), nullptr, 35);
    EXPECT_EQ(WaitAnswer(EMSG_MC_SearchAlarmPic, 4).param1, -99999);
}

// A device known by its address: its serial goes into the picture's path percent-encoded and
// the picture server finds the device all the same.
TEST_F(AlarmPush, PictureOfADeviceKnownByItsAddress) {
    const char* address = "127.0.0.1:34567";
    // Adds a second device whose identifier is an address, and the client is given the matching
    // code directly, so no code has to be fetched.
    Sim().EditAccount("alice@example.com", [&](cloudsim::Account& a) {
        cloudsim::Device d;
        d.mac = address;
        d.codes["pms"] = "pms-addr-0001";
        a.devices.push_back(d);
    });
    ZQAccountAPI::SDevAuthCodeInfo r{};
    std::snprintf(r.pms, sizeof r.pms, "%s", "pms-addr-0001");
    ZQAccountAPI::IZQAccount::Instance()->SetDevAuthCodeInfo(address, r);
    std::string path = dir + "/address.jpeg";
    SMCAlarmPicInfo p = Pic(77, "_176x144.jpeg");
    // Replaces the serial that Pic filled in.
    std::snprintf(p.uuid, sizeof p.uuid, "%s", address);
    ASSERT_EQ(MC_SearchAlarmPic(5, path.c_str(), &p, 41), 0);
    UiAnswer a = WaitAnswer(EMSG_MC_SearchAlarmPic);
    // Drops the added device as soon as the answer is in, before the checks, leaving the account
    // with its first device.
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& acc) { acc.devices.resize(1); });
    EXPECT_EQ(a.param1, 0);
    // The colon of the address becomes %3A; the code and the file name stay as they are.
    EXPECT_EQ(Sim().Last("pic").path, "/download/pms-addr-0001/127.0.0.1%3A34567/77.jpeg_176x144.jpeg");
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("JPEG:77.jpeg_176x144.jpeg"), std::string::npos);
}

// A hostile picture server: a "thumbnail" or picture far larger than any camera makes, its size
// announced or not, is dropped unstored (the HTTP layer alone would take 4 GiB); a picture
// within the limit is stored whole under its name only once it has all come.
TEST_F(AlarmPush, OversizedPicturesAreDroppedUnstored) {
    // The sizes lie on both sides of two limits. 3 MB is too much for a thumbnail but fine for a
    // full picture, whose limit is set to 4096 KiB = 4194304 bytes: 3u << 20 is 3145728 and
    // passes, 5u << 20 is 5242880 and does not.
    struct Case {
        const char* what;
        const char* suffix;
        size_t bytes;
        bool chunked;
        bool stored;
    } cases[] = {
        {"30 MB thumbnail, announced", "_176x144.jpeg", 30u << 20, false, false},
        {"3 MB thumbnail, streamed", "_176x144.jpeg", 3u << 20, true, false},
        {"5 MB picture, announced", "", 5u << 20, false, false},
        {"5 MB picture, streamed", "", 5u << 20, true, false},
        {"1.5 MB thumbnail", "_176x144.jpeg", 1536u << 10, true, true},
        {"3 MB picture", "", 3u << 20, false, true},
    };
    // The full picture's limit is a setting (16 MiB by default); a smaller one keeps this short.
    CCloudSettings::Instance().Set("AlarmPictureMaxKiB", "4096");
    // seq gives each case its own file name, so no case is answered from a file stored earlier;
    // answers is the index of the answer to wait for.
    int seq = 60, answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string picture(c.bytes, 'j');
        // A JPEG starts with the byte 0xFF.
        picture[0] = '\xff';
        Sim().SetAlarmPicture(picture);
        cloudsim::Faults f;
        // A chunked reply carries no length, so the client can notice the excess only while the
        // data is coming in.
        f.chunked = c.chunked;
        Sim().SetFaults("pic", f);
        const std::string path = dir + "/big" + std::to_string(seq) + ".jpeg";
        SMCAlarmPicInfo p = Pic(77, c.suffix);
        ASSERT_EQ(MC_SearchAlarmPic(5, path.c_str(), &p, seq++), 0);
        // Up to 30 MB through the simulated server: longer than one small exchange.
        UiAnswer a = WaitAnswer(EMSG_MC_SearchAlarmPic, answers++, std::chrono::seconds(10));
        EXPECT_EQ(a.str, path);
        struct stat st;
        if (c.stored) {
            EXPECT_EQ(a.param1, 0);
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // The exact size shows that the picture was stored whole and not cut at a limit.
            EXPECT_EQ((size_t)st.st_size, c.bytes);
        } else {
            EXPECT_LT(a.param1, 0);
            EXPECT_NE(stat(path.c_str(), &st), 0) << "nothing under the name";
        }
        // Checked for both outcomes: the ".part" file must be gone after a success as well as
        // after a refusal.
        EXPECT_NE(stat((path + ".part").c_str(), &st), 0) << "no partial file left";
    }
    // Undoes the picture, the fault and the limit; the settings are a singleton and would carry
    // the small limit into later tests.
    Sim().SetAlarmPicture("");
    Sim().SetFaults("pic", cloudsim::Faults());
    CCloudSettings::Instance().Set("AlarmPictureMaxKiB", "");
}

TEST_F(AlarmPush, DeleteAndRequestChecks) {
    Sim().AddAlarm(kDev, "\"AlarmID\":\"301\"");
    Sim().AddAlarm(kDev, "\"AlarmID\":\"302\"");
    // The delete is posted straight to the client's handle. The IDs travel as one text separated
    // by semicolons, and the request lists them one by one, as the check for "302" shows.
    XMSG* del = new XMSG(EMSG_MC_DeleteAlarm, 0, 0, 0, nullptr, kDev, new XString("", "301;302"), 41, 5);
    del->AddRef();
    ASSERT_EQ(XBASIC::PostMsg(CMpsClientV2::Handle(), del), 0);
    EXPECT_EQ(WaitAnswer(EMSG_MC_DeleteAlarm).param1, 0);
    EXPECT_NE(Sim().Last("push:MSG_ALARM_DELETE_REQ").body.find("\"id\":\t\"302\""), std::string::npos);
    XMSG* shortId = new XMSG(EMSG_MC_DeleteAlarm, 0, 0, 0, nullptr, "abc", new XString("", "1"), 42, 5);
    shortId->AddRef();
    XBASIC::PostMsg(CMpsClientV2::Handle(), shortId);
    // A serial as short as "abc" is accepted for posting, and the refusal arrives as an answer.
    EXPECT_EQ(WaitAnswer(EMSG_MC_DeleteAlarm, 1).param1, -99999);

    // Null texts and records are refused before anything is posted.
    EXPECT_EQ(MC_LinkDev(5, nullptr, "u", "p", 1, nullptr, nullptr), -1);
    EXPECT_EQ(MC_UnlinkDev(5, nullptr, 1), -1);
    EXPECT_EQ(MC_Init(5, nullptr, 1), -1);
    EXPECT_EQ(MC_SearchAlarmInfo(5, nullptr, 1), -1);
    EXPECT_EQ(MC_SearchAlarmPic(5, nullptr, nullptr, 1), -1);

    // An unlink without a receiver still records 0; without a UI receiver or sender its
    // answer is dropped. With receiver -1 nothing is recorded.
    host.SetIntValue(1, kDev, 7, 0);
    size_t before = AnswerCount();
    MC_UnlinkDev(-1, kDev, 2);
    // Nothing must change: a short look (it cannot fail from slowness).
    for (int i = 0; i < 50; i++) XBASIC::RunUntilIdle(), usleep(2000);
    EXPECT_EQ(host.GetIntValue(1, kDev, -1), 7);
    MC_UnlinkDev(0, kDev, 3);
    // The record is the one visible sign that this unlink has finished, since no answer will come
    // to wait for.
    EXPECT_TRUE(cloudwait::Pump([&] { return host.GetIntValue(1, kDev, -1) == 0; }))
        << "the unlink recorded no 0 " << xs::Within(cloudwait::kExchange) << "; record: " << host.GetIntValue(1, kDev, -1);
    // Nothing must come: a short look (it cannot fail from slowness).
    for (int i = 0; i < 50; i++) XBASIC::RunUntilIdle(), usleep(2000);
    // The count was taken before both unlinks, so this covers receiver -1 as well as receiver 0.
    EXPECT_EQ(AnswerCount(), before);
}
