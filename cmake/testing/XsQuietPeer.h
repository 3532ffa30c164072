#pragma once
// Whether a test peer (a server on loopback whose connections are served by threads) has an
// exchange under way. A test that moves a virtual clock moves it only while the peer is quiet,
// so that on a slow machine virtual time never runs ahead of a request or an answer on its way.
//
// A connection is busy from the moment its serving thread is about to read a request until the
// answer is written and nothing is left to read; the peer is quiet when no connection is busy,
// none has bytes unread and no listener has a connection waiting to be accepted. On loopback the
// bytes a send() wrote are in the other end's queue when it returns: a client that has read
// every answer and sent nothing new finds the peer quiet, one that has just sent a request does
// not. A group names a set of listeners and their connections (a tag of the peer's).
#include <poll.h>
#include <sys/ioctl.h>

#include <map>
#include <mutex>
#include <string>

namespace xs {

class QuietPeer {
public:
    // Held around accepting a connection and adding it, so that none is ever half known.
    std::mutex& Lock() { return m_mu; }
    void AddListenerLocked(int fd, const std::string& group = "") { m_listeners[fd] = group; }
    void RemoveListener(int fd) {
        std::lock_guard<std::mutex> g(m_mu);
        m_listeners.erase(fd);
    }
    // An accepted connection, idle until its thread reads.
    void AddLocked(int fd, const std::string& group = "") { m_conns[fd] = {group, false}; }
    // Before the descriptor is closed (its number may be the next connection's).
    void Remove(int fd) {
        std::lock_guard<std::mutex> g(m_mu);
        m_conns.erase(fd);
    }
    // By the serving thread: true before it reads, false once its answer is written and nothing
    // it read is left unanswered.
    void Busy(int fd, bool busy) {
        std::lock_guard<std::mutex> g(m_mu);
        auto it = m_conns.find(fd);
        if (it != m_conns.end()) it->second.busy = busy;
    }
    bool Quiet(const std::string& group = "") {
        std::lock_guard<std::mutex> g(m_mu);
        for (const auto& [fd, of] : m_listeners) {
            if (of != group) continue;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) return false;
        }
        for (const auto& [fd, c] : m_conns) {
            if (c.group != group) continue;
            int unread = 0;
            if (c.busy || (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0)) return false;
        }
        return true;
    }

private:
    struct Conn {
        std::string group;
        bool busy = false;
    };
    std::mutex m_mu;
    std::map<int, std::string> m_listeners;
    std::map<int, Conn> m_conns;
};

}  // namespace xs
