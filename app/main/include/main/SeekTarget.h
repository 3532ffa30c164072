#pragma once
#include <QList>
#include "playback/VideoContent.h"

// A second of the day to seek to from `now`, at least 3 s away from it, that the source is sure
// to play from within a minute; -1 when the day offers none.
//
// What a day's list promises: a device's minute map (minuteMap) only that some recording lies
// in a marked minute, beginning or ending anywhere in it; the device plays from the first
// recorded second at or after the one asked, or refuses when none follows. So in a minute map
// only a marked minute's start is sure to play inside that minute: its end may lie after the
// last recorded second of the day. Cloud pieces are cut at their sections' edges, so every
// second of a piece is recorded, its last ones too (a section shorter than a minute).
//
// The choice: the start of the last recorded entry ahead, else (cloud) the end of one ahead,
// else the start of the first one behind.
inline int SeekTarget(const QList<VIDEO_CONTENT>& day, int now, bool minuteMap) {
    int startAhead = -1, endAhead = -1, behind = -1;
    for (const VIDEO_CONTENT& v : day) {
        if (v.type == 0 || v.end - v.start < 3) continue;
        const int start = minuteMap ? v.start : v.start + 1;
        if (start >= now + 3) startAhead = start;
        else if (!minuteMap && v.end - 2 >= now + 3) endAhead = v.end - 2;
        else if (start <= now - 3 && behind < 0) behind = start;
    }
    return startAhead >= 0 ? startAhead : endAhead >= 0 ? endAhead : behind;
}
