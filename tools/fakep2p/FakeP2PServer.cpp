/*
 * Plays the servers and the relay of a peer-to-peer network over UDP. Start binds the sockets and
 * launches one thread; Run polls them and passes each datagram to Handle, which decides by the
 * local port and then by the code in the first four bytes. Registrations are remembered so that a
 * connect request can be passed to the called end and its answer back to the caller. The relay
 * joins two ends that name each other, optionally with loss, duplicates and delay. A mutex guards
 * the tables and the delay queue, while socket indexes must stay fixed as long as the thread runs.
 */
#include "FakeP2PServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace fakep2p {
namespace {
// The peer keeps its own wire helpers so that a fault in the library cannot hide here.
uint32_t Le32(const uint8_t* p) {
  // Assembling the value byte by byte makes it independent of the host's byte order and of
  // alignment.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
void SetLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
std::string Text(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  // The limit covers fields that are filled to the end and have no terminator.
  return std::string((const char*)p, n);
}
void SetText(uint8_t* p, size_t size, const std::string& s) {
  memset(p, 0, size);
  // At most size - 1 bytes are copied, so the zero fill leaves a terminator: a 20-byte field holds
  // 19 characters.
  memcpy(p, s.data(), std::min(s.size(), size - 1));
}
std::string IpOf(const sockaddr_in& a) {
  char t[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, t, sizeof t);
  return t;
}
bool Same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
}  // namespace

// The seed is read from opt_, since opt has already been moved from. A fixed seed repeats the same
// series of random draws.
FakeP2PServer::FakeP2PServer(Options opt) : opt_(std::move(opt)), relayRng_(opt_.relaySeed) {
  if (opt_.serverList.empty()) opt_.serverList = opt_.ips;
  // Handle reads these two copies and not opt_, so changing opt_ later would have no effect on
  // them.
  answerReg_.store(opt_.answerRegistration);
  relayCapacity_.store(opt_.relayCapacity);
}

FakeP2PServer::~FakeP2PServer() { Stop(); }

bool FakeP2PServer::Start() {
  std::vector<std::pair<std::string, int>> binds;
  for (auto& ip : opt_.ips)
    for (int port : {8000, 8765, 8777, 10001, 10002}) binds.emplace_back(ip, port);
  if (!opt_.relayIp.empty()) binds.emplace_back(opt_.relayIp, opt_.relayPort);
  for (auto& b : binds) {
    // Run reads a socket until recvfrom fails, so a blocking socket would hang the thread there.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)b.second);
    inet_pton(AF_INET, b.first.c_str(), &a.sin_addr);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0) {
      fprintf(stderr, "fakep2p: bind %s:%d failed\n", b.first.c_str(), b.second);
      // This socket is not in socks_ yet, so Stop would miss it; Stop closes the ones bound before
      // it.
      if (fd >= 0) close(fd);
      Stop();
      return false;
    }
    socks_.push_back(Sock{fd, b.first, b.second});
  }
  // The flag must be set before the thread starts, or Run could see false and leave at once. The
  // sockets are complete by now too, as Run copies them a single time.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void FakeP2PServer::Stop() {
  running_ = false;
  // The thread still uses the descriptors, so it is joined before they are closed. A second call
  // finds no thread and no sockets and does nothing.
  if (thread_.joinable()) thread_.join();
  for (auto& s : socks_) close(s.fd);
  socks_.clear();
}

int FakeP2PServer::Registered(const std::string& uuid) {
  std::lock_guard<std::mutex> g(lock_);
  // Counts accepted registrations, repeats included; find keeps a query from adding an entry.
  auto it = regCount_.find(uuid);
  return it == regCount_.end() ? 0 : it->second;
}
int FakeP2PServer::ConnectRequests() { return connectReqs_.load(); }
int FakeP2PServer::RelayRegistrations() { return relayRegs_.load(); }
int FakeP2PServer::RelayForwarded() { return relayFwd_.load(); }
int FakeP2PServer::ServerListRequests() { return listReqs_.load(); }
// Also counts requests left unanswered while registration answers are switched off, unlike
// Registered.
int FakeP2PServer::RegistrationRequests() { return regReqs_.load(); }
int FakeP2PServer::RelayRefusals() { return relayRefusals_.load(); }

