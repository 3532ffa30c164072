// Reliable UDP of the NAT library against TCP on the same lossy, delayed path.
//
// The benchmark makes its own network namespaces (it must run as root): this process in
// one, a second one for the far end, joined by two tun devices and a forwarder of ours that
// delays every packet (no netem on this kernel). Loss comes from the kernel on both sides,
// for every protocol alike: iptables -m statistic --mode random --probability P -j DROP on
// the tun input. The far end runs the device-mode peer (echoes every message) and a TCP
// echo server; the client end runs the fake P2P server and the client.
//
// For each loss level: p50/p99 echo time of 100-byte messages at 50 per second, and the
// throughput of 1 MB in 40960-byte messages echoed back, each as a ratio to TCP measured
// under the same loss in the same run. A message that does not come back (or comes back
// twice, out of order or damaged) fails the level; it is never printed as a ratio.
//
// Before each level's run it also sets up and closes `--connects` connections and prints
// how many came up and how long the slowest took.
//
// First, the time from connect to first media of a live view (two connections, as the SDK
// opens them) over punched P2P and over the relay with punching blocked, against TCP's on
// the same link, at 0 % and 2 % loss (`--first-media N` trials each).
//
//   bench_nat [--seconds S] [--rtt MS] [--losses 0,1,2,5,10] [--runs N] [--connects N] [--first-media N]
//             [--trace 1]   (prints the time-line of one trial per path)
#include <arpa/inet.h>
#include <cstdarg>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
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
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../jxnat/tests/child_proc.h"
#include "BenchReport.h"
#include "FakeP2PServer.h"
#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"
#include "nat/ConnectManager.h"
#include "nat/PeerConnect.h"

using Clock = std::chrono::steady_clock;

namespace {

// --trace: a time-line of one first-media trial (every datagram on the link, and the
// client's steps), to see where the time goes.
struct TraceLine {
  Clock::time_point at;
  std::string what;
};
std::mutex g_traceLock;
std::vector<TraceLine> g_trace;
std::atomic<bool> g_tracing{false};
void Trace(const std::string& what) {
  if (!g_tracing.load()) return;
  std::lock_guard<std::mutex> g(g_traceLock);
  g_trace.push_back({std::chrono::steady_clock::now(), what});
}
std::string PacketText(const uint8_t* p, size_t n, bool aToB) {
  char t[160];
  if (n < 28 || (p[0] >> 4) != 4) return "non-IPv4";
  size_t ihl = (size_t)(p[0] & 15) * 4;
  if (p[9] == 6) {
    snprintf(t, sizeof t, "%s TCP %zu B", aToB ? "near->far" : "far->near", n);
    return t;
  }
  if (p[9] != 17 || n < ihl + 12) return "other";
  const uint8_t* u = p + ihl;
  unsigned sp = (unsigned)(u[0] << 8 | u[1]), dp = (unsigned)(u[2] << 8 | u[3]);
  uint32_t code = (uint32_t)u[8] | (uint32_t)u[9] << 8 | (uint32_t)u[10] << 16 | (uint32_t)u[11] << 24;
  snprintf(t, sizeof t, "%s UDP %5u -> %5u code 0x%08x %zu B", aToB ? "near->far" : "far->near", sp, dp, code,
           n - ihl - 8);
  return t;
}

const char* kNearIp = "10.63.0.1";  // this process: fake server and client
const char* kFarIp = "10.63.0.2";   // the far namespace: device peer and TCP echo
const int kEchoPort = 7063;
const int kRelayPort = 9163;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Sh(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

double Pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5));
  return v[i];
}

// Message k: its index, then a pattern of k, so that damage and mix-ups show.
std::vector<uint8_t> Make(uint32_t k, size_t n) {
  std::vector<uint8_t> m(std::max<size_t>(n, 4));
  for (size_t i = 4; i < m.size(); ++i) m[i] = (uint8_t)(i * 31 + k);
  memcpy(m.data(), &k, 4);
  return m;
}

