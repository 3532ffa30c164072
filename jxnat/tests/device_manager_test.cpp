// The manager in device mode against the fake server, in virtual time: the registration
// cycle and its loss, and a relay that is full, for an outgoing and an incoming connection.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FakeP2PServer.h"
#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"
#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "raw_udp.h"
#include "step_clock.h"
#include "XsDeadline.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.66.1";
const char* kServer2Ip = "127.0.66.2";
const int kRelayPort = 9166;
const char* kDeviceUuid = "vtdevice66";

std::mutex g_lock;
std::vector<int> g_connected, g_closed;
void OnConnected(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  g_connected.push_back(id);
}
void OnClosed(int id, int) {
  std::lock_guard<std::mutex> g(g_lock);
  g_closed.push_back(id);
}
const NatCallbacks kCbs{OnConnected, OnClosed, nullptr, nullptr, nullptr, nullptr};
size_t Callbacks() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_connected.size() + g_closed.size();
}

std::string LastError() {
  char buf[128] = {};
  vv_nat_get_last_error(buf, sizeof buf, 0);
  return buf;
}

// A CONNECT_REQ as a peer of the test sends it to the server.
std::vector<uint8_t> ConnectReq(uint32_t connNo, const char* own, const std::string& dest, int port,
                                uint32_t otherNo) {
  std::vector<uint8_t> b(kConnectReqLen, 0);
  PutLe32(b.data(), CONNECT_REQ);
  PutLe32(b.data() + 4, connNo);
  PutText(b.data() + 8, 100, own);
  PutText(b.data() + 108, 96, dest.c_str());
  PutText(b.data() + 208, 16, "127.0.0.1");
  PutLe16(b.data() + 224, (uint16_t)port);
  PutLe16(b.data() + 226, (uint16_t)port);
  PutLe32(b.data() + 328, otherNo);
  PutLe32(b.data() + 356, 1);
  return b;
}

struct Quiet : ::testing::Environment {
  void SetUp() override { jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0); }
};
const auto* kQuiet = ::testing::AddGlobalTestEnvironment(new Quiet);

