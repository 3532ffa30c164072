#pragma once
// The device status checker: for every device id it was asked about, which cloud roads reach
// the device. It keeps nine status records per device, asks the status servers of the roads
// that matter (devices for the same kind and server share one request), answers from the
// records when a kind was asked less than 3 s ago, learns facts into the device manager's
// stores, registers P2P-online devices with the NAT library, re-applies for missing codes,
// and answers each requester with message 4044 (param1 the nine-bit online mask, text the id).
// Every waiter also has a runtime timer for its window, so it is answered at the latest then.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ZQAccountAPI/SDevStatus.h"
#include "base/CSingletonObject.h"
#include "base/SZString.h"
#include "jxnat/vv_nat.h"

// What the checker asks of the device manager. The default asks CDataCenter (and answers
// like an empty manager while there is none).
class IStatusHost {
public:
    virtual ~IStatusHost() {}
    virtual int ManagerHandle();                 // receiver of 4029; <= 0 for none
    virtual int DeviceType(const char* id);      // device type of its login record, -1 unknown
    virtual int GetIntValue(int kind, const char* key, int dflt);
    virtual void SetIntValue(int kind, const char* key, int value, int delayMs);
    virtual int GetDssSupportHistory(const char* id);
    virtual void SetDssSupportHistory(const char* id, int value);
    // A fresh LAN search record exists. Asked with the checker held: must not wait.
    virtual bool InLanSearch(const char* serial);
};

// The NAT library's device queries (the default calls jxnat).
class INatStatus {
public:
    virtual ~INatStatus() {}
    virtual int GetUuidsInfo(int querySec, NatUuidQuery* q, void (*cb)(const char*, int, int), int user);
    virtual int SetUuidsRegisterInfo(const NatUuidRegister* info);
};

enum {
    EMSG_DEV_STATUS_ANSWER = 4044,
    EMSG_DEV_STATUS_TICK = 4029,
    STATUS_MASK_WAKEUP = 392,
    STATUS_MASK_PREF_TPS = 140,
    STATUS_MASK_PREF_P2P = 169,
    STATUS_MASK_PREF_RPS = 136,
    STATUS_MASK_DEFAULT = 173,
    STATUS_MASK_IP = 64,
};

struct SStatusWaiter {
    int target;
    int receiver;
    int seq;
    int pending;
    int64_t start;
    int window;
    int timerId;
};

struct SDevStatusEntry {
    SZString id;
    int busy[ZQCloudAPI::STATUS_KINDS] = {};
    int64_t lastQuery[ZQCloudAPI::STATUS_KINDS] = {};
    int64_t lastSet[ZQCloudAPI::STATUS_KINDS] = {};
    ZQCloudAPI::CDevStatusSet records;
    std::list<SStatusWaiter> waiters;
    int dssHistory = -1;
};

class CDevStatusChecker : public CSingletonObject {
public:
    CDevStatusChecker();
    ~CDevStatusChecker() override;
    static XLockObject<CDevStatusChecker> Instance();

    // Test seams (null restores the defaults); set before checks run.
    static void SetHost(IStatusHost* host);
    static void SetNat(INatStatus* nat);
    // The device-manager side in force (never null).
    static IStatusHost* Host();

    int CheckDevStatus(const char* ids, int target, int receiver, int windowSec, int seq, int kindMask);
    // Stores an answer (takes the lock itself): 0, or -1 for an id without an entry.
    static int SetDevStatus(const char* id, int kind, int value);

    int GetStatusMask(const char* id);
    int GetStatus(const char* id, int kind);
    // The record (owned by the checker; valid while the entry lives), or null.
    ZQCloudAPI::SDevStatus* GetStatusObj(const char* id, int kind);
    int GetDSSStatus(const char* id);
    SZString GetServerInfo(const char* id, int& port, int kind);
    int GetRPSDevicePort(const char* id);
    int GetDSSChnState(const char* id, int channel, int stream);
    int GetDSSStreamLevel(const char* id, int channel, int n);
    int GetDSSLevelStream(const char* id, int channel, int n);
    void PrintStatus(const char* id);
    void ClearAll();

    // Automatic kind mask of an id (device type, link preference).
    int AutoMask(const char* id);
    // Query threads still running (tests wait for 0).
    static int RunningJobs();
    size_t WaiterCount(const char* id);
    // A waiter's window ended (from its timer).
    void OnWindowEnd(const char* id);

private:
    struct Job;
    void StartQueries(const std::vector<std::pair<std::string, int>>& ids, int target, int receiver, int windowSec,
                      int seq);
    int SetDevStatusLocked(const char* id, int kind, int value);
    void NotifyWaiters(SDevStatusEntry& e, int kind, int value);
    bool IsReachable(SDevStatusEntry& e, int pending);
    void Answer(SDevStatusEntry& e, const SStatusWaiter& w, bool lan);
    SDevStatusEntry* Find(const char* id);
    int WindowSink();
    static void RunJob(Job* job);
    static void RunStatusJob(Job* job);
    static void RunNatJob(Job* job);
    static void RunReapply(Job* job);
    // A device by address: online when a TCP connection to it opens within kIpProbeMs.
    static void RunIpJob(Job* job);

public:
    // "host:port", "[v6]:port", "[v6]" or "host" (port 34567); false for anything else.
    static bool SplitAddress(const std::string& id, std::string& host, int& port);
    static constexpr int kIpProbeMs = 3000;
    static constexpr int kDefaultDevicePort = 34567;

private:
    static void StartJob(std::unique_ptr<Job> job, void (*fn)(Job*));
    static void OnP2PStatus_V0(const char* id, int state, int user);

    std::map<std::string, std::unique_ptr<SDevStatusEntry>> m_entries;
    uint64_t m_last4029 = 0;
    int m_sink = -1;
};
