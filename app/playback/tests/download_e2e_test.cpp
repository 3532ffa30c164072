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
// four seconds each): one row and one file per recording, and every recording's frames
// arrive (progress comes once a second: the queue test checks the row shows it). Opened on the Time tab, the span offered is the day's
// last recording.
TEST(DownloadE2ETest, SpanOverThreeRecordingsGivesEveryRecording) {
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
    {
        DownLoadViewController vc;
        vc.setDeviceMac(QString::fromStdString(dev.devId));
        vc.setChannelNum(0);
        vc.resize(375, 667);
        vc.show();
        vc.loadViewIfNeeded();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc.fileArray().size() == 3; }, 15000));
        vc.selectedTimeListAction();
        ASSERT_NE(vc.timeTab()->choiseTimeView(), nullptr);
        EXPECT_EQ(vc.timeTab()->choiseTimeView()->firstLabel()->text(), QStringLiteral("10:02:08"));
        EXPECT_EQ(vc.timeTab()->choiseTimeView()->secondLabel()->text(), QStringLiteral("10:02:12"));
        vc.timeTab()->choiseTimeView()->firstLabel()->setText(QStringLiteral("09:59:30"));
        vc.timeTab()->choiseTimeView()->secondLabel()->setText(QStringLiteral("10:02:30"));
        vc.timeTab()->downloadByTime();
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc.queue()->timeDownloadList().size() == 3; }, 15000))
            << ProgressHUD::instance().text().toStdString();
        TableView* table = vc.findChild<TableView*>(QStringLiteral("timeTableView"));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->isVisible());
        EXPECT_GT(table->height(), 0);
        EXPECT_EQ(table->model()->rowCount(), 3);
        ASSERT_TRUE(qobject_cast<TimeTableCell*>(table->cellForRow(0)));
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return index().size() == 3; }, 60000))
            << ProgressHUD::instance().text().toStdString();
        EXPECT_TRUE(vc.queue()->timeDownloadList().isEmpty());
        const char* names[3] = {" 10:00:00.mp4", " 10:01:04.mp4", " 10:02:08.mp4"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(index()[i].endsWith(QLatin1String(names[i]))) << index()[i].toStdString();
            // Each file holds its recording, not the first one's again.
            const int packets = VideoPackets(index()[i].toStdString());
            EXPECT_GE(packets, recs[size_t(i)].frames * 9 / 10) << index()[i].toStdString();
        }
    }
    dev.Stop();
    AppPaths::setBase(QString());
}

}  // namespace
