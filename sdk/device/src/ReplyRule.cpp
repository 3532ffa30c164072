// The rule every device answer meets before the session hands it on as a success.
#include "device/ReplyRule.h"
#include <cjson/cJSON.h>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <cctype>
#include <cstdio>
#include <vector>
#include "device/DevIdUtil.h"
#include "jfield/DevNumber.h"
#include "device/RecordSearch.h"
#include "netsdk/NetIPProtocol.h"
#include "TeskSDK/TeskRecords.h"

namespace ReplyRule {
namespace {

constexpr long long kI32 = INT_MAX;
constexpr long long kU32 = 0xFFFFFFFFLL;

// How a member is carried. Numbers come in every form devices write them (a JSON number, a
// decimal text, a "0x" text: devnumber), their range checked on the number read.
enum class EKind {
    Text,     // a JSON text
    Bool,     // true/false, or a number (0 is off)
    Num,      // a whole number in [lo, hi], in any of the forms
    Address,  // "0x" and 1 to 8 hex digits: an IPv4 address as the device writes it
    Object,
    List,
};

struct SMember {
    const char* path;  // members joined by '/'; a list on the way stands for each of its entries
    EKind kind;
    long long lo = 0, hi = kI32;
};

struct SConfig {
    const char* name;
    bool perChannel;  // read for the whole device: a list with one entry per channel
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
        {"SystemInfo", false,
         {{"VideoInChannel", EKind::Num, 0, 4096}, {"DigChannel", EKind::Num, 0, 4096},
          {"ExtraChannel", EKind::Num, 0, 4096}, {"AlarmInChannel", EKind::Num, 0, 4096},
          {"AlarmOutChannel", EKind::Num, 0, 4096}, {"AudioInChannel", EKind::Num, 0, 4096},
          {"TalkInChannel", EKind::Num, 0, 4096}, {"TalkOutChannel", EKind::Num, 0, 4096},
          {"VideoOutChannel", EKind::Num, 0, 4096}, {"CombineSwitch", EKind::Num},
          {"DeviceRunTime", EKind::Num, 0, kU32}, {"SerialNo", EKind::Text}, {"SoftWareVersion", EKind::Text},
          {"HardWare", EKind::Text}, {"HardWareVersion", EKind::Text}, {"BuildTime", EKind::Text},
          {"EncryptVersion", EKind::Text}, {"UpdataTime", EKind::Text}}},
        {"General.General", false,
         {{"AutoLogout", EKind::Num}, {"LocalNo", EKind::Num}, {"MachineName", EKind::Text},
          {"OverWrite", EKind::Text}}},
        {"StorageInfo", false,
         {{"PartNumber", EKind::Num}, {"PlysicalNo", EKind::Num}, {"Partition", EKind::List},
          // Megabytes, summed into a signed 32-bit total.
          {"Partition/TotalSpace", EKind::Num, 0, kI32}, {"Partition/RemainSpace", EKind::Num, 0, kI32},
          {"Partition/DirverType", EKind::Num}, {"Partition/IsCurrent", EKind::Bool}}},
        {"NetWork.NetCommon", false,
         {{"HostIP", EKind::Address}, {"Submask", EKind::Address}, {"GateWay", EKind::Address},
          {"TCPPort", EKind::Num, 0, 65535}, {"HttpPort", EKind::Num, 0, 65535}, {"UDPPort", EKind::Num, 0, 65535},
          {"SSLPort", EKind::Num, 0, 65535}, {"TCPMaxConn", EKind::Num},
          {"HostName", EKind::Text}, {"MAC", EKind::Text}, {"MonMode", EKind::Text}, {"TransferPlan", EKind::Text},
          {"UseHSDownLoad", EKind::Bool}}},
        {"NetWork.NetDNS", false, {{"Address", EKind::Address}, {"SpareAddress", EKind::Address}}},
        {"NetWork.NetDHCP", false, {{"Enable", EKind::Bool}, {"Interface", EKind::Text}}},
        {"NetWork.Wifi", false,
         {{"HostIP", EKind::Address}, {"Submask", EKind::Address}, {"GateWay", EKind::Address},
          {"Channel", EKind::Num}, {"KeyType", EKind::Num}, {"Enable", EKind::Bool}, {"Auth", EKind::Text},
          {"EncrypType", EKind::Text}, {"Keys", EKind::Text}, {"NetType", EKind::Text}, {"SSID", EKind::Text}}},
        {"SupportExtRecord", false, {{"AbilityPram", EKind::Num}}},
        {"Record", true, record},
        {"ExtRecord", true, record},
        {"Camera.Param", true,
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
        {"Simplify.Encode", true,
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
        {"EncodeCapability", false,
         {{"MaxEncodePower", EKind::Num, 0, 1LL << 53}, {"MaxEncodePowerPerChannel", EKind::Num, 0, 1LL << 53},
          {"ChannelMaxSetSync", EKind::Num}, {"MaxBitrate", EKind::Num, 0, kU32},
          {"ImageSizePerChannel", EKind::Num, 0, kU32}, {"ExImageSizePerChannel", EKind::Num, 0, kU32},
          {"ExImageSizePerChannelEx", EKind::Num, 0, kU32}, {"EncodeInfo", EKind::List},
          {"EncodeInfo/CompressionMask", EKind::Num, 0, kU32}, {"EncodeInfo/ResolutionMask", EKind::Num, 0, kU32},
          {"EncodeInfo/StreamType", EKind::Text}, {"EncodeInfo/Enable", EKind::Bool},
          {"EncodeInfo/HaveAudio", EKind::Bool}}},
        // One name per channel.
        {"ChannelTitle", true, {{"", EKind::Text}}},
        {"Detect.MotionDetect", true, Joined(alarm, {{"Level", EKind::Num}})},
        {"Detect.BlindDetect", true, Joined(alarm, {{"Level", EKind::Num}})},
        {"Detect.LossDetect", true, alarm},
        {"Detect.Analyze", true, {{"Enable", EKind::Bool}, {"RuleConfig", EKind::Object}}},
        {"Consumer.ConsSensorAlarm", false, alarm},
        {"Consumer.AddedAlarmDev", false, {{"ConsumerAlarmDevList", EKind::List}}},
        {"Status.NatInfo", false, {{"NatStatus", EKind::Text}}},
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
    if (n == 0 || MNetSDK::UnreadableJsonBody(text, n)) return Json(nullptr, cJSON_Delete);
    return Json(cJSON_ParseWithLength(text, n), cJSON_Delete);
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

// A number in any form devices write one; false for anything else.
bool Number(const cJSON* v, long long* out, devnumber::Form* form = nullptr) {
    devnumber::Form f = devnumber::Form::None;
    if (cJSON_IsNumber(v)) f = devnumber::FromDouble(v->valuedouble, out) ? devnumber::Form::Number : devnumber::Form::None;
    else if (cJSON_IsString(v)) f = devnumber::FromText(v->valuestring, out);
    if (form) *form = f;
    return f != devnumber::Form::None;
}

// An address: "0x" and 1 to 8 hex digits, the first dotted part in the lowest byte.
bool Address(const cJSON* v, uint32_t* out) {
    long long n = 0;
    if (!cJSON_IsString(v) || devnumber::FromText(v->valuestring, &n) != devnumber::Form::Hex) return false;
    if (out) *out = (uint32_t)n;
    return true;
}

bool KindHolds(const cJSON* v, const SMember& m) {
    long long n = 0;
    switch (m.kind) {
    case EKind::Text: return cJSON_IsString(v);
    case EKind::Bool: return cJSON_IsBool(v) || Number(v, &n);
    case EKind::Num: return Number(v, &n) && n >= m.lo && n <= m.hi;
    case EKind::Address: return Address(v, nullptr);
    case EKind::Object: return cJSON_IsObject(v);
    case EKind::List: return cJSON_IsArray(v);
    }
    return false;
}

// Checks member `path` under v (each entry of a list on the way): false when one is there and
// does not hold its kind.
bool MemberHolds(const cJSON* v, const char* path, const SMember& m) {
    if (cJSON_IsArray(v)) {
        for (const cJSON* e = v->child; e; e = e->next)
            if (!MemberHolds(e, path, m)) return false;
        return true;
    }
    if (!*path) return KindHolds(v, m);
    if (!cJSON_IsObject(v)) return false;  // a record's place holds something else
    const char* slash = std::strchr(path, '/');
    const std::string key = slash ? std::string(path, (size_t)(slash - path)) : std::string(path);
    const cJSON* next = cJSON_GetObjectItemCaseSensitive(v, key.c_str());
    if (!next) return true;
    const char* rest = slash ? slash + 1 : "";
    // A list member stands as a whole; the entries of a list of numbers each hold the kind.
    if (!*rest && m.kind == EKind::List) return cJSON_IsArray(next);
    if (!*rest && cJSON_IsNull(next)) return false;
    return MemberHolds(next, rest, m);
}

// No number anywhere that is not finite (1e999 parses as infinity).
bool AllFinite(const cJSON* v) {
    for (; v; v = v->next) {
        if (cJSON_IsNumber(v) && !std::isfinite(v->valuedouble)) return false;
        if (v->child && !AllFinite(v->child)) return false;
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

// Sizes of one partition: free space above the whole is no disk.
bool SpaceAgrees(const cJSON* partition) {
    long long total = 0, remain = 0;
    if (!Number(cJSON_GetObjectItemCaseSensitive(partition, "TotalSpace"), &total) ||
        !Number(cJSON_GetObjectItemCaseSensitive(partition, "RemainSpace"), &remain))
        return true;
    return remain <= total;
}

// Values of one record that each hold their kind but together describe nothing a device has.
bool ValuesAgree(const std::string& name, const cJSON* v) {
    if (name == "NetWork.NetCommon" || name == "NetWork.Wifi") return !cJSON_IsObject(v) || AddressesAgree(v);
    if (name == "StorageInfo") {
        const auto disk = [](const cJSON* d) {
            const cJSON* parts = cJSON_GetObjectItemCaseSensitive(d, "Partition");
            for (const cJSON* p = cJSON_IsArray(parts) ? parts->child : nullptr; p; p = p->next)
                if (!SpaceAgrees(p)) return false;
            return true;
        };
        if (!cJSON_IsArray(v)) return disk(v);
        for (const cJSON* d = v->child; d; d = d->next)
            if (!disk(d)) return false;
    }
    return true;
}

int CheckConfigRead(const SAsked& a, const cJSON* root) {
    if (a.name.empty()) return EE_NO_VALUES;
    const cJSON* v = nullptr;
    if (a.channel >= 0) {
        const std::string full = a.name + ".[" + std::to_string(a.channel) + "]";
        v = cJSON_GetObjectItemCaseSensitive(root, full.c_str());
    }
    if (!v || cJSON_IsNull(v)) v = cJSON_GetObjectItemCaseSensitive(root, a.name.c_str());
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
        return EE_BAD_VALUES;
    }
    if (!c->members.empty() && !(cJSON_IsObject(v) || cJSON_IsArray(v))) return EE_BAD_VALUES;
    for (const SMember& m : c->members)
        if (!MemberHolds(v, m.path, m)) return EE_BAD_VALUES;
    if (!ValuesAgree(a.name, v)) return EE_BAD_VALUES;
    return 0;
}

// A page of the file list. No "OPFileQuery" member: the device found nothing (devices leave it
// out then). Otherwise a list of files, each with its times and name as texts and its length,
// when given, a number of KB. An entry whose times are no dates (FileEntryTimes) is left out of
// the list; a page of such entries only holds no file.
int CheckFileQuery(const SAsked& a, const cJSON* root) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery");
    if (!list) return 0;
    if (cJSON_IsNull(list) || Empty(list)) {
        // An empty list ends a search that found files; as the first answer it holds no day.
        return cJSON_IsArray(list) && !a.firstPage ? 0 : EE_NO_VALUES;
    }
    if (!cJSON_IsArray(list) || !AllFinite(list)) return EE_BAD_VALUES;
    int readable = 0;
    for (const cJSON* e = list->child; e; e = e->next) {
        if (cJSON_IsNull(e) || Empty(e)) return EE_NO_VALUES;
        if (!cJSON_IsObject(e)) return EE_BAD_VALUES;
        for (const char* key : {"BeginTime", "EndTime", "FileName"}) {
            const cJSON* m = cJSON_GetObjectItemCaseSensitive(e, key);
            if (!m || cJSON_IsNull(m) || (cJSON_IsString(m) && !*m->valuestring)) return EE_NO_VALUES;
            if (!cJSON_IsString(m)) return EE_BAD_VALUES;
        }
        // The length goes into a signed 32-bit size.
        long long kb = 0;
        if (const cJSON* m = cJSON_GetObjectItemCaseSensitive(e, "FileLength"))
            if (!Number(m, &kb) || kb < 0 || kb > kI32) return EE_BAD_VALUES;
        if (FileEntryTimes(e, nullptr, nullptr)) ++readable;
    }
    return readable > 0 ? 0 : EE_BAD_VALUES;
}

} // namespace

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

int Check(const SAsked& a, const void* body, size_t len) {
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
    case ERequest::ConfigRead: return CheckConfigRead(a, root.get());
    case ERequest::FileQuery: return CheckFileQuery(a, root.get());
    case ERequest::ConfigWrite:
    case ERequest::Command:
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

int Verdict(const SAsked& a, int netResult, const void* body, size_t len) {
    if (netResult == 0) return Check(a, body, len);
    // An unknown "Ret" is a refusal unless no device would send it (negative, not a number).
    if (netResult == -1 && Check(a, body, len) == EE_BAD_REPLY) return EE_BAD_REPLY;
    return ErrorOf(netResult);
}

} // namespace ReplyRule
