// Thin socket wrappers that log their failures.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace jxnat {

int jx_socket(int family, int type, int protocol);
int jx_bind(int fd, const struct sockaddr* addr, socklen_t len);
void jx_close(int fd);
int jx_setsockopt(int fd, int level, int option, const void* value, socklen_t len);
// flag 1 adds O_NONBLOCK, flag 0 clears every status flag.
int jx_set_nonblock(int flag, int fd);
int jx_sendto(int fd, const void* data, size_t len, const struct sockaddr* addr, socklen_t alen);
int jx_recvfrom(int fd, void* buf, size_t size, struct sockaddr* addr, socklen_t* alen);

// Address helpers shared by the library.
bool JxMakeAddr(const char* ipText, int port, sockaddr_in* out);
// Writes the dotted-decimal text of addr into out (at least 16 bytes).
void JxAddrText(const sockaddr_in& addr, char* out, size_t outLen);

}  // namespace jxnat
