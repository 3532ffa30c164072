/*
 * Turns the JSON answers of a status server into records, one per kind of connection, and answers
 * questions about them. Parse takes the shared StatusRecordLock, reads the state through
 * ParseStatusLocked and, for kinds with a server, the address through ParseServerLocked, which
 * refuses hosts outside the configured ranges and domains. The getters take the same lock, so a
 * reader waits for a running Parse instead of seeing half of it. CDevStatusSet holds one record
 * per kind and folds their states into a bit mask.
 */
#include "ZQAccountAPI/SDevStatus.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "cloud/CCloudSettings.h"

namespace ZQCloudAPI {

namespace {

// Empty items in the middle are kept because callers find values by position: "1::0" gives three
// items, "1:0:" gives two. Null and empty text both give an empty list.
std::vector<std::string> SplitKeep(const char* text, char sep) {
    std::vector<std::string> out;
    std::string t = text ? text : "";
    if (t.empty()) return out;
    size_t pos = 0;
    for (;;) {
        size_t e = t.find(sep, pos);
        out.push_back(t.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos) break;
        pos = e + 1;
    }
    // At most 128 items, and a trailing empty item is dropped.
    if (!out.empty() && out.back().empty()) out.pop_back();
    if (out.size() > 128) out.resize(128);
    return out;
}

SZString Cut(const char* text, size_t room) {
    std::string s = text;
    if (s.size() > room - 1) s.resize(room - 1);
    return SZString(s.c_str());
}

// A host name fails inet_pton, so only dotted IPv4 addresses can match. A range without a slash is
// a single address.
bool InRange(const std::string& host, const std::string& range) {
    size_t slash = range.find('/');
    std::string base = range.substr(0, slash);
    int bits = slash == std::string::npos ? 32 : std::atoi(range.c_str() + slash + 1);
    in_addr a{}, b{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1 || inet_pton(AF_INET, base.c_str(), &b) != 1) return false;
    if (bits <= 0) return true;
    if (bits > 32) bits = 32;
    // A /8 gives 0xFFFFFFFF >> 8 = 0x00FFFFFF, inverted to 0xFF000000, so only the first octet
    // counts. A shift by 32 would be undefined, hence the separate case.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    return (ntohl(a.s_addr) & mask) == (ntohl(b.s_addr) & mask);
}

std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> v;
    for (const std::string& s : SplitKeep(text.c_str(), ','))
        if (!s.empty()) v.push_back(s);
    return v;
}

// A reply item as the status server sent it (status replies carry no codes).
void LogItem(const char* format, cJSON* item) {
    char* text = item ? cJSON_PrintUnformatted(item) : nullptr;
    XLOG_TRACE(format, text ? text : "");
    cJSON_free(text);
}

}  // namespace

// One lock serves all the records. Being recursive, it lets code that already holds it call the
// locking getters without deadlock.
std::recursive_mutex& StatusRecordLock() {
    static std::recursive_mutex m;
    return m;
}

const char* StatusKindName(int kind) {
    static const char* const kNames[] = {"P2P", "TPS_V0", "TPS", "DSS", "CSS", "P2P_V0", "IP", "RPS", ""};
    return kind >= 0 && kind < STATUS_KINDS ? kNames[kind] : "";
}

const char* StatusText(int value) {
    switch (value) {
    case 1: return "Online";
    case 2: return "Sleep";
    case -1: return "Offline";
    case -2: return "NoSupport";
    case -3: return "NotAllowed";
    default: return "Unkown";
    }
}

bool IsAllowedServer(const char* host) {
    if (!host || !*host) return true;  // nothing to connect to
    std::string h = host;
    CCloudSettings& cfg = CCloudSettings::Instance();
    for (const std::string& r : List(cfg.Get("Cloud.AllowedRanges", "127.0.0.0/8")))
        if (InRange(h, r)) return true;
    for (std::string d : List(cfg.Get("Cloud.AllowedDomains", "localhost"))) {
        // The leading dot is optional in the setting. With "localhost" allowed, "cam.localhost"
        // passes and "mylocalhost" does not. The size test keeps the index of the preceding dot
        // from going below zero.
        if (!d.empty() && d[0] == '.') d = d.substr(1);
        if (h == d || (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
                       h[h.size() - d.size() - 1] == '.'))
            return true;
    }
    return false;
}

// ---- SDevStatus ----

void SDevStatus::ParseStatusLocked(cJSON* item) {
    // The caller holds StatusRecordLock. A word is searched for inside the text, Online first. A
    // missing or unfamiliar status, "Sleep" included, ends as -1, so the result is 1, -1 or -3.
    SZString s = XBASIC::CXJson::GetStr(item, "Status", "");
    if (OS::StrStrNoCase(s.c_str(), "Online"))
        Status = 1;
    else if (OS::StrStrNoCase(s.c_str(), "Offline"))
        Status = -1;
    else if (OS::StrStrNoCase(s.c_str(), "NotAllowed"))
        Status = -3;
    else
        Status = -1;
}

