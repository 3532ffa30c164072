#include "device/CDeviceSettings.h"
#include <cstdlib>
#include <fstream>

namespace {

const char* const kDefaults[][2] = {
    {"AccountUser", "local_account"},
    {"AccountPassword", "kqz70381"},
    {"AccountUserId", "0"},
    {"MiHost", "127.0.0.1"},
    {"P2PServerHost", "127.0.0.1"},
    {"P2PServerPort", "8765"},
    {"TestDeviceHost", ""},
    {"PeriodicLanSearch", "0"},
    // Sessions are destroyed one by one before the manager goes, so nothing is left to wait for.
    {"ShutdownWaitMs", "0"},
    // The least time a session gives a device command (the login's time-out decides above 16 s).
    {"CommandTimeoutMs", "8000"},
};

} // namespace

CDeviceSettings& CDeviceSettings::Instance() {
    static CDeviceSettings* s = new CDeviceSettings();
    return *s;
}

CDeviceSettings::CDeviceSettings() {
    ResetDefaults();
    if (const char* p = std::getenv("TESK_DEVICE_CONF")) LoadFile(p);
}

void CDeviceSettings::ResetDefaults() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_values.clear();
    for (auto& kv : kDefaults) m_values[kv[0]] = kv[1];
}

