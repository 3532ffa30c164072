// The C entry points in virtual time: what each one posts (sessions and the account object are
// replaced by recorders), start and stop, attributes and the answers-at-once helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "media/CDecoder.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "device/IDeviceCloud.h"
#include "netsdk/CNetServer.h"

namespace {

// A copy by value of one message, so a test can look at it after the message and the objects it
// carried are gone.
struct Seen {
    int id, seq, hUser, sender, param1, param2, param3;
    std::string str;
    std::vector<std::string> texts;
    std::string data;      // bytes of the XData carried (also inside an XRefObjS)
    // True when the message's raw data pointer points at the bytes of the carried block itself; it
    // stays false when no block came.
    bool pDataAtData = false;
};

// Stands at the receiving end of a post. It is a real message object with a handle, so the
// library's own delivery is exercised and only the handling is replaced by note-taking. The tests
// use it as device session, as cloud account and as a plain holder of attributes.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        // These ids keep the base class's handling and are not noted, so the message counts in the
        // tests leave them out.
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        Seen s{m->id, m->seq, m->hUser, m->sender, m->param1, m->param2, m->param3, m->str, {}, "", false};
        std::vector<IReferable*> objs;
        // A message carries either one object or an XRefObjS with up to four; both cases become
        // one list, with empty slots skipped.
        if (auto* r = dynamic_cast<XRefObjS*>(m->pObject)) {
            for (int i = 0; i < 4; i++)
                if (r->objs[i]) objs.push_back(r->objs[i]);
        } else if (m->pObject) {
            objs.push_back(m->pObject);
        }
        for (IReferable* o : objs) {
            if (auto* x = dynamic_cast<XString*>(o))
                for (int i = 0; i < x->count; i++) s.texts.push_back(x->Get(i));
            if (auto* d = dynamic_cast<XData*>(o)) {
                // Copied by length and not as a C string, because blocks may contain zero bytes.
                s.data.assign((const char*)d->data, (size_t)d->len);
                s.pDataAtData = m->pData == d->data;
            }
        }
        std::lock_guard<std::mutex> g(mu);
        seen.push_back(s);
        return 0;
    }
    // Hands over the list and empties it, so each call gives only what came since the one before.
    std::vector<Seen> Take() {
        std::lock_guard<std::mutex> g(mu);
        auto r = seen;
        seen.clear();
        return r;
    }
    std::mutex mu;
    std::vector<Seen> seen;
};

// The session factory is a plain function pointer and carries no state of its own, so the recorder
// is reached through this global. SetUp puts a new one here for each test.
Recorder* g_session = nullptr;
// The device id is ignored: messages for different devices land in the same recorder.
int RecorderSession(const char*, int) { return g_session ? g_session->GetHandle() : 0; }

// The account object of "cloud" mode is a recorder, so account requests can be looked at.
class RecorderCloud : public IDeviceCloud {
public:
    // Each call makes a new recorder and account then points to the newest; server and port are
    // ignored.
    int CreateCloudServer(const char*, int) override {
        account = new Recorder();
        return account->GetHandle();
    }
    Recorder* account = nullptr;
};

// Reads the first n int32 values as they lie in memory. Data shorter than n * 4 bytes gives n
// zeros instead of a read past its end.
std::vector<int32_t> Head(const std::string& data, int n) {
    std::vector<int32_t> v((size_t)n);
    if (data.size() >= (size_t)n * 4) std::memcpy(v.data(), data.data(), (size_t)n * 4);
    return v;
}

bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each test gets a runtime, a manager, a session recorder and a temporary folder of its own. Time
// is the manual clock's, and posted messages are delivered by RunUntilIdle or RunFor, so a test
// runs the queue before it looks at what a post brought about.
class CApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is in place before the runtime starts, and TearDown removes it only after the
        // runtime has stopped, since it is a member of this fixture and dies with it.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0); // TESK_Init then finds the runtime up and keeps this one
        // The settings object is shared by the whole process, so values left by an earlier test
        // are wiped before this test's own go in.
        CDeviceSettings::Instance().ResetDefaults();
        CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        MNetSDK::SetP2PServerSettings(p2p);
        g_session = new Recorder();
        CDataCenter::SetSessionFactory(&RecorderSession);
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char t[] = "/tmp/capitestXXXXXX";
        dir = mkdtemp(t);
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        SetDeviceCloud(&cloud); // after TESK_Init, which installs the real cloud side
        XBASIC::RunUntilIdle();
    }
    void TearDown() override {
        // Flags 0 stops the manager but keeps the runtime, so the queues can still be drained
        // below before XBasicUnInit ends it. For a test that has already called TESK_UnInit this
        // is a second call.
        TESK_UnInit(0);
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending(); // answers for receivers that never registered are dropped there
        CDataCenter::SetSessionFactory(nullptr);
        SetDeviceCloud(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::vector<Seen> SessionGot() {
        XBASIC::RunUntilIdle();
        return g_session->Take();
    }
    // Switches the manager to cloud mode and returns the recorder made on the way. It uses EXPECT
    // because ASSERT works only in functions returning void, so a caller that needs the pointer
    // has to test it.
    Recorder* CloudAccount() {
        EXPECT_EQ(TESK_SysInitServer("127.0.0.1", 15010), 0);
        XBASIC::RunUntilIdle();
        return cloud.account;
    }

    XBASIC::XManualClock clock;
    RecorderCloud cloud;
    std::string dir;
};

TEST_F(CApiTest, InitIsOnceAndUnInitZeroLetsTheNextInitRemakeTheManager) {
    const int h = CDataCenter::Handle();
    ASSERT_GT(h, 0);
    // Returns at the g_inited test: the other host and port are not looked at and the manager
    // stays the same object.
    EXPECT_EQ(TESK_Init(nullptr, nullptr, 0, "", 9000), 0);
    EXPECT_EQ(CDataCenter::Handle(), h);
    TESK_UnInit(0);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(CDataCenter::Instance(), nullptr);
    EXPECT_TRUE(XBASIC::IsInited()); // the runtime stays up
    EXPECT_EQ(TESK_DevPTZControl(1, "dev", 0, 0, 0, 4, 1), -1); // no manager: dead target
    EXPECT_EQ(TESK_InitNetSDK(0), -1);
    EXPECT_EQ(TESK_CrashLog("x"), 0);
    EXPECT_EQ(TESK_DevSearchDevice(1, 0, 1), EE_FAILED);
    ASSERT_EQ(TESK_Init(nullptr, nullptr, 7, nullptr, 0), 0); // an unknown login mode counts as 0
    EXPECT_NE(CDataCenter::Instance(), nullptr);
    // The new manager has its own handle, so one kept from before the stop must not be used for
    // it.
    EXPECT_NE(CDataCenter::Handle(), h);
}

TEST_F(CApiTest, ConfigPathAttributeMakesTheFolderAndItsConfigFiles) {
    const std::string cfg = dir + "/APPConfigs"; // no trailing slash
    EXPECT_EQ(TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, cfg.c_str()), 0);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(IsDir(cfg));
    EXPECT_TRUE(IsDir(cfg + "/XConfigFiles"));
    EXPECT_EQ(TESK_SetTeskIntAttr(ETESK_ATTR_EVENT_LISTENER, 42), 0);
    XBASIC::RunUntilIdle();
    // The value is read back in two ways, through the manager's getter and through its handle, and
    // both must agree.
    EXPECT_EQ(CDataCenter::Instance()->GetEventListener(), 42);
    EXPECT_EQ(TESK_GetIntAttr(CDataCenter::Handle(), ETESK_ATTR_EVENT_LISTENER), 42);
}

TEST_F(CApiTest, DeadHandlesGiveTheDeadAttributeCode) {
    auto* r = new Recorder();
    // Kept as a number because r must not be touched once DestroyObject has run, while the number
    // can still be asked about.
    const int h = r->GetHandle();
    EXPECT_EQ(TESK_SetIntAttr(h, 77, 5), 0);
    EXPECT_EQ(TESK_GetIntAttr(h, 77), 5);
    XBASIC::DestroyObject(h);
    EXPECT_EQ(TESK_GetIntAttr(h, 77), XBASIC::EOBJ_ERR_DEAD_ATTR);
    EXPECT_EQ(TESK_SetIntAttr(h, 77, 1), XBASIC::EOBJ_ERR_DEAD_ATTR);
}

TEST_F(CApiTest, AccessPointServerOpensTheListWithItsSuffix) {
    const std::string list = dir + "/devices";
    EXPECT_EQ(TESK_SysInitAPServer(list.c_str()), 0);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(CDataCenter::Instance()->GetLoginMode(), ELOGIN_MODE_AP);
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.Devmac, "0123456789abcdef");
    std::strcpy(rec.Devname, "ap-cam");
    // In access-point mode the added device replaces the manager's list before the post.
    EXPECT_EQ(TESK_SysAdd_Device(3, &rec, nullptr, nullptr, 9), 0);
    EXPECT_EQ(CDataCenter::Instance()->DevListCount(), 1);
    XBASIC::RunFor(10000); // the local server saves its file a little later
    struct stat st;
    // The list is saved as devices.ap; the plain name must not appear, as that is the path a
    // caller gives for the local list.
    EXPECT_EQ(stat((list + ".ap").c_str(), &st), 0);
    EXPECT_NE(stat(list.c_str(), &st), 0);
}