struct Stats {
  double p50 = 0, p99 = 0, mbps = 0;
  int lost = 0;  // never came back
  int bad = 0;   // came back twice, out of order or damaged
  bool setup = true;
};

// ---- the lossy, delayed link: two tun devices and a forwarder ----
class Link {
 public:
  ~Link() { Down(); }
  bool Up(int oneWayMs, std::string* why) {
    delay_ = oneWayMs;
    ns_ = "jxbench" + std::to_string(getpid());
    a_ = OpenTun("jxta");
    b_ = OpenTun("jxtb");
    if (a_ < 0 || b_ < 0) return Fail(why, "cannot open /dev/net/tun");
    if (!Sh("ip netns add " + ns_)) return Fail(why, "ip netns add failed");
    made_ = true;
    const std::vector<std::string> cmds = {
        "ip link set lo up",
        "ip link set jxtb netns " + ns_,
        std::string("ip addr add ") + kNearIp + "/24 dev jxta",
        "ip link set jxta mtu 1500 up",
        "ip -n " + ns_ + " link set lo up",
        "ip -n " + ns_ + " addr add " + kFarIp + "/24 dev jxtb",
        "ip -n " + ns_ + " link set jxtb mtu 1500 up",
    };
    for (auto& c : cmds)
      if (!Sh(c)) return Fail(why, "failed: " + c);
    run_ = true;
    fwd_ = std::thread([this] { Forward(); });
    return true;
  }
  bool SetLoss(double p) {
    bool ok = Sh("iptables -F INPUT") && Sh("ip netns exec " + ns_ + " iptables -F INPUT");
    if (p <= 0) return ok;
    char rule[160];
    snprintf(rule, sizeof rule, "INPUT -i %%s -m statistic --mode random --probability %.4f -j DROP", p);
    char near[200], far[200];
    snprintf(near, sizeof near, rule, "jxta");
    snprintf(far, sizeof far, rule, "jxtb");
    return ok && Sh(std::string("iptables -A ") + near) && Sh("ip netns exec " + ns_ + " iptables -A " + far);
  }
  // Drops UDP between the two ends except to and from the fake server's and relay's ports,
  // so that punching cannot work and the relay can (in OUTPUT: SetLoss owns INPUT).
  bool BlockPunching(bool on) {
    bool ok = Sh("iptables -F OUTPUT") && Sh("ip netns exec " + ns_ + " iptables -F OUTPUT");
    if (!on) return ok;
    std::string ports = "8000,8765,8777,10001,10002," + std::to_string(kRelayPort);
    return ok &&
           Sh(std::string("iptables -A OUTPUT -p udp -d ") + kFarIp + " -m multiport ! --sports " + ports + " -j DROP") &&
           Sh("ip netns exec " + ns_ + " iptables -A OUTPUT -p udp -d " + kNearIp + " -m multiport ! --dports " + ports +
              " -j DROP");
  }
  const std::string& Ns() const { return ns_; }
  void Down() {
    run_ = false;
    if (fwd_.joinable()) fwd_.join();
    if (made_) Sh("ip netns del " + ns_);
    made_ = false;
    if (a_ >= 0) close(a_);
    if (b_ >= 0) close(b_);
    a_ = b_ = -1;
  }

