// A raw non-blocking UDP socket on a given loopback address, for tests that play a server
// or a peer by hand.
#pragma once
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// The destructor closes the descriptor, so copying is disabled: two owners would close it twice.
struct RawUdp {
  explicit RawUdp(const char* ip, int port = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    ok = fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) == 0;
    socklen_t al = sizeof a;
    // With port 0 the kernel picks the port at bind time. Reading the address back puts the real
    // one in self, where Port() finds it.
    getsockname(fd, (sockaddr*)&a, &al);
    self = a;
  }
  ~RawUdp() { close(fd); }
  RawUdp(const RawUdp&) = delete;
  RawUdp& operator=(const RawUdp&) = delete;

  // One waiting datagram, or false.
  bool Recv(std::vector<uint8_t>* out, sockaddr_in* from) {
    // A datagram longer than 4096 bytes is cut to that size. An empty one still returns true, with
    // out empty.
    uint8_t buf[4096];
    socklen_t fl = sizeof *from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (sockaddr*)from, &fl);
    if (n < 0) return false;
    out->assign(buf, buf + n);
    return true;
  }
  void Send(const std::vector<uint8_t>& d, const sockaddr_in& to) {
    sendto(fd, d.data(), d.size(), 0, (const sockaddr*)&to, sizeof to);
  }
  // The port is in host order here, whereas Send expects an address already in network order.
  void SendTo(const std::vector<uint8_t>& d, const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    Send(d, a);
  }
  int Port() const { return ntohs(self.sin_port); }

  int fd;
  bool ok;
  sockaddr_in self{};
};
