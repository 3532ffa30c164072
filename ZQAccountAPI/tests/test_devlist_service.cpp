// The device-list web services against the simulated cloud.
#include <gtest/gtest.h>

#include <thread>

#include "ZQAccountAPI/DevListWebService.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "cloud/CSMPHttp.h"
#include "sim_env.h"

using namespace ZQAccountAPI;

namespace {
const char* kUser = "alice%40example.com";  // as the account agent passes it
const char* kPass = "secret-1";

// The braces zero the whole struct, so fields not set here are empty strings. The password holds
// "&" and a space so that a form value escaped or split on its way to the server would show up in
// the stored device.
SDevAddItem AddItem(const char* serial, const char* name) {
    SDevAddItem a{};
    std::snprintf(a.serial, sizeof a.serial, "%s", serial);
    std::snprintf(a.name, sizeof a.name, "%s", name);
    std::snprintf(a.user, sizeof a.user, "admin");
    std::snprintf(a.password, sizeof a.password, "p&w d");
    std::snprintf(a.type, sizeof a.type, "3");
    std::snprintf(a.port, sizeof a.port, "34567");
    return a;
}
}  // namespace

class DevListService : public CloudTest {};

TEST_F(DevListService, ListOverHttpsGzipChunked) {
    std::vector<SDevListEntry> out;
    SZString uid;
    // The return value is the number of devices on success and a negative code on failure. ASSERT
    // stops the test here on a wrong count, because out[0] and out[1] are indexed below.
    ASSERT_EQ(GetDevList_ByUserName_Http(out, kUser, kPass, uid, 8000), 2);
    EXPECT_STREQ(uid.c_str(), "u1");
    EXPECT_STREQ(out[0].item.serial, "0123456789abcdef");
    EXPECT_STREQ(out[1].item.name, "Yard");
    EXPECT_STREQ(out[1].item.port, "34567");

    cloudsim::Request r = Sim().Last("c928");
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.method, "POST");
    // "/gzip/webservice/c928/<user>&<ms>&<sig>&"
    std::string prefix = std::string("/gzip/webservice/c928/") + kUser + "&";
    ASSERT_EQ(r.path.rfind(prefix, 0), 0u) << r.path;
    // With the prefix cut off, "<ms>&<sig>&" remains. The first "&" ends the time, so what follows
    // it is the 32-digit signature and its closing "&", 33 characters.
    std::string rest = r.path.substr(prefix.size());
    size_t a1 = rest.find('&');
    ASSERT_NE(a1, std::string::npos);
    EXPECT_EQ(rest.substr(a1 + 1).size(), 33u);  // 32 hex digits and the empty last field
    EXPECT_EQ(rest.back(), '&');
    EXPECT_EQ(r.Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(Sim().HttpsPort()));
}

TEST_F(DevListService, ListOverPlainHttpWithContentLength) {
    // Switches the list request away from TLS, which the last check of this test confirms from the
    // recorded request.
    UseMi(false);
    Sim().SetGzipLists(false);
    std::vector<SDevListEntry> out;
    SZString uid;
    EXPECT_EQ(GetDevList_ByUserName_Http(out, kUser, kPass, uid, 8000), 2);
    EXPECT_FALSE(Sim().Last("c928").tls);
}

TEST_F(DevListService, LongListIntoFixedBuffersAndWhole) {
    Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) {
        // The starting devices are removed first, so that device i sits at index i and is named
        // "cam" followed by i.
        a.devices.clear();
        for (int i = 0; i < 150; i++) {
            char mac[17];
            // Sixteen zero-padded hex digits and the terminator exactly fill the 17 bytes; i = 10
            // gives "000000000000000a".
            std::snprintf(mac, sizeof mac, "%016x", i);
            a.devices.push_back(SimDevice(mac, "cam" + std::to_string(i)));
        }
    });
    std::vector<SDevListItem> items(100);
    std::vector<SDevAuthCodeInfo> codes(100);
    SZString uid;
    int total = 0;
    // The buffer overload fills at most the 100 entries it is told of and returns that number,
    // while total still reports all 150. A caller can compare the two to see that the list was
    // cut.
    EXPECT_EQ(GetDevList_ByUserName_Http(items.data(), codes.data(), 100, kUser, kPass, uid, 8000, &total), 100);
    EXPECT_EQ(total, 150);
    EXPECT_STREQ(items[99].name, "cam99");

    std::vector<SDevListEntry> all;
    EXPECT_EQ(GetDevList_ByUserName_Http(all, kUser, kPass, uid, 8000), 150);
    EXPECT_STREQ(all[149].item.name, "cam149");
}

