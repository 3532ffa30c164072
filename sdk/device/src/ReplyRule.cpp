// The rule every device answer meets before the session hands it on as a success.
#include "device/ReplyRule.h"
#include <cjson/cJSON.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <initializer_list>
#include <memory>
#include <cctype>
#include <cstdio>
#include <vector>
#include "device/DevIdUtil.h"
#include "base/CXJson.h"
#include "base/DeviceText.h"
#include "devvalue/Readers.h"
#include "device/RecordSearch.h"
#include "netsdk/NetIPProtocol.h"
#include "TeskSDK/TeskRecords.h"

namespace ReplyRule {
namespace {

constexpr long long kI32 = INT_MAX;
constexpr long long kU32 = 0xFFFFFFFFLL;

// How a member is carried. Numbers are judged as the readers of their place read them
// (NumberHolds): a spelling a reader takes is a number.
enum class EKind {
    Text,     // a JSON text
    Bool,     // true/false, or a number to its readers (0 is off)
    Num,      // a whole number in [lo, hi] to every reader of the place
    Address,  // an IPv4 address as devices write it ("0x" and up to 8 hex digits, devvalue::AddressText)
    Object,
    List,
};

// Readers of a member when it has its own (0: those of its configuration).
struct SMember {
    const char* path;  // members joined by '/'; a list on the way stands for each of its entries
    EKind kind;
    long long lo = 0, hi = kI32;
    unsigned readers = 0;
    int each = 0;  // a list of such values (each: 1; a list of such lists: 2), each judged
};

struct SConfig {
    const char* name;
    bool perChannel;  // read for the whole device: a list with one entry per channel
    unsigned readers; // who reads its numbers
    std::vector<SMember> members;
};

// The members the screens and the session read, as devices send them. Members not listed
// are not looked at; a listed member that is absent is not required (older firmware leaves
// some out), but one that is there must be of its kind and in range.
std::vector<SMember> Joined(std::vector<SMember> a, std::initializer_list<SMember> b) {
    a.insert(a.end(), b);
    return a;
}

const std::vector<SConfig>& Configs() {
    // Seconds before an event and minutes a file: what the record screen's sliders hold.
    static const std::vector<SMember> record = {{"PreRecord", EKind::Num, 0, 30}, {"PacketLength", EKind::Num, 1, 120},
                                                {"RecordMode", EKind::Text}, {"Mask", EKind::List},
                                                {"TimeSection", EKind::List}};
    // An alarm's switch and the linkage the alarm screen shows (record, snapshot, phone).
    static const std::vector<SMember> alarm = {
        {"Enable", EKind::Bool}, {"EventHandler", EKind::Object}, {"EventHandler/RecordEnable", EKind::Bool},
        {"EventHandler/SnapEnable", EKind::Bool}, {"EventHandler/MessageEnable", EKind::Bool},
        {"EventHandler/RecordLatch", EKind::Num}, {"EventHandler/AlarmOutLatch", EKind::Num},
        {"EventHandler/EventLatch", EKind::Num}};
    static const std::vector<SConfig> table = {
        {"SystemInfo", false, kBoth,
         {{"VideoInChannel", EKind::Num, 0, 4096}, {"DigChannel", EKind::Num, 0, 4096},
          {"ExtraChannel", EKind::Num, 0, 4096}, {"AlarmInChannel", EKind::Num, 0, 4096},
          {"AlarmOutChannel", EKind::Num, 0, 4096}, {"AudioInChannel", EKind::Num, 0, 4096},
          {"TalkInChannel", EKind::Num, 0, 4096}, {"TalkOutChannel", EKind::Num, 0, 4096},
          {"VideoOutChannel", EKind::Num, 0, 4096}, {"CombineSwitch", EKind::Num},
          {"DeviceRunTime", EKind::Num, 0, kU32, kScreens}, {"SerialNo", EKind::Text}, {"SoftWareVersion", EKind::Text},
          {"HardWare", EKind::Text}, {"HardWareVersion", EKind::Text}, {"BuildTime", EKind::Text},
          {"EncryptVersion", EKind::Text}, {"UpdataTime", EKind::Text}}},
        {"General.General", false, kSdk,
         {{"AutoLogout", EKind::Num}, {"LocalNo", EKind::Num}, {"MachineName", EKind::Text},
          {"OverWrite", EKind::Text}}},
        {"StorageInfo", false, kScreens,
         {{"PartNumber", EKind::Num}, {"PlysicalNo", EKind::Num}, {"Partition", EKind::List},
          // Megabytes, summed into a signed 32-bit total.
          {"Partition/TotalSpace", EKind::Num, 0, kI32}, {"Partition/RemainSpace", EKind::Num, 0, kI32},
          {"Partition/DirverType", EKind::Num}, {"Partition/IsCurrent", EKind::Bool}}},
        {"NetWork.NetCommon", false, kSdk,
         {{"HostIP", EKind::Address}, {"Submask", EKind::Address}, {"GateWay", EKind::Address},
          {"TCPPort", EKind::Num, 0, 65535}, {"HttpPort", EKind::Num, 0, 65535}, {"UDPPort", EKind::Num, 0, 65535},
          {"SSLPort", EKind::Num, 0, 65535}, {"TCPMaxConn", EKind::Num},
          {"HostName", EKind::Text}, {"MAC", EKind::Text}, {"MonMode", EKind::Text}, {"TransferPlan", EKind::Text},
          {"UseHSDownLoad", EKind::Bool}}},
        {"NetWork.NetDNS", false, kSdk, {{"Address", EKind::Address}, {"SpareAddress", EKind::Address}}},
        {"NetWork.NetDHCP", false, kSdk, {{"Enable", EKind::Bool}, {"Interface", EKind::Text}}},
        {"NetWork.Wifi", false, kSdk,
         {{"HostIP", EKind::Address}, {"Submask", EKind::Address}, {"GateWay", EKind::Address},
          {"Channel", EKind::Num}, {"KeyType", EKind::Num}, {"Enable", EKind::Bool}, {"Auth", EKind::Text},
          {"EncrypType", EKind::Text}, {"Keys", EKind::Text}, {"NetType", EKind::Text}, {"SSID", EKind::Text}}},
        {"SupportExtRecord", false, kScreens, {{"AbilityPram", EKind::Num}}},
        {"Record", true, kScreens, record},
        {"ExtRecord", true, kScreens, record},
        {"Camera.Param", true, kScreens,
         {{"WhiteBalance", EKind::Num, 0, kU32}, {"DayNightColor", EKind::Num, 0, kU32},
          {"ApertureMode", EKind::Num, 0, kU32}, {"BLCMode", EKind::Num, 0, kU32},
          {"PictureFlip", EKind::Num, 0, kU32}, {"PictureMirror", EKind::Num, 0, kU32},
          {"RejectFlicker", EKind::Num, 0, kU32}, {"EsShutter", EKind::Num, 0, kU32},
          {"ElecLevel", EKind::Num}, {"IRCUTMode", EKind::Num}, {"DncThr", EKind::Num},
          {"AeSensitivity", EKind::Num}, {"Night_nfLevel", EKind::Num}, {"IrcutSwap", EKind::Num},
          {"ExposureParam", EKind::Object}, {"ExposureParam/Level", EKind::Num},
          {"ExposureParam/LeastTime", EKind::Num, 0, kU32}, {"ExposureParam/MostTime", EKind::Num, 0, kU32},
          {"GainParam", EKind::Object}, {"GainParam/Gain", EKind::Num}, {"GainParam/AutoGain", EKind::Num}}},
        // Frame rates up to what any camera records; quality as the encode screen's seven steps.
        {"Simplify.Encode", true, kScreens,
         {{"MainFormat", EKind::Object}, {"ExtraFormat", EKind::Object},
          {"MainFormat/AudioEnable", EKind::Bool}, {"MainFormat/VideoEnable", EKind::Bool},
          {"MainFormat/Video/FPS", EKind::Num, 0, 120}, {"MainFormat/Video/Quality", EKind::Num, 0, 6},
          {"MainFormat/Video/BitRate", EKind::Num}, {"MainFormat/Video/GOP", EKind::Num},
          {"MainFormat/Video/Resolution", EKind::Text}, {"MainFormat/Video/Compression", EKind::Text},
          {"MainFormat/Video/BitRateControl", EKind::Text},
          {"ExtraFormat/AudioEnable", EKind::Bool}, {"ExtraFormat/VideoEnable", EKind::Bool},
          {"ExtraFormat/Video/FPS", EKind::Num, 0, 120}, {"ExtraFormat/Video/Quality", EKind::Num, 0, 6},
          {"ExtraFormat/Video/BitRate", EKind::Num}, {"ExtraFormat/Video/GOP", EKind::Num},
          {"ExtraFormat/Video/Resolution", EKind::Text}, {"ExtraFormat/Video/Compression", EKind::Text},
          {"ExtraFormat/Video/BitRateControl", EKind::Text}}},
        {"EncodeCapability", false, kScreens,
         {{"MaxEncodePower", EKind::Num, 0, kU32}, {"MaxEncodePowerPerChannel", EKind::Num, 0, kU32, 0, 1},
          {"ChannelMaxSetSync", EKind::Num}, {"MaxBitrate", EKind::Num, 0, kU32},
          {"ImageSizePerChannel", EKind::Num, 0, kU32, 0, 1}, {"ExImageSizePerChannel", EKind::Num, 0, kU32, 0, 1},
          {"ExImageSizePerChannelEx", EKind::Num, 0, kU32, 0, 2}, {"EncodeInfo", EKind::List},
          {"EncodeInfo/CompressionMask", EKind::Num, 0, kU32}, {"EncodeInfo/ResolutionMask", EKind::Num, 0, kU32},
          {"EncodeInfo/StreamType", EKind::Text}, {"EncodeInfo/Enable", EKind::Bool},
          {"EncodeInfo/HaveAudio", EKind::Bool}}},
        // One name per channel.
        {"ChannelTitle", true, kSdk, {{"", EKind::Text}}},
        {"Detect.MotionDetect", true, kScreens, Joined(alarm, {{"Level", EKind::Num}})},
        {"Detect.BlindDetect", true, kScreens, Joined(alarm, {{"Level", EKind::Num}})},
        {"Detect.LossDetect", true, kScreens, alarm},
        {"Detect.Analyze", true, kSdk, {{"Enable", EKind::Bool}, {"RuleConfig", EKind::Object}}},
        {"Consumer.ConsSensorAlarm", false, kScreens, alarm},
        {"Consumer.AddedAlarmDev", false, kScreens, {{"ConsumerAlarmDevList", EKind::List}}},
        {"Status.NatInfo", false, kScreens, {{"NatStatus", EKind::Text}}},
    };
    return table;
}

const SConfig* Find(const std::string& name) {
    for (const SConfig& c : Configs())
        if (name == c.name) return &c;
    return nullptr;
}

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The body's text up to its NUL, parsed; null when it is not JSON a device meant.
Json Parse(const void* body, size_t len) {
    const char* text = (const char*)body;
    const size_t n = text ? strnlen(text, len) : 0;
    std::string utf8;
    if (n == 0 || MNetSDK::UnreadableJsonBody(text, n) || !OS::DeviceTextToUtf8(text, n, &utf8)) return Json(nullptr, cJSON_Delete);
    return Json(cJSON_ParseWithLength(utf8.data(), utf8.size()), cJSON_Delete);
}

// "Ret" as the network layer reads it (the one reader), and never negative: devices' codes
// run from 100 up.
bool RetReadable(const cJSON* root) {
    int ret = 0;
    return MNetSDK::ReadRet(root, &ret) && ret >= 0;
}

// The first character other than white space opens an object or a list.
bool MeantAsJson(const void* body, size_t len) {
    const char* t = (const char*)body;
    size_t i = 0;
    while (t && i < len && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    return t && i < len && (t[i] == '{' || t[i] == '[');
}

bool Empty(const cJSON* v) {
    if (cJSON_IsObject(v) || cJSON_IsArray(v)) return v->child == nullptr;
    if (cJSON_IsString(v)) return !v->valuestring || !*v->valuestring;
    return false;
}

// What the rule found wrong, in words naming the member ("Record.[0]/PreRecord: out of range").
struct SWhy {
    std::string* out;
    void Say(const std::string& where, const char* what) const {
        if (out && out->empty()) *out = where + ": " + what;
    }
};

std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + "/" + b; }

// An address as the screens read it: a text whose digits after its first two characters make
// at most 32 bits.
bool Address(const cJSON* v, uint32_t* out) {
    if (!cJSON_IsString(v) || !v->valuestring) return false;
    const devvalue::Reading r = devvalue::AddressText(v->valuestring);
    if (!r.number || r.whole < 0 || r.whole > (long long)kU32) return false;
    if (out) *out = (uint32_t)r.value;
    return true;
}

bool KindHolds(const cJSON* v, const SMember& m, unsigned readers, const std::string& where, const SWhy& why) {
    const char* what = nullptr;
    bool ok = false;
    switch (m.kind) {
    case EKind::Text:
        ok = cJSON_IsString(v);
        what = "not a text";
        break;
    case EKind::Bool: ok = NumberHolds(v, readers, LLONG_MIN, LLONG_MAX, nullptr, &what); break;
    case EKind::Num: ok = NumberHolds(v, readers, m.lo, m.hi, nullptr, &what); break;
    case EKind::Address:
        ok = Address(v, nullptr);
        what = "not an address";
        break;
    case EKind::Object:
        ok = cJSON_IsObject(v);
        what = "not a record";
        break;
    case EKind::List:
        ok = cJSON_IsArray(v);
        what = "not a list";
        break;
    }
    if (!ok) why.Say(where, what);
    return ok;
}

// A member's own value: of its kind, or, for a member that is a list of values, each entry.
bool ValueHolds(const cJSON* v, const SMember& m, unsigned readers, const std::string& where, const SWhy& why,
                int depth = 0) {
    if (depth < m.each && cJSON_IsArray(v)) {
        int i = 0;
        for (const cJSON* e = v->child; e; e = e->next, ++i)
            if (!ValueHolds(e, m, readers, where + "[" + std::to_string(i) + "]", why, depth + 1)) return false;
        return true;
    }
    return KindHolds(v, m, readers, where, why);
}

// Checks member `path` under v (each entry of a list on the way): false when one is there and
// does not hold its kind. A list in a single value's place holds no value.
bool MemberHolds(const cJSON* v, const char* path, const SMember& m, unsigned readers, const std::string& where,
                 const SWhy& why) {
    if (cJSON_IsArray(v)) {
        int i = 0;
        for (const cJSON* e = v->child; e; e = e->next, ++i)
            if (!MemberHolds(e, path, m, readers, where + "[" + std::to_string(i) + "]", why)) return false;
        return true;
    }
    if (!*path) return ValueHolds(v, m, readers, where, why);
    if (!cJSON_IsObject(v)) {  // a record's place holds something else
        why.Say(where, "not a record");
        return false;
    }
    const char* slash = std::strchr(path, '/');
    const std::string key = slash ? std::string(path, (size_t)(slash - path)) : std::string(path);
    const cJSON* next = cJSON_GetObjectItemCaseSensitive(v, key.c_str());
    if (!next) return true;
    const char* rest = slash ? slash + 1 : "";
    const std::string at = Join(where, key);
    // A list member stands as a whole; the entries of a list of numbers each hold the kind.
    if (!*rest && m.kind == EKind::List) {
        if (!cJSON_IsArray(next)) why.Say(at, "not a list");
        return cJSON_IsArray(next);
    }
    if (!*rest && cJSON_IsNull(next)) {
        why.Say(at, "null");
        return false;
    }
    if (!*rest) return ValueHolds(next, m, readers, at, why);
    return MemberHolds(next, rest, m, readers, at, why);
}

// No number anywhere that is not finite (1e999 parses as infinity).
bool AllFinite(const cJSON* v) {
    for (; v; v = v->next) {
        if (cJSON_IsNumber(v) && !std::isfinite(v->valuedouble)) return false;
        if (v->child && !AllFinite(v->child)) return false;
    }
    return true;
}

// A member given twice in one record (names equal with ASCII case ignored, as the field model
// finds members): the readers would take different copies, so the answer holds no one value.
bool NoMemberTwice(const cJSON* v, const std::string& where, const SWhy& why) {
    if (!cJSON_IsObject(v) && !cJSON_IsArray(v)) return true;
    int i = 0;
    for (const cJSON* e = v->child; e; e = e->next, ++i) {
        const std::string at = cJSON_IsArray(v) ? where + "[" + std::to_string(i) + "]" : Join(where, e->string ? e->string : "");
        if (cJSON_IsObject(v) && e->string)
            for (const cJSON* f = e->next; f; f = f->next)
                if (f->string && strcasecmp(e->string, f->string) == 0) {
                    why.Say(at, "given twice");
                    return false;
                }
        if (!NoMemberTwice(e, at, why)) return false;
    }
    return true;
}

// An address's number with its first dotted part in the highest byte.
uint32_t Dotted(uint32_t device) {
    return (device & 0xFF) << 24 | (device & 0xFF00) << 8 | (device >> 8 & 0xFF00) | device >> 24;
}

// Address, mask and gateway of one interface ("NetWork.NetCommon", "NetWork.Wifi") that no
// device could mean: a mask that is no run of ones from the top, a gateway that is a broadcast
// address (all ones, or the subnet's own) or lies outside the device's subnet. Zero stands for
// "not set" (an interface without an address, a device without a gateway) and is no conflict.
bool AddressesAgree(const cJSON* v) {
    uint32_t host = 0, mask = 0, gateway = 0;
    const cJSON* h = cJSON_GetObjectItemCaseSensitive(v, "HostIP");
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(v, "Submask");
    const cJSON* g = cJSON_GetObjectItemCaseSensitive(v, "GateWay");
    const bool hasHost = Address(h, &host), hasMask = Address(m, &mask), hasGateway = Address(g, &gateway);
    host = Dotted(host), mask = Dotted(mask), gateway = Dotted(gateway);
    if (hasMask && mask != 0 && ((~mask + 1) & ~mask) != 0) return false;
    if (!hasGateway || gateway == 0) return true;
    if (gateway == 0xFFFFFFFFu) return false;
    if (!hasMask || mask == 0 || mask >= 0xFFFFFFFEu || !hasHost || host == 0) return true;
    if ((gateway & ~mask) == ~mask) return false;   // the subnet's broadcast address
    return (gateway & mask) == (host & mask);
}

// Sizes of one partition, as the storage screen reads them: free space above the whole is no
// disk.
bool SpaceAgrees(const cJSON* partition, unsigned readers) {
    long long total = 0, remain = 0;
    if (!NumberHolds(cJSON_GetObjectItemCaseSensitive(partition, "TotalSpace"), readers, LLONG_MIN, LLONG_MAX, &total) ||
        !NumberHolds(cJSON_GetObjectItemCaseSensitive(partition, "RemainSpace"), readers, LLONG_MIN, LLONG_MAX, &remain))
        return true;
    return remain <= total;
}

// Values of one record that each hold their kind but together describe nothing a device has.
bool ValuesAgree(const SConfig& c, const cJSON* v, const std::string& where, const SWhy& why) {
    const std::string name = c.name;
    if (name == "NetWork.NetCommon" || name == "NetWork.Wifi") {
        if (cJSON_IsObject(v) && !AddressesAgree(v)) {
            why.Say(where, "HostIP, Submask and GateWay contradict each other");
            return false;
        }
        return true;
    }
    if (name == "StorageInfo") {
        const auto disk = [&](const cJSON* d) {
            const cJSON* parts = cJSON_GetObjectItemCaseSensitive(d, "Partition");
            for (const cJSON* p = cJSON_IsArray(parts) ? parts->child : nullptr; p; p = p->next)
                if (!SpaceAgrees(p, c.readers)) return false;
            return true;
        };
        bool ok = true;
        if (!cJSON_IsArray(v)) ok = disk(v);
        for (const cJSON* d = cJSON_IsArray(v) ? v->child : nullptr; d && ok; d = d->next) ok = disk(d);
        if (!ok) why.Say(where, "RemainSpace above TotalSpace");
        return ok;
    }
    return true;
}

int CheckConfigRead(const SAsked& a, const cJSON* root, const SWhy& why) {
    if (a.name.empty()) return EE_NO_VALUES;
    const cJSON* v = nullptr;
    std::string where;
    if (a.channel >= 0) {
        where = a.name + ".[" + std::to_string(a.channel) + "]";
        v = cJSON_GetObjectItemCaseSensitive(root, where.c_str());
    }
    if (!v || cJSON_IsNull(v)) {
        where = a.name;
        v = cJSON_GetObjectItemCaseSensitive(root, a.name.c_str());
    }
    // Missing, null, or a record with nothing in it ({}, [], "").
    if (!v || cJSON_IsNull(v) || Empty(v)) return EE_NO_VALUES;
    if (!AllFinite(v)) return EE_BAD_VALUES;
    const SConfig* c = Find(a.name);
    if (!c) return 0;
    if (c->perChannel && cJSON_IsArray(v)) {
        const int n = cJSON_GetArraySize(v);
        // One channel's read answered with the device's list must reach that channel; the
        // whole device's list must reach every channel.
        if (a.channel >= 0 ? n <= a.channel : n < a.channels) return EE_NO_VALUES;
        for (const cJSON* e = v->child; e; e = e->next)
            if (cJSON_IsNull(e) || ((cJSON_IsObject(e) || cJSON_IsArray(e)) && Empty(e))) return EE_NO_VALUES;
    } else if (c->perChannel && a.channel < 0) {
        // The whole device's answer is one entry per channel.
        why.Say(where, "not a list of the channels");
        return EE_BAD_VALUES;
    }
    if (!c->members.empty() && !(cJSON_IsObject(v) || cJSON_IsArray(v))) {
        why.Say(where, "not a record");
        return EE_BAD_VALUES;
    }
    for (const SMember& m : c->members)
        if (!MemberHolds(v, m.path, m, m.readers ? m.readers : c->readers, where, why)) return EE_BAD_VALUES;
    if (!ValuesAgree(*c, v, where, why)) return EE_BAD_VALUES;
    return 0;
}

// A page of the file list. No "OPFileQuery" member: the device found nothing (devices leave it
// out then). Otherwise a list of files, each with its times and name as texts and its length,
// when given, a number of KB as the SDK reads it. An entry whose times are no dates
// (FileEntryTimes) is left out of the list; a page of such entries only holds no file.
int CheckFileQuery(const SAsked& a, const cJSON* root, const SWhy& why) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery");
    if (!list) return 0;
    if (cJSON_IsNull(list) || Empty(list)) {
        // An empty list ends a search that found files; as the first answer it holds no day.
        return cJSON_IsArray(list) && !a.firstPage ? 0 : EE_NO_VALUES;
    }
    if (!cJSON_IsArray(list) || !AllFinite(list)) return EE_BAD_VALUES;
    int readable = 0, i = 0;
    for (const cJSON* e = list->child; e; e = e->next, ++i) {
        const std::string where = "OPFileQuery[" + std::to_string(i) + "]";
        if (cJSON_IsNull(e) || Empty(e)) return EE_NO_VALUES;
        if (!cJSON_IsObject(e)) return EE_BAD_VALUES;
        for (const char* key : {"BeginTime", "EndTime", "FileName"}) {
            const cJSON* m = cJSON_GetObjectItemCaseSensitive(e, key);
            if (!m || cJSON_IsNull(m) || (cJSON_IsString(m) && !*m->valuestring)) return EE_NO_VALUES;
            if (!cJSON_IsString(m)) {
                why.Say(Join(where, key), "not a text");
                return EE_BAD_VALUES;
            }
        }
        // The length goes into a signed 32-bit size.
        const char* what = nullptr;
        if (const cJSON* m = cJSON_GetObjectItemCaseSensitive(e, "FileLength"))
            if (!NumberHolds(m, kSdk, 0, kI32, nullptr, &what)) {
                why.Say(Join(where, "FileLength"), what);
                return EE_BAD_VALUES;
            }
        if (FileEntryTimes(e, nullptr, nullptr)) ++readable;
    }
    if (readable == 0) why.Say("OPFileQuery", "no entry with times that are dates");
    return readable > 0 ? 0 : EE_BAD_VALUES;
}

} // namespace