void SDevStatus::Parse(cJSON* item) {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
}

int SDevStatus::GetStatus() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return Status;
}

void SDevStatus::SetStatus(int value) {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    Status = value;
}

SZString SDevStatus::ToString() { return SZString(StatusText(GetStatus())); }

// ---- SDevStatusInfo ----

void SDevStatusInfo::ParseServerLocked(cJSON* item, int defaultPort) {
    // The caller holds StatusRecordLock. A reply without ServerIP gives empty text, which passes
    // the check and clears the old address.
    SZString ip = XBASIC::CXJson::GetStr(item, "ServerIP", "");
    if (IsAllowedServer(ip.c_str())) {
        ServerIP = ip;
    } else {
        // A reply may not send the device's traffic to a host outside the service's domains.
        XLOG_ERROR("status server named a host outside the service domains; ignored\n");
        ServerIP = "";
    }
    ServerPort = XBASIC::CXJson::GetInt(item, "ServerPort", defaultPort);
}

void SDevStatusInfo::Parse(cJSON* item) {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
    ParseServerLocked(item, 0);
}

SZString SDevStatusInfo::ToString() {
    // The lock spans the whole method so that status, address and port come from the same answer.
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (Status == -1) return SZString("Offline");
    if (Status != 1) return SZString("Unkown");
    char b[128];
    std::snprintf(b, sizeof b, "Online[%s:%d]", ServerIP.c_str(), ServerPort);
    return SZString(b);
}

SZString SDevStatusInfo::GetServerIP() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return ServerIP;
}

int SDevStatusInfo::GetServerPort() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return ServerPort;
}

// ---- SDevP2PStatus ----

void SDevP2PStatus::Parse(cJSON* item) {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
    ParseServerLocked(item, 0);
    NatType = XBASIC::CXJson::GetInt(item, "NatType", 0);
}

SZString SDevP2PStatus::ToString() {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (Status == -1) return SZString("Offline");
    if (Status != 1) return SZString("Unkown");
    char b[128];
    std::snprintf(b, sizeof b, "Online[%s:%d][NatType:%d]", ServerIP.c_str(), ServerPort, NatType);
    return SZString(b);
}

int SDevP2PStatus::GetNatType() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return NatType;
}

// ---- SDevRPSStatus ----

void SDevRPSStatus::Parse(cJSON* item) {
    LogItem("\r\n---------SDevRPSStatus---------\r\n%s\r\n------------------\r\n", item);
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
    // An offline answer keeps the address of the last online one.
    if (Status == 1) {
        // A missing or refused host in an online answer still clears the kept address.
        ParseServerLocked(item, 6608);
        DevicePort = XBASIC::CXJson::GetInt(item, "DevicePort", 34567);
    }
}

SZString SDevRPSStatus::ToString() {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (Status == -1) return SZString("Offline");
    if (Status == 2) return SZString("Sleep");
    if (Status != 1) return SZString("Unkown");
    char b[128];
    std::snprintf(b, sizeof b, "Online[%s:%d][DevicePort:%d]", ServerIP.c_str(), ServerPort, DevicePort);
    return SZString(b);
}

int SDevRPSStatus::GetDevicePort() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return DevicePort;
}

// ---- SDevIDRStatus ----

void SDevIDRStatus::Parse(cJSON* item) {
    LogItem("SDevIDRStatus[%s]\n", item);
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
    ParseServerLocked(item, 0);
    // Online with DevStatus 0 becomes 2, asleep; with DevStatus absent or another number it stays
    // 1. This must follow ParseStatusLocked, which would overwrite the 2.
    if (Status == 1) {
        cJSON* ds = cJSON_GetObjectItem(item, "DevStatus");
        if (!ds) {
            XLOG_TRACE("SDevIDRStatus: online without DevStatus\n");
        } else if (XBASIC::CXJson::GetInt(item, "DevStatus", -1) == 0) {
            Status = 2;
        }
    }
}

// ---- SDevDSSStatus ----

void SDevDSSStatus::Parse(cJSON* item) {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    ParseStatusLocked(item);
    ParseServerLocked(item, 0);
    StreamStatus = XBASIC::CXJson::GetStr(item, "StreamStatus", "");
    // Items come in pairs, one pair per channel: "1:0:1:1" gives four items and two channels. An
    // odd last item is not counted, and 128 items at most mean 64 channels.
    m_stateItems = SplitKeep(StreamStatus.c_str(), ':');
    m_channels = (int)m_stateItems.size() / 2;
    StreamLevel = XBASIC::CXJson::GetStr(item, "StreamLevel", "");
    // An empty StreamLevel means no levels, not "the levels of the previous answer".
    m_levelItems = SplitKeep(StreamLevel.c_str(), ':');
}

