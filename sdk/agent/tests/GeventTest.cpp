/*
 * Checks the agent's event loop on real socket pairs. An AgentEvent joins a descriptor with its
 * callbacks, Add registers it under that descriptor, and Dispatch waits up to a time limit and
 * runs the callbacks of what is ready. The later tests change the registry from inside a callback,
 * where readiness already collected may no longer fit the events.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include "agent/gevent.h"

namespace {

// Two connected sockets, closed at the end of the test. A test that closes one itself sets it to
// -1 so it isn't closed twice.
struct Pair {
    int fd[2];
    Pair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fd); }
    ~Pair() {
        if (fd[0] >= 0) close(fd[0]);
        if (fd[1] >= 0) close(fd[1]);
    }
};

TEST(Gevent, FlagsFollowCallbacks) {
    AgentEvent ev;
    auto f = [](int) {};
    // Read gives 2, write 4 and error 256. Each call sets the flags anew: 6, then 2, then 260,
    // with no bits left over.
    ev.SetCallbacks(f, f, nullptr);
    EXPECT_EQ(ev.flags, 6);
    ev.SetCallbacks(f, nullptr, nullptr);
    EXPECT_EQ(ev.flags, 2);
    ev.SetCallbacks(nullptr, f, f);
    EXPECT_EQ(ev.flags, 4 | 256);
}

TEST(Gevent, AddRefusesNullNegativeAndDuplicates) {
    gevent base;
    Pair p;
    AgentEvent a, b, neg;
    a.fd = b.fd = p.fd[0];
    EXPECT_EQ(base.Add(nullptr), -1);
    // neg keeps its default descriptor, which must count as invalid.
    EXPECT_EQ(base.Add(&neg), -1);
    EXPECT_EQ(base.Add(&a), 0);
    EXPECT_EQ(base.Add(&b), -1);
    base.Remove(&b); // not the registered one: nothing happens
    EXPECT_TRUE(base.Registered(&a));
    base.Remove(&a);
    EXPECT_FALSE(base.Registered(&a));
    EXPECT_EQ(base.Add(&b), 0);
}

TEST(Gevent, ReadThenWriteAndTimeout) {
    gevent base;
    Pair p;
    std::vector<std::string> order;
    AgentEvent ev;
    ev.fd = p.fd[0];
    ev.SetCallbacks([&](int) { order.push_back("r"); char b[8]; (void)!read(p.fd[0], b, sizeof b); },
                    [&](int) { order.push_back("w"); }, nullptr);
    ASSERT_EQ(base.Add(&ev), 0);
    ASSERT_EQ(write(p.fd[1], "x", 1), 1);
    // The socket is readable and writable at once, yet the result is 1: it counts the event, not
    // its two callbacks.
    EXPECT_EQ(base.Dispatch(100), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"r", "w"}));
    // The write callback has to go, since an idle socket stays writable and Dispatch would never
    // time out. The registered event takes the change without a new Add.
    ev.SetCallbacks([&](int) { order.push_back("r"); }, nullptr, nullptr);
    order.clear();
    EXPECT_EQ(base.Dispatch(10), 0); // nothing readable: a time-out
    EXPECT_TRUE(order.empty());
}

TEST(Gevent, CallbackRemovingAnotherEventSkipsIt) {
    gevent base;
    Pair p1, p2;
    int calls2 = 0;
    AgentEvent e1, e2;
    e1.fd = p1.fd[0];
    e2.fd = p2.fd[0];
    e1.SetCallbacks([&](int) { base.Remove(&e2); }, nullptr, nullptr);
    e2.SetCallbacks([&](int) { calls2++; }, nullptr, nullptr);
    ASSERT_EQ(base.Add(&e1), 0);
    ASSERT_EQ(base.Add(&e2), 0);
    ASSERT_EQ(write(p1.fd[1], "x", 1), 1);
    ASSERT_EQ(write(p2.fd[1], "x", 1), 1);
    base.Dispatch(100);
    // Events run in descriptor order: if e1 has the lower number it removes e2 in time, otherwise
    // e2 has already run once.
    EXPECT_EQ(calls2, e1.fd < e2.fd ? 0 : 1);
}

TEST(Gevent, ReusedDescriptorNumberIsNotCalledWithStaleReadiness) {
    gevent base;
    Pair p1, p2;
    int newCalls = 0;
    AgentEvent e1, e2, fresh;
    e1.fd = p1.fd[0];
    e2.fd = p2.fd[0];
    // e1's callback removes e2 and registers a fresh event on e2's descriptor number.
    e1.SetCallbacks([&](int) {
        base.Remove(&e2);
        fresh.fd = e2.fd;
        base.Add(&fresh);
    }, nullptr, nullptr);
    e2.SetCallbacks([&](int) {}, nullptr, nullptr);
    fresh.SetCallbacks([&](int) { newCalls++; }, nullptr, nullptr);
    ASSERT_LT(e1.fd, e2.fd); // registry order: e1 runs first
    ASSERT_EQ(base.Add(&e1), 0);
    ASSERT_EQ(base.Add(&e2), 0);
    ASSERT_EQ(write(p1.fd[1], "x", 1), 1);
    ASSERT_EQ(write(p2.fd[1], "x", 1), 1);
    base.Dispatch(100);
    // The readiness was collected for e2, so fresh must not inherit it within the same pass.
    EXPECT_EQ(newCalls, 0);
    // Neither byte was read, so e1 runs again too; its Remove finds e2 unregistered, its Add is
    // refused as a duplicate, and fresh then gets its one call.
    base.Dispatch(100); // a later pass sees the new event
    EXPECT_EQ(newCalls, 1);
}

TEST(Gevent, HangUpWithoutReaderIsAnError) {
    gevent base;
    Pair p;
    int errors = 0;
    AgentEvent ev;
    ev.fd = p.fd[0];
    ev.SetCallbacks(nullptr, nullptr, [&](int) { errors++; });
    ASSERT_EQ(base.Add(&ev), 0);
    close(p.fd[1]);
    p.fd[1] = -1;
    base.Dispatch(100);
    EXPECT_EQ(errors, 1);
}

} // namespace