 private:
  static bool Fail(std::string* why, const std::string& w) {
    *why = w;
    return false;
  }
  static int OpenTun(const char* name) {
    int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // Every packet leaves the other tun `delay_` ms after it entered, in order.
  void Forward() {
    struct Pkt {
      Clock::time_point due;
      std::vector<uint8_t> bytes;
    };
    std::deque<Pkt> q[2];  // 0: a -> b, 1: b -> a
    int fds[2] = {a_, b_};
    uint8_t buf[65536];
    while (run_) {
      auto now = Clock::now();
      for (int d = 0; d < 2; ++d) {
        while (!q[d].empty() && q[d].front().due <= now) {
          (void)!write(fds[1 - d], q[d].front().bytes.data(), q[d].front().bytes.size());
          q[d].pop_front();
        }
      }
      int timeout = 5;
      for (auto& dq : q)
        if (!dq.empty())
          timeout = std::min(timeout, std::max(0, (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       dq.front().due - now).count()));
      pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      if (poll(p, 2, timeout) <= 0) continue;
      for (int d = 0; d < 2; ++d) {
        if (!(p[d].revents & POLLIN)) continue;
        ssize_t n;
        while ((n = read(fds[d], buf, sizeof buf)) > 0) {
          if (g_tracing.load()) Trace(PacketText(buf, (size_t)n, d == 0));
          q[d].push_back(Pkt{Clock::now() + std::chrono::milliseconds(delay_), std::vector<uint8_t>(buf, buf + n)});
        }
      }
    }
  }

  int delay_ = 10;
  std::string ns_;
  int a_ = -1, b_ = -1;
  bool made_ = false;
  std::atomic<bool> run_{false};
  std::thread fwd_;
};

// ---- NAT library side ----
std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::vector<uint8_t>> g_inbox;
std::atomic<int> g_foreign{0};
std::atomic<int> g_wantId{0};
void OnRecv(int id, const void* d, unsigned n) {
  if (g_wantId.load() && id != g_wantId.load()) {
    g_foreign.fetch_add(1);
    return;
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_inbox.emplace_back((const uint8_t*)d, (const uint8_t*)d + n);
  g_cv.notify_all();
}

bool NatSend(int id, const std::vector<uint8_t>& m) {
  auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    int r = vv_nat_safe_send(id, m.data(), (int)m.size(), 1, 1);
    if (r == (int)m.size()) return true;
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Takes echoes for up to `waitMs`, checking that message `next` is the one that comes.
class Checker {
 public:
  explicit Checker(std::function<std::vector<uint8_t>(uint32_t)> make) : make_(std::move(make)) {}
  // One echo; false when none came in time.
  bool Take(const std::vector<uint8_t>& m, uint32_t* idx) {
    uint32_t k = 0;
    if (m.size() >= 4) memcpy(&k, m.data(), 4);
    *idx = k;
    if (k != next_ || m != make_(k)) {
      ++bad_;
      if (k >= next_) next_ = k + 1;
      return false;
    }
    ++next_;
    return true;
  }
  int Bad() const { return bad_; }

 private:
  std::function<std::vector<uint8_t>(uint32_t)> make_;
  uint32_t next_ = 0;
  int bad_ = 0;
};

Stats NatRun(int id, int seconds) {
  Stats st;
  std::vector<double> times;
  const int total = seconds * 50;
  std::vector<Clock::time_point> sent((size_t)total);
  std::atomic<int> sentCount{0};
  auto start = Clock::now();
  Checker check([](uint32_t k) { return Make(k, 100); });
  std::thread rx([&] {
    auto end = start + std::chrono::seconds(seconds + 20);
    int got = 0;
    while (got < total && Clock::now() < end) {
      std::unique_lock<std::mutex> g(g_lock);
      if (!g_cv.wait_until(g, end, [] { return !g_inbox.empty(); })) break;
      auto m = std::move(g_inbox.front());
      g_inbox.pop_front();
      g.unlock();
      ++got;
      uint32_t k;
      if (check.Take(m, &k) && (int)k < sentCount.load()) times.push_back(Ms(Clock::now() - sent[k]));
    }
  });
  for (int k = 0; k < total; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k));
    sent[(size_t)k] = Clock::now();
    sentCount.store(k + 1);
    if (!NatSend(id, Make((uint32_t)k, 100))) break;
  }
  rx.join();
  st.bad = check.Bad();
  st.lost = total - (int)times.size() - st.bad;
  st.p50 = Pct(times, 0.5);
  st.p99 = Pct(times, 0.99);
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_inbox.clear();
  }
  // Bulk: 1 MB out in 40960-byte messages, each echoed back whole.
  const int kMsg = 40960, kCount = (1 << 20) / kMsg + 1;
  Checker bulk([](uint32_t k) { return Make(k, 40960); });
  int bulkOk = 0;
  auto t0 = Clock::now();
  std::thread brx([&] {
    auto end = t0 + std::chrono::seconds(120);
    for (int got = 0; got < kCount && Clock::now() < end; ++got) {
      std::unique_lock<std::mutex> g(g_lock);
      if (!g_cv.wait_until(g, end, [] { return !g_inbox.empty(); })) break;
      auto m = std::move(g_inbox.front());
      g_inbox.pop_front();
      g.unlock();
      uint32_t k;
      bulkOk += bulk.Take(m, &k);
    }
  });
  for (int k = 0; k < kCount; ++k)
    if (!NatSend(id, Make((uint32_t)k, kMsg))) break;
  brx.join();
  st.bad += bulk.Bad();
  st.lost += kCount - bulkOk - bulk.Bad();
  st.mbps = (double)bulkOk * kMsg / (1 << 20) / (Ms(Clock::now() - t0) / 1000);
  return st;
}

