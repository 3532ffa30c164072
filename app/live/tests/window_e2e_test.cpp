// End to end through the real SDK against the simulated device: a play window reaches the
// playing look, its time label follows the device once a second, a dropped link shows the
// disconnect text, and a snapshot lands in the picture list as a JPEG.
#include <gtest/gtest.h>
#include <QFile>
#include <QImageReader>
#include "BaseplayViewController.h"
#include "PlayWindowFisheye.h"
#include "DisplayView.h"
#include "SmallViews.h"
#include "VRGLViewController.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/GLViewWidget.h"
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
    // A window of channel 1 of the device, its sub-stream, shown; playStart's answer.
    int OpenWindow() {
        win = std::make_unique<BaseplayViewController>();
        win->resize(375, 300);
        win->setDeviceMac(QString::fromStdString(live.devId));
        win->setChannel(0);
        win->setStream(1);
        win->show();
        return win->playStart();
    }
    QTemporaryDir dir;
    LiveDevice live;
    std::unique_ptr<BaseplayViewController> win;
};

TEST_F(WindowE2E, PlaysShowsTimeSnapsAndReportsADroppedDevice) {
    EXPECT_GT(OpenWindow(), 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->Statues() == 2; }, 15000));
    DisplayView* v = win->playView();
    EXPECT_TRUE(v->image_View()->isHidden());
    EXPECT_TRUE(v->label_Disconnected()->isHidden());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !win->deviceTime().isEmpty(); }, 20000));
    const QString first = win->deviceTime();
    EXPECT_FALSE(v->activityView()->isAnimating());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->deviceTime() != first; }, 20000));
    EXPECT_GT(win->deviceTime(), first);

    MediaPlayerModel* m = win->getRealPlayModel();
    const QString shot = dir.path() + "/snap.jpg";
    TESK_MediaSnapImage(m->player(), shot.toUtf8().constData(), 0);
    const QString list = ZQPaths::pictureFilePath();
    // Listed off the GUI thread, then told.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] {
        return QFile::exists(list) && ProgressHUD::instance().text() == GUI::GUI_TS("Catch_image_success_ios");
    }, 20000));
    EXPECT_EQ(PlistFile::read(list).toList(), QVariantList{shot});
    EXPECT_EQ(QImageReader(shot).format(), "jpeg");
    EXPECT_FALSE(QImageReader(shot).read().isNull());

    ProgressHUD::instance().dismiss();
    live.device->DropLinks();
    const QString want = "Channel 1\n" + GUI::GUI_TS("EE_DVR_SUB_CONNECT_ERROR");
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return ProgressHUD::instance().text() == want; }, 10000))
        << ProgressHUD::instance().text().toStdString();
    EXPECT_EQ(win->Statues(), 0);
    EXPECT_FALSE(v->image_View()->isHidden());
    win->stopPlay();
}

// The device drops its links and is back before the GUI thread looks: the loss and the
// stream's return are handled in one turn, so the words are over before anyone can see them.
// The window still counts that it said so (what the main job's walk waits for).
TEST_F(WindowE2E, ALossAndReturnHandledInOneTurnIsStillSaid) {
    EXPECT_GT(OpenWindow(), 0);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->Statues() == 2; }, 15000));
    const char* lost = BaseplayViewController::kStateDisconnected;
    EXPECT_EQ(win->words().timesSaid(QLatin1String(lost)), 0);

    // The GUI thread is held back (nothing pumped) while the SDK logs in again, reopens the
    // stream and the device sends pictures on it.
    const simdevice::Counters before = live.device->GetCounters();
    live.device->DropLinks();
    ASSERT_TRUE(live.device->WaitFor([&](const simdevice::Counters& c) {
        return c.logins > before.logins && c.mediaStarts > before.mediaStarts;
    }, std::chrono::seconds(60)));
    const int framesBack = live.device->GetCounters().liveFramesSent;
    ASSERT_TRUE(live.device->WaitFor([&](const simdevice::Counters& c) { return c.liveFramesSent > framesBack + 10; },
                                     std::chrono::seconds(30)));
    // Then it catches up, one turn at a time, looked at after each as the main job's walk does.
    // Both the loss and the return were queued before the first turn: the words come and go
    // within it, so only their count tells that the window said them.
    bool sawWords = false;
    const bool said = LiveDevice::PumpUntil([&] {
        sawWords = sawWords || win->playStateKey() == QLatin1String(lost);
        return win->words().timesSaid(QLatin1String(lost)) > 0 && win->Statues() == 2;
    }, 20000);
    ASSERT_TRUE(said) << "times said " << win->words().timesSaid(QLatin1String(lost)) << ", state " << win->Statues();
    // The media link's loss and the device's each say it.
    EXPECT_LE(win->words().timesSaid(QLatin1String(lost)), 2);
    EXPECT_EQ(win->words().lastSaid(QLatin1String(lost)), GUI::GUI_TS(lost));
    EXPECT_EQ(win->playStateKey(), QString()) << "plays again, nothing over the picture";
    // And the pictures show again: the player that came back draws into the window's view.
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return win->playView()->videoSurface()->hasPicture(); }, 20000))
        << "the window stays empty after the device came back";
    if (!sawWords) std::printf("the loss came and went within one turn (the race this test makes)\n");
    win->stopPlay();
}

// A fisheye camera: its lens record turns the window into a VR window that draws the
// pictures, and the next window of that channel prepares the VR view before the stream says so.
TEST_F(WindowE2E, FisheyeStreamShowsTheVrViewAndIsRememberedForTheChannel) {
    live.Stop();
    ASSERT_TRUE(live.Start([](simdevice::Behaviour& b) { b.fisheyeLens = 1; }));
    const QString dev = QString::fromStdString(live.devId);
    EXPECT_GT(OpenWindow(), 0);
    EXPECT_EQ(win->Hardandsofts(), -1);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->softV() && win->Hardandsofts() == 4; }, 15000));
    VRGLViewController* vr = win->softV();
    EXPECT_TRUE(vr->isVisible());
    EXPECT_EQ(vr->VRType(), 0);  // lens type 1: a 360-degree lens
    ASSERT_TRUE(win->fisheye()->functionView());
    EXPECT_EQ(win->fisheye()->functionView()->height(), 72);
    // Decoded pictures reach the VR view and are drawn.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vr->inputBufferLength() > 0; }, 10000));
    EXPECT_EQ(vr->inputBufferLength(), size_t(320 * 176 * 3 / 2));
    ASSERT_TRUE(LiveDevice::PumpUntil([&] {
        const QImage img = vr->glView()->grabPicture();
        const QColor c = img.isNull() ? QColor(Qt::black) : img.pixelColor(img.width() / 2, img.height() / 2);
        return c.red() + c.green() + c.blue() > 60;
    }, 5000));
    EXPECT_EQ(FisheyeStore::fisheyeMode(dev + "20"), 0);
    win->stopPlay();
    win.reset();
    MediaPlayerModel::resetCacheForTests();

    OpenWindow();
    EXPECT_EQ(win->Hardandsofts(), 4);
    ASSERT_TRUE(win->softV());
    EXPECT_TRUE(win->softV()->isVisible());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return win->softV()->inputBufferLength() > 0; }, 10000));
    win->stopPlay();
}

} // namespace
