/*
 * The rules for runtime objects are pinned down here: how handles are given out and die, how
 * messages are queued, handled, removed and freed, and how objects end. With no worker threads,
 * posted messages wait until RunUntilIdle handles them on the test thread, so a test can look at
 * the state before and after. Recorder notes what an object handled in each turn, and Tracked
 * counts when a message's value is released. The last test runs without the fixture, because it
 * starts and stops the runtime itself.
 */
#include "runtime_fixture.h"
#include <cstring>

using namespace XBASIC;

namespace {

using Runtime = ManualRuntime;

TEST_F(Runtime, ManagerTakesFirstSlotWithSerialOne) {
    // A handle holds the slot in its low 16 bits and a serial above them: 65536 is serial 1 in
    // slot 0.
    EXPECT_EQ(GetManagerHandle(), 65536);
    EXPECT_TRUE(IsValidHandle(65536));
    EXPECT_FALSE(IsValidHandle(0));
    EXPECT_FALSE(IsValidHandle(-1));
}

TEST_F(Runtime, DestroyedHandleStaysDeadAfterSlotReuse) {
    auto* r = new Recorder();
    int h = r->GetHandle();
    ASSERT_GT(h, 0);
    EXPECT_EQ(DestroyObject(h), 0);

    std::atomic<int> dead{0};
    EXPECT_EQ(PostNew(h, 100, 0, 0, 0, nullptr, new Tracked(&dead)), -1);
    EXPECT_EQ(dead, 1) << "a refused post releases the message and its value";
    EXPECT_EQ(DestroyObject(h), -99999);
    EXPECT_EQ(GetIntAttr(h, 1), -1239510);
    EXPECT_EQ(SetIntAttr(h, 1, 2), -1239510);

    // Cycle objects until one lands in the same slot: it must get another serial.
    int slot = h & 0xFFFF;
    int reused = -1;
    // A freed slot need not come back at once, so the search goes up to twice round the table.
    // Objects that land elsewhere are destroyed right away, which keeps the table from filling.
    for (int i = 0; i < 2 * XHANDLE_SLOTS && reused < 0; i++) {
        auto* o = new Recorder();
        if ((o->GetHandle() & 0xFFFF) == slot) reused = o->GetHandle();
        else DestroyObject(o->GetHandle());
    }
    ASSERT_GT(reused, 0);
    EXPECT_NE(reused, h);
    EXPECT_FALSE(IsValidHandle(h));
    // Both handles name the same slot; only the serial keeps a message for the dead object from
    // reaching the new one.
    EXPECT_EQ(PostNew(h, 100), -1);
    EXPECT_EQ(PostNew(reused, 100), 0);
}

TEST_F(Runtime, PostToNoObjectReleasesMessage) {
    // Besides the negative value, 0 and 4096 carry serial 0, and the last one is serial 1 in slot
    // 4095, where no object was made.
    for (int h : {-1, 0, 4096, 65536 + 4095}) {
        std::atomic<int> dead{0};
        EXPECT_EQ(PostNew(h, 1, 0, 0, 0, nullptr, new Tracked(&dead)), -1) << h;
        EXPECT_EQ(dead, 1);
    }
}

TEST_F(Runtime, TurnHandlesNineThenRequeues) {
    auto* r = new Recorder();
    for (int i = 0; i < 12; i++) PostNew(r->GetHandle(), 3000 + i);
    RunUntilIdle();
    ASSERT_GE(r->turns.size(), 2u);
    // One turn handles at most nine messages, so twelve take two turns, 9 and then 3, in the order
    // they were posted.
    EXPECT_EQ(r->turns[0], 9);
    EXPECT_EQ(r->turns[1], 3);
    for (int i = 0; i < 12; i++) EXPECT_EQ(r->ids[i], 3000 + i);
}

TEST_F(Runtime, PostToHeadRunsFirstOthersKeepOrder) {
    auto* r = new Recorder();
    int h = r->GetHandle();
    {
        // PostMsg and PostMsgToHead are called on the object directly here, with the table lock
        // held around them. The block releases it before RunUntilIdle runs.
        XAutoLock g(*TableLock());
        for (int id : {1, 2, 3}) {
            auto* m = new XMSG(id);
            m->AddRef();
            r->PostMsg(m);
        }
        auto* head = new XMSG(99);
        head->AddRef();
        r->PostMsgToHead(head);
    }
    RunUntilIdle();
    EXPECT_EQ(r->ids, (std::vector<int>{99, 1, 2, 3}));
    DestroyObject(h);
}

TEST_F(Runtime, TableFullGivesMinusOneThenRecovers) {
    std::vector<int> handles;
    // The manager already holds one slot, so one less than the table size fills it.
    for (int i = 0; i < XHANDLE_SLOTS - 1; i++) handles.push_back((new Recorder())->GetHandle());
    for (int h : handles) ASSERT_GT(h, 0);
    auto* extra = new Recorder();
    EXPECT_EQ(extra->GetHandle(), -1);
    delete extra; // unreachable by handle: its creator frees it
    DestroyObject(handles.back());
    auto* again = new Recorder();
    EXPECT_GT(again->GetHandle(), 0);
}

TEST_F(Runtime, ObjectLeavesRunQueueAfterIdleSecond) {
    auto* r = new Recorder();
    PostNew(r->GetHandle(), 5);
    RunUntilIdle();
    EXPECT_TRUE(r->IsScheduled());
    clock.Advance(1000);
    // At exactly 1000 ms of idling the object stays; one millisecond more gives EOBJ_RUN_EXPIRED,
    // and the next pump takes it off the run queue. A later post schedules it again.
    EXPECT_EQ(r->OnRun(), 1);
    clock.Advance(1);
    EXPECT_EQ(r->OnRun(), EOBJ_RUN_EXPIRED);
    RunUntilIdle();
    EXPECT_FALSE(r->IsScheduled());
    PostNew(r->GetHandle(), 6);
    EXPECT_TRUE(r->IsScheduled());
    RunUntilIdle();
    EXPECT_EQ(r->ids.back(), 6);
}

TEST_F(Runtime, RemoveMsgsMatchesAndAnswers) {
    // The hook must be a lambda without captures, so the list it fills is static and is cleared
    // before use.
    static std::vector<std::pair<int, int>> answered;
    answered.clear();
    SetUIResultHook([](int hUser, XMSG* m) { answered.push_back({hUser, m->param1}); });
    auto* r = new Recorder();
    int h = r->GetHandle();
    PostNew(h, 10, 0, 0, 0, nullptr, nullptr, 1, 7);
    PostNew(h, 11, 0, 0, 0, nullptr, nullptr, 2, 8);
    PostNew(h, 10, 0, 0, 0, nullptr, nullptr, 3, 9);
    // The second argument asks for answers: both messages with id 10 are removed and their users 7
    // and 9 get -90000. The later call passes 0 and removes the remaining message silently.
    EXPECT_EQ(r->RemoveMsgs(EOBJ_MATCH_ANY, 1, 10, EOBJ_MATCH_ANY, EOBJ_MATCH_ANY, EOBJ_MATCH_ANY), 2);
    EXPECT_EQ(answered, (std::vector<std::pair<int, int>>{{7, -90000}, {9, -90000}}));
    EXPECT_EQ(r->QueueLength(), 1u);
    EXPECT_EQ(r->RemoveMsgs(EOBJ_MATCH_ANY, 0, EOBJ_MATCH_ANY, EOBJ_MATCH_ANY, EOBJ_MATCH_ANY, EOBJ_MATCH_ANY), 1);
    EXPECT_EQ(answered.size(), 2u);
    EXPECT_EQ(r->QueueLength(), 0u);
    SetUIResultHook(nullptr);
}

TEST_F(Runtime, AttributesStoreAndNotifyItself) {
    auto* r = new Recorder();
    int h = r->GetHandle();
    EXPECT_EQ(GetIntAttr(h, 42), 0);
    EXPECT_EQ(SetIntAttr(h, 42, 7), 0);
    EXPECT_EQ(GetIntAttr(h, 42), 7);
    SZString s;
    EXPECT_EQ(GetStrAttr(h, 43, s), 0);
    EXPECT_STREQ(s.c_str(), "");
    SetStrAttr(h, 43, "text");
    GetStrAttr(h, 43, s);
    EXPECT_STREQ(s.c_str(), "text");
    SetStrAttr(h, 43, nullptr);
    GetStrAttr(h, 43, s);
    EXPECT_STREQ(s.c_str(), "");
    RunUntilIdle();
    // Three attributes were written, and each write sends the object a message: param1 is the
    // attribute number and, for an integer, param3 the new value.
    ASSERT_GE(r->ids.size(), 3u);
    EXPECT_EQ(r->ids[0], EOBJ_MSG_INT_ATTR_CHANGED);
    EXPECT_EQ(r->params[0], 42);
    EXPECT_EQ(r->p3[0], 7);
    EXPECT_EQ(r->ids[1], EOBJ_MSG_STR_ATTR_CHANGED);
}

TEST_F(Runtime, ChildrenRegisterAndLeave) {
    auto* parent = new Recorder();
    auto* child = new Recorder(parent->GetHandle());
    RunUntilIdle();
    EXPECT_EQ(parent->FindChild(0, 0), child->GetHandle());
    DestroyObject(child->GetHandle());
    RunUntilIdle();
    // FindChild gives 0 when no child is left. Both checks come after a pump, when joining and
    // leaving have been handled.
    EXPECT_EQ(parent->FindChild(0, 0), 0);
}

TEST_F(Runtime, DebugDumpIsBoundedButCountsEverything) {
    auto* r = new Recorder();
    r->SetInfo("name", "value");
    r->SetInfo("name", "second");
    char big[256];
    int full = r->GetObjectInfo(big, sizeof big);
    EXPECT_STREQ(big, "name=second\r\n");
    char small[10];
    // The buffer is filled with 'x' so that the zero at position 9 can only come from the call.
    // The return value is still the full length, not the part that fitted.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetObjectInfo(r->GetHandle(), small, sizeof small), full);
    EXPECT_EQ(std::strlen(small), 9u);
    // Twelve events are logged with the numbers 0 to 11; the dump must have lost 0 and kept 11.
    for (int i = 0; i < 12; i++) r->AddInfoLog("t", "d", i);
    SZString dump;
    r->GetObjectInfoStr(dump);
    EXPECT_EQ(std::string(dump.c_str()).find(":0("), std::string::npos) << "oldest events dropped";
    EXPECT_NE(std::string(dump.c_str()).find(":11("), std::string::npos);
}

TEST_F(Runtime, BusyPlacesAreTwo) {
    EXPECT_TRUE(TryEnterBusy());
    EXPECT_TRUE(TryEnterBusy());
    EXPECT_FALSE(TryEnterBusy());
    LeaveBusy();
    EXPECT_TRUE(TryEnterBusy());
    // Two places are held at this point, and both are given back. The refused try took none, so it
    // has no matching LeaveBusy.
    LeaveBusy();
    LeaveBusy();
}

// An object that ends itself from its own handler.
class SelfEnding : public CMSGObject {
public:
    explicit SelfEnding(std::atomic<int>* d) : CMSGObject(GetRunDriver(), 0, 0), dead(d) {}
    ~SelfEnding() override { (*dead)++; }
    int OnMsg(XMSG* m) override {
        // DestroyAsyn only asks for the end. The object has to stay alive for the base call on the
        // next line and is deleted later in the pump.
        if (m->id == 77) DestroyAsyn();
        return CMSGObject::OnMsg(m);
    }
    std::atomic<int>* dead;
};

TEST_F(Runtime, ObjectEndsItselfThroughManager) {
    std::atomic<int> dead{0};
    auto* s = new SelfEnding(&dead);
    int h = s->GetHandle();
    PostNew(h, 77);
    RunUntilIdle();
    EXPECT_EQ(dead, 1);
    EXPECT_FALSE(IsValidHandle(h));
}

TEST_F(Runtime, AsyncDestroyDropsQueuedMessages) {
    std::atomic<int> dead{0};
    auto* r = new Recorder();
    int h = r->GetHandle();
    PostNew(h, 1, 0, 0, 0, nullptr, new Tracked(&dead));
    EXPECT_EQ(DestroyObjectAsyn(h), 0);
    EXPECT_EQ(dead, 1) << "queued messages are released at once";
    RunUntilIdle();
    EXPECT_FALSE(IsValidHandle(h));
    // Asking again for an object that is already gone gives 0, unlike DestroyObject, which returns
    // -99999 for a dead handle.
    EXPECT_EQ(DestroyObjectAsyn(h), 0);
}

TEST_F(Runtime, ManagerWarnsAboutForeignIds) {
    testing::internal::CaptureStdout();
    // 12345 is below 65536, so its serial is 0 and it names no object. The warning is compared
    // exactly as printed, spelling included.
    RegisterToManager(12345);
    RunUntilIdle();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(">>>>>>>>>>>>Waning:NO DEAL MSG[2006]<<<<<<<<<<<<"), std::string::npos);
}

TEST(RuntimeLifecycle, CallsBeforeInitFailCleanly) {
    EXPECT_FALSE(IsValidHandle(65536));
    // Without a runtime the two calls differ: the direct one returns 0, the asynchronous one -1.
    EXPECT_EQ(DestroyObject(65536), 0);
    EXPECT_EQ(DestroyObjectAsyn(65536), -1);
    // Start, stop and start again: a fresh table.
    XManualClock c;
    SetClock(&c);
    for (int round = 0; round < 2; round++) {
        XBasicInit(0);
        EXPECT_EQ(GetManagerHandle(), 65536);
        // The object is left alive on purpose across XBasicUnInit; the next round must still give
        // the manager serial 1 in the first slot.
        new Recorder();
        XBasicUnInit();
    }
    SetClock(nullptr);
}

} // namespace