// ---- TCP side ----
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

int Dial(const char* ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

Stats TcpRun(int seconds) {
  Stats st;
  int fd = Dial(kFarIp, kEchoPort);
  if (fd < 0) {
    st.setup = false;
    return st;
  }
  const int total = seconds * 50;
  std::vector<Clock::time_point> sent((size_t)total);
  std::vector<double> times;
  Checker check([](uint32_t k) { return Make(k, 100); });
  auto start = Clock::now();
  std::thread rx([&] {
    std::vector<uint8_t> m(100);
    for (int k = 0; k < total; ++k) {
      if (!ReadAll(fd, m.data(), m.size())) break;
      uint32_t idx;
      if (check.Take(m, &idx) && (int)idx < total) times.push_back(Ms(Clock::now() - sent[idx]));
    }
  });
  for (int k = 0; k < total; ++k) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * k));
    sent[(size_t)k] = Clock::now();
    auto m = Make((uint32_t)k, 100);
    if (!WriteAll(fd, m.data(), m.size())) break;
  }
  rx.join();
  st.bad = check.Bad();
  st.lost = total - (int)times.size() - st.bad;
  st.p50 = Pct(times, 0.5);
  st.p99 = Pct(times, 0.99);
  const int kMsg = 40960, kCount = (1 << 20) / kMsg + 1;
  Checker bulk([](uint32_t k) { return Make(k, 40960); });
  int bulkOk = 0;
  auto t0 = Clock::now();
  std::thread brx([&] {
    std::vector<uint8_t> m(kMsg);
    for (int k = 0; k < kCount; ++k) {
      if (!ReadAll(fd, m.data(), m.size())) break;
      uint32_t idx;
      bulkOk += bulk.Take(m, &idx);
    }
  });
  for (int k = 0; k < kCount; ++k) {
    auto m = Make((uint32_t)k, kMsg);
    if (!WriteAll(fd, m.data(), m.size())) break;
  }
  brx.join();
  st.bad += bulk.Bad();
  st.lost += kCount - bulkOk - bulk.Bad();
  st.mbps = (double)bulkOk * kMsg / (1 << 20) / (Ms(Clock::now() - t0) / 1000);
  close(fd);
  return st;
}

// The far end's TCP echo server (this binary, started inside the far namespace).
int TcpEcho(const char* ip, int port) {
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (bind(l, (sockaddr*)&a, sizeof a) != 0 || listen(l, 8) != 0) return 1;
  printf("READY\n");
  fflush(stdout);
  for (;;) {
    int c = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::thread([c] {
      int on = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      uint8_t buf[65536];
      ssize_t n;
      while ((n = recv(c, buf, sizeof buf, 0)) > 0)
        if (!WriteAll(c, buf, (size_t)n)) break;
      close(c);
    }).detach();
  }
}

