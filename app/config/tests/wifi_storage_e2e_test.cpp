// The Wi-Fi and storage screens end to end: the real SDK against the simulated device. A
// changed address and the disk-full choice are saved and read back; the SDK's log of the
// Wi-Fi read and write names the configuration but never holds its key.
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include "E2EFixture.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "testing/HudMessages.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"

namespace {

using WifiStorageE2E = ConfigScreensE2E;

TEST_F(WifiStorageE2E, WifiAddressSavedAndReadBackWithoutTheKeyInTheLog) {
    const QString logFile = home->path() + "/sdk.log";
    // Port 9 on loopback: nobody listens; the lines go to the file. The only test of the
    // binary that sets up the log client, so the file is this test's.
    Tesk_LogInit(0, "127.0.0.1", 9, QFile::encodeName(logFile).constData(), 2);
    StartDevice([](simdevice::SimDevice& d) {
        d.SetConfig("NetWork.Wifi", "{\"Auth\":\"WPA2\",\"Channel\":6,\"Enable\":false,\"EncrypType\":\"AES\","
                                    "\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x6401A8C0\",\"KeyType\":1,"
                                    "\"Keys\":\"planted-wifi-key-7731\",\"NetType\":\"Infra\",\"SSID\":\"home\","
                                    "\"Submask\":\"0x00FFFFFF\"}");
        d.SetConfig("NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}");
        d.SetConfig("NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"wlan0\"}]");
    });
    QPointer<WiFiSettingViewController> vc = ConfigScreens::openWifiSettings(nav.currentWidget(), QString::fromStdString(devId));
    ASSERT_TRUE(WaitFor([&] {
        return vc->wasRead("NetWork.Wifi") && vc->wasRead("NetWork.NetDNS") && vc->wasRead("NetWork.NetDHCP");
    }));
    EXPECT_EQ(vc->getCurrenCellWith(1)->detailTF()->text(), "192.168.1.100");
    vc->getCurrenCellWith(1)->detailTF()->setText("192.168.1.101");
    testwait::HudMessages hud;
    vc->saveConfig();
    ASSERT_TRUE(WaitFor([&] { return hud.said(ProgressHUD::Success); }, 30000, "the saved message")) << "said:\n" << hud.all();
    const std::string wifi = device->GetConfig("NetWork.Wifi");
    EXPECT_NE(wifi.find("\"HostIP\":\"0x6501A8C0\""), std::string::npos) << wifi;
    EXPECT_NE(wifi.find("\"Enable\":true"), std::string::npos) << wifi;
    EXPECT_NE(wifi.find("planted-wifi-key-7731"), std::string::npos); // carried back unchanged
    while (nav.depth() > 1) nav.pop();
    ProgressHUD::instance().dismiss();

    QPointer<WiFiSettingViewController> again = ConfigScreens::openWifiSettings(nav.currentWidget(), QString::fromStdString(devId));
    ASSERT_TRUE(WaitFor([&] { return again->wasRead("NetWork.Wifi"); }));
    EXPECT_EQ(again->getCurrenCellWith(1)->detailTF()->text(), "192.168.1.101");

    // The log holds the configuration's name, never its key.
    QByteArray log;
    WaitFor([&] {
        QFile f(logFile);
        if (f.open(QIODevice::ReadOnly)) log = f.readAll();
        return log.contains("NetWork.Wifi");
    }, 5000);
    EXPECT_TRUE(log.contains("NetWork.Wifi"));
    EXPECT_FALSE(log.contains("planted-wifi-key-7731"));
}

TEST_F(WifiStorageE2E, StopRecordSavedAndReadBack) {
    StartDevice();
    QPointer<StorageSettingViewController> vc = ConfigScreens::openStorageSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(WaitFor([&] { return vc->hasSaveDic() && vc->totalSpace() > 0; }));
    EXPECT_TRUE(vc->coverSwitch()->isOn());
    EXPECT_EQ(vc->totalSpace(), 0x4000);
    vc->coverSwitch()->click();
    vc->btnSaveClicked();
    ASSERT_TRUE(WaitFor([&] { return vc.isNull() || !nav.contains(vc); }));
    const std::string general = device->GetConfig("General.General");
    EXPECT_NE(general.find("\"OverWrite\":\"StopRecord\""), std::string::npos) << general;
    EXPECT_NE(general.find("\"MachineName\":\"SimDevice\""), std::string::npos) << general;
}

} // namespace