SZString SDevDSSStatus::ToString() {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (Status == -1) return SZString("Offline");
    if (Status != 1) return SZString("Unkown");
    std::string s = std::string("Online[") + ServerIP.c_str() + ":" + std::to_string(ServerPort) + "][ChnState:" +
                    StreamStatus.c_str() + "][Level:" + StreamLevel.c_str() + "]";
    return Cut(s.c_str(), 256);
}

SZString SDevDSSStatus::GetStreamStatus() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return StreamStatus;
}

int SDevDSSStatus::GetChannelCount() const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    return m_channels;
}

int SDevDSSStatus::GetChnState(int channel, int stream) const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (channel < 0 || (stream != 0 && stream != 1) || channel >= m_channels) return -1;
    // Channel 1, stream 1 reads item 1 * 2 + 1 = 3. The test against m_channels keeps this index
    // inside the list.
    return std::atoi(m_stateItems[(size_t)(channel * 2 + stream)].c_str());
}

// The caller holds StatusRecordLock. An item is a stream number followed by its levels: "0_2_5"
// sets bits 2 and 5, giving 0x24. The underscore in the prefix keeps stream 1 from matching stream
// 10. The first matching item wins.
unsigned SDevDSSStatus::LevelSet(int stream) const {
    std::string prefix = std::to_string(stream) + "_";
    for (const std::string& item : m_levelItems) {
        if (item.compare(0, prefix.size(), prefix) != 0) continue;
        unsigned set = 0;
        // The double modulo brings any number into 0 to 31, so the shift stays defined: 33 becomes
        // 1, -1 becomes 31.
        for (const std::string& part : SplitKeep(item.c_str() + prefix.size(), '_'))
            set |= 1u << (unsigned)(std::atoi(part.c_str()) % 32 + 32) % 32;
        return set;
    }
    return 0;
}

// Counts from the highest level down, starting at n = 0: for 0x24, n = 0 gives 5, n = 1 gives 2
// and n = 2 gives -1. Bits outside 1 to 9 are passed over.
int NthLevel(unsigned set, int n) {
    if (n < 0) return -1;
    int i = 0;
    for (int level = 9; level >= 1; level--) {
        if (!(set & (1u << level))) continue;
        if (i++ == n) return level;
    }
    return -1;
}

// Channel c owns streams 2c and 2c + 1. Both sets are joined only when the first has no nth level.
// With "0_5:1_2" and channel 0, n = 0 gives 5 from stream 0 and n = 1 gives 2 from the joined set.
int SDevDSSStatus::GetStreamLevel(int channel, int n) const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    int v = NthLevel(LevelSet(channel * 2), n);
    if (v == -1) v = NthLevel(LevelSet(channel * 2) | LevelSet(channel * 2 + 1), n);
    return v;
}

// Repeats the two lookups of GetStreamLevel in the same order, so change both together. When
// neither finds a level, n itself is returned.
int SDevDSSStatus::GetLevelStream(int channel, int n) const {
    std::lock_guard<std::recursive_mutex> g(StatusRecordLock());
    if (NthLevel(LevelSet(channel * 2), n) != -1) return 0;
    if (NthLevel(LevelSet(channel * 2) | LevelSet(channel * 2 + 1), n) != -1) return 1;
    return n;
}

// ---- CDevStatusSet ----

CDevStatusSet::CDevStatusSet() {
    // Every slot needs a record, because GetOnlineMask calls through all of them without a null
    // check. A new kind must be added here too.
    m_records[STATUS_P2P].Reset(new SDevP2PStatus());
    m_records[STATUS_TPS_V0].Reset(new SDevStatus());
    m_records[STATUS_TPS].Reset(new SDevP2PStatus());
    m_records[STATUS_DSS].Reset(new SDevDSSStatus());
    m_records[STATUS_CSS].Reset(new SDevStatusInfo());
    m_records[STATUS_P2P_V0].Reset(new SDevStatus());
    m_records[STATUS_IP].Reset(new SDevStatus());
    m_records[STATUS_RPS].Reset(new SDevRPSStatus());
    m_records[STATUS_IDR].Reset(new SDevIDRStatus());
}

CDevStatusSet::~CDevStatusSet() = default;

// Bit k stands for kind k: with only kinds 0 and 3 online the mask is 1 + 8 = 9. Asleep, 2, counts
// as online. The lock is taken per record, so a Parse may run between two reads.
int CDevStatusSet::GetOnlineMask() const {
    int mask = 0;
    for (int k = 0; k < STATUS_KINDS; k++)
        if (m_records[k]->GetStatus() >= 1) mask |= 1 << k;
    return mask;
}

}  // namespace ZQCloudAPI
