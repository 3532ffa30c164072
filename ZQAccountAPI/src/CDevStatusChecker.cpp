/*
 * Finds out by which ways devices can be reached and reports it to those waiting. CheckDevStatus
 * turns a list of ids into masks of status kinds; StartQueries adds a waiter per id and groups the
 * questions into jobs for worker threads. The jobs query without holding the checker and bring
 * results back through SetDevStatus, which updates the device's entry and lets NotifyWaiters
 * answer the waiters that are settled. A timer answers the others when their window ends. Entries
 * in m_entries are shared between threads, so they are used while the object from Instance() is
 * held.
 */
#include "ZQAccountAPI/CDevStatusChecker.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/CMSGObject.h"
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XTimer.h"
#include "base/XSocket.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "device/CDataCenter.h"
#include "base/XWorkers.h"

using namespace ZQCloudAPI;

namespace {

XSingletonHolder<CDevStatusChecker>& Holder() {
    static XSingletonHolder<CDevStatusChecker> h;
    return h;
}

IStatusHost g_defaultHost;
INatStatus g_defaultNat;
// Atomic because worker threads read these pointers while SetHost or SetNat may exchange them. The
// objects are not owned here, so a replacement must outlive the jobs that use it.
std::atomic<IStatusHost*> g_host{&g_defaultHost};
std::atomic<INatStatus*> g_nat{&g_defaultNat};
std::atomic<int> g_jobs{0};

const int kWindowEndMsg = 4096;  // private to the window sink

// Whole seconds of the wall clock. The fraction is cut off, so two moments less than a second
// apart can differ by 1.
int64_t NowSec() { return (int64_t)(XBASIC::NowMs() / 1000); }

// A device the cloud would not grant a code is asked for one again only this long after its
// kind's last answer (every answer renews it): in practice once per start of the process.
constexpr int64_t kReapplyGapSec = 60000;

// Status servers per kind: address-table name, default-host setting and port.
struct KindServer {
    const char* name;
    const char* hostKey;
    int port;
    int codeType;  // account API service type, 0 for none
    const char* service;
};
// Indexed by status kind, so the rows must stay in the order of the STATUS_ constants. A row
// without a name gets no address lookup, and one with codeType 0 is queried without an
// authorization code.
const KindServer kServers[STATUS_KINDS] = {
    {"STATUS_P2P", "Host.P2PStatus", 7703, 0, nullptr},
    {nullptr, nullptr, 0, 0, nullptr},  // TPS_V0: no server
    {"STATUS_TPS", "Host.TpsStatus", 7702, ZQAccountAPI::AUTH_TPS, "tps"},
    {"STATUS_DSS", "Host.DssStatus", 7701, ZQAccountAPI::AUTH_DSS, "dss"},
    {"STATUS_CSS", "Host.CssStatus", 7704, ZQAccountAPI::AUTH_CSS, "css"},
    {nullptr, nullptr, 0, 0, nullptr},  // P2P_V0: the NAT library
    {nullptr, nullptr, 0, 0, nullptr},  // IP: answered locally
    {"STATUS_RPS", "Host.RpsStatus", 7705, ZQAccountAPI::AUTH_RPS, "rps"},
    {"STATUS_IDR", "Host.IdrStatus", 7706, ZQAccountAPI::AUTH_RPS, "rps"},
};

// Receives the window timers of waiters.
class CStatusWindowSink : public XBASIC::CMSGObject {
public:
    CStatusWindowSink() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* msg) override {
        if (msg->id == kWindowEndMsg) {
            CDevStatusChecker::Instance()->OnWindowEnd(msg->str);
            return 0;
        }
        return XBASIC::CMSGObject::OnMsg(msg);
    }
};

}  // namespace

// ---- default host and NAT ----

int IStatusHost::ManagerHandle() { return CDataCenter::Handle(); }

// Gives -1 both without a data center and for a device it has no login record of; AutoMask then
// goes on to the stored preference.
int IStatusHost::DeviceType(const char* id) {
    CDataCenter* dc = CDataCenter::Instance();
    if (!dc) return -1;
    SDBDeviceInfo rec{};
    SZString user, pass;
    return dc->GetLoginInfo(id, &rec, &user, &pass, "", "", 0) == 0 ? rec.nType : -1;
}

int IStatusHost::GetIntValue(int kind, const char* key, int dflt) {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetIntValue(kind, key, dflt) : dflt;
}

