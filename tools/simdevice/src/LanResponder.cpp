/*
 * Answers LAN search datagrams from a background thread and keeps a record of each request it
 * accepted. Start binds the socket and launches the thread, which from then on reads the socket
 * and the answer port without a lock, so both are settled before it exists and the socket is
 * closed only after it has been joined. The mutex guards what callers share with the running loop:
 * the answers to give and the requests seen.
 */
#include "simdevice/LanResponder.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simdevice {

namespace {

// Little-endian head of the command protocol, written here on its own.
std::string Head(uint16_t msgId, uint32_t bodyLen) {
  // Bytes not written below stay zero. Id 1531 is 0x05FB, so offsets 14 and 15 hold FB 05.
  std::string h(20, '\0');
  h[0] = (char)0xFF;
  h[1] = 1;
  h[14] = (char)(msgId & 0xFF);
  h[15] = (char)(msgId >> 8);
  for (int i = 0; i < 4; i++) h[16 + i] = (char)((bodyLen >> (8 * i)) & 0xFF);
  return h;
}

std::string HostIpText(const LanAnswer& a) {
  if (!a.hexHostIp) return a.hostIp;
  in_addr in{};
  inet_pton(AF_INET, a.hostIp.c_str(), &in);
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", (unsigned)in.s_addr);
  return buf;
}

// DeviceType goes in without quotes, so "00" reaches the reader as a bare 00. The closing NUL
// belongs to the body and is counted in the length the head announces.
std::string Body(const LanAnswer& a) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "{ \"NetWork.NetCommon\" : { \"ChannelNum\" : %d, \"DeviceType\" : %s, \"GateWay\" : \"0x0100000A\", "
                "\"HostIP\" : \"%s\", \"HostName\" : \"simdevice\", \"HttpPort\" : 80, \"MAC\" : \"%s\", "
                "\"MaxBps\" : 0, \"MonMode\" : \"TCP\", \"SN\" : \"%s\", \"SSLPort\" : 8443, "
                "\"Submask\" : \"0x00FFFFFF\", \"TCPMaxConn\" : 10, \"TCPPort\" : %d, \"UDPPort\" : 34568, "
                "\"UseHSDownLoad\" : false }, \"Ret\" : 100, \"SessionID\" : \"0x00000000\" }\n",
                a.channels, a.deviceType.c_str(), HostIpText(a).c_str(), a.mac.c_str(), a.serial.c_str(), a.tcpPort);
  return std::string(buf) + '\0';
}

}  // namespace

LanResponder::~LanResponder() { Stop(); }

int LanResponder::Start(uint16_t listenPort, uint16_t answerPort) {
  answerPort_ = answerPort;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return -errno;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  // Makes recvmsg deliver the address each datagram was sent to, which Loop records as the
  // destination.
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(listenPort);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd_, (sockaddr*)&a, sizeof a) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd_);
    fd_ = -1;
    return -e;
  }
  // Set before the thread starts, or Loop could find it false and return at once.
  running_ = true;
  thread_ = std::thread([this] { Loop(); });
  return 0;
}

// May be called twice or without a Start. The join waits for at most one poll timeout plus the
// request in hand.
void LanResponder::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LanResponder::SetAnswers(std::vector<LanAnswer> answers) {
  std::lock_guard<std::mutex> l(mu_);
  answers_ = std::move(answers);
}

std::vector<LanRequestSeen> LanResponder::Requests() {
  std::lock_guard<std::mutex> l(mu_);
  return seen_;
}

void LanResponder::Loop() {
  while (running_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms limit is what lets the loop notice that Stop has cleared running_.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[2048];
    char ctrl[256];
    sockaddr_in src{};
    iovec iov{buf, sizeof buf};
    msghdr mh{};
    mh.msg_name = &src;
    mh.msg_namelen = sizeof src;
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = ctrl;
    mh.msg_controllen = sizeof ctrl;
    ssize_t n = ::recvmsg(fd_, &mh, 0);
    // Also catches the -1 of a failed recvmsg, and guarantees that the id bytes at 14 and 15 were
    // received.
    if (n < 20 || (unsigned char)buf[0] != 0xFF) continue;
    uint16_t id = (uint16_t)((unsigned char)buf[14] | ((unsigned char)buf[15] << 8));
    if (id != 1530) continue;  // answers of other devices and our own
    LanRequestSeen seen;
    seen.bytes.assign(buf, (size_t)n);
    seen.sourcePort = ntohs(src.sin_port);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &src.sin_addr, text, sizeof text);
    seen.source = text;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo pi;
        std::memcpy(&pi, CMSG_DATA(c), sizeof pi);
        inet_ntop(AF_INET, &pi.ipi_addr, text, sizeof text);
        seen.destination = text;
      }
    }
    std::vector<LanAnswer> answers;
    {
      std::lock_guard<std::mutex> l(mu_);
      // Recorded before any answer leaves, so a requester that has its answer already finds the
      // request in Requests().
      seen_.push_back(seen);
      answers = answers_;
    }
    sockaddr_in to = src;
    // The answer goes to the fixed answer port, whatever port the request came from.
    to.sin_port = htons(answerPort_);
    for (const auto& a : answers) {
      std::string body = Body(a);
      std::string dgram = Head(1531, (uint32_t)body.size()) + body;
      ::sendto(fd_, dgram.data(), dgram.size(), 0, (sockaddr*)&to, sizeof to);
    }
  }
}

}  // namespace simdevice
