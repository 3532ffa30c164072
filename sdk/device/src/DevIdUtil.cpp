/*
 * Tells the kinds of device identifier apart, splits host and port, and converts type names, build
 * times, result codes and packed addresses. GetDevIdKind builds on the text checks above it, and
 * BuildTimeToTime on ReadDeviceTime. The functions share nothing but constant tables, and one of
 * them, SplitDevAddress, changes its input text in place.
 */
#include "device/DevIdUtil.h"
#include "devvalue/Times.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "base/OSUtil.h"
#include "device/DeviceDefs.h"

// Sixteen lower-case hexadecimal digits and nothing else: "0123456789abcdef" passes, the same text
// with "ABCDEF" does not.
bool IsSerialNumber(const char* t) {
    if (!t || std::strlen(t) != 16) return false;
    for (int i = 0; i < 16; i++)
        if (!((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'a' && t[i] <= 'f'))) return false;
    return true;
}

bool IsIPv4Address(const char* t) {
    if (!t) return false;
    size_t n = std::strlen(t);
    if (n < 7 || n > 15) return false;
    std::string s(t);
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    s = s.substr(b, e - b + 1);
    int parts = 0;
    size_t pos = 0;
    for (;;) {
        size_t dot = s.find('.', pos);
        std::string p = s.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // A leading, trailing or doubled dot yields an empty part and ends here: "1.2.3." fails on
        // its fourth part.
        if (p.empty() || p.size() > 3) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        if (p.size() > 1 && p[0] == '0') return false;
        // At most three digits get this far, so stoi can neither throw nor overflow.
        if (std::stoi(p) > 255) return false;
        parts++;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return parts == 4;
}

// A loose test on dots alone: "a.b" passes, ".ab" and "ab." fail. A dotted IPv4 address passes as
// well, so a caller that must tell them apart has to ask IsIPv4Address first.
bool IsDomainName(const char* t) {
    if (!t) return false;
    size_t n = std::strlen(t);
    if (n <= 2) return false;
    const char* first = std::strchr(t, '.');
    const char* last = std::strrchr(t, '.');
    if (!first) return false;
    return first != t && last != t + n - 1;
}

bool IsLongDevId(const char* t) {
    if (!t || std::strlen(t) != 20) return false;
    for (int i = 0; i < 20; i++) {
        char c = t[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The accepted lengths (16, 7 to 15, 20) do not overlap, so at most one check matches. Any other
// text, null included, counts as an address.
int GetDevIdKind(const char* t) {
    if (IsSerialNumber(t)) return EDEVID_SERIAL;
    if (IsIPv4Address(t)) return EDEVID_ADDRESS;
    if (IsLongDevId(t)) return EDEVID_LONG;
    return EDEVID_ADDRESS;
}

int SplitDevAddress(char* address) {
    if (!address) return 0;
    if (address[0] == '[') {
        char* close = std::strchr(address, ']');
        if (!close) return 0;
        int port = close[1] == ':' ? std::atoi(close + 2) : 0;
        *close = 0;
        // Source and target overlap, hence memmove. The extra byte carries the NUL just written
        // over the bracket.
        std::memmove(address, address + 1, std::strlen(address + 1) + 1);
        return port;
    }
    char* colon = std::strchr(address, ':');
    // Two colons or more: an IPv6 address without a port.
    if (!colon || std::strchr(colon + 1, ':')) return 0;
    *colon = 0;
    return std::atoi(colon + 1);
}

// A long id decides alone, whatever the device type. Otherwise types above 20 give 1, negative
// ones 0, and the rest index the table: 2 gives 1, 11 gives 0.
int DefaultNetType(int devType, int idKind) {
    if (idKind == EDEVID_LONG) return 6;
    if (devType > 20) return 1;
    static const int table[21] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0};
    if (devType < 0) return 0;
    return table[devType];
}

namespace {
// The position is the type number. Both lookups below stop at 6, so a longer table needs both
// limits raised.
const char* const kTypeNames[] = {"DVR", "NVS", "IPC", "HVR", "IVR", "MVR"};
}

// The match is exact and case-sensitive: "IPC" gives 2, "ipc" gives dflt.
int DevTypeFromName(const char* name, int dflt) {
    if (!name) return dflt;
    for (int i = 0; i < 6; i++)
        if (std::strcmp(name, kTypeNames[i]) == 0) return i;
    return dflt;
}

// An index outside the table yields "DVR" too, so the result is never null.
const char* DevTypeToName(int index) { return (index >= 0 && index < 6) ? kTypeNames[index] : "DVR"; }

// A null out only checks the text. On failure *out keeps its old content.
bool ReadDeviceTime(const char* text, SDeviceTime* out) {
    devvalue::DateTime t;
    if (!devvalue::ReadTime(text, &t)) return false;
    if (out) *out = SDeviceTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
    return true;
}

// Returns 0 for a text that is no time; Firmware relies on this when it tests for a date above 0.
time_t BuildTimeToTime(const char* text) {
    SDeviceTime t;
    if (!ReadDeviceTime(text, &t)) return 0;
    OS::SDateTime dt{};
    dt.year = t.year, dt.month = t.month, dt.day = t.day, dt.hour = t.hour, dt.minute = t.minute, dt.second = t.second;
    return OS::ToTimeT(dt);
}

// Takes both raw and converted codes: ErrorFromResult turns 17 into -11301 and 49 into -11317, and
// all four are listed.
bool IsLoginRefusedError(int c) {
    switch (c) {
    case 17: case 49: case -11300: case -11301: case -11303: case -11304: case -11305:
    case -11314: case -11315: case -11316: case -11317: case EE_USER_TOO_LONG: case EE_PASSWORD_TOO_LONG:
        return true;
    default:
        return false;
    }
}

// Convert a code once only: 17 gives -11301, but -11301 passed in again falls to the default,
// -100000. Codes 0 and 100 both mean success.
int ErrorFromResult(int code) {
    if (code >= 50 && code <= 99) return -100000;
    switch (code) {
    case 0: case 100: return 0;
    case EE_USER_TOO_LONG: case EE_PASSWORD_TOO_LONG: return code;
    case 1: return -10005;
    case 2: return -99987;
    case 3: return -99988;
    case 4: return -400000;
    case 5: return -400001;
    case 6: return -400002;
    case 7: return -400003;
    case 8: return -400004;
    case 9: return -11307;
    case 10: return -400005;
    case 11: return -400006;
    case 12: return -400007;
    case 13: return -99999;
    case 14: return -400013;
    case 15: return -400008;
    case 16: return -400009;
    case 17: return -11301;
    case 18: return -11302;
    case 19: case 21: case 32: return -100000;
    case 20: return -400010;
    case 22: return -400011;
    case 23: return -11400;
    case 24: return -11401;
    case 25: return -11402;
    case 26: return -11403;
    case 27: return -11404;
    case 28: return -11406;
    case 29: return -11405;
    case 30: return -400012;
    case 31: return -11612;
    case 33: return -11305;
    case 34: return -11306;
    case 35: return -11300;
    case 36: return -400014;
    case 37: return -400015;
    case 38: return -400016;
    case 39: return -400100;
    case 40: return -215121;
    case 41: return -99993;
    case 42: return -215102;
    case 43: return -215103;
    case 44: return -215104;
    case 45: return -215130;
    case 46: return -99985;
    case 47: return -400101;
    case 48: return -11303;
    case 49: return -11317;
    case -10122: return -201117;
    default: return -100000;
    }
}

// The first number sits in the lowest byte, so 0x0100A8C0 prints as 192.168.0.1.
void IPToText(unsigned ip, char* out, int size) {
    std::snprintf(out, (size_t)size, "%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
}
