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
    {"ShutdownWaitMs", "1000"},
};

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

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

int CDeviceSettings::LoadFile(const char* path) {
    if (!path || !*path) return -1;
    std::ifstream in(path);
    if (!in) return -1;
    std::string line;
    std::lock_guard<std::mutex> g(m_mutex);
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        m_values[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
    }
    return 0;
}

std::string CDeviceSettings::Get(const std::string& key, const std::string& def) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? def : it->second;
}

int CDeviceSettings::GetInt(const std::string& key, int def) const {
    std::string v = Get(key);
    if (v.empty()) return def;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return (end && *end == 0) ? (int)n : def;
}

void CDeviceSettings::Set(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_values[key] = value;
}
