/*
 * Converts strings between the forms the simulated services exchange: base64, percent coding,
 * gzip, encrypted hex and JSON. The functions keep no state between calls and share just the
 * base64 alphabet and the hex digit reader. Input that cannot be converted does not throw here:
 * depending on the function it is skipped, copied through, or answered with an empty string.
 */
#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {
namespace wire {

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::string& in) {
    std::string out;
    size_t i = 0;
    // Three bytes become four characters of six bits, as in "Man" to "TWFu"; one or two left-over
    // bytes are handled below.
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = ((unsigned char)in[i] << 16) | ((unsigned char)in[i + 1] << 8) | (unsigned char)in[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One byte left gives two characters and two pads: "M" becomes "TQ==". Two bytes left give
    // three and one: "Ma" becomes "TWE=".
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = ((unsigned char)in[i] << 16) | ((unsigned char)in[i + 1] << 8);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& in) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : in) {
        // strchr would also find the terminator for a null character and yield index 64, so that
        // is excluded first. Padding and line breaks are not in the alphabet and are skipped.
        const char* p = c ? std::strchr(kB64, c) : nullptr;
        if (!p) continue;
        v = (v << 6) | (unsigned)(p - kB64);
        bits += 6;
        // In "TQ==" T and Q bring 12 bits; the top 8 give "M" and the remaining 4 are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += (char)((v >> bits) & 0xFF);
        }
    }
    return out;
}

static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Both digits must exist and be hex, otherwise the percent sign is copied as it is: "%41"
        // becomes "A", while "%4" and "%zz" stay. A plus sign is not turned into a space.
        if (s[i] == '%' && i + 2 < s.size() + 0 && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out += (char)(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string PercentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would index
    // outside the digit table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Gzip(const std::string& in) {
    z_stream z{};
    // 31 is the largest window (15) plus 16, which makes zlib write a gzip header and trailer.
    if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    // The bound leaves room for the complete output, so a single deflate call with Z_FINISH is
    // enough.
    std::string out(deflateBound(&z, in.size()) + 32, '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string WithCode(const std::string& json, const Faults& f) {
    if (!f.hasCode && !f.dropCode) return json;
    cJSON* doc = cJSON_Parse(json.c_str());
    if (!doc) return json;
    // Removing the old member first avoids a duplicate, as cJSON just appends. If both faults are
    // set, the new code is still added.
    cJSON_DeleteItemFromObjectCaseSensitive(doc, "code");
    if (f.hasCode) cJSON_AddNumberToObject(doc, "code", f.code);
    char* t = cJSON_PrintUnformatted(doc);
    std::string out = t ? t : json;
    cJSON_free(t);
    cJSON_Delete(doc);
    return out;
}

std::string AesDecryptHex(const std::string& hex, const std::string& key16) {
    // One AES block is 16 bytes or 32 hex digits, so other lengths cannot be decrypted.
    if (hex.empty() || hex.size() % 32 != 0 || key16.size() != 16) return "";
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int h = Hex(hex[i]), l = Hex(hex[i + 1]);
        if (h < 0 || l < 0) return "";
        bytes += (char)(h * 16 + l);
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(bytes.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    // ECB takes no IV. The final call checks and strips the padding: 32 bytes with 5 of padding
    // give n1 = 16 and n2 = 11.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, (const unsigned char*)key16.data(), nullptr) == 1 &&
              EVP_DecryptUpdate(ctx, (unsigned char*)out.data(), &n1, (const unsigned char*)bytes.data(),
                                (int)bytes.size()) == 1 &&
              EVP_DecryptFinal_ex(ctx, (unsigned char*)out.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return "";
    out.resize((size_t)(n1 + n2));
    return out;
}

std::string JsonQuote(const std::string& s) {
    cJSON* str = cJSON_CreateString(s.c_str());
    char* t = cJSON_PrintUnformatted(str);
    std::string out = t ? t : "\"\"";
    cJSON_free(t);
    cJSON_Delete(str);
    return out;
}

}  // namespace wire
}  // namespace cloudsim