void IStatusHost::SetIntValue(int kind, const char* key, int value, int delayMs) {
    if (CDataCenter* dc = CDataCenter::Instance()) dc->SetIntValue(kind, key, value, delayMs);
}

int IStatusHost::GetDssSupportHistory(const char* id) {
    CDataCenter* dc = CDataCenter::Instance();
    return dc ? dc->GetDssSupportHistory(id) : -1;
}

void IStatusHost::SetDssSupportHistory(const char* id, int value) {
    if (CDataCenter* dc = CDataCenter::Instance()) dc->SetDssSupportHistory(id, value);
}

bool IStatusHost::InLanSearch(const char* serial) {
    CDataCenter* dc = CDataCenter::Instance();
    SDevSearchInfo info{};
    // Asked with the checker held: never waits for the first search (a logout waited on the
    // checker for those 3 s). A device the first search finds counts from the next question.
    return dc && ZQAccountAPI::IsSerialNumber(serial) && dc->GetSearchResult(serial, &info, false) == 0;
}

int INatStatus::GetUuidsInfo(int querySec, NatUuidQuery* q, void (*cb)(const char*, int, int), int user) {
    return vv_nat_get_uuids_info(querySec, q, cb, user);
}

int INatStatus::SetUuidsRegisterInfo(const NatUuidRegister* info) { return vv_nat_set_uuids_register_info(info); }

// ---- jobs ----

struct CDevStatusChecker::Job {
    int kind = 0;
    std::string host;
    int port = 0;
    // The references keep the status records alive while a job writes to them, even if ClearAll
    // drops the entry in the meantime.
    std::vector<std::pair<std::string, XAutoRef<SDevStatus>>> items;
    void Add(const std::string& id, SDevStatus* rec) { items.emplace_back(id, XAutoRef<SDevStatus>(rec)); }
};

// The count goes up before the worker starts, so RunningJobs also includes a job that is still
// waiting for its thread.
void CDevStatusChecker::StartJob(std::unique_ptr<Job> job, void (*fn)(Job*)) {
    g_jobs++;
    XBASIC::StartWorker([job = std::move(job), fn]() mutable {
        fn(job.get());
        job.reset();  // its references go before the job counts as ended
        g_jobs--;
    });
}

int CDevStatusChecker::RunningJobs() { return g_jobs.load(); }

void CDevStatusChecker::RunJob(Job* job) {
    if (job->kind == STATUS_P2P_V0)
        RunNatJob(job);
    else if (job->kind == STATUS_IP)
        RunIpJob(job);
    else
        RunStatusJob(job);
}

bool CDevStatusChecker::SplitAddress(const std::string& id, std::string& host, int& port) {
    port = kDefaultDevicePort;
    host = id;
    if (!id.empty() && id[0] == '[') {
        const size_t close = id.find(']');
        if (close == std::string::npos) return false;
        host = id.substr(1, close - 1);
        const std::string rest = id.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            const std::string digits = rest.substr(1);
            if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            port = std::stoi(digits);
        }
    } else if (std::count(id.begin(), id.end(), ':') == 1) {
        const size_t colon = id.find(':');
        host = id.substr(0, colon);
        const std::string digits = id.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::stoi(digits);
    }
    return !host.empty() && port >= 1 && port <= 65535;
}

// Probes the addresses one after another and reports each as soon as it is known, so a slow
// address delays those behind it. The connection serves only as proof and is closed at once. An
// address that cannot be parsed is reported as -1.
void CDevStatusChecker::RunIpJob(Job* job) {
    for (auto& it : job->items) {
        std::string host;
        int port = 0;
        int value = -1;
        if (SplitAddress(it.first, host, port)) {
            int fd = SKT_GetAddrType(host.c_str()) == 2 ? SKT_ConnectIPv6(host.c_str(), port, kIpProbeMs)
                                                        : SKT_Connect(host.c_str(), port, kIpProbeMs);
            if (fd >= 0) {
                value = 1;
                SKT_Close(fd);
            }
        }
        XLOG_TRACE("Check status ip[%s] -> %d\n", it.first.c_str(), value);
        SetDevStatus(it.first.c_str(), STATUS_IP, value);
    }
}

