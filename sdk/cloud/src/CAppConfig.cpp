/*
 * Resolves service names to host, port and URL scheme, and keeps a JSON document with the server
 * list. Constructing the object loads that document from config.txt in m_folder, or builds a
 * default one from the Host.* settings and saves it. GetServer and GetScheme do not read the
 * document: they go by m_entries, CCloudSettings and built-in defaults. m_doc owns the whole cJSON
 * tree; m_servers is only a pointer to its ServerConfig object and must never be freed on its own
 * once it is attached.
 */
#include "cloud/CAppConfig.h"
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "base/XLog.h"
#include "base/XSocket.h"
#include "cloud/CCloudSettings.h"

namespace TESKSDK_LIB {

namespace {
// Built on first use, so it does not depend on the order in which static objects are initialised.
XSingletonHolder<CAppConfig>& Holder() {
    static XSingletonHolder<CAppConfig> h;
    return h;
}
} // namespace

CAppConfig::CAppConfig() { LoadDefault(); }

CAppConfig::~CAppConfig() {
    if (m_doc) cJSON_Delete(m_doc);
}

XLockObject<CAppConfig> CAppConfig::Instance() { return Holder().Access(); }

void CAppConfig::ReleaseInstance() { Holder().Reset(); }

// The first hit wins: an entry, then the setting "Server.<name>", then the caller's defaults. The
// result is 0 in each case, so callers cannot tell a default from a configured server.
int CAppConfig::GetServer(const char* name, SZString& host, int& port, const char* defaultHost, int defaultPort) {
    for (const Entry& e : m_entries) {
        if (name && e.name == name) {
            host = e.host;
            port = e.port;
            return 0;
        }
    }
    if (name) {
        std::string v = CCloudSettings::Instance().Get(std::string("Server.") + name);
        // The last colon splits the text, so "a:b:80" gives host "a:b" and port 80. A missing
        // host, or a port outside 1..65535, falls through to the defaults.
        size_t colon = v.rfind(':');
        if (colon != std::string::npos && colon > 0) {
            int p = std::atoi(v.c_str() + colon + 1);
            if (p > 0 && p < 65536) {
                host = v.substr(0, colon).c_str();
                port = p;
                return 0;
            }
        }
    }
    host = defaultHost;
    port = defaultPort;
    return 0;
}

SZString CAppConfig::GetScheme(const char* name) {
    if (!name) return SZString("http");
    std::string v = CCloudSettings::Instance().Get(std::string("Scheme.") + name);
    // Only these exact lower-case values count; any other setting falls back to the table below.
    if (v == "http" || v == "https") return SZString(v.c_str());
    static const char* const kSecret[] = {"MI_SERVER", "VANTOR", "VIDEO_SQUARE"};
    for (const char* s : kSecret)
        if (std::strcmp(s, name) == 0) return SZString("https");
    return SZString("http");
}

int CAppConfig::SetConfigPath(const char*) { return 0; }

// Hosts "a" and "b" with ports 8088 and 80 give ServerIP "a:8088" and AllServerIP
// ["a:8088","b:80"]. Each item passes to its parent, so nothing is freed here.
void CAppConfig::AddDefaultServer(const char* name, const char* const* hosts, const int* ports, int count) {
    cJSON* s = cJSON_CreateObject();
    cJSON_AddNumberToObject(s, "ReadOnly", 0);
    cJSON_AddNumberToObject(s, "Reboot", 0);
    cJSON* all = cJSON_CreateArray();
    std::string first;
    for (int i = 0; i < count; i++) {
        std::string a = std::string(hosts[i]) + ":" + std::to_string(ports[i]);
        if (i == 0) first = a;
        cJSON_AddItemToArray(all, cJSON_CreateString(a.c_str()));
    }
    cJSON_AddStringToObject(s, "ServerIP", first.c_str());
    cJSON_AddItemToObject(s, "AllServerIP", all);
    cJSON_AddItemToObject(m_servers, name, s);
}

int CAppConfig::LoadDefault() {
    CCloudSettings& cfg = CCloudSettings::Instance();
    // Done before the file is looked at, so the fallbacks are registered on both return paths.
    for (auto& fb : cfg.Fallbacks()) XBASIC::SetHostIP(fb.first.c_str(), fb.second.c_str());

    std::string path = std::string(m_folder.c_str()) + "config.txt";
    if (path.size() > 511) path.resize(511);
    XLog_Message(6, 0, "SDK_LOG", "CAppConfig初始化配置【%s】\n", m_folder.c_str());
    XLog_Message(6, 0, "SDK_LOG", "TeskSDK Version Time[%s %s]\n", __DATE__, __TIME__);

    // m_servers points into this tree, so both pointers are cleared together.
    if (m_doc) cJSON_Delete(m_doc);
    m_doc = nullptr;
    m_servers = nullptr;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        m_doc = cJSON_Parse(ss.str().c_str());
        cJSON* sc = m_doc ? cJSON_GetObjectItemCaseSensitive(m_doc, "ServerConfig") : nullptr;
        // False for null too, which covers a failed parse and a missing member alike.
        if (cJSON_IsObject(sc)) {
            m_servers = sc;
            return 0;
        }
        // Unreadable content counts as no file.
        if (m_doc) cJSON_Delete(m_doc);
        m_doc = nullptr;
    }
    m_doc = cJSON_CreateObject();
    m_servers = cJSON_CreateObject();
    auto h = [&](const char* key) { return cfg.Get(key); };
    struct Def {
        const char* name;
        std::string hosts[2];
        int ports[2];
        int count;
    } defs[] = {
        {"DSS_SERVER", {h("Host.Dss"), h("Host.DssTest")}, {8088, 80}, 2},
        {"PMS_SERVER", {h("Host.Pms"), h("Host.PmsTest")}, {80, 80}, 2},
        {"MI_SERVER", {h("Host.MI"), ""}, {80, 0}, 1},
        {"KSS_SERVER", {h("Host.Kss"), ""}, {80, 0}, 1},
        {"CFS_SERVER", {h("Host.Cfs"), ""}, {6609, 0}, 1},
        {"SQUARE", {h("Host.Square"), ""}, {80, 0}, 1},
        {"VANTOR", {h("Host.Web"), ""}, {80, 0}, 1},
        {"UPGRADE_SERVER", {h("Host.Upgrade"), ""}, {8083, 0}, 1},
    };
    for (auto& d : defs) {
        // These pointers borrow from d.hosts and are needed only during the call; count keeps the
        // empty second host out.
        const char* hosts[2] = {d.hosts[0].c_str(), d.hosts[1].c_str()};
        AddDefaultServer(d.name, hosts, d.ports, d.count);
    }
    // Attaches the list before Save, which prints m_doc only.
    cJSON_AddItemToObject(m_doc, "ServerConfig", m_servers);
    Save();
    return 0;
}

// Writes a temporary file and renames it over config.txt, so a failed write leaves the previous
// file in place. Without a folder nothing is written and the result is 0.
int CAppConfig::Save() {
    if (m_folder.Empty() || !m_doc) return 0;
    std::string path = std::string(m_folder.c_str()) + "config.txt";
    char* text = cJSON_Print(m_doc);
    if (!text) return -1;
    std::string tmp = path + ".tmp";
    int r = -1;
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        size_t n = std::strlen(text);
        r = std::fwrite(text, 1, n, f) == n ? 0 : -1;
        // Closing flushes the last buffered bytes, so a full disk may show up only here.
        if (std::fclose(f) != 0) r = -1;
        if (r == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) r = -1;
        if (r != 0) std::remove(tmp.c_str());
    }
    cJSON_free(text);
    return r;
}

SZString CAppConfig::PrintDocument() {
    if (!m_doc) return SZString();
    char* t = cJSON_PrintUnformatted(m_doc);
    SZString s(t);
    cJSON_free(t);
    return s;
}

} // namespace TESKSDK_LIB