// ---- connect to first media ----
// A live view as the SDK opens one: a command connection and a login exchange, then a media
// connection and its start request, whose answer stands for the first media packet (the
// far end echoes). Timed from the first connect to that answer.
bool NatEcho(int id, size_t n, int waitMs) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_inbox.clear();
  }
  g_wantId.store(id);
  if (!NatSend(id, Make(0, n))) return false;
  std::unique_lock<std::mutex> g(g_lock);
  bool got = g_cv.wait_for(g, std::chrono::milliseconds(waitMs), [] { return !g_inbox.empty(); });
  g_inbox.clear();  // the throughput runs start from an empty inbox
  return got;
}

// Milliseconds, or -1 on failure; *relayed tells whether both connections went through the relay.
std::string g_whyFailed;  // the step a failed trial stopped at

// How connections got through: direct ones by the punching round they needed, and how many
// of them also registered with the relay (capacity taken on a relay for links that never use it).
struct PathTally {
  int direct = 0, relayed = 0, directRegistered = 0;
  uint32_t maxRounds = 0;
  std::vector<int> byRound = std::vector<int>(22, 0);
  void Note(int id) {
    auto c = jxnat::CConnectManager::Instance().Find(id);
    if (!c) return;
    if (c->GetConnectType(nullptr) == 1) {
      ++relayed;
      return;
    }
    ++direct;
    const uint32_t r = c->RoundsAtConnect();
    maxRounds = std::max(maxRounds, r);
    ++byRound[std::min<size_t>(r, byRound.size() - 1)];
    if (c->RelayRegistrationSent()) ++directRegistered;
  }
  std::string Text() const {
    std::string t = std::to_string(direct) + " direct (through by punching round:";
    for (size_t r = 0; r < byRound.size(); ++r)
      if (byRound[r]) t += " " + std::to_string(r) + "x" + std::to_string(byRound[r]);
    return t + "), " + std::to_string(relayed) + " relayed, " + std::to_string(directRegistered) +
           " direct ones registered with the relay";
  }
};
PathTally g_tally;

double NatFirstMedia(const char* uuid, bool* relayed) {
  auto t0 = Clock::now();
  Trace("connect (commands)");
  int cmd = vv_nat_connect(uuid, 0);
  Trace("connected " + std::to_string(cmd));
  if (cmd <= 0) {
    g_whyFailed += " command connect " + std::to_string(cmd) + ";";
    return -1;
  }
  int media = -1;
  double ms = -1;
  if (NatEcho(cmd, 200, 10000)) {
    Trace("login answered; connect (media)");
    media = vv_nat_connect(uuid, 0);
    Trace("connected " + std::to_string(media));
    if (media > 0 && NatEcho(media, 300, 10000)) ms = Ms(Clock::now() - t0);
    else g_whyFailed += media > 0 ? " no media echo;" : " media connect " + std::to_string(media) + ";";
    Trace("first media");
  } else {
    g_whyFailed += " no login echo;";
  }
  *relayed = vv_nat_get_connect_type(cmd, nullptr) == 1 && media > 0 && vv_nat_get_connect_type(media, nullptr) == 1;
  g_tally.Note(cmd);
  if (media > 0) g_tally.Note(media);
  vv_nat_close(cmd);
  if (media > 0) vv_nat_close(media);
  return ms;
}

