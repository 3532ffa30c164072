// Account actions, square services and the genuineness lookup against the simulated cloud.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "ZQAccountAPI/AccountActions.h"
#include "ZQAccountAPI/SquareServices.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/XClock.h"
#include "cloud/CSMPHttp.h"
#include "cloud_wait.h"
#include "sim_env.h"

using namespace ZQAccountAPI;

namespace {

// The JSON object the last request of a service carried in "data=".
std::string DataOf(const std::string& service) {
    // A body that does not begin with "data=" gives an empty string, from which MemberNames then
    // makes an empty list, so a wrong body shows up as a failed comparison.
    std::string body = Sim().Last(service).body;
    return body.rfind("data=", 0) == 0 ? cloudsim::wire::PercentDecode(body.substr(5)) : "";
}

// Lists the top-level names in the order they were written, which is what the field order tests
// compare. Text that does not parse gives an empty list, and cJSON_Delete accepts the null
// document.
std::vector<std::string> MemberNames(const std::string& json) {
    std::vector<std::string> names;
    cJSON* doc = cJSON_Parse(json.c_str());
    for (cJSON* it = doc ? doc->child : nullptr; it; it = it->next) names.push_back(it->string);
    cJSON_Delete(doc);
    return names;
}

}  // namespace

class AccountActions : public CloudTest {
protected:
    const char* H = "127.0.0.1";
    int P = 0;
    void SetUp() override {
        CloudTest::SetUp();
        // Read after the base SetUp, which has already pointed the settings at the simulator.
        P = Sim().HttpsPort();  // the web site defaults to https
    }
};

TEST_F(AccountActions, LoginBodyAndResult) {
    SZString reply;
    EXPECT_EQ(AS_SysLogin(H, P, "alice@example.com", "secret-1", reply), 0);
    EXPECT_STREQ(reply.c_str(), "ok");
    cloudsim::Request r = Sim().Last("app:sys_login");
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.target, "/api/app.php?action=sys_login");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    // The pattern covers the whole body, so it fixes the order of the members as well as their
    // form: time is a string of digits, and token is 32 lower-case hex digits.
    EXPECT_TRUE(std::regex_match(r.body, std::regex("data=\\{\"time\":\"[0-9]+\",\"token\":\"[0-9a-f]{32}\","
                                                    "\"username\":\"alice@example.com\",\"pwd\":\"secret-1\"\\}")))
        << r.body;
    // The last two digits carry the cause within the action's own band: 03 for a wrong password
    // here, 04 for an unknown user below.
    EXPECT_EQ(AS_SysLogin(H, P, "alice@example.com", "wrong", reply), -210203);
    EXPECT_EQ(AS_SysLogin(H, P, "nobody", "x", reply), -210204);
}

TEST_F(AccountActions, FieldOrderOfTheActions) {
    SZString reply;
    AS_SysLogout(H, P, reply);
    EXPECT_EQ(MemberNames(DataOf("app:sys_logout")), (std::vector<std::string>{"time", "token"}));
    AS_CheckPwd(H, P, "secret-1", "alice@example.com", reply);
    EXPECT_EQ(MemberNames(DataOf("app:check_pwd")), (std::vector<std::string>{"time", "token", "password", "username"}));
    EXPECT_NE(std::string(reply.c_str()).find("\"code\":10001"), std::string::npos);  // whole reply
    SRegisterExtend ext{"app", "CN", "Shenzhen"};
    AS_NoValidatedRegisterExtend(H, P, "bob", "pw-12345", ext, reply);
    EXPECT_EQ(MemberNames(DataOf("app:no_validated_register")),
              (std::vector<std::string>{"time", "token", "username", "pwd", "extend"}));
    // Cutting from "extend" to the end also proves that it is the last member: the first closing
    // brace ends the nested object, the second the outer one.
    EXPECT_EQ(DataOf("app:no_validated_register").substr(DataOf("app:no_validated_register").find("\"extend\"")),
              "\"extend\":{\"source\":\"app\",\"country\":\"CN\",\"city\":\"Shenzhen\"}}");
}

