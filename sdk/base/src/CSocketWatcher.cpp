/*
 * Turns readable sockets into messages: a descriptor registered with Watch sits in a one-shot
 * epoll set, and when it has input or its peer closes, Dispatch posts ESKT_READABLE to the target
 * and the descriptor stays silent until Rearm. Dispatch runs in the worker thread or through Poll.
 * PostSoon queues other messages and wakes the same loop through an eventfd. m_lock guards the
 * watch table and the queue; g_watcherLock guards the one shared watcher behind the free
 * functions, which fail or do nothing while there is none.
 */
#include "base/CSocketWatcher.h"
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include "base/XBasic.h"

namespace XBASIC {

namespace {
constexpr uint32_t kEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
constexpr int kBatch = 64;
// Watch keeps generations within 1 to INT32_MAX, so the upper half of a socket's key never reaches
// the values these two keys have.
constexpr uint64_t kStopKey = UINT64_MAX;
constexpr uint64_t kSoonKey = UINT64_MAX - 1;
std::mutex g_watcherLock;
std::shared_ptr<CSocketWatcher> g_watcher;
} // namespace

CSocketWatcher::CSocketWatcher(bool startThread)
    : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_stopFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_soonFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_epoll >= 0 && m_stopFd >= 0 && m_soonFd >= 0) {
        epoll_event ev{};
        // Plain EPOLLIN without EPOLLONESHOT: the two internal eventfds need no rearming.
        ev.events = EPOLLIN;
        ev.data.u64 = kStopKey;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stopFd, &ev);
        ev.data.u64 = kSoonKey;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_soonFd, &ev);
        if (startThread) m_threadStarted = m_thread.CreateThread(&CSocketWatcher::WorkEntry, this, 0);
    }
}

CSocketWatcher::~CSocketWatcher() {
    // The worker has to be joined before the descriptors are closed below, as it may still be
    // waiting on them.
    StopThread();
    if (m_stopFd >= 0) close(m_stopFd);
    if (m_soonFd >= 0) close(m_soonFd);
    if (m_epoll >= 0) close(m_epoll);
}

void CSocketWatcher::StopThread() {
    // Cleared before the write, so that the woken worker finds its loop condition false.
    m_running = false;
    if (m_threadStarted) {
        uint64_t one = 1;
        ssize_t n = write(m_stopFd, &one, sizeof one);
        (void)n;
        m_thread.Join();
        m_threadStarted = false;
    }
}

int CSocketWatcher::Watch(int fd, int hTarget) {
    if (fd < 0 || m_epoll < 0) return -1;
    std::lock_guard<std::mutex> g(m_lock);
    uint32_t gen = ++m_gen;
    // Past INT32_MAX the count restarts at 1: the result must be a positive int, and 0 stands for
    // any generation in Rearm and Unwatch.
    if (gen == 0 || gen > INT32_MAX) gen = m_gen = 1;
    epoll_event ev{};
    ev.events = kEvents;
    ev.data.u64 = ((uint64_t)gen << 32) | (uint32_t)fd;
    // A descriptor number that was closed without Unwatch leaves the epoll set by itself; a
    // left-over registration of a descriptor still open is replaced.
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        if (errno != EEXIST || epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) != 0) return -1;
    }
    // Stored under the same lock as the epoll_ctl call: Dispatch needs m_lock to look the watch
    // up, so even a report that comes at once finds its entry instead of being dropped as stale.
    m_watches[fd] = {hTarget, gen};
    return (int)gen;
}

int CSocketWatcher::Rearm(int fd, int gen) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_watches.find(fd);
    if (it == m_watches.end() || (gen && (uint32_t)gen != it->second.gen)) return -1;
    epoll_event ev{};
    ev.events = kEvents;
    ev.data.u64 = ((uint64_t)it->second.gen << 32) | (uint32_t)fd;
    return epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) == 0 ? 0 : -1;
}

