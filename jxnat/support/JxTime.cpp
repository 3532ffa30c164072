/*
 * Sends time reads and sleeps through one atomic pointer to a clock record, so a single store
 * redirects them all. Each call loads the pointer once and takes both function and context from
 * that record, so a swap in mid-call cannot pair one clock's function with another's context. The
 * date conversions stand apart and use the process's local time zone.
 */
#include "support/JxTime.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace jxnat {
namespace {
uint64_t RealMono(void*) {
  return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
uint64_t RealWall(void*) {
  return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
void RealSleep(void*, uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const JxClock kReal{RealMono, RealWall, RealSleep, nullptr};
std::atomic<const JxClock*> g_clock{&kReal};
}  // namespace

void SetClock(const JxClock* clock) { g_clock.store(clock ? clock : &kReal); }

uint64_t NowMs() {
  const JxClock* c = g_clock.load();
  return c->monoMs(c->ctx);
}
uint32_t NowMs32() { return (uint32_t)NowMs(); }
uint64_t WallMs() {
  const JxClock* c = g_clock.load();
  return c->wallMs(c->ctx);
}
void SleepMs(uint32_t ms) {
  const JxClock* c = g_clock.load();
  c->sleepMs(c->ctx, ms);
}
bool SleepOrReadable(int fd, uint32_t ms) {
  const JxClock* c = g_clock.load();
  // poll() waits in real time, so a replaced clock has to sleep through its own function; a
  // negative fd leaves nothing to watch.
  if (c != &kReal || fd < 0) {
    c->sleepMs(c->ctx, ms);
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, (int)ms) > 0;
}
// Rounded down in 64 bits before the cast: 12347 gives 12340.
uint32_t GetTickMs() { return (uint32_t)(NowMs() / 10 * 10); }

void TimeToRecord(time_t t, JxDateTime* rec) {
  struct tm tmv;
  localtime_r(&t, &tmv);
  rec->year = tmv.tm_year + 1900;
  rec->month = tmv.tm_mon + 1;
  rec->day = tmv.tm_mday;
  rec->wday = tmv.tm_wday;
  rec->hour = tmv.tm_hour;
  rec->minute = tmv.tm_min;
  rec->second = tmv.tm_sec;
}

time_t RecordToTime(const JxDateTime* rec) {
  struct tm tmv {};
  tmv.tm_year = rec->year - 1900;
  tmv.tm_mon = rec->month - 1;
  tmv.tm_mday = rec->day;
  tmv.tm_hour = rec->hour;
  tmv.tm_min = rec->minute;
  tmv.tm_sec = rec->second;
  tmv.tm_isdst = 0;
  return mktime(&tmv);
}

}  // namespace jxnat
