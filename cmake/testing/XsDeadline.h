#pragma once
// How long a test (or the application's walk) waits for an event before it gives up.
//
// A deadline here only bounds a wait for something that should happen; it never measures
// speed. Sanitizer builds run several times slower, and CI machines run two test runs and
// compilers beside each other, so every such deadline is multiplied by one scale:
//   XS_DEADLINE_SCALE=<n> in the environment, else 8 in a sanitizer build or when CI is set,
//   else 1.
// A deadline that passes is cheap; a deadline that fails a sound run is not.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace xs {

inline bool BuiltWithSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

inline double DeadlineScale() {
    static const double scale = [] {
        if (const char* v = std::getenv("XS_DEADLINE_SCALE")) {
            char* end = nullptr;
            double d = std::strtod(v, &end);
            if (end != v && d >= 1 && d <= 1000) return d;
        }
        const char* ci = std::getenv("CI");
        const bool inCi = ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
        return (BuiltWithSanitizer() || inCi) ? 8.0 : 1.0;
    }();
    return scale;
}

// A deadline of `d` on a quiet developer machine, scaled for this build and machine.
inline std::chrono::milliseconds Deadline(std::chrono::milliseconds d) {
    return std::chrono::milliseconds(static_cast<long long>(d.count() * DeadlineScale()));
}
inline int DeadlineMs(long long ms) { return static_cast<int>(ms * DeadlineScale()); }

// Polls `done` every `step` until it holds or the scaled deadline passes; says which.
// `pump` runs before each look (a run loop to drain, say).
template <class Done, class Pump>
bool WaitUntil(Done&& done, std::chrono::milliseconds budget, Pump&& pump,
               std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    const auto end = std::chrono::steady_clock::now() + Deadline(budget);
    for (;;) {
        pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds budget,
               std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    return WaitUntil(done, budget, [] {}, step);
}

} // namespace xs
