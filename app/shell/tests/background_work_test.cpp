// The background-work helper: work runs off the GUI thread, its result comes back on the GUI
// thread, and a screen that is gone gets nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>
#include <set>

#include "shell/BackgroundWork.h"

namespace {

// Turns the event loop until cond holds (the results arrive through it).
template <class F>
bool Until(F cond) {
    for (int i = 0; i < 2000 && !cond(); ++i) {
        BackgroundWork::WaitForIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return cond();
}

TEST(BackgroundWork, WorkRunsOffTheGuiThreadAndItsResultComesBackOnIt) {
    QObject ctx;
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    int got = 0;
    BackgroundWork::Run<int>(
        &ctx,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int r) {
            doneThread = QThread::currentThread();
            got = r;
        });
    ASSERT_TRUE(Until([&] { return got != 0; }));
    EXPECT_EQ(got, 42);
    EXPECT_NE(workThread, qApp->thread());
    EXPECT_EQ(doneThread, qApp->thread());
}

TEST(BackgroundWork, ResultIsDroppedWhenTheContextIsGone) {
    auto ctx = std::make_unique<QObject>();
    std::atomic<bool> worked{false};
    bool delivered = false;
    BackgroundWork::Run(ctx.get(), [&] { worked = true; }, [&] { delivered = true; });
    BackgroundWork::WaitForIdle();
    ctx.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(worked);
    EXPECT_FALSE(delivered);
}

TEST(BackgroundWork, ManyJobsAllDeliverOnceWhileTheGuiThreadStaysFree) {
    QObject ctx;
    std::set<int> got;
    int calls = 0;
    for (int i = 0; i < 40; ++i)
        BackgroundWork::Run<int>(
            &ctx,
            [i] {
                QThread::msleep(2);  // a slow disk
                return i;
            },
            [&](int r) {
                got.insert(r);
                ++calls;
            });
    ASSERT_TRUE(Until([&] { return calls == 40; }));
    EXPECT_EQ(got.size(), 40u);
    // Work without a context and without a callback just runs.
    std::atomic<int> plain{0};
    BackgroundWork::Run(nullptr, [&] { ++plain; });
    BackgroundWork::WaitForIdle();
    EXPECT_EQ(plain, 1);
}

}  // namespace
