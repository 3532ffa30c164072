// Sockets on loopback and the DNS cache with a fake resolver: no packet leaves 127.0.0.1.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XSocket.h"
#include "base/XTestDriver.h"
#include "runtime_fixture.h"
#include "XsDeadline.h"

namespace {

// A listener on 127.0.0.1 with a kernel-chosen port.
struct Listener {
    // Port 0 in the zeroed address asks the kernel for a free port, and getsockname then writes
    // the chosen one back into the same struct. Tests read it from port, so they can run side by
    // side without agreeing on a number.
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The kernel finishes handshakes for queued connections by itself, which lets a test on
        // one thread call SKT_Connect first and Accept afterwards without blocking itself.
        listen(fd, 16);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Accepted socket, or -1 when nothing came within ms.
    int Accept(int ms = 2000) {
        // The listening socket is blocking, so a bare accept would hang the test when no client
        // comes; poll puts a limit on the wait. The caller owns the returned descriptor and closes
        // it.
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, ms) <= 0) return -1;
        return ::accept(fd, nullptr, nullptr);
    }
    int fd;
    int port;
};

// A port nobody listens on: bound, never listening, so connects are refused.
struct DeadPort {
    // The socket stays bound for the life of the object, which keeps the kernel from giving the
    // port to someone else. Without listen the kernel answers a connect with a refusal at once, so
    // no time-out has to run out.
    DeadPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~DeadPort() { ::close(fd); }
    int fd;
    int port;
};

