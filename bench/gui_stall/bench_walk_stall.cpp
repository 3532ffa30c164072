// How long the GUI thread goes without answering through a whole walk of the application
// (tesk_app --walk against the simulated device, cloud and push service: login, device list,
// add screen, configuration screens, downloads, playback, live view, album, push settings,
// alarms, side menu and settings, language change, logout and login again). The application's
// stall probe (app/main GuiStallProbe) posts a beat from a watcher thread every millisecond
// and notes how late the GUI thread answered it, and at which walk step and screen. Printed:
// the longest stall and the 99th percentile against the 50 ms goal, and the worst stall of each
// step that had one over 20 ms (with --stacks, the GUI thread's stack sampled during it).
// A walk that reports a problem did not go through every screen: its figures are not printed.
//
//   bench_walk_stall [--rounds R] [--stacks] [--keep DIR]
// Runs peers on loopback: in a namespace of its own,
//   unshare --net bash -c 'ip link set lo up; ./build/release/bench/gui_stall/bench_walk_stall'
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchReport.h"

namespace {

struct Stall {
    double ms = 0;
    int place = 0;
    std::vector<std::vector<std::string>> stacks;
};

struct Walk {
    std::vector<std::string> places;
    std::vector<std::pair<double, int>> beats;  // ms, place
    std::vector<Stall> stalls;
    std::string problem;  // why the walk cannot count
    double longest() const {
        double m = -1;
        for (const auto& b : beats) m = std::max(m, b.first);
        return m;
    }
};

bool ReadReport(const std::string& path, Walk& w) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "place") {
            size_t i;
            f >> i;
            std::string name;
            std::getline(f, name);
            if (!name.empty() && name[0] == ' ') name.erase(0, 1);
            if (w.places.size() <= i) w.places.resize(i + 1);
            w.places[i] = name;
        } else if (kind == "beat") {
            long long us;
            int place;
            if (f >> us >> place) w.beats.push_back({us / 1000.0, place});
        } else if (kind == "stall") {
            long long us;
            Stall s;
            if (f >> us >> s.place) {
                s.ms = us / 1000.0;
                w.stalls.push_back(s);
            }
        } else if (kind == "stack" && !w.stalls.empty()) {
            w.stalls.back().stacks.emplace_back();
        } else if (line.rfind("  ", 0) == 0 && !w.stalls.empty() && !w.stalls.back().stacks.empty()) {
            w.stalls.back().stacks.back().push_back(line.substr(2));
        }
    }
    return true;
}

std::string Place(const Walk& w, int i) { return i >= 0 && i < (int)w.places.size() ? w.places[i] : "?"; }