TEST_F(DevListService, ListFailuresKeepOutputs) {
    // Each row pairs one injected fault with the result expected for it. A missing code and a body
    // that is not JSON share -100000, and both ways of breaking off the answer give EHTTP_RECV.
    struct Case { const char* what; cloudsim::Faults f; int result; } cases[] = {
        {"unknown user code", [] { cloudsim::Faults f; f.hasCode = true; f.code = 41001; return f; }(), -200001},
        {"no code", [] { cloudsim::Faults f; f.dropCode = true; return f; }(), -100000},
        {"not json", [] { cloudsim::Faults f; f.rawBody = "<html>"; return f; }(), -100000},
        {"closed early", [] { cloudsim::Faults f; f.closeEarly = true; return f; }(), EHTTP_RECV},
        {"cut body", [] { cloudsim::Faults f; f.cutBody = true; return f; }(), EHTTP_RECV},
        {"status 500, empty body", [] { cloudsim::Faults f; f.refuseStatus = 500; return f; }(), EHTTP_CONNECT},
    };
    for (auto& c : cases) {
        Sim().SetFaults("c928", c.f);
        // The outputs start with one entry and a marker text, so a call that cleared or partly
        // filled them before failing would be caught.
        std::vector<SDevListEntry> out(1);
        SZString uid("before");
        EXPECT_EQ(GetDevList_ByUserName_Http(out, kUser, kPass, uid, 3000), c.result) << c.what;
        EXPECT_EQ(out.size(), 1u) << c.what;
        EXPECT_STREQ(uid.c_str(), "before") << c.what;
    }
}

// The server answers a signature over another password with 50000, the login's -213630.
TEST_F(DevListService, WrongPasswordFailsTheSignature) {
    std::vector<SDevListEntry> out;
    SZString uid;
    EXPECT_EQ(GetDevList_ByUserName_Http(out, kUser, "not-it", uid, 8000), -213630);
    // An unknown user gets a different code from a wrong password: -200001, the same value that
    // server code 41001 maps to in the fault table above.
    EXPECT_EQ(GetDevList_ByUserName_Http(out, "nobody", kPass, uid, 8000), -200001);
}

TEST_F(DevListService, UntrustedCertificateIsRefused) {
    CCloudSettings::Instance().Set("CaFile", "/nonexistent-ca.pem");
    std::vector<SDevListEntry> out;
    SZString uid;
    EXPECT_EQ(GetDevList_ByUserName_Http(out, kUser, kPass, uid, 3000), EHTTP_CONNECT);
    // A count of zero shows that the connection failed before any list request, with its user name
    // and signature, reached the service.
    EXPECT_EQ(Sim().Count("c928"), 0);
}

TEST_F(DevListService, AddChangeDeleteForms) {
    SDevAddItem add = AddItem("aaaabbbbccccdddd", "Line1\r\nLine2 & more");
    EXPECT_EQ(Add_Device_Http(add, kUser, kPass, "u1", 8000), 0);
    cloudsim::Request r = Sim().Last("c925");
    // The comparison is exact in both names and order. The port set by AddItem is not among the
    // five fields sent.
    EXPECT_EQ(r.FormNames(), (std::vector<std::string>{"dev.mac", "dev.username", "dev.name", "dev.password", "dev.type"}));
    // The user id is the last field of the URL, so the text from the final "&" onward must be
    // "&u1".
    EXPECT_EQ(r.path.substr(r.path.rfind('&')), "&u1");
    cloudsim::Account a;
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    // Two devices were there before, so the new one is at index 2. The assertion guards the
    // indexing below.
    ASSERT_EQ(a.devices.size(), 3u);
    // Form values arrive as given, less their line breaks.
    EXPECT_EQ(a.devices[2].text["name"], "Line1Line2 & more");
    EXPECT_EQ(a.devices[2].text["password"], "p&w d");

    EXPECT_EQ(Add_Device_Http(add, kUser, kPass, "u1", 8000), -213620);  // already there

    SDevListItem ch{};
    std::snprintf(ch.serial, sizeof ch.serial, "aaaabbbbccccdddd");
    std::snprintf(ch.name, sizeof ch.name, "Renamed");
    std::snprintf(ch.user, sizeof ch.user, "root");
    EXPECT_EQ(ChangeDevInfo_Http(ch, kUser, kPass, "u1", 8000), 0);
    EXPECT_EQ(Sim().Last("c927").FormNames(),
              (std::vector<std::string>{"dev.mac", "dev.username", "dev.name", "dev.password", "dev.type"}));
    // The account is a local object filled by this call, so it has to be read again after each
    // change to see the new state.
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    EXPECT_EQ(a.devices[2].text["name"], "Renamed");

    EXPECT_EQ(Delete_Dev_Http("aaaabbbbccccdddd", kUser, kPass, "u1"), 0);
    EXPECT_EQ(Sim().Last("c926").FormNames(), (std::vector<std::string>{"dev.mac"}));
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    EXPECT_EQ(a.devices.size(), 2u);

    // Unknown device: the server's 10002; the change service reports it apart.
    EXPECT_EQ(ChangeDevInfo_Http(ch, kUser, kPass, "u1", 8000), -213612);
    // Deleting a device that is already gone gives the same code as adding one that already
    // exists.
    EXPECT_EQ(Delete_Dev_Http("aaaabbbbccccdddd", kUser, kPass, "u1"), -213620);
}