TEST_F(AccountActions, EditPasswordSendsItTwice) {
    SZString reply;
    // The caller gives the new password once; the request carries it as newpwd and again as
    // confpwd.
    EXPECT_EQ(AS_EditPwd(H, P, "alice@example.com", "secret-1", "new-pass-1", reply), 0);
    EXPECT_EQ(MemberNames(DataOf("app:edit_pwd")),
              (std::vector<std::string>{"time", "token", "username", "oldpwd", "newpwd", "confpwd"}));
    cloudsim::Account a;
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    EXPECT_EQ(a.password, "new-pass-1");
    // The old password no longer works, so the change took effect in the account and not just in
    // the reply.
    EXPECT_EQ(AS_EditPwd(H, P, "alice@example.com", "secret-1", "x", reply), -210303);
}

TEST_F(AccountActions, HostileValuesArriveUnchanged) {
    // Each value breaks a different layer if left unescaped. The first would close the JSON string
    // and add a second username, the second would split the form field at '&' and change '+' and
    // "%20", and the third holds control characters and a backslash.
    const char* tricky[] = {"p\",\"username\":\"victim", "a&b=c+d%20", "line\r\nbreak\\"};
    for (const char* pwd : tricky) {
        // The length of the password makes the user name: user21, user10 and user12. A value added
        // to the list needs a length of its own, or its registration would meet an existing
        // account.
        std::string user = std::string("user") + std::to_string(std::strlen(pwd));
        SZString reply;
        EXPECT_EQ(AS_NoValidatedRegister(H, P, user.c_str(), pwd, reply), 0) << pwd;
        cloudsim::Account a;
        ASSERT_TRUE(Sim().GetAccount(user, a)) << pwd;
        EXPECT_EQ(a.password, pwd);
        // This account would exist if the quote in the first value had ended the password and the
        // injected username had been taken.
        EXPECT_FALSE(Sim().GetAccount("victim", a));
        // Logging in sends the same value through another action, so both must encode it alike.
        EXPECT_EQ(AS_SysLogin(H, P, user.c_str(), pwd, reply), 0) << pwd;
    }
}

TEST_F(AccountActions, ReplyTextsAndCodes) {
    // The starting text shows that a message from the server replaces what the caller had in the
    // string.
    SZString reply("before");
    EXPECT_EQ(AS_HasUsername(H, P, "alice@example.com", reply), -213705);
    EXPECT_STREQ(reply.c_str(), "username taken");
    cloudsim::Faults f;
    // A server code of 10005 becomes -213705: the action's base of -213700 less the 5 above 10000.
    // Code 10001 stands for success and becomes 0.
    f.rawBody = "{\"code\":10005,\"msg\":\"x\"}";
    Sim().SetFaults("app:has_username", f);
    EXPECT_EQ(AS_HasUsername(H, P, "anyone", reply), -213705);
    EXPECT_STREQ(reply.c_str(), "x");
    // No "msg": the reply text stays as it was.
    f.rawBody = "{\"code\":10001}";
    Sim().SetFaults("app:has_username", f);
    EXPECT_EQ(AS_HasUsername(H, P, "anyone", reply), 0);
    EXPECT_STREQ(reply.c_str(), "x");
    // The status line is not examined.
    f = cloudsim::Faults();
    f.replyStatus = 500;
    Sim().SetFaults("app:sys_logout", f);
    EXPECT_EQ(AS_SysLogout(H, P, reply), 0);
    f = cloudsim::Faults();
    // A reply without a code gives the bare base of the action, -210000, with no cause in its last
    // digits.
    f.dropCode = true;
    Sim().SetFaults("app:send_msg", f);
    EXPECT_EQ(AS_SendMsg(H, P, "13800000000", "src"), -210000);
    f = cloudsim::Faults();
    // When the connection ends before a reply, the transport error is returned as it is, not moved
    // into the action's band, and the caller's string is left alone.
    f.closeEarly = true;
    Sim().SetFaults("app:get_user_info", f);
    reply = "kept";
    EXPECT_EQ(AS_GetUserInfo(H, P, "alice@example.com", "secret-1", reply), EHTTP_RECV);
    EXPECT_STREQ(reply.c_str(), "kept");
}

