// The vv_nat_ API against the fake P2P server and a device-mode instance of the library
// in another process, on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeP2PServer.h"
#include "child_proc.h"
#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"
#include "nat/ConnectManager.h"
#include "support/JxTime.h"
#include "XsDeadline.h"

namespace {

// Loopback address of this suite's fake server, so parallel suites never share ports.
const char* kServerIp = "127.0.62.1";
const char* kServer2Ip = "127.0.62.2";
const char* kDeadServerIp = "127.0.62.9";
const char* kDeviceUuid = "devpeer62a0001";

// Guards the three records below, which the callbacks fill and the tests read. Only the inbox is
// ever cleared; the id lists keep growing, so tests look at their last entry.
std::mutex g_lock;
std::condition_variable g_cv;
std::vector<int> g_connected, g_closed;
std::deque<std::vector<uint8_t>> g_inbox;

void OnConnected(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  g_connected.push_back(id);
  g_cv.notify_all();
}
void OnClosed(int id, int reason) {
  std::lock_guard<std::mutex> g(g_lock);
  EXPECT_EQ(reason, 1);
  g_closed.push_back(id);
  g_cv.notify_all();
}
void OnRecv(int, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_lock);
  // Copies the bytes so that the test can compare them after the callback has returned.
  g_inbox.emplace_back((const uint8_t*)d, (const uint8_t*)d + n);
  g_cv.notify_all();
}
const NatCallbacks kCbs{OnConnected, OnClosed, OnRecv, nullptr, nullptr, nullptr};

// Runs the predicate with g_lock held, so it may read the records but must not lock again. It is
// checked before the first wait, so an event that has already arrived counts.
template <class Pred>
bool WaitFor(Pred p, int ms) {
  std::unique_lock<std::mutex> g(g_lock);
  return g_cv.wait_for(g, xs::Deadline(std::chrono::milliseconds(ms)), p);
}

std::string LastError(int lang = 0) {
  char buf[128] = {};
  vv_nat_get_last_error(buf, sizeof buf, lang);
  return buf;
}

struct Quiet : ::testing::Environment {
  void SetUp() override { jxnat::jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0); }
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* kQuiet = ::testing::AddGlobalTestEnvironment(new Quiet);

}  // namespace

