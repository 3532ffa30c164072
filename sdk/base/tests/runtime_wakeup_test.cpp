// The runtime waits for work instead of polling: parked objects, blocked workers, a timer
// thread that sleeps to its next deadline, and time measured on the monotonic clock so
// that wall-clock steps do not disturb cadence.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include "base/CSocketWatcher.h"
#include "runtime_fixture.h"
#include "XsDeadline.h"

using namespace XBASIC;

namespace {

using Clock = std::chrono::steady_clock;

XMSG* Msg(int id) { return new XMSG(id, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0); }

// ---------------------------------------------------------------- virtual time

using Parking = ManualRuntime;

TEST_F(Parking, IdleObjectLeavesTheRunQueueButStaysScheduledForASecond) {
    auto* r = new Recorder();
    PostNew(r->GetHandle(), 1);
    RunUntilIdle();
    EXPECT_EQ(GetRunDriver()->QueueSize(), 0u) << "no empty turns for an object without messages";
    EXPECT_TRUE(r->IsScheduled());
    clock.Advance(1000);
    EXPECT_TRUE(r->IsScheduled());
    clock.Advance(1);
    EXPECT_FALSE(r->IsScheduled());
    // A post wakes it whether or not the second has passed.
    PostNew(r->GetHandle(), 2);
    EXPECT_EQ(GetRunDriver()->QueueSize(), 1u);
    RunUntilIdle();
    EXPECT_EQ(r->ids, (std::vector<int>{1, 2}));
}

TEST_F(Parking, WakeDuringATurnQueuesTheObjectAgain) {
    // A wake-up that arrives while the object runs must not be lost when the turn parks it.
    class WakesItself : public CMSGObject {
    public:
        WakesItself() : CMSGObject(GetRunDriver(), 0, 0) {}
        int OnRun() override {
            turns++;
            if (turns == 1) Wake();
            return CMSGObject::OnRun();
        }
        int turns = 0;
    };
    auto* w = new WakesItself();
    w->Wake();
    RunUntilIdle();
    GetRunDriver()->RunPass(10);
    EXPECT_EQ(w->turns, 2);
    GetRunDriver()->RunPass(10);
    EXPECT_EQ(w->turns, 2) << "parked after the second turn";
}

TEST_F(Parking, DestroyingAParkedObjectIsClean) {
    auto* r = new Recorder();
    int h = r->GetHandle();
    PostNew(h, 1);
    RunUntilIdle();
    ASSERT_TRUE(r->IsScheduled());
    EXPECT_EQ(DestroyObject(h), 0);
    EXPECT_EQ(GetRunDriver()->QueueSize(), 0u);
}

// Clock steps: the wall clock jumps, monotonic time does not.
struct StepCase {
    const char* name;
    int64_t stepMs;
};

class ClockSteps : public ManualRuntime, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ClockSteps, PeriodicTimerKeepsItsCadence) {
    auto* r = new Recorder();
    int id = SetRepeatTimer(r->GetHandle(), 100, Msg(7));
    ASSERT_GT(id, 0);
    RunFor(1);
    ASSERT_EQ(r->ids.size(), 1u);
    RunFor(250);
    EXPECT_EQ(r->ids.size(), 3u);
    clock.StepWall(GetParam().stepMs);
    RunFor(1000);
    EXPECT_EQ(r->ids.size(), 13u) << "ten expiries in a second, step or no step";
    KillRepeatTimer(id);
}

TEST_P(ClockSteps, OneShotTimerFiresAfterItsDelay) {
    auto* r = new Recorder();
    RunUntilIdle();
    SetTimer(r->GetHandle(), Msg(5), 500);
    RunFor(200);
    clock.StepWall(GetParam().stepMs);
    RunFor(280);
    EXPECT_TRUE(r->ids.empty());
    RunFor(40);
    EXPECT_EQ(r->ids, std::vector<int>{5});
}

