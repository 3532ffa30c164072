#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "base/XThread.h"

// Message posted by the socket watcher when a watched socket has something to read (or
// was closed by the peer): param1 the socket, param2 the watch's generation, sender -1.
enum { ESKT_READABLE = 3 };

namespace XBASIC {

// One epoll set for the sockets of every link. A watched socket is armed for one report:
// the watcher posts ESKT_READABLE to the socket's object and stays quiet about that
// socket until the object has read and calls Rearm. With workers the watcher runs a
// thread of its own that blocks in epoll; a test runtime without workers polls it from
// the test driver instead.
class CSocketWatcher {
public:
    explicit CSocketWatcher(bool startThread);
    ~CSocketWatcher();
    CSocketWatcher(const CSocketWatcher&) = delete;
    CSocketWatcher& operator=(const CSocketWatcher&) = delete;

    // Reports readability of fd to hTarget; returns the watch's generation (> 0) or -1.
    int Watch(int fd, int hTarget);
    // Arms fd for its next report; -1 when fd is not watched. A generation other than 0
    // must match the watch, so a number closed and taken by another socket is left alone.
    int Rearm(int fd, int gen = 0);
    // Stops watching fd (before it is closed); the generation as for Rearm.
    void Unwatch(int fd, int gen = 0);
    // Has the watcher's thread post message id {param1} to hTarget soon. For code that may
    // hold locks of its own (a value released anywhere) and must not take the table lock.
    void PostSoon(int hTarget, int id, int param1 = 0);
    // Posts a report for every ready socket (and what PostSoon left) without waiting;
    // returns how many.
    int Poll();
    void StopThread();
    size_t Count();
    uint64_t Wakeups() const { return m_wakeups.load(std::memory_order_relaxed); }

private:
    struct SWatch {
        int target;
        uint32_t gen;
    };
    static void* WorkEntry(void* arg);
    void WorkLoop();
    int Dispatch(int timeoutMs);

    struct SSoon {
        int target;
        int id;
        int param1;
    };
    int PostWaiting();

    int m_epoll;
    int m_stopFd;
    int m_soonFd;
    std::mutex m_lock;
    std::vector<SSoon> m_soon; // under m_lock
    std::unordered_map<int, SWatch> m_watches;
    uint32_t m_gen = 0;
    std::atomic<bool> m_running{true};
    XThread m_thread;
    bool m_threadStarted = false;
    std::atomic<uint64_t> m_wakeups{0};
};

// The process watcher (created by the runtime start); null while the runtime is stopped.
std::shared_ptr<CSocketWatcher> GetSocketWatcher();
void CreateSocketWatcher(bool startThread);
void DeleteSocketWatcher();

// Shorthands on the process watcher; without one they do nothing and return -1.
int WatchSocket(int fd, int hTarget);
int RearmSocket(int fd, int gen = 0);
void UnwatchSocket(int fd, int gen = 0);
// CSocketWatcher::PostSoon on the process watcher; nothing without one.
void PostSoon(int hTarget, int id, int param1 = 0);
// Test driver: one non-blocking look at the watched sockets.
int PollWatchedSockets();

} // namespace XBASIC