bool FakeP2PServer::Idle() {
  // Sockets first, then the busy mark: the thread sets the mark before it drains a socket.
  std::vector<pollfd> pfds;
  for (auto& s : socks_) pfds.push_back(pollfd{s.fd, POLLIN, 0});
  if (!pfds.empty() && poll(pfds.data(), pfds.size(), 0) > 0) return false;
  if (busy_.load()) return false;
  std::lock_guard<std::mutex> g(lock_);
  return delayed_.empty();
}

int FakeP2PServer::FindSock(const std::string& ip, int port) {
  for (size_t i = 0; i < socks_.size(); ++i)
    if (socks_[i].ip == ip && socks_[i].port == port) return (int)i;
  return -1;
}

// The chosen socket sets the source address and port the receiver sees, which the cone and port
// tests depend on.
void FakeP2PServer::SendFrom(size_t idx, const void* data, int len, const sockaddr_in& to) {
  sendto(socks_[idx].fd, data, (size_t)len, 0, (const sockaddr*)&to, sizeof to);
}

// Must be called with lock_ held, as it may add to the delay queue. Loss is decided once for the
// datagram, and each copy then draws its own jitter.
void FakeP2PServer::RelaySend(size_t idx, const uint8_t* p, int n, const sockaddr_in& to) {
  std::uniform_real_distribution<double> u(0, 1);
  if (opt_.relayLoss > 0 && u(relayRng_) < opt_.relayLoss) return;
  int copies = opt_.relayDup > 0 && u(relayRng_) < opt_.relayDup ? 2 : 1;
  for (int i = 0; i < copies; ++i) {
    if (opt_.relayDelayMs <= 0 && opt_.relayJitterMs <= 0) {
      SendFrom(idx, p, n, to);
      continue;
    }
    // The modulus is one higher so that the limit itself can occur: 30 gives 0 to 30 ms.
    int jitter = opt_.relayJitterMs > 0 ? (int)(relayRng_() % (uint32_t)(opt_.relayJitterMs + 1)) : 0;
    // Jitter larger than the gap between datagrams reorders them.
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.relayDelayMs + jitter);
    // The bytes are copied because p points into the receive buffer, which the next datagram
    // overwrites.
    delayed_.push_back(Delayed{due, idx, std::vector<uint8_t>(p, p + n), to});
  }
}

void FakeP2PServer::FlushDelayed() {
  std::lock_guard<std::mutex> g(lock_);
  auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < delayed_.size();) {
    if (delayed_[i].due <= now) {
      SendFrom(delayed_[i].idx, delayed_[i].bytes.data(), (int)delayed_[i].bytes.size(), delayed_[i].to);
      // The last entry fills the gap and i stays where it is, so the moved entry is tested next.
      // The queue's order is not kept.
      delayed_[i] = std::move(delayed_.back());
      delayed_.pop_back();
    } else {
      ++i;
    }
  }
}

void FakeP2PServer::Run() {
  std::vector<pollfd> pfds;
  for (auto& s : socks_) pfds.push_back(pollfd{s.fd, POLLIN, 0});
  uint8_t buf[65536];
  while (running_) {
    // With datagrams queued the wait drops to 1 ms so that they leave close to their due time. The
    // 20 ms limit also bounds how long an idle thread takes to notice Stop.
    int rc = poll(pfds.data(), pfds.size(), delayed_.empty() ? 20 : 1);
    // Comes before the check of rc, or delayed datagrams would wait until new traffic arrived.
    FlushDelayed();
    if (rc <= 0) continue;
    busy_.store(true);
    for (size_t i = 0; i < pfds.size(); ++i) {
      if (!(pfds[i].revents & POLLIN)) continue;
      for (;;) {
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(pfds[i].fd, buf, sizeof buf, 0, (sockaddr*)&from, &fl);
        if (n < 0) break;
        // pfds was filled in the order of socks_, so i is also the index Handle needs.
        Handle(i, buf, (int)n, from);
      }
    }
    busy_.store(false);
  }
}