TEST_P(ClockSteps, IdleExpiryCountsElapsedTime) {
    auto* r = new Recorder();
    PostNew(r->GetHandle(), 1);
    RunUntilIdle();
    clock.StepWall(GetParam().stepMs);
    clock.Advance(500);
    EXPECT_EQ(r->OnRun(), 1);
    EXPECT_TRUE(r->IsScheduled());
    clock.Advance(501);
    EXPECT_EQ(r->OnRun(), EOBJ_RUN_EXPIRED);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockSteps,
                         ::testing::Values(StepCase{"Back5s", -5000}, StepCase{"Forward60s", 60000},
                                           StepCase{"BackADay", -86400000LL}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- socket watcher

class Watcher : public ManualRuntime {
protected:
    void SetUp() override {
        ManualRuntime::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        ManualRuntime::TearDown();
    }
    int Reports(Recorder* r) { return (int)std::count(r->ids.begin(), r->ids.end(), (int)ESKT_READABLE); }
    int fds[2] = {-1, -1};
};

TEST_F(Watcher, ReportsOnceUntilRearmed) {
    auto* r = new Recorder();
    int gen = WatchSocket(fds[0], r->GetHandle());
    ASSERT_GT(gen, 0);
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 0) << "nothing to read yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 1);
    EXPECT_EQ(r->params.back(), fds[0]);
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 1) << "one report per arming while the byte is unread";
    EXPECT_EQ(RearmSocket(fds[0], gen), 0);
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 2) << "unread data is reported again after rearming";
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    RearmSocket(fds[0], gen);
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 2);
}

TEST_F(Watcher, PeerCloseIsReported) {
    auto* r = new Recorder();
    ASSERT_GT(WatchSocket(fds[0], r->GetHandle()), 0);
    close(fds[1]);
    fds[1] = -1;
    RunUntilIdle();
    EXPECT_EQ(Reports(r), 1);
}

TEST_F(Watcher, OldGenerationCannotTouchANewWatch) {
    auto* a = new Recorder();
    auto* b = new Recorder();
    int genA = WatchSocket(fds[0], a->GetHandle());
    int genB = WatchSocket(fds[0], b->GetHandle()); // the number was taken over
    ASSERT_NE(genA, genB);
    UnwatchSocket(fds[0], genA);
    EXPECT_EQ(RearmSocket(fds[0], genA), -1);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    RunUntilIdle();
    EXPECT_EQ(Reports(a), 0);
    EXPECT_EQ(Reports(b), 1);
    UnwatchSocket(fds[0], genB);
    EXPECT_EQ(GetSocketWatcher()->Count(), 0u);
}

TEST_F(Watcher, ReportToADeadObjectIsDropped) {
    auto* r = new Recorder();
    int h = r->GetHandle();
    ASSERT_GT(WatchSocket(fds[0], h), 0);
    DestroyObject(h);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(PollWatchedSockets(), 0);
}

TEST_F(Watcher, PostSoonArrivesFromTheWatchersSideInOrder) {
    auto* r = new Recorder();
    auto* gone = new Recorder();
    int hGone = gone->GetHandle();
    DestroyObject(hGone);
    for (int i = 0; i < 3; i++) PostSoon(r->GetHandle(), 40 + i, i);
    PostSoon(hGone, 50); // dropped like any post to a dead handle
    EXPECT_TRUE(r->ids.empty()) << "never posted on the caller's thread";
    RunUntilIdle();
    EXPECT_EQ(r->ids, (std::vector<int>{40, 41, 42}));
    EXPECT_EQ(r->params, (std::vector<int>{0, 1, 2}));
    // After a drain the next one rings again.
    PostSoon(r->GetHandle(), 43);
    RunUntilIdle();
    EXPECT_EQ(r->ids.back(), 43);
}

TEST_F(Watcher, BadDescriptorsAreRefused) {
    auto* r = new Recorder();
    EXPECT_EQ(WatchSocket(-1, r->GetHandle()), -1);
    EXPECT_EQ(RearmSocket(12345), -1);
    UnwatchSocket(12345); // nothing to do
}

// ---------------------------------------------------------------- real workers

