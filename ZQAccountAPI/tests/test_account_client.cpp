// The account API client's code store, code requests and video-square login against the
// simulated cloud.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "cloud/CSMPHttp.h"
#include "sim_env.h"

using namespace ZQAccountAPI;

namespace {
// The first device of the account made by CloudTest::SetUp; kUnknownDev below belongs to no
// account.
const char* kDev = "0123456789abcdef";
const char* kUnknownDev = "ffffeeeeddddcccc";

// The record starts zeroed, so the slots not given here are empty strings. Longer texts are cut to
// the size of their slot.
SDevAuthCodeInfo Record(const char* dss, const char* pms) {
    SDevAuthCodeInfo r{};
    std::snprintf(r.dss, sizeof r.dss, "%s", dss);
    std::snprintf(r.pms, sizeof r.pms, "%s", pms);
    return r;
}
}  // namespace

class AccountClient : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        auto acc = IZQAccount::Instance();
        // The client is one instance for the whole binary, so codes and account data left by an
        // earlier test have to be replaced here.
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
    }
    // Replaces both sets of the first device, which is kDev: codes are those it already has,
    // grantable names the services for which the server will issue one on request. Codes left in
    // the client's store are not touched.
    void GiveCodes(const std::map<std::string, std::string>& codes, const std::set<std::string>& grantable = {}) {
        Sim().EditAccount("alice@example.com", [&](cloudsim::Account& a) {
            a.devices[0].codes = codes;
            a.devices[0].grantable = grantable;
        });
    }
};

TEST_F(AccountClient, StoredShortCodeCountsAsMissing) {
    auto acc = IZQAccount::Instance();
    acc->SetDevAuthCodeInfo(kDev, Record("123456", "1234567"));
    // Six characters are too few for a code and seven are enough, as AuthCodePresent decides. With
    // 1 as the last argument the store alone is read, which the total of 0 requests confirms.
    EXPECT_TRUE(acc->GetAuthCode(kDev, AUTH_DSS, 1).Empty());
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_PMS, 1).c_str(), "1234567");
    EXPECT_EQ(Sim().Total(), 0);
}

TEST_F(AccountClient, MissingRecordAsksOnce) {
    auto acc = IZQAccount::Instance();
    // The server has no codes for the device: one query, no code.
    EXPECT_TRUE(acc->GetAuthCode(kDev, AUTH_CSS, 0).Empty());
    EXPECT_EQ(Sim().Count("c9311"), 1);
    EXPECT_EQ(Sim().Total(), 1);
    cloudsim::Request r = Sim().Last("c9311");
    EXPECT_EQ(r.Form("mac"), kDev);
    EXPECT_TRUE(r.tls);

    GiveCodes({{"css", "css-code-0001"}});
    // Emptying the store forces a second query. The count of 2 at the end is this one and the
    // first; the repeated read adds none.
    acc->ClearAuthCodes();
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_CSS, 0).c_str(), "css-code-0001");
    EXPECT_TRUE(acc->HasRecord(kDev));
    // Now cached: no further request.
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_CSS, 0).c_str(), "css-code-0001");
    EXPECT_EQ(Sim().Count("c9311"), 2);
}

TEST_F(AccountClient, QueryErrorCodes) {
    auto acc = IZQAccount::Instance();
    EXPECT_EQ(acc->QueryAuthCodes(kUnknownDev), -214005);  // the server's 10005
    cloudsim::Faults f;
    f.dropCode = true;
    Sim().SetFaults("c9311", f);
    // Without a code the result is the bare base -214000, from which a code such as 10005 takes
    // off its last digits.
    EXPECT_EQ(acc->QueryAuthCodes(kDev), -214000);
    f = cloudsim::Faults();
    f.hasCode = true;
    f.code = 10003;
    Sim().SetFaults("c9312", f);
    // The request for several devices has a band of its own: 10003 gives -215203 here, but -214003
    // from the query for one device.
    EXPECT_EQ(acc->GetDevsAuthCode({kDev}), -215203);
    EXPECT_EQ(acc->QueryAuthCodes(nullptr), -1);
    f = cloudsim::Faults();
    f.closeEarly = true;
    Sim().SetFaults("c9311", f);
    EXPECT_EQ(acc->QueryAuthCodes(kDev), EHTTP_RECV);
}

TEST_F(AccountClient, GetOrApplyNeverGrantsAlc) {
    auto acc = IZQAccount::Instance();
    // The server would grant alc if asked, so the empty result and the two counts of 0 show that
    // the client never sent the request.
    GiveCodes({}, {"alc", "pms"});
    EXPECT_TRUE(acc->GetOrApplyAuthCode(kDev, AUTH_ALC).Empty());
    EXPECT_EQ(Sim().Count("c934"), 0);
    EXPECT_EQ(Sim().Count("c933"), 0);
}

