/*
 * Checks the code that signs and fills cloud requests: digests, AES text, keys, time-based
 * signatures and tokens, settings, JSON lookup, request builders and default servers. Expected
 * values come from fixed answers, from OpenSSL, or from rebuilding the same formula in the test.
 * The tests that need a fixed time install a manual clock from their own stack and take it out
 * again before they return. Settings, counter and server table are reached through shared
 * instances, so a test sets the state it needs and resets what it changed in the settings.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <cstdio>
#include <random>
#include <string>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XSocket.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CloudRequest.h"
#include "cloud/IZQEncrypt.h"
#include "cloud/SHA1.h"

namespace {
// Two lower-case digits per byte, high half first, so 0x0b gives "0b". IZQEncrypt writes
// upper-case digits, which is why the AES answer below is in capitals.
std::string Hex(const unsigned char* d, size_t n) {
    static const char h[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) { s += h[d[i] >> 4]; s += h[d[i] & 15]; }
    return s;
}
std::string Sha1Hex(const std::string& in) {
    SHA1_CTX c;
    SHA1Init(&c);
    SHA1Update(&c, (const unsigned char*)in.data(), in.size());
    unsigned char d[20];
    SHA1Final(d, &c);
    return Hex(d, 20);
}
// Goes through OpenSSL, so the signature and token formulas are checked with an MD5 that does not
// come from the SDK.
std::string Md5(const std::string& in) {
    unsigned char md[16];
    unsigned n = 0;
    EVP_Digest(in.data(), in.size(), md, &n, EVP_md5(), nullptr);
    return Hex(md, 16);
}
} // namespace

// The 56-byte message is the padding edge: 56 bytes, the 0x80 mark and the 8-byte length make 65,
// one more than a 64-byte block, so a second block is needed.
TEST(Digest, Sha1KnownAnswersAndSplitUpdates) {
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // Any split of the input gives the digest of the whole, at every length around a block.
    std::mt19937 rng(7);
    // Lengths 0 to 199 pass the block borders at 64, 128 and 192, and the fixed seed gives the
    // same bytes on every run.
    for (size_t len = 0; len < 200; len++) {
        std::string s(len, '\0');
        for (auto& ch : s) ch = (char)rng();
        unsigned char ref[20];
        unsigned n = 0;
        EVP_Digest(s.data(), s.size(), ref, &n, EVP_sha1(), nullptr);
        SHA1_CTX c;
        SHA1Init(&c);
        // Length 192 makes the first update exactly one block. Length 100 leaves 33 bytes pending,
        // which the next 67 must complete. Lengths 0 to 2 make the first update empty.
        size_t cut = len / 3;
        SHA1Update(&c, (const unsigned char*)s.data(), cut);
        SHA1Update(&c, (const unsigned char*)s.data() + cut, len - cut);
        unsigned char d[20];
        SHA1Final(d, &c);
        ASSERT_EQ(Hex(d, 20), Hex(ref, 20)) << len;
    }
}

// The keys have 20, 4 and 80 bytes. HMAC fills a short key with zeros up to the 64-byte block, and
// first hashes a longer one down to 20 bytes, so the 80-byte key takes the other path.
TEST(Digest, HmacSha1Rfc2202AndLongKeys) {
    unsigned char out[20];
    std::string key1(20, '\x0b');
    HMAC_SHA1((const unsigned char*)key1.data(), 20, (const unsigned char*)"Hi There", 8, out);
    EXPECT_EQ(Hex(out, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
    HMAC_SHA1((const unsigned char*)"Jefe", 4, (const unsigned char*)"what do ya want for nothing?", 28, out);
    EXPECT_EQ(Hex(out, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    std::string key6(80, '\xaa');
    const char* d6 = "Test Using Larger Than Block-Size Key - Hash Key First";
    HMAC_SHA1((const unsigned char*)key6.data(), 80, (const unsigned char*)d6, (int)strlen(d6), out);
    EXPECT_EQ(Hex(out, 20), "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

// The key is the bytes 00 to 0f and the plain text 00, 11, 22 up to ff (15 * 0x11 = 255, which
// still fits a byte).
TEST(Encrypt, AesKnownAnswerThroughHexForm) {
    unsigned char key[16], plain[16];
    for (int i = 0; i < 16; i++) {
        key[i] = (unsigned char)i;
        plain[i] = (unsigned char)(i * 0x11);
    }
    // The length is passed explicitly because the plain text starts with a zero byte and could not
    // be measured as a C string.
    SZString hex = IZQEncrypt::AesEncryptHex((const char*)plain, 16, key);
    ASSERT_EQ(hex.Length(), 64);  // a full block gets a whole padding block
    // Only the first 32 digits, one cipher block, have a known answer here; the other 32 come from
    // the padding block.
    EXPECT_EQ(std::string(hex.c_str()).substr(0, 32), "69C4E0D86A7B0430D8CDB78070B4C55A");
    // Empty input still gives one padding block, 16 bytes or 32 digits. The 17 characters on the
    // next line fill two blocks, so 64 digits.
    EXPECT_EQ(IZQEncrypt::AesEncryptHex("", 0, key).Length(), 32);
    EXPECT_EQ(IZQEncrypt::AesEncryptHex("0123456789abcdefX", "k").Length(), 64);
}

// Pad16 gives 16 bytes in each case: 10 bytes get six bytes of value 6, 20 bytes are cut. Unlike
// the AES padding, a full 16 bytes stay as they are and get no extra block.
TEST(Encrypt, Pad16AndMakeKey) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(10, 'a'), std::string(10, 'a') + std::string(6, '\x06')},
        {std::string(16, 'b'), std::string(16, 'b')},
        {std::string(20, 'c'), std::string(16, 'c')},
        {"", std::string(16, '\x10')},
    };
    for (auto& c : cases) EXPECT_EQ(IZQEncrypt::Pad16(c.in), c.out);
    // From "abcdef" only "def" enters the key, followed by the second argument. The five bytes
    // "defXY" are then padded with eleven bytes of value 11. A one-character first argument adds
    // nothing.
    EXPECT_EQ(IZQEncrypt::MakeKey("abcdef", "XY"), IZQEncrypt::Pad16("defXY"));
    EXPECT_EQ(IZQEncrypt::MakeKey("a", ""), IZQEncrypt::Pad16(""));
    EXPECT_EQ(IZQEncrypt::ToHexUpper((const unsigned char*)"\x01\xab", 2), "01AB");
}

// The counter has seven digits and wraps from 9999999 to 0000001, so 0000000 is not given out. The
// time text is the next counter value followed by the 13-digit milliseconds, 20 characters in all.
TEST(Encrypt, CounterTimeTextAndSignature) {
    XBASIC::XManualClock clock(1700000000123ULL);
    XBASIC::SetClock(&clock);
    IZQTimeMillisUtil* u = IZQTimeMillisUtil::Instance();
    u->SetCounter(9999998);
    EXPECT_STREQ(u->getCounter().c_str(), "9999999");
    EXPECT_STREQ(u->getCounter().c_str(), "0000001");
    EXPECT_STREQ(u->getTimMillis().c_str(), "00000021700000000123");

    // The counter steps before it is used, so setting 41 makes the signature carry 0000042.
    u->SetCounter(41);
    SZString sig;
    char key[17];
    SZString t = IZQEncrypt::Instance()->MakeSignature(sig, key);
    ASSERT_STREQ(t.c_str(), "00000421700000000123");
    // s followed by the reverse of s mirrored in place.
    std::string s = t.c_str(), m = s;
    // The second half is read after the first was overwritten, so the result is a palindrome:
    // "abcd" becomes "dccd". Here m ends as 32100000000000000123, and reversing it on the next
    // line changes nothing. A plain reversal of s would give another digest.
    for (size_t i = 0; i < m.size(); i++) m[i] = m[m.size() - 1 - i];
    EXPECT_STREQ(sig.c_str(), Md5(s + std::string(m.rbegin(), m.rend())).c_str());
    // The key is raw bytes, compared by length. The 17th byte of the buffer is a terminator that
    // MakeSignature writes itself.
    EXPECT_EQ(std::string(key, 16), IZQEncrypt::MakeKey(t.c_str(), ""));
    EXPECT_EQ(key[16], 0);
    EXPECT_STREQ(IZQEncrypt::Instance()->LastTime().c_str(), t.c_str());
    XBASIC::SetClock(nullptr);
}

// The token is the clock's whole seconds. 100 ms plus 800 ms stays within the second, so token and
// key repeat; the later step of 1000 ms moves on to 1700000001.
TEST(Token, SameSecondSameTokenAndKeyFromSettings) {
    XBASIC::XManualClock clock(1700000000100ULL);
    XBASIC::SetClock(&clock);
    SZString t1, k1, t2, k2;
    MakeRequestToken(t1, k1);
    clock.Advance(800);
    MakeRequestToken(t2, k2);
    EXPECT_STREQ(t1.c_str(), "1700000000");
    EXPECT_STREQ(t1.c_str(), t2.c_str());
    EXPECT_STREQ(k1.c_str(), k2.c_str());
    std::string h = Md5("1700000000");
    CCloudSettings& s = CCloudSettings::Instance();
    // The key is the MD5 of the client key followed by 12 hex digits of the token's own MD5, taken
    // from position TokenSlice.
    EXPECT_STREQ(k1.c_str(), Md5(s.ClientKey() + h.substr((size_t)s.TokenSlice(), 12)).c_str());
    EXPECT_EQ(s.ClientKey().size(), 13u);
    s.Set("ClientKey", "OtherKey12345");
    MakeRequestToken(t2, k2);
    EXPECT_STRNE(k1.c_str(), k2.c_str());
    // The settings instance is shared, so the changed client key would otherwise reach later
    // tests.
    s.ResetDefaults();
    clock.Advance(1000);
    MakeRequestToken(t2, k2);
    EXPECT_STREQ(t2.c_str(), "1700000001");
    XBASIC::SetClock(nullptr);
}

// The file shows the accepted forms: a comment line, spaces around the equals sign that do not end
// up in the value, and a "Fallback." prefix whose remainder is the host name. A file that cannot
// be opened gives -1.
TEST(Token, SettingsFileOverridesDefaults) {
    char path[] = "/tmp/cloud_settings_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text = "# comment\nClientKey = FileKey123456\nTokenSlice=3\nFallback.x.cloud.test=127.0.0.9\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    CCloudSettings& s = CCloudSettings::Instance();
    ASSERT_EQ(s.LoadFile(path), 0);
    EXPECT_EQ(s.ClientKey(), "FileKey123456");
    EXPECT_EQ(s.TokenSlice(), 3);
    bool found = false;
    for (auto& f : s.Fallbacks()) found |= f.first == "x.cloud.test" && f.second == "127.0.0.9";
    EXPECT_TRUE(found);
    EXPECT_EQ(s.LoadFile("/nonexistent/settings"), -1);
    s.ResetDefaults();
    unlink(path);
}

// Strings come back without quotes, numbers as their text and an object as its raw JSON. A missing
// name returns -1 and leaves the output as it was.
TEST(JsonValue, TopLevelMembers) {
    const char* reply = "{\"msg\":\"ok\",\"data\":{\"code\":5,\"x\":\"y\"},\"code\":10001,\"a\":1,\"e\":\"\",\"n\":null}";
    struct Case {
        const char* name;
        int result;
        const char* value;
    } cases[] = {
        {"code", 0, "10001"},  // the top-level member, not the nested one met first
        {"msg", 0, "ok"},
        {"a", 0, "1"},
        {"e", 0, ""},
        {"data", 0, "{\"code\":5,\"x\":\"y\"}"},
        {"missing", -1, "untouched"},
        {"x", -1, "untouched"},
    };
    for (auto& c : cases) {
        // The preset text tells an output that was not written from one set to empty, as member
        // "e" needs.
        SZString v("untouched");
        EXPECT_EQ(GetJsonValue(reply, c.name, v), c.result) << c.name;
        EXPECT_STREQ(v.c_str(), c.value) << c.name;
    }
    SZString v("keep");
    EXPECT_EQ(GetJsonValue("not json \"code\":1", "code", v), -1);
    EXPECT_EQ(GetJsonValue(nullptr, "code", v), -1);
    // A value of 42000 characters is reported as found, yet the output comes back empty, so a
    // result of 0 does not promise a usable value.
    std::string big = "{\"b\":\"" + std::string(42000, 'z') + "\"}";
    EXPECT_EQ(GetJsonValue(big.c_str(), "b", v), 0);
    EXPECT_STREQ(v.c_str(), "");
}

// Compares the whole header map, so an extra header fails the test just as a missing one does.
// Port 0 becomes 80, as the plain GET and the alarm request show.
TEST(Builders, MethodTargetAndHeaders) {
    struct Case {
        const char* name;
        CHttpProtocol* p;
        const char* method;
        const char* target;
        std::map<std::string, std::string> heads;
    };
    SZString t, k;
    std::map<std::string, std::string> web = {
        {"Accept", "*/*"}, {"Host", "h:81"}, {"Connection", "Keep-Alive"}, {"Cookie", ""},
        {"Accept-Language", "zh-CN"}, {"User-Agent", "Moblie IOS APP"}};
    auto webPost = web;
    webPost["Cache-Control"] = "no-cache";
    std::map<std::string, std::string> app = {
        {"Accept", "*/*"}, {"Host", "h"}, {"Connection", "Keep-Alive"},
        {"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", ""}, {"Cache-Control", "no-cache"},
        {"User-Agent", "Moblie IOS APP"}};
    auto action = app;
    action["Accept-Language"] = "zh-CN";
    auto web80 = web;
    web80["Host"] = "h:80";
    Case cases[] = {
        {"app", NewAppRequest("h", 81), "POST", "/api/app.php", app},
        {"action", NewAppActionRequest("h", 81, t, k), "POST", "/api/app.php", action},
        {"webget", NewWebGetRequest("h", 81, t, k), "GET", "", web},
        {"webpost", NewWebPostRequest("h", 81, t, k), "POST", "", webPost},
        {"csssig", NewCssSigRequest("h", 81, t, k), "GET", "/sig", web},
        {"csslist", NewCssListRequest("h", 81, t, k), "GET", "/list", web},
        {"plainget", NewPlainGetRequest("h", 0, t, k), "GET", "", web80},
        {"devlist", NewDevListRequest("h", 81, t, k), "POST", "",
         {{"Accept", "*/*"}, {"Host", "h:81"}, {"Accept-Language", "zh-CN"}, {"User-Agent", "Moblie IOS APP"}}},
        {"alarm", NewAlarmCenterRequest("h", 0, t, k), "POST", "http://h:80/",
         {{"Host", "h"}, {"Port", "80"}, {"CSeq", "1"}, {"Accept-Encoding", "identity"},
          {"User-Agent", "Moblie IOS APP"}}},
    };
    for (auto& c : cases) {
        // The test takes its own reference first; ReleaseRefAndClear then gives it up and sets the
        // pointer to null.
        c.p->AddRef();
        EXPECT_STREQ(c.p->GetMethod(), c.method) << c.name;
        EXPECT_STREQ(c.p->GetURL(), c.target) << c.name;
        std::map<std::string, std::string> got(c.p->Headers().begin(), c.p->Headers().end());
        EXPECT_EQ(got, c.heads) << c.name;
        CHttpProtocol::ReleaseRefAndClear(c.p);
        EXPECT_EQ(c.p, nullptr);
    }
    // The builders filled these two: ten digits of seconds and an MD5 in hex.
    EXPECT_EQ(t.Length(), 10);
    EXPECT_EQ(k.Length(), 32);
}

