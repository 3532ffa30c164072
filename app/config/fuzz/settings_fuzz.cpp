// Device answers to the encode, password, Wi-Fi and storage screens: the first byte picks the
// screen, the configuration and the channel; the rest is the answer's text as the SDK hands
// it. Each screen then does what a user would next (lists opened and picked, Save).
#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "TeskSDK/UIBridge.h"
#include "encode/EncodeCapabilityData.h"
#include "encode/PictureSettingViewController.h"
#include "password/SetPasswordViewController.h"
#include "storage/StorageSettingViewController.h"
#include "testing/CApiDouble.h"
#include "wifi/WiFiSettingViewController.h"

namespace {
QApplication* App() {
    static int argc = 1;
    static char arg0[] = "config_settings_fuzz";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

void Answer(ConfigScreen& vc, int id, const char* name, QByteArray& text, int param1 = 1) {
    MsgContent m{};
    m.sender = -1;
    m.id = id;
    m.param1 = param1;
    m.str = name;
    m.pData = text.data(); // NUL-terminated, as the SDK hands it
    vc.configAdapter()->OnTeskSDKResult(&m);
}
} // namespace

// Font lookups keep their caches for the life of the process (a system library's, never this
// project's): not a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The screens once before the first input: fonts and styles load their caches for the life of
// the process, which the leak check would otherwise count against an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    App();
    {
        SetPasswordViewController p;
        p.resize(375, 667);
        p.loadViewIfNeeded();
        p.grab();
        PictureSettingViewController e;
        e.resize(375, 667);
        e.loadViewIfNeeded();
        e.grab();
        WiFiSettingViewController w;
        w.resize(375, 667);
        w.loadViewIfNeeded();
        w.grab();
        StorageSettingViewController s;
        s.resize(375, 667);
        s.loadViewIfNeeded();
        s.grab();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    capidouble::Reset();
    const uint8_t pick = size ? data[0] : 0;
    QByteArray text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), (qsizetype)(size ? size - 1 : 0));
    switch (pick % 4) {
    case 0: {
        PictureSettingViewController vc;
        vc.setChannelNum((pick >> 2) % 40);
        vc.resize(375, 667);
        vc.loadViewIfNeeded();
        Answer(vc, 5128, (pick & 0x80) ? "EncodeCapability" : "Simplify.Encode", text);
        Answer(vc, 5128, (pick & 0x80) ? "Simplify.Encode" : "EncodeCapability", text);
        for (int tag : {61, 102, 143, 301, 342, 383}) {
            vc.btnClicked(tag);
            vc.pickListRow(pick % 20);
        }
        vc.btnSaveClicked();
        break;
    }
    case 1: {
        SetPasswordViewController vc;
        vc.resize(375, 667);
        vc.loadViewIfNeeded();
        vc.oldPwdTF()->setText("a");
        vc.newPwdTF()->setText("b");
        vc.confirmPwdTF()->setText("b");
        Answer(vc, 5128, "Users", text);
        break;
    }
    case 2: {
        WiFiSettingViewController vc;
        vc.resize(375, 667);
        vc.loadViewIfNeeded();
        for (const char* name : {"NetWork.Wifi", "NetWork.NetDNS", "NetWork.NetDHCP"}) Answer(vc, 5128, name, text);
        vc.saveConfig();
        break;
    }
    default: {
        StorageSettingViewController vc;
        vc.resize(375, 667);
        vc.loadViewIfNeeded();
        Answer(vc, 5128, (pick & 0x80) ? "General.General" : "StorageInfo", text);
        vc.btnSaveClicked();
        break;
    }
    }
    EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
    // Objects the screens handed to the event loop go now, not at the end of the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
