// Request threads that the library waits for at shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/XThread.h"
#include "base/XWorkers.h"
#include "XsDeadline.h"

namespace {

using namespace std::chrono_literals;

TEST(Workers, ShutDownWaitsForTheOnesUnderWay) {
    std::atomic<bool> finished{false};
    XBASIC::StartWorker([&finished] {
        std::this_thread::sleep_for(150ms);
        finished = true;
    });
    EXPECT_EQ(XBASIC::JoinWorkers(xs::DeadlineMs(10000)), 0);
    EXPECT_TRUE(finished.load());  // joined, not merely seen to end
    EXPECT_EQ(XBASIC::WorkerCount(), 0);
}

TEST(Workers, OneStillRunningAfterTheLimitIsLeftToEndByItself) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    XBASIC::StartWorker([release, ended] {
        while (!release->load()) std::this_thread::sleep_for(1ms);
        ended->store(true);
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(XBASIC::JoinWorkers(100), 1);
    // The worker runs until released below: the join gave up by its limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, xs::Deadline(10s));
    EXPECT_EQ(XBASIC::WorkerCount(), 0);  // forgotten: the next shut-down does not wait for it
    release->store(true);
    xs::WaitUntil([&] { return ended->load(); }, 10s);
    EXPECT_TRUE(ended->load());
}

TEST(Workers, ArgumentsAreMovedInAsForAThread) {
    std::atomic<int> got{0};
    auto take = [&got](std::unique_ptr<int> v, int add) { got = *v + add; };
    XBASIC::StartWorker(take, std::make_unique<int>(40), 2);
    EXPECT_EQ(XBASIC::JoinWorkers(xs::DeadlineMs(10000)), 0);
    EXPECT_EQ(got.load(), 42);
}

// A long run of requests: ended workers are joined as new ones start, so the list stays short.
TEST(Workers, EndedOnesAreJoinedAsNewOnesStart) {
    for (int i = 0; i < 200; i++) {
        XBASIC::StartWorker([] {});
        if (i % 20 == 19) std::this_thread::sleep_for(5ms);
    }
    // How soon the 200 end is up to the scheduler; what matters is that once they have, a new
    // start joins them instead of keeping them listed.
    bool shortList = false;
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(30s);
    while (!shortList && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        XBASIC::StartWorker([] {});
        shortList = XBASIC::WorkerCount() <= 3;
    }
    EXPECT_TRUE(shortList) << XBASIC::WorkerCount() << " workers still listed";
    EXPECT_EQ(XBASIC::JoinWorkers(xs::DeadlineMs(10000)), 0);
}

// A worker may start another one (a request that hands on a follow-up).
TEST(Workers, AWorkerStartedByAWorkerIsWaitedForToo) {
    std::atomic<bool> inner{false};
    XBASIC::StartWorker([&inner] {
        XBASIC::StartWorker([&inner] {
            std::this_thread::sleep_for(50ms);
            inner = true;
        });
    });
    EXPECT_EQ(XBASIC::JoinWorkers(xs::DeadlineMs(10000)), 0);
    EXPECT_TRUE(inner.load());
}

// A thread started detached through the thread holder (a look-up, a connect, a search) is
// waited for at shut-down like a request thread: none outlives TESK_UnInit.
std::atomic<bool> g_detachedEnded{false};
void* SlowDetached(void*) {
    std::this_thread::sleep_for(150ms);
    g_detachedEnded = true;
    return nullptr;
}

TEST(Workers, ADetachedThreadIsWaitedForAtShutDown) {
    XBASIC::XThread t;
    ASSERT_TRUE(t.CreateThread(&SlowDetached, nullptr, 1));
    EXPECT_GE(XBASIC::WorkerCount(), 1);
    EXPECT_EQ(XBASIC::JoinWorkers(xs::DeadlineMs(10000)), 0);
    EXPECT_TRUE(g_detachedEnded.load());
}

} // namespace
