#include "base/XSign.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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

// The text is dealt out by position: first every character whose position leaves the first
// remainder of the variant's order (in text order), then the second, and so on. A permutation,
// so every character of time and payload counts.
void Rearrange(int variant, char* s) {
    static const int kOrderV1[] = {3, 0, 4, 1, 2};  // positions modulo 5
    static const int kOrderV2[] = {2, 0, 3, 1};     // positions modulo 4
    const int* order = variant == 2 ? kOrderV2 : kOrderV1;
    const int m = variant == 2 ? 4 : 5;
    const int n = (int)std::strlen(s);
    std::string src(s, n);
    int k = 0;
    for (int r = 0; r < m; r++)
        for (int i = order[r]; i < n; i += m) s[k++] = src[i];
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
