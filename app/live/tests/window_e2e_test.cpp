// End to end through the real SDK against the simulated device: a play window reaches the
// playing look, its time label follows the device once a second, a dropped link shows the
// disconnect text, and a snapshot lands in the picture list as a JPEG.
#include <gtest/gtest.h>
#include <QFile>
#include <QImageReader>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "SmallViews.h"
#include "TestHome.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;

class WindowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        ASSERT_TRUE(live.Start());
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    }
    void TearDown() override {
        win.reset();
        MediaPlayerModel::resetCacheForTests();
        live.Stop();
        ProgressHUD::instance().dismiss();
        AppPaths::setBase(QString());
    }
    QTemporaryDir dir;
    LiveDevice live;
    std::unique_ptr<BaseplayViewController> win;
};

TEST_F(WindowE2E, PlaysShowsTimeSnapsAndReportsADroppedDevice) {
    win = std::make_unique<BaseplayViewController>();
    win->resize(375, 300);
    win->setDeviceMac(QString::fromStdString(live.devId));
    win->setChannel(0);
    win->setStream(1);
    win->show();
    EXPECT_GT(win->playStart(), 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->Statues() == 2; }, 15000));
    DisplayView* v = win->playView();
    EXPECT_TRUE(v->image_View()->isHidden());
    EXPECT_TRUE(v->label_Disconnected()->isHidden());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !win->timeLab()->text().isEmpty(); }, 5000));
    const QString first = win->timeLab()->text();
    EXPECT_FALSE(v->activityView()->isAnimating());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->timeLab()->text() != first; }, 3000));
    EXPECT_GT(win->timeLab()->text(), first);

    MediaPlayerModel* m = win->getRealPlayModel();
    const QString shot = dir.path() + "/snap.jpg";
    TESK_MediaSnapImage(m->player(), shot.toUtf8().constData(), 0);
    const QString list = ZQPaths::pictureFilePath();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return QFile::exists(list); }, 5000));
    EXPECT_EQ(PlistFile::read(list).toList(), QVariantList{shot});
    EXPECT_EQ(QImageReader(shot).format(), "jpeg");
    EXPECT_FALSE(QImageReader(shot).read().isNull());

    ProgressHUD::instance().dismiss();
    live.device->DropLinks();
    const QString want = "Channel 1 " + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR");
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return ProgressHUD::instance().text() == want; }, 10000))
        << ProgressHUD::instance().text().toStdString();
    EXPECT_EQ(win->Statues(), 0);
    EXPECT_FALSE(v->image_View()->isHidden());
    win->stopPlay();
}

} // namespace
