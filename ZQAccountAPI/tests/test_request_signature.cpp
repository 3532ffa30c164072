// The simulated cloud checks request signatures with its own code: what the SDK signs must
// match it, and a request altered after signing must be refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "ZQAccountAPI/DevListWebService.h"
#include "base/XSign.h"
#include "XsDeadline.h"
#include "sim_env.h"

namespace {

// One request over plain HTTP; the whole answer as it came (the server closes the connection).
std::string RawPost(int port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    timeval tv{xs::DeadlineMs(5000) / 1000, 0};  // a bound on a hung server, never reached otherwise
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (::connect(fd, (sockaddr*)&a, sizeof a) == 0) {
        std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == (ssize_t)req.size()) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, (size_t)n);
        }
    }
    ::close(fd);
    return got;
}

// The "code" of a device-list reply (Base64 text of a JSON object after the head).
std::string ReplyCode(const std::string& raw) {
    size_t body = raw.find("\r\n\r\n");
    if (body == std::string::npos) return "no reply";
    std::string json = cloudsim::wire::Base64Decode(raw.substr(body + 4));
    size_t c = json.find("\"code\":");
    return c == std::string::npos ? json : json.substr(c + 7, 5);
}

}  // namespace

TEST(RequestSignature, CloudRecomputesWhatTheSdkSigns) {
    const std::string longPayload(300, 'p');  // past the 255-character cut
    const struct {
        int variant;
        uint64_t ms;
        std::string payload;
    } cases[] = {
        {1, 1700000000123ULL, "uuid=abc"},       {2, 1700000000123ULL, "uuid=abc"},
        {1, 0, ""},                              {2, 0, ""},
        {1, 1700000000123ULL, longPayload},      {2, 1700000000123ULL, longPayload},
        {2, 1234567890123ULL, "u1alice%40example.comsecret-1"},
        {1, 1234567890123ULL, "\xc3\xbc\xe2\x88\x86 \t&="},
    };
    for (const auto& c : cases) {
        SZString sdk;
        XBASIC::SignRequestAt(c.variant, c.ms, c.payload.c_str(), sdk);
        const char* prefix = c.variant == 2 ? cloudsim::kSignPrefixV2 : cloudsim::kSignPrefixV1;
        EXPECT_EQ(cloudsim::RequestSignature(c.variant, c.ms, c.payload, prefix), sdk.c_str())
            << "variant " << c.variant << " payload " << c.payload.size() << " bytes";
    }
    // Pinned from the description by hand, so the two cannot drift together unnoticed.
    EXPECT_EQ(cloudsim::RequestSignature(1, 1700000000123ULL, "uuid=abc", cloudsim::kSignPrefixV1),
              "9e2e44145992b91baeb39eb34f589394");
    EXPECT_EQ(cloudsim::RequestSignature(2, 1700000000123ULL, "uuid=abc", cloudsim::kSignPrefixV2),
              "e29289555055daa52df0ea52f1d20471");
    EXPECT_EQ(cloudsim::RequestSignature(2, 1700000000123ULL, longPayload, cloudsim::kSignPrefixV2),
              "95288841f8b49d620bf050dca13c2f67");
    // Every character counts: one more character, one time unit, another prefix.
    const std::string base = cloudsim::RequestSignature(1, 5, "ab", cloudsim::kSignPrefixV1);
    EXPECT_NE(cloudsim::RequestSignature(1, 5, "abc", cloudsim::kSignPrefixV1), base);
    EXPECT_NE(cloudsim::RequestSignature(1, 6, "ab", cloudsim::kSignPrefixV1), base);
    EXPECT_NE(cloudsim::RequestSignature(1, 5, "ba", cloudsim::kSignPrefixV1), base);
    EXPECT_NE(cloudsim::RequestSignature(1, 5, "ab", "OtherPrefix123"), base);
}

class SignedRequests : public CloudTest {};

TEST_F(SignedRequests, SdkSignedListIsServedAndTamperedOnesAreRefused) {
    UseMi(false);
    Sim().SetGzipLists(false);
    std::vector<ZQAccountAPI::SDevListEntry> out;
    SZString uid;
    ASSERT_EQ(ZQAccountAPI::GetDevList_ByUserName_Http(out, "alice%40example.com", "secret-1", uid, 8000), 2);
    // "/gzip/webservice/c928/<user>&<ms>&<sig>&": replayed as signed, then altered.
    const std::string path = Sim().Last("c928").path;
    const size_t user = path.find("/c928/") + 6, ms = path.find('&', user) + 1, sig = path.find('&', ms) + 1;
    ASSERT_EQ(path.size(), sig + 33) << path;
    const int port = Sim().HttpPort();
    EXPECT_EQ(ReplyCode(RawPost(port, path)), "10001");

    std::string badSig = path;
    badSig[sig + 5] = badSig[sig + 5] == '0' ? '1' : '0';
    std::string laterMs = path;
    laterMs[sig - 2] = laterMs[sig - 2] == '9' ? '8' : (char)(laterMs[sig - 2] + 1);
    cloudsim::Account bob;
    bob.user = "bob";
    bob.password = "secret-1";  // same password, so only the signed user name differs
    Sim().AddAccount(bob);
    std::string otherUser = path.substr(0, user) + "bob" + path.substr(ms - 1);
    // The list server answers a signature it cannot verify as a wrong password.
    for (const std::string& p : {badSig, laterMs, otherUser})
        EXPECT_EQ(ReplyCode(RawPost(port, p)), "50000") << p;
}