bool NumberHolds(const cJSON* v, unsigned readers, long long lo, long long hi, long long* out, const char** why) {
    const devvalue::Value value = XBASIC::CXJson::View(v);
    bool first = true;
    for (unsigned r : {(unsigned)kSdk, (unsigned)kScreens}) {
        if (!(readers & r)) continue;
        const devvalue::Reading read = r == kSdk ? devvalue::SdkValue(value) : devvalue::ScreenValue(value);
        if (!read.number) {
            if (why) *why = "no number";
            return false;
        }
        // The reader's value is the number written: it did not saturate it or cut it to 32 bits
        // (a word of 32 bits may read as a negative number: the same bits).
        if (read.whole < lo || read.whole > hi || read.whole < INT_MIN || read.whole > (long long)kU32 ||
            read.value != devvalue::Bits32(read.whole)) {
            if (why) *why = "out of range";
            return false;
        }
        if (first && out) *out = read.whole;
        first = false;
    }
    return true;
}

bool FileEntryTimes(const cJSON* entry, SDeviceTime* begin, SDeviceTime* end) {
    SDeviceTime b, e;
    const cJSON* bt = cJSON_GetObjectItemCaseSensitive(entry, "BeginTime");
    const cJSON* et = cJSON_GetObjectItemCaseSensitive(entry, "EndTime");
    if (!cJSON_IsString(bt) || !cJSON_IsString(et) || !ReadDeviceTime(bt->valuestring, &b) || !ReadDeviceTime(et->valuestring, &e))
        return false;
    const auto key = [](const SDeviceTime& t) {
        return ((((t.year * 13LL + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
    };
    // A file that ends before it begins was never recorded.
    if (key(e) < key(b)) return false;
    if (begin) *begin = b;
    if (end) *end = e;
    return true;
}

bool PerChannel(const std::string& name) {
    const SConfig* c = Find(name);
    return c && c->perChannel;
}

int Check(const SAsked& a, const void* body, size_t len, std::string* whyOut) {
    const SWhy why{whyOut};
    if (a.request == ERequest::MinuteMap) {
        // A binary map; a text in its place (a JSON answer, an error page) holds none.
        if (!RecordSearch::MinuteMapReadable(body, len)) return EE_BAD_REPLY;
        if (MeantAsJson(body, len) && Parse(body, len)) return EE_BAD_REPLY;
        return 0;
    }
    if (a.request == ERequest::Command && !MeantAsJson(body, len)) return 0;  // a picture, a file's bytes
    Json root = Parse(body, len);
    if (!cJSON_IsObject(root.get()) || !RetReadable(root.get())) return EE_BAD_REPLY;
    switch (a.request) {
    case ERequest::ConfigRead:
        if (!NoMemberTwice(root.get(), "", why)) return EE_BAD_VALUES;
        return CheckConfigRead(a, root.get(), why);
    case ERequest::FileQuery:
        if (!NoMemberTwice(root.get(), "", why)) return EE_BAD_VALUES;
        return CheckFileQuery(a, root.get(), why);
    case ERequest::Command:
        if (!NoMemberTwice(root.get(), "", why)) return EE_BAD_VALUES;
        return 0;
    case ERequest::ConfigWrite:
    case ERequest::Ptz:
    case ERequest::MinuteMap: return 0;
    }
    return 0;
}

int ErrorOf(int netResult) {
    if (netResult == MNetSDK::NET_RESULT_MALFORMED) return EE_BAD_REPLY;
    const int e = ErrorFromResult(netResult);
    // The map reads a bare 100 as the device's success; as a network result it is none.
    return e == 0 && netResult != 0 ? EE_FAILED : e;
}

int Verdict(const SAsked& a, int netResult, const void* body, size_t len, std::string* why) {
    if (netResult == 0) return Check(a, body, len, why);
    // An unknown "Ret" is a refusal unless no device would send it (negative, not a number).
    if (netResult == -1 && Check(a, body, len) == EE_BAD_REPLY) return EE_BAD_REPLY;
    return ErrorOf(netResult);
}

} // namespace ReplyRule
