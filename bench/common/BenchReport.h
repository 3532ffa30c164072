// How every benchmark reports: each figure is a ratio against a baseline measured in the same
// run, printed with its goal and PASS or FAIL. A measurement that failed or came out empty (no
// rounds, a failed draw, decode or request, lost pictures, a step that timed out, a baseline of
// 0) is never printed as a ratio or as a number made from it: its line says FAIL and why, and
// the program's exit status says so too.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Statistics over a measurement's samples. No samples, no figure: NaN, which the report below
// never prints as a number.
double Median(std::vector<double> v);
double Percentile(std::vector<double> v, double fraction);  // 0.9 for the 90th percentile
double Fastest(const std::vector<double>& v);

// A usable figure: a finite number above zero (times, rates, sizes; -1 and NaN mark failures).
bool Measured(double v);

struct Goal {
    enum Kind { AtMost, AtLeast, None };
    Kind kind = None;
    double value = 0;
    std::string note;  // why a figure has no goal (information only)
    bool Met(double ratio) const;
};
Goal AtMost(double v);
Goal AtLeast(double v);
Goal InformationOnly(const std::string& why);

class Report {
public:
    explicit Report(std::FILE* out = stdout) : m_out(out) {}

    // measured / baseline against the goal. `detail` (the two sides in the caller's words) is
    // printed only when both are measured; a non-empty `failure` (lost pictures, a failed draw)
    // makes the line FAIL without a ratio. Returns whether the line passed.
    bool Ratio(const std::string& label, double measured, double baseline, const Goal& goal,
               const std::string& detail = {}, const std::string& failure = {});
    // A figure with a fixed limit, where no baseline can be measured (an idle process's wake-ups).
    bool Limit(const std::string& label, double value, const Goal& goal, const std::string& unit,
               const std::string& failure = {});
    // A verdict of its own (every request answered, every download intact).
    bool Check(const std::string& label, bool pass, const std::string& detail = {});
    // A measurement that could not be made.
    void Fail(const std::string& label, const std::string& why);
    // One measured figure shown for reading (a baseline's milliseconds); FAIL when not measured.
    bool Value(const std::string& label, double v, const std::string& unit, const std::string& failure = {});

    void SetLabelWidth(int w) { m_width = w; }
    bool Failed() const { return m_goalMissed || m_measurementFailed; }
    bool MeasurementFailed() const { return m_measurementFailed; }
    // 0: every line passed; 1: a goal was missed; 2: a measurement failed.
    int ExitStatus() const { return m_measurementFailed ? 2 : m_goalMissed ? 1 : 0; }
    // Prints "<name> overall: PASS|FAIL" and returns the exit status.
    int Finish(const std::string& name);

private:
    void Head(const std::string& label);
    void Broken(const std::string& label, const std::string& why);
    std::FILE* m_out;
    int m_width = 0;
    bool m_goalMissed = false;
    bool m_measurementFailed = false;
};

}  // namespace bench