// Asks in two rounds. Devices with a positive status or a refusal after the first are reported at
// once; the others are asked again with a longer time limit, and just that second result is
// published. The vectors items, recs and ids share their indexes, so a device skipped for lack of
// a code must be skipped in all three.
void CDevStatusChecker::RunStatusJob(Job* job) {
    const int k = job->kind;
    const KindServer& ks = kServers[k];
    std::vector<SStatusQueryItem> items;
    std::vector<SDevStatus*> recs;
    std::vector<std::string> ids;
    for (auto& it : job->items) {
        SStatusQueryItem q{};
        OS::StrSafeCopy(q.serial, it.first.c_str(), sizeof q.serial);
        if (ks.codeType) {
            // The last argument asks for a cached code only. A device without one is reported as
            // not allowed, which makes SetDevStatusLocked apply for a code if its time gap
            // permits.
            SZString code = ZQAccountAPI::IZQAccount::Instance()->GetAuthCode(it.first.c_str(), ks.codeType, 1);
            if (code.Empty()) {
                SetDevStatus(it.first.c_str(), k, DEV_STATUS_NOTALLOWED);
                continue;
            }
            OS::StrSafeCopy(q.authCode, code.c_str(), sizeof q.authCode);
        }
        items.push_back(q);
        recs.push_back(it.second.Get());
        ids.push_back(it.first);
    }
    if (items.empty()) return;
    // Opens the timed state that SetDevStatusLocked closes with EndState when the answer is
    // published.
    if (*StatusKindName(k))
        for (auto& id : ids) CStateManager::BeginState("State", id.c_str(), StatusKindName(k), 0);
    XLOG_TRACE("Check status type[%d]\n", ks.codeType);
    IZQCloud::QueryDevStatus(job->host.c_str(), job->port, items.data(), recs.data(), (int)items.size(), 5000, 0);
    std::vector<SStatusQueryItem> again;
    std::vector<SDevStatus*> againRecs;
    std::vector<std::string> againIds;
    for (size_t i = 0; i < items.size(); i++) {
        int v = recs[i]->GetStatus();
        if (v > 0 || v == DEV_STATUS_NOTALLOWED) {
            SetDevStatus(ids[i].c_str(), k, v);
        } else {
            again.push_back(items[i]);
            againRecs.push_back(recs[i]);
            againIds.push_back(ids[i]);
        }
    }
    if (again.empty()) return;
    IZQCloud::QueryDevStatus(job->host.c_str(), job->port, again.data(), againRecs.data(), (int)again.size(), 10000,
                             1);
    for (size_t i = 0; i < again.size(); i++) SetDevStatus(againIds[i].c_str(), k, againRecs[i]->GetStatus());
}

// Callback of the NAT library for one device. State 1 means online; other states are stored as -1,
// so they count as an answer and not as an open question.
void CDevStatusChecker::OnP2PStatus_V0(const char* id, int state, int) {
    XLOG_TRACE("OnP2PStatus_V0:%s-->%d\n", id ? id : "", state);
    SetDevStatus(id, STATUS_P2P_V0, state == 1 ? 1 : -1);
}

void CDevStatusChecker::RunNatJob(Job* job) {
    INatStatus* nat = g_nat.load();
    // The query structure takes 32 devices, so 70 devices go out as batches of 32, 32 and 6.
    for (size_t off = 0; off < job->items.size(); off += 32) {
        NatUuidQuery q{};
        size_t n = std::min<size_t>(32, job->items.size() - off);
        q.count = (int)n;
        for (size_t i = 0; i < n; i++) OS::StrSafeCopy(q.uuid[i], job->items[off + i].first.c_str(), 32);
        uint64_t start = XBASIC::MonoMs();
        // A nonzero result means the request was not accepted. It is repeated every 100 ms until
        // about 12 seconds have passed for this batch, then the next batch is tried.
        while (nat->GetUuidsInfo(5, &q, &CDevStatusChecker::OnP2PStatus_V0, 0) != 0) {
            if (XBASIC::MonoMs() - start >= 12000) break;
            XBASIC::SleepMs(100);
        }
    }
    // A device the library never answered still ends its query, so nobody waits on it.
    auto checker = Instance();
    for (auto& it : job->items) {
        // The entry may have been cleared meanwhile. If it is still busy, no callback has come for
        // it, so the waiters are notified with the value already on record.
        SDevStatusEntry* e = checker->Find(it.first.c_str());
        if (e && e->busy[STATUS_P2P_V0]) checker->NotifyWaiters(*e, STATUS_P2P_V0, it.second->GetStatus());
    }
}

