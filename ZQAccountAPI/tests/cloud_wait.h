#pragma once
// How the cloud suites wait for what the simulated servers and the worker threads bring back.
// Each wait is bounded by a deadline from XsDeadline.h (raised under sanitizers and in CI); a
// wait that gives up says what it waited for and which answers did come.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "XsDeadline.h"
#include "XsWaitText.h"
#include "base/XConnectsUnderWay.h"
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

// Until nothing is on its way between the runtime on this thread and a test peer: quiet() (the
// peer has nothing to accept, read or answer: cmake/testing/XsQuietPeer.h) holds, and still holds
// after a pass of the runtime has taken what the peer sent (a client may ask again at once),
// and no connect of the client is still on its thread. Only then may virtual time move: on a
// slow machine it never runs ahead of an exchange.
template <class Quiet>
bool Settled(Quiet&& quiet, std::chrono::milliseconds budget = kExchange) {
    auto still = [&] { return XBASIC::ConnectsUnderWay() == 0 && quiet(); };
    return Pump(
        [&] {
            if (!still()) return false;
            XBASIC::RunUntilIdle();
            return still();
        },
        budget);
}

// Moves virtual time in steps of at most stepMs, each once the exchanges of the last one have
// settled, until done() holds or maxMs of virtual time passed. An exchange that a timer of the
// client starts within a step sees at most the rest of that step pass while it is under way.
enum class Stepped { Done, TimeUp, Unsettled };
template <class Quiet, class Done>
Stepped StepClock(Quiet&& quiet, Done&& done, int stepMs, int maxMs) {
    for (int passed = 0;;) {
        if (!Settled(quiet)) return Stepped::Unsettled;
        if (done()) return Stepped::Done;
        if (passed >= maxMs) return Stepped::TimeUp;
        const int step = std::min(stepMs, maxMs - passed);
        XBASIC::RunFor((uint64_t)step);
        passed += step;
    }
}

// A wait for what a timer of the client starts (a request asked again): done() within maxMs of
// virtual time.
template <class Quiet, class Done>
testing::AssertionResult StepClockUntil(Quiet&& quiet, Done&& done, int stepMs, int maxMs) {
    switch (StepClock(quiet, done, stepMs, maxMs)) {
    case Stepped::Done: return testing::AssertionSuccess();
    case Stepped::TimeUp: return testing::AssertionFailure() << "not reached in " << maxMs << " ms of virtual time";
    default: return testing::AssertionFailure() << "an exchange did not settle " << xs::Within(kExchange);
    }
}

// Virtual time passes ms so, settled at its end too.
template <class Quiet>
testing::AssertionResult PassTime(Quiet&& quiet, int ms, int stepMs) {
    if (StepClock(quiet, [] { return false; }, stepMs, ms) == Stepped::TimeUp) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "an exchange did not settle " << xs::Within(kExchange);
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
