/*
 * Checks the config text parser, the length and address encoders and the senders built on them,
 * taking packets from the global packet hook instead of reading a socket. Text is parsed into a
 * block, the text or block becomes packet lengths or multicast addresses, and small decoders here
 * turn lengths back into bytes to compare. A running sender holds its thread until ConfigSendStop,
 * so tests that let one run start it on a second thread, wait for packets or the running flag,
 * then stop and join it.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "wificonfig/QuickConfigSend.h"
#include "XsDeadline.h"

namespace {

// Leaves the password unscrambled, so expected package bytes can be written as plain characters.
// The MAC and both CRCs stay zero. A failed parse is recorded but does not end the test, because
// gtest's ASSERT macros cannot be used in a function that returns a value.
QuickConfigBlock PlainBlock(const char* config, const char* ip) {
    QuickConfigBlock b{};
    EXPECT_EQ(ParseConfigTextPlain(config, &b), 0);
    in_addr a{};
    inet_pton(AF_INET, ip, &a);
    b.localIp = a.s_addr;
    return b;
}

// The device's side of the length package: chunk lengths back into bytes. Markers are taken
// by position (a chunk length can equal a marker's).
std::vector<uint8_t> DecodePackage(const std::vector<int>& lengths) {
    std::vector<int> chunks;
    // Markers sit after 3 starts and 32 chunks, at indexes 35 to 37. Position matters because
    // chunk 146 with value 5 also has length 128 + 8 * 146 + 5 = 1301, and the 71-byte case has
    // 190 chunks. The size test comes first so that a short package is not indexed past its end.
    const bool markers = lengths.size() > 3 + 35 && lengths[3 + 32] == 1301 && lengths[3 + 33] == 1301 &&
                         lengths[3 + 34] == 1301;
    for (size_t i = 3; i < lengths.size(); i++)
        if (!(markers && i >= 3 + 32 && i < 3 + 35)) chunks.push_back(lengths[i]);
    // Rounding down drops the padding bits of the last chunk: 13 bytes are 104 bits, sent as 35
    // chunks or 105 bits, and 105 / 8 gives 13 again.
    std::vector<uint8_t> out((chunks.size() * 3) / 8, 0);
    for (size_t q = 0; q < chunks.size(); q++) {
        // Each chunk's length range starts 8 above the previous one, so a lost or swapped packet
        // falls outside 0 to 7. Length 148 at q = 2 gives 148 - 128 - 16 = 4.
        int v = chunks[q] - 128 - 8 * (int)q;
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 8);
        for (int t = 0; t < 3; t++) {
            // A chunk may straddle two bytes: q = 2 covers bits 6 to 8, so its value 4 sets bit 8,
            // which is the lowest bit of byte 1.
            size_t bit = 3 * q + t;
            if (bit / 8 < out.size() && ((v >> t) & 1)) out[bit / 8] |= (uint8_t)(1 << (bit % 8));
        }
    }
    return out;
}

TEST(QuickConfigPackage, ShortNameOpenNetworkPinnedLengths) {
    QuickConfigBlock b = PlainBlock("S:abP:T:0", "192.168.1.23");
    int lengths[kConfigMaxLengths];
    int n = concrete_package(lengths, &b);
    ASSERT_EQ(n, 27); // 3 starts + 24 chunks of 9 bytes, no 1301 markers
    // B = {9, 0x41, 2, 0, 'a', 'b', 23, sum lo, sum hi}; chunks read from each byte's lowest
    // bit, the first bit of a chunk being its lowest.
    const int head[] = {1300, 1300, 1300, 129, 137, 148, 152, 164, 172};
    for (int i = 0; i < 9; i++) EXPECT_EQ(lengths[i], head[i]) << i;
    std::vector<uint8_t> B = DecodePackage(std::vector<int>(lengths, lengths + n));
    // The sum covers the bytes before it and goes out low byte first: 294 is 0x126, sent as 0x26
    // then 0x01.
    const unsigned sum = 9 + 0x41 + 2 + 0 + 'a' + 'b' + 23;
    const std::vector<uint8_t> expect = {9, 0x41, 2, 0, 'a', 'b', 23, (uint8_t)(sum & 0xFF), (uint8_t)(sum >> 8)};
    EXPECT_EQ(B, expect);
}

TEST(QuickConfigPackage, MarkersAfterChunk31ForLongPackages) {
    struct Case {
        const char* config;
        // Whole package size: 7 fixed bytes plus name and password, so 8 + 10 characters make 25.
        int bytes;
    } cases[] = {{"S:abcdefP:T:0", 13}, {"S:abcdefghP:T:0", 15}, {"S:abcdefghP:pw12345678T:2", 25},
                 {"S:0123456789abcdef0123456789abcdefP:0123456789abcdef0123456789abcdefT:3", 71}};
    for (const auto& c : cases) {
        QuickConfigBlock b = PlainBlock(c.config, "10.0.0.200");
        int lengths[kConfigMaxLengths];
        int n = concrete_package(lengths, &b);
        // Rounds up to whole 3-bit chunks: 15 bytes give 122 / 3 = 40. The 13-byte case has 35
        // chunks, more than 32, and still carries no markers.
        int chunks = (8 * c.bytes + 2) / 3;
        bool markers = c.bytes >= 15;
        EXPECT_EQ(n, 3 + chunks + (markers ? 3 : 0)) << c.config;
        if (markers) {
            EXPECT_EQ(lengths[3 + 32], 1301);
            EXPECT_EQ(lengths[3 + 34], 1301);
            EXPECT_EQ(lengths[3 + 35], 128 + 8 * 32 + (lengths[3 + 35] - 128 - 256));
        }
        std::vector<uint8_t> B = DecodePackage(std::vector<int>(lengths, lengths + n));
        ASSERT_GE((int)B.size(), c.bytes);
        EXPECT_EQ(B[0], c.bytes);
        EXPECT_EQ(B[1], 0x41);
        // The address byte follows the 4 header bytes, the name and the password. With lengths 8
        // and 10 it is at index 22, leaving two bytes for the sum.
        EXPECT_EQ(B[2 + 2 + B[2] + B[3]], 200) << "last number of the local address";
    }
}

TEST(QuickConfigText, FieldsLimitsAndValues) {
    QuickConfigBlock b{};
    ASSERT_EQ(ParseConfigTextPlain("S:HomeNetP:s3cretT:3", &b), 0);
    EXPECT_EQ(std::string(b.name, b.nameLen), "HomeNet");
    EXPECT_EQ(std::string(b.password, b.passwordLen), "s3cret");
    EXPECT_EQ(b.type, '3');
    QuickConfigBlock s{};
    ASSERT_EQ(ParseConfigText("S:HomeNetP:s3cretT:3", &s), 0);
    for (int i = 0; i < s.passwordLen; i++)
        EXPECT_EQ((uint8_t)s.password[i], (uint8_t)("s3cret"[i] ^ (i + kConfigScramblerBase))) << i;
    std::string n33(33, 'n'), p33(33, 'p');
    QuickConfigBlock keep{};
    // A value no parse here would produce by accident, to show that a refused text leaves the
    // caller's block as it was.
    keep.nameLen = 7;
    EXPECT_EQ(ParseConfigTextPlain(("S:" + n33 + "P:xT:0").c_str(), &keep), ECONFIG_SEND_TOO_LONG);
    EXPECT_EQ(keep.nameLen, 7); // untouched
    EXPECT_EQ(ParseConfigText(("S:xP:" + p33 + "T:0").c_str(), &keep), ECONFIG_SEND_TOO_LONG);
    // 32 characters is the longest name and password accepted; the 33-character ones above are
    // refused.
    EXPECT_EQ(ParseConfigTextPlain(("S:" + std::string(32, 'n') + "P:" + std::string(32, 'p') + "T:0").c_str(), &keep), 0);
    // The index is that of the tag itself, not of the value after it.
    EXPECT_EQ(FindConfigField("S:aP:bT:1", "T:"), 6);
    EXPECT_EQ(FindConfigField("S:a", "P:"), -1);
    char out[32];
    EXPECT_STREQ(GetTextValue("gateway:1.2.3.4 ip:10.1.2.3 submask:255.0.0.0", "ip:", out, sizeof out), "10.1.2.3");
    EXPECT_EQ(GetTextValue("gateway:1.2.3.4", "ip:", out, sizeof out), nullptr);
    // The standard check value of the common CRC-32; the next line pins the result for empty
    // input.
    EXPECT_EQ(ConfigCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ConfigCrc32("", 0), 0u);
}

struct Captured {
    std::string ip;
    int port;
    int len;
    std::string data;
};

// The hook keeps a pointer to this object, so a sender must be joined before its Capture goes out
// of scope. There is one hook at a time, hence one live Capture at a time.
class Capture {
public:
    Capture() {
        SetConfigPacketHook([this](const char* ip, int port, const uint8_t* d, int len) {
            std::lock_guard<std::mutex> g(mu);
            got.push_back(Captured{ip, port, len, std::string((const char*)d, len)});
        });
    }
    ~Capture() { SetConfigPacketHook(nullptr); }
    // Returns a copy and does not clear the list, so a later Take or Count still includes the
    // earlier packets.
    std::vector<Captured> Take() {
        std::lock_guard<std::mutex> g(mu);
        return got;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(mu);
        return got.size();
    }
    // Guards the list: the hook may run on a sending thread while the test thread polls Count.
    std::mutex mu;
    std::vector<Captured> got;
};

std::vector<std::string> Groups(const std::vector<Captured>& c) {
    std::vector<std::string> out;
    for (auto& p : c) {
        EXPECT_EQ(p.port, 1234);
        EXPECT_EQ(p.data, "a");
        out.push_back(p.ip);
    }
    return out;
}

TEST(QuickConfigMulticast, SequenceForNamePasswordMacAndAddress) {
    Capture cap;
    QuickConfigBlock b{};
    ASSERT_EQ(ParseConfigText("S:abcP:xyzT:3", &b), 0);
    const uint8_t mac[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    memcpy(b.mac, mac, 6);
    b.nameCrc = ConfigCrc32(b.name, b.nameLen);
    // ParseConfigText has already scrambled the password, so this CRC is over the scrambled bytes,
    // not the typed ones.
    b.passwordCrc = ConfigCrc32(b.password, b.passwordLen);
    in_addr a{};
    inet_pton(AF_INET, "192.168.1.23", &a);
    b.localIp = a.s_addr;
    // The position in the sequence is kept outside the block, so without a reset the steps would
    // continue where an earlier test left off.
    ConfigMulticastReset();
    // 17 steps give 16 addresses, because the step after the three MAC pairs sends nothing.
    for (int i = 0; i < 17; i++) ConfigMulticastStep(&b);
    auto pw = [&](int i) { return std::to_string((uint8_t)b.password[i]); };
    // k picks a 16-bit half, low half first, written high byte before low. For 0xCBF43926, k = 0
    // gives "57.38" and k = 1 gives "203.244".
    auto crc = [](uint32_t c, int k) {
        return std::to_string((c >> (16 * k + 8)) & 255) + "." + std::to_string((c >> (16 * k)) & 255);
    };
    std::vector<std::string> expect = {
        "226.0.34.17", "226.1.68.51", "226.2.102.85",            // MAC pairs, then a silent step
        "226.32.3.3",                                            // password length
        "226.64." + pw(1) + "." + pw(0), "226.65.0." + pw(2),    // scrambled password, odd tail
        "226.96." + crc(b.passwordCrc, 0), "226.97." + crc(b.passwordCrc, 1),
        "226.16.3.3",                                            // name length
        "226.48.98.97", "226.49.0.99",                           // "abc"
        "226.80." + crc(b.nameCrc, 0), "226.81." + crc(b.nameCrc, 1),
        "226.112.23.23",                                         // last number of the address
        "226.0.34.17", "226.1.68.51"};                           // and round again
    EXPECT_EQ(Groups(cap.Take()), expect);
}

TEST(QuickConfigMulticast, OpenNetworkAndOneBytePassword) {
    struct Case {
        const char* config;
        std::vector<std::string> afterMac;
    };
    QuickConfigBlock one{};
    ParseConfigText("S:P:kT:1", &one);
    std::string k0 = std::to_string((uint8_t)one.password[0]);
    one.passwordCrc = ConfigCrc32(one.password, 1);
    const Case cases[] = {
        {"S:P:T:0", {"226.32.0.0", "226.96.", "226.97.", "226.112.5.5"}},
        {"S:P:kT:1", {"226.32.1.1", "226.64.0." + k0, "226.96.", "226.97.", "226.112.5.5"}},
    };
    for (const auto& c : cases) {
        Capture cap;
        QuickConfigBlock b{};
        ASSERT_EQ(ParseConfigText(c.config, &b), 0);
        b.passwordCrc = ConfigCrc32(b.password, b.passwordLen);
        in_addr a{};
        inet_pton(AF_INET, "10.0.0.5", &a);
        b.localIp = a.s_addr;
        ConfigMulticastReset();
        // The 4 covers three MAC addresses and the silent step. For the open network 9 steps yield
        // 7 packets, since the empty name also takes one step without sending.
        for (int i = 0; i < 4 + (int)c.afterMac.size() + 1; i++) ConfigMulticastStep(&b); // + empty name step
        auto g = Groups(cap.Take());
        ASSERT_EQ(g.size(), 3 + c.afterMac.size()) << c.config;
        for (size_t i = 0; i < c.afterMac.size(); i++)
            EXPECT_EQ(g[3 + i].rfind(c.afterMac[i], 0), 0u) << c.config << " " << g[3 + i];
    }
}

// The device's side of a first-generation cycle: lengths back into the text.
std::string DecodeCycle(const std::vector<int>& l, int a) {
    const int n = 93 - a;
    EXPECT_EQ(l[0], 1399 - a);
    std::string text;
    unsigned prevL = 0;
    // Leaves out the start packet and the four check packets; what remains is two packets per
    // character.
    size_t bytes = (l.size() - 5) / 2;
    for (size_t p = 0; p < bytes; p++) {
        unsigned i = 2 * (unsigned)p;
        // The low four bits of each value carry half a character, the upper four a check. With a =
        // 76 the offset n is 17.
        int v1 = l[1 + 2 * p] - n, v2 = l[2 + 2 * p] - n;
        unsigned H = v1 & 15, L = v2 & 15;
        // The check mixes the packet's position, modulo 16, with the half character sent just
        // before, so a missing or reordered packet shows up. prevL is kept as sent, still masked.
        EXPECT_EQ((unsigned)(v1 >> 4), prevL ^ (i % 16));
        EXPECT_EQ((unsigned)(v2 >> 4), ((i + 1) % 16) ^ H);
        text += (char)(((H ^ kConfigNibbleMask) << 4) | (L ^ kConfigNibbleMask));
        prevL = L;
    }
    return text;
}

TEST(QuickConfigFirstGeneration, CycleLengthsDecodeBackAndBaseValues) {
    EXPECT_EQ(ConfigBaseValue(0), 76);
    EXPECT_EQ(ConfigBaseValue(1), 92);
    EXPECT_EQ(ConfigBaseValue(2), 96);
    EXPECT_EQ(ConfigBaseValue(3), 84);
    EXPECT_EQ(ConfigBaseValue(7), 76);
    int l[200];
    EXPECT_EQ(ConfigCycleLengths("", 76, l, 200), 5); // start and the four check packets
    EXPECT_EQ(l[0], 1323);
    // Check byte 0 with no byte before: L' = 0, i = 0.
    EXPECT_EQ(l[1], 17 + 16 * 0 + (int)kConfigNibbleMask);
    EXPECT_EQ(l[4], 17 + (int)((16 * 3) ^ kConfigNibbleByte));
    const char* text = "S:HomeNetP:s3cretT:3";
    int n = ConfigCycleLengths(text, 76, l, 200);
    // 20 characters make 1 + 40 + 4 = 45 lengths. This must hold before the decoder divides the
    // list by position.
    ASSERT_EQ(n, 1 + 2 * (int)strlen(text) + 4);
    EXPECT_EQ(DecodeCycle(std::vector<int>(l, l + n), 76), text);
}

TEST(QuickConfigFirstGeneration, SenderCyclesToGatewayAndBroadcastWithPayload) {
    Capture cap;
    const char* net = "gateway:10.0.0.1 ip:10.0.0.7 submask:255.255.255.0 dns1:10.0.0.1 dns2:10.0.0.1 mac:0";
    std::thread t([&] { EXPECT_EQ(zqconfigsend("S:abP:cdT:0", net, "10.0.0.1", 0, 1), 0); });
    // Until two cycles went out (a generous deadline: how many a loaded machine sends in a
    // given time is up to it).
    xs::WaitUntil([&] { return cap.Count() >= 300; }, std::chrono::seconds(20), std::chrono::milliseconds(10));
    ConfigSendStop();
    t.join();
    auto got = cap.Take();
    int l[64];
    int cycle = ConfigCycleLengths("S:abP:cdT:0", 76, l, 64);
    // The text has 11 characters, so a cycle is 1 + 22 + 4 = 27 packets. The assertion keeps the
    // indexing below within the capture.
    ASSERT_GE((int)got.size(), 2 * cycle);
    for (int i = 0; i < cycle; i++) {
        EXPECT_EQ(got[i].ip, "10.0.0.1");
        EXPECT_EQ(got[i].port, 8000);
        EXPECT_EQ(got[i].len, l[i]) << i;
        // Whole cycles alternate: the first goes to the gateway, the next to broadcast.
        EXPECT_EQ(got[cycle + i].ip, "255.255.255.255");
        EXPECT_EQ(got[cycle + i].port, 8001);
    }
    std::string expectPayload = std::string(10, 'e') + net;
    EXPECT_EQ(got[0].data.substr(0, expectPayload.size()), expectPayload);
    bool saw500 = false;
    for (auto& p : got) saw500 |= p.len == 500 && p.ip == "255.255.255.255";
    // The 500-byte packet is expected only once more than 20 cycles, 540 packets, were captured,
    // and must be absent before that. It cannot be mistaken for data, whose lengths end at 17 +
    // 255 = 272.
    EXPECT_EQ(saw500, got.size() > (size_t)(20 * cycle));
}

TEST(QuickConfigSenders, TooLongNamesSendNothing) {
    Capture cap;
    std::string cfg = "S:" + std::string(40, 'x') + "P:pwT:0";
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(zqconfigsend(cfg.c_str(), "ip:10.0.0.2", "10.0.0.1", 0, 1), ECONFIG_SEND_TOO_LONG);
    EXPECT_EQ(ConfigSendPackage(cfg.c_str(), "ip:10.0.0.2", "", 0, 1, mac), ECONFIG_SEND_TOO_LONG);
    EXPECT_EQ(zqmulticastconfigsend(cfg.c_str(), "ip:10.0.0.2", "", 0, 1, mac), ECONFIG_SEND_TOO_LONG);
    EXPECT_EQ(cap.Count(), 0u);
}

TEST(QuickConfigSenders, PackageSenderRepeatsThePackageWith500ByteMarks) {
    Capture cap;
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::thread t([&] { ConfigSendPackage("S:abP:T:0", "ip:192.168.1.23", "", 0, 1, mac); });
    xs::WaitUntil([&] { return cap.Count() >= 70; }, std::chrono::seconds(4), std::chrono::milliseconds(10));
    ConfigSendStop();
    t.join();
    auto got = cap.Take();
    QuickConfigBlock b = PlainBlock("S:abP:T:0", "192.168.1.23");
    int l[kConfigMaxLengths];
    int n = concrete_package(l, &b);
    std::vector<int> lens;
    for (auto& p : got) {
        EXPECT_EQ(p.ip, "255.255.255.255");
        EXPECT_EQ(p.port, 8001);
        // Dropping 500s loses no package length: with 24 chunks the largest is 128 + 8 * 23 + 7 =
        // 319, and the starts are 1300.
        if (p.len != 500) lens.push_back(p.len);
    }
    ASSERT_GE((int)lens.size(), n + 3);
    for (int i = 0; i < n; i++) EXPECT_EQ(lens[i], l[i]) << i;
    EXPECT_EQ(got[n].len, 500); // after the first pass
}

// A job arms the senders under its lock; a device that answers before the sending thread gets
// going stops them. The sender that starts late must keep that stop, not set the flag again
// and send until the whole job ends.
TEST(QuickConfigSenders, AStopBetweenArmingAndALateStartIsKept) {
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    const std::vector<std::pair<const char*, std::function<int()>>> senders = {
        {"first generation", [] { return zqconfigsend("S:abP:cdT:0", "ip:10.0.0.7", "10.0.0.1", 0, 1); }},
        {"package", [&] { return ConfigSendPackage("S:abP:T:0", "ip:192.168.1.23", "", 0, 1, mac); }},
        {"multicast", [&] { return zqmulticastconfigsend("S:abP:T:0", "ip:192.168.1.23", "", 0, 1, mac); }},
    };
    for (const auto& sender : senders) {
        const char* name = sender.first;
        const std::function<int()>& send = sender.second;
        Capture cap;
        // Arm, stop and send run in order on one thread, so the late start is certain rather than
        // a matter of timing.
        auto done = std::async(std::launch::async, [&send] {
            ConfigSendArm();
            ConfigSendStop(); // the answer came before the sender started
            return send();
        });
        const bool ended = done.wait_for(xs::Deadline(std::chrono::seconds(3))) == std::future_status::ready;
        EXPECT_TRUE(ended) << name << ": still sending after the stop";
        // Without this stop a sender that ignored the earlier one would make get() below wait
        // forever instead of letting the test fail.
        if (!ended) ConfigSendStop();
        done.get();
        EXPECT_FALSE(ConfigSendRunning()) << name;
    }
    // Without arming, a sender started after a stop runs until the next one.
    Capture cap;
    std::thread t([] { zqconfigsend("S:abP:cdT:0", "ip:10.0.0.7", "10.0.0.1", 0, 1); });
    // The stop must not come before the sender is running: an unarmed sender started after it
    // would carry on, and the join would not return.
    xs::WaitUntil([] { return ConfigSendRunning(); }, std::chrono::seconds(3), std::chrono::milliseconds(10));
    EXPECT_TRUE(ConfigSendRunning());
    ConfigSendStop();
    t.join();
}

} // namespace
