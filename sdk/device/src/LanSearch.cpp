/*
 * Finds devices on the local network by UDP broadcast. Search sends a bare 20-byte request to the
 * device port, listens on a second socket bound to that same port number, and collects one record
 * per MAC in the caller's buffer. Each datagram goes through ParseAnswer, which checks the header
 * and the sender, and then ParseSearchInfo, which reads the JSON body. SetConfig changes the ports
 * and the broadcast address for searches that start later.
 */
#include "device/LanSearch.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <climits>
#include <cjson/cJSON.h>
#include "base/DeviceText.h"
#include "device/ReplyRule.h"
#include "devvalue/Readers.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XClock.h"
#include "base/XLog.h"

using XBASIC::CXJson;

namespace LanSearch {

namespace {
// Guards g_cfg and g_broadcast, and is held only while they are copied, never during a search.
std::mutex g_cfgLock;
SConfig g_cfg;
std::string g_broadcast = "255.255.255.255";

std::mutex& SearchLock() {
    // Allocated and never deleted, so the mutex still exists for a thread that searches while the
    // process runs its static destructors.
    static std::mutex* m = new std::mutex();
    return *m;
}

void CopyText(char* dst, int size, const std::string& s) { OS::CopyUtf8(dst, (size_t)size, s.c_str()); }
} // namespace

void SetConfig(const SConfig& c) {
    std::lock_guard<std::mutex> g(g_cfgLock);
    g_cfg = c;
    g_broadcast = c.broadcast ? c.broadcast : "255.255.255.255";
    // The address now lives in g_broadcast; clearing the pointer keeps the stored config from
    // pointing into the caller's memory.
    g_cfg.broadcast = nullptr;
}

// The id goes in low byte first at offsets 14 and 15, the same places where ParseAnswer looks.
void BuildRequest(unsigned char out[20]) {
    std::memset(out, 0, 20);
    out[0] = 0xFF;
    out[14] = (unsigned char)(REQUEST_ID & 0xFF);
    out[15] = (unsigned char)(REQUEST_ID >> 8);
}

namespace {

// An address text as the search reads it: four dot-separated decimal numbers (0 to 255) when
// it splits into four parts at dots, else one number, hexadecimal after a leading "0x" or "0X"
// ("0x%x", "0X%x") and decimal ("%d") otherwise, within 32 bits.
bool ReadAddress(const char* text, unsigned* out) {
    *out = 0;
    if (!text || !*text) return true;  // none given
    OS::StrArray parts(text, ".");
    if (parts.GetCount() == 4) {
        unsigned v = 0;
        for (int i = 0; i < 4; i++) {
            const char* p = parts.GetAt(i);
            const devvalue::Reading n = devvalue::Atoi(p, std::strlen(p));
            if (!n.number || n.whole < 0 || n.whole > 255) return false;
            v |= (unsigned)n.whole << (8 * i);
        }
        *out = v;
        return true;
    }
    const size_t len = std::strlen(text);
    const devvalue::Reading n = devvalue::detail::StartsWith(text, len, "0x")   ? devvalue::ScanPrefixedHex(text, len, "0x")
                                : devvalue::detail::StartsWith(text, len, "0X") ? devvalue::ScanPrefixedHex(text, len, "0X")
                                                                                 : devvalue::Atoi(text, len);
    // A number beyond 32 bits is refused, not cut down.
    if (!n.number || n.whole < 0 || n.whole > 0xFFFFFFFFLL) return false;
    *out = (unsigned)n.whole;
    return true;
}

// An integer member as the SDK reads it, within [lo, hi]; missing gives 0.
bool ReadNumber(cJSON* nc, const char* name, long long lo, long long hi, int* out) {
    *out = 0;
    const cJSON* m = cJSON_GetObjectItem(nc, name);
    // Missing and null both succeed with 0; a value that is present but out of range fails, and
    // with it the whole record.
    if (!m || cJSON_IsNull(m)) return true;
    long long v = 0;
    if (!ReplyRule::NumberHolds(m, ReplyRule::kSdk, lo, hi, &v)) return false;
    *out = (int)v;
    return true;
}

} // namespace

// An empty text and an unreadable one both give 0, so the caller cannot tell them apart.
unsigned ParseAddress(const char* text) {
    unsigned v = 0;
    return ReadAddress(text, &v) ? v : 0;
}

// All or nothing: the values are gathered in r and copied to rec at the end, so after a failed
// parse rec is all zero, not half filled.
int ParseSearchInfo(const char* body, SDevSearchInfo* rec) {
    if (!body || !rec) return 0;
    std::memset(rec, 0, sizeof(*rec));
    // Read as UTF-8, else as GB 18030 (a device name in Chinese from an older device).
    std::string text;
    if (!OS::DeviceTextToUtf8(body, std::strlen(body), &text)) return 0;
    // Some firmware writes the type with a leading zero, which is no JSON number.
    size_t p = text.find("\"DeviceType\" : 00,");
    if (p != std::string::npos) text[p + 14] = ' ';
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root) return 0;
    // One member name that contains a dot, not a path of two levels.
    cJSON* nc = cJSON_GetObjectItem(root, "NetWork.NetCommon");
    SDevSearchInfo r;
    std::memset(&r, 0, sizeof(r));
    // Every value within what a device can mean: the command port goes into the login.
    const bool ok =
        nc && cJSON_IsObject(nc) && ReadAddress(CXJson::GetStr(nc, "HostIP", ""), &r.HostIP) &&
        ReadAddress(CXJson::GetStr(nc, "Submask", ""), &r.Submask) && ReadAddress(CXJson::GetStr(nc, "GateWay", ""), &r.GateWay) &&
        ReadNumber(nc, "HttpPort", 0, 65535, &r.HttpPort) && ReadNumber(nc, "TCPPort", 0, 65535, &r.TCPPort) &&
        ReadNumber(nc, "SSLPort", 0, 65535, &r.SSLPort) && ReadNumber(nc, "UDPPort", 0, 65535, &r.UDPPort) &&
        ReadNumber(nc, "TCPMaxConn", 0, INT_MAX, &r.TCPMaxConn) && ReadNumber(nc, "MaxBps", 0, INT_MAX, &r.MaxBps) &&
        ReadNumber(nc, "DeviceType", INT_MIN, INT_MAX, &r.DeviceType) && ReadNumber(nc, "ChannelNum", 0, 4096, &r.ChannelNum);
    int hs = 0;
    if (!ok || !ReadNumber(nc, "UseHSDownLoad", LLONG_MIN / 2, LLONG_MAX / 2, &hs)) {
        cJSON_Delete(root);
        return 0;
    }
    r.UseHSDownLoad = hs != 0 ? 1 : 0;
    CopyText(r.HostName, sizeof(r.HostName), CXJson::GetStr(nc, "HostName", "").c_str());
    SZString mode = CXJson::GetStr(nc, "MonMode", "");
    // "UDP" gives 1 and "MCAST" 2; a missing or different text gives 0.
    r.MonMode = mode == "UDP" ? 1 : mode == "MCAST" ? 2 : 0;
    CopyText(r.MAC, sizeof(r.MAC), CXJson::GetStr(nc, "MAC", "").c_str());
    CopyText(r.SN, sizeof(r.SN), CXJson::GetStr(nc, "SN", "").c_str());
    cJSON_Delete(root);
    *rec = r;
    return 1;
}