TEST_F(AccountActions, ResetByPhoneBindsTheCheckedCode) {
    // The account made in SetUp has no phone. It needs one before the code is requested, since the
    // later steps find the account by that number.
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.phone = "13800000001"; });
    SZString reply;
    EXPECT_EQ(AS_SendFindPwdCode(H, P, "13800000001", "src", reply), 0);
    std::string code = Sim().VerificationCode("13800000001");
    ASSERT_EQ(code.size(), 6u);
    // A wrong attempt does not use up the code: the right one is accepted on the next line.
    EXPECT_EQ(AS_CheckFindPwdCode(H, P, "13800000001", "000000", reply), -210606);
    EXPECT_EQ(AS_CheckFindPwdCode(H, P, "13800000001", code.c_str(), reply), 0);
    EXPECT_STREQ(reply.c_str(), "alice@example.com");
    // The reset checks the code itself and does not rely on the earlier check, so a wrong one is
    // refused even after the right one was confirmed. The refusal leaves the code usable for the
    // next call.
    EXPECT_EQ(AS_ResetPwd(H, P, "13800000001", "reset-pw-1", "000000", reply), -210506);
    EXPECT_EQ(AS_ResetPwd(H, P, "13800000001", "reset-pw-1", code.c_str(), reply), 0);
    EXPECT_EQ(MemberNames(DataOf("app:reset_pwd")),
              (std::vector<std::string>{"time", "token", "phone", "newpwd", "confpwd", "ver_code"}));
    // The request named only the phone; logging in by user name proves that the new password
    // reached the account owning it.
    EXPECT_EQ(AS_SysLogin(H, P, "alice@example.com", "reset-pw-1", reply), 0);
    // By e-mail the same action answers in its own band.
    EXPECT_EQ(AS_ResetPwdByEmail(H, P, "nobody@example.com", "x", "1", reply), -213504);
}

TEST_F(AccountActions, EmailRegistrationAndBinding) {
    SZString reply;
    EXPECT_EQ(AS_SendEmailCode(H, P, "carol@example.com", "src", "en", reply), 0);
    // The simulator hands out the code that a real user would read in the mail.
    std::string code = Sim().VerificationCode("carol@example.com");
    EXPECT_EQ(AS_EmailRegister(H, P, "carol@example.com", code.c_str(), "carol", "carol-pw1", reply), 0);
    EXPECT_NE(std::string(reply.c_str()).find("registered"), std::string::npos);
    EXPECT_EQ(AS_SendBindingPhoneCode(H, P, "13900000000", "carol", "carol-pw1", "src", reply), 0);
    // The code for the phone is separate from the mail code, so the variable has to be read again
    // before binding.
    code = Sim().VerificationCode("13900000000");
    EXPECT_EQ(AS_BindingPhone(H, P, "13900000000", code.c_str(), "carol", "carol-pw1", reply), 0);
    EXPECT_EQ(AS_GetUserInfo(H, P, "carol", "carol-pw1", reply), 0);
    // Both the phone bound later and the mail address from registration must be in the profile, so
    // binding did not replace the address.
    EXPECT_NE(std::string(reply.c_str()).find("\"mobile_phone\":\"13900000000\""), std::string::npos);
    EXPECT_NE(std::string(reply.c_str()).find("\"email\":\"carol@example.com\""), std::string::npos);
    // No code was requested for this number, so registration with a made-up one is refused.
    EXPECT_EQ(AS_PhoneRegister(H, P, "13900000001", "999999", "dave", "dave-pw-1"), -210106);
}

// A manual clock that notes which threads read it since a mark: the test must not move the
// clock before a waiting exchange has taken its start time, and waits for that read instead
// of pausing for a while.
class ReadNotingClock : public XBASIC::XManualClock {
public:
    // Called from the exchange threads as well as the test thread, hence the lock around the set.
    // Only the noting is done under it; the base class is asked for the time after the lock is
    // released.
    uint64_t MonoMs() override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_readers.insert(std::this_thread::get_id());
        }
        return XManualClock::MonoMs();
    }
    // Forgets earlier reads, such as those made while an exchange was still sending, so that only
    // a read after the mark counts.
    void MarkReads() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_readers.clear();
    }
    // Takes the id of a thread that has not been joined yet; after a join, get_id() no longer
    // names that thread.
    bool ReadSinceMark(std::thread::id t) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readers.count(t) > 0;
    }

