/*
 * Pins down ownership and empty-input rules of the value types, then the behaviour of locks,
 * threads and singletons, all without starting the runtime. Reference-counted values begin at zero
 * references, so a test takes one with AddRef and frees the value with Release; Tracked reports
 * the destruction through a counter owned by the test. Containers such as XMSG and XRefObjS take
 * references of their own and give them back when they die. The lock and singleton tests check
 * exclusion from a second thread, because the owning thread may enter again.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "base/CSingletonObject.h"
#include "base/SZString.h"
#include "base/XMSG.h"
#include "base/XThread.h"
#include "base/XValues.h"

namespace {

// Counts destructions so tests can see exactly when a value is freed.
struct Tracked : IReferable {
    explicit Tracked(std::atomic<int>* d) : dead(d) {}
    ~Tracked() override { (*dead)++; }
    // Must outlive the object, as the destructor writes through it.
    std::atomic<int>* dead;
};

TEST(Values, MessageTextNeverNullAndOwnsReference) {
    std::atomic<int> dead{0};
    auto* obj = new Tracked(&dead);
    auto* m = new XMSG(7, 1, 2, 3, nullptr, nullptr, obj, 9, 4);
    EXPECT_STREQ(m->str, "");
    EXPECT_EQ(m->sender, -1);
    // The message holds the only reference, so the value lives exactly as long as the message
    // does.
    EXPECT_EQ(obj->RefCount(), 1);
    m->AddRef();
    m->Release();
    EXPECT_EQ(dead, 1) << "last release of the message frees the value it referenced";

    auto* s = new XMSG(5, 0, nullptr, 0, 0);
    EXPECT_STREQ(s->str, "");
    EXPECT_EQ(s->pObject, nullptr);
    s->AddRef();
    s->Release();
}

TEST(Values, ReleaseBelowZeroWarnsAndFreesNothing) {
    std::atomic<int> dead{0};
    auto* t = new Tracked(&dead);
    testing::internal::CaptureStdout();
    t->Release();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Check Please EEEEEEEEEEE22222222\n");
    EXPECT_EQ(dead, 0);
    // The count must have stayed at 0 after the surplus Release, so that this ordinary pair still
    // takes it to 1 and back and frees the object.
    t->AddRef();
    t->Release();
    EXPECT_EQ(dead, 1);
}

TEST(Values, XStringKeepsLeadingTexts) {
    struct Case {
        const char* a[3];
        int count;
    } cases[] = {
        {{nullptr, "b", nullptr}, 0},
        {{"a", nullptr, "c"}, 1},
        {{"a", "b", "c"}, 3},
    };
    for (auto& c : cases) {
        XString s(c.a[0], c.a[1], c.a[2]);
        // Counting stops at the first null: "a", null, "c" gives 1, and the "c" behind the gap is
        // dropped.
        EXPECT_EQ(s.count, c.count);
        for (int i = 0; i < c.count; i++) EXPECT_STREQ(s.texts[i], c.a[i]);
        EXPECT_STREQ(s.Get(c.count), "");
    }
    XString eight("1", "2", "3", "4", "5", "6", "7", "8");
    EXPECT_EQ(eight.count, 8);
    EXPECT_STREQ(eight.texts[7], "8");
}

TEST(Values, XRefObjSCountsEveryNonNullSlot) {
    std::atomic<int> dead{0};
    auto* a = new Tracked(&dead);
    auto* b = new Tracked(&dead);
    // Unlike XString, a null does not end the list: the values in slots 1 and 3 are both held, and
    // the count is 2.
    auto* s = new XRefObjS(nullptr, a, nullptr, b);
    EXPECT_EQ(s->count, 2);
    s->AddRef();
    s->Release();
    EXPECT_EQ(dead, 2);
}

TEST(Values, XRefObjArrayAdoptsAndReleases) {
    std::atomic<int> dead{0};
    // Allocated with new[] and not deleted by the test, since XRefObjArray takes over the array
    // and a reference to each non-null element.
    auto** arr = new IReferable*[3]{new Tracked(&dead), nullptr, new Tracked(&dead)};
    auto* a = new XRefObjArray(arr, 3);
    a->AddRef();
    a->Release();
    EXPECT_EQ(dead, 2);
}

TEST(Values, XDataCopyAndAdopt) {
    XData* empty = new XData(nullptr, 0, 1);
    ASSERT_NE(empty->data, nullptr);
    // Even with no input there is a readable zero byte, so data can be used as text.
    EXPECT_EQ(empty->data[0], 0);
    empty->AddRef();
    empty->Release();

    XData* c = new XData("abc", 3, 1);
    EXPECT_EQ(c->len, 3);
    // Comparing as text works because a zero byte follows the 3 copied bytes; len does not count
    // it.
    EXPECT_STREQ((const char*)c->data, "abc");
    c->AddRef();
    c->Release();

    auto* raw = new unsigned char[4]{1, 2, 3, 4};
    // With 0 as the last argument the buffer is taken over instead of copied, so the caller must
    // not delete it.
    XData* adopted = new XData(raw, 4, 0);
    EXPECT_EQ(adopted->data, raw);
    adopted->AddRef();
    adopted->Release();
}

TEST(Values, ReferenceCountIsAtomicAcrossThreads) {
    std::atomic<int> dead{0};
    auto* t = new Tracked(&dead);
    // This reference keeps the count above zero. Without it, one thread's Release could free the
    // object while the others still use it.
    t->AddRef();
    std::vector<std::thread> ths;
    for (int i = 0; i < 8; i++)
        ths.emplace_back([t] {
            for (int k = 0; k < 10000; k++) {
                t->AddRef();
                t->Release();
            }
        });
    for (auto& th : ths) th.join();
    // After 80000 balanced pairs, a single lost update would leave a count other than 1.
    EXPECT_EQ(t->RefCount(), 1);
    t->Release();
    EXPECT_EQ(dead, 1);
}

TEST(Values, SZStringCopiesAndNullIsEmpty) {
    SZString a(nullptr);
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_EQ(a.Length(), 0);
    SZString b("hello");
    a = b;
    EXPECT_STREQ(a.c_str(), "hello");
    a = (const char*)nullptr;
    EXPECT_STREQ(a.c_str(), "");
    a = "xyz";
    EXPECT_EQ(a.Length(), 3);
    // The source is the string's own buffer, so it must not be freed before its text has been
    // copied.
    a = a.c_str(); // self-assignment keeps the text
    EXPECT_STREQ(a.c_str(), "xyz");
}

// ---------------------------------------------------------------- locks, threads, singletons

TEST(Locks, RecursiveLockMustBeUnlockedAsOftenAsLocked) {
    XBASIC::CLock l;
    l.Lock();
    l.Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        // Tried from another thread because the owner of a recursive lock would get it again. If
        // the try succeeds, the same thread has to unlock it.
        got = l.TryLock();
        if (got) l.Unlock();
    });
    other.join();
    EXPECT_FALSE(got);
    l.Unlock();
    std::thread other2([&] {
        got = l.TryLock();
        if (got) l.Unlock();
    });
    other2.join();
    EXPECT_FALSE(got) << "still held once";
    l.Unlock();
    std::thread other3([&] {
        got = l.TryLock();
        if (got) l.Unlock();
    });
    other3.join();
    EXPECT_TRUE(got);
}

TEST(Threads, JoinWithoutThreadReturnsZero) {
    XBASIC::XThread t;
    EXPECT_EQ(t.Join(), 0);
    static std::atomic<int> ran{0};
    // The lambda is passed as a plain function pointer and cannot capture, hence the static
    // counter.
    ASSERT_TRUE(t.CreateThread([](void*) -> void* { ran++; return nullptr; }, nullptr, 0));
    EXPECT_EQ(t.Join(), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(t.Join(), 0);
}

struct CountedSingleton : CSingletonObject {
    CountedSingleton() { constructed++; }
    // Shared by all holders and never reset: a test that builds a CountedSingleton before the
    // many-threads test would break its expected count of 1.
    static std::atomic<int> constructed;
    int value = 0;
};
std::atomic<int> CountedSingleton::constructed{0};

TEST(Singletons, FirstAccessFromManyThreadsMakesOneInstance) {
    XSingletonHolder<CountedSingleton> holder;
    std::vector<std::thread> ths;
    std::atomic<bool> go{false};
    for (int i = 0; i < 16; i++)
        ths.emplace_back([&] {
            while (!go) std::this_thread::yield();
            auto s = holder.Access();
            // A plain int is enough, since the accessor holds the holder's lock until it goes out
            // of scope.
            s->value++;
        });
    go = true;
    for (auto& t : ths) t.join();
    EXPECT_EQ(CountedSingleton::constructed, 1);
    EXPECT_EQ(holder.Access()->value, 16);
    holder.Reset();
}

TEST(Singletons, AccessorsNestOnOneThreadAndBlockOthers) {
    XSingletonHolder<CountedSingleton> holder;
    auto outer = holder.Access();
    {
        auto inner = holder.Access(); // same thread: recursive lock
        inner->value = 5;
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        auto s = holder.Access();
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    { auto drop = std::move(outer); }
    // Returns only because moving outer into drop and ending that scope gave up the lock; with
    // outer still held, this join would wait forever.
    other.join();
    EXPECT_TRUE(entered);
    holder.Reset();
}

TEST(Singletons, StateManagerIsDisabled) {
    EXPECT_EQ(CStateManager::BeginState("m", "s", "o", 0), 1);
    EXPECT_EQ(CStateManager::EndState("m", "s", "v", "o", 0), 1);
}

} // namespace
