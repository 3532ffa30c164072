// The walk's wait for a playback's end: bounded by what is left to play at the pace reached.
#include <gtest/gtest.h>
#include "main/PlaybackEndBound.h"

TEST(PlaybackEndBound, WhatIsLeftAtThePaceReached) {
    const int from = 36474, to = 36480;  // 10:07:54 to 10:08:00
    const qint64 sent = 1000000, margin = 30000;
    const struct {
        const char* name;
        double at;     // the position now
        qint64 now;
        qint64 bound;  // 0: no bound from the pace
    } cases[] = {
        {"not moved since the seek", from, sent + 5000, 0},
        {"before the seek took hold", from - 420, sent + 500, 0},
        {"real time: 1 s played in 1 s, 5 s left", from + 1, sent + 1000, sent + 1000 + 5000 + margin},
        {"4x: 4 s played in 1 s, 2 s left", from + 4, sent + 1000, sent + 1000 + 500 + margin},
        {"half speed: 1 s in 2 s, 5 s left", from + 1, sent + 2000, sent + 2000 + 10000 + margin},
        {"crawling: no slower than 1/8x counts", from + 1, sent + 100000, sent + 100000 + 40000 + margin},
        {"past its end", to + 2, sent + 8000, sent + 8000 + margin},
    };
    for (const auto& c : cases) {
        double last = -1;
        EXPECT_EQ(PlaybackEndBound(from, to, sent, c.at, c.now, margin, last), c.bound) << c.name;
    }
}

// A playback that stops moving gets no later bound: its wait ends where the last move put it.
TEST(PlaybackEndBound, AStalledPlaybackIsNotWaitedForLonger) {
    const int from = 100, to = 160;
    double last = -1;
    const qint64 first = PlaybackEndBound(from, to, 0, 110, 10000, 1000, last);
    EXPECT_EQ(first, 10000 + 50000 + 1000);  // 1x: 50 s left
    EXPECT_EQ(PlaybackEndBound(from, to, 0, 110, 20000, 1000, last), 0);
    EXPECT_EQ(PlaybackEndBound(from, to, 0, 110, 90000, 1000, last), 0);
    // It moves again: the bound follows the pace reached since the seek.
    EXPECT_EQ(PlaybackEndBound(from, to, 0, 120, 100000, 1000, last), 100000 + 40000 * 5 + 1000);
}
