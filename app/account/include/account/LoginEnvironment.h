#pragma once
#include <QString>
#include <functional>

// What the login screen needs of the application around it, given by the program (app/main)
// so the account area does not reach into other areas: the account service's hosts, the
// reachability test, the device network layer's restart flag, the device list's source and
// the step that makes the device list the root screen. Unset hooks do nothing.
struct LoginEnvironment {
    // ";"-joined account login hosts, passed with port 15010 to switch the SDK to cloud mode.
    QString accountHosts = QStringLiteral("127.0.0.1;127.0.0.2;127.0.0.3");
    // Default: the network provider reports a route.
    std::function<bool()> connectedToNetwork;
    // True once after a logout stopped the device network layer (and clears that flag).
    std::function<bool()> takeInitSDK;
    std::function<void(int)> setDeviceSource;
    std::function<int()> deviceSource;
    // Makes the device list the root of the side-menu container (not animated).
    std::function<void()> showDeviceList;
    // The help button; unset, the login screen presents its own help screen.
    std::function<void()> showHelp;

    static LoginEnvironment& shared();
};