// A live decoder made after a server switch takes the manager's login mode with it.
TEST_F(CApiTest, DecodersFollowTheManagersLoginMode) {
    const std::string list = dir + "/devices";
    EXPECT_EQ(TESKSDK_LIB::CDecoder::LoginMode(), ELOGIN_MODE_LOCAL);
    EXPECT_EQ(TESK_SysInitAPServer(list.c_str()), 0);
    // Checked without running the queue: FollowLoginMode tells the decoder its mode before the
    // entry point returns.
    EXPECT_EQ(TESKSDK_LIB::CDecoder::LoginMode(), ELOGIN_MODE_AP);
    EXPECT_EQ(TESK_SysInitLocalServer(list.c_str()), 0);
    EXPECT_EQ(TESKSDK_LIB::CDecoder::LoginMode(), ELOGIN_MODE_LOCAL);
    EXPECT_EQ(TESK_SysInitAPServer(list.c_str()), 0);
    CloudAccount();
    EXPECT_EQ(TESKSDK_LIB::CDecoder::LoginMode(), ELOGIN_MODE_CLOUD);
    EXPECT_EQ(TESK_SysInitAPServer(list.c_str()), 0);
    XBASIC::RunUntilIdle();
    TESK_UnInit(0);
    EXPECT_EQ(TESKSDK_LIB::CDecoder::LoginMode(), ELOGIN_MODE_LOCAL) << "no manager, no access-point mode";
}

// Device requests: id, parameters, text and block of each entry point.
TEST_F(CApiTest, DeviceRequestsPackTheirBlocksInHeadOrder) {
    const char* dev = "0123456789abcdef";
    // One row holds a call and the message it must produce. An empty head means that no block may
    // come with it.
    struct Case {
        const char* name;
        std::function<int()> call;
        int id, param1, param2, param3;
        const char* str;
        std::vector<int32_t> head;
        std::string tail; // bytes after the head
    };
    const char json[] = "{\"Name\":\"x\"}";
    // sizeof counts the closing NUL, so the 12 characters of json give 13 bytes.
    const std::string withNul(json, sizeof(json)); // text plus its NUL
    // The sequence numbers in the calls must run 101, 102 and so on in row order, because the loop
    // works out the expected one from the row's place: the first row gives 100 + 0 + 1.
    std::vector<Case> cases = {
        {"ptz", [&] { return TESK_DevPTZControl(7, dev, 1, 3, 0, 4, 101); }, 5105, 0, 1, 3, "", {1, 3, 0, 4}, ""},
        {"get attr", [&] { return TESK_DevGetAttr(7, dev, 4, 816, -1, 1000, 102); }, 5109, 0, -1, 4, dev,
         {-1, 4, 816, 1000}, ""},
        {"get json", [&] { return TESK_DevGetConfigJson(7, dev, "General.General", 4096, -1, 15000, 103); }, 5128,
         0, -1, 0, "General.General", {-1, 0, 4096, 15000}, ""},
        {"set json", [&] { return TESK_DevSetConfigJson(7, dev, "Camera.Param", json, 5, 0, 15000, 104); }, 5129, 0,
         0, 0, "Camera.Param", {0, 0, 5, 15000}, std::string(json, 5)},
        {"set binary", [&] { return TESK_DevSetConfig(7, dev, 1040, "abc", 3, 2, 500, 105); }, 5108, 0, 2, 1040,
         dev, {2, 1040, 3, 500}, "abc"},
        {"command, body without length", [&] {
             // With a body and length 0 the entry point measures the text itself and includes the
             // NUL: five int32 values and 13 bytes make a block of 33. The row with length 4 sends
             // just those 4 bytes and no NUL.
             return TESK_DevCmdGeneral(7, dev, 2012, "ChangeDevName", 4096, 5000, json, 0, -1, 106);
         }, 5131, 0, 2012, 0, "ChangeDevName", {2012, -1, 4096, 5000, (int32_t)sizeof(json)}, withNul},
        {"command, no body", [&] { return TESK_DevCmdGeneral(7, dev, 1430, "PauseUpload", 0, 0, nullptr, 0, -1, 107); },
         5131, 0, 1430, 0, "PauseUpload", {1430, -1, 0, 0, 0}, ""},
        {"command, given length", [&] { return TESK_DevCmdGeneral(7, dev, 2012, "X", 16, 9, json, 4, 0, 108); },
         5131, 0, 2012, 0, "X", {2012, 0, 16, 9, 4}, std::string(json, 4)},
        {"upgrade", [&] { return TESK_DevStartUpgrade(7, dev, 2, 109); }, 5119, 0, 2, 0, "", {}, ""},
        {"check upgrade", [&] { return TESK_DevCheckUpgrade(7, dev, 110); }, 5125, 0, 0, 0, "", {}, ""},
    };
    // By reference, because the sequence check subtracts addresses inside cases, which a copied
    // row would break.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.call(), 0);
        auto got = SessionGot();
        ASSERT_EQ(got.size(), 1u);
        const Seen& s = got[0];
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.hUser, 7);
        EXPECT_EQ(s.sender, -1);
        EXPECT_EQ(s.seq, 100 + (int)(&c - &cases[0]) + 1);
        EXPECT_EQ(s.param1, c.param1);
        EXPECT_EQ(s.param2, c.param2);
        EXPECT_EQ(s.param3, c.param3);
        EXPECT_EQ(s.str, c.str);
        if (c.head.empty()) {
            EXPECT_TRUE(s.data.empty());
            continue;
        }
        EXPECT_TRUE(s.pDataAtData);
        // For "set binary" this is 4 * 4 + 3 = 19 bytes. It is an ASSERT so that substr below is
        // not reached with data shorter than the head.
        ASSERT_EQ(s.data.size(), c.head.size() * 4 + c.tail.size());
        EXPECT_EQ(Head(s.data, (int)c.head.size()), c.head);
        EXPECT_EQ(s.data.substr(c.head.size() * 4), c.tail);
    }
}

