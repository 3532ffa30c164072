#pragma once
#include "base/XSettingsMap.h"
#include <map>
#include <mutex>
#include <string>

// Values of the device side that a deployment may change: the built-in account used in
// local mode, the P2P server, the host of the maker's test devices (whose passwords are
// seeded only when it is set) and the periodic LAN search switch. Defaults are built in
// (hosts on loopback); a key=value file, or the file named by TESK_DEVICE_CONF, overrides.
class CDeviceSettings : public XBASIC::XSettingsMap {
public:
    static CDeviceSettings& Instance();

    // Reads "key=value" lines over the current values: 0, or -1 when unreadable.
    void ResetDefaults();


    std::string AccountUser() const { return Get("AccountUser"); }
    std::string AccountPassword() const { return Get("AccountPassword"); }
    int AccountUserId() const { return GetInt("AccountUserId", 0); }
    std::string MiHost() const { return Get("MiHost"); }
    std::string P2PServerHost() const { return Get("P2PServerHost"); }
    int P2PServerPort() const { return GetInt("P2PServerPort", 8765); }
    // Empty: no test-device passwords are seeded.
    std::string TestDeviceHost() const { return Get("TestDeviceHost"); }
    // Off by default: on these machines nothing broadcasts unless a deployment turns it on.
    bool PeriodicLanSearch() const { return GetInt("PeriodicLanSearch", 0) != 0; }
    // Wait of the device manager's shut-down between stopping the network and deleting.
    int ShutdownWaitMs() const { return GetInt("ShutdownWaitMs", 0); }
    // The command time-out of a session whose login waits less than 16 s (8000 ms); a test of
    // answers that never come sets it short.
    int CommandTimeoutMs() const { return GetInt("CommandTimeoutMs", 8000); }

private:
    CDeviceSettings();
};
