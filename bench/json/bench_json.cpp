// The JSON field model binding an array of records: the cost per element at a large array
// against a small one (binding must grow linearly: a device answer of a hundred thousand
// elements comes through the network, Wi-Fi and analysis screens), and the binding against
// cJSON's own parse of the same text. Each figure is a ratio with its goal and a pass/fail word.
//
//   bench_json [--small N] [--large N] [--rounds N]
// Build without sanitizers for meaningful figures (-DCMAKE_BUILD_TYPE=Release).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <cjson/cJSON.h>
#include "BenchReport.h"
#include "base/JObject.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Entry : JObject {
    explicit Entry(JObject* parent = nullptr, const char* name = "Entry")
        : JObject(parent, name), Enable(this, "Enable"), Channel(this, "Channel"), Name(this, "Name") {}
    JBoolObj Enable;
    JIntObj Channel;
    JStrObj Name;
};

struct EntryList : JObject {
    EntryList() : JObject(nullptr, nullptr), Items(this, "List") {}
    JObjArray<Entry> Items;
};

std::string Text(int n) {
    std::string s = "{\"Name\":\"List\",\"Ret\":100,\"List\":[";
    for (int i = 0; i < n; i++) {
        if (i) s += ',';
        s += "{\"Enable\":true,\"Channel\":" + std::to_string(i % 64) + ",\"Name\":\"entry " + std::to_string(i) + "\"}";
    }
    return s + "]}";
}

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Fastest of rounds: parse + bind through the field model; -1 when the binding is wrong.
double Bind(const std::string& text, int n, int rounds) {
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) {
        EntryList l;
        auto a = Clock::now();
        if (l.Parse(text.c_str()) != 0) return -1;
        double s = Seconds(a);
        if (l.Items.Size() != n || l.Items[n - 1].Channel.Value() != (n - 1) % 64) return -1;
        t.push_back(s);
    }
    return bench::Fastest(t);
}

double ParseOnly(const std::string& text, int rounds) {
    std::vector<double> t;
    for (int r = 0; r < rounds; r++) {
        auto a = Clock::now();
        cJSON* doc = cJSON_Parse(text.c_str());
        double s = Seconds(a);
        if (!doc) return -1;
        cJSON_Delete(doc);
        t.push_back(s);
    }
    return bench::Fastest(t);
}

}  // namespace

int main(int argc, char** argv) {
    int small = 10000, large = 160000, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--small")) small = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--large")) large = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    bench::Report report;
    report.SetLabelWidth(52);
    if (small < 1 || large <= small || rounds < 1) {
        report.Fail("arguments", "need 1 <= small < large and rounds >= 1");
        return report.Finish("bench_json");
    }
    const std::string smallText = Text(small), largeText = Text(large);
    const double bindSmall = Bind(smallText, small, rounds), bindLarge = Bind(largeText, large, rounds);
    const double parseLarge = ParseOnly(largeText, rounds);
    char detail[160];

    // Linear growth: the cost per element stays the same (a quadratic binding gives large/small).
    const double perSmall = bindSmall > 0 ? bindSmall / small : -1, perLarge = bindLarge > 0 ? bindLarge / large : -1;
    std::snprintf(detail, sizeof detail, "%.1f ns/element at %d, %.1f at %d", perLarge * 1e9, large, perSmall * 1e9,
                  small);
    report.Ratio("array binding per element, large vs small", perLarge, perSmall, bench::AtMost(2.5), detail,
                 bindSmall < 0 || bindLarge < 0 ? "binding gave the wrong elements" : "");

    // Binding includes the parse; the field model's own work stays a small multiple of it.
    std::snprintf(detail, sizeof detail, "%.1f ms bind, %.1f ms parse of %d elements", bindLarge * 1e3,
                  parseLarge * 1e3, large);
    report.Ratio("parse + bind vs parse alone, large array", bindLarge, parseLarge, bench::AtMost(4.0), detail,
                 bindLarge < 0 ? "binding gave the wrong elements" : parseLarge < 0 ? "parse failed" : "");
    return report.Finish("bench_json");
}