double TcpFirstMedia() {
  auto t0 = Clock::now();
  std::vector<uint8_t> back(300);
  int fds[2] = {-1, -1};
  double ms = -1;
  size_t sizes[2] = {200, 300};
  for (int i = 0; i < 2; ++i) {
    fds[i] = Dial(kFarIp, kEchoPort);
    if (fds[i] < 0) break;
    auto m = Make(0, sizes[i]);
    if (!WriteAll(fds[i], m.data(), m.size()) || !ReadAll(fds[i], back.data(), m.size())) break;
    if (i == 1) ms = Ms(Clock::now() - t0);
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  return ms;
}

// A failure's reason, printf-style, without its newline.
std::string Why(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Why(const char* fmt, ...) {
  char b[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  std::string r = b;
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

std::string Arg(int argc, char** argv, const char* k, const char* d) {
  for (int i = 1; i + 1 < argc; ++i)
    if (!strcmp(argv[i], k)) return argv[i + 1];
  return d;
}

std::vector<double> Losses(const std::string& s) {
  std::vector<double> v;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) v.push_back(atof(item.c_str()) / 100);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && !strcmp(argv[1], "--tcp-echo")) return TcpEcho(argv[2], atoi(argv[3]));
  int seconds = atoi(Arg(argc, argv, "--seconds", "8").c_str());
  int rtt = atoi(Arg(argc, argv, "--rtt", "20").c_str());
  int runs = std::max(1, atoi(Arg(argc, argv, "--runs", "1").c_str()));
  int connects = std::max(0, atoi(Arg(argc, argv, "--connects", "5").c_str()));
  int firstMedia = std::max(0, atoi(Arg(argc, argv, "--first-media", "10").c_str()));
  bool trace = Arg(argc, argv, "--trace", "0") == "1";
  std::vector<double> losses = Losses(Arg(argc, argv, "--losses", "0,1,2,5,10"));
  jxnat::jxPrintSetEnabled(getenv("JXNAT_VERBOSE") ? 1 : 0);
  bench::Report report;
  report.SetLabelWidth(40);

  // A namespace of our own before any thread exists: its loopback, tun devices and
  // iptables rules vanish with it.
  if (unshare(CLONE_NEWNET) != 0) {
    report.Fail("bench_nat", Why("bench_nat makes its own network namespaces: run it as root (unshare failed: %s)\n",
            strerror(errno)));
    return report.Finish("bench_nat");
  }
  Link link;
  std::string why;
  if (!link.Up(rtt / 2, &why)) {
    report.Fail("bench_nat", Why("cannot build the lossy link: %s (needs ip, iptables and /dev/net/tun)\n", why.c_str()));
    return report.Finish("bench_nat");
  }
  fakep2p::Options opt;
  opt.ips = {kNearIp};
  opt.relayIp = kNearIp;
  opt.relayPort = kRelayPort;
  opt.relayCapacity = 1 << 20;
  fakep2p::FakeP2PServer server(opt);
  if (!server.Start()) {
    report.Fail("bench_nat", Why("cannot bind the fake server on %s\n", kNearIp));
    return report.Finish("bench_nat");
  }
  ChildProc device, echo;
  const char* uuid = "benchdev63";
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    report.Fail("bench_nat", "cannot find its own program");
    return report.Finish("bench_nat");
  }
  if (!echo.Start({"ip", "netns", "exec", link.Ns(), self, "--tcp-echo", kFarIp, std::to_string(kEchoPort)}) ||
      echo.WaitLine("READY", 5000).empty()) {
    report.Fail("bench_nat", Why("TCP echo server did not start\n"));
    return report.Finish("bench_nat");
  }
  // The peer's console lines are of no interest here.
  std::string deviceCmd = std::string("exec ") + JXNAT_PEER_BIN + " device --server " + kNearIp + " --uuid " + uuid +
                          " 2>" + (getenv("JXNAT_PEER_LOG") ? getenv("JXNAT_PEER_LOG") : "/dev/null");
  if (!device.Start({"ip", "netns", "exec", link.Ns(), "sh", "-c", deviceCmd}) ||
      device.WaitLine("READY", 15000).empty()) {
    report.Fail("bench_nat", Why("device peer did not start\n"));
    return report.Finish("bench_nat");
  }
  NatCallbacks cbs{nullptr, nullptr, OnRecv, nullptr, nullptr, nullptr};
  if (vv_nat_init(kNearIp, 8765, nullptr, 0, &cbs, 2) != 1) {
    report.Fail("bench_nat", Why("vv_nat_init failed\n"));
    return report.Finish("bench_nat");
  }
  vv_nat_set_cache_enable(0);

  printf("path: %d ms round trip (tun forwarder), loss by iptables statistic on both tun inputs, MTU 1500\n", rtt);
  printf("messages: 100 B at 50/s for %d s, echoed; bulk: 1 MB in 40960 B messages, echoed; %d run(s) per level\n",
         seconds, runs);
  printf("goals: at 2 %% and 10 %% loss, reliable-UDP p99 <= 0.7 x TCP and bulk >= 0.8 x TCP; "
         "at every level every message back once, in order, intact\n\n");

  if (firstMedia > 0) {
    printf("connect to first media (command connection + login, media connection + start; median of %d):\n",
           firstMedia);
    printf("goals: punched P2P <= TCP + 4 round trips (%d ms); relay (punching blocked) <= TCP + 1500 ms, as the\n"
           "ratio of the median to that limit (TCP's median measured alongside) <= 1\n", 4 * rtt);
    for (double loss : {0.0, 0.02}) {
      for (int blocked = 0; blocked < 2; ++blocked) {
        if (!link.SetLoss(loss) || !link.BlockPunching(blocked != 0)) {
          report.Fail("bench_nat", Why("iptables failed\n"));
          return report.Finish("bench_nat");
        }
        std::vector<double> nat, tcp;
        int failed = 0, wrongPath = 0;
        g_whyFailed.clear();
        g_tally = PathTally();
        const int regsBefore = server.RelayRegistrations();
        for (int i = 0; i < firstMedia; ++i) {
          bool relayed = false;
          // The trace follows the second trial (the first fills the address cache).
          bool traceThis = trace && i == 1 && loss == 0.0;
          if (traceThis) {
            std::lock_guard<std::mutex> g(g_traceLock);
            g_trace.clear();
            g_tracing.store(true);
          }
          double a = NatFirstMedia(uuid, &relayed);
          if (traceThis) {
            g_tracing.store(false);
            std::lock_guard<std::mutex> g(g_traceLock);
            printf("time-line of a %s trial (ms from connect; link datagrams as they enter the link):\n",
                   blocked ? "relay" : "P2P");
            for (auto& l : g_trace) printf("  %7.1f  %s\n", Ms(l.at - g_trace.front().at), l.what.c_str());
          }
          double b = TcpFirstMedia();
          if (a < 0 || b < 0) {
            ++failed;
            continue;
          }
          wrongPath += relayed != (blocked != 0);
          nat.push_back(a);
          tcp.push_back(b);
        }
        link.BlockPunching(false);
        link.SetLoss(0);
        const char* path = blocked ? "relay" : "P2P";
        char label[64], detail[160];
        snprintf(label, sizeof label, "%.0f %% loss, first media over %s", loss * 100, path);
        // A trial that failed or went the other way leaves no figure to compare.
        std::string failure;
        if (failed || wrongPath)
          failure = std::to_string(failed) + " of " + std::to_string(firstMedia) + " did not reach first media (" +
                    g_whyFailed + "), " + std::to_string(wrongPath) + " on the other path";
        const double nm = bench::Median(nat), tm = bench::Median(tcp);
        const double limit = tm + (blocked ? 1500.0 : 4.0 * rtt);
        snprintf(detail, sizeof detail, "median %.0f ms (max %.0f), TCP median %.0f ms (max %.0f), limit %.0f ms", nm,
                 bench::Percentile(nat, 1.0), tm, bench::Percentile(tcp, 1.0), limit);
        report.Ratio(label, nm, limit, bench::AtMost(1.0), detail, failure);
        // Links that end direct must not have taken relay capacity (counted at the relay,
        // both ends); relayed trials show what a relay link costs.
        const int regs = server.RelayRegistrations() - regsBefore;
        snprintf(label, sizeof label, "%.0f %% loss, relay registrations (%s)", loss * 100, path);
        report.Check(label, blocked || (regs == 0 && g_tally.directRegistered == 0),
                     std::to_string(regs) + " at the relay; " + g_tally.Text());
      }
    }
    printf("\n");
  }
  for (double loss : losses) {
    for (int run = 0; run < runs; ++run) {
      if (!link.SetLoss(loss)) {
        report.Fail("bench_nat", Why("iptables failed\n"));
        return report.Finish("bench_nat");
      }
      // Connection set-up under this loss.
      int up = 0;
      double slowest = 0;
      std::string codes;
      g_tally = PathTally();
      for (int i = 0; i < connects; ++i) {
        auto t0 = Clock::now();
        int cid = vv_nat_connect(uuid, 0);
        slowest = std::max(slowest, Ms(Clock::now() - t0));
        if (cid > 0) {
          ++up;
          g_tally.Note(cid);
          vv_nat_close(cid);
        } else {
          codes += " " + std::to_string(cid);
        }
      }
      char head[48], detail[160];
      snprintf(head, sizeof head, "%.0f %% loss, run %d", loss * 100, run + 1);
      if (connects > 0) {
        snprintf(detail, sizeof detail, "%d of %d connected, slowest %.0f ms%s%s", up, connects, slowest,
                 up == connects ? "" : ", results:", codes.c_str());
        report.Check(std::string(head) + ", set-up", up == connects, detail);
        report.Check(std::string(head) + ", relay registrations", g_tally.directRegistered == 0, g_tally.Text());
      }
      int id = vv_nat_connect(uuid, 0);
      Stats nat;
      if (id > 0) {
        g_wantId.store(id);
        nat = NatRun(id, seconds);
        if (g_foreign.load()) printf("(%d messages of other connections)\n", g_foreign.load());
        vv_nat_close(id);
      } else {
        nat.setup = false;
      }
      Stats tcp = TcpRun(seconds);
      link.SetLoss(0);
      // A message lost, doubled, out of order or damaged fails the level: no ratio of it.
      std::string failure;
      if (!nat.setup || !tcp.setup)
        failure = std::string(nat.setup ? "TCP" : "reliable UDP") + " could not connect (" + std::to_string(id) + ")";
      else if (nat.lost || nat.bad || tcp.lost || tcp.bad)
        failure = "reliable UDP lost " + std::to_string(nat.lost) + " messages (" + std::to_string(nat.bad) +
                  " bad), TCP lost " + std::to_string(tcp.lost) + " (" + std::to_string(tcp.bad) + " bad)";
      const bool goalLevel = std::abs(loss - 0.02) < 1e-9 || std::abs(loss - 0.10) < 1e-9;
      const bench::Goal none = bench::InformationOnly("goals at 2 % and 10 % loss");
      snprintf(detail, sizeof detail, "UDP %.1f ms vs TCP %.1f ms", nat.p50, tcp.p50);
      report.Ratio(std::string(head) + ", echo p50", nat.p50, tcp.p50, bench::InformationOnly("p99 is judged"), detail,
                   failure);
      snprintf(detail, sizeof detail, "UDP %.1f ms vs TCP %.1f ms", nat.p99, tcp.p99);
      report.Ratio(std::string(head) + ", echo p99", nat.p99, tcp.p99, goalLevel ? bench::AtMost(0.7) : none, detail,
                   failure);
      snprintf(detail, sizeof detail, "UDP %.2f MB/s vs TCP %.2f MB/s", nat.mbps, tcp.mbps);
      report.Ratio(std::string(head) + ", bulk", nat.mbps, tcp.mbps, goalLevel ? bench::AtLeast(0.8) : none, detail,
                   failure);
    }
  }
  printf("\n");
  const int status = report.Finish("bench_nat");
  vv_nat_uninit();
  device.Terminate();
  echo.Terminate();
  server.Stop();
  link.Down();
  return status;
}