// Handles messages on the worker pool and notes when.
class Stamper : public CMSGObject {
public:
    Stamper() : CMSGObject(GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 1) {
            last = Clock::now();
            count++;
        }
        return CMSGObject::OnMsg(m);
    }
    std::atomic<int> count{0};
    std::atomic<Clock::time_point> last{};
};

template <class P>
bool WaitFor(P pred, int ms = 10000) {
    auto end = Clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(RuntimeWorkers, IdleWorkersBlockAndAPostWakesOne) {
    XBasicInit(4);
    auto* s = new Stamper();
    PostNew(s->GetHandle(), 1);
    ASSERT_TRUE(WaitFor([&] { return s->count.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // everyone settles
    uint64_t before = GetRunDriver()->Wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(GetRunDriver()->Wakeups() - before, 1u) << "idle workers do not poll";

    // A sparse post wakes one worker, which handles it: at most one wake-up per post, no idle
    // circulation in between (counted, not timed: how soon a woken thread runs is up to the
    // machine's load).
    const uint64_t w0 = GetRunDriver()->Wakeups();
    for (int i = 0; i < 20; i++) {
        int want = s->count.load() + 1;
        PostNew(s->GetHandle(), 1);
        ASSERT_TRUE(WaitFor([&] { return s->count.load() >= want; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_LE(GetRunDriver()->Wakeups() - w0, 22u);
    XBasicUnInit();
}

std::atomic<int> g_houseRuns{0};
std::atomic<bool> g_houseOnCaller{false};
std::thread::id g_caller;
void NoteHousekeeping() {
    if (std::this_thread::get_id() == g_caller) g_houseOnCaller = true;
    g_houseRuns++;
}

TEST(RuntimeWorkers, HousekeepingRunsOnTheTimerThreadAndEndsWithIt) {
    g_caller = std::this_thread::get_id();
    g_houseRuns = 0;
    auto timer = std::make_unique<CXTimer>(true, 10, &NoteHousekeeping);
    ASSERT_TRUE(WaitFor([] { return g_houseRuns.load() >= 2; }, 10000));
    EXPECT_FALSE(g_houseOnCaller.load());
    timer->StopThread();
    const int after = g_houseRuns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_houseRuns.load(), after) << "nothing runs once the thread is stopped";
    EXPECT_EQ(timer->HousekeepingRuns(), (uint64_t)after);
}

TEST(RuntimeWorkers, ProcessTimerTrimsTheAllocatorEveryMinute) {
    XBasicInit(1);
    auto timer = GetTimer();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->HousekeepingInterval(), kTrimIntervalMs);
    TrimAllocator(); // callable at any time, from any thread
    timer.reset();
    XBasicUnInit();
    EXPECT_FALSE(GetTimer()) << "the runtime stop ends the timer and its housekeeping";
}

TEST(RuntimeWorkers, TimerThreadSleepsToTheNextDeadline) {
    XBasicInit(2);
    auto* s = new Stamper();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto timer = GetTimer();
    ASSERT_TRUE(timer);
    uint64_t sleeps0 = timer->Sleeps();
    auto start = Clock::now();
    int id = SetRepeatTimer(s->GetHandle(), 100, Msg(1));
    // Four expiries come (a loaded machine takes its time: a generous deadline), and never
    // more than one at once and then one per 100 ms of the time that really passed.
    ASSERT_TRUE(WaitFor([&] { return s->count.load() >= 4; }, 20000));
    int fired = s->count.load();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LE(fired, (int)(elapsed / 100) + 2);
    // About one sleep per expiry; a 4 ms tick would have slept over a hundred times.
    EXPECT_LE(timer->Sleeps() - sleeps0, 20u);
    KillRepeatTimer(id);

    // A one-shot timer set later than a long periodic one still fires on time: the
    // earlier deadline wakes the sleeping thread.
    int id2 = SetRepeatTimer(s->GetHandle(), 60000, Msg(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int before = s->count.load();
    auto t0 = Clock::now();
    SetTimer(s->GetHandle(), Msg(1), 30);
    // Asleep until the periodic one's minute, the thread would fire it a minute late; woken,
    // it fires it at once (a generous deadline for a loaded machine).
    ASSERT_TRUE(WaitFor([&] { return s->count.load() > before; }, 20000));
    EXPECT_LT(Clock::now() - t0, std::min<std::chrono::milliseconds>(xs::Deadline(std::chrono::seconds(10)), std::chrono::seconds(50)));
    KillRepeatTimer(id2);
    XBasicUnInit();
}

TEST(RuntimeWorkers, PostsRacingTheRuntimeStopAreSafe) {
    // Posters outside the pool owe idle workers a wake-up after they leave the table lock;
    // the stop must not delete the driver under them.
    for (int round = 0; round < 15; round++) {
        XBasicInit(4);
        std::vector<int> handles;
        for (int i = 0; i < 8; i++) handles.push_back((new Stamper())->GetHandle());
        std::atomic<bool> go{true};
        std::vector<std::thread> posters;
        for (int t = 0; t < 3; t++)
            posters.emplace_back([&, t] {
                for (int i = t; go.load(); i++) {
                    PostNew(handles[i % handles.size()], 1);
                    if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        XBasicUnInit();
        go = false;
        for (auto& p : posters) p.join();
    }
}

TEST(RuntimeWorkers, PostsRacingDestructionFinishBeforeTheObjectGoes) {
    // A post holds the table lock only to find its object; destruction must still wait for
    // a post that found the object before it was unlinked. The slow post below widens that
    // window; without the wait ASan reports a use after free.
    class SlowPost : public CMSGObject {
    public:
        SlowPost() : CMSGObject(GetRunDriver(), 0, 0) {}
        int PostMsg(XMSG* m) override {
            auto until = Clock::now() + std::chrono::microseconds(20);
            while (Clock::now() < until) {
            }
            marks.push_back(m->id); // touches the object's own state late in the post
            return CMSGObject::PostMsg(m);
        }
        int OnMsg(XMSG* m) override {
            handled++;
            return CMSGObject::OnMsg(m);
        }
        std::vector<int> marks; // only posts write it, one at a time by the test's design
        std::atomic<int> handled{0};
    };
    XBasicInit(4);
    constexpr int kSlots = 4;
    std::atomic<int> handles[kSlots];
    for (auto& h : handles) h = (new SlowPost())->GetHandle();
    std::atomic<bool> go{true};
    std::atomic<long> accepted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kSlots; t++)
        posters.emplace_back([&, t] {
            while (go.load())
                if (PostNew(handles[t].load(), 1) == 0) accepted++;
        });
    for (int round = 0; round < 200; round++) {
        int slot = round % kSlots;
        EXPECT_EQ(DestroyObject(handles[slot].load(), 0), 0);
        handles[slot] = (new SlowPost())->GetHandle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The runtime stop with posts in flight: it must not delete the run driver under them.
    XBasicUnInit();
    go = false;
    for (auto& p : posters) p.join();
    EXPECT_GT(accepted.load(), 0);
}

TEST(RuntimeWorkers, WatchedSocketReachesItsObject) {
    XBasicInit(2);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    class Reader : public CMSGObject {
    public:
        Reader() : CMSGObject(GetRunDriver(), 0, 0) {}
        int OnMsg(XMSG* m) override {
            if (m->id == ESKT_READABLE) {
                char buf[64];
                ssize_t n;
                while ((n = read(m->param1, buf, sizeof buf)) > 0) got += (int)n;
                RearmSocket(m->param1, m->param2);
            }
            return CMSGObject::OnMsg(m);
        }
        std::atomic<int> got{0};
    };
    auto* r = new Reader();
    ASSERT_GT(WatchSocket(fds[0], r->GetHandle()), 0);
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(write(fds[1], "0123456789", 10), 10);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_TRUE(WaitFor([&] { return r->got.load() == 500; }));
    UnwatchSocket(fds[0]);
    close(fds[0]);
    close(fds[1]);
    XBasicUnInit();
}

} // namespace