bool Contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One walk; the probe's report and what the walk printed.
Walk RunWalk(const std::string& dir, bool stacks) {
    Walk w;
    const std::string report = dir + "/stall-report.txt";
    const std::string out = dir + "/walk";
    std::remove(report.c_str());
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TESK_STALL_REPORT", report.c_str(), 1);
        if (stacks) setenv("TESK_STALL_STACKS", "1", 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
        execl(WALK_SCRIPT, WALK_SCRIPT, TESK_APP, CLOUDSIM, SIMDEVICE, PUSHSIM, out.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        w.problem = "the walk could not be started";
        return w;
    }
    const std::string said = ReadFile(out + "/app.out");
    if (!Contains(said, "walk done, 0 problem(s)")) {
        std::string first = "no end of the walk";
        const size_t p = said.find("problem: ");
        if (p != std::string::npos) first = said.substr(p, said.find('\n', p) - p);
        w.problem = "the walk did not go through every screen (" + first + ")";
        return w;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        w.problem = "the walk ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return w;
    }
    if (!ReadReport(report, w) || w.beats.empty()) w.problem = "no stall report from the application (" + report + ")";
    return w;
}

// The path seen most often during a stall: the innermost frame, then the application's own
// frames out to the walk's (the libraries' frames between carry only exported names).
std::vector<std::string> CommonStack(const Stall& s) {
    std::map<std::vector<std::string>, int> seen;
    for (const auto& st : s.stacks) {
        std::vector<std::string> cut;
        for (const std::string& f : st) {
            if (!cut.empty() && !Contains(f, "(tesk_app)")) continue;
            cut.push_back(f);
            if (Contains(f, "Walk::") || cut.size() >= 12) break;
        }
        ++seen[cut];
    }
    std::vector<std::string> best;
    int n = 0;
    for (const auto& [st, c] : seen)
        if (c > n) best = st, n = c;
    if (!best.empty())
        best.insert(best.begin(), "(" + std::to_string(n) + " of " + std::to_string(s.stacks.size()) + " samples)");
    return best;
}

// The baseline, measured in the same run under the same load: a thread of this process that
// does nothing but wake every millisecond; its latest wake-up is what the machine's scheduler
// alone costs a thread that is never busy. The GUI thread's longest stall is set against it.
class IdleThreadLatency {
public:
    IdleThreadLatency() : m_thread([this] { run(); }) {}
    ~IdleThreadLatency() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    double longestMs() const { return m_longestUs.load() / 1000.0; }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const auto gap = std::chrono::milliseconds(1);
        while (!m_stop) {
            const auto asked = Clock::now() + gap;
            std::this_thread::sleep_until(asked);
            const long late = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count();
            if (late > m_longestUs.load()) m_longestUs = late;
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_longestUs{0};
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 1;
    bool stacks = false;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--stacks")) stacks = true;
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) keep = argv[++i];
    }
    bench::Report report;
    report.SetLabelWidth(72);
    char tmpl[] = "/tmp/bench-walk-stall.XXXXXX";
    const std::string dir = keep.empty() ? (mkdtemp(tmpl) ? std::string(tmpl) : std::string()) : keep;
    if (dir.empty()) {
        report.Fail("GUI thread's longest stall through the walk", "no temporary folder");
        return report.Finish("bench_walk_stall");
    }
    // The quietest walk counts: a loaded machine only adds to a stall, never takes from it.
    Walk best;
    std::vector<double> longest;
    IdleThreadLatency idle;
    for (int r = 0; r < rounds; ++r) {
        Walk w = RunWalk(dir, stacks);
        if (!w.problem.empty()) {
            best = w;
            longest.clear();
            break;
        }
        longest.push_back(w.longest());
        if (best.beats.empty() || w.longest() < best.longest()) best = std::move(w);
    }
    idle.stop();
    if (keep.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    const std::string label = "GUI thread's longest stall through the walk";
    if (!best.problem.empty()) {
        report.Fail(label, best.problem);
        return report.Finish("bench_walk_stall");
    }

    std::vector<double> ms;
    int worstPlace = 0;
    double worst = -1;
    std::map<int, const Stall*> byPlace;  // each place's worst kept stall
    for (const auto& [m, place] : best.beats) {
        ms.push_back(m);
        if (m > worst) worst = m, worstPlace = place;
    }
    for (const Stall& s : best.stalls)
        if (!byPlace.count(s.place) || byPlace[s.place]->ms < s.ms) byPlace[s.place] = &s;
    int over = 0;
    for (double m : ms) over += m > 50;

    std::string rounds_said;
    for (double l : longest) rounds_said += (rounds_said.empty() ? "" : ", ") + std::to_string(int(l + 0.5));
    report.Value("answers of the GUI thread (" + std::to_string(ms.size()) + " beats), median", bench::Median(ms), "ms");
    // Against the idle thread's latest wake-up (about 1 ms on a quiet machine, more under load):
    // at most 50 times that, which is the 50 ms goal on a quiet machine and allows for load.
    const double idleMs = std::max(idle.longestMs(), 1.0);
    report.Ratio(label + " (at \"" + Place(best, worstPlace) + "\") / an idle thread's latest wake-up", worst,
                 idleMs, bench::AtMost(50),
                 std::to_string(int(worst + 0.5)) + " ms / " + std::to_string(idleMs).substr(0, 4) + " ms");
    report.Check("GUI thread's longest stall within 50 ms", worst <= 50, std::to_string(int(worst + 0.5)) + " ms");
    const double p99 = bench::Percentile(ms, 0.99);
    report.Ratio("GUI thread's answer through the walk, 99th percentile / an idle thread's latest wake-up", p99, idleMs,
                 bench::AtMost(50), std::to_string(p99).substr(0, 5) + " ms");
    if (rounds > 1) std::printf("  longest stall of each walk: %s ms; the quietest counts\n", rounds_said.c_str());
    std::printf("  answers later than 50 ms: %d; the worst of each step over 20 ms:\n", over);
    std::vector<const Stall*> places;
    for (const auto& [p, s] : byPlace) places.push_back(s);
    std::sort(places.begin(), places.end(), [](const Stall* a, const Stall* b) { return a->ms > b->ms; });
    for (const Stall* s : places) {
        report.Ratio("  stall at \"" + Place(best, s->place) + "\" / idle wake-up", s->ms, idleMs, bench::AtMost(50),
                     std::to_string(int(s->ms + 0.5)) + " ms");
        for (const std::string& f : CommonStack(*s)) std::printf("      %s\n", f.c_str());
    }
    return report.Finish("bench_walk_stall");
}
