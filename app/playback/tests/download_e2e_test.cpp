// The download screen's file list end to end: the real SDK against the simulated device,
// whose recordings of today are channel 0's.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <ctime>
#include "playback/DownLoadViewController.h"
#include "playback/ChoiseTimeView.h"
#include "playback/DownloadQueue.h"
#include "playback/NewFileTableViewCell.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"
#include <QFile>
#include "shell/AppPaths.h"
#include "testing/LiveDevice.h"
#include "playback/TimeTableCell.h"
#include "VideoPackets.h"
#include "shell/TableView.h"

namespace {

TEST(DownloadE2ETest, ListsTodaysRecordingsWithTheirSizes) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    testing_e2e::LiveDevice dev;
    ASSERT_TRUE(dev.Start());
    const auto recs = dev.device->Recordings();
    ASSERT_FALSE(recs.empty());
    {
        DownLoadViewController vc;
        vc.setDeviceMac(QString::fromStdString(dev.devId));
        vc.setChannelNum(0);
        vc.resize(375, 667);
        vc.show();
        vc.loadViewIfNeeded();
        // The rows show once the recording index has been read (off the GUI thread).
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
            [&] { return vc.fileArray().size() >= int(recs.size()) && vc.fileTableView()->cellForRow(0); }, 15000));
        ASSERT_EQ(vc.fileArray().size(), int(recs.size()));
        for (size_t i = 0; i < recs.size(); ++i) {
            const RecordInfo& r = vc.fileArray()[int(i)];
            EXPECT_EQ(r.fileName.toStdString(), recs[i].fileName);
            // "FileLength" as the device gives it, in KB; the row shows it / 1024 as megabytes.
            EXPECT_EQ(r.fileSize, int64_t((recs[i].bytes + 1023) / 1024)) << i;
            struct tm b {};
            time_t t = recs[i].begin;
            localtime_r(&t, &b);
            EXPECT_EQ(r.timeBegin.hour, b.tm_hour);
            EXPECT_EQ(r.timeBegin.minute, b.tm_min);
            EXPECT_EQ(r.timeBegin.second, b.tm_sec);
        }
        EXPECT_TRUE(vc.fileTableView()->isVisible());
        auto* row = qobject_cast<NewFileTableViewCell*>(vc.fileTableView()->cellForRow(0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->fileSize()->text(), QString::asprintf("%.1fM", double((recs[0].bytes + 1023) / 1024) / 1024.0));
        EXPECT_TRUE(row->fileSize()->text().startsWith(QStringLiteral("0."))) << "a 4-second clip is well under 1 MB";
    }
    dev.Stop();
    AppPaths::setBase(QString());
}

// A whole recording and a one-minute span are downloaded one after the other into the
// recordings folder and listed once each in the recording index.
TEST(DownloadE2ETest, FileAndSpanLandInTheRecordingIndex) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    testing_e2e::LiveDevice dev;
    ASSERT_TRUE(dev.Start());
    const auto recs = dev.device->Recordings();
    ASSERT_FALSE(recs.empty());
    auto index = [] {
        QStringList out;
        for (const QVariant& v : PlistFile::read(ZQPaths::movieFilePath()).toList()) out << v.toString();
        return out;
    };
    auto isMp4 = [](const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray head = f.read(12);
        return head.size() == 12 && head.mid(4, 4) == "ftyp";
    };
    {
        DownLoadViewController vc;
        vc.setDeviceMac(QString::fromStdString(dev.devId));
        vc.setChannelNum(0);
        vc.resize(375, 667);
        vc.show();
        vc.loadViewIfNeeded();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
            [&] { return !vc.fileArray().isEmpty() && vc.fileTableView()->cellForRow(0); }, 15000));
        auto* row = qobject_cast<NewFileTableViewCell*>(vc.fileTableView()->cellForRow(0));
        ASSERT_NE(row, nullptr);
        row->progressView()->tap();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return index().size() == 1; }, 30000))
            << ProgressHUD::instance().text().toStdString();
        EXPECT_EQ(vc.fileArray()[0].state, RecordInfo::Downloaded);
        EXPECT_TRUE(isMp4(index()[0])) << index()[0].toStdString();
        // The span 10:00:00 .. 10:01:00 of today.
        vc.selectedTimeListAction();
        ASSERT_NE(vc.timeTab()->choiseTimeView(), nullptr);
        vc.timeTab()->choiseTimeView()->firstLabel()->setText(QStringLiteral("10:00:00"));
        vc.timeTab()->choiseTimeView()->secondLabel()->setText(QStringLiteral("10:01:00"));
        vc.timeTab()->downloadByTime();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return index().size() == 2; }, 60000))
            << ProgressHUD::instance().text().toStdString();
        EXPECT_TRUE(vc.queue()->timeDownloadList().isEmpty());
        EXPECT_TRUE(index()[1].endsWith(QStringLiteral(" 10:00:00.mp4"))) << index()[1].toStdString();
        EXPECT_TRUE(isMp4(index()[1]));
        EXPECT_NE(index()[0], index()[1]);
    }
    dev.Stop();
    AppPaths::setBase(QString());
}

