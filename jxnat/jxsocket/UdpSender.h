// One non-blocking IPv4 UDP socket; sends are serialised, receiving is left to one thread.
#pragma once
#include <netinet/in.h>

#include <cstdint>

#include "support/CMutex.h"

namespace jxnat {

class UdpSender {
 public:
  explicit UdpSender(uint16_t localPort);
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  int IsOk() const { return m_ok; }
  int SendTo(const void* data, int len, const sockaddr_in& to);
  int SendTo(const void* data, int len, const char* ipText, int port);
  // One non-blocking receive; -1 when nothing is waiting. A datagram larger than size
  // is cut to size.
  int RecvFrom(void* buf, int size, sockaddr_in* from);
  int GetFd() const { return m_ok ? m_fd : -1; }
  uint16_t GetLocalPort() const;

 private:
  CMutex m_sendLock{false};
  int m_fd = -1;
  int m_ok = 0;
};

}  // namespace jxnat
