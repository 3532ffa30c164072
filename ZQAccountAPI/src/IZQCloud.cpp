/*
 * Asks cloud servers for device status and for the server responsible for a device, using JSON
 * posts, and remembers the servers found per domain in m_cache. GetDevServer answers from the
 * cache, queries for what is missing and falls back to the domain itself. StartDNSQuery does the
 * query on a worker thread, whose results are merged into the same cache for later calls. The
 * shared object is reached through Instance, whose access object carries the lock; the worker
 * takes it for cache work and lets it go during the network exchange.
 */
#include "ZQAccountAPI/IZQCloud.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <thread>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "cloud/CHttpProtocol.h"
#include "base/XWorkers.h"

namespace ZQCloudAPI {

namespace {

XSingletonHolder<IZQCloud>& Holder() {
    static XSingletonHolder<IZQCloud> h;
    return h;
}

// Number of workers started and not yet finished: raised in StartDNSQuery, lowered at the end of
// DnsThread.
std::atomic<int> g_dnsRunning{0};

// Splits at ";" and drops empty pieces, so "A1;;B2;" gives A1 and B2, and null gives nothing. The
// results are copies and do not depend on parts.
std::vector<std::string> SplitIds(const char* text) {
    std::vector<std::string> v;
    OS::StrArray parts(text ? text : "", ";");
    for (int i = 0; i < parts.GetCount(); i++)
        if (parts.GetAt(i) && *parts.GetAt(i)) v.push_back(parts.GetAt(i));
    return v;
}

// POST of a JSON text to "http://host:port/"; the reply body into reply.
int PostJson(const char* host, int port, const std::string& body, int timeoutMs, std::string& reply) {
    auto p = MakeRef<CHttpProtocol>();
    std::string hostPort = std::string(host) + ":" + std::to_string(port);
    std::string url = "http://" + hostPort + "/";
    int r = p->SetURL(url.c_str(), host, port);
    if (r == 0) r = p->SetHead("Accept", "*/*");
    if (r == 0) r = p->SetHead("Host", hostPort.c_str());
    if (r == 0) r = p->SetContent(body.c_str());
    if (r == 0) r = ZQAccountAPI::Exchange(p.Get(), false, timeoutMs);
    // reply is written only on success, so after an error it still holds what the caller put
    // there.
    if (r == 0) reply = p->GetContent();
    return r;
}

// Takes over doc and frees it; the caller must not use the document or its nodes afterwards.
std::string PrintDoc(cJSON* doc) {
    SZString s = XBASIC::CXJson::Print(doc, "");
    cJSON_Delete(doc);
    return s.c_str();
}

// The returned node belongs to parent and is freed along with it.
cJSON* Header(cJSON* parent, const char* type) {
    cJSON* h = cJSON_AddObjectToObject(parent, "Header");
    cJSON_AddStringToObject(h, "Version", "1.0");
    cJSON_AddStringToObject(h, "CSeq", "1");
    cJSON_AddStringToObject(h, "MessageType", type);
    return h;
}

}  // namespace

IZQCloud::IZQCloud() {}
IZQCloud::~IZQCloud() {}

XLockObject<IZQCloud> IZQCloud::Instance() { return Holder().Access(); }

std::string IZQCloud::BuildStatusRequest(const SStatusQueryItem* items, int count, int multiQuery) {
    cJSON* doc = cJSON_CreateObject();
    cJSON* sp = cJSON_AddObjectToObject(doc, "StatusProtocol");
    Header(sp, multiQuery ? "MSG_STATUS_MULTIQUERY_REQ" : "MSG_STATUS_LOCALQUERY_REQ");
    cJSON* body = cJSON_AddArrayToObject(sp, "Body");
    for (int i = 0; i < count; i++) {
        cJSON* o = cJSON_CreateObject();
        // The length is bounded by the array because a completely filled field might have no
        // terminator.
        std::string serial(items[i].serial, strnlen(items[i].serial, sizeof items[i].serial));
        std::string code(items[i].authCode, strnlen(items[i].authCode, sizeof items[i].authCode));
        cJSON_AddStringToObject(o, "SerialNumber", serial.c_str());
        // An empty code is left out of the entry instead of being sent as an empty text.
        if (!code.empty()) cJSON_AddStringToObject(o, "AuthCode", code.c_str());
        cJSON_AddItemToArray(body, o);
    }
    return PrintDoc(doc);
}

int IZQCloud::ApplyStatusReply(const char* reply, const SStatusQueryItem* items, SDevStatus* const* records,
                               int count) {
    cJSON* doc = cJSON_Parse(reply ? reply : "");
    // A missing error number, as in an unreadable reply, counts as 404 and returns -404. Only 200
    // is success; other numbers come back negated.
    int err = XBASIC::CXJson::GetIntByPath(doc, "StatusProtocol/Header/ErrorNum", 404);
    if (err != 200) {
        cJSON_Delete(doc);
        return -err;
    }
    cJSON* body = XBASIC::CXJson::GetNodeByPath(doc, "StatusProtocol/Body");
    {
        // Records are written under their own lock; the cloud API's lock is not needed for it.
        std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
        for (cJSON* o = cJSON_IsArray(body) ? body->child : nullptr; o; o = o->next) {
            SZString serial = XBASIC::CXJson::GetStr(o, "SerialNumber", "");
            // Reply entries are matched by serial and not by position, so the server may answer in
            // a different order or leave some out. The search ends at the first match: if the same
            // serial was asked twice, only its first record is updated.
            for (int i = 0; i < count; i++) {
                // The comparison stops at the field size, so a longer serial with the same
                // beginning could pass it; the length test excludes that.
                if (strncmp(items[i].serial, serial.c_str(), sizeof items[i].serial) == 0 &&
                    std::strlen(serial.c_str()) < sizeof items[i].serial) {
                    // A null record is allowed and means that the caller does not want this
                    // device's status.
                    if (records[i]) records[i]->Parse(o);
                    break;
                }
            }
        }
    }
    cJSON_Delete(doc);
    return 0;
}

int IZQCloud::QueryDevStatus(const char* host, int port, const SStatusQueryItem* items, SDevStatus* const* records,
                             int count, int timeoutMs, int multiQuery) {
    if (!host || !*host || !items || !records || count < 0) return -1;
    std::string reply;
    int r = PostJson(host, port, BuildStatusRequest(items, count, multiQuery), timeoutMs, reply);
    if (r != 0) {
        XLOG_TRACE("Getting state fail [%d], [%d]\n", r, port);
        return r;
    }
    // A negative result may come from the argument check, the exchange or the server's error
    // number; 0 means that the reply was accepted, not that each device was in it.
    return ApplyStatusReply(reply.c_str(), items, records, count);
}

std::string IZQCloud::BuildDnsRequest(const char* domain, const char* const* serials, int count, const char* oemId) {
    cJSON* doc = cJSON_CreateObject();
    cJSON* cp = cJSON_AddObjectToObject(doc, "CfgProtocol");
    Header(cp, "MSG_ZQ_DNS_MULTIQUERY_REQ");
    cJSON* body = cJSON_AddObjectToObject(cp, "Body");
    cJSON_AddStringToObject(body, "DomainName", domain ? domain : "");
    // The OEM id is optional and is left out when null or empty, while a null serial still gets an
    // entry with an empty text.
    if (oemId && *oemId) cJSON_AddStringToObject(body, "OemID", oemId);
    cJSON* arr = cJSON_AddArrayToObject(body, "Deviceinfo");
    for (int i = 0; i < count; i++) {
        cJSON* o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "SerialNumber", serials[i] ? serials[i] : "");
        cJSON_AddItemToArray(arr, o);
    }
    return PrintDoc(doc);
}

