// Support layer: console print, sockets, threads, queues and time helpers.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "jxprint/jxprint.h"
#include "jxsocket/UdpSender.h"
#include "jxsocket/jxsocket.h"
#include "support/CMsgQueImp.h"
#include "support/CThread.h"
#include "support/JxTime.h"

using namespace jxnat;

namespace {
// Runs fn with printing sent to a temporary file and returns what it wrote. Colour is forced on so
// that tests can check the escape sequences. The sink is detached before the file is read and
// closed, so later prints cannot reach a closed file.
std::string Capture(void (*fn)()) {
  FILE* f = tmpfile();
  jxPrintSetSink(f);
  jxPrintSetColour(1);
  jxPrintSetEnabled(1);
  fn();
  jxPrintSetSink(nullptr);
  jxPrintSetColour(-1);
  jxPrintSetEnabled(0);
  std::string out;
  rewind(f);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}
// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}
}  // namespace

TEST(JxPrint, PiecesShareOnePrefixAndOneReset) {
  // The first piece has no newline, so the second continues the same line and must add no prefix
  // of its own.
  std::string out = Capture([] {
    jxInfoT("jxnat", "first piece ");
    jxInfoT("jxnat", "second %d\n", 2);
  });
  EXPECT_EQ(CountOf(out, "\33[32;40m"), 1u);
  EXPECT_EQ(CountOf(out, "info  jxnat:"), 1u);
  EXPECT_EQ(CountOf(out, "\33[0m"), 1u);
  EXPECT_NE(out.find("first piece second 2\n"), std::string::npos);
  EXPECT_NE(out.find('|'), std::string::npos);  // T forms carry the time
}

TEST(JxPrint, ErrorIsRedAndLFormHasNoTime) {
  std::string out = Capture([] { jxErrorL("jxsocket", "bad\n"); });
  // The whole output is compared, so a time field or a second prefix would fail here. The reset
  // comes after the newline.
  EXPECT_EQ(out, "\33[31;40merror jxsocket:bad\n\33[0m");
}

TEST(JxSocket, SendtoWithNullAddressFailsWithoutSyscall) {
  EXPECT_EQ(jx_sendto(-1, "x", 1, nullptr, 0), -1);
  sockaddr_in a{};
  EXPECT_EQ(jx_sendto(-1, nullptr, 1, reinterpret_cast<sockaddr*>(&a), sizeof a), -1);
}

