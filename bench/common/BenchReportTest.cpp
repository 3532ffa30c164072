/*
 * Pins down what a benchmark report prints and which status it yields, by feeding it made-up
 * measurements with known answers. Each report test runs its calls through one helper that
 * collects the printed text and the exit status, then compares both. The expected status is 0 when
 * nothing fails, 1 when a goal is missed and 2 when a figure could not be measured. The last test
 * checks the statistics separately, including the NaN they return for empty input, which the
 * report tests feed back in as a failed measurement.
 */
#include "BenchReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

// Runs `lines` against a report writing into memory; returns what it printed.
struct Printed {
    std::string text;
    int status = 0;
};
// The status is read after the callback has made all its calls, so it covers every line printed.
// Expectations placed inside the callback still count towards the running test.
Printed Capture(const std::function<void(bench::Report&)>& lines) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    bench::Report r(f);
    lines(r);
    Printed p;
    p.status = r.ExitStatus();
    // The memory stream only guarantees buf and len after a flush or close, so this must come
    // before the copy below.
    std::fclose(f);
    p.text.assign(buf, len);
    // The stream's buffer belongs to the caller once closed; the text was copied out first.
    std::free(buf);
    return p;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(BenchReport, GoodMeasurementPrintsRatioGoalAndVerdict) {
    struct Case {
        double measured, baseline;
        bench::Goal goal;
        const char* ratio;
        const char* goalText;
        const char* verdict;
        int status;
    } cases[] = {
        {12.0, 10.0, bench::AtMost(1.5), "ratio 1.200", "goal <= 1.50", "PASS", 0},
        {20.0, 10.0, bench::AtMost(1.5), "ratio 2.000", "goal <= 1.50", "FAIL", 1},
        {24.0, 25.0, bench::AtLeast(0.95), "ratio 0.960", "goal >= 0.95", "PASS", 0},
        {20.0, 25.0, bench::AtLeast(0.95), "ratio 0.800", "goal >= 0.95", "FAIL", 1},
        // Just over the goal: three decimals, so it never reads as the goal itself.
        {10.03, 10.0, bench::AtMost(1.0), "ratio 1.003", "goal <= 1.00", "FAIL", 1},
    };
    // For example, 20 against 25 gives 0.800, below the 0.95 floor, so the line says FAIL and the
    // status is 1.
    for (const Case& c : cases) {
        Printed p = Capture([&](bench::Report& r) { r.Ratio("draw", c.measured, c.baseline, c.goal, "12 ms vs 10 ms"); });
        EXPECT_NE(p.text.find("draw: 12 ms vs 10 ms, "), std::string::npos) << p.text;
        EXPECT_NE(p.text.find(c.ratio), std::string::npos) << p.text;
        EXPECT_NE(p.text.find(c.goalText), std::string::npos) << p.text;
        EXPECT_NE(p.text.find(c.verdict), std::string::npos) << p.text;
        EXPECT_EQ(p.status, c.status) << p.text;
    }
}

// The last row has usable numbers, 12 over 10, yet the caller's failure text must win over the
// ratio.
TEST(BenchReport, FailedOrEmptyMeasurementIsFailWithoutRatio) {
    struct Case {
        const char* what;
        double measured, baseline;
        const char* failure;
        const char* reason;
    } cases[] = {
        {"no rounds: median of nothing", bench::Median({}), bench::Median({}), "", "neither side was measured"},
        {"baseline of 0", 5.0, 0.0, "", "the baseline was not measured"},
        {"baseline failed (-1)", 5.0, -1.0, "", "the baseline was not measured"},
        {"measured 0", 0.0, 5.0, "", "not measured"},
        {"measured NaN", kNaN, 5.0, "", "not measured"},
        {"measured infinite", kInf, 5.0, "", "not measured"},
        {"pictures lost, numbers fine", 12.0, 10.0, "3 of 150 pictures lost", "3 of 150 pictures lost"},
    };
    for (const Case& c : cases) {
        Printed p = Capture([&](bench::Report& r) {
            EXPECT_FALSE(r.Ratio("latency", c.measured, c.baseline, bench::AtMost(1.0), "12.00 ms vs 10.00 ms", c.failure));
        });
        // Comparing the whole line also proves that the detail text is dropped on failure.
        EXPECT_EQ(p.text, std::string("latency: FAIL (") + c.reason + ")\n") << c.what;
        EXPECT_EQ(p.text.find("ratio"), std::string::npos) << c.what;
        EXPECT_EQ(p.status, 2) << c.what;
    }
}

TEST(BenchReport, InformationOnlyRatioHasNoVerdictButStillRefusesFailures) {
    Printed good = Capture([](bench::Report& r) { r.Ratio("v360 / this", 6.0, 60.0, bench::InformationOnly("software GL")); });
    EXPECT_EQ(good.text, "v360 / this: ratio 0.100 (no goal: software GL)\n");
    EXPECT_EQ(good.status, 0);
    // Having no goal does not excuse a missing figure: a measured value of -1 still gives status
    // 2.
    Printed bad = Capture([](bench::Report& r) { r.Ratio("v360 / this", -1, 60.0, bench::InformationOnly("software GL")); });
    EXPECT_EQ(bad.text, "v360 / this: FAIL (not measured)\n");
    EXPECT_EQ(bad.status, 2);
}

TEST(BenchReport, ValuesLimitsChecksAndOverall) {
    Printed p = Capture([](bench::Report& r) {
        EXPECT_TRUE(r.Value("plain draw", 4.5, "ms"));
        EXPECT_FALSE(r.Value("plain draw", bench::Median({}), "ms"));
        // Zero is a valid reading for a limit, whereas a ratio refuses a measured value of 0.
        EXPECT_TRUE(r.Limit("wake-ups", 0.0, bench::AtMost(10), "/s"));
        EXPECT_FALSE(r.Limit("CPU", -1, bench::AtMost(0.2), "%"));
        EXPECT_TRUE(r.Check("answers", true, "12 of 12"));
        // The passing check just before must not lower the 2 left by the earlier failures.
        EXPECT_EQ(r.Finish("demo"), 2);
    });
    EXPECT_EQ(p.text,
              "plain draw: 4.50 ms\n"
              "plain draw: FAIL (not measured)\n"
              "wake-ups: 0.000 /s (goal <= 10 /s) PASS\n"
              "CPU: FAIL (not measured)\n"
              "answers: 12 of 12 PASS\n"
              "demo overall: FAIL\n");
    Printed missed = Capture([](bench::Report& r) {
        // A failed check counts as a missed goal, hence 1 rather than 2.
        r.Check("downloads", false);
        EXPECT_EQ(r.Finish("demo"), 1);
    });
    EXPECT_EQ(missed.text, "downloads: FAIL\ndemo overall: FAIL\n");
}

TEST(BenchReport, Statistics) {
    EXPECT_TRUE(std::isnan(bench::Median({})));
    EXPECT_TRUE(std::isnan(bench::Fastest({})));
    EXPECT_DOUBLE_EQ(bench::Median({3, 1, 2}), 2);
    EXPECT_DOUBLE_EQ(bench::Fastest({3, 1, 2}), 1);
    // The 0.9 percentile of ten values is expected to be the tenth, not the ninth.
    EXPECT_DOUBLE_EQ(bench::Percentile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9), 10);
    // The top percentile of a single value must stay inside the list.
    EXPECT_DOUBLE_EQ(bench::Percentile({5}, 1.0), 5);
}

}  // namespace