private:
    std::mutex m_lock;
    std::set<std::thread::id> m_readers;
};

// Time limits in virtual time: the simulated cloud holds the reply back, the test moves the
// clock that the exchange reads.
TEST_F(AccountActions, TimeLimitsOfTheActions) {
    cloudsim::Faults slow;
    slow.delayMs = 10000;
    // The entry for "*" delays both services used below, so neither exchange can end by an early
    // answer.
    Sim().SetFaults("*", slow);
    ReadNotingClock clock;
    // Installed before the threads start so that they take their start times from it. The clock
    // lives on this stack, so it may be taken out only after both threads have been joined.
    XBASIC::SetClock(&clock);
    struct Run {
        // The thread writes result first and sets this flag last, so a reader that has seen it
        // true may read result without a lock.
        std::atomic<bool> done{false};
        int result = 1;
        std::thread t;
    };
    auto start = [&](Run& run, const std::function<int()>& f, const char* service) {
        // Counted before the thread starts; otherwise a quick request could already be included
        // and the wait below would never see a change.
        int before = Sim().Count(service);
        // The function is copied into the thread because the caller's temporary is gone once start
        // returns. The Run is held by reference and must outlive the thread.
        run.t = std::thread([&run, f] {
            run.result = f();
            run.done = true;
        });
        EXPECT_TRUE(cloudwait::Await([&] { return Sim().Count(service) != before; }))
            << service << " not asked " << xs::Within(cloudwait::kExchange);
    };
    Run login, sms;
    SZString r1;
    start(login, [&] { return AS_SysLogin(H, P, "alice@example.com", "secret-1", r1); }, "app:sys_login");
    start(sms, [&] { return AS_SendMsg(H, P, "13800000000", "src"); }, "app:send_msg");
    // Both exchanges take their start time right after sending: the clock moves only once
    // each has read it since the cloud saw its request.
    clock.MarkReads();
    EXPECT_TRUE(cloudwait::Await([&] {
        return clock.ReadSinceMark(login.t.get_id()) && clock.ReadSinceMark(sms.t.get_id());
    })) << "an exchange never waited for its reply";
    // The clock moves in steps, and at each bound the test waits for the exchange threads
    // (which may run late on a loaded machine) instead of reading them after a fixed pause:
    // the 8 s limit gives up between 7.9 s and 11.9 s, the 12 s one between 11.9 s and 16 s.
    uint64_t now = 0;
    auto advanceTo = [&](uint64_t t, int stepMs) {
        // The last step is shortened to end exactly at t, and now carries over between calls.
        // Going to 7900 by 100 takes 79 steps, while the later call to 11900 is a single jump of
        // 4000.
        for (; now < t; now += std::min<uint64_t>(stepMs, t - now)) {
            clock.Advance(std::min<uint64_t>(stepMs, t - now));
            // A short real pause gives the exchange threads a chance to see the time between two
            // steps.
            usleep(3000);
        }
    };
    // Whether the exchange ended within a short look (for what must not end yet) ...
    auto endsSoon = [](Run& run, int ms) {
        // Returns as soon as the exchange ends, so the whole look of about ms milliseconds is
        // spent only when it is still waiting, as the test expects.
        for (int i = 0; i < ms && !run.done; i++) usleep(1000);
        return run.done.load();
    };
    // ... or at all (for what must end now).
    auto ends = [](Run& run) { return cloudwait::Await([&] { return run.done.load(); }, std::chrono::seconds(10)); };
    // 100 ms short of the 8000 ms limit: neither exchange may have ended.
    advanceTo(7900, 100);
    EXPECT_FALSE(endsSoon(login, 300));
    EXPECT_FALSE(sms.done);
    // Past the 8000 ms limit of the login but still 100 ms short of the 12000 ms limit of the text
    // message, so exactly one of them ends.
    advanceTo(11900, 11900);
    EXPECT_TRUE(ends(login)) << "the login did not give up";  // 8000 ms for the plain actions
    EXPECT_FALSE(endsSoon(sms, 300));
    advanceTo(16000, 16000);
    EXPECT_TRUE(ends(sms)) << "the text message did not give up";  // 12000 ms for the actions that send a text message
    // Running out of time gives the same result as a connection closed before its reply.
    EXPECT_EQ(login.result, EHTTP_RECV);
    EXPECT_EQ(sms.result, EHTTP_RECV);
    login.t.join();
    sms.t.join();
    XBASIC::SetClock(nullptr);
    Sim().ClearFaults();
}

