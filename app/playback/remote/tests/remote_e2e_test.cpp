// The remote playback screen end to end: the real SDK (through the C API) against the
// simulated device, whose recordings start at 10:00 today on channel 0.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include "RemoteDisplayView.h"
#include "RemoteViewController.h"
#include "shell/ProgressHUD.h"
#include "testing/LiveDevice.h"

namespace {

class RemoteE2ETest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dev.Start()); }
    void TearDown() override {
        vc.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
        ProgressHUD::instance().dismiss();
        dev.Stop();
    }
    testing_e2e::LiveDevice dev;
    std::unique_ptr<RemoteViewController> vc;
};

TEST_F(RemoteE2ETest, DeviceModePlaysTodaysRecordings) {
    vc = std::make_unique<RemoteViewController>();
    vc->setPlayModel(0);
    vc->setDevID(QString::fromStdString(dev.devId));
    vc->setChannelNum(0);
    vc->setTotalCNum(1);
    vc->resize(375, 667);
    vc->show();
    vc->loadViewIfNeeded();
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc->handle() != 0; }, 20000));
    int first = -1;
    for (int k = 0; k < vc->ruler()->array_Video().size(); k++)
        if (vc->ruler()->array_Video()[k].type != 0) {
            first = k;
            break;
        }
    EXPECT_EQ(first, 600);
    // Play information arrives: the placeholder goes and the ruler follows the play time.
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return !vc->pictureArea()->disPlayView()->placeholderShown(); }, 20000));
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc->ruler()->add() >= 600 * 60 && vc->ruler()->add() < 86400; }, 20000));
    // Pause and resume through the tool bar.
    vc->btnPauseClicked();
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return vc->pictureArea()->disPlayView()->placeholderShown(); }, 10000));
    vc->btnPauseClicked();
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return !vc->pictureArea()->disPlayView()->placeholderShown(); }, 10000));
}

}  // namespace