class DeviceManager : public ::testing::Test {
 protected:
  // The server's answers to everything sent so far are out before time moves on.
  static void WaitServer() {
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(2));
    while (!server_->Idle() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  static void SetUpTestSuite() {
    fakep2p::Options opt;
    opt.ips = {kServerIp, kServer2Ip};
    opt.relayIp = kServerIp;
    opt.relayPort = kRelayPort;
    opt.relayCapacity = 0;  // every relay registration is refused
    opt.forceRelay = true;  // symmetric NAT on both ends: connections skip punching
    server_ = new fakep2p::FakeP2PServer(opt);
    ASSERT_TRUE(server_->Start());
    TheClock().Install();
    TheClock().SetStepHook(WaitServer);
    init_ = vv_nat_init(kServerIp, 8765, kDeviceUuid, 0, &kCbs, 0);
  }
  static void TearDownTestSuite() {
    TheClock().FreeRun();
    vv_nat_uninit();
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    TheClock().Install();
    TheClock().SetStepHook(WaitServer);
    ASSERT_EQ(init_, 1);
    ASSERT_TRUE(TheClock().RunUntil([] { return vv_nat_get_server_status() == 1; }, 40000));
    EXPECT_EQ(CConnectManager::Instance().NatType(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(TheClock().Stalls(), 0);
    TheClock().SetStepHook(nullptr);
    TheClock().FreeRun();
  }
  static fakep2p::FakeP2PServer* server_;
  static int init_;
};
fakep2p::FakeP2PServer* DeviceManager::server_ = nullptr;
int DeviceManager::init_ = 0;

}  // namespace

TEST_F(DeviceManager, RegistersEvery30sAndLosesStatusAfterSevenUnansweredRounds) {
  StepClock& clk = TheClock();
  auto requests = [] { return server_->RegistrationRequests(); };

  // Answered: the device registers again 30 s after each registration.
  int n = requests();
  ASSERT_TRUE(clk.RunUntil([&] { return requests() == n + 1; }, 31000));
  uint64_t t1 = clk.Now();
  ASSERT_TRUE(clk.RunUntil([&] { return requests() == n + 2; }, 31000));
  EXPECT_GE(clk.Now() - t1, 30000u);
  EXPECT_LE(clk.Now() - t1, 30200u);
  EXPECT_EQ(vv_nat_get_server_status(), 1);

  // Unanswered: a new round every 600 turns; the status holds through six failed rounds
  // and drops when the seventh ends, and the attempts go on.
  server_->SetAnswerRegistration(false);
  n = requests();
  std::vector<uint64_t> sends;
  ASSERT_TRUE(clk.RunUntil([&] {
    if (requests() > n + (int)sends.size()) sends.push_back(clk.Now());
    return vv_nat_get_server_status() == 0;
  }, 9 * 31000));
  ASSERT_EQ(sends.size(), 8u);  // seven failed rounds and the start of the eighth
  for (size_t i = 1; i < sends.size(); ++i) {
    EXPECT_GE(sends[i] - sends[i - 1], 29900u) << i;
    EXPECT_LE(sends[i] - sends[i - 1], 30100u) << i;
  }
  EXPECT_EQ(clk.Now(), sends.back());
  EXPECT_EQ(vv_nat_connect("vtanyone66", 0), -1);
  EXPECT_EQ(LastError(), "the device is offline");

  // Answered again: the next round registers and the status returns.
  server_->SetAnswerRegistration(true);
  ASSERT_TRUE(clk.RunUntil([] { return vv_nat_get_server_status() == 1; }, 31000));
  EXPECT_GE(clk.Now() - sends.back(), 29900u);
  EXPECT_EQ(requests(), n + 9);
}

TEST_F(DeviceManager, FullRelayEndsAnOutgoingConnectWithMinus5) {
  StepClock& clk = TheClock();
  // The callee is played by the test: registered under its uuid, it answers the forwarded
  // request with its own, as a device does.
  RawUdp callee("127.0.0.1");
  ASSERT_TRUE(callee.ok);
  const char* kCallee = "vtcallee66";
  std::vector<uint8_t> reg(4 + strlen(kCallee) + 1 + 8, 0);
  PutLe32(reg.data(), UUIDREG_REQ);
  memcpy(reg.data() + 4, kCallee, strlen(kCallee) + 1);
  callee.SendTo(reg, kServerIp, 8765);
  int answered = 0;
  clk.SetStepHook([&] {
    WaitServer();
    std::vector<uint8_t> d;
    sockaddr_in from{};
    while (callee.Recv(&d, &from)) {
      if (d.size() < (size_t)kConnectReqRepeatLen || GetLe32(d.data()) != CONNECT_REQ) continue;
      if (GetLe32(d.data() + 328) != 0) continue;
      callee.SendTo(ConnectReq(6601, kCallee, FieldText(d.data() + 8, 100), callee.Port(), GetLe32(d.data() + 4)),
                    kServerIp, 8765);
      ++answered;
    }
    WaitServer();
  });
  ASSERT_TRUE(clk.RunUntil([&] { return server_->Registered(kCallee) == 1; }, 1000));

  int refusals = server_->RelayRefusals();
  int regs = server_->RelayRegistrations();
  EXPECT_EQ(vv_nat_connect(kCallee, 0), -5);
  EXPECT_EQ(LastError(), "the number of connection in the proxy is full !");
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(server_->RelayRefusals(), refusals + 1);

  // A refusal is final: no second registration, no callback, and the clean-up removes it.
  ASSERT_TRUE(clk.RunUntil([] { return CConnectManager::Instance().ConnectionCount() == 0; }, 15000));
  clk.Advance(10000);
  EXPECT_EQ(server_->RelayRefusals(), refusals + 1);
  EXPECT_EQ(server_->RelayRegistrations(), regs);
  EXPECT_EQ(Callbacks(), 0u);
}

TEST_F(DeviceManager, FullRelayEndsAnIncomingConnection) {
  StepClock& clk = TheClock();
  RawUdp caller("127.0.0.1");
  ASSERT_TRUE(caller.ok);
  int refusals = server_->RelayRefusals();
  caller.SendTo(ConnectReq(6602, "vtcaller66", kDeviceUuid, caller.Port(), 0), kServerIp, 8765);

  // The device's callee introduces itself back to the caller, then asks the relay once.
  ASSERT_TRUE(clk.RunUntil([&] { return server_->RelayRefusals() == refusals + 1; }, 10000));
  bool calleeRequest = false;
  std::vector<uint8_t> d;
  sockaddr_in from{};
  while (caller.Recv(&d, &from))
    if (d.size() >= (size_t)kConnectReqRepeatLen && GetLe32(d.data()) == CONNECT_REQ)
      calleeRequest = calleeRequest || GetLe32(d.data() + 328) == 6602;
  EXPECT_TRUE(calleeRequest);
  ASSERT_TRUE(clk.RunUntil([] { return CConnectManager::Instance().ConnectionCount() == 0; }, 15000));
  clk.Advance(10000);
  EXPECT_EQ(server_->RelayRefusals(), refusals + 1);
  EXPECT_EQ(Callbacks(), 0u);
  EXPECT_EQ(vv_nat_get_server_status(), 1);
}

TEST_F(DeviceManager, CallerIsServedWhileARegistrationGoesUnanswered) {
  StepClock& clk = TheClock();
  // A registration round starts and its answer never comes.
  server_->SetAnswerRegistration(false);
  int n = server_->RegistrationRequests();
  ASSERT_TRUE(clk.RunUntil([&] { return server_->RegistrationRequests() == n + 1; }, 31000));
  for (uint64_t late : {1000u, 10000u}) {  // within the round's reading window, and after it
    SCOPED_TRACE(late);
    clk.Advance(late);
    RawUdp caller("127.0.0.1");
    ASSERT_TRUE(caller.ok);
    const uint32_t no = 6700 + (uint32_t)late / 1000;
    caller.SendTo(ConnectReq(no, "vtcaller67", kDeviceUuid, caller.Port(), 0), kServerIp, 8765);
    // The server still knows the device and passes the caller on; the device's callee
    // introduces itself back within a few turns, not at the next registration.
    bool calleeRequest = false;
    ASSERT_TRUE(clk.RunUntil([&] {
      std::vector<uint8_t> d;
      sockaddr_in from{};
      while (caller.Recv(&d, &from))
        if (d.size() >= (size_t)kConnectReqRepeatLen && GetLe32(d.data()) == CONNECT_REQ)
          calleeRequest = calleeRequest || GetLe32(d.data() + 328) == no;
      return calleeRequest;
    }, 3000));
    ASSERT_TRUE(clk.RunUntil([] { return CConnectManager::Instance().ConnectionCount() == 0; }, 15000));
  }
  server_->SetAnswerRegistration(true);
  ASSERT_TRUE(clk.RunUntil([] { return vv_nat_get_server_status() == 1; }, 62000));
}
