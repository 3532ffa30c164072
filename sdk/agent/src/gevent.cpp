#include "agent/gevent.h"
#include <poll.h>
#include <cerrno>

void AgentEvent::SetCallbacks(AgentCallback r, AgentCallback w, AgentCallback e) {
    onRead = std::move(r);
    onWrite = std::move(w);
    onError = std::move(e);
    flags = (onRead ? AGENT_EV_READ : 0) | (onWrite ? AGENT_EV_WRITE : 0) | (onError ? AGENT_EV_ERROR : 0);
}

int gevent::Add(AgentEvent* ev) {
    if (!ev || ev->fd < 0 || m_reg.count(ev->fd)) return -1;
    ev->serial = m_nextSerial++;
    m_reg[ev->fd] = ev;
    return 0;
}

void gevent::Remove(AgentEvent* ev) {
    if (!ev) return;
    auto it = m_reg.find(ev->fd);
    if (it != m_reg.end() && it->second == ev) m_reg.erase(it);
    // Pending entries are matched by serial, so a removed event is skipped without a search.
    ev->serial = 0;
}

void gevent::Change(AgentEvent* ev, AgentCallback r, AgentCallback w, AgentCallback e) {
    if (ev) ev->SetCallbacks(std::move(r), std::move(w), std::move(e));
}

bool gevent::Registered(const AgentEvent* ev) const {
    if (!ev) return false;
    auto it = m_reg.find(ev->fd);
    return it != m_reg.end() && it->second == ev;
}

int gevent::Dispatch(int timeoutMs) {
    m_pending.clear();
    std::vector<pollfd> fds;
    fds.reserve(m_reg.size());
    for (auto& [fd, ev] : m_reg) {
        if (fd < 0 || ev->flags == 0) continue;
        short want = 0;
        if (ev->flags & AGENT_EV_READ) want |= POLLIN;
        if (ev->flags & AGENT_EV_WRITE) want |= POLLOUT;
        fds.push_back(pollfd{fd, want, 0});
        m_pending.push_back(Pending{fd, ev->serial, 0});
    }
    int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    for (size_t i = 0; i < fds.size(); i++) m_pending[i].revents = fds[i].revents;
    // Callbacks may remove events (and free their owners); every step looks the event up again.
    auto live = [this](const Pending& p) -> AgentEvent* {
        auto it = m_reg.find(p.fd);
        return it != m_reg.end() && it->second->serial == p.serial ? it->second : nullptr;
    };
    for (const Pending& p : m_pending) {
        if (!p.revents) continue;
        AgentEvent* ev = live(p);
        // A hang-up counts as readable (as select reports it); without a reader it is an error.
        bool readable = p.revents & (POLLIN | POLLHUP);
        bool failed = p.revents & (POLLERR | POLLNVAL);
        if (ev && readable && ev->onRead) {
            AgentCallback cb = ev->onRead;
            cb(p.fd);
        } else if (ev && (p.revents & POLLHUP) && !ev->onRead) {
            failed = true;
        }
        ev = live(p);
        if (ev && (p.revents & POLLOUT) && ev->onWrite) {
            AgentCallback cb = ev->onWrite;
            cb(p.fd);
        }
        ev = live(p);
        if (ev && failed && ev->onError) {
            AgentCallback cb = ev->onError;
            cb(p.fd);
        }
    }
    return n;
}

void gevent::Run() {
    while (!m_stop) {
        if (Dispatch(100) < 0 && errno != EINTR) {
            // A broken poll set (should not happen): do not spin.
            poll(nullptr, 0, 10);
        }
    }
    m_stop = false;
}
