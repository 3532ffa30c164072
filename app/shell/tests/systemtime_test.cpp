// Local-time conversions of the SDK's time records, across daylight-saving changes.
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include "shell/SystemTime.h"

namespace {

// Runs the test body in one time zone and restores the previous one.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

struct tm LocalOf(int64_t t) {
    struct tm l {};
    const time_t tt = time_t(t);
    localtime_r(&tt, &l);
    return l;
}

// Midnight is the first second of the day: that second is on the day, the one before is not.
struct MidnightCase {
    const char* zone;
    int year, month, day;
    int expectHour;  // local hour the day starts at (1 where midnight falls in a gap)
};

class MidnightTest : public ::testing::TestWithParam<MidnightCase> {};

TEST_P(MidnightTest, IsTheRealStartOfTheDay) {
    const MidnightCase c = GetParam();
    ZoneGuard zone(c.zone);
    SDK_SYSTEM_TIME st{c.year, c.month, c.day, 0, 0, 0, 0, 0};
    // The record's daylight flag is not read: 1 gives the same answer.
    SDK_SYSTEM_TIME st1 = st;
    st1.isdst = 1;
    const int64_t t = SystemTime::SystemTimeToTime(st);
    EXPECT_EQ(SystemTime::SystemTimeToTime(st1), t);
    EXPECT_EQ(SystemTime::LocalMidnight(c.year, c.month, c.day), t);
    const struct tm on = LocalOf(t);
    EXPECT_EQ(on.tm_mday, c.day);
    EXPECT_EQ(on.tm_mon + 1, c.month);
    EXPECT_EQ(on.tm_hour, c.expectHour);
    EXPECT_EQ(on.tm_min, 0);
    const struct tm before = LocalOf(t - 1);
    EXPECT_NE(before.tm_mday, c.day);
}

INSTANTIATE_TEST_SUITE_P(Zones, MidnightTest,
                         ::testing::Values(MidnightCase{"Europe/Berlin", 2024, 3, 31, 0},   // change at 2:00
                                           MidnightCase{"Europe/Berlin", 2024, 10, 27, 0},  // change at 3:00
                                           MidnightCase{"Europe/Berlin", 2024, 7, 1, 0},
                                           MidnightCase{"Europe/Berlin", 2024, 1, 15, 0},
                                           MidnightCase{"America/Havana", 2024, 3, 10, 1},  // midnight skipped
                                           MidnightCase{"Asia/Beirut", 2024, 3, 31, 1},     // midnight skipped
                                           MidnightCase{"America/Havana", 2024, 11, 3, 0},  // midnight twice
                                           MidnightCase{"UTC", 2017, 3, 5, 0}));

TEST(SystemTimeTest, KnownInstantsInBerlin) {
    ZoneGuard zone("Europe/Berlin");
    // 2024-03-31 00:00 CET = 2024-03-30 23:00 UTC; 2024-10-27 00:00 CEST = 2024-10-26 22:00 UTC.
    EXPECT_EQ(SystemTime::LocalMidnight(2024, 3, 31), 1711839600);
    EXPECT_EQ(SystemTime::LocalMidnight(2024, 10, 27), 1729980000);
    // The days around the changes are 23 and 25 hours long.
    EXPECT_EQ(SystemTime::LocalMidnight(2024, 4, 1) - SystemTime::LocalMidnight(2024, 3, 31), 23 * 3600);
    EXPECT_EQ(SystemTime::LocalMidnight(2024, 10, 28) - SystemTime::LocalMidnight(2024, 10, 27), 25 * 3600);
}

TEST(SystemTimeTest, RoundTrips) {
    ZoneGuard zone("Europe/Berlin");
    const int64_t t = 1711846861;  // 2024-03-31 03:01:01 CEST
    SDVRTime6 f{};
    SystemTime::TimeToFindTime(t, &f);
    EXPECT_EQ(f.dwYear, 2024);
    EXPECT_EQ(f.dwMonth, 3);
    EXPECT_EQ(f.dwDay, 31);
    EXPECT_EQ(f.dwHour, 3);
    EXPECT_EQ(f.dwMinute, 1);
    EXPECT_EQ(f.dwSecond, 1);
    SDK_SYSTEM_TIME s{};
    SystemTime::TimeToSystemTime(t, &s);
    EXPECT_EQ(s.wday, 0);  // a Sunday
    EXPECT_EQ(SystemTime::SystemTimeToTime(s), t);
    SystemTime::TimeToFindTime(t, nullptr);  // no record, no crash
}

}  // namespace
