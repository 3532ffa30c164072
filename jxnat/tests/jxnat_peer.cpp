// The library as a test peer.
//   jxnat_peer device --server IP --uuid UUID      callee: echoes every message back
//   jxnat_peer device ... --forward PORT          callee: joins each connection to a TCP
//                                                 connection to 127.0.0.1:PORT (a device)
//   jxnat_peer client --server IP --dest UUID [--size N] [--count K]
// Prints READY / CONNECTED id / CLOSED id / RESULT lines on standard output.
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "jxnat/vv_nat.h"
#include "jxprint/jxprint.h"
#include "XsDeadline.h"

namespace {
// Guards the inbox and also keeps output lines whole. std::mutex isn't recursive, so code that
// holds it must unlock before calling Say, which locks it again.
std::mutex g_lock;
std::condition_variable g_cv;
std::deque<std::pair<int, std::vector<uint8_t>>> g_inbox;
// Set from a signal handler, hence the sig_atomic_t. The handler doesn't notify g_cv, so the
// device loops wait at most 100 ms at a time before looking at this flag.
volatile sig_atomic_t g_stop = 0;

void Say(const char* fmt, int v) {
  std::lock_guard<std::mutex> g(g_lock);
  fprintf(stderr, "[peer] ");
  fprintf(stderr, fmt, v);
  printf(fmt, v);
  fflush(stdout);
}
void OnConnected(int id) { Say("CONNECTED %d\n", id); }
void OnClosed(int id, int) { Say("CLOSED %d\n", id); }
void OnRecv(int id, const void* data, unsigned len) {
  std::lock_guard<std::mutex> g(g_lock);
  // Copies the bytes, so the queued message doesn't depend on the callback's buffer after it
  // returns.
  g_inbox.emplace_back(id, std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + len));
  g_cv.notify_all();
}
void OnSignal(int) { g_stop = 1; }

