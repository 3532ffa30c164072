// Reliable UDP over the NAT library's relay path versus TCP, both through a relay of our
// own on loopback with the same delay. The UDP relay also drops and reorders datagrams on
// a seeded schedule (no netem on this kernel). Prints p50/p99 delay of 100-byte messages at
// 50 per second and the throughput of 1 MB bulk transfers, and their ratios.
//
//   bench_nat [--seconds S] [--delay MS] [--jitter MS] [--loss P] [--seed N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../jxnat/tests/child_proc.h"
#include "FakeP2PServer.h"
#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"

using Clock = std::chrono::steady_clock;

namespace {

const char* kServerIp = "127.0.63.1";
const char* kTcpIp = "127.0.63.2";
const char* kUuid = "benchdev63";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double p50 = 0, p99 = 0, mbps = 0;
  int lost = 0;
};

double Pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5));
  return v[i];
}

// ---- NAT library side ----
std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::vector<uint8_t>> g_inbox;
void OnRecv(int, const void* d, unsigned n) {
  std::lock_guard<std::mutex> g(g_lock);
  g_inbox.emplace_back((const uint8_t*)d, (const uint8_t*)d + n);
  g_cv.notify_all();
}

bool NatSend(int id, const std::vector<uint8_t>& m) {
  for (int i = 0; i < 20000; ++i) {
    int r = vv_nat_safe_send(id, m.data(), (int)m.size(), 1, 1);
    if (r == (int)m.size()) return true;
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

Stats NatRun(int id, int seconds) {
  Stats st;
  std::vector<double> delays;
  int total = seconds * 50;
  std::vector<Clock::time_point> sent((size_t)total);
  auto start = Clock::now();
  std::thread rx([&] {
    int got = 0;
    auto end = start + std::chrono::seconds(seconds + 10);
    while (got < total && Clock::now() < end) {
      std::unique_lock<std::mutex> g(g_lock);
      if (!g_cv.wait_until(g, end, [] { return !g_inbox.empty(); })) break;
      auto m = std::move(g_inbox.front());
      g_inbox.pop_front();
      g.unlock();
      uint32_t k;
      memcpy(&k, m.data(), 4);
      if (k < (uint32_t)total) delays.push_back(Ms(Clock::now() - sent[k]) / 2);
      ++got;
    }
  });
  for (int k = 0; k < total; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k));
    std::vector<uint8_t> m(100, (uint8_t)k);
    memcpy(m.data(), &k, 4);
    sent[(size_t)k] = Clock::now();
    NatSend(id, m);
  }
  rx.join();
  st.lost = total - (int)delays.size();
  st.p50 = Pct(delays, 0.5);
  st.p99 = Pct(delays, 0.99);
  // Bulk: 1 MB out in 40960-byte messages, echoed back whole.
  const int kMsg = 40960, kCount = (1 << 20) / kMsg + 1;
  auto t0 = Clock::now();
  std::thread brx([&] {
    int got = 0;
    auto end = t0 + std::chrono::seconds(120);
    while (got < kCount && Clock::now() < end) {
      std::unique_lock<std::mutex> g(g_lock);
      if (!g_cv.wait_until(g, end, [] { return !g_inbox.empty(); })) break;
      g_inbox.pop_front();
      ++got;
    }
  });
  std::vector<uint8_t> big((size_t)kMsg, 0xA5);
  for (int k = 0; k < kCount; ++k) NatSend(id, big);
  brx.join();
  double secs = Ms(Clock::now() - t0) / 1000;
  st.mbps = (double)kCount * kMsg / (1 << 20) / secs;
  return st;
}

// ---- TCP side: an echo server behind a relay that delays every chunk ----
int Listen(const char* ip, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 4) != 0) return -1;
  socklen_t al = sizeof a;
  getsockname(fd, (sockaddr*)&a, &al);
  *port = ntohs(a.sin_port);
  return fd;
}
int Dial(const char* ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

// One direction of the relay: every chunk leaves `delay` ms after it arrived, in order.
void Pump(int from, int to, int delayMs) {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> q;
  bool done = false;
  std::thread writer([&] {
    for (;;) {
      std::unique_lock<std::mutex> g(m);
      cv.wait(g, [&] { return done || !q.empty(); });
      if (q.empty()) return;
      auto item = std::move(q.front());
      q.pop_front();
      g.unlock();
      std::this_thread::sleep_until(item.first);
      if (!WriteAll(to, item.second.data(), item.second.size())) return;
    }
  });
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = recv(from, buf, sizeof buf, 0);
    if (n <= 0) break;
    std::lock_guard<std::mutex> g(m);
    q.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs), std::vector<uint8_t>(buf, buf + n));
    cv.notify_all();
  }
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_all();
  }
  writer.join();
  shutdown(to, SHUT_WR);
}