// Needs the 20-byte header and at least one body byte. The SN and address checks come after rec
// has been filled, so its content counts only when the result is 1.
int ParseAnswer(const unsigned char* data, int len, unsigned sourceIp, SDevSearchInfo* rec) {
    if (!data || len <= 20 || len > MAX_DATAGRAM || data[0] != 0xFF) return 0;
    int id = data[14] | (data[15] << 8);
    if (id != ANSWER_ID) return 0;
    // The body is read as text: the copy always ends with a NUL after the bytes received.
    std::string body((const char*)data + 20, (size_t)(len - 20));
    if (!ParseSearchInfo(body.c_str(), rec)) return 0;
    if (!rec->SN[0]) return 0;
    // An answer speaks only for the address it came from.
    if (rec->HostIP != sourceIp) return 0;
    return 1;
}

// True also when no device answered; call Search to learn why a search failed.
bool SearchDevices(char* buf, int size, int* outLen, int windowMs) {
    return Search(buf, size, outLen, windowMs) == 0;
}

// Returns 0 even when nothing was found. It ends when the buffer is full, or when a whole window
// passes without a new device.
int Search(char* buf, int size, int* outLen, int windowMs) {
    // Held for the entire search, so a second caller waits until the first is done.
    std::lock_guard<std::mutex> g(SearchLock());
    if (outLen) *outLen = 0;
    // Only whole records count; a buffer too small for one is a parameter error.
    int limit = (buf && size > 0) ? size / (int)sizeof(SDevSearchInfo) : 0;
    if (limit <= 0) return EE_PARAM;
    SConfig cfg;
    std::string bcast;
    {
        // Working on copies lets SetConfig run during a search without waiting for it or altering
        // it.
        std::lock_guard<std::mutex> c(g_cfgLock);
        cfg = g_cfg;
        bcast = g_broadcast;
    }
    int one = 1;
    int cs = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (cs < 0) {
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::SearchDevices:Client_socket error=%d", errno);
        return EE_FAILED;
    }
    ::setsockopt(cs, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // Without this option the system refuses to send to a broadcast address, so a failure here
    // ends the search.
    if (::setsockopt(cs, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::SearchDevices:setsockopt error=%d", errno);
        ::close(cs);
        return EE_FAILED;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)cfg.clientPort);
    ::bind(cs, (sockaddr*)&a, sizeof(a));
    // Non-blocking: recvfrom returns at once, and the waiting is left to poll with its 50 ms
    // limit.
    int ss = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (ss < 0) {
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::SearchDevices:Server_socket error=%d", errno);
        ::close(cs);
        return EE_FAILED;
    }
    ::setsockopt(ss, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    a.sin_port = htons((uint16_t)cfg.devicePort);
    if (::bind(ss, (sockaddr*)&a, sizeof(a)) != 0) {
        // Saved first, because logging and closing may overwrite errno before it is tested.
        const int err = errno;
        XLog_Message(6, 0, "SDK_LOG", "CDeviceV2::SearchDevices:bind error=%d", err);
        ::close(cs);
        ::close(ss);
        return err == EADDRINUSE || err == EACCES ? EE_SEARCH_PORT_BUSY : EE_FAILED;
    }
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons((uint16_t)cfg.devicePort);
    inet_pton(AF_INET, bcast.c_str(), &dst.sin_addr);

    const int window = windowMs < 1 ? 1000 : windowMs;
    unsigned char req[20];
    BuildRequest(req);
    // Time comes from the runtime clock; idle polls are also counted so that a clock that
    // does not move (tests) still ends the search.
    uint64_t deadline = XBASIC::MonoMs() + (uint64_t)window;
    // A window of 1000 ms allows 21 idle polls of 50 ms each.
    int idleBudget = window / 50 + 1;
    uint64_t lastSend = 0;
    bool first = true;
    int found = 0;
    unsigned char dgram[MAX_DATAGRAM + 1];
    SDevSearchInfo* out = (SDevSearchInfo*)buf;
    while (XBASIC::MonoMs() < deadline && idleBudget > 0 && found < limit) {
        uint64_t now = XBASIC::MonoMs();
        // The request is repeated because a datagram can get lost. The budget test does this
        // without the clock: starting from 21, it sends again at 20 and at 10.
        if (first || now - lastSend > 500 || idleBudget % 10 == 0) {
            if (::sendto(cs, req, sizeof(req), 0, (sockaddr*)&dst, sizeof(dst)) != (ssize_t)sizeof(req)) break;
            lastSend = now;
            first = false;
        }
        sockaddr_in src{};
        socklen_t sl = sizeof(src);
        ssize_t n = ::recvfrom(ss, dgram, MAX_DATAGRAM, 0, (sockaddr*)&src, &sl);
        // Covers an error, an empty queue (-1) and a bare header such as our own broadcast, which
        // can come back since ss listens on the port it was sent to.
        if (n <= 20) {
            pollfd pf{ss, POLLIN, 0};
            ::poll(&pf, 1, 50);
            idleBudget--;
            continue;
        }
        // The buffer has one byte more than recvfrom may fill, so this index stays inside it.
        dgram[n] = 0;
        SDevSearchInfo rec;
        unsigned srcIp = src.sin_addr.s_addr; // network order: first number in the lowest byte
        // A datagram that does not parse leaves deadline and budget as they are, so foreign
        // traffic cannot prolong the search.
        if (!ParseAnswer(dgram, (int)n, srcIp, &rec)) continue;
        bool dup = false;
        // Devices answer each repeated request, so the same MAC is expected to turn up again.
        for (int i = 0; i < found; i++)
            if (std::strcmp(out[i].MAC, rec.MAC) == 0) dup = true;
        if (dup) continue;
        std::memcpy(&out[found++], &rec, sizeof(rec));
        // A new device starts the window afresh, so the whole search can last longer than
        // windowMs; a duplicate does not extend it.
        deadline = XBASIC::MonoMs() + (uint64_t)window;
        idleBudget = window / 50 + 1;
    }
    ::close(cs);
    ::close(ss);
    // Given in bytes, not records.
    if (outLen) *outLen = found * (int)sizeof(SDevSearchInfo);
    return 0;
}

} // namespace LanSearch
