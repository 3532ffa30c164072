// Time of the NAT library. Every wait and time stamp goes through one replaceable clock
// so that tests can run the library's timers in virtual time.
#pragma once
#include <cstdint>
#include <ctime>

namespace jxnat {

struct JxClock {
  uint64_t (*monoMs)(void* ctx);              // monotonic milliseconds
  uint64_t (*wallMs)(void* ctx);              // milliseconds since the epoch
  void (*sleepMs)(void* ctx, uint32_t ms);    // wait that long
  void* ctx;
};

// null restores the real clock. The record must outlive every library thread that may
// still be reading it (tests keep theirs static).
void SetClock(const JxClock* clock);

uint64_t NowMs();          // monotonic
uint32_t NowMs32();        // monotonic, truncated to 32 bits
uint64_t WallMs();
void SleepMs(uint32_t ms);
// Waits up to ms, returning early (true) when fd becomes readable. Under a replaced clock it
// is SleepMs and returns false: virtual-time tests keep exact turns.
bool SleepOrReadable(int fd, uint32_t ms);
uint32_t GetTickMs();      // 10 ms resolution tick

// Date-time record: year, month 1..12, day, weekday (0 Sunday), hour, minute, second.
struct JxDateTime {
  int year, month, day, wday, hour, minute, second;
};
void TimeToRecord(time_t t, JxDateTime* rec);
time_t RecordToTime(const JxDateTime* rec);

}  // namespace jxnat
