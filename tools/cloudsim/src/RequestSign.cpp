/*
 * Computes a request signature as the lowercase hex MD5 of prefix, time and payload, cut to 255
 * bytes and reordered by variant.
 */
#include "cloudsim/RequestSign.h"

#include <openssl/evp.h>

namespace cloudsim {

const char kSignPrefixV1[] = "XsCloudSignV1k";
const char kSignPrefixV2[] = "XsCloudSignV2key";

std::string RequestSignature(int variant, uint64_t timeMs, const std::string& payload,
                             const std::string& prefix) {
    std::string text = prefix + std::to_string(timeMs) + payload;
    if (text.size() > 255) text.resize(255);

    // Each entry is a starting offset, and from there every fourth or fifth character is taken.
    // Variant 2 turns "abcdefgh" into "cg", "ae", "dh", "bf"; any other variant uses the
    // five-group order.
    static const int kOrder1[] = {3, 0, 4, 1, 2};
    static const int kOrder2[] = {2, 0, 3, 1};
    const int* order = variant == 2 ? kOrder2 : kOrder1;
    const size_t groups = variant == 2 ? 4 : 5;
    std::string dealt;
    dealt.reserve(text.size());
    for (size_t g = 0; g < groups; g++)
        for (size_t i = order[g]; i < text.size(); i += groups) dealt += text[i];

    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(dealt.data(), dealt.size(), md, &len, EVP_md5(), nullptr)) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; i++) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

}  // namespace cloudsim
