/*
 * Exercises CWaitMsgObject's sequence numbers, its table of waiting requests and the replies it
 * makes up when they time out. Time moves through XBASIC::RunFor, so a test can stop just short of
 * a timeout and then step past it. Waiter notes what reaches its OnMsg before passing it to the
 * base class, and the tests read that list.
 */
#include <gtest/gtest.h>
#include <vector>
#include "NetTestUtil.h"
#include "netsdk/CWaitMsgObject.h"
#include "netsdk/NetDefs.h"

using namespace MNetSDK;

namespace {

// Records the synthetic replies it posts to itself.
class Waiter : public CWaitMsgObject {
public:
    int OnMsg(XMSG* m) override {
        if (m->id != E_NET_WAIT_CHECK && (m->id < 2000 || m->id > 2007)) replies.push_back({m->id, m->param1, m->param2, m->param3, m->seq, (int64_t)XBASIC::NowMs()});
        return CWaitMsgObject::OnMsg(m);
    }
    struct Reply { int id, param1, param2, param3, seq; int64_t at; };
    std::vector<Reply> replies;
};

// The timeout travels in param2, which is why the caller can choose only param1 and param3.
XMSG* Request(int id, int timeoutMs, int param1 = 0, int param3 = 0) {
    return new XMSG(id, param1, timeoutMs, param3, nullptr, nullptr, nullptr, 0, 0);
}

class WaitMsgObjectTest : public ::testing::Test {
protected:
    void SetUp() override { w = new Waiter(); }
    void TearDown() override { XBASIC::DestroyObject(w->GetHandle()); }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlives
    // the waiter.
    nettest::VirtualRuntime rt;
    Waiter* w = nullptr;
};

TEST_F(WaitMsgObjectTest, NextSeqRunsSixteenToNineNinetyTwoThenEight) {
    EXPECT_EQ(w->NextSeq(), 16);
    // Ends only once 992 has been handed out; the next number must then wrap to 8, not 16.
    int v = 16;
    while (v != 992) v = w->NextSeq();
    EXPECT_EQ(w->NextSeq(), 8);
    EXPECT_EQ(w->NextSeq(), 16);
}

TEST_F(WaitMsgObjectTest, TimeoutGivesOneSyntheticReplyPerRequestKind) {
    const struct { int request, reply; } table[] = {
        {ECMD_LOGIN, E_NET_LOGIN_RSP},       {ECMD_LOGOUT, E_NET_LOGOUT_TIMEOUT},
        {ECMD_MEDIA_CONTROL, E_NET_MEDIA_RSP}, {ECMD_ALARM_GUARD, E_NET_ALARM_GUARD_RSP},
        {ECMD_ALARM_UNGUARD, E_NET_ALARM_UNGUARD_RSP}, {EDEV_CMD_UPGRADE_CONTROL, E_NET_UPGRADE_RSP},
        {ECMD_PTZ_CONTROL, E_NET_PTZ_TIMEOUT}, {ECMD_DEV_PTL, E_NET_ON_RECV_DATA},
        {ECMD_SNAP, E_NET_ON_RECV_DATA}};
    for (auto t : table) EXPECT_EQ(CWaitMsgObject::TimeoutReplyId(t.request), t.reply) << t.request;

    const int64_t t0 = (int64_t)XBASIC::NowMs();
    XMSG* a = Request(ECMD_DEV_PTL, 5000, 1020, 4242);
    // The test's own reference keeps the request alive across AddWait; after the Release below,
    // the waiting entry holds it.
    a->AddRef();
    w->AddWait(40, a);
    a->Release();
    // One millisecond short of the 5000 timeout.
    XBASIC::RunFor(4999);
    EXPECT_TRUE(w->replies.empty());
    XBASIC::RunFor(400);
    ASSERT_EQ(w->replies.size(), 1u);
    const auto& r = w->replies[0];
    EXPECT_EQ(r.id, E_NET_ON_RECV_DATA);
    EXPECT_EQ(r.param1, 1);
    // The request's param1 comes back in param2, and its param3 stays in place.
    EXPECT_EQ(r.param2, 1020);
    EXPECT_EQ(r.param3, 4242);
    EXPECT_EQ(r.seq, 40);
    EXPECT_GT(r.at - t0, 5000);
    EXPECT_LE(r.at - t0, 5501);
    // The check leaves the entry for the reply's handler, which takes it.
    EXPECT_TRUE(w->TakeWait(40));
    EXPECT_FALSE(w->CheckTimerRunning());
    XBASIC::RunFor(2000);
    EXPECT_EQ(w->replies.size(), 1u);
}

TEST_F(WaitMsgObjectTest, SimultaneousExpiriesInAscendingOrderAndNoTimeoutForZero) {
    // Added out of order with equal timeouts, so ascending replies cannot come from insertion
    // order.
    for (int seq : {64, 24, 48}) {
        XMSG* m = Request(ECMD_LOGIN, 1000);
        m->AddRef();
        w->AddWait(seq, m);
        m->Release();
    }
    XMSG* forever = Request(ECMD_DEV_PTL, 0);
    forever->AddRef();
    w->AddWait(8, forever);
    forever->Release();
    XBASIC::RunFor(1600);
    // Nothing takes the entries here, so the count is a lower bound and only the first three are
    // compared.
    ASSERT_GE(w->replies.size(), 3u);
    EXPECT_EQ(w->replies[0].seq, 24);
    EXPECT_EQ(w->replies[1].seq, 48);
    EXPECT_EQ(w->replies[2].seq, 64);
    for (auto& r : w->replies) EXPECT_NE(r.seq, 8);
}

TEST_F(WaitMsgObjectTest, CheckTimerRunsExactlyWhileEntriesWait) {
    EXPECT_FALSE(w->CheckTimerRunning());
    XMSG* m = Request(ECMD_DEV_PTL, 1000);
    m->AddRef();
    w->AddWait(16, m);
    w->AddWait(16, m);  // replaces, one entry
    EXPECT_EQ(w->WaitCount(), 1u);
    EXPECT_TRUE(w->CheckTimerRunning());
    // Counts the test's reference and the entry's.
    const int64_t held = m->RefCount();
    {
        auto t = w->TakeWait(16);
        ASSERT_EQ(t.Get(), m);
        EXPECT_EQ(m->RefCount(), held);  // the entry's reference is handed over, not copied
    }
    // Leaving the scope dropped the reference that t took over; the test's own still keeps m
    // readable.
    EXPECT_EQ(m->RefCount(), held - 1);
    EXPECT_FALSE(w->TakeWait(16));
    EXPECT_FALSE(w->CheckTimerRunning());
    w->AddWait(24, m);
    EXPECT_TRUE(w->CheckTimerRunning());
    m->Release();
    // Destruction (TearDown) releases the held request: ASan reports a leak otherwise.
}

} // namespace
