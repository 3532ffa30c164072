// The remote playback check's seek: the second it chooses is one its source plays from.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "main/SeekTarget.h"

namespace {

struct Span {
    int from, to;  // recorded seconds of the day [from, to)
};

// The day as the device's minute map shows it: every minute that any recording touches marked.
QList<VIDEO_CONTENT> MinuteMap(const std::vector<Span>& recorded) {
    QList<VIDEO_CONTENT> day;
    for (int m = 0; m < 1440; ++m) {
        const bool any = std::any_of(recorded.begin(), recorded.end(),
                                     [m](const Span& s) { return s.from < 60 * m + 60 && s.to > 60 * m; });
        day.push_back({any ? 1 : 0, 60 * m, 60 * m + 60});
    }
    return day;
}

// The day as the cloud's sections show it: 60-second pieces cut at each section's edges.
QList<VIDEO_CONTENT> CloudPieces(const std::vector<Span>& recorded) {
    QList<VIDEO_CONTENT> day;
    int cursor = 0;
    auto fill = [&day](int type, int from, int to) {
        for (int t = from; t < to; t += 60) day.push_back({type, t, std::min(t + 60, to)});
    };
    for (const Span& s : recorded) {
        fill(0, cursor, s.from);
        fill(1, s.from, s.to);
        cursor = s.to;
    }
    fill(0, cursor, 86400);
    return day;
}

// Where a source plays a seek to `at`: the first recorded second at or after it; -1 when none
// follows (a device refuses such a seek: "No recording at this time").
int PlaysFrom(const std::vector<Span>& recorded, int at) {
    for (const Span& s : recorded) {
        if (at < s.from) return s.from;
        if (at < s.to) return at;
    }
    return -1;
}

}  // namespace

// Device recordings of 4 s at 10:00:00, 10:01:04 and 10:02:08 mark three whole minutes, of
// which only a few seconds are recorded; the cloud's sections are told to the second. Wherever
// the play stands (the first recording, a later one, past a marked minute's start, at the
// day's last recorded second), the second chosen is 3 s or more away from it and its source
// plays from a second of the chosen minute, which the check awaits.
TEST(RemoteCheckSeekTarget, ASecondItsSourcePlaysFromWhereverThePlayStands) {
    const std::vector<Span> device = {{36000, 36004}, {36064, 36068}, {36128, 36132}};
    const std::vector<Span> cloud = {{32400, 32410}, {36000, 36150}};
    const struct {
        const char* name;
        bool minuteMap;
        int now;
    } cases[] = {
        {"device: in the first recording", true, 36001},
        {"device: in the second recording", true, 36065},
        {"device: the last marked minute, past its start", true, 36129},
        {"device: the day's last recorded second", true, 36131},
        {"cloud: a short section's start", false, 32401},
        {"cloud: a short section, near its end", false, 32405},
        {"cloud: a short section's last seconds", false, 32408},
        {"cloud: a long section's first minute", false, 36010},
        {"cloud: a long section's last piece", false, 36130},
        {"cloud: a long section's end", false, 36149},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Span>& recorded = c.minuteMap ? device : cloud;
        const int target = SeekTarget(c.minuteMap ? MinuteMap(recorded) : CloudPieces(recorded), c.now, c.minuteMap);
        ASSERT_GE(target, 0);
        EXPECT_GE(std::abs(target - c.now), 3) << target;
        const int plays = PlaysFrom(recorded, target);
        EXPECT_GE(plays, target) << target;
        EXPECT_LT(plays, target + 60) << target;
    }
}

// A day without a recorded second to go to offers none.
TEST(RemoteCheckSeekTarget, NoneWhereNothingElseIsRecorded) {
    EXPECT_EQ(SeekTarget(MinuteMap({}), 36000, true), -1);
    EXPECT_EQ(SeekTarget(CloudPieces({}), 36000, false), -1);
    // A single recording of 2 s: the play stands within 3 s of every second of it.
    EXPECT_EQ(SeekTarget(CloudPieces({{36000, 36002}}), 36001, false), -1);
}
