#include "base/XWorkers.h"

#include <chrono>
#include <cstdlib>
#include <list>
#include <mutex>

namespace XBASIC {

namespace {
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
std::mutex g_lock;
std::list<Worker>* g_workers = new std::list<Worker>;  // lives to the end, like the workers

// Joins the ended ones (their join returns at once).
void ReapLocked() {
    for (auto it = g_workers->begin(); it != g_workers->end();) {
        if (it->done->load()) {
            it->thread.join();
            it = g_workers->erase(it);
        } else {
            ++it;
        }
    }
}
} // namespace

// At exit, for a program that ends without TESK_UnInit: the ended workers are joined and
// those under way get a moment, so no thread is left unjoined (or half-way through a
// request) while the process ends.
constexpr int kExitWaitMs = 2000;
void JoinAtExit() { JoinWorkers(kExitWaitMs); }

namespace detail {
void AdoptWorker(std::thread t, std::shared_ptr<std::atomic<bool>> done) {
    static const bool registered = std::atexit(JoinAtExit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> g(g_lock);
    ReapLocked();  // a long run of requests keeps the list short
    g_workers->push_back({std::move(t), std::move(done)});
}
} // namespace detail

int JoinWorkers(int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
    for (;;) {
        std::list<Worker> ended;
        size_t running = 0;
        {
            std::lock_guard<std::mutex> g(g_lock);
            for (auto it = g_workers->begin(); it != g_workers->end();) {
                if (it->done->load()) {
                    auto next = std::next(it);
                    ended.splice(ended.end(), *g_workers, it);
                    it = next;
                } else {
                    ++it;
                }
            }
            running = g_workers->size();
        }
        // Joined outside the lock: a worker that is ending may start another one.
        for (auto& w : ended) w.thread.join();
        if (running == 0) return 0;
        if (std::chrono::steady_clock::now() >= end) {
            std::lock_guard<std::mutex> g(g_lock);
            ReapLocked();
            for (auto& w : *g_workers) w.thread.detach();
            const int left = (int)g_workers->size();
            g_workers->clear();
            return left;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int WorkerCount() {
    std::lock_guard<std::mutex> g(g_lock);
    return (int)g_workers->size();
}

} // namespace XBASIC
