// The download screen's file list end to end: the real SDK against the simulated device,
// whose recordings of today are channel 0's.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <ctime>
#include "playback/DownLoadViewController.h"
#include "playback/NewFileTableViewCell.h"
#include "shell/AppPaths.h"
#include "testing/LiveDevice.h"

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
        ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
            [&] { return vc.fileArray().size() >= int(recs.size()); }, 15000));
        ASSERT_EQ(vc.fileArray().size(), int(recs.size()));
        for (size_t i = 0; i < recs.size(); ++i) {
            const RecordInfo& r = vc.fileArray()[int(i)];
            EXPECT_EQ(r.fileName.toStdString(), recs[i].fileName);
            // "FileLength" as the device gives it; the row shows it / 1024 as megabytes.
            EXPECT_EQ(r.fileSize, int64_t(recs[i].bytes)) << i;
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
        EXPECT_EQ(row->fileSize()->text(), QString::asprintf("%.1fM", double(recs[0].bytes) / 1024.0));
    }
    dev.Stop();
    AppPaths::setBase(QString());
}

}  // namespace
