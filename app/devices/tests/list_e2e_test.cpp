// End to end: the device list on the real SDK, logged in to the simulated cloud whose account
// lists two simulated devices by serial number, one of them stopped, and one by address. The
// cloud's status servers report what they would see: the running device online, the stopped
// one not. The device by address is online while it runs and turns offline, with no tap, once
// it is stopped while the list is shown (the list's own timer on the manual clock).
#include <gtest/gtest.h>
#include "DevicesEndToEnd.h"
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "cloudsim/CloudSim.h"
#include "list/DeviceListViewController.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"
#include "simdevice/SimDevice.h"

namespace {

const char* kRunning = "a1b2c3d4e5f60001";
const char* kStopped = "a1b2c3d4e5f60002";

// What the login screen does with the login's answer: the device list arrives as the
// notification, posted while the answer is handled.
class LoginReceiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id != 5000) return;
        result = m->param1;
        if (m->param1 >= 0) GUI::SendMessag(QLatin1String(Notify::DevListUpdate), m->pData, m->param1);
    }
    int result = 1;
};

cloudsim::Device Listed(const char* mac, const char* name, uint16_t port) {
    cloudsim::Device d;
    d.mac = mac;
    d.text = {{"name", name},        {"username", "admin"}, {"password", "pw"},
              {"ip", "127.0.0.1"},   {"port", std::to_string(port)}, {"type", "1"}};
    return d;
}

} // namespace

TEST(DeviceListEndToEnd, TwoListedDevicesOneStopped) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();

    cloudsim::CloudSim sim;
    ASSERT_EQ(sim.Start(), 0);
    simdevice::Options o;
    o.password = "pw";
    simdevice::SimDevice running(o), stopped(o), byAddress(o);
    ASSERT_EQ(running.Start(), 0);
    ASSERT_EQ(stopped.Start(), 0);
    ASSERT_EQ(byAddress.Start(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(byAddress.Port());
    const uint16_t stoppedPort = stopped.Port();
    stopped.Stop();

    cloudsim::Account a;
    a.user = "alice@example.com";
    a.password = "secret-1";
    a.userId = "u1";
    a.devices = {Listed(kRunning, "Porch", running.Port()), Listed(kStopped, "Cellar", stoppedPort),
                 Listed(address.c_str(), "Shed", byAddress.Port())};
    sim.AddAccount(a);

    // The SDK's settings files: the cloud at the simulator, no waits at shut-down.
    const std::string cloudConf = home.filePath("cloud.conf").toStdString();
    {
        std::ofstream f(cloudConf);
        f << "CaFile=" << sim.CaFile() << "\n"
          << "Scheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:" << sim.HttpsPort() << "\n";
        for (const char* road : {"P2P", "TPS", "DSS", "CSS", "RPS", "IDR"}) {
            uint16_t port = sim.AddListener(std::string("status:") + road);
            f << "Server.STATUS_" << road << "=127.0.0.1:" << port << "\n";
            sim.SetStatusReply(road, kRunning, "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\"");
        }
        f << "Server.CFG_SERVER=127.0.0.1:" << sim.AddListener("cfg") << "\n";
    }
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_CLOUD_CONF", cloudConf.c_str(), 1);
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);

    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    ASSERT_EQ(TESK_SysInitServer("127.0.0.1", 15010), 0);
    ManualTimerHost screenTimers;
    SetTimerHost(&screenTimers);
    {
        DeviceListViewController list;
        list.loadViewIfNeeded();
        LoginReceiver login;
        int id = TESK_RegisterReceiver(&login);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "alice@example.com", "secret-1", 1), 0);
        EXPECT_TRUE(devicese2e::RunUntil([&] { return login.result != 1; }, 15000));
        EXPECT_EQ(login.result, 3);  // the devices listed
        ASSERT_EQ(list.deviceListArr.size(), 3);
        auto state = [&](const char* dev) {
            auto row = list.GetTableItemInfoBySN(QString::fromLatin1(dev));
            return row ? row->devInfo->state() : -1;
        };
        EXPECT_TRUE(devicese2e::RunUntil(
            [&] { return state(kRunning) != 0 && state(kStopped) != 0 && state(address.c_str()) != 0; }, 15000));
        EXPECT_EQ(state(kRunning), NSDeviceInfo::StateOnline);
        EXPECT_EQ(state(kStopped), NSDeviceInfo::StateOffline);
        auto* porch = qobject_cast<DeviceListTableViewCell*>(list.deviceListTV()->cellForRow(0));
        auto* cellar = qobject_cast<DeviceListTableViewCell*>(list.deviceListTV()->cellForRow(1));
        ASSERT_TRUE(porch && cellar);
        // Devices at one address: each row names its port after its name.
        EXPECT_TRUE(porch->deviceNameLb()->text().startsWith(QStringLiteral("Porch (127.0.0.1:")))
            << porch->deviceNameLb()->text().toStdString();
        EXPECT_EQ(Images::shownName(porch->leftImageView()), QStringLiteral("device_ipc_Online.png"));
        EXPECT_EQ(Images::shownName(cellar->leftImageView()), QStringLiteral("device_ipc_Off_line.png"));
        EXPECT_EQ(state(address.c_str()), NSDeviceInfo::StateOnline);
        // Stopped while the list is shown: the next checks find it gone. (A check within 3 s
        // of the last reuses its answer, so the list's timer goes on ticking until one asks.)
        byAddress.Stop();
        auto lastTick = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        EXPECT_TRUE(devicese2e::RunUntil(
            [&] {
                if (state(address.c_str()) == NSDeviceInfo::StateOffline) return true;
                // One tick of the list's timer per half second of the SDK's running.
                if (std::chrono::steady_clock::now() - lastTick >= std::chrono::milliseconds(500)) {
                    lastTick = std::chrono::steady_clock::now();
                    screenTimers.advance(DeviceListViewController::kAddressCheckMs);
                }
                return false;
            },
            15000));
        auto* shed = qobject_cast<DeviceListTableViewCell*>(list.deviceListTV()->cellForRow(2));
        ASSERT_TRUE(shed);
        EXPECT_EQ(Images::shownName(shed->leftImageView()), QStringLiteral("device_ipc_Off_line.png"));
        TESK_UnRegisterReceiver(id);
    }
    SetTimerHost(nullptr);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    running.Stop();
    AppState::instance().reset();
    AppPaths::setBase(QString());
}
