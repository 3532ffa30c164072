/*
 * Checks how a TCP link made by CreateNet turns a byte stream into events, against a raw loopback
 * socket. The fixture owns the peer, the link and a recorder that requests name as their sender;
 * Connect must succeed before a test writes bytes through the peer. Tests build packets by hand,
 * write them whole, joined, cut or damaged, then pump until the recorder holds the expected
 * events. Sequence numbers tie an answer to its request, and the recorder is cleared between
 * phases so that old events cannot satisfy a later wait.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "NetTestUtil.h"
#include "netsdk/CNet.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"
#include "base/XBasic.h"
#include "base/XValues.h"

using namespace MNetSDK;
using nettest::Got;
using nettest::PumpUntil;

namespace {

// A loopback listener that accepts one connection and writes raw bytes to it.
class RawPeer {
public:
    // Binding with port 0 lets the kernel choose a free port, and getsockname reads the choice
    // back into port. The listener is non-blocking so that Accept can be polled from inside a pump
    // loop.
    RawPeer() {
        lfd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(lfd, (sockaddr*)&a, sizeof(a));
        listen(lfd, 4);
        fcntl(lfd, F_SETFL, O_NONBLOCK);
        socklen_t n = sizeof(a);
        getsockname(lfd, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
    }
    ~RawPeer() {
        if (cfd >= 0) close(cfd);
        close(lfd);
    }
    // Non-blocking: true once a connection was taken.
    bool Accept() {
        // A failed accept leaves cfd at -1, so the next call tries again; once a connection is
        // held, further calls return true without taking another.
        if (cfd < 0) cfd = accept(lfd, nullptr, nullptr);
        return cfd >= 0;
    }
    // The ASSERT needs a void function and leaves only Write when it fails; the calling test goes
    // on.
    void Write(const std::vector<unsigned char>& b) { ASSERT_EQ(write(cfd, b.data(), b.size()), (ssize_t)b.size()); }
    // Setting cfd back to -1 lets Accept take a new connection later and keeps the destructor from
    // closing the descriptor twice.
    void Close() {
        if (cfd >= 0) close(cfd);
        cfd = -1;
    }
    int lfd = -1, cfd = -1;
    int port = 0;
};

// Builds a 20-byte head followed by the body. The id is stored low byte first: 1043 is 0x0413, so
// byte 14 is 0x13 and byte 15 is 0x04. The other numbers are copied in host order. An announced
// length replaces the real one in the head without changing the bytes that follow; UINT32_MAX
// means "use the body's size" and so cannot itself be announced.
std::vector<unsigned char> Packet(int msgId, uint32_t session, uint32_t seq, const std::string& body,
                                  uint32_t announced = UINT32_MAX) {
    std::vector<unsigned char> p(20, 0);
    uint32_t len = announced != UINT32_MAX ? announced : (uint32_t)body.size();
    p[0] = 0xFF;
    p[1] = 1;
    memcpy(&p[4], &session, 4);
    memcpy(&p[8], &seq, 4);
    p[14] = (unsigned char)msgId;
    p[15] = (unsigned char)(msgId >> 8);
    memcpy(&p[16], &len, 4);
    p.resize(20 + body.size());
    if (!body.empty()) memcpy(p.data() + 20, body.data(), body.size());
    return p;
}

std::vector<unsigned char> Cat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class NetLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = new nettest::Recorder();
        link = CreateNet(ENET_LINK_TCP, "127.0.0.1", peer.port);
        ASSERT_NE(link, 0);
    }
    void TearDown() override {
        XBASIC::DestroyObject(link);
        XBASIC::DestroyObject(owner->GetHandle());
    }
    // The predicate polls Accept first, so the connect event counts only once the peer holds its
    // end too. The event must echo sequence 16. Clearing at the end lets tests count events from
    // zero.
    void Connect() {
        XBASIC::PostNew(link, E_NET_CONNECT, 0, 2000, 0, nullptr, nullptr, 16, 0, owner->GetHandle());
        ASSERT_TRUE(PumpUntil([&] { return peer.Accept() && !owner->Of(E_NET_ON_CONNECT).empty(); }));
        Got c = owner->Of(E_NET_ON_CONNECT)[0];
        EXPECT_EQ(c.param1, 0);
        EXPECT_EQ(c.seq, 16);
        owner->Clear();
    }
    size_t Events() { return owner->All().size(); }
    // Declared first, so it is built before the peer and destroyed last; TearDown destroys the
    // link and the recorder while it still exists.
    nettest::VirtualRuntime rt;
    RawPeer peer;
    nettest::Recorder* owner = nullptr;
    int link = 0;
};

TEST_F(NetLinkTest, TwoPacketsInOneReadGiveTwoEventsInOrder) {
    Connect();
    // Both packets go out in one write. Their sequences carry low bits that the events must not
    // show: 19 comes back as 16 and 27 as 24, the next lower multiples of 8.
    peer.Write(Cat(Packet(1043, 7, 19, "{\"Ret\":100}"), Packet(1001, 7, 27, "{\"Ret\":106}")));
    ASSERT_TRUE(PumpUntil([&] { return Events() >= 2; }));
    auto all = owner->All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, E_NET_ON_RECV_DATA);
    EXPECT_EQ(all[0].seq, 16);
    EXPECT_EQ(all[0].param1, 0);
    EXPECT_EQ(all[0].param3, 7);
    EXPECT_EQ(all[0].body, "{\"Ret\":100}");
    EXPECT_EQ(all[1].id, E_NET_LOGIN_RSP);
    EXPECT_EQ(all[1].seq, 24);
    // The device's code is translated, not passed through: Ret 106 arrives as 17, while Ret 100
    // above arrives as 0.
    EXPECT_EQ(all[1].param1, 17);
}

// A device that writes GB 18030: its JSON goes on as the UTF-8 text it is, and what the link
// sends it afterwards goes in GB 18030, the head's length counting those bytes; ASCII and bodies
// that are no JSON go as they are. A later answer in UTF-8 beyond ASCII turns it back.
TEST_F(NetLinkTest, ADeviceWritingGb18030IsReadSoAndWrittenSo) {
    const std::string utf8 = "\xe7\x9b\x91\xe6\x8e\xa7\xe4\xb8\x80\xe5\x8f\xb7";  // "监控一号"
    // The same four characters take 8 bytes here and 12 in UTF-8, so a converted body also needs a
    // different length in its head.
    const std::string gb = "\xbc\xe0\xbf\xd8\xd2\xbb\xba\xc5";
    Connect();
    // The terminator is appended as a string of its own because a literal's closing zero would not
    // be copied; the head's length counts it.
    peer.Write(Packet(1043, 7, 16, "{\"Ret\":100,\"n\":\"" + gb + "\"}" + std::string(1, '\0')));
    ASSERT_TRUE(PumpUntil([&] { return Events() >= 1; }));
    EXPECT_STREQ(owner->All()[0].body.c_str(), ("{\"Ret\":100,\"n\":\"" + utf8 + "\"}").c_str());
    EXPECT_EQ(owner->All()[0].param1, 0) << "read, not malformed";
    const auto sent = [&](const std::string& body) {
        int len = (int)body.size() + 1;
        XData* pkt = BuildPacket(0, 1040, 7, body.c_str(), &len, 1, 24, 0, 0);
        XBASIC::PostNew(link, E_NET_SEND_PACKET, 0, 2000, 0, nullptr, pkt, 24, 0, owner->GetHandle());
        std::string got;
        EXPECT_TRUE(PumpUntil([&] {
            char b[4096];
            // A blocking read here would stop the pump that the wait depends on. With nothing to
            // read, recv returns -1 and the loop simply turns again.
            const ssize_t n = recv(peer.cfd, b, sizeof b, MSG_DONTWAIT);
            if (n > 0) got.append(b, (size_t)n);
            uint32_t blen = 0;
            if (got.size() >= 20) memcpy(&blen, got.data() + 16, 4);
            // Equality makes the wait check the head too. With the Chinese name the body is 46
            // bytes in UTF-8 and 42 in GB 18030, terminator included; a head still saying 46 would
            // wait for 66 bytes when only 62 come, and time out.
            return got.size() >= 20 && got.size() == 20 + blen;
        }));
        return got.size() > 20 ? got.substr(20) : std::string();
    };
    std::string w = sent("{\"Name\":\"General.General\",\"n\":\"" + utf8 + "\"}");
    EXPECT_NE(w.find(gb), std::string::npos) << "in GB 18030";
    EXPECT_EQ(w.find(utf8), std::string::npos);
    EXPECT_EQ(w.back(), '\0');
    w = sent("{\"Name\":\"General.General\",\"n\":\"plain\"}");
    EXPECT_NE(w.find("\"plain\""), std::string::npos);
    // An answer in UTF-8 beyond ASCII: the device writes UTF-8, and is written to so.
    owner->Clear();
    peer.Write(Packet(1043, 7, 32, "{\"Ret\":100,\"n\":\"" + utf8 + "\"}" + std::string(1, '\0')));
    ASSERT_TRUE(PumpUntil([&] { return Events() >= 1; }));
    w = sent("{\"Name\":\"General.General\",\"n\":\"" + utf8 + "\"}");
    EXPECT_NE(w.find(utf8), std::string::npos) << "in UTF-8 again";
}

TEST_F(NetLinkTest, PacketOverThreeReadsGivesOneEvent) {
    Connect();
    auto p = Packet(1043, 7, 16, "{\"Name\":\"SystemInfo\",\"Ret\":100}");
    // The cuts fall inside the head (7 bytes) and 10 bytes into the body (30 bytes), so neither
    // the head nor the body arrives in one piece.
    std::vector<std::vector<unsigned char>> parts = {
        {p.begin(), p.begin() + 7}, {p.begin() + 7, p.begin() + 30}, {p.begin() + 30, p.end()}};
    // No event for a part short of the packet (a look that cannot fail from slowness); the
    // packet's event once the last part is in is awaited.
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        peer.Write(parts[i]);
        nettest::PumpFor(30);
        EXPECT_EQ(Events(), 0u) << "after part " << i;
    }
    peer.Write(parts.back());
    ASSERT_TRUE(PumpUntil([&] { return Events() == 1; }));
    // The wait above ends at the first event; this extra pumping gives a wrongly repeated one time
    // to show up.
    nettest::PumpFor(30);
    EXPECT_EQ(Events(), 1u) << "one packet, one event";
    EXPECT_EQ(owner->All()[0].body, "{\"Name\":\"SystemInfo\",\"Ret\":100}");
}

TEST_F(NetLinkTest, GarbageBeforeSessionKnownIsDroppedWithOneError) {
    Connect();
    std::vector<unsigned char> junk = {1, 2, 3, 4, 5};
    // No earlier packet has told the link its session, so the valid packet behind the junk is
    // expected to be lost with it.
    peer.Write(Cat(junk, Packet(1043, 7, 16, "{}")));
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(E_NET_ON_PTL_ERROR).empty(); }));
    nettest::PumpFor(30);
    EXPECT_EQ(owner->Of(E_NET_ON_PTL_ERROR).size(), 1u);
    EXPECT_EQ(owner->Of(E_NET_ON_PTL_ERROR)[0].param1, 14);
    EXPECT_TRUE(owner->Of(E_NET_ON_RECV_DATA).empty());
}

TEST_F(NetLinkTest, GarbageAfterSessionKnownIsSkippedByResync) {
    Connect();
    // This good packet makes session 7 known to the link, which is what lets the next write be
    // recovered.
    peer.Write(Packet(1043, 7, 16, "{}"));
    ASSERT_TRUE(PumpUntil([&] { return Events() == 1; }));
    // The 0xFF 0x01 pair looks like the start of a head, but the bytes where the session would
    // stand are nines, not 7. Resync must pass over it and find the real packet.
    std::vector<unsigned char> junk = {0x00, 0xFF, 0x01, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x42};
    peer.Write(Cat(Cat(junk, Packet(1043, 7, 24, "{\"Ret\":100}")), Packet(1043, 7, 32, "{}")));
    // The count of 3 includes the packet sent before the junk, so the recovered ones are at index
    // 1 and 2.
    ASSERT_TRUE(PumpUntil([&] { return owner->Of(E_NET_ON_RECV_DATA).size() == 3; }));
    EXPECT_EQ(owner->Of(E_NET_ON_PTL_ERROR).size(), 1u);
    auto data = owner->Of(E_NET_ON_RECV_DATA);
    EXPECT_EQ(data[1].seq, 24);
    EXPECT_EQ(data[1].body, "{\"Ret\":100}");
    EXPECT_EQ(data[2].seq, 32);
}

TEST_F(NetLinkTest, BufferGrowsForPacketOfExactlyItsCapacity) {
    Connect();
    auto* net = nettest::Object<CNet>(link);
    ASSERT_EQ(net->Capacity(), 131072);
    // Head and body together make exactly 131072 bytes, the boundary case: the buffer must grow by
    // 10240, to 141312, although the packet would just fit.
    std::string body(131072 - 20, 'x');
    peer.Write(Packet(1043, 7, 16, body));
    ASSERT_TRUE(PumpUntil([&] { return Events() == 1; }));
    EXPECT_EQ(net->Capacity(), 141312);
    EXPECT_EQ(owner->All()[0].body.size(), body.size());
}

TEST_F(NetLinkTest, OversizedBodyIsFramingErrorAndDropsLink) {
    // The second length is negative when read as a signed 32-bit number, so a check against the
    // upper limit alone would let it through.
    const struct { const char* name; uint32_t len; } cases[] = {
        {"over the limit", 1024001}, {"negative", 0x80000000u}};
    for (const auto& c : cases) {
        // Does nothing on the first pass. On the second it drops the old socket, so that Connect
        // accepts the new connection of the same link object.
        peer.Close();
        Connect();
        // No body follows, so the link must fail on the head alone instead of waiting for the
        // announced bytes.
        peer.Write(Packet(1043, 7, 16, "", c.len));
        ASSERT_TRUE(PumpUntil([&] { return !owner->Of(E_NET_ON_DISCONNCET).empty(); })) << c.name;
        EXPECT_EQ(owner->Of(E_NET_ON_PTL_ERROR).size(), 1u) << c.name;
        EXPECT_EQ(owner->Of(E_NET_ON_DISCONNCET)[0].param1, ENET_READ_FAILED) << c.name;
        EXPECT_EQ(nettest::Object<CNet>(link)->State(), CNet::STATE_CLOSED) << c.name;
        owner->Clear();
    }
}

TEST_F(NetLinkTest, PeerCloseReportsReadFailure) {
    Connect();
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(E_NET_ON_DISCONNCET).empty(); }));
    Got d = owner->Of(E_NET_ON_DISCONNCET)[0];
    EXPECT_EQ(d.param1, 3);
    // No request asked for this close, so there is no sequence to echo.
    EXPECT_EQ(d.seq, -1);
}

TEST_F(NetLinkTest, CloseAndSendWithoutConnection) {
    Connect();
    XBASIC::PostNew(link, E_NET_DISCONNECT, 0, 0, 0, nullptr, nullptr, 40, 0, owner->GetHandle());
    // Queued behind the first close, this one finds nothing left to close, yet it still gets an
    // answer under its own sequence.
    XBASIC::PostNew(link, E_NET_DISCONNECT, 0, 0, 0, nullptr, nullptr, 48, 0, owner->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return owner->Of(E_NET_ON_DISCONNCET).size() >= 2; }));
    auto d = owner->Of(E_NET_ON_DISCONNCET);
    EXPECT_EQ(d[0].param1, 0);
    EXPECT_EQ(d[0].seq, 40);
    EXPECT_EQ(d[1].param1, ENET_NO_CONNECTION);
    EXPECT_EQ(d[1].seq, 48);

    owner->Clear();
    unsigned char raw[20] = {0xFF, 1};
    XBASIC::PostNew(link, E_NET_SEND_PACKET, 0, 1000, 0, nullptr, new XData(raw, 20), 56, 0, owner->GetHandle());
    // A failed send gives two events: an answer carrying the request's sequence and a disconnect.
    // Waiting for the disconnect and then requiring the answer also checks that the answer is
    // there by then.
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(E_NET_ON_DISCONNCET).empty(); }));
    auto failed = owner->Of(E_NET_ON_RECV_DATA);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].param1, ENET_SEND_FAILED);
    EXPECT_EQ(failed[0].seq, 56);
    EXPECT_EQ(owner->Of(E_NET_ON_DISCONNCET)[0].param1, ENET_SEND_FAILED);
}

TEST(NetLinkConnect, RefusedConnectReportsNine) {
    nettest::VirtualRuntime rt;
    int port;
    {
        RawPeer gone;  // a port that was just free again
        port = gone.port;
    }
    auto* owner = new nettest::Recorder();
    int link = CreateNet(ENET_LINK_TCP, "127.0.0.1", port);
    XBASIC::PostNew(link, E_NET_CONNECT, 0, 1000, 0, nullptr, nullptr, 24, 0, owner->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(E_NET_ON_CONNECT).empty(); }));
    EXPECT_EQ(owner->Of(E_NET_ON_CONNECT)[0].param1, ENET_CONNECT_FAILED);
    EXPECT_EQ(owner->Of(E_NET_ON_CONNECT)[0].seq, 24);
    // An unknown link type yields handle 0, the value the fixture's SetUp treats as failure.
    EXPECT_EQ(CreateNet(7, "x", 1), 0);
    XBASIC::DestroyObject(link);
    XBASIC::DestroyObject(owner->GetHandle());
}

} // namespace
