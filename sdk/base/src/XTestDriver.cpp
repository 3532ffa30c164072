/*
 * Runs the library's work on the calling thread: RunUntilIdle repeats passes over timers, sockets
 * and queued messages until one handles nothing or maxPasses is reached. RunFor adds time to that,
 * moving a manual clock from deadline to deadline and draining after each move.
 */
#include "base/XTestDriver.h"
#include <algorithm>
#include "base/CSocketWatcher.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTimer.h"

namespace XBASIC {

uint64_t RunUntilIdle(int maxPasses) {
    CRunDriver* d = GetRunDriver();
    if (!d) return 0;
    uint64_t start = HandledCount();
    for (int pass = 0; pass < maxPasses; pass++) {
        uint64_t before = HandledCount();
        if (auto t = GetTimer()) t->Examine();
        PollWatchedSockets();
        size_t n = d->QueueSize();
        d->RunPass((int)std::max<size_t>(n, 1));
        if (HandledCount() == before) break;
    }
    return HandledCount() - start;
}

uint64_t RunFor(uint64_t ms) {
    auto* clock = dynamic_cast<XManualClock*>(Clock());
    uint64_t handled = RunUntilIdle();
    if (!clock) return handled;
    uint64_t target = clock->MonoMs() + ms;
    for (;;) {
        uint64_t now = clock->MonoMs();
        uint64_t next = 0;
        {
            XAutoLock g(*TableLock());
            if (CXManager* m = GetManagerLocked()) next = m->NextWake();
        }
        if (auto t = GetTimer()) {
            uint64_t due = t->NextDue();
            if (due && (!next || due < next)) next = due;
        }
        if (!next || next > target) next = target;
        // Steps rather than one jump: with 100 ms to run and a deadline after 30, the clock moves
        // 30, that work runs, then it moves up to 70 more.
        if (next > now) clock->Advance(next - now);
        handled += RunUntilIdle();
        if (next >= target) break;
    }
    return handled;
}

} // namespace XBASIC
