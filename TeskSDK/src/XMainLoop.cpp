#include "TeskSDK/XMainLoop.h"
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace XMainLoop {
namespace {
std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<Block> g_queue;
Wakeup g_wakeup;
} // namespace

void Post(Block b) {
    Wakeup w;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        bool wasEmpty = g_queue.empty();
        g_queue.push_back(std::move(b));
        if (wasEmpty) w = g_wakeup;
        // Under the lock: a short-lived poster thread (a recording being closed) is then done
        // with the condition before the loop's next turn, even at process exit.
        g_cv.notify_all();
    }
    if (w) w();
}

size_t RunPending() {
    size_t ran = 0;
    for (;;) {
        Block b;
        {
            std::lock_guard<std::mutex> g(g_mutex);
            if (g_queue.empty()) return ran;
            b = std::move(g_queue.front());
            g_queue.pop_front();
        }
        b();
        ran++;
    }
}

size_t WaitAndRun(int timeoutMs) {
    {
        std::unique_lock<std::mutex> l(g_mutex);
        g_cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [] { return !g_queue.empty(); });
    }
    return RunPending();
}

size_t Pending() {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_queue.size();
}

void SetWakeup(Wakeup w) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_wakeup = std::move(w);
}

} // namespace XMainLoop