// Offers the whole message again every 10 ms until the library takes all of it. A negative result
// ends the attempt at once; any other count, such as 0, is retried until the deadline or a stop
// signal.
bool SendWhole(int id, const std::vector<uint8_t>& m) {
  const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
  while (!g_stop && std::chrono::steady_clock::now() < end) {
    int r = vv_nat_safe_send(id, m.data(), (int)m.size(), 1, 1);
    if (r == (int)m.size()) return true;
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Arg(int argc, char** argv, const char* key, const char* def) {
  // Starts after the mode word. A key given last, with no value behind it, falls back to the
  // default.
  for (int i = 2; i + 1 < argc; ++i)
    if (strcmp(argv[i], key) == 0) return argv[i + 1];
  return def;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  signal(SIGTERM, OnSignal);
  signal(SIGPIPE, SIG_IGN);
  // Library logging goes to stderr, so stdout carries just the lines a calling script reads.
  jxnat::jxPrintSetSink(stderr);
  std::string mode = argv[1];
  std::string server = Arg(argc, argv, "--server", "127.0.0.1");
  NatCallbacks cbs{OnConnected, OnClosed, OnRecv, nullptr, nullptr, nullptr};
  if (mode == "device") {
    std::string uuid = Arg(argc, argv, "--uuid", "devpeer0001");
    int r = vv_nat_init(server.c_str(), 8765, uuid.c_str(), 0, &cbs, 0);
    if (r != 1) {
      Say("INITFAIL %d\n", r);
      return 1;
    }
    while (vv_nat_get_server_status() != 1 && !g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Say("READY %d\n", 1);
    int forward = atoi(Arg(argc, argv, "--forward", "0").c_str());
    if (forward > 0) {
      // One TCP connection per NAT connection; device bytes go back in pieces the library takes.
      std::map<int, int> tcp;
      std::vector<std::thread> readers;
      while (!g_stop) {
        std::unique_lock<std::mutex> g(g_lock);
        g_cv.wait_for(g, std::chrono::milliseconds(100), [] { return !g_inbox.empty(); });
        while (!g_inbox.empty()) {
          auto m = std::move(g_inbox.front());
          g_inbox.pop_front();
          g.unlock();
          auto it = tcp.find(m.first);
          // The TCP side is opened by the first message of a connection, not by CONNECTED. If
          // connecting fails, that message is dropped and the next one tries again.
          if (it == tcp.end()) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((uint16_t)forward);
            if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
              close(fd);
              // The loop condition reads the inbox and the next pass unlocks, so the lock must be
              // held again before continuing.
              g.lock();
              continue;
            }
            it = tcp.emplace(m.first, fd).first;
            int id = m.first;
            // Captures id and fd by value, because the thread outlives this pass and its local
            // variables.
            readers.emplace_back([id, fd] {
              std::vector<uint8_t> buf(16000);
              while (!g_stop) {
                pollfd p{fd, POLLIN, 0};
                // The time-out lets the thread notice g_stop even when the device sends nothing.
                if (poll(&p, 1, 100) <= 0) continue;
                ssize_t n = recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                if (!SendWhole(id, std::vector<uint8_t>(buf.begin(), buf.begin() + n))) break;
              }
              vv_nat_close(id);
            });
          }
          size_t off = 0;
          // send may accept part of the buffer: if it takes 600 of 1000 bytes, off becomes 600 and
          // the next call offers the remaining 400.
          while (off < m.second.size()) {
            ssize_t n = send(it->second, m.second.data() + off, m.second.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += (size_t)n;
          }
          g.lock();
        }
      }
      // The order matters: shutdown wakes the readers, join waits for them, and only then are the
      // descriptors closed, so no reader can touch a reused number. The library goes last because
      // readers still call it.
      for (auto& kv : tcp) shutdown(kv.second, SHUT_RDWR);
      for (auto& t : readers) t.join();
      for (auto& kv : tcp) close(kv.second);
      vv_nat_uninit();
      return 0;
    }
    while (!g_stop) {
      std::unique_lock<std::mutex> g(g_lock);
      g_cv.wait_for(g, std::chrono::milliseconds(100), [] { return !g_inbox.empty(); });
      while (!g_inbox.empty()) {
        auto m = std::move(g_inbox.front());
        g_inbox.pop_front();
        // Unlocked while sending, so that OnRecv can go on queueing and Say can take the lock.
        g.unlock();
        bool ok = SendWhole(m.first, m.second);
        Say(ok ? "ECHOED %d\n" : "ECHOFAIL %d\n", (int)m.second.size());
        g.lock();
      }
    }
    vv_nat_uninit();
    return 0;
  }
  if (mode == "client") {
    std::string dest = Arg(argc, argv, "--dest", "devpeer0001");
    int size = atoi(Arg(argc, argv, "--size", "40960").c_str());
    int count = atoi(Arg(argc, argv, "--count", "1").c_str());
    int r = vv_nat_init(server.c_str(), 8765, nullptr, 0, &cbs, 2);
    if (r != 1) {
      Say("RESULT initfail %d\n", r);
      return 1;
    }
    vv_nat_set_slice_size(1000);
    int id = vv_nat_connect(dest.c_str(), 0);
    if (id <= 0) {
      Say("RESULT connectfail %d\n", id);
      return 1;
    }
    int type = vv_nat_get_connect_type(id, nullptr);
    Say("TYPE %d\n", type);
    for (int k = 0; k < count; ++k) {
      std::vector<uint8_t> msg((size_t)size);
      // Byte i of message k is (i * 31 + k) mod 256: for k = 0 that gives 0, 31, 62, and 23 at i =
      // 9. The next message differs in every byte, so an echo of the previous one is caught.
      for (size_t i = 0; i < msg.size(); ++i) msg[i] = (uint8_t)(i * 31 + k);
      if (!SendWhole(id, msg)) {
        Say("RESULT sendfail %d\n", k);
        return 1;
      }
      std::unique_lock<std::mutex> g(g_lock);
      // One message is outstanding at a time, so the front of the inbox is taken as the echo of
      // message k.
      if (!g_cv.wait_for(g, xs::Deadline(std::chrono::seconds(15)), [] { return !g_inbox.empty(); })) {
        g.unlock();
        Say("RESULT noecho %d\n", k);
        return 1;
      }
      auto m = std::move(g_inbox.front());
      g_inbox.pop_front();
      g.unlock();
      if (m.second != msg) {
        Say("RESULT mismatch %d\n", k);
        return 1;
      }
    }
    Say("RESULT ok %d\n", type);
    vv_nat_close(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
  }
  return 2;
}
