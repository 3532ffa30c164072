/*
 * Builds, sends and reads back packets of a 20-byte header and a body over a loopback TCP link.
 * Outgoing, a JSON text passes through Json() for its ending NUL, then Frame() puts the header
 * before it and Client writes the bytes. Incoming, Client::Recv gathers bytes in a buffer that
 * outlives the call and cuts one Packet off its front; RecvId repeats that until an id matches.
 * Packet then reads members out of the JSON. Client closes its socket when destroyed; the closed
 * flag, once set, stays set, so a new link takes a new Client.
 */
#pragma once
// A tiny blocking client of the device protocol, written apart from the device's own
// codec so that a fault in one cannot hide behind the same fault in the other.

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "XsDeadline.h"
#include "XsWaitText.h"

namespace rawclient {

struct Packet {
  uint8_t head = 0;
  uint32_t session = 0;
  uint32_t seq = 0;
  uint8_t channel = 0;
  uint8_t end = 0;
  uint16_t id = 0;
  std::string body;  // as received, NUL included

  std::string Text() const {
    std::string t = body;
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
  }
  // Gives -1 for a body that is not JSON, has no "Ret", or holds it as anything but a number, so a
  // Ret sent as the text "100" reads as -1. cJSON accepts the null root of a failed parse here.
  int Ret() const {
    cJSON* j = cJSON_Parse(Text().c_str());
    const cJSON* r = cJSON_GetObjectItemCaseSensitive(j, "Ret");
    int v = cJSON_IsNumber(r) ? r->valueint : -1;
    cJSON_Delete(j);
    return v;
  }
  // A string comes without its quotes, any other value as compact JSON (null gives "null"). An
  // absent member gives the same empty string as an empty text.
  std::string Member(const char* key) const {
    cJSON* j = cJSON_Parse(Text().c_str());
    const cJSON* r = cJSON_GetObjectItemCaseSensitive(j, key);
    std::string v;
    if (cJSON_IsString(r)) v = r->valuestring;
    else if (r) {
      char* p = cJSON_PrintUnformatted(r);
      v = p;
      cJSON_free(p);
    }
    cJSON_Delete(j);
    return v;
  }
};

inline std::string Frame(uint16_t id, uint32_t session, uint32_t seq, const std::string& body,
                         uint8_t channel = 0, uint8_t end = 0) {
  std::string p(20, '\0');
  // Low byte first, whatever the host's order: 0x0102 becomes 02 01 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  p[0] = char(0xFF);
  p[1] = 1;
  put32(4, session);
  put32(8, seq);
  p[12] = char(channel);
  p[13] = char(end);
  p[14] = char(id & 0xFF);
  p[15] = char(id >> 8);
  put32(16, uint32_t(body.size()));
  return p + body;
}

// The count of 1 is needed: appending the literal "\0" would add nothing, as it ends at its first
// NUL.
inline std::string Json(const std::string& text) { return text + std::string(1, '\0'); }

class Client {
 public:
  ~Client() { Close(); }
  bool Connect(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // MSG_NOSIGNAL turns a write to a link the device has closed into a false return instead of a
  // SIGPIPE, which would end the test run.
  bool SendRaw(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  bool Send(uint16_t id, uint32_t session, uint32_t seq, const std::string& body, uint8_t channel = 0,
            uint8_t end = 0) {
    return SendRaw(Frame(id, session, seq, body, channel, end));
  }
  // A wait for a packet or a close that should come: 3 s on a quiet machine, raised under
  // sanitizers and in CI. A short explicit time-out is for what must NOT come.
  static int EventMs() { return xs::DeadlineMs(3000); }
  // Next packet, or none on time-out or closed link (closed() tells which).
  std::optional<Packet> Recv(int timeoutMs = EventMs()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Looked at before time and closed_, so packets already gathered are still handed out after
      // the link closes.
      if (buf_.size() >= 20) {
        const auto* u = reinterpret_cast<const uint8_t*>(buf_.data());
        uint32_t len = uint32_t(u[16]) | (uint32_t(u[17]) << 8) | (uint32_t(u[18]) << 16) | (uint32_t(u[19]) << 24);
        if (buf_.size() >= 20 + size_t(len)) {
          Packet p;
          p.head = u[0];
          p.session = uint32_t(u[4]) | (uint32_t(u[5]) << 8) | (uint32_t(u[6]) << 16) | (uint32_t(u[7]) << 24);
          p.seq = uint32_t(u[8]) | (uint32_t(u[9]) << 8) | (uint32_t(u[10]) << 16) | (uint32_t(u[11]) << 24);
          p.channel = u[12];
          p.end = u[13];
          p.id = uint16_t(u[14] | (u[15] << 8));
          p.body = buf_.substr(20, len);
          buf_.erase(0, 20 + size_t(len));
          return p;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || closed_) return std::nullopt;
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, int(left)) <= 0) continue;
      char tmp[65536];
      ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      buf_.append(tmp, size_t(n));
    }
  }
  // Next packet with the given id, skipping others (Saw() names them).
  std::optional<Packet> RecvId(uint16_t id, int timeoutMs = EventMs()) {
    // One deadline covers the whole wait, so a stream of other packets cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    skipped_.clear();
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      auto p = Recv(int(left));
      if (!p) return p;
      if (p->id == id) return p;
      skipped_.push_back(p->id);
    }
  }
  // What the last wait saw, for a failure's message: "link open, 12 bytes pending, skipped 1007 x2".
  std::string Saw() const {
    return std::string(closed_ ? "link closed" : "link open") + ", " + std::to_string(buf_.size()) +
           " bytes pending, skipped " + xs::Tally(skipped_);
  }
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string buf_;
  std::vector<uint16_t> skipped_;
  bool closed_ = false;
};

inline std::string LoginBody(const std::string& user, const std::string& pass) {
  return Json("{\n\t\"EncryptType\":\t\"MD5\",\n\t\"LoginType\":\t\"QENTO-Web\",\n\t\"UserName\":\t\"" + user +
              "\",\n\t\"PassWord\":\t\"" + pass + "\"\n}");
}

// "0x" and ten digits: 26 gives "0x000000001a", 12 characters and a NUL in the 16.
inline std::string SessionText(uint32_t s) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%010x", s);
  return b;
}

// Leaves 0 when the text does not match, which callers take as no session.
inline uint32_t ParseSession(const std::string& t) {
  unsigned v = 0;
  std::sscanf(t.c_str(), "0x%x", &v);
  return v;
}

}  // namespace rawclient
