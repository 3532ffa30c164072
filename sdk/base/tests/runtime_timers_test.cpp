/*
 * Checks timer ids, due times, cancelling, periodic expiry and housekeeping, and then the table
 * that maps ids to objects. The timer tests run on a virtual clock: a test sets timers, moves time
 * with RunFor or clock.Advance, and compares the message ids its Recorder collected. Some messages
 * carry a Tracked value, whose destruction count shows when the message was let go. The
 * housekeeping test calls Examine by hand on a CXTimer of its own, and the last two tests use a
 * CObjCenter without any runtime.
 */
#include "runtime_fixture.h"

using namespace XBASIC;

namespace {

using Timers = ManualRuntime;

XMSG* Msg(int id, IReferable* obj = nullptr) { return new XMSG(id, 0, 0, 0, nullptr, nullptr, obj, 0, 0); }

TEST_F(Timers, OneShotIdsStartAtTwoAndRise) {
    auto* r = new Recorder();
    // These exact numbers hold only while no other timer has been set on this runtime before.
    EXPECT_EQ(SetTimer(r->GetHandle(), Msg(1), 10), 2);
    EXPECT_EQ(SetTimer(r->GetHandle(), Msg(2), 10), 3);
    EXPECT_EQ(SetTimer(r->GetHandle(), Msg(3), 10), 4);
}

TEST_F(Timers, FiresAtDueTimeInVirtualTime) {
    auto* r = new Recorder();
    RunUntilIdle();
    SetTimer(r->GetHandle(), Msg(500), 500);
    // 480 and then 40 more put the checks 20 ms on either side of the due time.
    RunFor(480);
    EXPECT_TRUE(r->ids.empty());
    RunFor(40);
    EXPECT_EQ(r->ids, std::vector<int>{500});
}

TEST_F(Timers, EqualDueTimesFireInSetOrder) {
    auto* r = new Recorder();
    // Virtual time stands still between these calls, so all five are due at the same millisecond
    // and only the order of setting can decide.
    for (int id = 1; id <= 5; id++) SetTimer(r->GetHandle(), Msg(id), 100);
    RunFor(200);
    EXPECT_EQ(r->ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Timers, KillRightAfterSetCancels) {
    auto* r = new Recorder();
    std::atomic<int> dead{0};
    int id = SetTimer(r->GetHandle(), Msg(9, new Tracked(&dead)), 100);
    EXPECT_EQ(KillTimer(id), 0);
    RunFor(500);
    EXPECT_TRUE(r->ids.empty());
    EXPECT_EQ(dead, 1) << "a cancelled timer frees its message";

    int id2 = SetTimer(r->GetHandle(), Msg(10), 50);
    RunFor(100);
    EXPECT_EQ(r->ids, std::vector<int>{10});
    KillTimer(id2); // already delivered: nothing happens
    KillTimer(12345);
    RunFor(100);
    EXPECT_EQ(r->ids, std::vector<int>{10});
}

TEST_F(Timers, OneShotToDeadTargetIsDropped) {
    auto* r = new Recorder();
    std::atomic<int> dead{0};
    SetTimer(r->GetHandle(), Msg(1, new Tracked(&dead)), 100);
    RunUntilIdle();
    DestroyObject(r->GetHandle());
    RunFor(200);
    EXPECT_EQ(dead, 1);
}

TEST_F(Timers, PeriodicFiresAtOnceThenEveryInterval) {
    auto* r = new Recorder();
    int id = SetRepeatTimer(r->GetHandle(), 1000, Msg(7));
    ASSERT_GT(id, 0);
    RunFor(1);
    EXPECT_EQ(r->ids.size(), 1u) << "first expiry comes at once";
    RunFor(998);
    EXPECT_EQ(r->ids.size(), 1u);
    RunFor(2);
    EXPECT_EQ(r->ids.size(), 2u);
    // New interval applies after the pending expiry.
    ChangeRepeatTimer(id, 200);
    // Counted from the set call, time is now 1001 and the next expiry was already fixed at 2000;
    // this run ends at 1996, the next one at 2006. Only from 2000 on does the 200 ms interval
    // count, giving 2200.
    RunFor(995);
    EXPECT_EQ(r->ids.size(), 2u);
    RunFor(10); // old due time reached
    EXPECT_EQ(r->ids.size(), 3u);
    RunFor(200);
    EXPECT_EQ(r->ids.size(), 4u);
    EXPECT_EQ(KillRepeatTimer(id), 0);
    RunFor(2000);
    EXPECT_EQ(r->ids.size(), 4u);
}

TEST_F(Timers, PeriodicTimerOfDeadTargetIsRemoved) {
    auto* r = new Recorder();
    std::atomic<int> dead{0};
    int id = SetRepeatTimer(r->GetHandle(), 100, Msg(7, new Tracked(&dead)));
    RunFor(50);
    DestroyObject(r->GetHandle());
    // Destroying the target leaves its timer in place. The timer goes at the expiry at 100 ms,
    // when the post finds no target, and that frees the message.
    EXPECT_EQ(GetTimer()->Count(), 1u);
    RunFor(200);
    EXPECT_EQ(GetTimer()->Count(), 0u);
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(KillRepeatTimer(id), 0);
}

std::atomic<int> g_housekeeping{0};
// A plain function because CXTimer takes a function pointer here, so the count has to be global.
void CountHousekeeping() { g_housekeeping++; }

TEST_F(Timers, HousekeepingRunsOnceEveryIntervalAndBoundsTheSleep) {
    g_housekeeping = 0;
    CXTimer timer(false, 60000, &CountHousekeeping);
    const uint64_t start = MonoMs();
    EXPECT_EQ(timer.HousekeepingInterval(), 60000);
    // Examine returns the absolute time of the next deadline, or 0 if there is none.
    EXPECT_EQ(timer.Examine(), start + 60000) << "with no timers the sleep ends at the housekeeping";
    EXPECT_EQ(g_housekeeping, 0) << "not at the start";
    clock.Advance(59999);
    timer.Examine();
    EXPECT_EQ(g_housekeeping, 0);
    clock.Advance(1);
    EXPECT_EQ(timer.Examine(), start + 120000);
    EXPECT_EQ(g_housekeeping, 1);
    // A turn late by several intervals runs it once, and the next one is an interval later.
    clock.Advance(250000);
    // Now is start + 310000, so the deadlines at 120000, 180000, 240000 and 300000 collapse into
    // one run, and the next is counted from now.
    EXPECT_EQ(timer.Examine(), start + 370000);
    EXPECT_EQ(g_housekeeping, 2);
    EXPECT_EQ(timer.HousekeepingRuns(), 2u);
    // An earlier periodic timer still sets the sleep.
    auto* r = new Recorder();
    int id = timer.SetTimer(r->GetHandle(), 1000, Msg(7));
    ASSERT_GT(id, 0);
    uint64_t next = timer.Examine();
    EXPECT_EQ(next, MonoMs() + 1) << "its first expiry is due at once";
    timer.KillTimer(id);
    EXPECT_EQ(timer.Examine(), start + 370000);
    EXPECT_EQ(g_housekeeping, 2);
}

TEST_F(Timers, TimerOfATestRuntimeHasNoHousekeeping) {
    // No thread and no deadline of its own: a test driver's idle run stays idle.
    EXPECT_EQ(GetTimer()->HousekeepingInterval(), 0);
    EXPECT_EQ(GetTimer()->Examine(), 0u);
    CXTimer plain(false);
    EXPECT_EQ(plain.Examine(), 0u);
    EXPECT_EQ(plain.HousekeepingInterval(), 0);
}

TEST(ObjCenter, SerialsWrapAfter0xFFFFAndEveryIdIsUsable) {
    CObjCenter reg;
    int x = 1;
    int first = reg.Add(&x, false);
    // An id holds the serial in its upper 16 bits and the slot in the lower 16; the first serial
    // is 1.
    EXPECT_EQ(first, (1 << 16) | 0);
    reg.Remove(first);
    int last = 0;
    bool sawNegative = false;
    for (int i = 0; i < 0xFFFF; i++) {
        last = reg.Add(&x, false);
        // Serial 0 is skipped on wrapping, as in slot 0 it would make the id 0. From serial 1,
        // 65534 adds reach 0xFFFF and the last one gives 1 again.
        ASSERT_NE(last, 0);
        // Serials from 0x8000 on make negative ids; they name their slot all the same.
        if (last < 0) {
            sawNegative = true;
            ASSERT_EQ(reg.Get(last), &x) << last;
            int left = -1;
            reg.Release(last, &left);
        }
        reg.Remove(last);
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_EQ((last >> 16) & 0xFFFF, 1) << "serial came back to 1";
    EXPECT_EQ(reg.Get(first), nullptr);
    int live = reg.Add(&x, true);
    EXPECT_EQ(reg.Get(live), &x);
    int left = -1;
    reg.Release(live, &left);
    // Add with true starts the count at 2, Get makes it 3 and this Release 2. Remove then drops it
    // to 1, and the last Release to 0.
    EXPECT_EQ(left, 2);
    reg.Remove(live, &left);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(reg.Get(live), nullptr) << "no longer live";
    reg.Release(live, &left);
    EXPECT_EQ(left, 0);
}

TEST(ObjCenter, GrowsBy128) {
    CObjCenter reg;
    int x = 0;
    for (int i = 0; i < 129; i++) reg.Add(&x, false);
    EXPECT_EQ(reg.SlotCount(), 256);
}

} // namespace