// Appends to list without looking for duplicates. Callers therefore ask only for serials that are
// not cached, or pass a fresh list and merge it themselves as DnsThread does.
int IZQCloud::ApplyDnsReply(const char* reply, DnsEntryList& list) {
    cJSON* doc = cJSON_Parse(reply ? reply : "");
    int err = XBASIC::CXJson::GetIntByPath(doc, "CfgProtocol/Header/ErrorNum", 404);
    if (err != 200) {
        cJSON_Delete(doc);
        return -err;
    }
    cJSON* body = XBASIC::CXJson::GetNodeByPath(doc, "CfgProtocol/Body");
    for (cJSON* o = cJSON_IsArray(body) ? body->child : nullptr; o; o = o->next) {
        SZString ip = XBASIC::CXJson::GetStr(o, "ServerIP", "");
        // Skipped entries are not cached, so the serial remains unresolved and is asked for again
        // next time.
        if (OS::StrCmpNoCase(ip.c_str(), "Not Found") == 0) continue;
        if (!IsAllowedServer(ip.c_str())) continue;
        list.push_back({XBASIC::CXJson::GetStr(o, "SerialNumber", ""), ip});
    }
    cJSON_Delete(doc);
    return 0;
}

int IZQCloud::DNSQuery(DnsEntryList& list, const char* server, int port, const char* domain,
                       const char* const* serials, int count, const char* oemId, int timeoutMs) {
    // One request takes 1 to 1000 serials; a count outside this range returns -1 before anything
    // is sent.
    if (count < 1 || count > 1000 || !server || !*server || !serials || !domain) return -1;
    std::string reply;
    int r = PostJson(server, port, BuildDnsRequest(domain, serials, count, oemId), timeoutMs, reply);
    if (r != 0) return r;
    return ApplyDnsReply(reply.c_str(), list);
}

