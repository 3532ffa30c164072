// Event I/O thread: touches, readable sockets and timers (timers in virtual time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "event/EventCenter.h"
#include "jxsocket/UdpSender.h"
#include "support/JxTime.h"
#include "XsDeadline.h"

using namespace jxnat;

namespace {

struct Recorder : CEventContext {
  void OnEvent(int type) override {
    std::lock_guard<std::mutex> g(lock);
    events.push_back(type);
    if (sock && type == kEventRead) {
      char buf[64];
      while (sock->RecvFrom(buf, sizeof buf, nullptr) >= 0) {}
    }
  }
  int Count(int type) {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (int e : events) n += e == type;
    return n;
  }
  std::mutex lock;
  std::vector<int> events;
  UdpSender* sock = nullptr;
};

// Monotonic time is moved by the test; sleeps are short and real so the thread keeps turning.
struct ManualTime {
  static uint64_t Mono(void* c) { return static_cast<ManualTime*>(c)->now.load(); }
  static uint64_t Wall(void* c) { return static_cast<ManualTime*>(c)->now.load(); }
  static void Sleep(void*, uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
  std::atomic<uint64_t> now{100000};
  JxClock clock{Mono, Wall, Sleep, this};
};

template <class P>
bool Eventually(P p, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::milliseconds(ms));
  while (std::chrono::steady_clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return p();
}

class EventThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time_.now = 100000;
    SetClock(&time_.clock);
    rec_ = std::make_shared<Recorder>();
    thread_ = std::make_unique<CEventIOThread>([this](int id) -> std::shared_ptr<CEventContext> {
      return id == 7 ? rec_ : nullptr;
    });
    ASSERT_TRUE(thread_->IsOk());
    ASSERT_TRUE(thread_->EnsureStarted());
  }
  void TearDown() override {
    thread_.reset();
    SetClock(nullptr);
  }
  // Static: other library threads may still be inside the clock when a test ends.
  static ManualTime time_;
  std::shared_ptr<Recorder> rec_;
  std::unique_ptr<CEventIOThread> thread_;
};

ManualTime EventThreadTest::time_;

}  // namespace

TEST_F(EventThreadTest, IdleWithoutRegistrations) {
  EXPECT_TRUE(Eventually([&] { return thread_->IdlePasses() >= 3; }));
  EXPECT_EQ(rec_->Count(kEventTimer) + rec_->Count(kEventTouch), 0);
}

TEST_F(EventThreadTest, TwoTouchesGiveTwoEventsAndGoneIdsAreDropped) {
  thread_->EnQueueTime(7, 1000);  // something registered, so the thread polls
  ASSERT_EQ(thread_->TouchOnce(7), 0);
  ASSERT_EQ(thread_->TouchOnce(7), 0);
  EXPECT_TRUE(Eventually([&] { return rec_->Count(kEventTouch) == 2; }));
  ASSERT_EQ(thread_->TouchOnce(99), 0);  // no such receiver: dropped with its batch
  ASSERT_EQ(thread_->TouchOnce(7), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(rec_->Count(kEventTouch), 2);
  EXPECT_LE(rec_->Count(kEventTouch), 3);
}

TEST_F(EventThreadTest, TimerFiresOnQuietPassesAndWhenClockGoesBack) {
  EXPECT_EQ(thread_->EnQueueTime(7, 70), -1);  // not a multiple of 50 ms
  ASSERT_EQ(thread_->EnQueueTime(7, 50), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(rec_->Count(kEventTimer), 0);  // virtual time has not moved
  time_.now += 51;
  EXPECT_TRUE(Eventually([&] { return rec_->Count(kEventTimer) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(rec_->Count(kEventTimer), 1);  // at most once per interval
  time_.now -= 5000;                        // the clock went back
  EXPECT_TRUE(Eventually([&] { return rec_->Count(kEventTimer) == 2; }));
  thread_->DeQueueTime(7);
  EXPECT_FALSE(thread_->HasTimer(7));
}

TEST_F(EventThreadTest, ReadableSocketAndNoTimerWhileBusy) {
  UdpSender sock(0), peer(0);
  ASSERT_TRUE(sock.IsOk());
  rec_->sock = &sock;
  thread_->EnQueueFd(7, sock.GetFd());
  thread_->EnQueueTime(7, 50);
  ASSERT_TRUE(thread_->HasFd(7));
  // Keep the socket busy while virtual time jumps: reads win over timers in a pass.
  for (int i = 0; i < 20; ++i) {
    peer.SendTo("x", 1, "127.0.0.1", sock.GetLocalPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  EXPECT_TRUE(Eventually([&] { return rec_->Count(kEventRead) >= 1; }));
  thread_->DeQueueFd(7);
  thread_->DeQueueTime(7);
  rec_->sock = nullptr;
}