TEST(SocketAddrType, Table) {
    struct Case {
        const char* text;
        int type;
    } cases[] = {
        {"1.2.3.4", 1},       {"255.255.255.255", 1}, {"1.2.3.0", 3},  {"1.2.3.256", 3},
        {"0.1.2.3", 3},       {"1.2.3", 3},           {"1.2.3.4.5", 3}, {"1..2.3", 3},
        {"1.2.3.4.", 3},      {"a.b", 3},             {"cam.example", 3}, {"1.2.3.0004", 3},
        {"::1", 2},           {"fe80::1%lo", 2},      {"", 3},          {"1.2.3.4 ", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(SKT_GetAddrType(c.text), c.type) << "[" << c.text << "]";
    // Null has a result of its own, 0, while the empty text in the table counts as type 3.
    EXPECT_EQ(SKT_GetAddrType(nullptr), 0);
}

TEST(Socket, BlockingAndNonBlockingConnectCarryData) {
    Listener l;
    // Both connect modes must give a socket that behaves alike afterwards. Each pass accepts its
    // own peer, so no connection is left in the queue for the next pass.
    for (int nonBlocking : {1, 0}) {
        int fd = SKT_Connect("127.0.0.1", l.port, 2000, nonBlocking);
        ASSERT_GE(fd, 0) << "nonBlocking=" << nonBlocking;
        int peer = l.Accept();
        ASSERT_GE(peer, 0);

        const char msg[] = "hello device";
        // sizeof counts the terminating zero, so 13 bytes travel. Success is 0 here, not the
        // number of bytes sent.
        EXPECT_EQ(SKT_Send(fd, msg, sizeof msg, 1000), 0);
        char buf[64] = {0};
        int got = 0;
        // TCP keeps no message borders, so one recv may bring only part of the 13 bytes. A result
        // of 0 or less ends the test, which keeps the loop from spinning on a closed connection.
        while (got < (int)sizeof msg) {
            ssize_t r = ::recv(peer, buf + got, sizeof buf - got, 0);
            ASSERT_GT(r, 0);
            got += (int)r;
        }
        EXPECT_STREQ(buf, msg);

        ::send(peer, "pong", 4, 0);
        char in[8] = {0};
        // The buffer has room for 8 bytes, yet the call returns with the 4 that came: it does not
        // wait to fill the buffer.
        EXPECT_EQ(SKT_Recv(fd, in, sizeof in, 2000), 4);
        EXPECT_EQ(std::string(in, 4), "pong");
        EXPECT_EQ(SKT_Send(fd, msg, 0, 1000), 0) << "sending nothing succeeds";
        ::close(peer);
        SKT_Close(fd);
        // SKT_Close takes the variable by reference and sets it to -1, so a stale number cannot be
        // used again by mistake.
        EXPECT_EQ(fd, -1);
    }
    EXPECT_TRUE(SKT_IPv4Works());
    EXPECT_FALSE(SKT_WellKnownPrefixWorks()) << "loopback never takes the synthesised path";
}

TEST(Socket, RecvAfterPeerClosedFailsThenReportsNothing) {
    Listener l;
    int fd = SKT_Connect("127.0.0.1", l.port, 2000);
    ASSERT_GE(fd, 0);
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    char buf[16];
    // A time-out gives 0 and keeps the connection; the same fd is used again below. Only -1 means
    // that the connection is lost.
    EXPECT_EQ(SKT_Recv(fd, buf, sizeof buf, 20), 0) << "nothing to read in time";
    ::close(peer);
    // Here the failing SKT_Recv itself gives up the descriptor and sets fd to -1, so the caller
    // has nothing left to close.
    EXPECT_EQ(SKT_Recv(fd, buf, sizeof buf, 2000), -1);
    EXPECT_EQ(fd, -1);
    // On a descriptor that is already -1, SKT_Recv gives 0, the same as a time-out, while SKT_Send
    // gives -1. A loop that only receives must therefore look at fd as well as at the result.
    EXPECT_EQ(SKT_Recv(fd, buf, sizeof buf, 10), 0);
    EXPECT_EQ(SKT_Send(fd, "x", 1, 10), -1);
}

TEST(Socket, RecvArgumentsGiveZero) {
    // This number is not a socket the test opened. The argument checks have to return before the
    // descriptor is used, and they must not reset it.
    int fd = 5;
    char b[4];
    EXPECT_EQ(SKT_Recv(fd, nullptr, 4, 0), 0);
    EXPECT_EQ(SKT_Recv(fd, b, 0, 0), 0);
    EXPECT_EQ(fd, 5) << "bad arguments leave the descriptor alone";
    EXPECT_EQ(SKT_SetNonBlock(-1), -1);
}

// Writing to a reset connection raises SIGPIPE by default, which would end the whole test process.
// Getting as far as the checks at the end is therefore part of what is tested.
TEST(Socket, SendToClosedPeerFailsWithoutSignal) {
    Listener l;
    int fd = SKT_Connect("127.0.0.1", l.port, 2000);
    ASSERT_GE(fd, 0);
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    ::close(peer);
    std::vector<char> big(256 * 1024, 'x');
    int r = 0;
    // The first send may still be taken by the kernel; the reset then fails the next.
    for (int i = 0; i < 50 && r == 0; ++i) {
        // The pause after a successful send gives the peer's reset time to arrive. With 50 tries
        // of 10 ms the pauses add up to half a second at most.
        r = SKT_Send(fd, big.data(), (int)big.size(), 500);
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(fd, -1);
}

TEST(Socket, SendTimesOutWhenPeerDoesNotRead) {
    Listener l;
    int fd = SKT_Connect("127.0.0.1", l.port, 2000);
    ASSERT_GE(fd, 0);
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    // 64 MiB is meant to be far more than the socket buffers of both ends take, so the send stalls
    // with data left over. The peer stays open and unread, which leaves the 200 ms limit as the
    // way out.
    std::vector<char> big(64 * 1024 * 1024, 'x');
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(SKT_Send(fd, big.data(), (int)big.size(), 200), -1);
    // Ends by its time-out, not when the peer reads (never): a generous deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, xs::Deadline(std::chrono::seconds(10)));
    // A send that times out costs the connection, unlike a receive that times out: part of the
    // data may already be on its way.
    EXPECT_EQ(fd, -1);
    ::close(peer);
}

TEST(Socket, ConnectRefusedGivesMinusOne) {
    DeadPort d;
    // The last argument picks the connect mode, 1 for non-blocking and 0 for blocking; a refusal
    // must look the same in both.
    EXPECT_EQ(SKT_Connect("127.0.0.1", d.port, 1000, 1), -1);
    EXPECT_EQ(SKT_Connect("127.0.0.1", d.port, 1000, 0), -1);
    EXPECT_EQ(SKT_Connect(nullptr, d.port, 1000), -1);
}

// ---- asynchronous connect through the runtime ----

class ConnectTarget : public XBASIC::CMSGObject {
public:
    ConnectTarget() : XBASIC::CMSGObject(-1, XBASIC::GetRunDriver(), 0, 0) {}
    // Copies the fields the tests check into members and sets got, the flag that PumpUntil
    // watches. Messages with another id go on to the base class.
    int OnMsg(XMSG* m) override {
        if (m->id == ESKT_CONNECT_RESULT) {
            got = true;
            // Taking the socket out of the message makes this object its owner, so the test has to
            // close it. A result that is never taken is closed along with its target, as the last
            // asynchronous case checks.
            sock = SKT_TakeConnected(m);
            p2 = m->param2;
            p3 = m->param3;
            seq = m->seq;
            sender = m->sender;
            hUser = m->hUser;
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    bool got = false;
    // The start values differ from what the tests expect: sock begins at -2 because -1 is a real
    // result, and hUser at -5 because 0 is expected. A field that was never filled in therefore
    // shows.
    int sock = -2, p2 = 0, p3 = 0, seq = 0, sender = 0, hUser = -5;
};

class AsyncConnect : public ManualRuntime {
protected:
    // The connect runs on a real thread; pump the runtime until its answer is handled.
    void PumpUntil(const bool& flag) {
        // Running out of time is not reported here; the loop just ends. Callers must check the
        // flag themselves before they read the results.
        auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(3));
        while (!flag && std::chrono::steady_clock::now() < end) {
            XBASIC::RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(AsyncConnect, PostsMessageTwoWithSocket) {
    Listener l;
    auto* t = new ConnectTarget();
    // The arguments come back in the answer: 77 as param3, 9 as seq and the time-out 1500 as
    // param2. The return value 1 only says that the attempt was started.
    EXPECT_EQ(SKT_ConnectAsyn(t->GetHandle(), "127.0.0.1", l.port, 77, 9, 1500), 1);
    PumpUntil(t->got);
    ASSERT_TRUE(t->got);
    EXPECT_GE(t->sock, 0);
    EXPECT_EQ(t->p2, 1500);
    EXPECT_EQ(t->p3, 77);
    EXPECT_EQ(t->seq, 9);
    EXPECT_EQ(t->sender, -1);
    EXPECT_EQ(t->hUser, 0);
    int s = t->sock;
    SKT_Close(s);
    XBASIC::DestroyObject(t->GetHandle());
}

TEST_F(AsyncConnect, FailureCarriesMinusOne) {
    DeadPort d;
    auto* t = new ConnectTarget();
    SKT_ConnectAsyn(t->GetHandle(), "127.0.0.1", d.port, 1, 2, 500);
    PumpUntil(t->got);
    ASSERT_TRUE(t->got);
    EXPECT_EQ(t->sock, -1);
    XBASIC::DestroyObject(t->GetHandle());
}

TEST_F(AsyncConnect, SocketIsClosedWhenTargetIsGone) {
    Listener l;
    auto* t = new ConnectTarget();
    // The handle is read before DestroyObject, because the pointer must not be used after it. The
    // connect below is then asked to answer a handle that no longer has an object.
    int h = t->GetHandle();
    XBASIC::DestroyObject(h);
    SKT_ConnectAsyn(h, "127.0.0.1", l.port, 0, 0, 1500);
    // A successful accept shows that the connection was really made, so the end seen below comes
    // from closing it and not from a connect that never ran.
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    // The helper closes the socket it could not hand over: the peer sees the end.
    pollfd pf{peer, POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, xs::DeadlineMs(3000)), 0);
    char b;
    // poll also wakes for data; a recv result of 0 is what tells an orderly close from bytes
    // received.
    EXPECT_EQ(::recv(peer, &b, 1, 0), 0);
    ::close(peer);
}

// The result reached the target's queue, and the target was destroyed before handling it.
TEST_F(AsyncConnect, SocketIsClosedWhenTargetGoesWithTheResultQueued) {
    Listener l;
    auto* t = new ConnectTarget();
    SKT_ConnectAsyn(t->GetHandle(), "127.0.0.1", l.port, 0, 0, 1500);
    int peer = l.Accept(xs::DeadlineMs(3000));
    ASSERT_GE(peer, 0);
    // The runtime is not run: the answer waits in the queue.
    ASSERT_TRUE(xs::WaitUntil([&] { return t->QueueLength() == 1; }, std::chrono::seconds(3),
                              std::chrono::milliseconds(2)));
    // The wait above matters: destroying the target before the answer is queued would only repeat
    // the previous case. Here the queued message holds the socket, and dropping that message must
    // close it.
    XBASIC::DestroyObject(t->GetHandle());
    pollfd pf{peer, POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, xs::DeadlineMs(3000)), 0) << "the connection stayed open";
    char b;
    EXPECT_EQ(::recv(peer, &b, 1, 0), 0);
    ::close(peer);
}

// ---- DNS cache and lookups (fake resolver; no name server is asked) ----

std::mutex g_mu;
std::condition_variable g_cv;
// Read and written under g_mu, so the waiting lookup cannot miss the change between testing the
// flag and going to sleep.
bool g_release = false;
// Atomic because a lookup can run on another thread: DNSToIP returns on its time-out while
// FakeLookup is still blocked.
std::atomic<int> g_lookups{0};

// The host name picks the outcome: slow.example blocks until released, names starting with cam
// succeed, v6only.example gives -2 and the rest -1. The two addresses differ from each other and
// from the tests' defaults, so a result shows where it came from.
int FakeLookup(const char* host, char* out) {
    g_lookups++;
    if (std::strcmp(host, "slow.example") == 0) {
        std::unique_lock<std::mutex> lk(g_mu);
        g_cv.wait(lk, [] { return g_release; });
        std::strcpy(out, "127.0.0.44");
        return 0;
    }
    if (std::strncmp(host, "cam", 3) == 0) {
        std::strcpy(out, "127.0.0.33");
        return 0;
    }
    if (std::strcmp(host, "v6only.example") == 0) return -2;
    return -1;
}

class Dns : public ::testing::Test {
protected:
    // The counter is global and must start again for each test. The cache is not emptied here, so
    // the tests that fill it use different host names.
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::SetDNSLookupFn(&FakeLookup);
        g_lookups = 0;
    }
    // The clock is a member of the fixture and dies with it, so the global pointer has to be
    // cleared first.
    void TearDown() override {
        XBASIC::SetDNSLookupFn(nullptr);
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
};

TEST_F(Dns, DottedTextNeedsNoLookup) {
    char out[64];
    EXPECT_EQ(XBASIC::GetHostByName(out, "10.1.2.3", 100), 0);
    EXPECT_STREQ(out, "10.1.2.3");
    EXPECT_EQ(g_lookups, 0);
    // Missing arguments give -100, which cannot be mistaken for the lookup failures -1 and -2.
    EXPECT_EQ(XBASIC::GetHostByName(nullptr, "x", 100), -100);
    EXPECT_EQ(XBASIC::GetHostByName(out, nullptr, 100), -100);
}

TEST_F(Dns, ResolvedNameIsCachedThenExpires) {
    char out[64] = {0};
    EXPECT_EQ(XBASIC::GetHostByName(out, "cam1.example", 2000), 0);
    EXPECT_STREQ(out, "127.0.0.33");
    EXPECT_EQ(g_lookups, 1);
    char again[64] = {0};
    EXPECT_EQ(XBASIC::GetHostByName(again, "cam1.example", 2000), 0);
    EXPECT_STREQ(again, "127.0.0.33");
    EXPECT_EQ(g_lookups, 1) << "second lookup comes from the cache";

    // Advance counts milliseconds, so this makes the entry 59999 s old. One more second brings it
    // to 60000 s, where it is refused: the limit itself is already too old.
    clock.Advance(59999ULL * 1000);
    EXPECT_EQ(XBASIC::DNSCacheGet("cam1.example", again), 0) << "59999 s old is still fresh";
    clock.Advance(1000);
    EXPECT_EQ(XBASIC::DNSCacheGet("cam1.example", again), -1);
}

TEST_F(Dns, ReplacingAnAddressKeepsItsAge) {
    char out[64];
    XBASIC::DNSCacheSet("cam2.example", "127.0.0.5");
    // The entry is replaced at 59990 s and read 20 s later. Counted from the replacement it would
    // be 20 s old, but counted from the first set it is 60010 s old and gone.
    clock.Advance(59990ULL * 1000);
    XBASIC::DNSCacheSet("cam2.example", "127.0.0.6");
    ASSERT_EQ(XBASIC::DNSCacheGet("cam2.example", out), 0);
    EXPECT_STREQ(out, "127.0.0.6");
    clock.Advance(20 * 1000);
    EXPECT_EQ(XBASIC::DNSCacheGet("cam2.example", out), -1);
}

TEST_F(Dns, FailuresAndFallbacks) {
    char out[64];
    EXPECT_EQ(XBASIC::DNSResolve("nohost.example", out), -1);
    EXPECT_EQ(XBASIC::DNSResolve("v6only.example", out), -2);

    // This -2 is DNSToIP's own: the resolver gives -1 for this name. The result reports the failed
    // lookup even though out holds a usable default.
    EXPECT_EQ(XBASIC::DNSToIP("nohost.example", out, "127.0.0.8", 500), -2);
    EXPECT_STREQ(out, "127.0.0.8") << "the default stays";

    XBASIC::SetHostIP("svc.example", "127.0.0.9");
    EXPECT_EQ(XBASIC::DNSToIP("svc.example", out, nullptr, 500), -2);
    EXPECT_STREQ(out, "127.0.0.9") << "the built-in table fills in";
    EXPECT_EQ(XBASIC::DNSToIP("other.example", out, nullptr, 500), -2);
    EXPECT_STREQ(out, "");
}

TEST_F(Dns, LateAnswerKeepsDefaultButReachesCache) {
    char out[64];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(XBASIC::DNSToIP("slow.example", out, "127.0.0.2", 50), -2);
    // The lookup answers only when released below: the call ended by its time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, xs::Deadline(std::chrono::seconds(10)));
    EXPECT_STREQ(out, "127.0.0.2");
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_release = true;
    }
    g_cv.notify_all();
    char cached[64] = {0};
    // The result of the wait is not looked at: if the answer never arrives, cached is still empty
    // and the comparison below fails.
    xs::WaitUntil([&] { return XBASIC::DNSCacheGet("slow.example", cached) == 0; }, std::chrono::seconds(5),
                  std::chrono::milliseconds(10));
    EXPECT_STREQ(cached, "127.0.0.44");
}

TEST_F(Dns, ConnectByNameUsesResolvedAddress) {
    Listener l;
    // An earlier IPv4 success keeps names off the IPv6 path (which would ask a name server).
    int first = SKT_Connect("127.0.0.1", l.port, 2000);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(SKT_IPv4Works());
    int p1 = l.Accept();
    // FakeLookup would answer -1 for this name, so a connect that succeeds must have taken its
    // address from the cache.
    XBASIC::DNSCacheSet("dev.example", "127.0.0.1");
    int fd = SKT_Connect("dev.example", l.port, 2000);
    EXPECT_GE(fd, 0);
    int p2 = l.Accept();
    EXPECT_GE(p2, 0);
    EXPECT_EQ(SKT_Connect("nohost.example", l.port, 500), -1);
    SKT_Close(first);
    SKT_Close(fd);
    ::close(p1);
    ::close(p2);
}

} // namespace
