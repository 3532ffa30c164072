#pragma once
// The cloud API singleton: the status protocol (online state of devices on one road, parsed
// into their status records) and the configuration protocol's per-device DNS with its cache.
#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "ZQAccountAPI/SDevStatus.h"
#include "base/CSingletonObject.h"
#include "base/SZString.h"

namespace ZQCloudAPI {

// One device of a status query: serial and authorisation code (empty: none).
struct SStatusQueryItem {
    char serial[64];
    char authCode[64];
};

struct SDnsEntry {
    SZString serial;
    SZString server;
};
typedef std::list<SDnsEntry> DnsEntryList;

class IZQCloud : public CSingletonObject {
public:
    IZQCloud();
    ~IZQCloud() override;
    static XLockObject<IZQCloud> Instance();

    // One status request; item i is answered into records[i]. Called without the accessor's
    // lock (it locks the records itself). 0, -ErrorNum (-404 for a reply without one),
    // the exchange's error, or -1 for missing arguments.
    static int QueryDevStatus(const char* host, int port, const SStatusQueryItem* items, SDevStatus* const* records,
                              int count, int timeoutMs, int multiQuery);
    // The request body (for the query above and for tests).
    static std::string BuildStatusRequest(const SStatusQueryItem* items, int count, int multiQuery);
    // Parses a status reply into the records: 0, or -ErrorNum / -404.
    static int ApplyStatusReply(const char* reply, const SStatusQueryItem* items, SDevStatus* const* records,
                                int count);

    // One DNS request for count serials (1..1000) appended to list.
    static int DNSQuery(DnsEntryList& list, const char* server, int port, const char* domain, const char* const* serials,
                        int count, const char* oemId, int timeoutMs);
    static std::string BuildDnsRequest(const char* domain, const char* const* serials, int count, const char* oemId);
    static int ApplyDnsReply(const char* reply, DnsEntryList& list);

    // Servers of ";"-separated serials into out (one per serial): cached, asked for, or the
    // domain itself. Called with the accessor's lock held.
    int GetDevServer(const char* domain, const char* serials, std::vector<SZString>& out, const char* server, int port,
                     const char* oemId, int timeoutMs);
    // Fills the cache in the background (one thread per call).
    void StartDNSQuery(const char* domain, const char* serials, const char* server, int port, const char* oemId,
                       int timeoutMs);
    void ClearDevServer(const char* domain, const char* serials);
    // Cached server of a serial ("" when none).
    SZString CachedServer(const char* domain, const char* serial);
    size_t CachedCount(const char* domain);
    // Background DNS threads still running (tests wait for 0).
    static int RunningDNSQueries();

private:
    static void DnsThread(std::string domain, std::string serials, std::string server, int port, std::string oemId,
                          int timeoutMs);
    std::map<std::string, DnsEntryList> m_cache;
};

}  // namespace ZQCloudAPI
