#pragma once
#include <QtGlobal>
#include <algorithm>

// The end of the wait for a playback sent to `from` (seconds of the day) at wall time sentMs
// that ends at `to`, now at `at`: what is left of it at the pace reached so far, and a margin;
// 0 until it moves. Worked out only when the position moved since the last look (lastAt keeps
// it), so a playback that stalls is not waited for beyond the bound it had.
inline qint64 PlaybackEndBound(int from, int to, qint64 sentMs, double at, qint64 nowMs, qint64 marginMs,
                               double& lastAt) {
    if (at <= from || nowMs <= sentMs || at == lastAt) return 0;
    lastAt = at;
    // Seconds played per second, no slower than the slowest speed offered.
    const double pace = std::max(0.125, (at - from) / ((nowMs - sentMs) / 1000.0));
    return nowMs + (qint64)(std::max(0.0, to - at) / pace * 1000) + marginMs;
}
