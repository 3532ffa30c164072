// Runtime figures against a plain mutex + condition-variable queue served by the same number
// of threads, both measured in this run: throughput at saturation, post-to-handle latency of
// sparse and busy streams, and the wake-ups and CPU of an idle process holding one logged-in
// network device (the simulated device runs in a child process). Each figure prints its goal
// and pass or FAIL.  bench_runtime [--window S] [--idle-seconds S]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "BenchReport.h"
#include "base/XBasic.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Work {
    int target;
    int64_t stamp;
};

// The same handler body for both: touch the object's state, maybe record latency.
struct ObjState {
    long count = 0;
};

std::atomic<long> g_done{0};
std::vector<int64_t>* g_lat = nullptr;
std::mutex g_latLock;

void Handle(ObjState& s, int64_t stamp) {
    s.count++;
    if (stamp) {
        int64_t d = NowNs() - stamp;
        std::lock_guard<std::mutex> g(g_latLock);
        g_lat->push_back(d);
    }
    g_done.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- baseline

class PlainPool {
public:
    PlainPool(int threads, int objects) : m_states(objects) {
        for (int i = 0; i < threads; i++) m_threads.emplace_back([this] { Loop(); });
    }
    ~PlainPool() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto& t : m_threads) t.join();
    }
    void Post(const Work& w) {
        Work* m = new Work(w);
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_queue.push_back(m);
        }
        m_cv.notify_one();
    }

private:
    void Loop() {
        for (;;) {
            Work* w;
            {
                std::unique_lock<std::mutex> l(m_mutex);
                m_cv.wait(l, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty()) return;
                w = m_queue.front();
                m_queue.pop_front();
            }
            {
                // Handlers of one object never run at once in the runtime; striped locks
                // give the baseline the same guarantee cheaply.
                std::lock_guard<std::mutex> g(m_objLock[w->target % 64]);
                Handle(m_states[w->target], w->stamp);
            }
            delete w;
        }
    }
    std::vector<ObjState> m_states;
    std::mutex m_objLock[64];
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Work*> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// ---------------------------------------------------------------- runtime

class BenchObj : public XBASIC::CMSGObject {
public:
    BenchObj() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 1) {
            int64_t stamp = ((int64_t)(uint32_t)m->param2 << 32) | (uint32_t)m->param3;
            Handle(m_state, stamp);
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    ObjState m_state;
};

// NaN where nothing was measured (see WaitHandled).
struct Result {
    double msgsPerSec = 0;
    double p50us = 0, p99us = 0;
};

// Waits until `count` messages were handled; false after 30 s (a message lost).
bool WaitHandled(long count) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (g_done.load() < count) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Percentiles in microseconds; no figure when messages were lost.
void Percentiles(std::vector<int64_t>& lat, bool allHandled, double* p50, double* p99) {
    std::vector<double> us(lat.begin(), lat.end());
    for (double& v : us) v /= 1000.0;
    if (!allHandled) us.clear();
    *p50 = bench::Percentile(us, 0.5);
    *p99 = bench::Percentile(us, 0.99);
}