Stats TcpRun(int seconds, int delayMs) {
  Stats st;
  int echoPort = 0, relayPort = 0;
  int echoL = Listen(kTcpIp, &echoPort), relayL = Listen(kTcpIp, &relayPort);
  if (echoL < 0 || relayL < 0) return st;
  std::thread echo([&] {
    int c = accept4(echoL, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t buf[65536];
    ssize_t n;
    while ((n = recv(c, buf, sizeof buf, 0)) > 0)
      if (!WriteAll(c, buf, (size_t)n)) break;
    close(c);
  });
  std::thread relay([&] {
    int c = accept4(relayL, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int s = Dial(kTcpIp, echoPort);
    std::thread up([&] { Pump(c, s, delayMs); });
    Pump(s, c, delayMs);
    up.join();
    close(c);
    close(s);
  });
  int fd = Dial(kTcpIp, relayPort);
  int total = seconds * 50;
  std::vector<Clock::time_point> sent((size_t)total);
  std::vector<double> delays;
  auto start = Clock::now();
  std::thread rx([&] {
    uint8_t m[100];
    for (int k = 0; k < total; ++k) {
      if (!ReadAll(fd, m, 100)) break;
      uint32_t idx;
      memcpy(&idx, m, 4);
      if (idx < (uint32_t)total) delays.push_back(Ms(Clock::now() - sent[idx]) / 2);
    }
  });
  for (int k = 0; k < total; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k));
    uint8_t m[100];
    memset(m, k, sizeof m);
    memcpy(m, &k, 4);
    sent[(size_t)k] = Clock::now();
    WriteAll(fd, m, 100);
  }
  rx.join();
  st.p50 = Pct(delays, 0.5);
  st.p99 = Pct(delays, 0.99);
  const size_t kBytes = ((1 << 20) / 40960 + 1) * 40960;
  std::vector<uint8_t> big(kBytes, 0xA5), back(kBytes);
  auto t0 = Clock::now();
  std::thread brx([&] { ReadAll(fd, back.data(), back.size()); });
  WriteAll(fd, big.data(), big.size());
  brx.join();
  st.mbps = (double)kBytes / (1 << 20) / (Ms(Clock::now() - t0) / 1000);
  shutdown(fd, SHUT_WR);
  relay.join();
  echo.join();
  close(fd);
  close(echoL);
  close(relayL);
  return st;
}

std::string Arg(int argc, char** argv, const char* k, const char* d) {
  for (int i = 1; i + 1 < argc; ++i)
    if (!strcmp(argv[i], k)) return argv[i + 1];
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = atoi(Arg(argc, argv, "--seconds", "4").c_str());
  int delay = atoi(Arg(argc, argv, "--delay", "20").c_str());
  int jitter = atoi(Arg(argc, argv, "--jitter", "10").c_str());
  double loss = atof(Arg(argc, argv, "--loss", "0.02").c_str());
  uint32_t seed = (uint32_t)strtoul(Arg(argc, argv, "--seed", "63").c_str(), nullptr, 0);
  jxnat::jxPrintSetEnabled(0);

  fakep2p::Options opt;
  opt.ips = {kServerIp};
  opt.relayIp = kServerIp;
  opt.relayPort = 9163;
  opt.forceRelay = true;
  opt.relayLoss = loss;
  opt.relayDelayMs = delay;
  opt.relayJitterMs = jitter;
  opt.relaySeed = seed;
  fakep2p::FakeP2PServer server(opt);
  if (!server.Start()) {
    fprintf(stderr, "cannot bind the fake server on %s (run inside a namespace with loopback up)\n", kServerIp);
    return 1;
  }
  ChildProc device;
  if (!device.Start({JXNAT_PEER_BIN, "device", "--server", kServerIp, "--uuid", kUuid}) ||
      device.WaitLine("READY", 15000).empty()) {
    fprintf(stderr, "device peer did not start\n");
    return 1;
  }
  NatCallbacks cbs{nullptr, nullptr, OnRecv, nullptr, nullptr, nullptr};
  if (vv_nat_init(kServerIp, 8765, nullptr, 0, &cbs, 2) != 1) return 1;
  vv_nat_set_slice_size(1000);
  int id = vv_nat_connect(kUuid, 0);
  if (id <= 0) {
    fprintf(stderr, "connect failed %d\n", id);
    return 1;
  }
  printf("relay: delay %d ms + jitter 0..%d ms, UDP loss %.1f %%, seed %u; connection type %d (1 = relay)\n",
         delay, jitter, loss * 100, seed, vv_nat_get_connect_type(id, nullptr));
  Stats nat = NatRun(id, seconds);
  vv_nat_set_cache_enable(0);
  vv_nat_close(id);
  Stats tcp = TcpRun(seconds, delay + jitter / 2);
  printf("%-28s %10s %10s %12s\n", "", "p50 ms", "p99 ms", "bulk MB/s");
  printf("%-28s %10.1f %10.1f %12.2f   (lost %d)\n", "reliable UDP via lossy relay", nat.p50, nat.p99, nat.mbps,
         nat.lost);
  printf("%-28s %10.1f %10.1f %12.2f\n", "TCP via delaying relay", tcp.p50, tcp.p99, tcp.mbps);
  printf("ratio UDP/TCP: p50 %.2f, p99 %.2f, throughput %.2f\n", tcp.p50 > 0 ? nat.p50 / tcp.p50 : 0,
         tcp.p99 > 0 ? nat.p99 / tcp.p99 : 0, tcp.mbps > 0 ? nat.mbps / tcp.mbps : 0);
  device.Terminate();
  vv_nat_uninit();
  return 0;
}
