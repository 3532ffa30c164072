// A client and a device-mode peer process through the fake relay, which loses 5 % of the
// datagrams on a seeded schedule (hand-shake included): both ends must report the
// connection and every message must come back once, in order, intact.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeP2PServer.h"
#include "child_proc.h"
#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"
#include "XsDeadline.h"

namespace {

const char* kServerIp = "127.0.69.1";

std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::vector<uint8_t>> g_inbox;
void OnRecv(int, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_lock);
  g_inbox.emplace_back((const uint8_t*)d, (const uint8_t*)d + n);
  g_cv.notify_all();
}

bool SendWhole(int id, const std::vector<uint8_t>& m) {
  auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
  while (std::chrono::steady_clock::now() < end) {
    int r = vv_nat_safe_send(id, m.data(), (int)m.size(), 1, 1);
    if (r == (int)m.size()) return true;
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

struct Quiet : ::testing::Environment {
  void SetUp() override { jxnat::jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0); }
};
const auto* kQuiet = ::testing::AddGlobalTestEnvironment(new Quiet);

}  // namespace

TEST(LossyRelay, BothEndsConnectAndEveryMessageComesBackAtFivePercentLoss) {
  // Seed 61 is the schedule on which the device end once never connected. (Many seeds
  // and loss levels run against the in-memory channel of the unit tests.)
  for (uint32_t seed : {61u}) {
    SCOPED_TRACE(seed);
    fakep2p::Options opt;
    opt.ips = {kServerIp};
    opt.relayIp = kServerIp;
    opt.relayPort = 9169;
    opt.forceRelay = true;
    opt.relayLoss = 0.05;
    opt.relayDelayMs = 5;
    opt.relaySeed = seed;
    fakep2p::FakeP2PServer server(opt);
    ASSERT_TRUE(server.Start());
    const std::string uuid = "lossdev69" + std::to_string(seed);
    ChildProc device;
    ASSERT_TRUE(device.Start({JXNAT_PEER_BIN, "device", "--server", kServerIp, "--uuid", uuid}));
    ASSERT_NE(device.WaitLine("READY", 15000), "") << "; it printed:" << device.Tail();
    NatCallbacks cbs{nullptr, nullptr, OnRecv, nullptr, nullptr, nullptr};
    ASSERT_EQ(vv_nat_init(kServerIp, 8765, nullptr, 0, &cbs, 2), 1);
    vv_nat_set_slice_size(1000);
    vv_nat_set_cache_enable(0);
    int id = vv_nat_connect(uuid.c_str(), 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(vv_nat_get_connect_type(id, nullptr), 1) << "through the relay";
    EXPECT_NE(device.WaitLine("CONNECTED", 3000), "") << "the device end must report the connection" << "; it printed:" << device.Tail();

    std::vector<std::vector<uint8_t>> sent(200);
    for (size_t k = 0; k < sent.size(); ++k) {
      sent[k].resize(1 + (k * 137) % 3000);
      for (size_t i = 0; i < sent[k].size(); ++i) sent[k][i] = (uint8_t)(i * 31 + k);
      ASSERT_TRUE(SendWhole(id, sent[k])) << k;
    }
    size_t got = 0;
    {
      std::unique_lock<std::mutex> g(g_lock);
      while (got < sent.size()) {
        if (!g_cv.wait_for(g, xs::Deadline(std::chrono::seconds(5)), [] { return !g_inbox.empty(); })) break;
        auto m = std::move(g_inbox.front());
        g_inbox.pop_front();
        ASSERT_EQ(m, sent[got]) << "message " << got;
        ++got;
      }
    }
    EXPECT_EQ(got, sent.size()) << "lost " << sent.size() - got << " messages";
    vv_nat_close(id);
    vv_nat_uninit();
    device.Terminate();
    std::lock_guard<std::mutex> g(g_lock);
    g_inbox.clear();
  }
}
