// One callee connection driven by hand from raw loopback sockets playing the server and
// the caller: introduction, who may move the learned address, data, park and close.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jxprint/jxprint.h"
#include "jxsocket/UdpSender.h"
#include "nat/ConnectManager.h"
#include "nat/NatMessages.h"
#include "nat/PeerConnect.h"
#include "XsDeadline.h"

using namespace jxnat;

namespace {

const char* kServerIp = "127.0.64.1";

std::mutex g_lock;
std::vector<std::string> g_recv;
std::vector<int> g_connected, g_closed;
void OnConnected(int id) {
  std::lock_guard<std::mutex> g(g_lock);
  g_connected.push_back(id);
}
void OnClosed(int id, int) {
  std::lock_guard<std::mutex> g(g_lock);
  g_closed.push_back(id);
}
void OnRecv(int, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_lock);
  g_recv.emplace_back((const char*)d, n);
}

// A raw socket bound to a given loopback address.
struct Raw {
  explicit Raw(const char* ip, int port = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    ok = bind(fd, (sockaddr*)&a, sizeof a) == 0;
    socklen_t al = sizeof a;
    getsockname(fd, (sockaddr*)&a, &al);
    self = a;
  }
  ~Raw() { close(fd); }
  // Next datagram with the given code within ms, or empty.
  std::vector<uint8_t> Expect(uint32_t code, int ms, sockaddr_in* from = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      uint8_t buf[4096];
      sockaddr_in f{};
      socklen_t fl = sizeof f;
      ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (sockaddr*)&f, &fl);
      if (n >= 4 && GetLe32(buf) == code) {
        if (from) *from = f;
        return std::vector<uint8_t>(buf, buf + n);
      }
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  void Send(const std::vector<uint8_t>& d, const sockaddr_in& to) {
    sendto(fd, d.data(), d.size(), 0, (const sockaddr*)&to, sizeof to);
  }
  int fd;
  bool ok;
  sockaddr_in self{};
};

std::vector<uint8_t> Code(uint32_t c, size_t len = 4) {
  std::vector<uint8_t> v(len, 0);
  PutLe32(v.data(), c);
  return v;
}
std::vector<uint8_t> Probe(uint32_t code, uint32_t connNo, const char* uuid) {
  auto v = Code(code, kProbeLen);
  PutLe32(v.data() + 4, connNo);
  PutText(v.data() + 8, 100, uuid);
  if (code == PROBE_RSP) PutLe16(v.data() + 110, 2);
  return v;
}

template <class P>
bool Eventually(P p, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return p();
}

struct Quiet : ::testing::Environment {
  void SetUp() override { jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0); }
};
const auto* kQuiet = ::testing::AddGlobalTestEnvironment(new Quiet);

}  // namespace

