#pragma once
#include <atomic>
#include <cstdint>

namespace XBASIC {

// Every time the runtime reads comes from one clock, so tests can swap in a manual one.
class IClock {
public:
    virtual ~IClock() {}
    // Wall-clock milliseconds since the epoch: only for times that are shown, stored or
    // sent. It can jump back and forward.
    virtual uint64_t WallMs() = 0;
    // Monotonic milliseconds: every due time, time-out and age.
    virtual uint64_t MonoMs() = 0;
    // Waits for ms of this clock's time (a manual clock waits only briefly in real time).
    virtual void SleepMs(int ms) = 0;
    virtual bool IsManual() const { return false; }
};

// The clock in force (the real one unless a test installed another).
IClock* Clock();
// Installs a clock; null restores the real clock. The caller keeps ownership.
void SetClock(IClock* clock);

// Wall clock (see IClock::WallMs); spans of time use MonoMs.
inline uint64_t NowMs() { return Clock()->WallMs(); }
inline uint64_t MonoMs() { return Clock()->MonoMs(); }
inline void SleepMs(int ms) { Clock()->SleepMs(ms); }

// A clock that moves only when the test advances it.
class XManualClock : public IClock {
public:
    explicit XManualClock(uint64_t wallStartMs = 1700000000000ULL, uint64_t monoStartMs = 1000000ULL);
    uint64_t WallMs() override;
    uint64_t MonoMs() override;
    void SleepMs(int ms) override;
    bool IsManual() const override { return true; }
    // Both clocks move on by ms.
    void Advance(uint64_t ms);
    // Only the wall clock jumps (an NTP correction, a user setting the date); monotonic
    // time does not see it.
    void StepWall(int64_t ms);
private:
    uint64_t m_wallBase;
    uint64_t m_monoBase;
    std::atomic<uint64_t> m_offset;
    std::atomic<int64_t> m_wallStep{0};
};

} // namespace XBASIC
