#pragma once
// Small blocking loopback helpers for the agent's tests, written apart from the agent's code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "XsDeadline.h"

namespace agenttest {

// Ports for one test binary: away from the ephemeral range and from the default 24000.
inline int PortBase() {
    static std::atomic<int> next{0};
    int slot = next++ % 10;
    return 10000 + (int)(getpid() % 130) * 100 + slot * 10;
}

inline int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += n;
    }
    return true;
}

// A wait for something that should come (bytes, a close): ms on a quiet machine, raised under
// sanitizers and in CI. Short literal times are for what must NOT come.
inline int EventMs(int ms = 3000) { return xs::DeadlineMs(ms); }

// Reads what arrives within ms (stops early once want bytes are there); "" on nothing.
inline std::string RecvFor(int fd, int ms, size_t want = (size_t)-1, bool* closed = nullptr) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (closed) *closed = false;
    while (out.size() < want) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char b[8192];
        ssize_t n = recv(fd, b, sizeof b, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        out.append(b, n);
    }
    return out;
}

struct Reply {
    int status = -1;
    std::string head;
    std::string body;
    bool closed = false;
};

// Reads one HTTP reply (content-length framed) within ms.
inline Reply ReadReply(int fd, int ms = EventMs()) {
    Reply r;
    std::string in;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t he = in.find("\r\n\r\n");
        if (he != std::string::npos) {
            std::string lower = in.substr(0, he);
            for (char& c : lower) c = (char)tolower((unsigned char)c);
            size_t cl = lower.find("content-length:");
            size_t len = cl == std::string::npos ? 0 : (size_t)atol(lower.c_str() + cl + 15);
            if (in.size() >= he + 4 + len) {
                r.head = in.substr(0, he + 4);
                r.body = in.substr(he + 4, len);
                r.status = atoi(in.c_str() + 9);
                return r;
            }
        }
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return r;
        bool closed = false;
        std::string more = RecvFor(fd, left, 1, &closed);
        if (closed || more.empty()) {
            r.closed = closed;
            return r;
        }
        in += more;
    }
}

inline std::string Post(const std::string& path, const std::string& body, const char* method = "POST") {
    return std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request on a new connection.
inline Reply Talk(int port, const std::string& raw, int ms = EventMs()) {
    int fd = -1;
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(2));
    while ((fd = Connect(port)) < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0) return Reply{};
    SendAll(fd, raw);
    Reply r = ReadReply(fd, ms);
    close(fd);
    return r;
}

// Waits (real time, bounded; raised under sanitizers and in CI) for a condition.
template <class F>
bool Eventually(F f, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

} // namespace agenttest
