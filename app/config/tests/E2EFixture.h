#pragma once
// End-to-end fixture of the configuration screens: the real SDK through its C API, in local
// mode, against the simulated device on loopback. Results arrive through the main run loop,
// which the test pumps while it waits in real time (each wait bounded). The SDK starts once
// per suite: its shut-down waits out the P2P directory look-ups, which find nothing here.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "entry/ConfigScreens.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "simdevice/SimDevice.h"
#include "testing/SdkWaits.h"

class ConfigE2E : public ::testing::Test {
protected:
    struct Sink : ITeskSDKReceiver {
        void OnTeskSDKResult(MsgContent* m) override {
            if (m->id == TeskMsg::EMSG_SYS_ADD_DEVICE) added = m->param1;
        }
        int added = 1;
    };

    static void SetUpTestSuite() {
        home = new QTemporaryDir();
        SInitParam init;
        std::memset(&init, 0, sizeof init);
        init.appType = 4;
        TESK_Init(nullptr, &init, 0, nullptr, 0);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home->path().toUtf8().constData());
        TESK_SysInitLocalServer((home->path() + "/local.db").toUtf8().constData());
    }
    static void TearDownTestSuite() {
        Pump(50);
        TESK_UnInit(0);
        XMainLoop::RunPending();
        delete home;
        home = nullptr;
    }

    // A simulated device, added to the local device list with its credentials.
    void StartDevice(const std::function<void(simdevice::SimDevice&)>& prepare = nullptr) {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        if (prepare) prepare(*device);
        devId = "127.0.0.1:" + std::to_string(device->Port());
        sinkId = TESK_RegisterReceiver(&sink);
        SDBDeviceInfo r = DeviceRecord();
        sink.added = 1;
        ASSERT_EQ(TESK_SysAdd_Device(sinkId, &r, "", "", 0), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.added <= 0; }));
    }
    // The simulated device's record as the device list keeps it.
    SDBDeviceInfo DeviceRecord() const {
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.Devmac, sizeof r.Devmac, "%s", devId.c_str());
        std::snprintf(r.Devname, sizeof r.Devname, "sim");
        std::snprintf(r.devIP, sizeof r.devIP, "127.0.0.1");
        r.nPort = device->Port();
        std::snprintf(r.loginName, sizeof r.loginName, "admin");
        std::snprintf(r.loginPsw, sizeof r.loginPsw, "pw");
        return r;
    }
    void TearDown() override {
        Pump(20);
        if (sinkId) TESK_UnRegisterReceiver(sinkId);
        if (device) device->Stop();
    }
    // Runs the SDK's results and Qt's events for ms (not raised: work settles).
    static void Pump(int ms) { testwait::RunFor(ms); }
    // Generous, and raised on slow builds and busy machines (testing/Waits.h): a wait that ends
    // in time costs nothing more.
    static bool WaitFor(const std::function<bool()>& done, int ms = 30000, const char* what = nullptr) {
        return testwait::RunUntil(done, ms, what);
    }

    // The device's answer to one configuration read straight through the C API (the answer's
    // param1, -1 when none came in time, and its text).
    struct ConfigRead {
        int param1 = -1;
        std::string text;
    };
    ConfigRead ReadConfig(const char* name, int channel = -1, int ms = 30000) {
        struct Reader : ITeskSDKReceiver {
            void OnTeskSDKResult(MsgContent* m) override {
                if (m->id != TeskMsg::EMSG_DEV_GET_CONFIG_JSON) return;
                got.param1 = m->param1;
                if (m->pData) got.text = static_cast<const char*>(m->pData);
                done = true;
            }
            ConfigRead got;
            bool done = false;
        } r;
        const int id = TESK_RegisterReceiver(&r);
        if (TESK_DevGetConfigJson(id, devId.c_str(), name, 0, channel, 15000, 0) >= 0) WaitFor([&] { return r.done; }, ms);
        TESK_UnRegisterReceiver(id);
        return r.got;
    }

    static inline QTemporaryDir* home = nullptr;
    std::unique_ptr<simdevice::SimDevice> device;
    std::string devId;
    Sink sink;
    int sinkId = 0;
};

// Screens end to end: a navigation stack of a phone's size, emptied after each test.
class ConfigScreensE2E : public ConfigE2E {
protected:
    void SetUp() override {
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        nav.show();
    }
    void TearDown() override {
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgressHUD::instance().dismiss();
        ConfigE2E::TearDown();
    }
    NavigationStack nav;

    // The device's settings screens, each opened over a given screen for channel 1.
    struct SettingsScreen {
        const char* name;
        std::function<QWidget*(QWidget*)> open;
    };
    static std::vector<SettingsScreen> SettingsScreens(const QString& id) {
        return {
            {"image", [id](QWidget* from) { return (QWidget*)ConfigScreens::openImageSettings(from, id, 0); }},
            {"network", [id](QWidget* from) { return (QWidget*)ConfigScreens::openNetworkSettings(from, id); }},
            {"wifi", [id](QWidget* from) { return (QWidget*)ConfigScreens::openWifiSettings(from, id, 0); }},
            {"storage", [id](QWidget* from) { return (QWidget*)ConfigScreens::openStorageSettings(from, id, 0); }},
            {"record", [id](QWidget* from) { return (QWidget*)ConfigScreens::openRecordSettings(from, id, 0); }},
            {"alarm", [id](QWidget* from) { return (QWidget*)ConfigScreens::openAlarmSettings(from, id, 0, 1); }},
            {"encode", [id](QWidget* from) { return (QWidget*)ConfigScreens::openEncodeSettings(from, id, 0, 1); }},
        };
    }
};
