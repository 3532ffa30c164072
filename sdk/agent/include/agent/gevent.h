#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Interest flags of an event, derived from which callbacks are set.
enum { AGENT_EV_READ = 2, AGENT_EV_WRITE = 4, AGENT_EV_ERROR = 256 };

typedef std::function<void(int fd)> AgentCallback;

// One descriptor watched by the agent's loop. The owner keeps it alive while registered.
struct AgentEvent {
    int fd = -1;
    int flags = 0;
    AgentCallback onRead;
    AgentCallback onWrite;
    AgentCallback onError;
    uint64_t serial = 0; // given on registration; tells a reused descriptor number apart

    void SetCallbacks(AgentCallback r, AgentCallback w, AgentCallback e);
};

// The agent's event loop: a registry sorted by descriptor, polled with a 100 ms time-out.
// Callbacks run on the loop's thread and may add and remove events, their own included.
class gevent {
public:
    gevent() = default;
    gevent(const gevent&) = delete;
    gevent& operator=(const gevent&) = delete;

    // -1 for a null event, a negative descriptor or one already registered; else 0.
    int Add(AgentEvent* ev);
    void Remove(AgentEvent* ev);
    void Change(AgentEvent* ev, AgentCallback r, AgentCallback w, AgentCallback e);
    bool Registered(const AgentEvent* ev) const;
    size_t Count() const { return m_reg.size(); }

    // One pass: -1 poll error, 0 time-out, else the number of ready descriptors.
    int Dispatch(int timeoutMs = 100);
    // Dispatches until Stop(); clears the stop flag on leaving.
    void Run();
    // Any thread: the loop ends after the current pass.
    void Stop() { m_stop = true; }

private:
    struct Pending {
        int fd;
        uint64_t serial;
        short revents;
    };
    std::map<int, AgentEvent*> m_reg;
    std::vector<Pending> m_pending;
    std::atomic<bool> m_stop{false};
    uint64_t m_nextSerial = 1;
};
