#include "shell/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace BackgroundWork {

namespace {
// Enough for a few files copied while a picture list loads; the jobs are short and blocking.
constexpr int kMaxWorkers = 4;

struct Pool {
    std::mutex mu;
    std::condition_variable wake;  // workers: a job is queued
    std::condition_variable idle;  // WaitForIdle: nothing queued or running
    std::deque<std::shared_ptr<detail::Job>> queue;
    std::deque<std::shared_ptr<detail::Job>> ready;
    int workers = 0;
    int waiting = 0;
    int running = 0;
    bool wakePosted = false;
    // The application object exists and may be woken: cleared (under mu) as it is destroyed,
    // so a worker ending late never wakes an application that is going away.
    bool appAlive = false;
    bool hooked = false;
};

Pool& P() {
    // Never destroyed: the workers live as long as the process.
    static Pool* p = new Pool;
    return *p;
}

void AppGone() {
    Pool& p = P();
    std::lock_guard<std::mutex> lock(p.mu);
    p.appAlive = false;
    p.hooked = false;
}

void WakeGui(Pool& p) {
    // Called with p.mu held; one wake-up covers every result queued until it runs.
    if (p.wakePosted || !p.appAlive) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    p.wakePosted = true;
    QMetaObject::invokeMethod(app, [] { DeliverReady(); }, Qt::QueuedConnection);
}

void Worker() {
    Pool& p = P();
    std::unique_lock<std::mutex> lock(p.mu);
    for (;;) {
        ++p.waiting;
        p.wake.wait(lock, [&] { return !p.queue.empty(); });
        --p.waiting;
        std::shared_ptr<detail::Job> job = std::move(p.queue.front());
        p.queue.pop_front();
        ++p.running;
        lock.unlock();
        job->work();
        job->work = nullptr;
        lock.lock();
        --p.running;
        p.ready.push_back(std::move(job));
        WakeGui(p);
        if (p.queue.empty() && p.running == 0) p.idle.notify_all();
    }
}
}  // namespace

namespace detail {
void Start(std::shared_ptr<Job> job) {
    Pool& p = P();
    std::lock_guard<std::mutex> lock(p.mu);
    if (!p.hooked && QCoreApplication::instance()) {
        p.hooked = true;
        p.appAlive = true;
        qAddPostRoutine(AppGone);
    }
    p.queue.push_back(std::move(job));
    if (p.waiting == 0 && p.workers < kMaxWorkers) {
        ++p.workers;
        std::thread(Worker).detach();
    }
    p.wake.notify_one();
}
}  // namespace detail

void Run(QObject* ctx, std::function<void()> work, std::function<void()> done) {
    auto job = std::make_shared<detail::Job>();
    job->work = std::move(work);
    job->deliver = std::move(done);
    job->ctx = ctx;
    job->hasCtx = ctx != nullptr;
    detail::Start(std::move(job));
}

void WaitForIdle() {
    Pool& p = P();
    std::unique_lock<std::mutex> lock(p.mu);
    p.idle.wait(lock, [&] { return p.queue.empty() && p.running == 0; });
}

void DeliverReady() {
    Pool& p = P();
    std::deque<std::shared_ptr<detail::Job>> ready;
    {
        std::lock_guard<std::mutex> lock(p.mu);
        ready.swap(p.ready);
        p.wakePosted = false;
    }
    for (auto& job : ready) {
        if (job->hasCtx && !job->ctx) continue;  // the screen is gone
        if (job->deliver) job->deliver();
    }
}

}  // namespace BackgroundWork
