#pragma once
// Threads of their own for one request each (a cloud exchange, a name lookup): started and
// forgotten by their callers, but not by the library. TESK_UnInit waits for them, so none is
// still running while the process ends (a thread in the middle of a TLS exchange then races
// the crypto library's own clean-up at exit and leaves its per-thread state behind).
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace XBASIC {

namespace detail {
void AdoptWorker(std::thread t, std::shared_ptr<std::atomic<bool>> done);
}

// Runs f(args...) on a thread of its own, as std::thread(f, args...) would (the arguments
// are copied or moved in).
template <class F, class... A>
void StartWorker(F&& f, A&&... args) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t(
        [done](auto&& fn, auto&&... a) {
            std::invoke(std::move(fn), std::move(a)...);
            done->store(true);
        },
        std::forward<F>(f), std::forward<A>(args)...);
    detail::AdoptWorker(std::move(t), std::move(done));
}

// Waits until every worker started so far has ended, at most limitMs in all; those still
// running then are left to end by themselves. The number left.
int JoinWorkers(int limitMs);
// Workers started and not yet joined (running or ended).
int WorkerCount();

} // namespace XBASIC
