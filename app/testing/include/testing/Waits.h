#pragma once
// The waits of the application's tests. A wait for something that should happen is bounded by a
// deadline of XsDeadline.h: the milliseconds a test gives are those of a quiet developer
// machine, raised by XS_DEADLINE_SCALE (8 under sanitizers or in CI). A wait that gives up says
// so on standard error with its bound, so a failure tells a late event from a wrong one; the
// test's assertion adds what it saw.
//
// Pumping for a fixed time (a check that nothing happens within it, or settling before a look)
// is not a deadline and is not raised: PumpFor.
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include "XsDeadline.h"

namespace testwait {

// Runs pump and looks at done until done holds or the raised deadline of ms passes; step is the
// pause between looks. what, when given, names the awaited event in the give-up line.
inline bool Until(const std::function<bool()>& done, int ms, const std::function<void()>& pump,
                  const char* what = nullptr, std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    if (xs::WaitUntil(done, std::chrono::milliseconds(ms), pump, step)) return true;
    std::fprintf(stderr, "wait%s%s: gave up after %.1f s (%d ms on a quiet machine, deadline scale %g)\n",
                 what ? " for " : "", what ? what : "", xs::DeadlineMs(ms) / 1000.0, ms, xs::DeadlineScale());
    return false;
}

// Runs pump for ms (not raised), then once more.
inline void For(int ms, const std::function<void()>& pump,
                std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        pump();
        std::this_thread::sleep_for(step);
    } while (std::chrono::steady_clock::now() < end);
    pump();
}

} // namespace testwait