TEST(UdpSenderTest, BoundPortIsReusableAndLoopbackRoundTrip) {
  UdpSender a(0);
  ASSERT_TRUE(a.IsOk());
  uint16_t port = a.GetLocalPort();
  ASSERT_GT(port, 0);
  UdpSender b(port);  // SO_REUSEADDR lets a second socket take the port
  EXPECT_TRUE(b.IsOk());
  UdpSender c(0);
  // The socket sends to its own port, so one object serves as both ends.
  ASSERT_EQ(c.SendTo("hello", 5, "127.0.0.1", c.GetLocalPort()), 5);
  char buf[16];
  sockaddr_in from{};
  int n = -1;
  // Receiving does not block, so the datagram is polled for, up to 100 times with a millisecond
  // between tries.
  for (int i = 0; i < 100 && n < 0; ++i) {
    n = c.RecvFrom(buf, sizeof buf, &from);
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(n, 5);
  EXPECT_EQ(ntohs(from.sin_port), c.GetLocalPort());
  EXPECT_EQ(c.RecvFrom(buf, sizeof buf, &from), -1);  // nothing waiting: non-blocking
}

namespace {
class GateThread : public CThread {
 public:
  GateThread() : CThread("GateThread", 10, 0, 0) {}
  // The join has to happen here and not in the base destructor: the body reads runs and release,
  // which are gone by the time the base destructor runs.
  ~GateThread() override { StopAndJoin(); }
  void ThreadProc() override {
    runs.fetch_add(1);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
};
}  // namespace

TEST(CThreadTest, SecondStartWaitsForFirstRunAndRegistryTracksIt) {
  GateThread t;
  ASSERT_EQ(t.Start(), 1);
  while (t.runs.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(CThreadManager::Instance().Contains(&t));
  std::atomic<bool> secondStarted{false};
  std::thread starter([&] {
    t.Start();
    secondStarted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondStarted.load());
  // The flag stays set, so the first body ends, the blocked Start goes through and the second body
  // returns at once. That gives the two runs counted below.
  t.release = true;
  starter.join();
  EXPECT_TRUE(secondStarted.load());
  t.Stop(true);
  EXPECT_EQ(t.runs.load(), 2);
  EXPECT_FALSE(CThreadManager::Instance().Contains(&t));
  EXPECT_STREQ(t.GetName(), "GateThread");
  // The constructor was given 10, 0 and 0, so the 50 and 16384 expected here are not the raw
  // arguments.
  EXPECT_EQ(t.GetPriority(), 50);
  EXPECT_EQ(t.GetStackSize(), 16384);
}

// A later thread may get the handle of an ended body; it must not pass for that body (it
// would then delete the object without waiting for it).
TEST(CThreadTest, LaterThreadWithAReusedHandleIsNotTheBody) {
  GateThread t;
  // Released before the start, so the body returns immediately and its handle is free for reuse by
  // the threads below.
  t.release = true;
  ASSERT_EQ(t.Start(), 1);
  t.Stop(true);
  int claimed = 0;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the ended thread is gone
    // Each thread is joined before the next one starts, so claimed needs no lock.
    std::thread([&] { claimed += t.IsOwnThread(); }).join();
  }
  EXPECT_EQ(claimed, 0);
}

namespace {
// A body that ends by deleting its own object; the thread still drains the queue and marks
// the end on the record afterwards.
class SelfDeletingThread : public CThread {
 public:
  SelfDeletingThread() : CThread("SelfDeleting", 10, 8, 0) {}
  ~SelfDeletingThread() override { StopAndJoin(); }
  void ThreadProc() override {
    GetQueue()->Post(1, 0, 0, 0);  // left for the drain after the object is gone
    // The destructor, and the StopAndJoin in it, runs on the body's own thread, so it must not
    // wait for that body to end. No member may be touched after this line.
    delete this;
  }
};
}  // namespace

TEST(CThreadTest, BodyThatDeletesItsObjectEndsCleanly) {
  for (int i = 0; i < 3; ++i) {
    auto* t = new SelfDeletingThread;
    ASSERT_EQ(t->Start(), 1);
    // The object deletes itself, so t must not be used after Start. The wait goes through the
    // static count by name instead.
    for (int n = 0; n < 2000 && CThread::LiveBodies("SelfDeleting") != 0; ++n)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(CThread::LiveBodies("SelfDeleting"), 0);
  }
}

TEST(CMsgQueTest, BoundedAndRefusesHighPriority) {
  // Room for two messages. The refused priority 10 post takes no place, so ids 1 and 3 fill the
  // queue and id 4 is turned away. Get then returns id 1, the oldest, and Drain discards id 3.
  CMsgQueImp q(2);
  EXPECT_EQ(q.Post(1, 2, 3, 0), 1);
  EXPECT_EQ(q.Post(2, 0, 0, 10), 0);
  EXPECT_EQ(q.Post(3, 0, 0, 0), 1);
  EXPECT_EQ(q.Post(4, 0, 0, 0), 0);  // full
  JxMsg m{};
  ASSERT_EQ(q.Get(&m, 10), 1);
  EXPECT_EQ(m.id, 1);
  EXPECT_EQ(m.param2, 3);
  q.Drain();
  EXPECT_EQ(q.Size(), 0);
  EXPECT_EQ(q.Get(&m, 0), 0);
  q.SetEnabled(false);
  // The queue is empty here, so the refusal comes from its being disabled and not from lack of
  // room.
  EXPECT_EQ(q.Post(5, 0, 0, 0), 0);
}

TEST(CMsgQueTest, NodesReturnToThePool) {
  // The pool count is shared beyond this queue, so the test compares against a starting value
  // instead of zero.
  int before = JxPoolItemsInUse();
  {
    CMsgQueImp q(3000);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(q.Post(i, 0, 0, 0), 1);
    EXPECT_EQ(JxPoolItemsInUse(), before + 2000);
    EXPECT_GE(JxPoolChunks(), 2);
  }
  // The 2000 messages were never read, so it is the queue's destructor that gives their nodes
  // back.
  EXPECT_EQ(JxPoolItemsInUse(), before);
}

TEST(JxTimeTest, RecordRoundTripAndClockSeam) {
  JxDateTime rec{2032, 1, 1, 0, 0, 0, 0};
  time_t t = RecordToTime(&rec);
  JxDateTime back{};
  TimeToRecord(t, &back);
  EXPECT_EQ(back.year, 2032);
  EXPECT_EQ(back.month, 1);
  EXPECT_EQ(back.day, 1);
  // No field of rec holds a 4, so the weekday has to be worked out by the conversion, counting
  // from Sunday as 0.
  EXPECT_EQ(back.wday, 4);  // a Thursday

  struct Manual {
    static uint64_t Mono(void* c) { return *static_cast<uint64_t*>(c); }
    static uint64_t Wall(void* c) { return *static_cast<uint64_t*>(c); }
    static void Sleep(void* c, uint32_t ms) { *static_cast<uint64_t*>(c) += ms; }
  };
  uint64_t now = 12345;
  JxClock clock{Manual::Mono, Manual::Wall, Manual::Sleep, &now};
  SetClock(&clock);
  // The sleep only adds to now: 12345 + 500 = 12845. The tick value is the same time rounded down
  // to a multiple of 10, hence 12840.
  SleepMs(500);
  EXPECT_EQ(NowMs(), 12845u);
  EXPECT_EQ(GetTickMs(), 12840u);
  // The clock and its counter live on this stack frame, so they must be uninstalled before the
  // test returns.
  SetClock(nullptr);
  EXPECT_NE(NowMs(), 12845u);
}
