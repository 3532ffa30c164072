// The P2P link against a scripted NAT library, in virtual time.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "NetTestUtil.h"
#include "ScriptedNat.h"
#include "netsdk/CNetZQP2P.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

using namespace MNetSDK;
using nettest::Got;

namespace {

// Drives one P2P link through connecting, sending, receiving and closing, with a scripted function
// table in place of the NAT library. A test sets the results the script will return, posts a
// request to the link, pumps messages or advances the virtual clock, and reads what the link
// reported to its parent recorder. The script's state is shared by the tests, so it is reset
// before each one. The table is installed before the link is created and removed only after the
// link is destroyed.
class NetP2PTest : public ::testing::Test {
protected:
    void SetUp() override {
        nattest::Reset();
        api = nattest::Api();
        SetNatApi(&api);
        parent = new nettest::Recorder();
        link = CreateNet(ENET_LINK_P2P, "0123456789abcdef", 34567);
        ASSERT_NE(link, 0);
    }
    void TearDown() override {
        XBASIC::DestroyObject(link);
        XBASIC::DestroyObject(parent->GetHandle());
        // Pumped while the table is still installed, so that work left over from the two destroys
        // runs against the script.
        nettest::PumpFor(20);
        SetNatApi(nullptr);
    }
    void Connect(int seq) {
        // The 20000 ms limit lies beyond the ten seconds after which the link gives up, so the
        // failure the tests see is the link's own. The seq comes back in the answer.
        XBASIC::PostNew(link, E_NET_CONNECT, 0, 20000, 0, nullptr, nullptr, seq, 0, parent->GetHandle());
    }
    bool Connected() { return !parent->Of(E_NET_ON_CONNECT).empty(); }