// Sustained throughput: posters keep a bounded backlog in flight for a fixed time and the
// messages handled in the measuring window (after a warm-up) are counted.
template <class PostFn>
double Throughput(PostFn post, int posters, int objects, double warmup, double window, long backlog) {
    g_done = 0;
    std::atomic<long> posted{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> ths;
    for (int p = 0; p < posters; p++)
        ths.emplace_back([&, p] {
            long i = p;
            while (!stop.load(std::memory_order_relaxed)) {
                if (posted.load(std::memory_order_relaxed) - g_done.load(std::memory_order_relaxed) > backlog) {
                    std::this_thread::yield();
                    continue;
                }
                post((int)(i % objects), 0);
                posted.fetch_add(1, std::memory_order_relaxed);
                i += posters;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    long d0 = g_done.load();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    long d1 = g_done.load();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    stop = true;
    for (auto& t : ths) t.join();
    if (!WaitHandled(posted.load())) return std::nan("");
    return (d1 - d0) / s;
}

template <class PostFn>
void Latency(PostFn post, int count, int objects, double* p50, double* p99) {
    std::vector<int64_t> lat;
    lat.reserve(count);
    g_lat = &lat;
    g_done = 0;
    // A steady stream at about 20000 messages per second.
    for (int i = 0; i < count; i++) {
        post(i % objects, NowNs());
        auto until = Clock::now() + std::chrono::microseconds(50);
        while (Clock::now() < until) {
        }
    }
    const bool all = WaitHandled(count);
    g_lat = nullptr;
    Percentiles(lat, all, p50, p99);
}

// A sparse stream as users make it: the poster sleeps between posts, so workers go idle.
template <class PostFn>
void SparseLatency(PostFn post, int count, int objects, double perSecond, double* p50, double* p99) {
    std::vector<int64_t> lat;
    lat.reserve(count);
    g_lat = &lat;
    g_done = 0;
    auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
    auto next = Clock::now();
    for (int i = 0; i < count; i++) {
        next += gap;
        std::this_thread::sleep_until(next);
        post((i * 7919) % objects, NowNs());
    }
    const bool all = WaitHandled(count);
    g_lat = nullptr;
    Percentiles(lat, all, p50, p99);
}

// ---------------------------------------------------------------- idle process

// Context switches of every thread of this process so far.
long ContextSwitches() {
    long total = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = std::string("/proc/self/task/") + e->d_name + "/status";
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long v;
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &v) == 1)
                total += v;
        }
        std::fclose(f);
    }
    closedir(d);
    return total;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct IdleFigures {
    double wakeupsPerSec = -1;
    double cpuPercent = -1;
    int keepAlives = 0;
    const char* error = nullptr;
};

// Gets the login answer.
class LoginWaiter : public XBASIC::CMSGObject {
public:
    LoginWaiter() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id == MNetSDK::ECMD_LOGIN) {
            result = m->param1;
            done = true;
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
};

// The simulated device runs in a child process so that only the SDK's threads are counted;
// it ends when the pipe from the parent closes.
pid_t StartDeviceProcess(const char* password, int* port, int* keepFd) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        simdevice::Options o;
        o.password = password;
        simdevice::SimDevice dev(o);
        int p = dev.Start() == 0 ? dev.Port() : -1;
        if (write(fromChild[1], &p, sizeof p) != (ssize_t)sizeof p) _exit(1);
        char c;
        while (read(toChild[0], &c, 1) > 0) {
        }
        dev.Stop();
        _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    int p = -1;
    if (read(fromChild[0], &p, sizeof p) != (ssize_t)sizeof p) p = -1;
    close(fromChild[0]);
    *port = p;
    *keepFd = toChild[1];
    return pid;
}

IdleFigures MeasureIdle(double seconds, int workers) {
    IdleFigures f;
    const char* password = "bench-password";
    int port = -1, keepFd = -1;
    pid_t child = StartDeviceProcess(password, &port, &keepFd);
    if (child <= 0 || port <= 0) {
        f.error = "simulated device did not start";
        return f;
    }
    XBASIC::XBasicInit(workers);
    MNetSDK::SNetSDKParam param{};
    MNetSDK::Init(&param);
    auto* waiter = new LoginWaiter();
    MNetSDK::SDevConnectInfo block{};
    std::strcpy(block.address, "127.0.0.1");
    block.port = port;
    int hDev = MNetSDK::CreateDevice(&block);
    XBASIC::PostNew(hDev, MNetSDK::ECMD_SET_OWNER, 0, 0, 0, nullptr, nullptr, 0, waiter->GetHandle());
    MNetSDK::SDevLoginParam login{};
    std::strcpy(login.user, "admin");
    std::strcpy(login.password, password);
    MNetSDK::PostMsg(hDev, waiter->GetHandle(), MNetSDK::ECMD_LOGIN, 0, 5000, "127.0.0.1", &login, sizeof login, 0);
    for (int i = 0; i < 600 && !waiter->done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!waiter->done || waiter->result != 0) {
        f.error = "login failed";
    } else {
        // Let the login's own traffic and the idle second of its objects pass first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        int64_t ka0 = 0;
        XBASIC::CallByHandle(hDev, 0, [&](XBASIC::CMSGObject* o) {
            if (auto* d = dynamic_cast<MNetSDK::CNetDevice*>(o)) ka0 = d->LastKeepAlive();
            return 0;
        });
        long cs0 = ContextSwitches();
        double cpu0 = CpuSeconds();
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        long cs1 = ContextSwitches();
        if (cs0 < 0 || cs1 < 0) f.error = "context switches unreadable";
        double cpu1 = CpuSeconds();
        int64_t ka1 = 0;
        XBASIC::CallByHandle(hDev, 0, [&](XBASIC::CMSGObject* o) {
            if (auto* d = dynamic_cast<MNetSDK::CNetDevice*>(o)) ka1 = d->LastKeepAlive();
            return 0;
        });
        f.wakeupsPerSec = (cs1 - cs0) / s;
        f.cpuPercent = (cpu1 - cpu0) / s * 100.0;
        f.keepAlives = ka1 != ka0 ? 1 : 0;
    }
    MNetSDK::DestroyObject(hDev);
    XBASIC::DestroyObject(waiter->GetHandle());
    XBASIC::XBasicUnInit();
    close(keepFd);
    waitpid(child, nullptr, 0);
    return f;
}

