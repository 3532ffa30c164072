/*
 * Wraps the POSIX socket calls so that a set-up failure is logged and reported as -1. Sending and
 * receiving stay silent, since an empty queue is an ordinary result on a non-blocking socket. The
 * address helpers convert between sockaddr_in and text.
 */
#include "jxsocket/jxsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "jxprint/jxprint.h"

namespace jxnat {

#define JXS_FAIL(...)                      \
  do {                                     \
    jxErrorL("jxsocket", __VA_ARGS__);     \
    JX_WHERE();                            \
  } while (0)

int jx_socket(int family, int type, int protocol) {
  // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
  int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) JXS_FAIL("socket errorl=[%d]\n", errno);
  return fd < 0 ? -1 : fd;
}

int jx_bind(int fd, const struct sockaddr* addr, socklen_t len) {
  if (bind(fd, addr, len) != 0) {
    JXS_FAIL("bind errorl=[%d]\n", errno);
    return -1;
  }
  return 0;
}

void jx_close(int fd) {
  if (fd >= 0) close(fd);
}

int jx_setsockopt(int fd, int level, int option, const void* value, socklen_t len) {
  if (setsockopt(fd, level, option, value, len) != 0) {
    JXS_FAIL("setsockopt errorl\n");
    return -1;
  }
  return 0;
}

int jx_set_nonblock(int flag, int fd) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and
  // O_NONBLOCK is added to them.
  int fl = fcntl(fd, F_GETFL, 0);
  if (fl < 0) {
    JXS_FAIL("fcntl(F_GETFL, O_NONBLOCK) \n");
    return -1;
  }
  if (flag) {
    if (fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) {
      JXS_FAIL("fcntl(F_SETFL, O_NONBLOCK) \n");
      return -1;
    }
  } else if (fcntl(fd, F_SETFL, 0) < 0) {
    JXS_FAIL("fcntl(F_SETFL, 0) \n");
    return -1;
  }
  return 0;
}

int jx_sendto(int fd, const void* data, size_t len, const struct sockaddr* addr, socklen_t alen) {
  if (!data || !addr) return -1;
  return (int)sendto(fd, data, len, MSG_NOSIGNAL, addr, alen);
}

int jx_recvfrom(int fd, void* buf, size_t size, struct sockaddr* addr, socklen_t* alen) {
  return (int)recvfrom(fd, buf, size, 0, addr, alen);
}

bool JxMakeAddr(const char* ipText, int port, sockaddr_in* out) {
  // Cleared before parsing, so null text returns false with the port set and the address zero.
  memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons((uint16_t)port);
  return ipText && inet_pton(AF_INET, ipText, &out->sin_addr) == 1;
}

void JxAddrText(const sockaddr_in& addr, char* out, size_t outLen) {
  // A buffer too small for the text gives an empty string, provided it has at least one byte.
  if (!inet_ntop(AF_INET, &addr.sin_addr, out, (socklen_t)outLen) && outLen) out[0] = 0;
}

}  // namespace jxnat