// A caller with an old generation changes nothing: if descriptor 7 was watched as generation 3 and
// the number is now watched again as generation 4, Unwatch(7, 3) leaves the new watch alone.
void CSocketWatcher::Unwatch(int fd, int gen) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_watches.find(fd);
    if (it == m_watches.end() || (gen && (uint32_t)gen != it->second.gen)) return;
    m_watches.erase(it);
    if (m_epoll >= 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

void CSocketWatcher::PostSoon(int hTarget, int id, int param1) {
    if (m_soonFd < 0) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_soon.push_back({hTarget, id, param1});
        if (m_soon.size() > 1) return; // the first one already rang
    }
    uint64_t one = 1;
    ssize_t n = write(m_soonFd, &one, sizeof one);
    (void)n;
}

int CSocketWatcher::PostWaiting() {
    uint64_t count = 0;
    // The counter has to be reset before the queue is taken. The other way round, a post between
    // the two steps would have its ring swallowed here and would wait in m_soon without a wake-up.
    ssize_t r = read(m_soonFd, &count, sizeof count);
    (void)r;
    std::vector<SSoon> soon;
    {
        std::lock_guard<std::mutex> g(m_lock);
        soon.swap(m_soon);
    }
    int posted = 0;
    for (const SSoon& s : soon)
        if (PostNew(s.target, s.id, s.param1) == 0) posted++;
    return posted;
}

size_t CSocketWatcher::Count() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_watches.size();
}

int CSocketWatcher::Dispatch(int timeoutMs) {
    epoll_event evs[kBatch];
    int n = epoll_wait(m_epoll, evs, kBatch, timeoutMs);
    int posted = 0;
    for (int i = 0; i < n; i++) {
        // The stop counter is left unread; WorkLoop ends on m_running.
        if (evs[i].data.u64 == kStopKey) continue;
        if (evs[i].data.u64 == kSoonKey) {
            posted += PostWaiting();
            continue;
        }
        int fd = (int)(uint32_t)evs[i].data.u64;
        uint32_t gen = (uint32_t)(evs[i].data.u64 >> 32);
        int target = -1;
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_watches.find(fd);
            // A report of an earlier watch of the same number is stale.
            if (it == m_watches.end() || it->second.gen != gen) continue;
            target = it->second.target;
        }
        if (PostNew(target, ESKT_READABLE, fd, (int)gen) == 0) posted++;
    }
    return posted;
}

int CSocketWatcher::Poll() { return m_epoll < 0 ? 0 : Dispatch(0); }

void* CSocketWatcher::WorkEntry(void* arg) {
    static_cast<CSocketWatcher*>(arg)->WorkLoop();
    return nullptr;
}

void CSocketWatcher::WorkLoop() {
    while (m_running.load()) {
        Dispatch(-1);
        m_wakeups.fetch_add(1, std::memory_order_relaxed);
    }
}

std::shared_ptr<CSocketWatcher> GetSocketWatcher() {
    std::lock_guard<std::mutex> g(g_watcherLock);
    return g_watcher;
}

void CreateSocketWatcher(bool startThread) {
    std::lock_guard<std::mutex> g(g_watcherLock);
    if (!g_watcher) g_watcher = std::make_shared<CSocketWatcher>(startThread);
}

void DeleteSocketWatcher() {
    std::shared_ptr<CSocketWatcher> w;
    {
        std::lock_guard<std::mutex> g(g_watcherLock);
        w.swap(g_watcher);
    }
    // Joined outside g_watcherLock, so others asking for the watcher need not wait for the thread
    // to end.
    if (w) w->StopThread();
}

int WatchSocket(int fd, int hTarget) {
    auto w = GetSocketWatcher();
    return w ? w->Watch(fd, hTarget) : -1;
}

int RearmSocket(int fd, int gen) {
    auto w = GetSocketWatcher();
    return w ? w->Rearm(fd, gen) : -1;
}

void UnwatchSocket(int fd, int gen) {
    if (auto w = GetSocketWatcher()) w->Unwatch(fd, gen);
}

void PostSoon(int hTarget, int id, int param1) {
    if (auto w = GetSocketWatcher()) w->PostSoon(hTarget, id, param1);
}

int PollWatchedSockets() {
    auto w = GetSocketWatcher();
    return w ? w->Poll() : 0;
}

} // namespace XBASIC