class SquareServices : public CloudTest {
protected:
    const char* H = "127.0.0.1";
    int P = 0;
    void SetUp() override {
        CloudTest::SetUp();
        P = Sim().HttpPort();  // the square service defaults to http
    }
};

TEST_F(SquareServices, PublishAndShare) {
    SZString reply;
    // The user name comes already encoded and the title does not. The path checked below shows
    // "%40" kept and not turned into "%2540", while the space and '&' of the title are escaped.
    EXPECT_EQ(SetDevPublic(H, P, "alice%40example.com", "", "0123456789abcdef", "a title&more", reply), 0);
    EXPECT_STREQ(reply.c_str(), "http://share.cloud.test/0123456789abcdef");
    cloudsim::Request r = Sim().Last("v927");
    EXPECT_EQ(r.method, "GET");
    // The fields of the path are separated by '&', so one inside a title must travel as "%26" or
    // it would start a new field.
    EXPECT_EQ(r.path.rfind("/webservice/v927/alice%40example.com&0123456789abcdef&a%20title%26more&", 0), 0u) << r.path;
    // Publishing and sharing name the path alone; the other square services the whole address.
    EXPECT_EQ(r.target.rfind("/webservice/v927/", 0), 0u) << r.target;

    cloudsim::Faults f;
    f.hasCode = true;
    // Codes outside the 10000 range are mapped too: 20001 ends in 02 here, while 10005 below keeps
    // its 05. Sharing maps the same 20001 into its own band, as -211002.
    f.code = 20001;
    Sim().SetFaults("v927", f);
    EXPECT_EQ(SetDevPublic(H, P, "alice", "", "0123456789abcdef", "t", reply), -210902);
    f.code = 10005;
    Sim().SetFaults("v927", f);
    EXPECT_EQ(SetDevPublic(H, P, "alice", "", "0123456789abcdef", "t", reply), -210905);
    f.code = 20001;
    Sim().SetFaults("v928", f);
    EXPECT_EQ(ShareDevVideo(H, P, "alice", "", "0123456789abcdef", "t", reply), -211002);
    EXPECT_EQ(Sim().Last("v928").target.rfind("/webservice/v928/", 0), 0u) << Sim().Last("v928").target;
    EXPECT_EQ(CancelDevPublic(H, P, "alice", "", "0123456789abcdef", reply), 0);
    EXPECT_STREQ(reply.c_str(), "ok");
    EXPECT_EQ(Sim().Last("v929").target.rfind("http://", 0), 0u) << Sim().Last("v929").target;
    EXPECT_EQ(AS_SelectDevAuthCode(H, P, "alice", "", "0123456789abcdef"), 0);
    EXPECT_EQ(Sim().Last("v939").method, "POST");
}

