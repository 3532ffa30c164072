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
    // Addresses of the maker's web sites that a square-site login reply may carry; only
    // looked for in the reply text, never contacted.
    {"Site.Forum", "http://forum.cloud.test"},
    {"Site.Mobile", "http://m.cloud.test"},
    {"Site.Square", "http://square.cloud.test"},
    {"Site.Main", "http://www.cloud.test"},
    // Folders whose files a photo upload may send (";"-separated); none until the app sets them.
    {"Upload.MediaFolders", ""},
};
// The thirteen resolver fallbacks: the name comes from a Host.* key, the address is loopback.
const char* const kFallbackHosts[] = {
    "Host.Web", "Host.MI", "Host.Upgrade", "Host.DssStatus", "Host.TpsStatus", "Host.P2PStatus",
    "Host.CssStatus", "Host.RpsStatus", "Host.Domain", "Host.AlarmPicture", "Host.DssHls",
    "Host.PubConfig", "Host.TpsAccess",
};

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