// All four calls are made before the queue is run once, so got holds their messages in the order
// of the calls.
TEST_F(CApiTest, RecordsAndTextsAreCopiedForTheSession) {
    const char* dev = "10.0.0.9"; // never contacted: the session is a recorder
    H264_DVR_FINDINFO q;
    std::memset(&q, 0, sizeof(q));
    q.nChannelN0 = 2;
    q.StreamType = 1;
    ASSERT_EQ(TESK_DevFindFileByTime(5, dev, &q, 64, 10000, 11), 0);
    q.nChannelN0 = 9; // the copy is what travels
    unsigned char day[88];
    // The call is given no length for this block; the pattern lets the test see that exactly 88
    // bytes arrive unchanged.
    std::memset(day, 0x5a, sizeof(day));
    ASSERT_EQ(TESK_DevFindFile(5, dev, day, 2000, 12), 0);
    ASSERT_EQ(TESK_DevGetChnName(5, dev, "admin", nullptr, 13), 0);
    const short audio[4] = {1, -1, 2, -2};
    ASSERT_EQ(TESK_DevSendTalkData(dev, audio, (int)sizeof(audio)), 0);
    auto got = SessionGot();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, 5101);
    EXPECT_EQ(got[0].param2, 64);
    EXPECT_EQ(got[0].param3, 10000);
    ASSERT_EQ(got[0].data.size(), sizeof(H264_DVR_FINDINFO));
    EXPECT_EQ(((const H264_DVR_FINDINFO*)got[0].data.data())->nChannelN0, 2);
    EXPECT_EQ(got[1].id, 5102);
    EXPECT_EQ(got[1].param3, 2000);
    EXPECT_EQ(got[1].data, std::string(88, '\x5a'));
    EXPECT_EQ(got[2].id, 5100);
    // 10000 is not among the arguments of TESK_DevGetChnName; the entry point fills it in.
    EXPECT_EQ(got[2].param2, 10000);
    EXPECT_EQ(got[2].str, dev);
    EXPECT_EQ(got[2].texts, (std::vector<std::string>{"admin", ""}));
    EXPECT_EQ(got[3].id, 5112);
    EXPECT_EQ(got[3].param1, (int)sizeof(audio));
    // TESK_DevSendTalkData takes no receiver, so the message carries 0.
    EXPECT_EQ(got[3].hUser, 0);
    EXPECT_EQ(got[3].data, std::string((const char*)audio, sizeof(audio)));
}