TEST_F(AccountClient, GrantOfOneService) {
    auto acc = IZQAccount::Instance();
    GiveCodes({}, {"pms"});
    // The last argument chooses the request: 0 goes to c934, 1 to c933.
    EXPECT_EQ(acc->ApplyAuthCodes(kDev, "pms", 0), 0);
    EXPECT_EQ(std::strlen(acc->GetAuthCode(kDev, AUTH_PMS, 1).c_str()), 32u);
    cloudsim::Request r = Sim().Last("c934");
    EXPECT_EQ(r.FormNames(), (std::vector<std::string>{"mac", "openStyle"}));
    EXPECT_EQ(r.Form("openStyle"), "pms");
    EXPECT_EQ(Sim().Count("c9311"), 0);  // the grant's reply carried the code
}

TEST_F(AccountClient, GrantWithoutCodeIsMinusTwo) {
    auto acc = IZQAccount::Instance();
    GiveCodes({}, {});  // the server grants nothing
    // The grant itself is answered, but its reply holds no code. The client then queries the
    // device once, and only when that brings none either does it report the code as missing.
    EXPECT_EQ(acc->ApplyAuthCodes(kDev, "pms", 0), EZQ_CODE_MISSING);
    EXPECT_EQ(Sim().Count("c934"), 1);
    EXPECT_EQ(Sim().Count("c9311"), 1);  // the follow-up query
    EXPECT_EQ(acc->ApplyAuthCodes(kDev, "pms", 1), EZQ_CODE_MISSING);
    EXPECT_EQ(Sim().Count("c933"), 1);
}

TEST_F(AccountClient, GetOrApplyGrantsAndRenews) {
    auto acc = IZQAccount::Instance();
    GiveCodes({}, {"rps"});
    // The store is empty and a plain query brings nothing, so the code can only come from the
    // grant.
    SZString code = acc->GetOrApplyAuthCode(kDev, AUTH_RPS);
    EXPECT_EQ(code.Length(), 32);
    EXPECT_EQ(Sim().Last("c934").Form("openStyle"), "rps");
    // Renew asks the server again and reads the store.
    EXPECT_STREQ(acc->RenewAuthCode(kDev, AUTH_RPS).c_str(), code.c_str());
    EXPECT_EQ(Sim().Count("c934"), 2);
}

TEST_F(AccountClient, SeveralDevicesInOneRequest) {
    auto acc = IZQAccount::Instance();
    GiveCodes({{"tps", "tps-code-12345"}});
    // The result counts the devices that got a record, so the unknown one is left out without
    // failing the request. The second device counts although GiveCodes gave it no codes.
    EXPECT_EQ(acc->GetDevsAuthCode({kDev, "1111222233334444", kUnknownDev}), 2);
    EXPECT_EQ(Sim().Last("c9312").FormAll("macs"),
              (std::vector<std::string>{kDev, "1111222233334444", kUnknownDev}));
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_TPS, 1).c_str(), "tps-code-12345");
    EXPECT_TRUE(acc->HasRecord("1111222233334444"));
    EXPECT_FALSE(acc->HasRecord(kUnknownDev));
}

TEST_F(AccountClient, UpdateByTypeAndRemove) {
    auto acc = IZQAccount::Instance();
    // A null device is refused with -1 before anything is stored.
    EXPECT_EQ(acc->UpdateAuthCodeInfoByType(nullptr, "x", AUTH_DSS), -1);
    acc->SetDevAuthCodeInfo(kDev, Record("dss-code-1", ""));
    // The 80 characters are cut to 63, which leaves room for the terminator, and the call still
    // reports success.
    EXPECT_EQ(acc->UpdateAuthCodeInfoByType(kDev, std::string(80, 'c').c_str(), AUTH_P2P), 0);
    EXPECT_EQ(acc->GetAuthCode(kDev, AUTH_TPS, 1).Length(), 63);  // any other type lands in tps
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_DSS, 1).c_str(), "dss-code-1");
    acc->RemoveAuthCodes(kDev);
    EXPECT_FALSE(acc->HasRecord(kDev));
    // Without a record the server's set is fetched instead of storing the one code.
    GiveCodes({{"dss", "server-dss-1"}});
    // The passed code is dropped here: the store ends up with the server's value, not
    // "given-code-1".
    EXPECT_EQ(acc->UpdateAuthCodeInfoByType(kDev, "given-code-1", AUTH_DSS), 0);
    EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_DSS, 1).c_str(), "server-dss-1");
}

