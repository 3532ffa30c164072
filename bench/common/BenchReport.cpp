/*
 * Reduces samples to single figures, prints one line for each and remembers what went wrong for
 * the exit status. The statistics give NaN for an empty sample list, and the line methods turn
 * such a figure into a FAIL line through Broken instead of calculating with it. A missed goal and
 * a failed measurement set separate flags that are never cleared, so Finish belongs after the last
 * line. Each finished line is flushed, so it is visible even if a later benchmark crashes.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bench {

namespace {
const double kNone = std::numeric_limits<double>::quiet_NaN();

// Ratios carry three decimals, so one just over its goal never reads as equal to it.
std::string Number(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}
}  // namespace

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

// Picks an actual sample, without interpolation, from a sorted copy. For 1, 2, 3, 4 and 0.5 the
// index is 2 and the result 3, so the median of an even count is the upper middle one. The
// fraction must not be negative.
double Percentile(std::vector<double> v, double fraction) {
    if (v.empty()) return kNone;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(fraction * (double)v.size());
    // A fraction of 1 gives an index equal to the size; the clamp brings it back to the largest
    // sample.
    return v[std::min(i, v.size() - 1)];
}

double Fastest(const std::vector<double>& v) { return v.empty() ? kNone : *std::min_element(v.begin(), v.end()); }

bool Measured(double v) { return std::isfinite(v) && v > 0; }

// Both bounds include the goal itself, and a figure without a goal passes.
bool Goal::Met(double ratio) const {
    switch (kind) {
    case AtMost: return ratio <= value;
    case AtLeast: return ratio >= value;
    case None: break;
    }
    return true;
}

Goal AtMost(double v) { return {Goal::AtMost, v, {}}; }
Goal AtLeast(double v) { return {Goal::AtLeast, v, {}}; }
Goal InformationOnly(const std::string& why) { return {Goal::None, 0, why}; }

// Starts a line and leaves it open for the caller to end. The label and its colon are padded to
// the set width; a longer label is not cut.
void Report::Head(const std::string& label) { std::fprintf(m_out, "%-*s ", m_width, (label + ":").c_str()); }

void Report::Broken(const std::string& label, const std::string& why) {
    m_measurementFailed = true;
    Head(label);
    std::fprintf(m_out, "FAIL (%s)\n", why.c_str());
    std::fflush(m_out);
}

void Report::Fail(const std::string& label, const std::string& why) { Broken(label, why); }

bool Report::Ratio(const std::string& label, double measured, double baseline, const Goal& goal,
                   const std::string& detail, const std::string& failure) {
    // The caller's own reason goes first, then a missing baseline. A measured 5 against a baseline
    // of 0 reads "the baseline was not measured".
    if (!failure.empty() || !Measured(measured) || !Measured(baseline)) {
        Broken(label, !failure.empty()          ? failure
                      : !Measured(baseline)     ? (Measured(measured) ? "the baseline was not measured"
                                                                      : "neither side was measured")
                                                : "not measured");
        return false;
    }
    const double ratio = measured / baseline;
    Head(label);
    if (!detail.empty()) std::fprintf(m_out, "%s, ", detail.c_str());
    if (goal.kind == Goal::None) {
        std::fprintf(m_out, "ratio %s (no goal: %s)\n", Number(ratio, 3).c_str(), goal.note.c_str());
        std::fflush(m_out);
        return true;
    }
    // The verdict uses the unrounded ratio, not the printed digits: 1.004 against at most 1 fails.
    const bool pass = goal.Met(ratio);
    if (!pass) m_goalMissed = true;
    std::fprintf(m_out, "ratio %s (goal %s %s) %s\n", Number(ratio, 3).c_str(), goal.kind == Goal::AtMost ? "<=" : ">=",
                 Number(goal.value, 2).c_str(), pass ? "PASS" : "FAIL");
    std::fflush(m_out);
    return pass;
}

bool Report::Limit(const std::string& label, double value, const Goal& goal, const std::string& unit,
                   const std::string& failure) {
    // Zero is a figure here (no wake-ups at all), a failed or missing measurement is not.
    if (!failure.empty() || !std::isfinite(value) || value < 0) {
        Broken(label, failure.empty() ? "not measured" : failure);
        return false;
    }
    // Without a goal Met returns true, so an information-only figure never sets the flag.
    const bool pass = goal.Met(value);
    if (!pass) m_goalMissed = true;
    Head(label);
    if (goal.kind == Goal::None)
        std::fprintf(m_out, "%.3f %s (no goal: %s)\n", value, unit.c_str(), goal.note.c_str());
    else
        std::fprintf(m_out, "%.3f %s (goal %s %g %s) %s\n", value, unit.c_str(), goal.kind == Goal::AtMost ? "<=" : ">=",
                     goal.value, unit.c_str(), pass ? "PASS" : "FAIL");
    std::fflush(m_out);
    return pass;
}

// A false verdict counts as a missed goal, exit status 1, not as a failed measurement.
bool Report::Check(const std::string& label, bool pass, const std::string& detail) {
    if (!pass) m_goalMissed = true;
    Head(label);
    std::fprintf(m_out, "%s%s%s\n", detail.c_str(), detail.empty() ? "" : " ", pass ? "PASS" : "FAIL");
    std::fflush(m_out);
    return pass;
}

bool Report::Value(const std::string& label, double v, const std::string& unit, const std::string& failure) {
    // Unlike in Limit, zero counts as not measured here.
    if (!failure.empty() || !Measured(v)) {
        Broken(label, failure.empty() ? "not measured" : failure);
        return false;
    }
    Head(label);
    std::fprintf(m_out, "%.2f %s\n", v, unit.c_str());
    std::fflush(m_out);
    return true;
}

int Report::Finish(const std::string& name) {
    std::fprintf(m_out, "%s overall: %s\n", name.c_str(), Failed() ? "FAIL" : "PASS");
    std::fflush(m_out);
    return ExitStatus();
}

}  // namespace bench