TEST(NatApi, InitRejectsBadArgumentsWithTheirCodes) {
  struct Case {
    const char* ip;
    unsigned short port;
    int expect;
    const char* text;
  } cases[] = {
      {nullptr, 8765, -2, "the serveraddr is null!"},
      {"0.1.2.3", 8765, -3, "the serveraddr is invalid!"},
      {"255.1.2.3", 8765, -3, "the serveraddr is invalid!"},
      {"1.2.3", 8765, -3, "the serveraddr is invalid!"},
      {"1.2.3.4.5", 8765, -3, "the serveraddr is invalid!"},
      {"300.1.1.1", 8765, -3, "the serveraddr is invalid!"},
      {"example.com", 8765, -3, "the serveraddr is invalid!"},
      {"127.0.62.1", 1234, -4, "the udp port is not 8765!"},
      {"127.0.62.1", 8766, -4, "the udp port is not 8765!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vv_nat_init(c.ip, c.port, nullptr, 0, &kCbs, 2), c.expect) << (c.ip ? c.ip : "null");
    EXPECT_EQ(LastError(), c.text);
  }
  // The last table row left its port error behind; language 1 returns that same error in Chinese.
  EXPECT_EQ(LastError(1), "端口不是8765");
  char small[16];
  EXPECT_EQ(vv_nat_get_last_error(small, sizeof small, 0), 0);
  // The expected text has 15 characters including its trailing space, so with the terminator it
  // fills the 16 bytes exactly.
  EXPECT_EQ(std::string(small), "size must more ");
}

// Needs a library that is not running, which holds after the test above because each of its init
// calls is refused.
TEST(NatApi, CallsBeforeStartFailCleanly) {
  EXPECT_EQ(vv_nat_uninit(), -1);
  EXPECT_EQ(vv_nat_get_server_status(), -1);
  EXPECT_EQ(vv_nat_connect("whatever", 0), -1);
  EXPECT_EQ(LastError(), "the device is offline");
  // Before a start these calls by id return 0. Once the library runs, an unknown id gives -1
  // instead, as ConnectSendParkAndWake checks.
  EXPECT_EQ(vv_nat_close(100), 0);
  EXPECT_EQ(vv_nat_safe_send(100, "x", 1, 1, 1), 0);
  EXPECT_EQ(vv_nat_get_connect_type(100, nullptr), 0);
  EXPECT_EQ(vv_nat_get_uuids_info(1, nullptr, nullptr, 0), -1);
  NatUuidQuery q{};
  q.count = 33;
  EXPECT_EQ(vv_nat_get_uuids_info(1, &q, nullptr, 0), -1);
  NatUuidRegister r{};
  r.count = 33;
  EXPECT_EQ(vv_nat_set_uuids_register_info(&r), -1);
  EXPECT_EQ(vv_nat_set_uuids_register_info(nullptr), -1);
}

namespace {
// A clock that moves only when somebody sleeps on it. Sleep adds the whole wait to the counter at
// once, then really pauses 200 microseconds so that other threads get a turn. Threads sleeping at
// the same time each add their own wait. Wall time is a fixed base plus the same counter, so both
// readings advance together.
struct VirtualClock {
  static uint64_t Mono(void* c) { return static_cast<VirtualClock*>(c)->now.load(); }
  static uint64_t Wall(void* c) { return 1700000000000ull + static_cast<VirtualClock*>(c)->now.load(); }
  static void Sleep(void* c, uint32_t ms) {
    static_cast<VirtualClock*>(c)->now.fetch_add(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::atomic<uint64_t> now{1000};
  jxnat::JxClock clock{Mono, Wall, Sleep, this};
};
}  // namespace

TEST(NatApi, NoServerListWithinSixSecondsIsMinus9InVirtualTime) {
  static VirtualClock vc;  // outlives any library thread that might still read it
  // Installed before init so that its wait is counted in virtual time, and taken out before the
  // checks so that later tests run on the real clock.
  jxnat::SetClock(&vc.clock);
  auto t0 = std::chrono::steady_clock::now();
  int r = vv_nat_init(kDeadServerIp, 8765, nullptr, 0, &kCbs, 2);
  jxnat::SetClock(nullptr);
  EXPECT_EQ(r, -9);
  EXPECT_EQ(LastError(), "query the server list time out");
  // The counter starts at 1000, so 7000 to 7199 passes: the full six seconds and less than 200 ms
  // on top.
  EXPECT_GE(vc.now.load(), 1000u + 6000u);
  EXPECT_LT(vc.now.load(), 1000u + 6200u);
  // Six seconds of virtual time, not of real time (a loaded machine may take a few).
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(vv_nat_get_server_status(), -1);
}

TEST(NatApi, RandomUuidNamesTheClientKind) {
  char buf[100];
  // A size of 99 is refused while 100 is accepted below, so callers need a buffer of at least 100
  // bytes.
  EXPECT_EQ(jxnat::CConnectManager::GetRanduuid(buf, 99, 2), -1);
  struct {
    int kind;
    const char* name;
  } kinds[] = {{0, "DevClient"}, {1, "IEClient"}, {2, "PhoneClient"}, {7, "DevClient"}};
  for (auto k : kinds) {
    ASSERT_EQ(jxnat::CConnectManager::GetRanduuid(buf, 100, k.kind), 0);
    EXPECT_EQ(std::string(buf).rfind(std::string("!zqnatuuid-") + k.name + "-", 0), 0u) << buf;
  }
}

// One fake server and one device process serve all tests of this fixture. The library in this
// process is not started here: the first test starts it, and the others do so only if it is not
// already running.
class NatPeerFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fakep2p::Options opt;
    opt.ips = {kServerIp, kServer2Ip};
    opt.serverList = {kServerIp, kServer2Ip};
    opt.relayIp = kServerIp;
    opt.relayPort = 9162;
    opt.limitWord = 0x12345678;
    server_ = new fakep2p::FakeP2PServer(opt);
    // The server has to listen before the device starts, because the device registers with it and
    // prints READY only afterwards.
    ASSERT_TRUE(server_->Start());
    device_ = new ChildProc;
    ASSERT_TRUE(device_->Start({JXNAT_PEER_BIN, "device", "--server", kServerIp, "--uuid", kDeviceUuid}));
    ASSERT_NE(device_->WaitLine("READY", 15000), "") << "device peer did not register" << "; it printed:" << device_->Tail();
  }
  static void TearDownTestSuite() {
    // The library and the device both talk to the fake server, so they end before it is deleted.
    // The result is ignored because the last test may already have stopped the library.
    vv_nat_uninit();
    if (device_) device_->Terminate();
    delete device_;
    device_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  static fakep2p::FakeP2PServer* server_;
  static ChildProc* device_;
};
fakep2p::FakeP2PServer* NatPeerFlow::server_ = nullptr;
ChildProc* NatPeerFlow::device_ = nullptr;

TEST_F(NatPeerFlow, ConnectSendParkAndWake) {
  // Port 8000 is accepted as well as 8765, unlike 1234 and 8766, which give -4 above.
  ASSERT_EQ(vv_nat_init(kServerIp, 8000, nullptr, 0, &kCbs, 2), 1);
  EXPECT_EQ(LastError(), "everything is ok!");
  EXPECT_EQ(vv_nat_init(kServerIp, 8765, nullptr, 0, &kCbs, 2), -1);  // already started
  EXPECT_EQ(vv_nat_get_server_status(), 1);
  // Two servers in the list: the NAT test runs; loopback answers from the other address.
  EXPECT_EQ(jxnat::CConnectManager::Instance().NatType(), 1);
  vv_nat_set_cache_enable(1);
  vv_nat_set_slice_size(1000);
  EXPECT_EQ(server_->Registered(kDeviceUuid) > 0, true);

  // Batch online query: the device is online, the other uuid offline.
  NatUuidQuery q{};
  q.count = 2;
  strcpy(q.uuid[0], kDeviceUuid);
  strcpy(q.uuid[1], "nosuchdevice62");
  // Static so that the lambda can reach it without a capture and still convert to a plain function
  // pointer. It is read without a lock right after the call, so the test expects both answers to
  // be delivered before the call returns.
  static std::vector<std::pair<std::string, int>> answers;
  answers.clear();
  ASSERT_EQ(vv_nat_get_uuids_info(2, &q, [](const char* u, int online, int user) {
              EXPECT_EQ(user, 77);
              answers.emplace_back(u, online);
            }, 77), 0);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(q.answered[0], 1);
  // The offline uuid gets a callback too, with online 0, but its answered flag stays 0. The flag
  // therefore does not count callbacks.
  EXPECT_EQ(q.answered[1], 0);
  for (auto& a : answers) EXPECT_EQ(a.second, a.first == kDeviceUuid ? 1 : 0);

  // Remembers how much the device has printed, so that the wait below cannot be met by a CONNECTED
  // line from before this connect.
  size_t lines = device_->LineCount();
  int id = vv_nat_connect(kDeviceUuid, 0);
  ASSERT_GE(id, 100) << LastError();
  EXPECT_EQ(LastError(), "everything is ok!");
  {
    auto c = jxnat::CConnectManager::Instance().Find(id);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->EventsRegistered()) << "handed over registered: data queued at once leaves at once";
  }
  EXPECT_NE(device_->WaitLine("CONNECTED", 5000, lines), "") << "callee's connect callback" << "; it printed:" << device_->Tail();
  ASSERT_TRUE(WaitFor([&] { return !g_connected.empty() && g_connected.back() == id; }, 20000));
  EXPECT_EQ(vv_nat_get_connect_type(id, nullptr), 0);  // punched directly

  std::vector<uint8_t> msg(40 * 1024);
  // The pattern repeats every 256 bytes, which does not divide the slice size of 1000, so
  // neighbouring slices differ and a swap would show: byte 0 is 5, byte 1000 is 13005 mod 256 =
  // 205.
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = (uint8_t)(i * 13 + 5);
  ASSERT_EQ(vv_nat_safe_send(id, msg.data(), (int)msg.size(), 1, 1), (int)msg.size());
  ASSERT_TRUE(WaitFor([] { return !g_inbox.empty(); }, 20000)) << "no echo";
  {
    std::lock_guard<std::mutex> g(g_lock);
    EXPECT_EQ(g_inbox.front(), msg);  // the device echoes what it received whole
    // Emptied so that the wait for the second echo cannot succeed on this one.
    g_inbox.clear();
  }
  // The 40960 bytes above were taken whole; 33 more are refused with -1, not sent in part.
  EXPECT_EQ(vv_nat_safe_send(id, msg.data(), 40993, 1, 1), -1);
  EXPECT_EQ(vv_nat_safe_send(id + 1000, msg.data(), 10, 1, 1), -1);
  EXPECT_EQ(vv_nat_close(id + 1000), -1);

  // Close with caching on: both ends park, the callee reports its close.
  lines = device_->LineCount();
  ASSERT_EQ(vv_nat_close(id), 0);
  ASSERT_TRUE(WaitFor([&] { return !g_closed.empty() && g_closed.back() == id; }, 20000));
  EXPECT_NE(device_->WaitLine("CLOSED", 5000, lines), "") << "; it printed:" << device_->Tail();
  // Parked: the manager knows the connection under its new id (-1 names an unknown one).
  ASSERT_TRUE(WaitFor([&] { return vv_nat_get_connect_type(id + 0x10000, nullptr) != -1; }, 20000))
      << "the parked connection never took its new id";
  EXPECT_EQ(vv_nat_safe_send(id + 0x10000, msg.data(), 10, 1, 1), -1);  // parked: not connected

  // The next connect to the same uuid wakes the parked connection.
  int requestsBefore = server_->ConnectRequests();
  lines = device_->LineCount();
  int id2 = vv_nat_connect(kDeviceUuid, 0);
  // Waking keeps the id given at parking: a connection that began as 100 comes back as 65636.
  EXPECT_EQ(id2, id + 0x10000);
  EXPECT_EQ(server_->ConnectRequests(), requestsBefore);  // no new introduction
  EXPECT_NE(device_->WaitLine("CONNECTED", 5000, lines), "") << "; it printed:" << device_->Tail();
  // The woken id differs from the first one, so the earlier connect's entry cannot satisfy this
  // wait, and that entry also guarantees that back() has something to return.
  ASSERT_TRUE(WaitFor([&] { return g_connected.back() == id2; }, 20000));
  std::vector<uint8_t> small(3000, 0x5A);
  ASSERT_EQ(vv_nat_safe_send(id2, small.data(), (int)small.size(), 1, 1), 3000);
  ASSERT_TRUE(WaitFor([] { return !g_inbox.empty(); }, 20000)) << "no echo after wake-up";
  {
    std::lock_guard<std::mutex> g(g_lock);
    EXPECT_EQ(g_inbox.front(), small);
    g_inbox.clear();
  }

  // Without caching the close ends the connection for good.
  vv_nat_set_cache_enable(0);
  lines = device_->LineCount();
  ASSERT_EQ(vv_nat_close(id2), 0);
  ASSERT_TRUE(WaitFor([&] { return g_closed.back() == id2; }, 20000));
  EXPECT_NE(device_->WaitLine("CLOSED", 5000, lines), "") << "; it printed:" << device_->Tail();
  vv_nat_set_cache_enable(1);
}

TEST_F(NatPeerFlow, OfflineUuidFailsInPublicAddressPhase) {
  if (vv_nat_get_server_status() != 1) {
    ASSERT_EQ(vv_nat_init(kServerIp, 8765, nullptr, 0, &kCbs, 2), 1);
  }
  int r = vv_nat_connect("offlinedev62", 0);
  // Here 0 is a failure too: the address lookup ran out of time, and successful ids are 100 or
  // more.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(LastError(), "query wan IP time out!");
  NatServerAddr a{};
  ASSERT_TRUE(jxnat::CConnectManager::Instance().GetCachedAddr("offlinedev62", &a));
  // The failed lookup leaves a cache entry without an address, marked by port 0 and NAT type -1.
  EXPECT_EQ(a.port, 0);
  EXPECT_EQ(a.natType, -1);
  // A register record replaces the empty entry.
  NatUuidRegister reg{};
  reg.count = 1;
  strcpy(reg.uuid[0], "offlinedev62");
  reg.valid[0] = 1;
  strcpy(reg.serverIp[0], kServerIp);
  reg.serverPort[0] = 8765;
  reg.natType[0] = 3;
  ASSERT_EQ(vv_nat_set_uuids_register_info(&reg), 0);
  ASSERT_TRUE(jxnat::CConnectManager::Instance().GetCachedAddr("offlinedev62", &a));
  EXPECT_EQ(a.port, 8765);
  EXPECT_EQ(a.natType, 3);
  // The server does not know it: the request is refused (-1 -> -101) and the entry dropped.
  EXPECT_EQ(vv_nat_connect("offlinedev62", 0), -1);
  EXPECT_EQ(LastError(), "the device is offline");
  EXPECT_FALSE(jxnat::CConnectManager::Instance().GetCachedAddr("offlinedev62", &a));
}

TEST_F(NatPeerFlow, UninitWaitsAndAllowsANewStart) {
  if (vv_nat_get_server_status() != 1) {
    ASSERT_EQ(vv_nat_init(kServerIp, 8765, nullptr, 0, &kCbs, 2), 1);
  }
  // Stopping a running library gives 0, while stopping one that never started gives -1.
  EXPECT_EQ(vv_nat_uninit(), 0);
  EXPECT_EQ(vv_nat_get_server_status(), -1);
  EXPECT_EQ(vv_nat_init(kServerIp, 8765, nullptr, 0, &kCbs, 1), 1);
  // No uuid was passed, so one was generated for kind 1. Its lead "!zqnatuuid-" is 11 characters
  // long, which puts the kind name at index 11.
  EXPECT_EQ(jxnat::CConnectManager::Instance().OwnUuid().find("IEClient"), 11u);
  EXPECT_EQ(vv_nat_uninit(), 0);
}
