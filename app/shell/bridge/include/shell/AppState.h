#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include "shell/NSDeviceInfo.h"

// What the application delegate shares with the screens: the devices of the signed-in
// account in list order, the login flags and the main screens. One per process, GUI thread.
class AppState {
public:
    static AppState& instance();

    QList<NSDeviceInfoPtr> allDevs;
    // Set by the login screens when a login starts; the device list clears it after its
    // first appearance.
    bool isFistLogin = false;
    // "Local" in local mode.
    QString curUserName;
    // The device list screen (the usual root) and the side-menu container, when made.
    QPointer<QWidget> deviceController;
    QPointer<QWidget> menuController;
    // Set when the network layer was stopped (logout); the login screen starts it again
    // before its next login and clears it.
    uint8_t isInitSDK = 0;
    // What the delegate lends the side menu and the settings: its current login screen,
    // and its launch sequence (run again after a language change).
    std::function<QWidget*()> loginController;
    std::function<void()> ayLaunching;

    NSDeviceInfoPtr GetDevInfoBySN(const QString& devId) const;
    // Back to the state of a fresh start (tests).
    void reset();
};

// The kind of the login the user last started on the login screen, for the process only:
// 0 none since launch (an automatic login leaves it), 1 a device's own access point,
// 2 local, 3 cloud account. A logout does not reset it.
class LoginShowControl {
public:
    static LoginShowControl& getInstance();
    int getLoginType() const { return m_type; }
    int loginType() const { return m_type; }
    void setLoginType(int t) { m_type = t; }
    bool isLoginByAP() const { return m_type == 1; }
    bool isLoginByLocal() const { return m_type == 2; }

private:
    int m_type = 0;
};