TEST(PeerConnectCallee, IntroductionLearningDataParkAndClose) {
  Raw server(kServerIp, 8765), announced("127.0.0.1"), stranger("127.0.64.2");
  ASSERT_TRUE(server.ok && announced.ok && stranger.ok);
  NatCallbacks cbs{OnConnected, OnClosed, OnRecv, nullptr, nullptr, nullptr};
  g_is_cache_enable.store(1);
  auto c = std::make_shared<CPeerConnect>(4242, 1, kServerIp, 8765, &cbs, 1000);
  PeerInfo info;
  info.otherConnNo = 555;
  info.publicIp = "127.0.0.1";
  info.publicPort = ntohs(announced.self.sin_port);
  c->SetPeerInfo(info);
  CConnectManager::Instance().AddConnection(c);  // so the event thread can find it
  ASSERT_EQ(c->SetInfo("callee-uuid", "caller-uuid", 0), 0);

  // Public address, then the callee's own request naming the caller's number.
  sockaddr_in from{};
  ASSERT_FALSE(server.Expect(WANIP_REQ, xs::DeadlineMs(2000), &from).empty());
  auto wan = Code(WANIP_RSP, 24);
  PutText(wan.data() + 4, 16, "127.0.0.1");
  PutLe32(wan.data() + 20, ntohs(from.sin_port));
  stranger.Send(wan, from);  // not from the server: ignored
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(c->GetState(), kStateWanIp);
  server.Send(wan, from);
  auto req = server.Expect(CONNECT_REQ, xs::DeadlineMs(2000));
  ASSERT_EQ(req.size(), (size_t)kConnectReqLen);
  EXPECT_EQ(GetLe32(req.data() + 328), 555u);
  EXPECT_EQ(FieldText(req.data() + 8, 100), "callee-uuid");
  EXPECT_EQ(FieldText(req.data() + 108, 96), "caller-uuid");
  auto rsp = Code(CONNECT_RSP, 12);
  PutLe32(rsp.data() + 4, c->GetConnNo());
  PutLe32(rsp.data() + 8, 1);
  server.Send(rsp, from);

  // Punching: probes go to the announced public address.
  auto probe = announced.Expect(PROBE_REQ, xs::DeadlineMs(2000), &from);
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(FieldText(probe.data() + 8, 100), "callee-uuid");
  sockaddr_in connAddr = from;
  // A stranger's probe with the wrong identity is not answered and moves nothing.
  stranger.Send(Probe(PROBE_REQ, 999, "caller-uuid"), connAddr);
  EXPECT_TRUE(stranger.Expect(PROBE_RSP, 300).empty());
  // With the right identity, an unannounced address becomes the learned one.
  stranger.Send(Probe(PROBE_REQ, 555, "caller-uuid"), connAddr);
  auto answer = stranger.Expect(PROBE_RSP, xs::DeadlineMs(1000));
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(GetLe32(answer.data() + 4), c->GetConnNo());
  stranger.Send(Probe(PROBE_RSP, 555, "caller-uuid"), connAddr);
  ASSERT_TRUE(Eventually([&] { return c->GetState() == kStateConnected && c->ConnectedReported(); }));
  {
    std::lock_guard<std::mutex> g(g_lock);
    ASSERT_EQ(g_connected.size(), 1u);
    EXPECT_EQ(g_connected[0], 4242);
  }

  // Data only from the learned address; a payload that is no slice reaches onRecv as is.
  auto data = Code(PEER_DATA, 12 + 5);
  PutLe16(data.data() + 6, 5);
  memcpy(data.data() + 12, "hello", 5);
  announced.Send(data, connAddr);
  stranger.Send(data, connAddr);
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> g(g_lock);
    return !g_recv.empty();
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> g(g_lock);
    ASSERT_EQ(g_recv.size(), 1u);
    EXPECT_EQ(g_recv[0], "hello");
  }
  EXPECT_EQ(c->GetConnectType(nullptr), 0);

  // The caller parks: the callee answers once, reports the close and parks with a new id.
  stranger.Send(Code(PEER_SLEEP), connAddr);
  EXPECT_FALSE(stranger.Expect(PEER_SLEEP, xs::DeadlineMs(1000)).empty());
  ASSERT_TRUE(Eventually([&] { return c->GetState() == kStateParked && c->GetId() == 4242 + 0x10000; }));
  {
    std::lock_guard<std::mutex> g(g_lock);
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0], 4242);
  }
  EXPECT_EQ(c->SafeUdpSend("x", 1, 1, 1), -1);
  // Data reaching a parked connection is answered with PEER_SLEEP.
  stranger.Send(data, connAddr);
  EXPECT_FALSE(stranger.Expect(PEER_SLEEP, xs::DeadlineMs(1000)).empty());
  // A close from the peer ends it without a second report.
  stranger.Send(Code(PEER_CLOSE), connAddr);
  EXPECT_FALSE(stranger.Expect(PEER_CLOSE, xs::DeadlineMs(1000)).empty());
  ASSERT_TRUE(Eventually([&] { return c->ThreadEnded(); }));
  EXPECT_EQ(c->GetState(), kStateClosed);
  std::lock_guard<std::mutex> g(g_lock);
  EXPECT_EQ(g_closed.size(), 1u);
}

TEST(PeerConnectCallee, CloseBeforeConnectedEndsWithoutReport) {
  Raw server(kServerIp, 8765);
  ASSERT_TRUE(server.ok);
  static std::atomic<int> closes{0};
  NatCallbacks cbs{nullptr, [](int, int) { closes++; }, nullptr, nullptr, nullptr, nullptr};
  auto c = std::make_shared<CPeerConnect>(4343, 0, kServerIp, 8765, &cbs, 1000);
  ASSERT_EQ(c->SetInfo("me", "them", 0), 0);
  ASSERT_FALSE(server.Expect(WANIP_REQ, xs::DeadlineMs(2000)).empty());
  c->RequestClose();
  ASSERT_TRUE(Eventually([&] { return c->ThreadEnded(); }));
  EXPECT_EQ(c->GetState(), kStateClosed);
  EXPECT_EQ(closes.load(), 0);
}
