// The galleries' index files: saves from many windows and workers at once keep every entry,
// in the order each saver gave them, and a damaged index is set aside, not lost.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "shell/BackgroundWork.h"
#include "shell/MediaIndex.h"
#include "shell/PlistFile.h"

namespace {

// Each test has its own temporary folder, so the index starts out missing. The tests that append
// straight away also show that append() creates the Photo folder.
class MediaIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString index() const { return dir.path() + "/Photo/picture.plist"; }
    // The order matters: first the workers finish, then their reports are delivered on this
    // thread, then events posted meanwhile are handled. Reports may be checked only after this.
    static void settle() {
        BackgroundWork::WaitForIdle();
        BackgroundWork::DeliverReady();
        QCoreApplication::processEvents();
    }
};

TEST_F(MediaIndexTest, SavesFromManyThreadsKeepEveryEntryInEachThreadsOrder) {
    constexpr int kThreads = 6, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Overlapping saves could start from the same old list, and the last writer would then
            // drop the other's entry; the total of 6 * 25 = 150 below would show it. A failed
            // ASSERT leaves just this lambda, so the other threads carry on.
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(MediaIndex::append(index(), {QString("t%1/%2.jpg").arg(t).arg(i)}));
        });
    for (auto& th : threads) th.join();
    const QStringList got = MediaIndex::read(index());
    ASSERT_EQ(got.size(), kThreads * kEach);
    for (int t = 0; t < kThreads; ++t) {
        // Threads may mix in any way, but within one thread the numbers must climb without a gap.
        // The check after the loop catches entries missing at the end, which the loop cannot see.
        int next = 0;
        for (const QString& e : got)
            if (e.startsWith(QString("t%1/").arg(t))) {
                EXPECT_EQ(e, QString("t%1/%2.jpg").arg(t).arg(next++));
            }
        EXPECT_EQ(next, kEach);
    }
}

TEST_F(MediaIndexTest, LaterSavesFromTheGuiThreadArriveInOrderAndReport) {
    QObject ctx;
    std::vector<bool> reports;
    QStringList want;
    for (int i = 0; i < 40; ++i) {
        want << QString("/p/%1.jpg").arg(i);
        MediaIndex::appendLater(&ctx, index(), want.back(), [&](bool ok) { reports.push_back(ok); });
        // Saves meanwhile from a worker (another window's) are kept too.
        if (i % 10 == 0) MediaIndex::append(index(), {QString("/other/%1.jpg").arg(i)});
    }
    // The callback writes to the local vector reports, so everything has to be delivered before
    // the test reads it or returns.
    settle();
    EXPECT_EQ(reports, std::vector<bool>(40, true));
    QStringList mine;
    for (const QString& e : MediaIndex::read(index()))
        if (e.startsWith("/p/")) mine << e;
    EXPECT_EQ(mine, want);
    // 40 queued entries plus the 4 direct ones, at i = 0, 10, 20 and 30.
    EXPECT_EQ(MediaIndex::read(index()).size(), 44);
}

TEST_F(MediaIndexTest, AGoneScreenGetsNoReportButTheEntryIsSaved) {
    auto ctx = std::make_unique<QObject>();
    bool reported = false;
    MediaIndex::appendLater(ctx.get(), index(), "/p/a.jpg", [&](bool) { reported = true; });
    // The write is finished before the context dies, so what is tested is a report that is due but
    // whose receiver has gone before delivery.
    BackgroundWork::WaitForIdle();
    ctx.reset();
    settle();
    EXPECT_FALSE(reported);
    EXPECT_EQ(MediaIndex::read(index()), QStringList{"/p/a.jpg"});
}

TEST_F(MediaIndexTest, DamagedIndexIsSetAsideAndTheNewEntryKept) {
    ASSERT_TRUE(PlistFile::MakePath(dir.path() + "/Photo"));
    // Three kinds of damage: a list cut short, bytes that are no plist, and a sound plist whose
    // root is a dictionary. The second needs its length of 9 spelled out, as it begins with a zero
    // byte that would otherwise end the string.
    for (const QByteArray& damage : {QByteArray("<?xml version=\"1.0\"?><plist><arr"), QByteArray("\x00\x01garbage", 9),
                                     PlistFile::serialize(QVariantMap{{"not", "a list"}})}) {
        // Without this, a copy set aside in the round before could stand in for the one expected
        // now.
        QFile::remove(index() + ".damaged");
        ASSERT_TRUE(PlistFile::WriteFileAtomic(index(), damage));
        ASSERT_TRUE(MediaIndex::append(index(), {"/p/new.jpg"}));
        EXPECT_EQ(MediaIndex::read(index()), QStringList{"/p/new.jpg"});
        QFile aside(index() + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damage);
    }
}

TEST_F(MediaIndexTest, UpdateRemovesWithoutLosingOthersAndAnUnwritableIndexSaysSo) {
    ASSERT_TRUE(MediaIndex::append(index(), {"a", "b", "c"}));
    ASSERT_TRUE(MediaIndex::update(index(), [](const QStringList& l) {
        QStringList r = l;
        r.removeAll("b");
        return r;
    }));
    EXPECT_EQ(MediaIndex::read(index()), (QStringList{"a", "c"}));
    // The index's folder is a file: nothing can be written there.
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(MediaIndex::append(dir.path() + "/blocked/picture.plist", {"x"}));
    QObject ctx;
    // -1 means that no report came, so the 0 expected below shows both that the callback ran and
    // that it was given false.
    int report = -1;
    MediaIndex::appendLater(&ctx, dir.path() + "/blocked/picture.plist", "y", [&](bool ok) { report = ok; });
    settle();
    EXPECT_EQ(report, 0);
}

}  // namespace