// A span over the three recordings of the simulated device (10:00:00, 10:01:04 and 10:02:08,
// four seconds each, 25 frames a second, a key frame every two seconds) after the middle one
// was downloaded on its own (so the file list leaves it out): the span comes as one file holding
// every frame of the span once. Opened on the Time tab, the span offered is the day's last
// recording in the list.
TEST(DownloadE2ETest, SpanOverThreeRecordingsWithOneDownloadedKeepsEverySecondOnce) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    testing_e2e::LiveDevice dev;
    ASSERT_TRUE(dev.Start());
    const auto recs = dev.device->Recordings();
    ASSERT_EQ(recs.size(), 3u);
    auto index = [] {
        QStringList out;
        for (const QVariant& v : PlistFile::read(ZQPaths::movieFilePath()).toList()) out << v.toString();
        return out;
    };
    auto open = [&](DownLoadViewController& vc) {
        vc.setDeviceMac(QString::fromStdString(dev.devId));
        vc.setChannelNum(0);
        vc.resize(375, 667);
        vc.show();
        vc.loadViewIfNeeded();
    };
    {
        DownLoadViewController vc;
        open(vc);
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
            [&] { return vc.fileArray().size() == 3 && vc.fileTableView()->cellForRow(1); }, 15000));
        qobject_cast<NewFileTableViewCell*>(vc.fileTableView()->cellForRow(1))->progressView()->tap();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return index().size() == 1; }, 30000))
            << ProgressHUD::instance().text().toStdString();
        ASSERT_TRUE(index()[0].endsWith(QStringLiteral(" 10:01:04.mp4"))) << index()[0].toStdString();
    }
    {
        DownLoadViewController vc;
        open(vc);
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc.fileArray().size() == 2; }, 15000));
        vc.selectedTimeListAction();
        ASSERT_NE(vc.timeTab()->choiseTimeView(), nullptr);
        EXPECT_EQ(vc.timeTab()->choiseTimeView()->firstLabel()->text(), QStringLiteral("10:02:08"));
        EXPECT_EQ(vc.timeTab()->choiseTimeView()->secondLabel()->text(), QStringLiteral("10:02:12"));
        vc.timeTab()->choiseTimeView()->firstLabel()->setText(QStringLiteral("10:00:02"));
        vc.timeTab()->choiseTimeView()->secondLabel()->setText(QStringLiteral("10:02:10"));
        vc.timeTab()->downloadByTime();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc.queue()->timeDownloadList().size() == 1; }, 15000))
            << ProgressHUD::instance().text().toStdString();
        TableView* table = vc.findChild<TableView*>(QStringLiteral("timeTableView"));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->isVisible());
        EXPECT_EQ(table->model()->rowCount(), 1);
        ASSERT_TRUE(qobject_cast<TimeTableCell*>(table->cellForRow(0)));
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return index().size() == 2; }, 60000))
            << ProgressHUD::instance().text().toStdString();
        EXPECT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc.queue()->timeDownloadList().isEmpty(); }, 5000));
        EXPECT_EQ(index().size(), 2) << "one file for the span";
        ASSERT_TRUE(index()[1].endsWith(QStringLiteral(" 10:00:02.mp4"))) << index()[1].toStdString();
        // 10:00:02-10:00:04 of the first (50 frames), all of the second (100), 10:02:08-10:02:10
        // of the third (50): each once.
        const int fps = recs[0].frames / 4;
        EXPECT_EQ(VideoPackets(index()[1].toStdString()), 2 * fps + recs[1].frames + 2 * fps);
    }
    dev.Stop();
    AppPaths::setBase(QString());
}

}  // namespace
