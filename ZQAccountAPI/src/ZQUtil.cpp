/*
 * Shared helpers for building account requests and reading their replies. One group
 * percent-encodes and decodes text. Another turns a service name into scheme, host and port, runs
 * a request over TLS or plain HTTP, and unpacks Base64 replies. The last group translates between
 * authorisation type numbers, their short names and the fields of a code record. Nothing here
 * keeps state of its own; addresses and schemes are read from the configuration singletons at each
 * call.
 */
#include "ZQAccountAPI/ZQUtil.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "ZQAccountAPI/SDevAuthCodeInfo.h"
#include "base/OSUtil.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CSMPHttp.h"

namespace ZQAccountAPI {

namespace {
bool Plain(unsigned char c) { return std::isalnum(c) || c == '@' || c == '.' || c == '-' || c == '_'; }
int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
const char kHex[] = "0123456789ABCDEF";
}  // namespace

// Escapes each byte outside the plain set, so "a&b" becomes "a%26b". A '%' is escaped too, which
// means text that is already encoded gets encoded twice; EncodePathField avoids that. Null gives
// an empty string.
std::string UrlEncode(const char* text) {
    std::string out;
    if (!text) return out;
    // Bytes are read unsigned so that those above 127 give an index of 0 to 15 into kHex after the
    // shift.
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (Plain(*p)) {
            out += (char)*p;
        } else {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
    }
    return out;
}

std::string UrlDecode(const char* text) {
    std::string out;
    if (!text) return out;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; i++) {
        // An escape needs two hex digits inside the text. A broken one such as "%4" or "%zz" is
        // copied as it stands, and '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < n && HexVal(text[i + 1]) >= 0 && HexVal(text[i + 2]) >= 0) {
            out += (char)(HexVal(text[i + 1]) * 16 + HexVal(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Encodes a field that may already be encoded: "alice%40example.com" passes unchanged, "a
// title&more" becomes "a%20title%26more", and a stray '%' becomes "%25".
std::string EncodePathField(const char* text) {
    std::string out;
    if (!text) return out;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        // The terminator is no hex digit, so when p[1] is the end of the text the test stops
        // before p[2] is read.
        if (Plain(*p) || (*p == '%' && HexVal((char)p[1]) >= 0 && HexVal((char)p[2]) >= 0)) {
            out += (char)*p;
        } else {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
    }
    return out;
}

// Accepts exactly 16 digits or lower-case a to f; upper-case hex is refused.
bool IsSerialNumber(const char* id) {
    if (!id || std::strlen(id) != 16) return false;
    for (const char* p = id; *p; p++)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
    return true;
}

bool ServiceUsesTls(const char* name) {
    auto cfg = TESKSDK_LIB::CAppConfig::Instance();
    return cfg->GetScheme(name) == "https";
}

SServiceAddr ResolveService(const char* name, const char* hostSettingKey, int defaultHttpPort) {
    SServiceAddr a;
    std::string defHost = CCloudSettings::Instance().Get(hostSettingKey ? hostSettingKey : "", "127.0.0.1");
    auto cfg = TESKSDK_LIB::CAppConfig::Instance();
    // The scheme has to be known before GetServer is called, because it selects the default port:
    // 443 for https, otherwise the caller's value.
    a.scheme = cfg->GetScheme(name).c_str();
    a.tls = a.scheme == "https";
    SZString host;
    int port = 0;
    cfg->GetServer(name, host, port, defHost.c_str(), a.tls ? 443 : defaultHttpPort);
    a.host = host.c_str();
    a.port = port;
    return a;
}

int Exchange(CHttpProtocol* request, bool tls, int timeoutMs) {
    CSMPHttp talker(4096000);
    return tls ? talker.HttpsTalk(request, timeoutMs, nullptr) : talker.HttpTalk(request, timeoutMs, nullptr);
}

// Fails without touching out when there is no body or it does not decode. A decoded text that is
// empty or starts with a NUL also fails, but out is then left empty.
bool DecodeBase64Reply(const char* body, std::string& out) {
    int n = 0;
    std::unique_ptr<char[]> d((body && *body) ? OS::Base64DecodeStr(body, &n) : nullptr);
    if (!d) return false;
    out.assign(d.get(), (size_t)(n > 0 ? n : 0));
    // Text up to the first NUL, as a reply text is read.
    out.resize(std::strlen(out.c_str()));
    return !out.empty();
}

// ---- authorisation-code records ----

char* AuthSlot(SDevAuthCodeInfo& info, int type) {
    // Types without a field of their own share tps, so a write for such a type replaces the tps
    // code.
    switch (type) {
    case AUTH_DSS: return info.dss;
    case AUTH_PMS: return info.pms;
    case AUTH_ALC: return info.alc;
    case AUTH_CSS: return info.css;
    case AUTH_RPS: return info.rps;
    default: return info.tps;
    }
}

const char* AuthSlot(const SDevAuthCodeInfo& info, int type) {
    return AuthSlot(const_cast<SDevAuthCodeInfo&>(info), type);
}

int AuthTypeOfName(const char* name) {
    if (!name) return AUTH_TPS;
    if (!std::strcmp(name, "css")) return AUTH_CSS;
    if (!std::strcmp(name, "tps")) return AUTH_TPS;
    if (!std::strcmp(name, "alc")) return AUTH_ALC;
    if (!std::strcmp(name, "pms")) return AUTH_PMS;
    if (!std::strcmp(name, "dss")) return AUTH_DSS;
    if (!std::strcmp(name, "rps")) return AUTH_RPS;
    return AUTH_TPS;
}

const char* AuthTypeName(int type) {
    switch (type) {
    case AUTH_DSS: return "dss";
    case AUTH_PMS: return "pms";
    case AUTH_ALC: return "alc";
    case AUTH_CSS: return "css";
    case AUTH_TPS: return "tps";
    case AUTH_RPS: return "rps";
    default: return nullptr;
    }
}

// A list counts only when it holds exactly one non-empty name: "pms" and "pms," give AUTH_PMS,
// while "pms,dss" and an empty list give AUTH_TPS.
int AuthTypeOfList(const char* list) {
    std::string l = list ? list : "";
    std::string first;
    int names = 0;
    size_t pos = 0;
    while (pos <= l.size()) {
        size_t c = l.find(',', pos);
        std::string n = l.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
        if (!n.empty()) {
            if (names == 0) first = n;
            names++;
        }
        if (c == std::string::npos) break;
        pos = c + 1;
    }
    return names == 1 ? AuthTypeOfName(first.c_str()) : AUTH_TPS;
}

// A code needs at least 7 characters: "123456" counts as missing, "1234567" as present. The length
// scan stops at 64, so it ends even without a terminator.
bool AuthCodePresent(const char* code) { return code && strnlen(code, 64) > 6; }

}  // namespace ZQAccountAPI