// The two lookups return the defaults passed by the caller. The inner scope ends cfg before
// ReleaseInstance is called further down.
TEST(AppConfig, LookupsDefaultsAndReseed) {
    {
        auto cfg = TESKSDK_LIB::CAppConfig::Instance();
        SZString host;
        int port = 0;
        EXPECT_EQ(cfg->GetServer("MI_SERVER", host, port, "127.0.0.1", 80), 0);
        EXPECT_STREQ(host.c_str(), "127.0.0.1");
        EXPECT_EQ(port, 80);
        EXPECT_EQ(cfg->GetServer("VIDEO_SQUARE", host, port, "127.0.0.2", 443), 0);
        EXPECT_STREQ(host.c_str(), "127.0.0.2");
        EXPECT_EQ(port, 443);
        EXPECT_EQ(cfg->SetConfigPath("/tmp/"), 0);
        std::string doc = cfg->PrintDocument().c_str();
        EXPECT_NE(doc.find("\"DSS_SERVER\""), std::string::npos);
        EXPECT_NE(doc.find("127.0.0.1:8088"), std::string::npos);
        EXPECT_NE(doc.find("\"UPGRADE_SERVER\""), std::string::npos);
    }
    std::string web = CCloudSettings::Instance().Get("Host.Web");
    char ip[64] = {0};
    ASSERT_EQ(XBASIC::GetHostIP(web.c_str(), ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    XBASIC::SetHostIP(web.c_str(), "127.0.0.5");
    TESKSDK_LIB::CAppConfig::ReleaseInstance();
    { auto cfg = TESKSDK_LIB::CAppConfig::Instance(); }
    ASSERT_EQ(XBASIC::GetHostIP(web.c_str(), ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    // Every default service host is loopback: one fallback entry covers them all.
    EXPECT_EQ(CCloudSettings::Instance().Fallbacks().size(), 1u);
    TESKSDK_LIB::CAppConfig::ReleaseInstance();
}
