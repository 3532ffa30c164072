#include "cloud/CCloudSettings.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
// Service hosts default to loopback, where the project's own test servers listen, so that
// nothing is looked up or sent off this machine until a deployment sets real hosts.
const char* const kDefaults[][2] = {
    {"ClientKey", "TeskClientKey"},
    {"TokenSlice", "8"},
    {"CaFile", ""},
    {"Host.Web", "127.0.0.1"},
    {"Host.MI", "127.0.0.1"},
    {"Host.Upgrade", "127.0.0.1"},
    {"Host.DssStatus", "127.0.0.1"},
    {"Host.TpsStatus", "127.0.0.1"},
    {"Host.P2PStatus", "127.0.0.1"},
    {"Host.CssStatus", "127.0.0.1"},
    {"Host.RpsStatus", "127.0.0.1"},
    {"Host.Domain", "127.0.0.1"},
    {"Host.AlarmPicture", "127.0.0.1"},
    {"Host.DssHls", "127.0.0.1"},
    {"Host.PubConfig", "127.0.0.1"},
    {"Host.TpsAccess", "127.0.0.1"},
    {"Host.Dss", "127.0.0.1"},
    {"Host.DssTest", "127.0.0.1"},
    {"Host.Pms", "127.0.0.1"},
    {"Host.PmsTest", "127.0.0.1"},
    {"Host.Kss", "127.0.0.1"},
    {"Host.Cfs", "127.0.0.1"},
    {"Host.Square", "127.0.0.1"},
};
// The thirteen resolver fallbacks: the name comes from a Host.* key, the address is loopback.
const char* const kFallbackHosts[] = {
    "Host.Web", "Host.MI", "Host.Upgrade", "Host.DssStatus", "Host.TpsStatus", "Host.P2PStatus",
    "Host.CssStatus", "Host.RpsStatus", "Host.Domain", "Host.AlarmPicture", "Host.DssHls",
    "Host.PubConfig", "Host.TpsAccess",
};

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
} // namespace

CCloudSettings& CCloudSettings::Instance() {
    static CCloudSettings s;
    return s;
}

CCloudSettings::CCloudSettings() {
    ResetDefaults();
    if (const char* p = std::getenv("TESK_CLOUD_CONF")) LoadFile(p);
}

void CCloudSettings::ResetDefaults() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_values.clear();
    for (auto& kv : kDefaults) m_values[kv[0]] = kv[1];
    for (const char* k : kFallbackHosts) m_values["Fallback." + m_values[k]] = "127.0.0.1";
}

int CCloudSettings::LoadFile(const char* path) {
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

std::string CCloudSettings::Get(const std::string& key, const std::string& def) const {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_values.find(key);
    return it == m_values.end() ? def : it->second;
}

int CCloudSettings::GetInt(const std::string& key, int def) const {
    std::string v = Get(key);
    if (v.empty()) return def;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return (end && *end == 0) ? (int)n : def;
}

void CCloudSettings::Set(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_values[key] = value;
}

std::vector<std::pair<std::string, std::string>> CCloudSettings::Fallbacks() const {
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<std::pair<std::string, std::string>> out;
    const std::string pre = "Fallback.";
    for (auto it = m_values.lower_bound(pre); it != m_values.end(); ++it) {
        if (it->first.compare(0, pre.size(), pre) != 0) break;
        out.emplace_back(it->first.substr(pre.size()), it->second);
    }
    return out;
}
