/*
 * Creates a non-blocking IPv4 UDP socket in the constructor and sends and receives datagrams on it
 * through the jx_ wrappers. Any set-up failure leaves m_fd at -1 and m_ok at 0, so later sends and
 * receives return -1; check IsOk() after construction.
 */
#include "jxsocket/UdpSender.h"

#include <arpa/inet.h>

#include "jxprint/jxprint.h"
#include "jxsocket/jxsocket.h"

namespace jxnat {

// Needs a local fd and a function returning void. It closes fd while m_fd is still -1, so the
// destructor does not close it again.
#define UDP_FAIL(text)              \
  do {                              \
    jxErrorT("jxnat", text);        \
    JX_WHERE();                     \
    jx_close(fd);                   \
    return;                         \
  } while (0)

UdpSender::UdpSender(uint16_t localPort) {
  int fd = jx_socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    jxErrorT("jxnat", "create socket failed,...\n");
    JX_WHERE();
    return;
  }
  int one = 1, bufSize = 131072;
  if (jx_setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    UDP_FAIL("setsockopt:set SO_REUSEADDR error\n");
  if (jx_set_nonblock(1, fd) != 0) UDP_FAIL("jx_set_nonblock error \n");
  if (jx_setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof bufSize) != 0)
    UDP_FAIL("jx_setsockopt: set SO_RCVBUF error\n");
  if (jx_setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufSize, sizeof bufSize) != 0)
    UDP_FAIL("jx_setsockopt: set SO_SNDBUF error\n");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // With localPort 0 the system picks a free port on bind; GetLocalPort reads back the real one.
  a.sin_port = htons(localPort);
  if (jx_bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) UDP_FAIL("jx_bind error \n");
  m_fd = fd;
  m_ok = 1;
  jxInfoL("jxnat", "Init socket fd=%d, port=%d Success\n", fd, (int)GetLocalPort());
}

UdpSender::~UdpSender() {
  if (m_fd >= 0) jx_close(m_fd);
}

int UdpSender::SendTo(const void* data, int len, const sockaddr_in& to) {
  if (!m_ok || len < 0) return -1;
  // Both overloads end here, so one lock keeps concurrent senders apart.
  CAutoMutex g(m_sendLock);
  return jx_sendto(m_fd, data, (size_t)len, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int UdpSender::SendTo(const void* data, int len, const char* ipText, int port) {
  sockaddr_in a;
  if (!JxMakeAddr(ipText, port, &a)) return -1;
  return SendTo(data, len, a);
}

int UdpSender::RecvFrom(void* buf, int size, sockaddr_in* from) {
  if (!m_ok || !buf || size <= 0) return -1;
  sockaddr_in a{};
  socklen_t al = sizeof a;
  int n = jx_recvfrom(m_fd, buf, (size_t)size, reinterpret_cast<sockaddr*>(&a), &al);
  // On failure the caller's from keeps its old value.
  if (n >= 0 && from) *from = a;
  return n;
}

uint16_t UdpSender::GetLocalPort() const {
  if (m_fd < 0) return 0;
  sockaddr_in a{};
  socklen_t al = sizeof a;
  if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) return 0;
  return ntohs(a.sin_port);
}

}  // namespace jxnat
