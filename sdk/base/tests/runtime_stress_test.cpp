// Real worker pool: objects post to each other while others are destroyed asynchronously.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>
#include "base/XBasic.h"
#include "base/XTimer.h"
#include "XsDeadline.h"

using namespace XBASIC;

namespace {

std::atomic<long> g_handled{0};
std::atomic<long> g_destroyed{0};
// Filled before the first post and only read after that, so the threads share it without a lock.
// Handles of destroyed objects stay in it.
std::vector<int> g_handles;

class Pinger : public CMSGObject {
public:
    Pinger() : CMSGObject(GetRunDriver(), 0, 0), rng((unsigned)GetHandle()) {}
    ~Pinger() override { g_destroyed++; }
    int OnMsg(XMSG* m) override {
        g_handled++;
        // param1 is the number of hops left: a post with 50 gives up to 51 handled messages, from
        // 50 down to 0. The chain ends early if the random target is already gone.
        if (m->param1 > 0) {
            int to = g_handles[rng() % g_handles.size()];
            PostNew(to, 1, m->param1 - 1, 0, 0, nullptr, nullptr, 0, 0, GetHandle());
        }
        return CMSGObject::OnMsg(m);
    }
    std::minstd_rand rng;
};

TEST(RuntimeStress, PostingWhileDestroyingIsClean) {
    XBasicInit(4);
    const int kObjects = 200;
    g_handles.clear();
    for (int i = 0; i < kObjects; i++) g_handles.push_back((new Pinger())->GetHandle());
    for (int i = 0; i < kObjects; i++) PostNew(g_handles[i], 1, 50);

    std::thread killer([] {
        for (int i = 0; i < 60; i++) {
            // 7 and 200 share no factor, so the 60 steps pick 60 different objects (0, 7, ... 196,
            // then 3) and leave 140 for the runtime stop.
            DestroyObjectAsyn(g_handles[(i * 7) % g_handles.size()]);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread poster([] {
        for (int i = 0; i < 2000; i++) PostNew(g_handles[i % g_handles.size()], 1, 3);
    });
    killer.join();
    poster.join();

    // Wait for the traffic to die down (bounded).
    long last = -1;
    // Two equal samples 20 ms apart end the wait, and 300 rounds cap it at about 6 seconds.
    // Starting at -1 makes the first round run.
    for (int i = 0; i < 300 && g_handled.load() != last; i++) {
        last = g_handled.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(g_handled.load(), 1000);
    EXPECT_GE(g_destroyed.load(), 1);
    XBasicUnInit();
    // An object left behind would give less than 200, one deleted twice more.
    EXPECT_EQ(g_destroyed.load(), kObjects);
}

TEST(RuntimeStress, RealTimersFireOnWorkers) {
    XBasicInit(2);
    // Static because a local class cannot use automatic variables of the function around it.
    static std::atomic<int> fired{0};
    fired = 0;
    class T : public CMSGObject {
    public:
        T() : CMSGObject(GetRunDriver(), 0, 0) {}
        int OnMsg(XMSG* m) override {
            if (m->id == 42) fired++;
            return CMSGObject::OnMsg(m);
        }
    };
    auto* t = new T();
    // The repeat timer is due at about 0, 20 and 40 ms and the one-shot at 30 ms, which makes
    // four.
    SetTimer(t->GetHandle(), new XMSG(42), 30);
    int rid = SetRepeatTimer(t->GetHandle(), 20, new XMSG(42));
    auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
    while (fired < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(fired.load(), 4);
    KillRepeatTimer(rid);
    XBasicUnInit();
}

} // namespace