// Second half of the path for a device without a code: applies for one, then runs the normal
// query. If the code is still missing, the refusal comes back to SetDevStatusLocked within the gap
// it has just renewed and is published, so this does not loop.
void CDevStatusChecker::RunReapply(Job* job) {
    const char* service = kServers[job->kind].service;
    for (auto& it : job->items)
        ZQAccountAPI::IZQAccount::Instance()->ApplyAuthCodes(it.first.c_str(), service ? service : "tps", 0);
    RunStatusJob(job);
}

// ---- checker ----

CDevStatusChecker::CDevStatusChecker() {}
CDevStatusChecker::~CDevStatusChecker() {}

XLockObject<CDevStatusChecker> CDevStatusChecker::Instance() { return Holder().Access(); }

void CDevStatusChecker::SetHost(IStatusHost* host) { g_host = host ? host : &g_defaultHost; }
void CDevStatusChecker::SetNat(INatStatus* nat) { g_nat = nat ? nat : &g_defaultNat; }
IStatusHost* CDevStatusChecker::Host() { return g_host.load(); }

// The pointer belongs to m_entries and is valid only while the checker is held, since ClearAll
// deletes the entries. A null id is looked up as an empty one.
SDevStatusEntry* CDevStatusChecker::Find(const char* id) {
    auto it = m_entries.find(id ? id : "");
    return it == m_entries.end() ? nullptr : it->second.get();
}

// Chooses the kinds to ask when the caller gave no mask. An address can only be probed; device
// type 21 gets the wakeup mask before the stored preference is looked at; otherwise preference 1,
// 2 or 5 selects TPS, P2P or RPS.
int CDevStatusChecker::AutoMask(const char* id) {
    if (!ZQAccountAPI::IsSerialNumber(id)) return STATUS_MASK_IP;
    IStatusHost* host = g_host.load();
    if (host->DeviceType(id) == 21) return STATUS_MASK_WAKEUP;
    switch (host->GetIntValue(2, id, 0)) {
    case 1: return STATUS_MASK_PREF_TPS;
    case 2: return STATUS_MASK_PREF_P2P;
    case 5: return STATUS_MASK_PREF_RPS;
    default: return STATUS_MASK_DEFAULT;
    }
}

// Starts the checks and returns 0 at once; results go to target as messages. The list is cut to
// 4096 characters and 256 ids, and an id to 63 characters. A kindMask of -1 lets AutoMask decide
// for each serial number, while addresses get the IP mask whatever was passed. An id listed twice
// gets two waiters but one query, because the first marks its kinds busy.
int CDevStatusChecker::CheckDevStatus(const char* ids, int target, int receiver, int windowSec, int seq,
                                      int kindMask) {
    uint64_t nowMs = XBASIC::NowMs();
    // A wall clock set back (by the user, by NTP) starts the count again rather than silencing
    // the manager until it has caught up.
    if (nowMs >= m_last4029 + 5001 || m_last4029 == 0 || nowMs < m_last4029) {
        m_last4029 = nowMs;
        int mgr = g_host.load()->ManagerHandle();
        if (mgr > 0) XBASIC::PostNew(mgr, EMSG_DEV_STATUS_TICK);
    }
    std::string text = ids ? ids : "";
    if (text.size() > 4096) text.resize(4096);
    OS::StrArray parts(text.c_str(), ";");
    std::vector<std::pair<std::string, int>> list;
    for (int i = 0; i < parts.GetCount() && list.size() < 256; i++) {
        const char* p = parts.GetAt(i);
        if (!p || !*p) continue;
        std::string id = p;
        if (id.size() > 63) id.resize(63);
        int mask = ZQAccountAPI::IsSerialNumber(id.c_str()) ? (kindMask != -1 ? kindMask : AutoMask(id.c_str()))
                                                            : STATUS_MASK_IP;
        list.emplace_back(id, mask);
    }
    StartQueries(list, target, receiver, windowSec, seq);
    return 0;
}

// Creates the timer receiver on first need, and again if its handle is no longer valid. Without a
// running runtime it gives -1, and waiters then have no timer.
int CDevStatusChecker::WindowSink() {
    if (!XBASIC::IsInited()) return -1;
    if (m_sink > 0 && XBASIC::IsValidHandle(m_sink)) return m_sink;
    CStatusWindowSink* s = new CStatusWindowSink();
    m_sink = s->GetHandle();
    return m_sink;
}

