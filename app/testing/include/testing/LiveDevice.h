#pragma once
// End-to-end fixture of the screen areas: the real SDK (through the public C API only) in a
// private folder, in local login mode, with the simulated device added by address. The test
// links teskapi and simdevice. Results reach the GUI thread through the main run loop, which
// Pump() drives together with Qt's events.
#include <QCoreApplication>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "simdevice/SimDevice.h"
#include "testing/Waits.h"

namespace testing_e2e {

class LiveDevice : public ITeskSDKReceiver {
public:
    // Starts the device and the SDK and logs in locally; false on any failure.
    bool Start(std::function<void(simdevice::Behaviour&)> behaviour = nullptr) {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.channels = channels;
        if (recordingSeconds > 0) o.recordingSeconds = recordingSeconds;
        if (recordings > 0) o.recordings = recordings;
        if (recordingsStart > 0) o.recordingsStart = recordingsStart;
        device = std::make_unique<simdevice::SimDevice>(o);
        if (device->Start() != 0) return false;
        if (behaviour) device->UpdateBehaviour(behaviour);
        devId = "127.0.0.1:" + std::to_string(device->Port());
        std::string tmpl = "/tmp/tesk_e2e_XXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        folder = tmpl;
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        std::strcpy(init.language, "en");
        if (TESK_Init(nullptr, &init, 0, nullptr, 0) != 0) return false;
        started = true;
        receiver = TESK_RegisterReceiver(this);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (folder + "/APPConfigs").c_str());
        TESK_SysInitLocalServer((folder + "/LocalDB.db").c_str());
        SDBDeviceInfo rec;
        std::memset(&rec, 0, sizeof(rec));
        std::snprintf(rec.Devmac, sizeof(rec.Devmac), "%s", devId.c_str());
        std::snprintf(rec.Devname, sizeof(rec.Devname), "%s", "sim");
        std::snprintf(rec.devIP, sizeof(rec.devIP), "%s", "127.0.0.1");
        std::snprintf(rec.loginName, sizeof(rec.loginName), "%s", "admin");
        std::snprintf(rec.loginPsw, sizeof(rec.loginPsw), "%s", "pw");
        rec.nPort = device->Port();
        last = 0;
        TESK_SysAdd_Device(receiver, &rec, "", "", 1);
        if (!PumpUntil([&] { return last == TeskMsg::EMSG_SYS_ADD_DEVICE; }, 10000, "the device added to the local list"))
            return false;
        last = 0;
        TESK_SysLoginGetDevList(receiver, "", "", 2);
        return PumpUntil([&] { return last == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER; }, 10000, "the local device list");
    }
    void Stop() {
        if (started) {
            TESK_UnRegisterReceiver(receiver);
            TESK_UnInit(1);
            XMainLoop::RunPending();
            started = false;
        }
        if (device) device->Stop();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
        folder.clear();
    }
    ~LiveDevice() override { Stop(); }

    void OnTeskSDKResult(MsgContent* m) override {
        last = m->id;
        seen[m->id]++;
        // The play information names the second of the stream being shown.
        if (m->id == TeskMsg::EMSG_ON_PLAY_INFO && m->param1 == 0 && m->param2 != playSecond) {
            playSecond = m->param2;
            playSeconds++;
        }
    }

    // One round of SDK results and Qt events.
    static void Pump() {
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
        usleep(2000);
    }
    // Pumps until done holds or the deadline of ms (raised on slow builds and busy machines,
    // testing/Waits.h) passes; what names the event in the give-up line.
    static bool PumpUntil(const std::function<bool()>& done, int ms, const char* what = nullptr) {
        if (done()) return true;
        return testwait::Until(done, ms, Round, what, std::chrono::milliseconds(2));
    }
    // Pumps for ms, not raised: a check that nothing happens within it, or letting work settle.
    static void PumpFor(int ms) { testwait::For(ms, Round, std::chrono::milliseconds(2)); }

    int channels = 1; // of the simulated device, set before Start
    int recordingSeconds = 0;  // each of its recordings' length (0: the device's own), before Start
    int recordings = 0;        // how many (0: the device's own)
    time_t recordingsStart = 0;  // when the first begins (0: the device's own)
    std::unique_ptr<simdevice::SimDevice> device;
    std::string devId;
    std::string folder;
    int receiver = 0;
    int last = 0;
    std::map<int, int> seen;  // results by message id
    int playSecond = 0;   // the stream's second last shown
    int playSeconds = 0;  // seconds of the stream shown so far (counts each new one)
    bool started = false;

private:
    static void Round() {
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
    }
};

} // namespace testing_e2e