TEST_F(CApiTest, NullDeviceIdIsADeadTarget) {
    EXPECT_EQ(TESK_DevPTZControl(1, nullptr, 0, 0, 0, 4, 1), -1);
    EXPECT_EQ(TESK_DevGetConfigJson(1, nullptr, "SystemInfo", 0, -1, 1, 1), -1);
    EXPECT_EQ(TESK_DevCmdGeneral(1, nullptr, 1, "x", 0, 0, "{}", 0, -1, 1), -1);
    EXPECT_EQ(TESK_DevFindFileByTime(1, nullptr, nullptr, 1, 1, 1), -1);
    EXPECT_EQ(TESK_DevSendTalkData(nullptr, "x", 1), -1);
    // The recorder would have taken a message, so an empty list shows that the calls were refused
    // before any post.
    EXPECT_TRUE(SessionGot().empty());
}

TEST_F(CApiTest, AccountRequestsPackTheirTextsAndKeepTextsAfterANull) {
    // Local mode has an account object too; before any mode switch there is none to post to.
    Recorder* acc = CloudAccount();
    ASSERT_NE(acc, nullptr);
    // The null has to travel as an empty text: if it were dropped, the third text would slide into
    // second place.
    EXPECT_EQ(TESK_SysRegisterUser(4, "user", nullptr, "a@b.c", 21), 0);
    EXPECT_EQ(TESK_SysLoginGetDevList(4, "", "", 22), 0);
    EXPECT_EQ(TESK_SysRegisterUserExtend(4, "u", "p", "shop", nullptr, nullptr, 23), 0);
    EXPECT_EQ(TESK_SysSendEmailCode(4, "a@b.c", 24), 0);
    EXPECT_EQ(TESK_SysForgetPwd(4, "123", 25), 0);
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.Devmac, "0123456789abcdef");
    EXPECT_EQ(TESK_SysChangeDevInfo(4, &rec, "u", "p", 26), 0);
    // Refused at once without a post, which is why seven calls leave six messages below.
    EXPECT_EQ(TESK_SysWXLogin(4, nullptr, 27), EE_PARAM);
    XBASIC::RunUntilIdle();
    // Taken from acc and not through SessionGot, since these requests go to the account object.
    auto got = acc->Take();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].id, 5001);
    EXPECT_EQ(got[0].texts, (std::vector<std::string>{"user", "", "a@b.c"}));
    EXPECT_EQ(got[0].seq, 21);
    EXPECT_EQ(got[0].hUser, 4);
    EXPECT_EQ(got[1].id, 5000);
    EXPECT_EQ(got[1].texts, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(got[2].texts, (std::vector<std::string>{"u", "p", "shop", "", ""}));
    // One text was given and two arrive: the entry point adds the empty one.
    EXPECT_EQ(got[3].texts, (std::vector<std::string>{"a@b.c", ""}));
    EXPECT_EQ(got[4].id, 5014);
    // Here the text travels in the message's own string and no text object comes with it.
    EXPECT_EQ(got[4].str, "123");
    EXPECT_TRUE(got[4].texts.empty());
    EXPECT_EQ(got[5].id, 5005);
    // Texts and device record come in one message, which the recorder has taken apart.
    EXPECT_EQ(got[5].texts, (std::vector<std::string>{"u", "p"}));
    EXPECT_EQ(got[5].data.size(), sizeof(SDBDeviceInfo));
    EXPECT_TRUE(got[5].pDataAtData);
    SZString user, pwd;
    CDataCenter::Instance()->GetUserInfo(&user, &pwd);
    // The user names sent in the requests above have not become the manager's own user.
    EXPECT_STREQ(user.c_str(), "");
}

TEST_F(CApiTest, InstantHelpersCheckTheirArguments) {
    char out[244];
    EXPECT_EQ(TESK_DevGetSearchInfo("0123456789abcde", out), EE_PARAM); // 15 characters
    EXPECT_EQ(TESK_DevGetSearchInfo(nullptr, out), EE_PARAM);
    EXPECT_EQ(TESK_DevGetSearchInfo("0123456789abcdef", nullptr), EE_PARAM);
    EXPECT_EQ(TESK_GetDevChannelCount("0123456789abcdef"), 0); // no cloud-media status
    EXPECT_EQ(TESK_GetDevChannelCount(nullptr), 0);
    EXPECT_STREQ(TESK_TS("no.such.key", "fallback"), "fallback");
    // Without a default the key itself comes back instead of null.
    EXPECT_STREQ(TESK_TS("no.such.key", nullptr), "no.such.key");
}

} // namespace
