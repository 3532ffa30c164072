/*
 * Supplies wall time, monotonic time and sleeping through one replaceable clock. Callers get the
 * current clock from an atomic pointer, which starts at the real one. An XManualClock in its place
 * moves only through Advance and StepWall.
 */
#include "base/XClock.h"
#include <atomic>
#include <chrono>
#include <thread>

namespace XBASIC {
namespace {
class CRealClock : public IClock {
public:
    uint64_t WallMs() override {
        using namespace std::chrono;
        return (uint64_t)duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    uint64_t MonoMs() override {
        using namespace std::chrono;
        return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
CRealClock g_real;
std::atomic<IClock*> g_clock{&g_real};
} // namespace

IClock* Clock() { return g_clock.load(std::memory_order_acquire); }
// Null restores the real clock. The pointer is not owned, so a clock must outlive its use here.
void SetClock(IClock* c) { g_clock.store(c ? c : &g_real, std::memory_order_release); }

XManualClock::XManualClock(uint64_t wall, uint64_t mono) : m_wallBase(wall), m_monoBase(mono), m_offset(0) {}
uint64_t XManualClock::WallMs() { return m_wallBase + m_offset.load() + (uint64_t)m_wallStep.load(); }
uint64_t XManualClock::MonoMs() { return m_monoBase + m_offset.load(); }
// Virtual time does not pass by sleeping; threads that sleep only yield a little real time.
void XManualClock::SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void XManualClock::Advance(uint64_t ms) { m_offset.fetch_add(ms); }
// Shifts wall time alone, while Advance moves both times. A negative step works through unsigned
// wraparound: 1000 with a step of -200 reads 800.
void XManualClock::StepWall(int64_t ms) { m_wallStep.fetch_add(ms); }

} // namespace XBASIC