// Works in two passes: all waiters are registered before the first question is considered, because
// the second pass may already answer some of them from recent results.
void CDevStatusChecker::StartQueries(const std::vector<std::pair<std::string, int>>& ids, int target, int receiver,
                                     int windowSec, int seq) {
    const int64_t now = NowSec();
    IStatusHost* host = g_host.load();
    for (auto& it : ids) {
        auto& slot = m_entries[it.first];
        if (!slot) {
            slot.reset(new SDevStatusEntry());
            slot->id = it.first.c_str();
            // Read once, when the entry is created; SetDevStatusLocked keeps it up to date from
            // then on.
            if (ZQAccountAPI::IsSerialNumber(it.first.c_str())) slot->dssHistory = host->GetDssSupportHistory(it.first.c_str());
        }
        SStatusWaiter w{target, receiver, seq, it.second, now, windowSec, -1};
        int sink = WindowSink();
        if (sink > 0 && windowSec >= 0) {
            auto m = MakeRef<XMSG>(kWindowEndMsg, 0, it.first.c_str());
            long delay = (long)windowSec * 1000 + 1000;  // just past the last second of the window
            // With start 100 and a window of 5, second 105 still counts as inside and 106 does
            // not, so the timer runs for 6000 ms. Very long windows are capped at the largest int.
            w.timerId = XBASIC::SetTimer(sink, m.Get(), delay > 0x7FFFFFFF ? 0x7FFFFFFF : (int)delay);
        }
        slot->waiters.push_back(w);
    }
    std::map<std::string, std::unique_ptr<Job>> jobs;  // by kind, host and port
    for (auto& it : ids) {
        SDevStatusEntry* e = Find(it.first.c_str());
        if (!e) continue;
        if (it.second == STATUS_MASK_IP) {
            // A device by address is online when its port takes a connection: one probe at
            // a time, a recent answer reused.
            if (e->busy[STATUS_IP]) continue;
            if (e->lastQuery[STATUS_IP] != 0 && now - e->lastQuery[STATUS_IP] < 3) {
                NotifyWaiters(*e, STATUS_IP, e->records.Get(STATUS_IP)->GetStatus());
                continue;
            }
            e->lastQuery[STATUS_IP] = now;
            e->busy[STATUS_IP] = 1;
            std::unique_ptr<Job>& job = jobs["ip"];
            if (!job) {
                job = std::make_unique<Job>();
                job->kind = STATUS_IP;
            }
            job->Add(it.first, e->records.Get(STATUS_IP));
            continue;
        }
        // A device found on the local network is reported as directly reachable, which can release
        // its waiters at once. The cloud kinds are still queried below, so their records stay
        // current.
        if (host->InLanSearch(it.first.c_str())) NotifyWaiters(*e, STATUS_IP, 1);
        for (int k = 0; k < STATUS_KINDS; k++) {
            if (!(it.second & (1 << k))) continue;
            if (e->busy[k]) continue;
            // An answer asked for less than 3 seconds ago is reused, which spares the servers when
            // several callers check the same device.
            if (now - e->lastQuery[k] < 3) {
                NotifyWaiters(*e, k, e->records.Get(k)->GetStatus());
                continue;
            }
            if (k == STATUS_IP || k == STATUS_TPS_V0) {
                // Nothing to ask: the current value stands, so no waiter waits for it.
                NotifyWaiters(*e, k, e->records.Get(k)->GetStatus());
                continue;
            }
            e->lastQuery[k] = now;
            e->busy[k] = 1;
            std::string h;
            int port = 0;
            if (kServers[k].name) {
                SZString sh;
                std::string def = CCloudSettings::Instance().Get(kServers[k].hostKey, "127.0.0.1");
                TESKSDK_LIB::CAppConfig::Instance()->GetServer(kServers[k].name, sh, port, def.c_str(), kServers[k].port);
                h = sh.c_str();
            }
            std::string key = std::to_string(k) + "|" + h + "|" + std::to_string(port);
            std::unique_ptr<Job>& job = jobs[key];
            if (!job) {
                job = std::make_unique<Job>();
                job->kind = k;
                job->host = h;
                job->port = port;
            }
            job->Add(it.first, e->records.Get(k));
        }
    }
    // Started only now, when each job holds all its devices.
    for (auto& j : jobs) StartJob(std::move(j.second), &CDevStatusChecker::RunJob);
}

// Entry point for worker threads and callbacks, which do not hold the checker: it takes the
// checker for this one update.
int CDevStatusChecker::SetDevStatus(const char* id, int kind, int value) {
    return Instance()->SetDevStatusLocked(id, kind, value);
}

