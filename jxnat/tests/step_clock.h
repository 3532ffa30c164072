// A discrete-event clock for the library's timers, so that half-minute time-outs run in
// milliseconds and the same way every time.
//
// Library threads that sleep block until virtual time reaches their deadline. Sleeps on the
// driving (test) thread move time on, one deadline at a time, and only once every live
// library thread is asleep; after each move the test's step hook plays the peers and waits
// for the fake server to answer. The "EventIOThread" is not waited for: while connections are
// registered it waits in poll, in real time.
#pragma once
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "support/CThread.h"
#include "support/JxTime.h"
#include "XsDeadline.h"

class StepClock {
 public:
  StepClock() : clock_{Mono, Wall, Sleep, this} {}

  // Makes the calling thread the driver and routes the library's time here.
  void Install() {
    {
      std::lock_guard<std::mutex> g(lock_);
      driver_ = std::this_thread::get_id();
      free_ = false;
    }
    jxnat::SetClock(&clock_);
  }
  // Releases every sleeper; sleeps then take a real millisecond. For tear-down, which joins
  // library threads that would otherwise wait for the driver.
  void FreeRun() {
    std::lock_guard<std::mutex> g(lock_);
    free_ = true;
    cv_.notify_all();
  }
  void SetStepHook(std::function<void()> hook) { hook_ = std::move(hook); }

  uint64_t Now() const { return now_.load(); }

  void Advance(uint64_t ms) {
    uint64_t target = now_.load() + ms;
    while (now_.load() < target) Step(target);
  }
  // Steps until pred() holds (checked before the first step and after each), at most maxMs.
  template <class Pred>
  bool RunUntil(Pred pred, uint64_t maxMs) {
    uint64_t end = now_.load() + maxMs;
    for (;;) {
      if (pred()) return true;
      if (now_.load() >= end) return false;
      Step(end);
    }
  }
  // Stalls are reported, not hung on: a library thread that never comes back to sleep.
  int Stalls() const { return stalls_.load(); }

 private:
  static uint64_t Mono(void* c) { return static_cast<StepClock*>(c)->now_.load(); }
  static uint64_t Wall(void* c) { return 1700000000000ull + static_cast<StepClock*>(c)->now_.load(); }
  static void Sleep(void* c, uint32_t ms) { static_cast<StepClock*>(c)->DoSleep(ms); }

  static int Expected() {
    return jxnat::CThread::LiveBodies() - jxnat::CThread::LiveBodies("EventIOThread");
  }

  void DoSleep(uint32_t ms) {
    auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(lock_);
    if (free_) {
      g.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    if (self == driver_) {
      g.unlock();
      Advance(ms);
      return;
    }
    if (ms == 0) return;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    uint64_t deadline = now_.load() + ms;
    sleepers_[self] = Sleeper{deadline, std::string(name) != "EventIOThread"};
    cv_.notify_all();
    cv_.wait(g, [&] { return free_ || now_.load() >= deadline; });
    sleepers_.erase(self);
  }

  // Waits until every live library thread (but the event thread) sleeps with a deadline
  // still ahead. Thread counts change without notice, so the wait also polls.
  void Settle(std::unique_lock<std::mutex>& g) {
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
    for (;;) {
      int asleep = 0;
      for (auto& kv : sleepers_) asleep += kv.second.waitedFor && kv.second.deadline > now_.load();
      if (free_ || asleep >= Expected()) return;
      if (std::chrono::steady_clock::now() > end) {
        stalls_.fetch_add(1);
        fprintf(stderr, "StepClock: %d of %d threads asleep at %llu ms\n", asleep, Expected(),
                (unsigned long long)now_.load());
        return;
      }
      cv_.wait_for(g, std::chrono::microseconds(200));
    }
  }

  // Moves time to the next deadline (at most limit) once everybody sleeps, lets the due
  // threads run their turn, then runs the hook.
  void Step(uint64_t limit) {
    {
      std::unique_lock<std::mutex> g(lock_);
      if (free_) {
        now_.store(std::max(limit, now_.load()));
        return;
      }
      Settle(g);
      uint64_t next = limit;
      for (auto& kv : sleepers_) next = std::min(next, kv.second.deadline);
      now_.store(std::max(next, now_.load()));
      cv_.notify_all();
      Settle(g);
    }
    if (hook_) hook_();
  }

  struct Sleeper {
    uint64_t deadline;
    bool waitedFor;
  };
  jxnat::JxClock clock_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::atomic<uint64_t> now_{1000};
  std::thread::id driver_;
  bool free_ = true;
  std::map<std::thread::id, Sleeper> sleepers_;
  std::function<void()> hook_;
  std::atomic<int> stalls_{0};
};

// The one clock of a test binary; never destroyed, since library threads may still read it.
inline StepClock& TheClock() {
  static StepClock* clock = new StepClock;
  return *clock;
}
