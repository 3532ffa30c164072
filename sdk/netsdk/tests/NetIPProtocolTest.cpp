#include <gtest/gtest.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "netsdk/NetIPProtocol.h"

using namespace MNetSDK;

namespace {

std::vector<unsigned char> Bytes(XData* d) {
    std::vector<unsigned char> v(d->data, d->data + d->len);
    d->AddRef();
    d->Release();
    return v;
}

std::string BodyText(const std::vector<unsigned char>& p) {
    return std::string((const char*)p.data() + 20, p.size() - 20);
}

// A raw packet as a device would send it.
std::vector<unsigned char> Packet(int msgId, uint32_t session, uint32_t seq, const std::string& body,
                                  int channel = 0, int endFlag = 0, bool nul = true) {
    uint32_t len = (uint32_t)body.size() + (nul && !body.empty() ? 1 : 0);
    // Sized once (the closing NUL is the last zero): gcc 12 at -O3 sees a bound error in
    // vector::insert's growth that cannot happen.
    std::vector<unsigned char> p(20 + len, 0);
    p[0] = 0xFF;
    p[1] = 1;
    memcpy(&p[4], &session, 4);
    memcpy(&p[8], &seq, 4);
    p[12] = (unsigned char)channel;
    p[13] = (unsigned char)endFlag;
    p[14] = (unsigned char)msgId;
    p[15] = (unsigned char)(msgId >> 8);
    memcpy(&p[16], &len, 4);
    std::copy(body.begin(), body.end(), p.begin() + 20);
    return p;
}

} // namespace

TEST(NetIPProtocol, KeepAliveGoldenBytes) {
    auto p = Bytes(BuildKeepAlivePacket(0, 0x1234));
    const std::string body = "{\n\t\"Name\":\t\"KeepAlive\",\n\t\"SessionID\":\t\"0x0000001234\"\n}";
    ASSERT_EQ(p.size(), 20 + body.size() + 1);
    const unsigned char head[20] = {0xFF, 1, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0xEE, 0x03, (unsigned char)(body.size() + 1), 0, 0, 0};
    EXPECT_EQ(0, memcmp(p.data(), head, 20));
    EXPECT_EQ(BodyText(p), body + std::string(1, '\0'));
}

TEST(NetIPProtocol, CommandBodySessionIdReplacedAndMovedLast) {
    const char* body = "{\"SessionID\":\"0xdead\",\"Name\":\"SystemInfo\",\"SystemInfo\":{}}";
    int len = (int)strlen(body) + 1;
    auto p = Bytes(BuildCommandPacket(0, 1020, 16, 0xABCDEF, body, len, 1));
    const std::string want =
        "{\n\t\"Name\":\t\"SystemInfo\",\n\t\"SystemInfo\":\t{\n\t},\n\t\"SessionID\":\t\"0x0000abcdef\"\n}";
    EXPECT_EQ(BodyText(p), want + std::string(1, '\0'));
    uint32_t seq;
    memcpy(&seq, &p[8], 4);
    EXPECT_EQ(seq, 16u);
}

TEST(NetIPProtocol, BodiesSentUnchanged) {
    struct Case { const char* name; std::string body; int isJson; };
    const Case cases[] = {
        {"not JSON", "hello {", 1},
        {"raw bytes", std::string("\x01\x00\x02", 3), 0},
    };
    for (const auto& c : cases) {
        int len = (int)c.body.size();
        auto p = Bytes(BuildPacket(0, 1042, 7, c.body.data(), &len, c.isJson, 8, 0, 0));
        EXPECT_EQ(len, (int)c.body.size()) << c.name;
        EXPECT_EQ(BodyText(p), c.body) << c.name;
    }
}

TEST(NetIPProtocol, LoginHasNoSessionIdAndOtherVariantBuildsNothing) {
    const char* body = "{\"EncryptType\":\"MD5\",\"UserName\":\"admin\"}";
    int len = (int)strlen(body) + 1;
    auto p = Bytes(BuildPacket(0, 1000, 0, body, &len, 1, 16, 0, 0));
    EXPECT_EQ(BodyText(p).find("SessionID"), std::string::npos);
    EXPECT_EQ(BuildPacket(1, 1000, 0, body, &len, 1, 16, 0, 0), nullptr);
    EXPECT_EQ(BuildKeepAlivePacket(1, 5), nullptr);
    EXPECT_EQ(GetPacketHeadLen(0), 20);
    EXPECT_EQ(GetPacketHeadLen(1), 0);
}