// Fills out with one server per serial, in the order of the list without its empty pieces. With
// "A;B" and only A cached, B alone is queried. The return value is that of the query, or 0 if none
// was needed; out is complete even when the query failed.
int IZQCloud::GetDevServer(const char* domain, const char* serials, std::vector<SZString>& out, const char* server,
                           int port, const char* oemId, int timeoutMs) {
    if (!serials || !domain) return 0;
    std::vector<std::string> ids = SplitIds(serials);
    auto it = m_cache.find(domain);
    if (it == m_cache.end()) {
        XLOG_TRACE("IZQCloud[%s]\n", domain);
        it = m_cache.emplace(domain, DnsEntryList()).first;
    }
    DnsEntryList& list = it->second;
    // Made empty in place: gcc 12 at -O3 misjudges the copies that assign(n, value) makes.
    out.clear();
    out.resize(ids.size());
    // Holds pointers into ids, so ids must not change until the query has returned.
    std::vector<const char*> missing;
    for (size_t i = 0; i < ids.size(); i++) {
        SZString s = CachedServer(domain, ids[i].c_str());
        if (s.Empty())
            missing.push_back(ids[i].c_str());
        else
            out[i] = s;
    }
    int r = 0;
    if (!missing.empty()) r = DNSQuery(list, server, port, domain, missing.data(), (int)missing.size(), oemId, timeoutMs);
    for (size_t i = 0; i < ids.size(); i++) {
        if (!out[i].Empty()) continue;
        SZString s = CachedServer(domain, ids[i].c_str());
        // The domain stands in for an unresolved server but is not cached, so a later call tries
        // the query again.
        out[i] = s.Empty() ? SZString(domain) : s;
    }
    return r;
}

// Searches the domain's list in order and returns the first match; an empty result means not
// cached.
SZString IZQCloud::CachedServer(const char* domain, const char* serial) {
    auto it = m_cache.find(domain ? domain : "");
    if (it == m_cache.end() || !serial) return SZString();
    for (const SDnsEntry& e : it->second)
        if (e.serial == serial) return e.server;
    return SZString();
}

size_t IZQCloud::CachedCount(const char* domain) {
    auto it = m_cache.find(domain ? domain : "");
    return it == m_cache.end() ? 0 : it->second.size();
}

void IZQCloud::ClearDevServer(const char* domain, const char* serials) {
    auto it = m_cache.find(domain ? domain : "");
    if (it == m_cache.end()) return;
    for (const std::string& id : SplitIds(serials)) {
        // Removes every entry with this serial under the domain. The domain's own list stays,
        // possibly empty, and a null or empty serial list removes nothing.
        it->second.remove_if([&](const SDnsEntry& e) { return e.serial == id.c_str(); });
        CStateManager::EndState("PUB-DNS", id.c_str(), it->first.c_str(), "Clear", 0);
    }
}

int IZQCloud::RunningDNSQueries() { return g_dnsRunning.load(); }

void IZQCloud::StartDNSQuery(const char* domain, const char* serials, const char* server, int port, const char* oemId,
                             int timeoutMs) {
    if (!domain || !serials || !server) return;
    // Counted before the thread starts, so RunningDNSQueries cannot miss a query that was
    // requested but is not yet running.
    g_dnsRunning++;
    // The texts are passed as std::string copies because the caller's pointers may be gone by the
    // time the worker runs.
    XBASIC::StartWorker(&IZQCloud::DnsThread, std::string(domain), std::string(serials), std::string(server), port,
                        std::string(oemId ? oemId : ""), timeoutMs);
}

void IZQCloud::DnsThread(std::string domain, std::string serials, std::string server, int port, std::string oemId,
                         int timeoutMs) {
    std::vector<std::string> ids = SplitIds(serials.c_str());
    std::vector<std::string> missing;
    if (!ids.empty()) {
        // The lock ends with this block, so other callers can use the cache while the query waits
        // for the server.
        auto cloud = Instance();
        for (const std::string& id : ids)
            if (cloud->CachedServer(domain.c_str(), id.c_str()).Empty()) missing.push_back(id);
    }
    if (!missing.empty()) {
        std::vector<const char*> p;
        for (auto& s : missing) p.push_back(s.c_str());
        // Results are collected in a private list, which needs no lock during the exchange. After
        // a failed query it is empty and the merge adds no entries.
        DnsEntryList got;
        DNSQuery(got, server.c_str(), port, domain.c_str(), p.data(), (int)p.size(), oemId.c_str(), timeoutMs);
        auto cloud = Instance();
        DnsEntryList& list = cloud->m_cache[domain];
        for (const SDnsEntry& e : got) {
            bool found = false;
            // Another thread may have cached the serial while the lock was free. Updating that
            // entry instead of appending keeps the list free of duplicates and lets the newer
            // answer win.
            for (SDnsEntry& have : list)
                if (have.serial == e.serial.c_str()) {
                    have.server = e.server;
                    found = true;
                }
            if (!found) list.push_back(e);
        }
    }
    // Comes last, after the merge and the release of the lock, so once the count is back at 0 the
    // results of finished queries are in the cache.
    g_dnsRunning--;
}

}  // namespace ZQCloudAPI
