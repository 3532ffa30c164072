#pragma once
// Words for a wait that gave up, so a failure says what it waited for and what it saw:
//   "no answer 6004 " + xs::Within(3s) + "; answers seen: " + xs::Tally(ids)
//   -> "no answer 6004 within 24 s; answers seen: 6003 x2, 6005"
#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "XsDeadline.h"

namespace xs {

// "within 24 s": the scaled deadline of `budget`, as the wait used it.
inline std::string Within(std::chrono::milliseconds budget) {
    const auto ms = Deadline(budget).count();
    std::ostringstream o;
    o << "within ";
    if (ms >= 10000 || ms % 1000 == 0)
        o << (ms + 500) / 1000 << " s";
    else if (ms >= 1000)
        o << ms / 1000 << '.' << (ms % 1000) / 100 << " s";
    else
        o << ms << " ms";
    return o.str();
}

// The values in the order they first came, each with its count when more than one:
// "6003 x2, 6005"; "none" for nothing.
template <class Range>
std::string Tally(const Range& values) {
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& v : values) {
        std::ostringstream o;
        o << v;
        bool found = false;
        for (auto& s : seen)
            if (s.first == o.str()) {
                s.second++;
                found = true;
                break;
            }
        if (!found) seen.emplace_back(o.str(), 1);
    }
    if (seen.empty()) return "none";
    std::string out;
    for (const auto& s : seen) {
        if (!out.empty()) out += ", ";
        out += s.first;
        if (s.second > 1) out += " x" + std::to_string(s.second);
    }
    return out;
}

} // namespace xs
