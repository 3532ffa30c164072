#pragma once
// For tests that start the whole application and link the real SDK (header only): the
// simulated device added to the running application's local device list by address, as the
// login screen's local login then lists it, and the application's start and end.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "main/AppDelegate.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MediaPlayerModel.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "simdevice/SimDevice.h"
#include "testing/RealWindow.h"

namespace testing_e2e {

class LocalDeviceAdder : public ITeskSDKReceiver {
public:
    // Adds 127.0.0.1:port named name with the device's login; waits (raised deadline) for
    // the answer.
    bool Add(int port, const char* name, const char* user = "admin", const char* password = "pw") {
        receiver = TESK_RegisterReceiver(this);
        const QByteArray db = QFile::encodeName(GUI::GetDocumentPath(QStringLiteral("LocalDB.db")));
        TESK_SysInitLocalServer(db.constData());
        SDBDeviceInfo rec;
        std::memset(&rec, 0, sizeof rec);
        id = QStringLiteral("127.0.0.1:%1").arg(port);
        std::snprintf(rec.Devmac, sizeof rec.Devmac, "%s", id.toUtf8().constData());
        std::snprintf(rec.Devname, sizeof rec.Devname, "%s", name);
        std::snprintf(rec.devIP, sizeof rec.devIP, "%s", "127.0.0.1");
        // As the record keeps them: 16 bytes fill a field without a NUL (longer ones are cut
        // here, which a test that wants them refused does not give).
        std::memcpy(rec.loginName, user, std::min(std::strlen(user), sizeof rec.loginName));
        std::memcpy(rec.loginPsw, password, std::min(std::strlen(password), sizeof rec.loginPsw));
        rec.nPort = port;
        TESK_SysAdd_Device(receiver, &rec, "", "", 1);
        return realwindow::PumpUntil([&] { return added; }, 20000, "the simulated device added to the local list");
    }
    ~LocalDeviceAdder() override {
        if (receiver > 0) TESK_UnRegisterReceiver(receiver);
    }
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == TeskMsg::EMSG_SYS_ADD_DEVICE) added = true;
    }
    int receiver = 0;
    bool added = false;
    QString id;
};

// The application's state as the program starts, on a data folder of the test's own: fresh
// settings, nothing left of an application run before in this process, the local login.
inline void BeginApplication(const QString& home) {
    AppPaths::setBase(home);
    SettingsStore::resetStandard();
    AppState::instance().reset();
    LoginShowControl::getInstance().setLoginType(0);
}

// Ends the application as the program ends (the SDK's threads stop before the process's
// statics go), then the device; the data folder and settings are the test's own again.
inline void EndApplication(std::unique_ptr<AppDelegate>& app, simdevice::SimDevice* device) {
    ProgressHUD::instance().dismiss();
    MediaPlayerModel::resetCacheForTests();
    app.reset();
    XMainLoop::RunPending();
    QCoreApplication::processEvents();
    TESK_UnInit(1);
    XMainLoop::RunPending();
    if (device) device->Stop();
    AppPaths::setBase(QString());
    SettingsStore::resetStandard();
}

} // namespace testing_e2e
