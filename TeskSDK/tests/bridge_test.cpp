/*
 * Checks the path of a message from a posting thread to a registered receiver: posts wait in a
 * queue under the receiver's id until the test runs XMainLoop, so the results can be checked as
 * soon as that call returns. The order register, post, run, unregister matters, since an id given
 * up before the run loses its messages. The fixture tests at the end instead move a manual clock
 * by hand to see when XIOSBasic's background notices reach a runtime object.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/UIBridge.h"
#include "TeskSDK/XIOSBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XBasic.h"
#include "base/XValues.h"

namespace {

// Copied out during the callback; of pData only its being null is kept, so no test follows the
// pointer after delivery.
struct Seen {
    int id, param1, seq;
    std::string str;
    bool dataNull;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        // Guards the std::string built from str below; a failed ASSERT leaves only this callback,
        // not the test.
        ASSERT_NE(m->str, nullptr);
        seen.push_back({m->id, m->param1, m->seq, m->str, m->pData == nullptr});
        if (unregisterInside) IOS_UnRegisterReceiver(myId);
    }
    std::vector<Seen> seen;
    bool unregisterInside = false;
    int myId = 0;
};

class NotAReceiver : public IUIObject {};

// Counts destructions in a counter the test owns, which outlives the object: 1 means released
// exactly once, 0 still held.
struct Tracked : IReferable {
    explicit Tracked(std::atomic<int>* d) : dead(d) {}
    ~Tracked() override { (*dead)++; }
    std::atomic<int>* dead;
};

TEST(Bridge, RegistrationIds) {
    Receiver a;
    NotAReceiver n;
    EXPECT_EQ(IOS_RegisterReceiver(&n, TESK_RESULT_SELECTOR), 0);
    EXPECT_EQ(IOS_RegisterReceiver(&a, ""), 0);
    EXPECT_EQ(IOS_RegisterReceiver(&a, nullptr), 0);
    EXPECT_EQ(IOS_RegisterReceiver(&a, "OtherMethod:"), 0);

    int id1 = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    EXPECT_GT(id1, 0);
    IOS_UnRegisterReceiver(id1);
    EXPECT_EQ(IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR), id1) << "same object gets its id back";
    int id2 = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    EXPECT_NE(id2, id1) << "registering twice gives two ids";

    IOS_PostSimpleMsg(id1, 10, 1, 0, 0, 0);
    IOS_PostSimpleMsg(id2, 11, 2, 0, 0, 0);
    // Must run before the ids are given up, or both messages would be dropped; both ids lead to
    // the same object, hence two entries.
    XMainLoop::RunPending();
    ASSERT_EQ(a.seen.size(), 2u);
    IOS_UnRegisterReceiver(id1);
    IOS_UnRegisterReceiver(id2);
}

TEST(Bridge, UnregisteredBeforeDeliveryDropsAndReleasesOnce) {
    Receiver a;
    int id = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    std::atomic<int> dead{0};
    auto m = MakeRef<XMSG>(5, 0, 0, 0, nullptr, "x", new Tracked(&dead), 0, 0);
    EXPECT_EQ(IOS_PostToReceiver(id, m.Get()), 0);
    // Without this the message, and the Tracked inside it, would outlive the run and dead would
    // stay 0.
    m.Reset(); // the poster's own reference
    IOS_UnRegisterReceiver(id);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    XMainLoop::RunPending();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the library's note is no error";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NO MSG Object....."), std::string::npos);
    EXPECT_TRUE(a.seen.empty());
    EXPECT_EQ(dead, 1);
}

TEST(Bridge, DataCopiedOnlyWithLength) {
    Receiver a;
    int id = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    const char bytes[] = "abc";
    // Length 0 with a non-null pointer must arrive as null data, and the null text as an empty
    // string.
    IOS_PostMsgWithData(id, 1, 0, 0, 0, nullptr, bytes, 0, 1);
    IOS_PostMsgWithData(id, 2, 0, 0, 0, "t", bytes, 3, 2);
    XMainLoop::RunPending();
    ASSERT_EQ(a.seen.size(), 2u);
    EXPECT_TRUE(a.seen[0].dataNull);
    EXPECT_EQ(a.seen[0].str, "");
    EXPECT_FALSE(a.seen[1].dataNull);
    EXPECT_EQ(a.seen[1].str, "t");
    IOS_UnRegisterReceiver(id);
}

TEST(Bridge, PerPosterOrderAndUnregisterInsideResult) {
    Receiver a;
    int id = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    a.myId = id;
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; p++)
        posters.emplace_back([id, p] {
            for (int i = 0; i < 200; i++) IOS_PostSimpleMsg(id, 100 + p, i, 0, 0, 0);
        });
    for (auto& t : posters) t.join();
    XMainLoop::RunPending();
    ASSERT_EQ(a.seen.size(), 800u);
    int last[4] = {-1, -1, -1, -1};
    for (auto& s : a.seen) {
        int p = s.id - 100;
        // The id tells the poster (102 is p = 2) and seq its place; starting from -1, each poster
        // must show 0, 1, 2 up to 199 without gaps. How the four posters interleave is left open.
        EXPECT_EQ(s.seq, last[p] + 1);
        last[p] = s.seq;
    }
    a.unregisterInside = true;
    // Both are queued before the run; the first one's callback gives up the id, so only it is
    // added: 800 + 1 = 801.
    IOS_PostSimpleMsg(id, 1, 0, 0, 0, 0);
    IOS_PostSimpleMsg(id, 2, 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    XMainLoop::RunPending();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.seen.size(), 801u) << "the second one arrives after unregistering";
}

TEST(Bridge, RuntimeRemovedRequestsReachTheirReceiver) {
    XBASIC::XBasicInit(0);
    Receiver a;
    int id = IOS_RegisterReceiver(&a, TESK_RESULT_SELECTOR);
    class Idle : public XBASIC::CMSGObject {
    public:
        Idle() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    };
    auto* o = new Idle();
    XBASIC::PostNew(o->GetHandle(), 5100, 0, 0, 0, nullptr, nullptr, 7, id);
    // Takes the request back before it is handled; its receiver must still get an answer, with
    // -90000 in param1 and the request's own seq 7.
    o->RemoveMsgs(XBASIC::EOBJ_MATCH_ANY, 1, 5100, XBASIC::EOBJ_MATCH_ANY, XBASIC::EOBJ_MATCH_ANY,
                  XBASIC::EOBJ_MATCH_ANY);
    XMainLoop::RunPending();
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].param1, -90000);
    EXPECT_EQ(a.seen[0].seq, 7);
    IOS_UnRegisterReceiver(id);
    XBASIC::XBasicUnInit();
}

TEST(MainLoop, WakeupOnFirstBlockOnly) {
    std::atomic<int> wakes{0};
    XMainLoop::SetWakeup([&] { wakes++; });
    int ran = 0;
    XMainLoop::Post([&] { ran++; });
    XMainLoop::Post([&] { ran++; });
    // The second post finds a block already waiting, so it gives no further wakeup.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(XMainLoop::RunPending(), 2u);
    EXPECT_EQ(ran, 2);
    std::thread t([] { XMainLoop::Post([] {}); });
    // Returns 1 whether the thread posts before or during the wait.
    EXPECT_EQ(XMainLoop::WaitAndRun(2000), 1u);
    t.join();
    // The wakeup captures the local counter by reference, so it must be removed before this test
    // returns.
    XMainLoop::SetWakeup(nullptr);
}

} // namespace

namespace {

class AppStateSink : public XBASIC::CMSGObject {
public:
    AppStateSink() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 4) states.push_back(m->param1);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::vector<int> states;
};

class BackgroundObserver : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the runtime starts and removed only after it has stopped, because the clock
        // is a member of this fixture.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        sink = new AppStateSink();
        XBASIC::SetAppMsgReceiver(sink->GetHandle());
    }
    void TearDown() override {
        XBASIC::SetAppMsgReceiver(-1);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
    AppStateSink* sink = nullptr;
};

TEST_F(BackgroundObserver, LongBackgroundNoticeComesAfterTenSeconds) {
    XIOSBasic obs;
    obs.OnEnterBackground(180);
    // 9900 is just short of ten seconds; the next 200 bring the total to 10100 and let the notice
    // through.
    XBASIC::RunFor(9900);
    EXPECT_TRUE(sink->states.empty());
    XBASIC::RunFor(200);
    EXPECT_EQ(sink->states, std::vector<int>{1});
}

TEST_F(BackgroundObserver, ShortBackgroundAndReturnAreImmediate) {
    XIOSBasic obs;
    obs.OnEnterBackground(5);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(sink->states, std::vector<int>{0});
    obs.OnEnterBackground(60);
    obs.OnBecomeActive(); // cancels the pending notice
    // Runs well past the ten seconds, so a notice that was not cancelled would show up as a 1; the
    // second 0 comes from becoming active.
    XBASIC::RunFor(15000);
    EXPECT_EQ(sink->states, (std::vector<int>{0, 0}));
}

} // namespace
