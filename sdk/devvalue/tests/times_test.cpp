// The scan of device dates against the C library's sscanf with the same patterns (the
// definitions give the patterns), on the spellings devices use and on random texts; then the
// calendar on top.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include "devvalue/Times.h"

namespace {

// RefScan picks its argument list by how a pattern begins, "/ide" or "/mnt", so another pattern
// with %c needs a branch of its own there. A pattern can have at most 12 fields, the size of the
// arrays; the "/ide" one uses all 12. The random test relies on the plain date being first.
const char* const kPatterns[] = {
    "%4d-%02d-%02d %02d:%02d:%02d",
    "/ide%c%d/%04d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d",
    "/mnt/sd%c/%04d-%02d-%02d/%03d",
    "%d-%d-%d-%d-%d-%d",
    "%d %2d:%2d:%2d-%2d:%2d:%2d",
};

// sscanf with up to 12 %d/%c fields; %c fields are read into chars and handed back as their
// byte value, as the scan gives them.
int RefScan(const char* text, const char* pattern, int* out) {
    int v[12] = {};
    char c[12] = {};
    int n = 0;
    const std::string p = pattern;
    if (p.rfind("/ide", 0) == 0) {
        // %c stores through a char pointer and %d through an int pointer, so the letter goes to
        // c[0] and reaches v[0] afterwards. "/idea0/" gives 97, the byte of 'a', in v[0] and 0 in
        // v[1].
        n = std::sscanf(text, pattern, &c[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
        v[0] = (unsigned char)c[0];
    } else if (p.rfind("/mnt", 0) == 0) {
        n = std::sscanf(text, pattern, &c[0], &v[1], &v[2], &v[3], &v[4]);
        v[0] = (unsigned char)c[0];
    } else {
        // sscanf ignores pointers beyond the pattern's own fields, so one call serves the patterns
        // of six and of seven fields.
        n = std::sscanf(text, pattern, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    }
    for (int i = 0; i < 12; ++i) out[i] = v[i];
    // sscanf returns EOF, a negative number, when the text ends before the first conversion, as
    // with ""; the scan is expected to count that as no fields.
    return n < 0 ? 0 : n;
}

// Compares the count first, then only the fields that were converted, since the rest hold nothing
// from the text. A failed ASSERT leaves just this helper, so the calling loop goes on to its next
// text.
void Same(const char* text, const char* pattern) {
    int want[12] = {}, got[12] = {};
    const int n = RefScan(text, pattern, want);
    ASSERT_EQ(devvalue::Scan(text, pattern, got, 12), n) << "[" << text << "] " << pattern;
    for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << "field " << i << " of [" << text << "] " << pattern;
}

TEST(DeviceTimes, ScannedAsThePatternsRead) {
    // Some texts pin down widths and signs. With %4d, "20260-03-04 02:30:00" gives 2026 and stops
    // at the 0 that follows, one field; "+2026-+3-04 02:30:00" gives 202, as the sign uses up one
    // of the four characters.
    const char* const texts[] = {
        "2026-03-04 02:30:00",      "2026-03-04 02:30:00+08:00", "2026-3-4 2:30:0",    " 2026-03-04  02:30:00",
        "2026-03-04T02:30:00",      "2026-03-04",                "20260-03-04 02:30:00", "2026--1-04 02:30:00",
        "2026-03-04 02:30:",        "",                          "   ",                "2026-03-04 24:00:60",
        "/idea0/2026-03-04/001/10.00.00-10.00.04[M][@1][0].h264", "/ide 0/2026-03-04/001/10.00.00-10.00.04",
        "/idea0/2026-03-04/001",    "/mnt/sda/2026-03-04/002/x", "2026-03-04-10-00-01.jpg", "1 08:30:00-17:00:00",
        "1 00:00:00-24:00:00",      "1 8:3:0-17:0:0",           "x",                   "+2026-+3-04 02:30:00",
    };
    for (const char* t : texts)
        for (const char* p : kPatterns) Same(t, p);
}

TEST(DeviceTimes, ReadTime) {
    struct Case {
        const char* text;
        bool read;
        devvalue::DateTime t;
    };
    // A date must give all six fields and then pass as a date: "2026-03-04 02:30" stops at five,
    // while "2026--1-04 02:30:00" scans all six with month -1 and must still be refused.
    // 1969-12-31 23:59:59 is a real time, one second before 1970, and is refused as well.
    const Case cases[] = {
        {"2026-03-04 02:30:00", true, {2026, 3, 4, 2, 30, 0}},
        // A zone after the seconds is not read, as the scan reads it.
        {"2026-03-04 02:30:00+08:00", true, {2026, 3, 4, 2, 30, 0}},
        {"2026-03-04 02:30:00 +0800", true, {2026, 3, 4, 2, 30, 0}},
        {"2026-3-4 2:30:0", true, {2026, 3, 4, 2, 30, 0}},
        {" 2026-03-04 02:30:00", true, {2026, 3, 4, 2, 30, 0}},
        {"2024-02-29 23:59:59", true, {2024, 2, 29, 23, 59, 59}},
        // Dates the calendar does not have, and texts that are no date.
        {"2026-02-29 00:00:00", false, {}}, {"2026-02-31 24:00:60", false, {}}, {"2026-04-31 00:00:00", false, {}},
        {"2026-03-04 02:30", false, {}},    {"2026-03-04", false, {}},          {"1969-12-31 23:59:59", false, {}},
        {"2026-03-04T02:30:00", false, {}}, {"", false, {}},                    {"2026--1-04 02:30:00", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        devvalue::DateTime t;
        ASSERT_EQ(devvalue::ReadTime(c.text, &t), c.read);
        // Nothing is asked of t after a refusal; the {} in those rows is only a filler.
        if (!c.read) continue;
        EXPECT_EQ(t.year, c.t.year);
        EXPECT_EQ(t.month, c.t.month);
        EXPECT_EQ(t.day, c.t.day);
        EXPECT_EQ(t.hour, c.t.hour);
        EXPECT_EQ(t.minute, c.t.minute);
        EXPECT_EQ(t.second, c.t.second);
    }
}

TEST(DeviceTimes, FileNames) {
    const devvalue::FileNameTimes a = devvalue::ReadFileName("/idea0/2026-03-04/002/10.00.00-10.00.04[M][@1][0].h264");
    EXPECT_TRUE(a.hasDay);
    EXPECT_TRUE(a.hasTimes);
    EXPECT_EQ(a.channelDir, 2);
    EXPECT_EQ(a.begin.hour, 10);
    EXPECT_EQ(a.end.second, 4);
    // The times in the name carry no date, so the day of the end has to come from the folder
    // 2026-03-04.
    EXPECT_EQ(a.end.day, 4);
    const devvalue::FileNameTimes sd = devvalue::ReadFileName("/mnt/sda/2026-03-04/003/x.h264");
    EXPECT_TRUE(sd.hasDay);
    EXPECT_FALSE(sd.hasTimes);
    EXPECT_EQ(sd.channelDir, 3);
    // Times the calendar does not have are no times; the channel is still the name's.
    const devvalue::FileNameTimes bad = devvalue::ReadFileName("/idea0/2026-02-30/001/10.00.00-10.00.04");
    EXPECT_TRUE(bad.hasDay);
    EXPECT_FALSE(bad.hasTimes);
    EXPECT_FALSE(devvalue::ReadFileName("/other/2026-03-04/001").hasDay);
    devvalue::DateTime t;
    EXPECT_TRUE(devvalue::ReadPictureName("2026-03-04-10-00-01.jpg", &t));
    EXPECT_EQ(t.second, 1);
    EXPECT_FALSE(devvalue::ReadPictureName("2026-02-30-10-00-01.jpg", &t));
    // The digits are those of the accepted name above, so only the extension can cause the
    // refusal.
    EXPECT_FALSE(devvalue::ReadPictureName("2026-03-04-10-00-01.png", &t));
}

TEST(DeviceTimes, RandomTextsScannedAsSscanf) {
    std::mt19937 rng(1504);
    static const char kChars[] = "0123456789-: .+/ideamnts\tx";
    // Both bounds of these distributions are included. sizeof also counts the closing NUL, so the
    // last usable character is at sizeof minus 2.
    std::uniform_int_distribution<int> len(0, 30), pick(0, (int)sizeof kChars - 2), pat(0, (int)std::size(kPatterns) - 1);
    for (int i = 0; i < 100000; ++i) {
        std::string t;
        const int n = len(rng);
        for (int k = 0; k < n; ++k) t += kChars[pick(rng)];
        Same(t.c_str(), kPatterns[pat(rng)]);
    }
    // Well-formed dates with a random tail.
    for (int i = 0; i < 20000; ++i) {
        std::string t = "2026-03-04 02:30:00";
        const int n = len(rng) % 8;
        for (int k = 0; k < n; ++k) t += kChars[pick(rng)];
        Same(t.c_str(), kPatterns[0]);
        // The seconds take at most two digits and "00" fills them, so no tail can change the
        // result: with "7" added they are still 0. The null output asks only whether the date
        // reads.
        EXPECT_TRUE(devvalue::ReadTime(t.c_str(), nullptr)) << t;
    }
}

} // namespace