void FakeP2PServer::Handle(size_t idx, const uint8_t* p, int n, const sockaddr_in& from) {
  const Sock& me = socks_[idx];
  bool isRelay = !opt_.relayIp.empty() && me.ip == opt_.relayIp && me.port == opt_.relayPort;
  if (isRelay) {
    std::lock_guard<std::mutex> g(lock_);
    // 212 bytes cover both ends: own name at 4 and number at 104, the other's name at 108 and
    // number at 208. Anything else on this socket is treated as data to forward.
    if (n >= 212 && Le32(p) == 0x0BB92012) {
      uint8_t rsp[4];
      // Connection numbers are per process: an end is its uuid with its number.
      std::string own = Text(p + 4, 100) + "#" + std::to_string(Le32(p + 104));
      std::string other = Text(p + 108, 96) + "#" + std::to_string(Le32(p + 208));
      // The capacity counts ends, so a joined pair takes two places. An end already in the table
      // may register again even when it is full.
      if ((int)relay_.size() >= relayCapacity_.load() && !relay_.count(own)) {
        SetLe32(rsp, 0x0BBA2013);
        relayRefusals_++;
      } else {
        // A new registration from an address replaces any older one from it: sockets come
        // and go, and a reused port must not be joined to a connection long closed.
        for (auto it = relay_.begin(); it != relay_.end();)
          it = it->first != own && Same(it->second.addr, from) ? relay_.erase(it) : std::next(it);
        // The other end need not be registered yet; data for it is dropped until it is.
        relay_[own] = RelayEnd{from, other};
        relayRegs_++;
        SetLe32(rsp, 0x0BBA2012);
      }
      SendFrom(idx, rsp, 4, from);
      return;
    }
    // The sender is known by its address alone, which works because registration leaves one entry
    // per address. Datagrams from unknown addresses are ignored.
    for (auto& kv : relay_) {
      if (!Same(kv.second.addr, from)) continue;
      auto peer = relay_.find(kv.second.peerKey);
      if (peer != relay_.end()) {
        RelaySend(idx, p, n, peer->second.addr);
        // Counts what was handed to RelaySend, including datagrams that the simulated loss then
        // drops.
        relayFwd_++;
      }
      return;
    }
    return;
  }
  // The code needs four bytes, and the list length n - 4 further down relies on this check as
  // well.
  if (n < 4) return;
  uint32_t code = Le32(p);
  switch (me.port) {
    case 8000:
      if (code == 0x05F02012 && opt_.answerServerList) {
        listReqs_++;
        // Eight bytes of header, then 20 per address: two servers make 48 bytes.
        std::vector<uint8_t> rsp(8 + 20 * opt_.serverList.size(), 0);
        SetLe32(rsp.data(), 0x05F12012);
        SetLe32(rsp.data() + 4, (uint32_t)opt_.serverList.size());
        for (size_t i = 0; i < opt_.serverList.size(); ++i) SetText(rsp.data() + 8 + 20 * i, 20, opt_.serverList[i]);
        SendFrom(idx, rsp.data(), (int)rsp.size(), from);
      }
      return;
    case 10001:
      if (code == 0x11202014 && opt_.answerConeTest) {
        // Answer from another server address, as a second server of the list would.
        for (auto& ip : opt_.ips) {
          if (ip == me.ip) continue;
          int other = FindSock(ip, 10001);
          if (other < 0) continue;
          uint8_t rsp[4];
          SetLe32(rsp, 0x11212014);
          SendFrom((size_t)other, rsp, 4, from);
          break;
        }
      } else if (code == 0x11222014 && opt_.answerPortTest) {
        // The answer leaves from the same address but port 10002, whereas the cone test above
        // changes the address and keeps the port. With a single address the cone test gets no
        // answer.
        int other = FindSock(me.ip, 10002);
        uint8_t rsp[4];
        SetLe32(rsp, 0x11232014);
        if (other >= 0) SendFrom((size_t)other, rsp, 4, from);
      }
      return;
    case 8777: {
      if (code != 0xB0002015) return;
      std::string list((const char*)p + 4, (size_t)(n - 4));
      // The list may end with a terminator or simply with the datagram; both are handled.
      list = list.substr(0, list.find('\0'));
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string uuid = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Going past the end stops the loop. For "a,b" start runs 0, 2, 4, and 4 exceeds the
        // length 3. Empty names are skipped, and the others get a datagram each.
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (uuid.empty()) continue;
        uint8_t rsp[140] = {};
        SetLe32(rsp, 0xB0012015);
        SetText(rsp + 8, 100, uuid);
        std::lock_guard<std::mutex> g(lock_);
        auto it = regs_.find(uuid);
        if (it != regs_.end()) {
          SetLe32(rsp + 4, 1);
          // This is the address of the server that took the registration, not of the device, so
          // the asker knows where to send its connect request.
          SetText(rsp + 108, 20, it->second.ip);
          SetLe32(rsp + 128, 8765);
          SetLe32(rsp + 132, opt_.forceRelay ? 0u : (uint32_t)it->second.natType);
        } else {
          // Negative values travel as two's complement, so -3 is written as 0xFFFFFFFD. The
          // address fields stay zero.
          SetLe32(rsp + 4, (uint32_t)-3);
          SetLe32(rsp + 132, (uint32_t)-1);
        }
        SendFrom(idx, rsp, sizeof rsp, from);
      }
      return;
    }
    case 8765:
      // Leaves the switch for the handling below, which is reached by this port alone.
      break;
    default:
      return;
  }
  if (code == 0x03E82012) {  // WANIP
    uint8_t rsp[24] = {};
    SetLe32(rsp, 0x03E92012);
    SetText(rsp + 4, 16, IpOf(from));
    uint32_t port = ntohs(from.sin_port);
    // With two addresses, port 8765 has socket indexes 1 and 6, so a client at port 40000 is told
    // 40001 and 40006.
    if (opt_.forceRelay) port += (uint32_t)idx;  // a different mapping per server: symmetric
    SetLe32(rsp + 20, port);
    SendFrom(idx, rsp, sizeof rsp, from);
  } else if (code == 0x03EA2012 && n >= 14) {  // UUIDREG
    std::string uuid = Text(p + 4, (size_t)n - 4);
    // The name has variable length and its terminator is counted: for "abc" off is 8, the NAT type
    // is read at 12, and the datagram needs at least 16 bytes.
    size_t off = 4 + uuid.size() + 1;
    if (off + 8 > (size_t)n) return;
    int nat = (int)Le32(p + off + 4);
    regReqs_++;
    if (!answerReg_.load()) return;  // a server that has stopped answering
    {
      std::lock_guard<std::mutex> g(lock_);
      // Registering again replaces the address. The socket index is kept so that connect requests
      // reach the device from the socket it registered with.
      regs_[uuid] = Reg{from, (int)idx, nat, me.ip};
      regCount_[uuid]++;
    }
    uint8_t rsp[4];
    SetLe32(rsp, 0x03EB2012);
    SendFrom(idx, rsp, 4, from);
  } else if (code == 0x03EC2012 && n >= 356) {  // CONNECT_REQ
    connectReqs_++;
    uint32_t no = Le32(p + 4), otherNo = Le32(p + 328);
    // Changes go into a copy, so the lookups below still read the request as it was sent.
    std::vector<uint8_t> fwd(p, p + n);
    SetLe32(fwd.data() + 204, opt_.limitWord);
    SetText(fwd.data() + 332, 16, opt_.relayIp);
    SetLe32(fwd.data() + 348, opt_.relayIp.empty() ? 0 : (uint32_t)opt_.relayPort);
    if (opt_.forceRelay) {
      SetText(fwd.data() + 208, 16, "192.0.2." + std::to_string(no % 250 + 1));
      if (fwd.size() >= 360) SetLe32(fwd.data() + 356, 1);
    }
    uint8_t rsp[12];
    SetLe32(rsp, 0x03ED2012);
    SetLe32(rsp + 4, no);
    std::lock_guard<std::mutex> g(lock_);
    // Zero marks the caller's first request, which goes to the registered device. Otherwise this
    // is the called end's answer, carrying the number of the caller.
    if (otherNo == 0) {
      auto it = regs_.find(Text(p + 108, 96));
      SetLe32(rsp + 8, it != regs_.end() ? 1 : 0);
      SendFrom(idx, rsp, sizeof rsp, from);
      if (it == regs_.end()) return;
      // Remembers where the caller sent from and through which socket, so that the answer can go
      // back the same way.
      callers_[Text(p + 8, 100) + "#" + std::to_string(no)] = {from, (int)idx};
      SendFrom((size_t)it->second.fdIndex, fwd.data(), (int)fwd.size(), it->second.addr);
    } else {
      // The answer names the caller at 108 and its number at 328, which rebuilds the key stored
      // above: caller "app" with number 5 is found as "app#5".
      auto it = callers_.find(Text(p + 108, 96) + "#" + std::to_string(otherNo));
      SetLe32(rsp + 8, it != callers_.end() ? 1 : 0);
      SendFrom(idx, rsp, sizeof rsp, from);
      if (it == callers_.end()) return;
      SendFrom((size_t)it->second.second, fwd.data(), (int)fwd.size(), it->second.first);
    }
  }
}

}  // namespace fakep2p
