#pragma once
#include <list>
#include "base/CSingletonObject.h"
#include "base/SZString.h"

struct cJSON;

namespace TESKSDK_LIB {

// Process-wide service address table: host and port of a named cloud service.
class CAppConfig : public CSingletonObject {
public:
    CAppConfig();
    ~CAppConfig() override;

    // Creates the table on first use (seeding the host fallbacks), locks it and holds a
    // reference for the lock object's lifetime.
    static XLockObject<CAppConfig> Instance();
    // Deletes the table; the next Instance builds a fresh one.
    static void ReleaseInstance();

    // The first entry named name, else the deployment's setting "Server.<name>" ("host:port"),
    // else defaultHost and defaultPort. Always 0.
    int GetServer(const char* name, SZString& host, int& port, const char* defaultHost, int defaultPort);
    // "https" or "http" for a service: the setting "Scheme.<name>", else https for the
    // services that carry passwords or authorisation codes (MI_SERVER, VANTOR, VIDEO_SQUARE),
    // else http.
    SZString GetScheme(const char* name);
    // Kept for the device manager; the table does not follow it.
    int SetConfigPath(const char* folder);
    int LoadDefault();
    int Save();
    // The "ServerConfig" document printed as JSON (for inspection).
    SZString PrintDocument();

private:
    struct Entry {
        SZString name;
        SZString host;
        int port;
    };
    void AddDefaultServer(const char* name, const char* const* hosts, const int* ports, int count);

    SZString m_folder;
    cJSON* m_doc = nullptr;
    cJSON* m_servers = nullptr;
    std::list<Entry> m_entries;
};

} // namespace TESKSDK_LIB