TEST(NetIPProtocol, SequenceNormalisation) {
    const struct { uint32_t in; int out; } cases[] = {
        {19, 16}, {12, 16}, {16, 16}, {20, 24}, {24, 24}, {27, 24}, {11, 8}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(NormalizeSeq(c.in), c.out) << c.in;
}

TEST(NetIPProtocol, RequestSequenceWraps) {
    // Runs the counter to its first value, then checks the full cycle.
    int v = NewRequestSeq();
    while (v != 1008) v = NewRequestSeq();
    EXPECT_EQ(NewRequestSeq(), 1016);
    int last = 1016;
    for (;;) {
        int n = NewRequestSeq();
        if (n == 1008) break;
        EXPECT_EQ(n, last + 8);
        last = n;
    }
    EXPECT_EQ(last, 10000);
}

TEST(NetIPProtocol, RetToResultTable) {
    const int table[][2] = {
        {100, 0}, {102, 16}, {103, -10123}, {104, 33}, {105, 34}, {106, 17}, {107, 35},
        {108, 1}, {109, 29}, {112, 38}, {119, 20}, {122, -10122}, {124, 49}, {152, 47},
        {160, 36}, {161, 37}, {203, 17}, {205, 18}, {206, 48}, {503, 30}, {504, 39},
        {602, 23}, {603, 24}, {604, 25}, {605, 26}, {606, 27}, {607, 28}, {608, -1},
        {609, 29}, {0, -1}, {101, -1}, {120, -1}, {515, -1}, {-5, -1}};
    for (auto& r : table) EXPECT_EQ(RetToResult(r[0]), r[1]) << r[0];
}

TEST(NetIPProtocol, ParsePacketClassification) {
    struct Case {
        int msgId;
        std::string body;
        int endFlag;
        int wantEvent, wantCode, wantKind, wantSession;
    };
    const std::string r100 = "{\"Ret\":100}";
    const Case cases[] = {
        {1001, r100, 0, 20015, 0, -7, 5},
        {1001, "{\"Ret\":106}", 0, 20015, 17, -7, 5},
        {1001, "{\"Ret\":124}", 0, 20015, 49, -7, 5},
        {1007, r100, 0, 20002, 0, -7, 5},
        {1011, r100, 0, 20036, 0, -7, 5},
        {1411, r100, 0, 20019, 0, 0, 5},
        {1414, "{\"Ret\":120}", 0, 20019, 40, 0, 5},
        {1411, "{\"Ret\":120}", 0, 20019, -1, 0, 5},
        {1414, "{\"Ret\":103}", 0, 20019, -10123, 0, 5},
        {1421, r100, 0, 20019, 0, 1, 5},
        {1425, r100, 0, 20019, 0, 1, 5},
        {1431, r100, 0, 20019, 0, 3, 5},
        {1435, r100, 0, 20019, 0, 3, 5},
        {1412, "x", 0, 20021, 3, 0, 5},
        {1422, "x", 0, 20021, 3, 1, 5},
        {1422, "x", 1, 20021, 3, 1, -1},
        {1423, "", 0, 20021, 3, 1, -1},
        {1426, "x", 0, 20021, 3, 2, 5},
        {1426, "x", 1, 20021, 3, 2, -1},
        {1433, "x", 0, 20021, 3, 3, 5},
        {1501, r100, 0, 20005, 0, -7, 5},
        {1503, r100, 0, 20007, 0, -7, 5},
        {1504, "{\"Ret\":100,\"SessionID\":\"0x00000009\"}", 0, 20009, 0, -7, 9},
        {1521, "{\"Ret\":515}", 0, 20025, 0, -7, 5},
        {2003, r100, 0, 20025, 0, -7, 5},
        {2005, "{\"Ret\":106}", 0, 20025, 17, -7, 5},
        {2019, "{\"Ret\":515}", 0, 20025, 0, -7, 5},
        {1523, r100, 0, 20027, 0, 0, 5},
        {1523, "{\"Ret\":150}", 0, 20027, 0, 50, 5},
        {1524, "{\"Ret\":150}", 0, 20027, 0, 0x10032, 5},
        {1524, r100, 0, -1, 0, 0x10000, 5},
        {2006, "{\"Ret\":515}", 0, 20027, 0, 0x10064, 5},
        {2006, "{\"Ret\":50}", 0, 20027, 0, 0x10032, 5},
        {2006, "{\"Ret\":206}", 0, 20027, 48, 0x10000, 5},
        {1580, "ab", 0, 20033, 0, 1, 5},
        {1582, "ab", 0, 20033, 0, 0, 5},
        {1614, "d", 0, 20030, 0, 0, 5},
        {1616, "d", 0, 20030, 0, 1, 5},
        {1618, "d", 0, 20030, 0, 2, 5},
        {1620, "d", 0, 20030, 0, 3, 5},
        {2022, "d", 0, 20030, 0, 4, 5},
        {2024, "d", 0, 20030, 0, 5, 5},
        {2050, "d", 0, 20030, 0, 5, 5},
        {3014, "d", 0, 20030, 0, 7, 5},
        {3016, "d", 0, 20030, 0, 8, 5},
        {2031, "{\"Ret\":42}", 0, 20023, 0, -7, 5},
        {1042, "{\"Ret\":100}", 0, 20023, 0, -7, 5},
        {1042, "{\"Ret\":608}", 0, 20023, -1, -7, 5},
        {1042, "{\"Name\":\"x\"}", 0, 20023, NET_RESULT_MALFORMED, -7, 5},
        {1042, "{\"Ret\":100,\"SessionID\":\"\"}", 0, 20023, 0, -7, 5},
        {1042, "not json", 0, 20023, -7, -7, 5},
    };
    for (const auto& c : cases) {
        auto p = Packet(c.msgId, 5, 19, c.body, 3, c.endFlag);
        int seq = 0, session = 0, blen = 0, ev = 0, code = -7, kind = -7;
        std::vector<unsigned char> dst(p.size());
        int r = ParsePacket(0, p.data(), (int64_t)p.size(), &seq, &session, dst.data(), &blen, &ev,
                            &code, &kind);
        const std::string tag = std::to_string(c.msgId) + " " + c.body;
        EXPECT_EQ(r, (int)p.size() - 20) << tag;
        EXPECT_EQ(blen, r) << tag;
        EXPECT_EQ(seq, 16) << tag;
        EXPECT_EQ(ev, c.wantEvent) << tag;
        EXPECT_EQ(code, c.wantCode) << tag;
        EXPECT_EQ(kind, c.wantKind) << tag;
        EXPECT_EQ(session, c.wantSession) << tag;
        EXPECT_EQ(0, memcmp(dst.data(), p.data() + 20, (size_t)blen)) << tag;
    }
}

TEST(NetIPProtocol, ParseEdgeCases) {
    auto p = Packet(1042, 5, 8, "");
    EXPECT_EQ(p.size(), 20u);
    EXPECT_EQ(ParsePacketHead(0, p.data(), 20, nullptr, nullptr, nullptr), 20);
    EXPECT_EQ(ParsePacketHead(0, p.data(), 19, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ParsePacketHead(0, nullptr, 100, nullptr, nullptr, nullptr), 0);
    auto q = Packet(1042, 5, 8, "{}");
    EXPECT_EQ(ParsePacketHead(0, q.data(), (int64_t)q.size() - 1, nullptr, nullptr, nullptr), 0);
    q[0] = 0xFE;
    EXPECT_EQ(ParsePacketHead(0, q.data(), (int64_t)q.size(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ParsePacket(0, q.data(), (int64_t)q.size(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ParsePacket(1, p.data(), 20, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr), 0);
    // A header announcing 4 GiB is never complete and never read past the data.
    auto big = Packet(1042, 5, 8, "");
    big[16] = big[17] = big[18] = big[19] = 0xFF;
    int ev = 0;
    EXPECT_EQ(ParsePacket(0, big.data(), 20, nullptr, nullptr, nullptr, nullptr, &ev, nullptr,
                          nullptr), 0);
}

TEST(NetIPProtocol, FindPacketStart) {
    auto good = Packet(1042, 77, 8, "{}");
    std::vector<unsigned char> buf = {1, 2, 0xFF, 3};
    // A 0xFF with the wrong session id is not a start.
    auto other = Packet(1042, 78, 8, "{}");
    buf.insert(buf.end(), other.begin() + 1, other.end());
    size_t at = buf.size();
    buf.insert(buf.end(), good.begin(), good.end());
    int64_t off = -1;
    EXPECT_EQ(FindPacketStart(0, buf.data(), buf.data() + buf.size(), 77, &off), 1);
    EXPECT_EQ(off, (int64_t)at);

    std::vector<unsigned char> junk(50, 0xAA);
    EXPECT_EQ(FindPacketStart(0, junk.data(), junk.data() + junk.size(), 77, &off), 0);
    EXPECT_EQ(off, 30);
    EXPECT_EQ(FindPacketStart(0, junk.data(), junk.data() + 10, 77, &off), 0);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(FindPacketStart(1, junk.data(), junk.data() + 50, 77, &off), 1);
    EXPECT_EQ(off, 50);
    // A start announcing a body of 100000 or more is not plausible.
    auto huge = Packet(1042, 77, 8, "");
    uint32_t len = 100000;
    memcpy(&huge[16], &len, 4);
    huge.resize(60, 0);
    EXPECT_EQ(FindPacketStart(0, huge.data(), huge.data() + huge.size(), 77, &off), 0);
}

TEST(NetIPProtocol, RequestBuilders) {
    SPTZControlBlock ptz{6, 2, 5, 1};
    auto p = Bytes(BuildPTZPacket(0, 24, 1, ptz));
    std::string b = BodyText(p);
    EXPECT_NE(b.find("\"Command\":\t\"DirectionRight\""), std::string::npos);
    EXPECT_NE(b.find("\"Preset\":\t65535"), std::string::npos);
    EXPECT_EQ(p[12], 2);
    EXPECT_STREQ(PTZCommandText(5), "");

    SNetMediaControlParam m;
    m.MediaType = EMEDIA_LIVE;
    m.Control = EMCTRL_CLAIM;
    m.Channel = 1;
    m.StreamType = 7;
    auto c = Bytes(BuildMediaControlPacket(0, 32, 9, m));
    EXPECT_EQ(c[14] | (c[15] << 8), 1413);
    b = BodyText(c);
    EXPECT_NE(b.find("\"Action\":\t\"Claim\""), std::string::npos);
    EXPECT_NE(b.find("\"StreamType\":\t\"Extra1\""), std::string::npos);

    const struct { int type, control; const char* text; } actions[] = {
        {2, 0, "DownloadStop"}, {2, 1, "DownloadStart"}, {2, 3, "DownloadPause"},
        {2, 4, "DownloadContinue"}, {5, 0, "DownloadStopCollection"},
        {5, 1, "DownloadStartCollection"}, {5, 3, "Pause"}, {0, 0, "Stop"}, {3, 1, "Start"},
        {1, 7, "Locate"}, {0, 8, ""}};
    for (auto a : actions) EXPECT_STREQ(MediaActionText(a.type, a.control), a.text);

    m.MediaType = EMEDIA_PICTURES;
    m.Control = EMCTRL_START;
    m.FileNum = 3;
    m.FileList = "0x01,0x02,abc,0x03";
    b = BodyText(Bytes(BuildMediaControlPacket(0, 32, 9, m)));
    EXPECT_NE(b.find("\"0x02\""), std::string::npos);
    EXPECT_EQ(b.find("0x03"), std::string::npos);

    EXPECT_EQ(BuildTalkDataPacket(0, 0, 1, 0, EMEDIA_LIVE, "a", 1), nullptr);
    EXPECT_EQ(BuildTalkDataPacket(0, 0, 1, 0, EMEDIA_TALK, "a", 0), nullptr);
    EXPECT_EQ(BuildTransDataPacket(0, 8, 1, 0, "", 0), nullptr);
    auto t = Bytes(BuildTransDataPacket(0, 8, 1, 1, "ab", 2));
    EXPECT_EQ(t[14] | (t[15] << 8), 1576);
    auto u = Bytes(BuildUpgradeDataPacket(0, 1, 3, "xyz", 3, 1));
    EXPECT_EQ(u[8], 3);
    EXPECT_EQ(u[13], 1);
    EXPECT_EQ(BodyText(u), "xyz");
}

TEST(NetIPProtocol, MaskSecrets) {
    std::string m = MaskSecrets("{\"UserName\":\"admin\",\"PassWord\":\"abc\",\"W\":{\"Keys\":\"k\"}}");
    EXPECT_EQ(m.find("abc"), std::string::npos);
    EXPECT_EQ(m.find("\"k\""), std::string::npos);
    EXPECT_NE(m.find("admin"), std::string::npos);
    EXPECT_NE(m.find("***"), std::string::npos);
}

// A reply decides success only through a readable "Ret": text, odd spellings and a missing
// member give the refused code or the malformed-reply code, never 0.
TEST(NetIPProtocol, RetReadLikeAnyJsonInteger) {
    struct Case {
        const char* body;
        int want;
    } cases[] = {
        {"{\"Ret\":205}", 18},
        {"{\"Ret\":\"205\"}", 18},
        {"{\"Ret\":\" 205\"}", 18},
        {"{\"ret\":205}", 18},
        {"{\"RET\":\"205\"}", 18},
        {"{\"Ret\":\"x205\"}", NET_RESULT_MALFORMED},
        {"{\"Ret\":\"100x\"}", NET_RESULT_MALFORMED},
        {"{\"Ret\":100.5}", NET_RESULT_MALFORMED},
        {"{\"Ret\":true}", NET_RESULT_MALFORMED},
        {"{\"Ret\":null}", NET_RESULT_MALFORMED},
        {"{\"Ret\":\"\"}", NET_RESULT_MALFORMED},
        {"{\"Ret\":\"99999999999\"}", NET_RESULT_MALFORMED},
        {"{\"SessionID\":\"0x10\"}", NET_RESULT_MALFORMED},
        {"[100]", NET_RESULT_MALFORMED},
        {"not json", NET_RESULT_MALFORMED},
        {"", NET_RESULT_MALFORMED},
        {"{\"Ret\":100}", 0},
        {"{\"ret\":\"100\"}", 0},
    };
    for (int msgId : {(int)EMSG_LOGIN_RSP, (int)EMSG_MONITOR_CLAIM_RSP, (int)EMSG_GUARD_RSP, (int)EMSG_KEEPALIVE_RSP}) {
        for (const auto& c : cases) {
            auto p = Packet(msgId, 5, 16, c.body, 0, 0);
            int ev = 0, code = 0;
            ParsePacket(0, p.data(), (int64_t)p.size(), nullptr, nullptr, nullptr, nullptr, &ev, &code, nullptr);
            EXPECT_EQ(code, c.want) << msgId << " " << c.body;
        }
    }
}

// A reply meant as JSON that no reader can take as sent is malformed, whatever its "Ret" says:
// an escaped NUL (C readers cut the text there), bytes that are not UTF-8, nesting beyond the
// parser's limit. Bodies that are not meant as JSON (a snapshot, a plain text) stay as they
// were, and so do readable texts with every kind of escape and character.
TEST(NetIPProtocol, UnreadableJsonRepliesAreMalformed) {
    const std::string deep = "{\"Ret\":100,\"Name\":\"Record\",\"Record\":" + std::string(10000, '[') +
                             std::string(10000, ']') + "}";
    const std::string deepObject = [] {
        std::string t = "{\"Ret\":100,\"a\":";
        for (int i = 0; i < 10000; i++) t += "{\"a\":";
        t += "1";
        for (int i = 0; i < 10000; i++) t += "}";
        return t + "}";
    }();
    struct Case {
        std::string body;
        bool unreadable;
    } cases[] = {
        {"{\"Ret\":100,\"Name\":\"x\",\"x\":{\"A\":\"ab\\u0000cd\"}}", true},
        {"{\"Ret\":100,\"x\":\"\\u0000\"}", true},
        {"{\"Ret\":100,\"x\\u0000\":1}", true},
        {"{\"Ret\":100,\"x\":\"\xff\xfe\"}", true},
        {"{\"Ret\":100,\"x\":\"\xc0\xaf\"}", false},         // an overlong "/" in UTF-8, a character in GB 18030
        {"{\"Ret\":100,\"x\":\"\xed\xa0\x80\"}", true},      // a surrogate
        {"{\"Ret\":100,\"x\":\"\xe4\xb8\"}", false},         // cut inside a UTF-8 character, whole in GB 18030
        {"{\"Ret\":100,\"x\":\"\xe4\"}", true},              // cut inside a character of either
        {"  [\"\xf5\x80\x80\x80\"]", true},                  // beyond U+10FFFF
        {deep, true},
        {deepObject, true},
        {"{\"Ret\":100,\"x\":", true},                       // cut short
        {"{\"Ret\":100,\"x\":\"a\\\\u0000\"}", false},       // an escaped backslash, then text
        {"{\"Ret\":100,\"x\":\"\\u0001\\n\\\"\"}", false},
        {"{\"Ret\":100,\"x\":\"\xe4\xb8\xad\xf0\x9f\x98\x80\"}", false},
        {"{\"Ret\":100,\"x\":" + std::string(500, '[') + std::string(500, ']') + "}", false},
        {"not json \xff", false},
        // GB 18030 (older devices): read as the text it is; "\x95\x5c" ends in a backslash byte.
        {"{\"Ret\":100,\"x\":\"\xbc\xe0\xbf\xd8\x95\x5c\"}", false},
        {"\xff\xd8\xff\xe0 JFIF", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string tag = c.body.substr(0, 60);
        EXPECT_EQ(UnreadableJsonBody(c.body.data(), c.body.size()), c.unreadable) << tag;
        // A configuration read's reply as the device session gets it, and a snapshot's reply
        // (raw bytes allowed there: only a body meant as JSON is judged as one).
        for (int msgId : {1043, 1561}) {
            auto p = Packet(msgId, 5, 16, c.body, 0, 0);
            int ev = 0, code = 0;
            ParsePacket(0, p.data(), (int64_t)p.size(), nullptr, nullptr, nullptr, nullptr, &ev, &code, nullptr);
            if (c.unreadable) {
                EXPECT_EQ(code, NET_RESULT_MALFORMED) << msgId << " " << tag;
            } else if (msgId == 1561 || c.body[0] == '{') {
                EXPECT_NE(code, NET_RESULT_MALFORMED) << msgId << " " << tag;
            }
        }
    }
    EXPECT_FALSE(UnreadableJsonBody(nullptr, 0));
}

// Replies that are JSON by the protocol (PTZ, configuration writes and reads) answer only with a
// readable object and its "Ret": junk with a NUL in it, a plain text, nothing, an array, a text
// cut short or an object without "Ret" is malformed, never the success the caller's code
// would say. A snapshot's reply may be raw bytes and keeps the caller's code.
TEST(NetIPProtocol, HostileRepliesToJsonRequests) {
    struct Case {
        const char* name;
        std::string body;
        bool nul;  // a NUL after the body, as devices send JSON
        int want;  // on the JSON replies
    } cases[] = {
        {"binary junk with a NUL", std::string("\x01\x02garbage{{{\0tail", 17), true, NET_RESULT_MALFORMED},
        {"plain text", "ERROR 500", true, NET_RESULT_MALFORMED},
        {"plain text without NUL", "ERROR 500", false, NET_RESULT_MALFORMED},
        {"empty", "", false, NET_RESULT_MALFORMED},
        {"only a NUL", std::string(1, '\0'), false, NET_RESULT_MALFORMED},
        {"JSON without Ret", "{\"Name\":\"OPPTZControl\"}", true, NET_RESULT_MALFORMED},
        {"JSON array", "[{\"Ret\":100}]", true, NET_RESULT_MALFORMED},
        {"JSON cut short", "{\"Name\":\"General.General\",\"Ret\":10", true, NET_RESULT_MALFORMED},
        {"refused", "{\"Name\":\"OPPTZControl\",\"Ret\":607}", true, RetToResult(607)},
        {"valid", "{\"Name\":\"OPPTZControl\",\"Ret\":100}", true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyWithRet(c.body.data(), (int)c.body.size()), c.want != NET_RESULT_MALFORMED) << c.name;
        for (int msgId : {(int)EMSG_PTZ_REQ + 1, 1041, 1043, 1561}) {
            auto p = Packet(msgId, 5, 16, c.body, 0, 0, c.nul);
            int ev = 0, code = 0;
            ParsePacket(0, p.data(), (int64_t)p.size(), nullptr, nullptr, nullptr, nullptr, &ev, &code, nullptr);
            EXPECT_EQ(ev, E_NET_ON_RECV_DATA) << msgId << " " << c.name;
            // A snapshot's reply is judged only as an object.
            const bool raw = msgId == 1561 && c.body.find('{') != 0;
            EXPECT_EQ(code, raw ? 0 : c.want) << msgId << " " << c.name;
        }
    }
    EXPECT_FALSE(ReplyWithRet(nullptr, 10));
}

// Hostile numbers in "Ret": out of int's range, infinite after parsing, fractional or of the
// wrong kind are a malformed reply; none may reach an undefined conversion (the sanitizer
// build aborts on one).
TEST(NetIPProtocol, HostileRetNumbers) {
    struct Case {
        const char* body;
        int want;
    } cases[] = {
        {"{\"Ret\":1099511627776}", NET_RESULT_MALFORMED},
        {"{\"Ret\":-1099511627776}", NET_RESULT_MALFORMED},
        {"{\"Ret\":2147483648}", NET_RESULT_MALFORMED},
        {"{\"Ret\":-2147483649}", NET_RESULT_MALFORMED},
        {"{\"Ret\":9223372036854775808}", NET_RESULT_MALFORMED},
        {"{\"Ret\":1e400}", NET_RESULT_MALFORMED},
        {"{\"Ret\":-1e400}", NET_RESULT_MALFORMED},
        {"{\"Ret\":NaN}", NET_RESULT_MALFORMED},
        {"{\"Ret\":1e-400}", RetToResult(0)},
        {"{\"Ret\":100.0000001}", NET_RESULT_MALFORMED},
        {"{\"Ret\":-0.5}", NET_RESULT_MALFORMED},
        {"{\"Ret\":\"1099511627776\"}", NET_RESULT_MALFORMED},
        {"{\"Ret\":[100]}", NET_RESULT_MALFORMED},
        {"{\"Ret\":{\"Ret\":100}}", NET_RESULT_MALFORMED},
        {"{\"Ret\":1e2}", 0},
        {"{\"Ret\":-2147483648}", RetToResult(INT32_MIN)},
    };
    for (int msgId : {(int)EMSG_LOGIN_RSP, (int)EMSG_GUARD_RSP, (int)EMSG_KEEPALIVE_RSP, (int)EMSG_UPGRADE_DATA_RSP}) {
        for (const auto& c : cases) {
            auto p = Packet(msgId, 5, 16, c.body, 0, 0);
            int ev = 0, code = 0;
            ParsePacket(0, p.data(), (int64_t)p.size(), nullptr, nullptr, nullptr, nullptr, &ev, &code, nullptr);
            if (msgId != (int)EMSG_UPGRADE_DATA_RSP) {
                EXPECT_EQ(code, c.want) << msgId << " " << c.body;
            }
        }
    }
}

// Masking keeps member names and positions, and costs one pass over the text: a megabyte
// of secret members is masked at once.
TEST(NetIPProtocol, MaskingKeepsNamesInOnePass) {
    std::string m = MaskSecrets("{\"UserName\":\"admin\",\"PassWord\":\"abc\",\"n\":{\"AuthCode\":7},\"Token\":null}");
    EXPECT_NE(m.find("\"PassWord\":\t\"***\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"AuthCode\":\t\"***\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"Token\":\t\"***\""), std::string::npos) << m;
    EXPECT_EQ(m.find("\"\":"), std::string::npos) << m;
    EXPECT_LT(m.find("UserName"), m.find("PassWord"));
    std::string big = "{";
    for (int i = 0; big.size() < (1u << 20); i++) big += "\"PassWord" + std::to_string(i) + "\":\"secret-value\",";
    big += "\"Ret\":100}";
    // The thread's CPU time, not the wall clock: a busy machine must not fail it.
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
    };
    const double c0 = cpu();
    std::string masked = MaskSecrets(big.c_str());
    double s = cpu() - c0;
    EXPECT_EQ(masked.find("secret-value"), std::string::npos);
    EXPECT_NE(masked.find("PassWord12345"), std::string::npos);
    std::printf("1 MB of secret members masked in %.3f s of CPU\n", s);
    EXPECT_LT(s, 5.0);  // was minutes: the walk restarted after every member
}
