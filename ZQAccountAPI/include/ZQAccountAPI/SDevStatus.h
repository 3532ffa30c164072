#pragma once
// Status records: one answer of a status server about one road of one device (status value,
// serving server, kind-specific details). Records are shared by reference between a device's
// set and the query jobs that fill them; every field access takes one process-wide lock, so
// a query thread parsing into a record and a reader never see it half-written.
#include <mutex>
#include <string>
#include <vector>
#include "base/IReferable.h"
#include "base/SZString.h"

struct cJSON;

namespace ZQCloudAPI {

enum EDevStatusKind {
    STATUS_P2P = 0,
    STATUS_TPS_V0 = 1,
    STATUS_TPS = 2,
    STATUS_DSS = 3,
    STATUS_CSS = 4,
    STATUS_P2P_V0 = 5,
    STATUS_IP = 6,
    STATUS_RPS = 7,
    STATUS_IDR = 8,
    STATUS_KINDS = 9,
};

enum EDevStatusValue {
    DEV_STATUS_ONLINE = 1,
    DEV_STATUS_SLEEP = 2,
    DEV_STATUS_UNKNOWN = 0,
    DEV_STATUS_OFFLINE = -1,
    DEV_STATUS_NOSUPPORT = -2,
    DEV_STATUS_NOTALLOWED = -3,
};

// "P2P", "TPS_V0", ... ("" for IDR, which the state trace does not name).
const char* StatusKindName(int kind);
// Text form of a value ("Online", "Sleep", "Unkown", "Offline", "NoSupport", "NotAllowed").
const char* StatusText(int value);
// The lock of every record.
std::recursive_mutex& StatusRecordLock();
// Whether a server named by a status reply may be used: a host inside the configured service
// domains (setting "Cloud.AllowedDomains", comma-separated suffixes) or an IPv4 address in the
// configured ranges ("Cloud.AllowedRanges", comma-separated a.b.c.d/n). Defaults: loopback.
bool IsAllowedServer(const char* host);

class SDevStatus : public IReferable {
public:
    SDevStatus() {}
    ~SDevStatus() override {}
    virtual void Parse(cJSON* item);
    int GetStatus() const;
    void SetStatus(int value);
    virtual SZString ToString();

protected:
    // Step shared by every Parse: the "Status" text to a value.
    void ParseStatusLocked(cJSON* item);
    int Status = 0;
};

class SDevStatusInfo : public SDevStatus {
public:
    void Parse(cJSON* item) override;
    SZString ToString() override;
    SZString GetServerIP() const;
    int GetServerPort() const;

protected:
    void ParseServerLocked(cJSON* item, int defaultPort);
    SZString ServerIP;
    int ServerPort = 0;
};

class SDevP2PStatus : public SDevStatusInfo {
public:
    void Parse(cJSON* item) override;
    SZString ToString() override;
    int GetNatType() const;

private:
    int NatType = 0;
};

class SDevRPSStatus : public SDevStatusInfo {
public:
    void Parse(cJSON* item) override;
    SZString ToString() override;
    int GetDevicePort() const;

private:
    int DevicePort = 0;
};

class SDevIDRStatus : public SDevStatusInfo {
public:
    void Parse(cJSON* item) override;
};

class SDevDSSStatus : public SDevStatusInfo {
public:
    void Parse(cJSON* item) override;
    SZString ToString() override;
    int GetChnState(int channel, int stream) const;
    int GetStreamLevel(int channel, int n) const;
    int GetLevelStream(int channel, int n) const;
    int GetChannelCount() const;
    // The StreamStatus text of the last answer (a copy).
    SZString GetStreamStatus() const;

private:
    unsigned LevelSet(int stream) const;
    SZString StreamStatus;
    SZString StreamLevel;
    std::vector<std::string> m_levelItems;
    std::vector<std::string> m_stateItems;
    int m_channels = 0;
};

// n-th level of a level set, listed from 9 down to 1; -1 when there is none.
int NthLevel(unsigned set, int n);

// The nine records of one device, each its own record holding one reference.
class CDevStatusSet {
public:
    CDevStatusSet();
    ~CDevStatusSet();
    CDevStatusSet(const CDevStatusSet&) = delete;
    CDevStatusSet& operator=(const CDevStatusSet&) = delete;
    SDevStatus* Get(int kind) const { return (kind >= 0 && kind < STATUS_KINDS) ? m_records[kind].Get() : nullptr; }
    int GetOnlineMask() const;

private:
    XAutoRef<SDevStatus> m_records[STATUS_KINDS];
};

}  // namespace ZQCloudAPI