// Takes one result for a device, with the checker already held. An unknown device or kind gives
// -1, as happens when ClearAll ran while a job was under way. Otherwise the result is either
// published or, for a missing code, put off until RunReapply has asked again.
int CDevStatusChecker::SetDevStatusLocked(const char* id, int k, int value) {
    SDevStatusEntry* e = Find(id);
    if (!e || k < 0 || k >= STATUS_KINDS) return -1;
    const int64_t now = NowSec();
    IStatusHost* host = g_host.load();
    // Hands the address and NAT type learned from the P2P server to the NAT library before waiters
    // are told, so the library has them when a waiter reacts.
    if (k == STATUS_P2P && value == 1) {
        auto* p2p = static_cast<SDevP2PStatus*>(e->records.Get(STATUS_P2P));
        NatUuidRegister reg{};
        reg.count = 1;
        OS::StrSafeCopy(reg.uuid[0], id, 32);
        reg.valid[0] = 1;
        SZString ip = p2p->GetServerIP();
        OS::StrSafeCopy(reg.serverIp[0], ip.c_str(), 32);
        reg.serverPort[0] = p2p->GetServerPort();
        reg.natType[0] = p2p->GetNatType();
        g_nat.load()->SetUuidsRegisterInfo(&reg);
        XLOG_TRACE("vv_nat_set_uuids_register_info[%s:%d]\n", ip.c_str(), reg.serverPort[0]);
    }
    if (value == DEV_STATUS_NOTALLOWED && kServers[k].codeType && now - e->lastSet[k] > kReapplyGapSec) {
        // First time without a code: apply for it and ask again; the answer comes from that.
        e->lastSet[k] = now;
        // busy stays set and no waiter is notified on this path, so further checks join this query
        // and do not start another.
        e->records.Get(k)->SetStatus(DEV_STATUS_NOTALLOWED);
        auto job = std::make_unique<Job>();
        job->kind = k;
        SZString sh;
        int port = 0;
        std::string def = CCloudSettings::Instance().Get(kServers[k].hostKey, "127.0.0.1");
        TESKSDK_LIB::CAppConfig::Instance()->GetServer(kServers[k].name, sh, port, def.c_str(), kServers[k].port);
        job->host = sh.c_str();
        job->port = port;
        job->Add(id, e->records.Get(k));
        StartJob(std::move(job), &CDevStatusChecker::RunReapply);
        return 0;
    }
    e->lastSet[k] = now;
    e->busy[k] = 0;
    e->records.Get(k)->SetStatus(value);
    if (k == STATUS_DSS) {
        // The history goes from -1 (unknown) to 0 or 1, and from 0 to 1 once DSS is online; a 1
        // stays. The host is written to only on such a change. A history of 0 lets NotifyWaiters
        // answer without waiting for DSS.
        if (e->dssHistory != 1) {
            if (value == 1) {
                e->dssHistory = 1;
                host->SetDssSupportHistory(id, 1);
            } else if (e->dssHistory == -1) {
                e->dssHistory = 0;
                host->SetDssSupportHistory(id, 0);
            }
        }
    } else if (k == STATUS_RPS) {
        int stored = host->GetIntValue(4, id, 0);
        // Stores 1 once RPS was online and 2 if it was not: 0 becomes 1 or 2, 2 can rise to 1, and
        // 1 is not lowered here. IsReachable reads the 2 as a reason not to wait for RPS.
        if (stored == 0 || (stored == 2 && value == 1)) host->SetIntValue(4, id, value == 1 ? 1 : 2, 5000);
    }
    SZString text = e->records.Get(k)->ToString();
    CStateManager::EndState("State", text.c_str(), id, StatusKindName(k), 0);
    // Comes last because both the test for reachability and the mask sent to the waiters read the
    // record updated above.
    NotifyWaiters(*e, k, value);
    return 0;
}

// Tells whether a waiter's question is settled, which includes the case that all ways turned out
// offline. Pending holds the kinds not yet answered. IDR has to answer first; then RPS online is
// enough. Another way online settles it only if RPS has answered too or is stored as 2.
bool CDevStatusChecker::IsReachable(SDevStatusEntry& e, int pending) {
    auto online = [&](int k) { return e.records.Get(k)->GetStatus() >= 1; };
    if (pending & (1 << STATUS_IDR)) return false;
    if (!(pending & (1 << STATUS_RPS)) && online(STATUS_RPS)) return true;
    for (int k : {STATUS_P2P, STATUS_TPS, STATUS_P2P_V0}) {
        if (!(pending & (1 << k)) && online(k)) {
            if (!(pending & (1 << STATUS_RPS)) || g_host.load()->GetIntValue(4, e.id.c_str(), 0) == 2) return true;
            break;
        }
    }
    // 0xA5 is bits 0, 2, 5 and 7: P2P, TPS, P2P_V0 and RPS. When none of them is pending, waiting
    // longer cannot change the result, even if none is online.
    return (pending & 0xA5) == 0;
}