TEST_F(SquareServices, DeviceInfo) {
    SZString reply;
    EXPECT_EQ(AS_GetDevInfo(H, P, "0123456789abcdef", reply), 0);
    // The whole decoded reply, as the server wrote it.
    EXPECT_NE(std::string(reply.c_str()).find("\"devId\":\"0123456789abcdef\""), std::string::npos);
    // The escaped slashes are still there, so the text was not parsed and written anew on its way
    // to the caller.
    EXPECT_NE(std::string(reply.c_str()).find("http:\\/\\/share.cloud.test"), std::string::npos);
    cloudsim::Faults f;
    f.hasCode = true;
    f.code = 10002;
    Sim().SetFaults("v934", f);
    EXPECT_EQ(AS_GetDevInfo(H, P, "0123456789abcdef", reply), -211602);
    // With an error code the caller receives the "url" of the reply in place of the whole text.
    EXPECT_STREQ(reply.c_str(), "http://share.cloud.test/dev");
    f.rawBody = "{\"code\":10002}";
    Sim().SetFaults("v934", f);
    EXPECT_EQ(AS_GetDevInfo(H, P, "0123456789abcdef", reply), -211602);
    EXPECT_STREQ(reply.c_str(), "http://share.cloud.test/dev");  // no "url": left alone
    f = cloudsim::Faults();
    f.emptyBody = true;
    Sim().SetFaults("v934", f);
    // An empty body has its own number outside the -2116xx band, so it can be told from a reply
    // that lacks a code.
    EXPECT_EQ(AS_GetDevInfo(H, P, "0123456789abcdef", reply), -99993);
}

TEST_F(SquareServices, PhotoUpload) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/zq_photo_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/c.jpg";
    // The temporary stream closes at the end of the statement, so all 3000 bytes are in the file
    // before the upload reads it. The byte value lies outside ASCII and shows that the content is
    // sent unaltered.
    std::ofstream(path, std::ios::binary) << std::string(3000, '\xab');
    SZString reply;
    // The argument 2 after the path yields a coverPic of "0"; the second upload passes 1 and
    // yields "1".
    EXPECT_EQ(AS_UpLoadPhoto(H, P, "alice", "", "set-1", "Title", "Desc", "Here", path.c_str(), 2, 0, 0, reply), 0);
    cloudsim::Request r = Sim().Last("p827");
    EXPECT_EQ(r.FormNames(), (std::vector<std::string>{"po.title", "po.description", "po.location", "file", "coverPic"}));
    EXPECT_NE(r.body.find("filename=\"c.jpg\""), std::string::npos);
    EXPECT_NE(r.body.find("Content-Type: image/jpeg"), std::string::npos);
    EXPECT_EQ(r.Form("file"), std::string(3000, '\xab'));
    EXPECT_EQ(r.Form("coverPic"), "0");
    EXPECT_EQ(AS_UpLoadPhoto(H, P, "alice", "", "set-1", "T", "D", "L", path.c_str(), 1, 0, 0, reply), 0);
    EXPECT_EQ(Sim().Last("p827").Form("coverPic"), "1");
    EXPECT_EQ(AS_EditUserPhotos(H, P, "alice", "", "set-1", "n", "l", "d", "s", 0, 0), 0);
    EXPECT_EQ(Sim().Last("p832").FormNames(),
              (std::vector<std::string>{"po.name", "po.location", "po.description", "po.style"}));
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST_F(SquareServices, Genuineness) {
    CCloudSettings::Instance().Set("Server.GENUINE_CHECK", "127.0.0.1:" + std::to_string(Sim().HttpPort()));
    SZString reply;
    // The '&' and '=' must reach the server as part of the code; unescaped, "x=1" would arrive as
    // a parameter of its own.
    EXPECT_EQ(AS_CheckDeviceReal("AB12&x=1", reply), 0);
    EXPECT_EQ(std::string(reply.c_str()), "{\"code\":\"AB12&x=1\",\"real\":true}");
    cloudsim::Faults f;
    // Here a 404 makes the call fail and leaves the string alone, unlike the account actions,
    // where a reply with status 500 still succeeds.
    f.refuseStatus = 404;
    Sim().SetFaults("genuine", f);
    reply = "untouched";
    EXPECT_EQ(AS_CheckDeviceReal("AB12", reply), -1);
    EXPECT_STREQ(reply.c_str(), "untouched");
    f = cloudsim::Faults();
    f.emptyBody = true;
    Sim().SetFaults("genuine", f);
    // An empty body counts as success and clears the reply, so a caller has to look at the text as
    // well as the result.
    EXPECT_EQ(AS_CheckDeviceReal("AB12", reply), 0);
    EXPECT_STREQ(reply.c_str(), "");
}