// Idle baseline: the plain pool with its workers and nothing to do.
IdleFigures MeasurePlainIdle(double seconds, int threads) {
    IdleFigures f;
    PlainPool pool(threads, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long cs0 = ContextSwitches();
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const long cs1 = ContextSwitches();
    if (cs0 < 0 || cs1 < 0) f.error = "context switches unreadable";
    f.wakeupsPerSec = (cs1 - cs0) / s;
    f.cpuPercent = (CpuSeconds() - cpu0) / s * 100.0;
    return f;
}

// One latency row against its baseline: p50 within p50Goal times, p99 within p99Goal.
void LatencyRow(bench::Report& report, const char* name, const Result& base, const Result& rt, double p50Goal,
                double p99Goal) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "%8.1f us vs %8.1f us", rt.p50us, base.p50us);
    report.Ratio(std::string(name) + ", p50", rt.p50us, base.p50us, bench::AtMost(p50Goal), detail);
    std::snprintf(detail, sizeof detail, "%8.1f us vs %8.1f us", rt.p99us, base.p99us);
    report.Ratio(std::string(name) + ", p99", rt.p99us, base.p99us, bench::AtMost(p99Goal), detail);
}

} // namespace

int main(int argc, char** argv) {
    int threads = 5, objects = 1000, posters = 4;
    double window = 2.0, idleSeconds = 20.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--window")) window = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--idle-seconds")) idleSeconds = std::atof(argv[i + 1]);
    }
    const double warmup = 0.5;
    const long backlog = 20000;
    int latCount = 20000;

    // Sparse streams: {name, objects, messages per second, messages}.
    struct Sparse {
        const char* name;
        int objects;
        double rate;
        int count;
        Result base, rt;
    };
    Sparse sparse[] = {{"1 object at 10 msg/s", 1, 10, 40, {}, {}},
                       {"200 objects at 500 msg/s", 200, 500, 1500, {}, {}},
                       {"1000 objects at 20000 msg/s", 1000, 20000, latCount, {}, {}}};

    // The device process is forked before any thread exists.
    IdleFigures idle = MeasureIdle(idleSeconds, threads);
    IdleFigures plainIdle = MeasurePlainIdle(std::min(idleSeconds, 5.0), threads);

    Result base{}, rt{};
    {
        PlainPool pool(threads, objects);
        auto post = [&](int target, int64_t stamp) { pool.Post({target, stamp}); };
        base.msgsPerSec = Throughput(post, posters, objects, warmup, window, backlog);
        for (auto& s : sparse) {
            if (s.rate >= 20000)
                Latency(post, s.count, s.objects, &s.base.p50us, &s.base.p99us);
            else
                SparseLatency(post, s.count, s.objects, s.rate, &s.base.p50us, &s.base.p99us);
        }
    }
    {
        XBASIC::XBasicInit(threads);
        std::vector<int> handles;
        for (int i = 0; i < objects; i++) handles.push_back((new BenchObj())->GetHandle());
        auto post = [&](int target, int64_t stamp) {
            XBASIC::PostNew(handles[target], 1, 0, (int)(stamp >> 32), (int)(uint32_t)stamp);
        };
        rt.msgsPerSec = Throughput(post, posters, objects, warmup, window, backlog);
        for (auto& s : sparse) {
            if (s.rate >= 20000)
                Latency(post, s.count, s.objects, &s.rt.p50us, &s.rt.p99us);
            else
                SparseLatency(post, s.count, s.objects, s.rate, &s.rt.p50us, &s.rt.p99us);
        }
        XBASIC::XBasicUnInit();
    }

    bench::Report report;
    report.SetLabelWidth(40);
    std::printf("runtime benchmark: %d workers, baseline = mutex+condition-variable queue on the same threads\n",
                threads);
    char detail[96];
    std::snprintf(detail, sizeof detail, "%10.0f msg/s vs %10.0f msg/s", rt.msgsPerSec, base.msgsPerSec);
    report.Ratio("throughput at saturation", rt.msgsPerSec, base.msgsPerSec, bench::AtLeast(1.0), detail);
    for (auto& s : sparse) LatencyRow(report, s.name, s.base, s.rt, 3, 5);
    // The idle goals are limits of their own: the plain pool's idle figures are near zero,
    // no baseline to divide by; they are shown beside them.
    const std::string idleFailure = idle.error ? idle.error : "";
    if (!plainIdle.error)
        std::printf("idle, one logged-in device, %.0f s (baseline pool idle: %.1f wake-ups/s, %.3f %% of a core):\n",
                    idleSeconds, plainIdle.wakeupsPerSec, plainIdle.cpuPercent);
    report.Limit("  idle wake-ups (context switches)", idle.wakeupsPerSec, bench::AtMost(10), "/s", idleFailure);
    report.Limit("  idle CPU of one core", idle.cpuPercent, bench::AtMost(0.2), "%", idleFailure);
    return report.Finish("runtime benchmark");
}