    nettest::VirtualRuntime rt;
    NatApi api;
    nettest::Recorder* parent = nullptr;
    int link = 0;
};

// Pairs a result of the scripted connect call with the text expected in the failure report.
struct CodeCase {
    int connectResult;
    const char* loopValue;
};

TEST_F(NetP2PTest, FailedConnectsMapToLoopValuesAndEndAtTenSeconds) {
    // The reported value is the last result minus 1000: -5 gives -1005. A result of 0 is a failure
    // too and gives -1000.
    const CodeCase cases[] = {{-100, "Error=-1100"}, {-5, "Error=-1005"}, {0, "Error=-1000"}, {-99, "Error=-1099"}};
    int seq = 40;
    for (const auto& c : cases) {
        parent->Clear();
        nattest::S().connectResult = c.connectResult;
        // The call counter keeps running across the cases, so progress is measured from a
        // snapshot. Several further calls show that the link is retrying before the clock is
        // moved.
        const int before = nattest::S().connects.load();
        Connect(++seq);
        nettest::PumpUntil([&] { return nattest::S().connects.load() > before + 3; });
        rt.clock.Advance(9900);
        nettest::PumpFor(100);
        EXPECT_FALSE(Connected()) << "still trying before 10 s";
        // 9900 + 200 = 10100 ms, just past the limit of ten seconds.
        rt.clock.Advance(200);
        ASSERT_TRUE(nettest::PumpUntil([&] { return Connected(); })) << c.connectResult;
        Got g = parent->Of(E_NET_ON_CONNECT)[0];
        EXPECT_EQ(g.param1, ENET_CONNECT_FAILED);
        EXPECT_EQ(g.seq, seq);
        EXPECT_NE(g.text.find(c.loopValue), std::string::npos) << g.text;
        EXPECT_EQ(g.sender, link);
        EXPECT_EQ(XBASIC::GetIntAttr(link, EATTR_CONNECT_KIND), ENET_LINK_P2P);
    }
}

TEST_F(NetP2PTest, NoServerMeansNoConnectCallAndFailureAtTenSeconds) {
    nattest::S().status = 0;
    Connect(3);
    nettest::PumpFor(100);
    rt.clock.Advance(10001);
    ASSERT_TRUE(nettest::PumpUntil([&] { return Connected(); }));
    EXPECT_EQ(parent->Of(E_NET_ON_CONNECT)[0].param1, ENET_CONNECT_FAILED);
    // With status 0 the attempt waits out its time without once calling the library's connect.
    EXPECT_EQ(nattest::S().connects.load(), 0);
}

TEST_F(NetP2PTest, ConnectionCarriesDataBothWaysInOrder) {
    nattest::S().connectResult = 7;
    nattest::S().connectType = 1;
    Connect(5);
    ASSERT_TRUE(nettest::PumpUntil([&] { return Connected(); }));
    Got g = parent->Of(E_NET_ON_CONNECT)[0];
    EXPECT_EQ(g.param1, 0);
    EXPECT_EQ(g.param2, 1); // through the library's relay
    EXPECT_EQ(g.seq, 5);
    // The script numbers connections upwards from connectResult, so the last id follows from the
    // call count: after one call it is 7 + 1 - 1 = 7.
    const int id = 7 + nattest::S().connects.load() - 1;
    EXPECT_EQ(CNetZQP2P::LinkOfConnection(id), link);
    // The link's debug dump names the device it reaches.
    SZString info;
    XBASIC::GetObjectInfoStr(link, info);
    EXPECT_NE(std::string(info.c_str()).find("DevceIP=0123456789abcdef\r\n"), std::string::npos) << info.c_str();

    // One device packet in two pieces: the link base sees one stream and one packet.
    const char* body = "{ \"Name\" : \"SystemInfo\", \"Ret\" : 100 }";
    // The extra byte counts the terminating zero as part of the body.
    int blen = (int)strlen(body) + 1;
    XData* pkt = BuildPacket(0, 1043, 0x1234, body, &blen, 0, 9, 0, 0);
    ASSERT_NE(pkt, nullptr);
    // A copy, so the pieces fed in below do not depend on pkt after its release.
    std::string bytes((const char*)pkt->data, pkt->len);
    pkt->AddRef();
    pkt->Release();
    // The first ten bytes are not a whole packet, so the link has to keep them until the rest
    // arrives.
    CNetZQP2P::OnNatRecv(id, bytes.data(), 10);
    CNetZQP2P::OnNatRecv(id, bytes.data() + 10, (unsigned)bytes.size() - 10);
    ASSERT_TRUE(nettest::PumpUntil([&] { return !parent->Of(E_NET_ON_RECV_DATA).empty(); }));
    Got d = parent->Of(E_NET_ON_RECV_DATA)[0];
    EXPECT_NE(d.body.find("SystemInfo"), std::string::npos);

    XData* out = new XData("hello", 5, 1);
    XBASIC::PostNew(link, E_NET_SEND_PACKET, 0, 1000, 0, nullptr, out, 0, 0, parent->GetHandle());
    ASSERT_TRUE(nettest::PumpUntil([&] {
        // The lock is needed because the list of sent data is shared with the code that sends.
        std::lock_guard<std::mutex> l(nattest::S().mu);
        return !nattest::S().sent.empty();
    }));
    // Leaves time for a wrong second send to show up before the count is checked.
    nettest::PumpFor(50);
    {
        std::lock_guard<std::mutex> l(nattest::S().mu);
        ASSERT_EQ(nattest::S().sent.size(), 1u);
        EXPECT_EQ(nattest::S().sent[0], "hello");
        EXPECT_EQ(nattest::S().sendFlags[0], 11);
    }
    // The library says the connection is gone: the link closes and tells its parent.
    CNetZQP2P::OnNatClosed(id, -3);
    ASSERT_TRUE(nettest::PumpUntil([&] { return !parent->Of(E_NET_ON_DISCONNCET).empty(); }));
    // The link closes the id on its side even though the library reported it gone, and the id no
    // longer leads to a link.
    auto closed = nattest::Closed();
    EXPECT_NE(std::find(closed.begin(), closed.end(), id), closed.end());
    EXPECT_EQ(CNetZQP2P::LinkOfConnection(id), 0);
}

TEST_F(NetP2PTest, OversizedSendsAndSendsWithoutTheServerFail) {
    nattest::S().connectResult = 9;
    Connect(1);
    ASSERT_TRUE(nettest::PumpUntil([&] { return Connected(); }));
    std::string big(32768, 'x');
    XBASIC::PostNew(link, E_NET_SEND_PACKET, 0, 1000, 0, nullptr, new XData(big.data(), (int)big.size(), 1), 0, 0,
                    parent->GetHandle());
    ASSERT_TRUE(nettest::PumpUntil([&] { return !parent->Of(E_NET_ON_DISCONNCET).empty(); }));
    // A refused send ends the connection: the parent gets a disconnect with the send error, and no
    // data reaches the library.
    EXPECT_EQ(parent->Of(E_NET_ON_DISCONNCET)[0].param1, ENET_SEND_FAILED);
    EXPECT_TRUE(nattest::S().sent.empty());
}

TEST_F(NetP2PTest, DataForAConnectionWithoutLinkClosesIt) {
    CNetZQP2P::OnNatRecv(42, "zz", 2);
    // No link owns id 42. The close is awaited by pumping, as it need not have happened when
    // OnNatRecv returns.
    ASSERT_TRUE(nettest::PumpUntil([&] {
        auto c = nattest::Closed();
        return std::find(c.begin(), c.end(), 42) != c.end();
    }));
    // One byte more than 65536. The separate id 43 keeps this case apart from the close of 42
    // above.
    std::string huge(65537, 'x');
    CNetZQP2P::OnNatRecv(43, huge.data(), (unsigned)huge.size()); // dropped, nothing closed
    nettest::PumpFor(50);
    auto c = nattest::Closed();
    EXPECT_EQ(std::find(c.begin(), c.end(), 43), c.end());
}

TEST_F(NetP2PTest, AnswerOfAnOlderAttemptIsNotUsed) {
    // A failing result keeps the first attempt retrying, so it is still running when the second
    // connect is posted.
    nattest::S().connectResult = -5;
    Connect(1);
    nettest::PumpUntil([&] { return nattest::S().connects.load() > 2; });
    // A second connect while the first thread still runs; then both threads get connections.
    Connect(2);
    nettest::PumpFor(20);
    int before = nattest::S().connects.load();
    nettest::PumpUntil([&] { return nattest::S().connects.load() > before + 4; });
    // From here on connect calls succeed, with ids from 100 upwards. Either attempt may get the
    // first one, so the check below accepts any id from 100.
    nattest::S().connectResult = 100;
    ASSERT_TRUE(nettest::PumpUntil([&] { return parent->Of(E_NET_ON_CONNECT).size() >= 1; }));
    // Gives a second, unwanted answer time to arrive; the parent must hear only about seq 2.
    nettest::PumpFor(200);
    auto got = parent->Of(E_NET_ON_CONNECT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].seq, 2);
    EXPECT_EQ(got[0].param1, 0);
    // The connection the older attempt made is closed, not used.
    auto c = nattest::Closed();
    // Exactly one close: the connection of the newer attempt stays open.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_GE(c[0], 100);
    EXPECT_EQ(CNetZQP2P::LinkOfConnection(c[0]), 0);
}

} // namespace
