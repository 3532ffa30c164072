#pragma once
// How the cloud suites wait for what the simulated servers and the worker threads bring back.
// Each wait is bounded by a deadline from XsDeadline.h (raised under sanitizers and in CI); a
// wait that gives up says what it waited for and which answers did come.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "XsDeadline.h"
#include "XsWaitText.h"
#include "base/XTestDriver.h"

namespace cloudwait {

using namespace std::chrono_literals;

// One exchange with the simulated cloud, on a quiet machine, with room to spare.
constexpr std::chrono::milliseconds kExchange = 3s;

// Runs the runtime on this thread (virtual time stands still) until done() holds; false once the
// deadline of `budget` passed.
template <class Done>
bool Pump(Done&& done, std::chrono::milliseconds budget = kExchange) {
    return xs::WaitUntil(done, budget, [] { XBASIC::RunUntilIdle(); });
}

// Waits, without running the runtime, until done() holds (worker threads finishing, say).
template <class Done>
bool Await(Done&& done, std::chrono::milliseconds budget = kExchange) {
    return xs::WaitUntil(done, budget, std::chrono::milliseconds(2));
}

// Runs the runtime until the list (guarded by `lock`, filled by another thread) holds the
// `nth` (from 0) record with this id, and returns a copy of it. On a miss the test fails with
// the ids that did come, and `missing` comes back.
template <class T>
T WaitNth(std::mutex& lock, const std::vector<T>& list, int id, size_t nth, T missing,
          std::chrono::milliseconds budget = kExchange) {
    T found = missing;
    bool got = Pump(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            size_t n = 0;
            for (const auto& a : list)
                if (a.id == id && n++ == nth) {
                    found = a;
                    return true;
                }
            return false;
        },
        budget);
    if (!got) {
        std::vector<int> ids;
        {
            std::lock_guard<std::mutex> g(lock);
            for (const auto& a : list) ids.push_back(a.id);
        }
        ADD_FAILURE() << "no answer " << id << (nth ? " (number " + std::to_string(nth + 1) + ")" : std::string()) << " "
                      << xs::Within(budget) << "; answers seen: " << xs::Tally(ids);
    }
    return found;
}

}  // namespace cloudwait