// Refreshes the IP record before the online mask is built, so the message reflects whether the
// device is on the local network now. For an entry by address the result of its probe is left
// alone. The waiter must already be out of the list; its timer is stopped here and a target of 0
// or less gets no message.
void CDevStatusChecker::Answer(SDevStatusEntry& e, const SStatusWaiter& w, bool lan) {
    if (lan)
        e.records.Get(STATUS_IP)->SetStatus(1);
    else if (ZQAccountAPI::IsSerialNumber(e.id.c_str()))
        e.records.Get(STATUS_IP)->SetStatus(-1);
    if (w.timerId > 0) XBASIC::KillTimer(w.timerId);
    if (w.target > 0)
        XBASIC::PostNew(w.target, EMSG_DEV_STATUS_ANSWER, e.records.GetOnlineMask(), 0, 0, e.id.c_str(), nullptr, w.seq,
                        w.receiver);
}

void CDevStatusChecker::NotifyWaiters(SDevStatusEntry& e, int k, int value) {
    const int64_t now = NowSec();
    // Done here as well as in SetDevStatusLocked, because RunNatJob ends unanswered queries
    // through this method alone.
    e.busy[k] = 0;
    const bool lan = g_host.load()->InLanSearch(e.id.c_str());
    const bool direct = lan || (k == STATUS_IP && value == 1);
    for (auto it = e.waiters.begin(); it != e.waiters.end();) {
        it->pending &= ~(1 << k);
        bool r = IsReachable(e, it->pending);
        // A waiter stays only while its window is open and kinds are pending. If unsettled, it
        // stays unless the device is directly reachable. If settled, it stays just for a pending
        // DSS answer that the history does not rule out. Example: P2P and DSS are asked and P2P
        // comes back online; with history -1 the waiter goes on waiting for DSS, with history 0 it
        // is answered now.
        bool keep = it->start + it->window >= now && it->pending != 0 && !(k == STATUS_DSS && r) &&
                    (r ? ((it->pending & (1 << STATUS_DSS)) && e.dssHistory != 0 && !direct) : !direct);
        if (keep) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the element that Answer still needs.
        SStatusWaiter w = *it;
        it = e.waiters.erase(it);
        Answer(e, w, lan);
    }
}

// Answers the waiters whose window is over with what is known so far; those of the same device
// with a later end stay for their own timers. The entry may have been cleared since the timer was
// set. The local search is asked at most once, and only if a waiter has really run out.
void CDevStatusChecker::OnWindowEnd(const char* id) {
    SDevStatusEntry* e = Find(id);
    if (!e) return;
    const int64_t now = NowSec();
    bool lan = false, asked = false;
    for (auto it = e->waiters.begin(); it != e->waiters.end();) {
        if (it->start + it->window >= now) {
            ++it;
            continue;
        }
        if (!asked) {
            lan = g_host.load()->InLanSearch(e->id.c_str());
            asked = true;
        }
        SStatusWaiter w = *it;
        w.timerId = -1;  // this timer has fired
        it = e->waiters.erase(it);
        Answer(*e, w, lan);
    }
}

size_t CDevStatusChecker::WaiterCount(const char* id) {
    SDevStatusEntry* e = Find(id);
    return e ? e->waiters.size() : 0;
}

int CDevStatusChecker::GetStatusMask(const char* id) {
    SDevStatusEntry* e = Find(id);
    return e ? e->records.GetOnlineMask() : 0;
}

// Returns 0 for an unknown device and for a kind out of range, the same as a record whose status
// is 0.
int CDevStatusChecker::GetStatus(const char* id, int kind) {
    SDevStatusEntry* e = Find(id);
    return e && kind >= 0 && kind < STATUS_KINDS ? e->records.Get(kind)->GetStatus() : 0;
}

// The record belongs to the entry, so a caller that uses it after letting go of the checker needs
// its own reference.
SDevStatus* CDevStatusChecker::GetStatusObj(const char* id, int kind) {
    SDevStatusEntry* e = Find(id);
    return e ? e->records.Get(kind) : nullptr;
}

