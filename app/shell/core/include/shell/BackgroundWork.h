#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

// The application's one way to do work off the GUI thread: disk, network and D-Bus work runs on
// a small pool of worker threads, and its result is handed to a callback on the GUI thread
// while the context object still lives (a gone context drops the result, never calls into a
// deleted screen). The handoff goes through a std::mutex the GUI side takes, so it is plain to
// the race checker; the GUI thread is only woken through Qt's queue, with no data.
namespace BackgroundWork {

namespace detail {
struct Job {
    std::function<void()> work;     // on a worker
    std::function<void()> deliver;  // on the GUI thread, after work
    QPointer<QObject> ctx;
    bool hasCtx = false;
};
void Start(std::shared_ptr<Job> job);
}  // namespace detail

// Runs work off the GUI thread, then done(result) on the GUI thread while ctx lives.
template <class R>
void Run(QObject* ctx, std::function<R()> work, std::function<void(R)> done) {
    auto job = std::make_shared<detail::Job>();
    auto result = std::make_shared<R>();
    job->work = [result, work = std::move(work)] { *result = work(); };
    job->deliver = [result, done = std::move(done)] {
        if (done) done(std::move(*result));
    };
    job->ctx = ctx;
    job->hasCtx = ctx != nullptr;
    detail::Start(std::move(job));
}

// Work without a result; done (may be empty) runs on the GUI thread while ctx lives.
void Run(QObject* ctx, std::function<void()> work, std::function<void()> done = {});

// Blocks until every job started so far has run its work and queued its result for the GUI
// thread (the results are delivered by the next turn of the event loop). For tests and shut-down.
void WaitForIdle();

// Runs the results that are ready (the event loop does this by itself).
void DeliverReady();

}  // namespace BackgroundWork
