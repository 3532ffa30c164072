// One connection's steps on datagrams from the network, in virtual time: the server's
// answers (public address, introduction, callee information) and the peer's or relay's
// datagrams (probes, heart-beats, relay registration, data slices, park, wake, close).
// Input: one control byte (bit 0 callee, bit 1 relay instead of punching, bit 2 a relay is
// known), then records of one sender byte (bit 0: 0 server, 1 peer), a 2-byte
// little-endian length and the datagram. One record goes out per step of the clock, to the
// address the connection's own datagrams came from; the server's answers get the
// connection's number (it is random) where the server would put it. Nothing may crash,
// hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "only_loopback.h"
#include "raw_udp.h"
#include "step_clock.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.71.1";
const char* kPeerIp = "127.0.71.2";
constexpr int kId = 7100;  // one id for every run: the manager's table holds the latest only

void OnConnected(int) {}
void OnClosed(int, int) {}
void OnRecv(int, const void*, unsigned) {}

struct Env {
    bool isolated = OnlyLoopback();
    RawUdp server{kServerIp, 8765};
    RawUdp peer{kPeerIp};
    Env() {
        if (!isolated) std::fprintf(stderr, "jxnat_connect_fuzz: other interfaces than loopback here; nothing run\n");
        TheClock().Install();
    }
};

struct Record {
    bool fromPeer;
    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Env* env = new Env();
    if (size < 1 || size > 16384 || !env->isolated || !env->server.ok || !env->peer.ok) return 0;
    const uint8_t ctl = data[0];
    std::vector<Record> records;
    for (size_t pos = 1; pos + 3 <= size && records.size() < 64;) {
        const bool fromPeer = data[pos] & 1;
        size_t len = (size_t)data[pos + 1] | ((size_t)data[pos + 2] << 8);
        pos += 3;
        if (len > size - pos) len = size - pos;
        records.push_back({fromPeer, std::vector<uint8_t>(data + pos, data + pos + len)});
        pos += len;
    }

    static const NatCallbacks cbs{OnConnected, OnClosed, OnRecv, nullptr, nullptr, nullptr};
    auto conn = std::make_shared<CPeerConnect>(kId, (ctl & 1) ? 1 : 0, kServerIp, 8765, &cbs, 1000);
    PeerInfo info;
    info.otherConnNo = 900;
    info.publicIp = kPeerIp;
    info.publicPort = env->peer.Port();
    if (ctl & 4) {
        info.relayIp = kPeerIp;
        info.relayPort = env->peer.Port();
    }
    conn->SetPeerInfo(info);
    CConnectManager::Instance().AddConnection(conn);

    size_t next = 0;
    uint32_t connNo = 0;
    sockaddr_in connAddr{};
    TheClock().SetStepHook([&] {
        std::vector<uint8_t> d;
        sockaddr_in from{};
        while (env->server.Recv(&d, &from)) {
            connAddr = from;
            if (d.size() >= 8 && GetLe32(d.data()) == CONNECT_REQ) connNo = GetLe32(d.data() + 4);
        }
        while (env->peer.Recv(&d, &from)) connAddr = from;
        if (connAddr.sin_port == 0 || next >= records.size()) return;
        Record& r = records[next++];
        if (!r.fromPeer && r.bytes.size() >= 8 && GetLe32(r.bytes.data()) == CONNECT_RSP)
            PutLe32(r.bytes.data() + 4, connNo);
        if (!r.fromPeer && r.bytes.size() >= 332 && GetLe32(r.bytes.data()) == CONNECT_REQ)
            PutLe32(r.bytes.data() + 328, connNo);
        (r.fromPeer ? env->peer : env->server).Send(r.bytes, connAddr);
    });
    if (conn->SetInfo("fz-own", "fz-dest", (ctl & 2) ? 1 : 0) == 0) {
        TheClock().RunUntil([&] { return next >= records.size() || conn->GetState() == kStateClosed; }, 20000);
        TheClock().Advance(500);
        conn->RequestClose();
        TheClock().RunUntil([&] { return conn->ThreadEnded(); }, 60000);
    }
    TheClock().SetStepHook(nullptr);
    return 0;
}