TEST_F(AccountClient, RequestsAreSignedWithTheStoredAccount) {
    auto acc = IZQAccount::Instance();
    // A wrong stored password makes the server refuse the signature (10003).
    acc->SetUserInfo("alice%40example.com", "wrong", "u1", "127.0.0.1", Sim().HttpsPort());
    EXPECT_EQ(acc->QueryAuthCodes(kDev), -214003);
    cloudsim::Request r = Sim().Last("c9311");
    // The path begins with the stored user name, still encoded, and its last field is the user id
    // from SetUserInfo.
    EXPECT_EQ(r.path.rfind("/webservice/c9311/alice%40example.com&", 0), 0u) << r.path;
    EXPECT_EQ(r.path.substr(r.path.rfind('&')), "&u1");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(Sim().HttpsPort()));
    EXPECT_EQ(r.Header("Cookie"), "");
}

TEST_F(AccountClient, VideoSquareLogin) {
    auto acc = IZQAccount::Instance();
    int port = Sim().HttpsPort();
    Sim().SetLoginCookies({"a=1;path=/", "b=2;path=/"});
    SZString cookie;
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "secret-1", "127.0.0.1", port, cookie), 0);
    // Only the name and value of each cookie are kept, without the path attribute, joined by ';'
    // in the order received. Logout sends this string back as its Cookie header.
    EXPECT_STREQ(cookie.c_str(), "a=1;b=2");
    cloudsim::Request r = Sim().Last("logInByAccount");
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.Header("Accept-Language"), "zh-CN");
    EXPECT_NE(r.query.find("username="), std::string::npos);
    EXPECT_EQ(r.query.find("alice"), std::string::npos);  // encrypted, never in the clear

    EXPECT_EQ(acc->Logout(cookie.c_str(), "127.0.0.1", port), 0);
    EXPECT_EQ(Sim().Last("logOut").Header("Cookie"), "a=1;b=2");

    Sim().SetLoginCookies({"a=1;path=/"});
    // One cookie is not enough for a session: the login fails and the string from the earlier
    // success is cleared, so the caller cannot go on using it.
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "secret-1", "127.0.0.1", port, cookie), -66001);
    EXPECT_STREQ(cookie.c_str(), "");

    Sim().SetLoginCookies({"a=1;path=/", "b=2;path=/"});
    cloudsim::Faults f;
    f.hasCode = true;
    // This server code still counts as a successful login, while 4100 below is reported as
    // -604100, that is -(600000 + 4100).
    f.code = 4025;
    Sim().SetFaults("logInByAccount", f);
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "secret-1", "127.0.0.1", port, cookie), 0);
    f.code = 4100;
    Sim().SetFaults("logInByAccount", f);
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "secret-1", "127.0.0.1", port, cookie), -604100);
    // The fault must go first, or its code would hide the simulator's own answer to the wrong
    // password.
    Sim().ClearFaults();
    // A wrong password gets no cookies.
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "nope", "127.0.0.1", port, cookie), -66001);
    f = cloudsim::Faults();
    f.closeEarly = true;
    Sim().SetFaults("logInByAccount", f);
    EXPECT_EQ(acc->ZQ_Video_Login_ZQAccount("alice@example.com", "secret-1", "127.0.0.1", port, cookie), EHTTP_RECV);
    EXPECT_STREQ(cookie.c_str(), "");
}

TEST(AccountSingleton, TwoThreadsGetOneInstance) {
    IZQAccount* seen[2] = {nullptr, nullptr};
    // Each thread writes its own array element, and the test reads them only after both joins, so
    // no lock is needed.
    std::thread a([&] { seen[0] = IZQAccount::Instance().Get(); });
    std::thread b([&] { seen[1] = IZQAccount::Instance().Get(); });
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(AccountClient, CallersSerialiseOnTheLock) {
    // Two threads query at once; the lock object keeps them from interleaving on the store.
    GiveCodes({{"dss", "dss-code-777"}});
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; i++)
        ts.emplace_back([] {
            // Held until the thread's function ends, so clearing and fetching happen as one unit.
            // Each of the four threads then finds the store empty and sends its own query. If they
            // interleaved, one could find the record of another and the final count would fall
            // below 4.
            auto acc = IZQAccount::Instance();
            acc->ClearAuthCodes();
            EXPECT_STREQ(acc->GetAuthCode(kDev, AUTH_DSS, 0).c_str(), "dss-code-777");
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(Sim().Count("c9311"), 4);
}
