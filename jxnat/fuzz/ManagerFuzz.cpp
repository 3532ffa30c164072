// The connect manager on the server's datagrams, in virtual time on loopback: its start (the
// server list, the NAT type test's address, cone and port answers), a client's address
// queries for device ids, and a device's registration with the callers the server passes on.
// Input: one control byte (bit 0: device instead of client; bit 1: the client also connects
// to the first id it asked for), then records of one sender byte (which fake socket sends:
// 0 server list, 1 server, 2 id addresses, 3 NAT test's second port, 4 and 5 the two NAT test
// servers 127.0.72.1 and .2), a 2-byte little-endian length and the datagram. One record goes
// out per step of the clock, to the socket that last sent anything to a fake. Nothing may
// crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "jxprint/jxprint.h"
#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "only_loopback.h"
#include "raw_udp.h"
#include "step_clock.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.72.9";

void OnConnected(int) {}
void OnClosed(int, int) {}

struct Env {
    bool isolated = OnlyLoopback();
    // In the order of the records' sender byte.
    RawUdp fakes[6] = {RawUdp(kServerIp, kPortServerList), RawUdp(kServerIp, kPortServer),
                       RawUdp(kServerIp, kPortUuidAddr),   RawUdp(kServerIp, kPortNatTest2),
                       RawUdp("127.0.72.1", kPortServer),  RawUdp("127.0.72.2", kPortServer)};
    // Listens only: where the NAT test sends its cone and port requests.
    RawUdp natTest{kServerIp, kPortNatTest};
    bool ready = false;
    Env() {
        if (!isolated) std::fprintf(stderr, "jxnat_manager_fuzz: other interfaces than loopback here; nothing run\n");
        ready = isolated && natTest.ok;
        for (auto& f : fakes) ready = ready && f.ok;
        jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0);
    }
};

struct Record {
    int sender;
    std::vector<uint8_t> bytes;
};

// Connections the manager made for callers or for Connect are closed before it stops: ids
// are handed out in order from 100.
int g_nextId = 100;
void CloseConnections() {
    std::vector<std::shared_ptr<CPeerConnect>> open;
    for (int id = g_nextId; id < g_nextId + 64; id++)
        if (auto c = CConnectManager::Instance().Find(id)) {
            c->RequestClose();
            open.push_back(c);
            g_nextId = id + 1;
        }
    TheClock().RunUntil(
        [&] {
            for (auto& c : open)
                if (!c->ThreadEnded()) return false;
            return true;
        },
        60000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Env* env = new Env();
    if (size < 1 || size > 16384 || !env->ready) return 0;
    const uint8_t ctl = data[0];
    std::vector<Record> records;
    for (size_t pos = 1; pos + 3 <= size && records.size() < 64;) {
        const int sender = data[pos] % 6;
        size_t len = (size_t)data[pos + 1] | ((size_t)data[pos + 2] << 8);
        pos += 3;
        if (len > size - pos) len = size - pos;
        records.push_back({sender, std::vector<uint8_t>(data + pos, data + pos + len)});
        pos += len;
    }

    TheClock().Install();
    size_t next = 0;
    sockaddr_in last{};
    TheClock().SetStepHook([&] {
        std::vector<uint8_t> d;
        sockaddr_in from{};
        for (auto& f : env->fakes)
            while (f.Recv(&d, &from)) last = from;
        while (env->natTest.Recv(&d, &from)) last = from;
        if (last.sin_port == 0 || next >= records.size()) return;
        const Record& r = records[next++];
        env->fakes[r.sender].Send(r.bytes, last);
    });
    static const NatCallbacks cbs{OnConnected, OnClosed, nullptr, nullptr, nullptr, nullptr};
    CConnectManager& m = CConnectManager::Instance();
    const bool device = ctl & 1;
    if (m.Init(kServerIp, kPortServer, device ? "fz-device" : "", 0, &cbs, 0) == 1) {
        if (device) {
            TheClock().RunUntil([&] { return next >= records.size(); }, 40000);
        } else {
            NatUuidQuery q{};
            q.count = 2;
            std::strcpy(q.uuid[0], "fz-a");
            std::strcpy(q.uuid[1], "fz-b");
            m.GetUuidsInfo(1, &q, nullptr, 0);
            if (ctl & 2) m.Connect("fz-a");
            TheClock().RunUntil([&] { return next >= records.size(); }, 20000);
        }
        CloseConnections();
        TheClock().SetStepHook(nullptr);
        TheClock().FreeRun();
        m.UnInit();
    }
    TheClock().SetStepHook(nullptr);
    TheClock().FreeRun();
    return 0;
}