// The form body of an add, byte for byte as the multipart layout defines it: each part after
// the boundary line, the value as given (only CR and LF removed), the closing line last.
TEST_F(DevListService, AddFormBodyIsTheDefinedBytes) {
    SDevAddItem add = AddItem("127.0.0.1:32891", "Front door");
    // The doubled percent sign is for snprintf; the field holds "a%2F", CR, LF, "b+c". Decoding
    // would turn "%2F" into "/" or "+" into a space, so the expected "a%2Fb+c" shows that only the
    // line break is dropped.
    std::snprintf(add.password, sizeof add.password, "a%%2F\r\nb+c");
    ASSERT_EQ(Add_Device_Http(add, kUser, kPass, "u1", 8000), 0);
    const cloudsim::Request r = Sim().Last("c925");
    // Each delimiter line is the header's boundary with two more dashes in front, and the closing
    // one has two more behind it, as multipart requires.
    const std::string want =
        "-----------------------------30179124054131\r\n"
        "Content-Disposition: form-data; name=\"dev.mac\"\r\n\r\n127.0.0.1:32891\r\n"
        "-----------------------------30179124054131\r\n"
        "Content-Disposition: form-data; name=\"dev.username\"\r\n\r\nadmin\r\n"
        "-----------------------------30179124054131\r\n"
        "Content-Disposition: form-data; name=\"dev.name\"\r\n\r\nFront door\r\n"
        "-----------------------------30179124054131\r\n"
        "Content-Disposition: form-data; name=\"dev.password\"\r\n\r\na%2Fb+c\r\n"
        "-----------------------------30179124054131\r\n"
        "Content-Disposition: form-data; name=\"dev.type\"\r\n\r\n3\r\n"
        "-----------------------------30179124054131--\r\n";
    EXPECT_EQ(r.body, want);
    EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=---------------------------30179124054131");
    // The length counts the whole body, including the line break after the closing delimiter.
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(want.size()));
    cloudsim::Account a;
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    ASSERT_EQ(a.devices.size(), 3u);
    EXPECT_EQ(a.devices[2].mac, "127.0.0.1:32891");
    EXPECT_EQ(a.devices[2].text["name"], "Front door");
    EXPECT_EQ(a.devices[2].text["password"], "a%2Fb+c");

    // Renaming and deleting that address device find it.
    SDevListItem ch{};
    std::snprintf(ch.serial, sizeof ch.serial, "127.0.0.1:32891");
    std::snprintf(ch.name, sizeof ch.name, "Back door");
    EXPECT_EQ(ChangeDevInfo_Http(ch, kUser, kPass, "u1", 8000), 0);
    // The address is sent with its dots and colon unescaped, which is how it matches the serial
    // stored by the add.
    EXPECT_NE(Sim().Last("c927").body.find("name=\"dev.mac\"\r\n\r\n127.0.0.1:32891\r\n"), std::string::npos);
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    EXPECT_EQ(a.devices[2].text["name"], "Back door");
    EXPECT_EQ(Delete_Dev_Http("127.0.0.1:32891", kUser, kPass, "u1"), 0);
    ASSERT_TRUE(Sim().GetAccount("alice@example.com", a));
    EXPECT_EQ(a.devices.size(), 2u);
}

TEST_F(DevListService, BeforeAnyListTheUserIdIsEmpty) {
    // The server recomputes the signature over user id + user + password: an empty user id
    // leaves the payload as user followed by password, and the URL ends in "&".
    EXPECT_EQ(Add_Device_Http(AddItem("aaaabbbbccccdddd", "x"), kUser, kPass, "", 8000), 0);
    // The zero result above already shows that the server accepted the signature; the path is read
    // to check the empty last field.
    std::string path = Sim().Last("c925").path;
    EXPECT_EQ(path.back(), '&');
}

TEST_F(DevListService, PasswordReminder) {
    EXPECT_EQ(GetPassWordByEmail(kUser), 0);
    EXPECT_EQ(Sim().Last("c932").Form("user.username"), "alice%40example.com");  // as passed
    EXPECT_EQ(GetPassWordByEmail("nobody"), -213000);
    // Code 10001 is forced for a user who does exist, and comes back as the general -100000
    // instead of the -213000 of an unknown user.
    cloudsim::Faults f;
    f.hasCode = true;
    f.code = 10001;
    Sim().SetFaults("c932", f);
    EXPECT_EQ(GetPassWordByEmail(kUser), -100000);
}

TEST_F(DevListService, SlowServerRunsIntoTheTimeLimit) {
    cloudsim::Faults f;
    // The delay is ten times the 1000 ms limit passed below, so the call can end early only
    // through its own timeout.
    f.delayMs = 10000;
    Sim().SetFaults("c928", f);
    std::vector<SDevListEntry> out;
    SZString uid;
    // The steady clock is not affected by changes to the system time, so the measured span is real
    // elapsed time.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(GetDevList_ByUserName_Http(out, kUser, kPass, uid, 1000), EHTTP_RECV);
    // Ended by the 1 s limit, not by the server's answer after 10 s (a generous deadline
    // between the two for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
}
