/*
 * Runs a real CDataCenter with Recorder objects in place of device sessions, so a test sees what
 * the manager sends. SetUp fills the settings and the session factory before Create and then
 * drains the queue; TearDown destroys the manager and drains again before it takes the factory and
 * the UI hook away. Settings, factory and hook are process-wide, so two of these fixtures must not
 * be alive at once.
 */
#pragma once
#include <cstring>
#include <string>
#include "DeviceTestUtil.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "device/DeviceDefs.h"
#include "netsdk/CNetServer.h"

namespace devtest {

// Sessions made by the manager in these tests: recorders, so that tests see what the
// manager sends them.
inline int RecorderSession(const char*, int) { return (new Recorder())->GetHandle(); }

// Stays null when the callback isn't run or when the handle belongs to an object that is no
// Recorder.
inline Recorder* RecorderOf(int handle) {
    Recorder* r = nullptr;
    XBASIC::CallByHandle(handle, 0, [&](XBASIC::CMSGObject* o) {
        r = dynamic_cast<Recorder*>(o);
        return 0;
    });
    return r;
}

inline SDBDeviceInfo Record(const char* id, const char* name = nullptr, const char* user = "admin",
                            const char* pwd = "", int port = 0) {
    SDBDeviceInfo r;
    // The copies below stop one byte short of each field, so this zeroing is what terminates a
    // text that gets cut.
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.Devmac, id, sizeof(r.Devmac) - 1);
    std::strncpy(r.Devname, name ? name : id, sizeof(r.Devname) - 1);
    std::strncpy(r.loginName, user, sizeof(r.loginName) - 1);
    std::strncpy(r.loginPsw, pwd, sizeof(r.loginPsw) - 1);
    r.nPort = port;
    return r;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDeviceSettings::Instance().ResetDefaults();
        CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
        CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false; // the P2P start stays off the network
        MNetSDK::SetP2PServerSettings(p2p);
        CDataCenter::SetSessionFactory(&RecorderSession);
        UIRecorder::Get().Install();
        // A failure here leaves SetUp at once: the test body is skipped, TearDown still runs, and
        // h stays -1.
        ASSERT_EQ(CDataCenter::Create(nullptr, nullptr, 0, "", nullptr, 0), 0);
        dc = CDataCenter::Instance();
        ASSERT_NE(dc, nullptr);
        h = dc->GetHandle();
        XBASIC::RunUntilIdle();
    }
    void TearDown() override {
        CDataCenter::Destroy();
        XBASIC::RunUntilIdle();
        CDataCenter::SetSessionFactory(nullptr);
        XBASIC::SetUIResultHook(nullptr);
    }
    void SetConfigPath(const std::string& p) {
        XBASIC::SetStrAttr(h, ETESK_ATTR_CONFIG_PATH, p.c_str());
        XBASIC::RunUntilIdle();
    }
    std::vector<Got> UI(int id) { return UIRecorder::Get().Of(id); }

    VirtualRuntime rt;
    TempDir dir;
    CDataCenter* dc = nullptr;
    int h = -1;
};

} // namespace devtest
