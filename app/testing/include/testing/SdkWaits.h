#pragma once
// Waits of tests that run the SDK's results (the main run loop of the bridge) and Qt's events
// on the test thread, with the raised deadlines of testing/Waits.h.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include "TeskSDK/XMainLoop.h"
#include "testing/Waits.h"

namespace testwait {

// One round: the SDK's results that came (waiting a little for one), then Qt's events.
inline void SdkRound() {
    XMainLoop::WaitAndRun(10);
    QCoreApplication::processEvents();
}
// Runs rounds until done holds or the raised deadline of ms passes; what names the event.
inline bool RunUntil(const std::function<bool()>& done, int ms, const char* what = nullptr) {
    return done() || Until(done, ms, SdkRound, what, std::chrono::milliseconds(0));
}
// Runs rounds for ms, not raised: nothing is to happen within it, or work settles.
inline void RunFor(int ms) { For(ms, SdkRound, std::chrono::milliseconds(0)); }

} // namespace testwait
