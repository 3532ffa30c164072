#include "base/XSign.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XMD5.h"

namespace XBASIC {

namespace {
const char kDefaultV1[] = "XsCloudSignV1k";   // 14 characters
const char kDefaultV2[] = "XsCloudSignV2key"; // 16 characters

std::mutex g_mu;
std::string& Prefix(int variant) {
    static std::string v1 = kDefaultV1, v2 = kDefaultV2;
    return variant == 2 ? v2 : v1;
}

// Fixed exchange pattern: walking the text, each position either trades places with its
// mirror or takes a copy of it.
void Rearrange(int variant, char* s) {
    int n = (int)std::strlen(s);
    for (int i = 0; i < n; i++) {
        int j = n - 1 - i;
        bool exchange = variant == 2 ? (i % 3 != 1) : ((i + (j & 1)) % 2 == 0);
        if (exchange) std::swap(s[i], s[j]);
        else s[i] = s[j];
    }
}
} // namespace

void SetSignPrefix(int variant, const char* prefix) {
    std::lock_guard<std::mutex> g(g_mu);
    Prefix(variant) = prefix ? prefix : (variant == 2 ? kDefaultV2 : kDefaultV1);
}

void SignRequestAt(int variant, uint64_t t, const char* payload, SZString& out) {
    char s[256];
    {
        std::lock_guard<std::mutex> g(g_mu);
        std::snprintf(s, sizeof s, "%s%" PRIu64 "%s", Prefix(variant).c_str(), t,
                      payload ? payload : "");
    }
    if (variant != 2) XLog_Message(3, 0, "SDK_LOG", "GetPublicDevList  enSrc[%s]", "***");
    Rearrange(variant, s);
    char hex[33];
    MD5_HexString(hex, s);
    out = hex;
}

uint64_t SignRequestV1(const char* payload, SZString& out) {
    uint64_t t = NowMs();
    SignRequestAt(1, t, payload, out);
    return t;
}

uint64_t SignRequestV2(const char* payload, SZString& out) {
    uint64_t t = NowMs();
    SignRequestAt(2, t, payload, out);
    return t;
}

} // namespace XBASIC
