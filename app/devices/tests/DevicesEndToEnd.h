#pragma once
// What the devices area's end-to-end tests share: the receiver that plays the login screen's
// part, the wait on the SDK's main loop, a camera that is not refused, and the SDK started on
// a home folder with the local account server.
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "add/QrCodeReader.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "testing/SdkWaits.h"

namespace devicese2e {

// The login screen's part: the device list of the login's answer goes out as the notice.
class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        last = m->id;
        p1 = m->param1;
        if (m->id == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER && m->param1 >= 0)
            GUI::SendMessag(QLatin1String(Notify::DevListUpdate), m->pData, m->param1);
    }
    int last = 0, p1 = 0;
};

inline bool RunUntil(const std::function<bool()>& done, int ms) { return testwait::RunUntil(done, ms); }

class Permitted : public ICameraPermission {
public:
    Status authorizationStatusForVideo() override { return NotDetermined; }
};

// The application's folders in home, fresh settings and state, the English texts.
inline void UseHome(const QTemporaryDir& home) {
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
}

// The SDK on home with the local account server, no periodic LAN search and no wait at
// shut-down; rx registered. The receiver id, 0 when the SDK did not start.
inline int StartLocalSdk(const QTemporaryDir& home, ITeskSDKReceiver* rx) {
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);
    SInitParam init{};
    init.appType = 4;
    if (TESK_Init(nullptr, &init, 0, nullptr, 0) != 0) return 0;
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_SysInitLocalServer(home.filePath("LocalDB.db").toUtf8().constData());
    return TESK_RegisterReceiver(rx);
}

}  // namespace devicese2e
