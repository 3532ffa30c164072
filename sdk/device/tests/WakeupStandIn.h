/*
 * Runs a small TCP server on its own thread for the life of the object. The constructor has the
 * socket listening before the thread starts, so a client can connect as soon as it returns; the
 * thread and the callers of Requests() share the received texts under a mutex.
 */
#pragma once
// A wake-up server stand-in on loopback: accepts one connection at a time, reads until
// "XXEE" and answers as told (or closes early), keeping what it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

class WakeupStandIn {
public:
    // answer: sent after the request's "XXEE"; closeEarly: close without answering.
    explicit WakeupStandIn(std::string answer, bool closeEarly = false)
        : m_answer(std::move(answer)), m_closeEarly(closeEarly) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the kernel picks a free one, which getsockname reads back below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, (sockaddr*)&a, sizeof a);
        socklen_t l = sizeof a;
        getsockname(m_fd, (sockaddr*)&a, &l);
        m_port = ntohs(a.sin_port);
        ::listen(m_fd, 4);
        m_thread = std::thread([this] { Loop(); });
    }
    ~WakeupStandIn() {
        // Loop sees the flag after a poll timeout; joining before the close keeps it from polling
        // a closed descriptor.
        m_run = false;
        m_thread.join();
        ::close(m_fd);
    }
    int Port() const { return m_port; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_requests;
    }

private:
    void Loop() {
        while (m_run) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0) continue;
            std::string got;
            char buf[512];
            // At most 200 rounds of up to 10 ms, so a silent client holds the loop about 2
            // seconds.
            for (int i = 0; i < 200 && m_run; i++) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10) <= 0) continue;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, (size_t)n);
                // Testing the accumulated tail finds a marker split over two reads, "XX" then
                // "EE".
                if (got.size() >= 4 && got.compare(got.size() - 4, 4, "XXEE") == 0) break;
            }
            {
                // Stored before answering, so a client holding the answer finds its request in
                // Requests(); unfinished or empty ones are kept too.
                std::lock_guard<std::mutex> g(m_mu);
                m_requests.push_back(got);
            }
            if (!m_closeEarly) ::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    std::string m_answer;
    bool m_closeEarly;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_run{true};
    std::thread m_thread;
    std::mutex m_mu;
    std::vector<std::string> m_requests;
};

} // namespace devtest
