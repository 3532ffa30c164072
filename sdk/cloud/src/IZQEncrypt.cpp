/*
 * Produces the time stamps, signatures and AES keys of a signing scheme, and encrypts text to hex
 * with AES-128. MakeSignature drives the flow: it takes a fresh counter-and-clock text from
 * IZQTimeMillisUtil, joins it to the stored prefixes, hashes the result and derives a key from the
 * same time text. Both classes are process-wide singletons that guard their changing state with
 * their own mutex.
 */
#include "cloud/IZQEncrypt.h"
#include <openssl/evp.h>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "CloudDigest.h"
#include "base/XClock.h"
#include "base/XLog.h"

IZQTimeMillisUtil* IZQTimeMillisUtil::Instance() {
    static IZQTimeMillisUtil* s = new IZQTimeMillisUtil();
    return s;
}

void IZQTimeMillisUtil::SetCounter(int64_t v) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_counter = v;
}

// The caller must hold m_mutex. The counter runs up to 9999999 and then restarts at 1, which keeps
// the text at seven digits: after 41 comes "0000042".
SZString IZQTimeMillisUtil::CounterLocked() {
    m_counter = m_counter > 9999998 ? 1 : m_counter + 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%07" PRId64, m_counter);
    XLog_Message(3, 0, "SDK_LOG", "IZQTimeMillisUtil[getCounter:%s]", buf);
    return SZString(buf);
}

SZString IZQTimeMillisUtil::getCounter() {
    std::lock_guard<std::mutex> g(m_mutex);
    return CounterLocked();
}

SZString IZQTimeMillisUtil::getTimMillis() {
    std::lock_guard<std::mutex> g(m_mutex);
    // Calls CounterLocked, not getCounter, which would lock the same non-recursive mutex again.
    SZString c = CounterLocked();
    m_lastMs = (int64_t)XBASIC::NowMs();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%" PRId64, c.c_str(), m_lastMs);
    XLog_Message(3, 0, "SDK_LOG", "IZQTimeMillisUtil[getTimMillis:%s]", buf);
    return SZString(buf);
}

IZQEncrypt* IZQEncrypt::Instance() {
    static IZQEncrypt* s = new IZQEncrypt();
    return s;
}

// Gives exactly 16 bytes. Longer text is cut; shorter text is filled with bytes that hold the fill
// count, so 4 characters get 12 bytes of value 12. Empty text becomes 16 bytes of value 16.
std::string IZQEncrypt::Pad16(const std::string& text) {
    if (text.size() >= 16) return text.substr(0, 16);
    size_t n = 16 - text.size();
    return text + std::string(n, (char)n);
}

std::string IZQEncrypt::ToHexUpper(const unsigned char* data, int len) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < len; i++) {
        out += hex[data[i] >> 4];
        out += hex[data[i] & 15];
    }
    return out;
}

// Joins the second half of text to suffix and fits the result to 16 bytes. A 20-character time
// gives its last 10 characters, leaving room for 6 from suffix.
std::string IZQEncrypt::MakeKey(const char* text, const char* suffix) {
    std::string t = text ? text : "";
    std::string half = t.size() > 1 ? t.substr(t.size() / 2) : std::string();
    return Pad16(half + (suffix ? suffix : ""));
}

SZString IZQEncrypt::AesEncryptHex(const char* plain, int plainLen, const unsigned char key[16]) {
    if (!plain || plainLen < 0) plainLen = 0;
    std::string data(plain ? plain : "", (size_t)plainLen);
    size_t full = data.size() / 16 * 16;
    // Only the tail goes through Pad16. A length that is a multiple of 16 has an empty tail and
    // gains a whole block, as PKCS#7 requires: 20 bytes become 32, and 16 also become 32.
    std::string padded = data.substr(0, full) + Pad16(data.substr(full));
    std::string out;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return SZString();
    // Cipher padding is switched off because the data is already padded; otherwise OpenSSL would
    // hold back the last block for a final call.
    if (EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1) {
        std::string cipher(padded.size() + 16, '\0');
        int n = 0;
        if (EVP_EncryptUpdate(ctx, (unsigned char*)&cipher[0], &n, (const unsigned char*)padded.data(),
                              (int)padded.size()) == 1)
            out = ToHexUpper((const unsigned char*)cipher.data(), n);
    }
    EVP_CIPHER_CTX_free(ctx);
    return SZString(out.c_str());
}

SZString IZQEncrypt::AesEncryptHex(const char* plain, const char* key) {
    std::string k = Pad16(key ? key : "");
    return AesEncryptHex(plain, plain ? (int)std::strlen(plain) : 0, (const unsigned char*)k.data());
}

SZString IZQEncrypt::LastTime() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_lastTime;
}

// Returns the time text that the signature and key were made from. keyOut may be null, else it
// needs 17 bytes. The lock is held throughout, so m_lastTime follows the order of the signatures.
SZString IZQEncrypt::MakeSignature(SZString& signature, char* keyOut) {
    std::lock_guard<std::mutex> g(m_mutex);
    SZString t = IZQTimeMillisUtil::Instance()->getTimMillis();
    m_lastTime = t;
    std::string s = std::string(m_prefix[0].c_str()) + m_prefix[1].c_str() + m_prefix[2].c_str() + t.c_str();
    if (s.size() > 510) s.resize(510);
    // The texts below determine the field key, so only their lengths reach the log.
    XLog_Message(3, 0, "SDK_LOG", "IZQEncrypt [_movedCard:%d]", m_movedCard);
    XLog_Message(3, 0, "SDK_LOG", "IZQEncrypt change[enSrct:%d chars]", (int)s.size());
    std::string m = s;
    size_t n = m.size();
    // Works in place, so the second half copies characters already replaced: "abcd" becomes
    // "dccd", and merged is then "abcddccd".
    for (size_t i = 0; i < n; i++) m[i] = m[n - 1 - i];
    std::string merged = s + std::string(m.rbegin(), m.rend());
    XLog_Message(3, 0, "SDK_LOG", "IZQEncrypt merge[tempt:%d chars]", (int)merged.size());
    std::string key = MakeKey(t.c_str(), m_prefix[2].c_str());
    if (keyOut) {
        std::memcpy(keyOut, key.data(), 16);
        keyOut[16] = 0;
    }
    signature = cloud_internal::Md5Hex(merged).c_str();
    return t;
}
