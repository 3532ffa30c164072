// Message throughput and post-to-handle latency of the runtime's worker pool across many
// objects, against a plain mutex + condition-variable queue served by the same number of
// threads, both measured in this run. Both carry one heap-allocated message per post.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "base/XBasic.h"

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

struct Result {
    double msgsPerSec;
    double p50us, p99us;
};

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
    while (g_done.load() < posted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    while (g_done.load() < count) std::this_thread::sleep_for(std::chrono::microseconds(100));
    g_lat = nullptr;
    std::sort(lat.begin(), lat.end());
    *p50 = lat[lat.size() / 2] / 1000.0;
    *p99 = lat[lat.size() * 99 / 100] / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    int threads = 5, objects = 1000, posters = 4;
    double window = argc > 1 ? std::atof(argv[1]) : 2.0;
    const double warmup = 0.5;
    const long backlog = 20000;
    int latCount = 20000;

    Result base{}, rt{};
    {
        PlainPool pool(threads, objects);
        auto post = [&](int target, int64_t stamp) { pool.Post({target, stamp}); };
        base.msgsPerSec = Throughput(post, posters, objects, warmup, window, backlog);
        Latency(post, latCount, objects, &base.p50us, &base.p99us);
    }
    {
        XBASIC::XBasicInit(threads);
        std::vector<int> handles;
        for (int i = 0; i < objects; i++) handles.push_back((new BenchObj())->GetHandle());
        auto post = [&](int target, int64_t stamp) {
            XBASIC::PostNew(handles[target], 1, 0, (int)(stamp >> 32), (int)(uint32_t)stamp);
        };
        rt.msgsPerSec = Throughput(post, posters, objects, warmup, window, backlog);
        Latency(post, latCount, objects, &rt.p50us, &rt.p99us);
        XBASIC::XBasicUnInit();
    }
    std::printf("runtime benchmark: %d workers, %d objects, %d posting threads, %ld messages in flight, %.1f s window\n",
                threads, objects, posters, backlog, window);
    std::printf("%-28s %14s %12s %12s\n", "", "msgs/s", "p50 us", "p99 us");
    std::printf("%-28s %14.0f %12.1f %12.1f\n", "mutex+condvar queue", base.msgsPerSec, base.p50us, base.p99us);
    std::printf("%-28s %14.0f %12.1f %12.1f\n", "message-object runtime", rt.msgsPerSec, rt.p50us, rt.p99us);
    std::printf("throughput ratio (runtime / baseline): %.2f (goal >= 0.80)\n", rt.msgsPerSec / base.msgsPerSec);
    std::printf("p50 latency ratio (runtime / baseline): %.2f\n", rt.p50us / base.p50us);
    std::printf("(a sparse stream waits for idle workers, which sleep 8 ms after a pass that handled nothing,\n"
                " and for idle objects, which keep their place in the run queue for 1000 ms)\n");
    return 0;
}
