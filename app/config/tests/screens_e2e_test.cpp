// The image and network screens end to end: the real SDK against the simulated device; a
// value is read, changed on the screen, saved, and read back from the device.
#include <QLineEdit>
#include "E2EFixture.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"

namespace {

// Opens the network and image screens over the real SDK and a simulated device, changes a value,
// saves, and checks it twice: in the device's stored JSON and on a newly opened screen. Replies
// arrive asynchronously, so each step first waits for the reads, or for the saved screen to leave
// the navigation stack. The row() helper gives an empty text for a missing cell, so a comparison
// fails where a null dereference would crash.
class ScreensE2E : public ConfigScreensE2E {
protected:
    static QString row(NetworkSettingViewController* vc, int r) {
        NetworkSettingTableViewCell* c = vc->getCurrenCellWith(r);
        return c ? c->detailTF()->text() : QString();
    }
};

TEST_F(ScreensE2E, NetworkAddressReadChangedAndReadBack) {
    StartDevice([](simdevice::SimDevice& d) {
        d.SetConfig("NetWork.NetCommon", "{\"GateWay\":\"0x0100007F\",\"HostIP\":\"0x0100007F\",\"HttpPort\":80,"
                                         "\"Submask\":\"0x000000FF\",\"TCPPort\":34567,\"MaxBps\":0}");
        d.SetConfig("NetWork.NetDNS", "{\"Address\":\"0x0100007F\",\"SpareAddress\":\"0x0200007F\"}");
        d.SetConfig("NetWork.NetDHCP", "[{\"Enable\":true,\"Interface\":\"eth0\"}]");
    });
    QPointer<NetworkSettingViewController> vc =
        ConfigScreens::openNetworkSettings(nav.currentWidget(), QString::fromStdString(devId));
    ASSERT_TRUE(vc);
    // The three configurations are read separately, and the rows checked below draw on more than
    // one of them.
    ASSERT_TRUE(WaitFor([&] {
        return vc->wasRead("NetWork.NetCommon") && vc->wasRead("NetWork.NetDNS") && vc->wasRead("NetWork.NetDHCP");
    }));
    EXPECT_EQ(row(vc, 1), "127.0.0.1");
    EXPECT_EQ(row(vc, 2), "255.0.0.0");
    EXPECT_EQ(row(vc, 5), "127.0.0.2");
    EXPECT_TRUE(vc->autoGetSwitch()->isOn());

    vc->getCurrenCellWith(3)->detailTF()->setText("127.0.0.254");
    vc->autoGetSwitch()->setOn(false);
    vc->saveConfig();
    // A successful save closes the screen, possibly deleting it, so the null check comes before
    // nav is asked about the pointer.
    ASSERT_TRUE(WaitFor([&] { return vc.isNull() || !nav.contains(vc); }));
    const std::string common = device->GetConfig("NetWork.NetCommon");
    // The last octet, 254 or FE, lands in the highest byte. HostIP and TCPPort were not edited and
    // must keep their values.
    EXPECT_NE(common.find("\"GateWay\":\"0xFE00007F\""), std::string::npos) << common;
    EXPECT_NE(common.find("\"HostIP\":\"0x0100007F\""), std::string::npos) << common;
    EXPECT_NE(common.find("\"TCPPort\":34567"), std::string::npos) << common;

    QPointer<NetworkSettingViewController> again =
        ConfigScreens::openNetworkSettings(nav.currentWidget(), QString::fromStdString(devId));
    ASSERT_TRUE(WaitFor([&] { return again->wasRead("NetWork.NetCommon") && again->wasRead("NetWork.NetDHCP"); }));
    EXPECT_EQ(row(again, 3), "127.0.0.254");
    EXPECT_FALSE(again->autoGetSwitch()->isOn());
}

TEST_F(ScreensE2E, PictureFlipSavedAndReadBack) {
    StartDevice();
    QPointer<ImageSettingViewController> vc =
        ConfigScreens::openImageSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(WaitFor([&] { return vc->canSaved(); }));
    EXPECT_FALSE(vc->switchView()->isOn());
    vc->switchView()->click();
    vc->saveChange();
    // The device's copy is looked at only after the screen has gone, since the write may still be
    // under way before that.
    ASSERT_TRUE(WaitFor([&] { return vc.isNull() || !nav.contains(vc); }));
    const std::string cam = device->GetConfig("Camera.Param.[0]");
    // One switch sets both fields: after a single click, flip and mirror are each 0x00000001.
    EXPECT_NE(cam.find("\"PictureFlip\":\"0x00000001\""), std::string::npos) << cam;
    EXPECT_NE(cam.find("\"PictureMirror\":\"0x00000001\""), std::string::npos) << cam;

    ProgressHUD::instance().dismiss();
    QPointer<ImageSettingViewController> again =
        ConfigScreens::openImageSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(WaitFor([&] { return again->canSaved(); }));
    EXPECT_TRUE(again->switchView()->isOn());
    EXPECT_TRUE(again->isFlip());
}

} // namespace