int CDevStatusChecker::GetDSSStatus(const char* id) { return GetStatus(id, STATUS_DSS); }

// Only records derived from SDevStatusInfo carry a server address. For other kinds, or an unknown
// device, the text is empty and port is left untouched.
SZString CDevStatusChecker::GetServerInfo(const char* id, int& port, int kind) {
    SDevStatusEntry* e = Find(id);
    if (!e) return SZString();
    auto* info = dynamic_cast<SDevStatusInfo*>(e->records.Get(kind));
    if (!info) {
        XLOG_TRACE("dynamic_cast<SDevStatusInfo*> ERROR\n");
        return SZString();
    }
    port = info->GetServerPort();
    return info->GetServerIP();
}

// The static cast relies on the record under STATUS_RPS being an SDevRPSStatus; the DSS getters
// below depend on their record type in the same way.
int CDevStatusChecker::GetRPSDevicePort(const char* id) {
    SDevStatusEntry* e = Find(id);
    return e ? static_cast<SDevRPSStatus*>(e->records.Get(STATUS_RPS))->GetDevicePort() : -1;
}

int CDevStatusChecker::GetDSSChnState(const char* id, int channel, int stream) {
    SDevStatusEntry* e = Find(id);
    return e ? static_cast<SDevDSSStatus*>(e->records.Get(STATUS_DSS))->GetChnState(channel, stream) : -1;
}

int CDevStatusChecker::GetDSSStreamLevel(const char* id, int channel, int n) {
    SDevStatusEntry* e = Find(id);
    return e ? static_cast<SDevDSSStatus*>(e->records.Get(STATUS_DSS))->GetStreamLevel(channel, n) : 0;
}

int CDevStatusChecker::GetDSSLevelStream(const char* id, int channel, int n) {
    SDevStatusEntry* e = Find(id);
    return e ? static_cast<SDevDSSStatus*>(e->records.Get(STATUS_DSS))->GetLevelStream(channel, n) : 0;
}

void CDevStatusChecker::PrintStatus(const char* id) {
    SDevStatusEntry* e = Find(id);
    if (!e) return;
    auto& r = e->records;
    auto* p2p = static_cast<SDevP2PStatus*>(r.Get(STATUS_P2P));
    auto* dss = static_cast<SDevDSSStatus*>(r.Get(STATUS_DSS));
    auto* rps = static_cast<SDevRPSStatus*>(r.Get(STATUS_RPS));
    auto* idr = static_cast<SDevIDRStatus*>(r.Get(STATUS_IDR));
    XLOG_TRACE("\r\n---------Status[%s]---------\r\n"
               "P2P[%d][Server/Port:%s:%d][Type:%d]\r\nTPS_V0[%d]\r\nTPS[%d]\r\nDSS[%d][Channel:%s]\r\nCSS[%d]\r\n"
               "P2P_V0[%d]\r\nIP[%d]\r\nRPS[%d] [Server/Port: %s/%d]\r\nIDR[%d] [Server/Port: %s/%d]\r\n"
               "------------------------------------------\r\n",
               id, p2p->GetStatus(), p2p->GetServerIP().c_str(), p2p->GetServerPort(), p2p->GetNatType(),
               r.Get(STATUS_TPS_V0)->GetStatus(), r.Get(STATUS_TPS)->GetStatus(), dss->GetStatus(),
               dss->GetStreamStatus().c_str(), r.Get(STATUS_CSS)->GetStatus(), r.Get(STATUS_P2P_V0)->GetStatus(),
               r.Get(STATUS_IP)->GetStatus(), rps->GetStatus(), rps->GetServerIP().c_str(), rps->GetServerPort(),
               idr->GetStatus(), idr->GetServerIP().c_str(), idr->GetServerPort());
}

// Drops the waiters without answering them. The timers are stopped first, because their ids are
// lost with the entries. A job still running keeps its own references, and its later result finds
// no entry and is ignored.
void CDevStatusChecker::ClearAll() {
    for (auto& e : m_entries)
        for (auto& w : e.second->waiters)
            if (w.timerId > 0) XBASIC::KillTimer(w.timerId);
    m_entries.clear();
    // The runtime may be stopped next; a later check makes a new sink.
    if (m_sink > 0 && XBASIC::IsInited() && XBASIC::IsValidHandle(m_sink)) XBASIC::DestroyObject(m_sink);
    m_sink = -1;
}
