/*
 * Turns a password into a text of letters and digits and back again. Encoding adds a key number to
 * each byte, writes the sums as decimal digits, packs these in pairs into one- or two-character
 * codes, shifts the codes by a fixed key word and closes with 'z'; decoding undoes the steps in
 * reverse. The key number travels inside the text, so one password has many codings. The encoder
 * decodes its own result before accepting it.
 */
#include "device/StoredPwd.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "base/XClock.h"

namespace {

const char kKeyWord[] = "QmTrwLpXeVbNa";
// 61 one-character codes; the escape digit '9' prefixes values 61 to 99.
const char kCodes[] = "mUk5Z1EqatyliD82vOwWsFCRV7QMrbNH6YohKXSJTp3ABfcnG4LxgI0edPzju";
// Must stay out of kCodes, because the decoder tests for it before looking a character up.
const char kEscape = '9';
// The largest key number whose sum with any byte still has three digits.
const int kMaxKeyNumber = 999 - 255;

// strchr also finds the terminating NUL, so a zero character is ruled out separately; otherwise it
// would come back as index 61.
int CodeIndex(char c) {
    const char* p = std::strchr(kCodes, c);
    return (p && c) ? (int)(p - kCodes) : -1;
}

int KeyDigitShift(int b) { return ((b / 100) + (b / 10) % 10 + b % 10) % 10; }

} // namespace

static_assert(sizeof(kCodes) - 1 == 61, "code alphabet");

// Returns how many characters were written, without a NUL: 74 becomes the escape plus the code at
// index 74 - 61 = 13.
int StoredPwdValueToCode(char* out, int v) {
    if (v < 0 || v >= 100) return -1;
    constexpr int kSingle = (int)sizeof(kCodes) - 1;
    if (v < kSingle) {
        out[0] = kCodes[v];
        return 1;
    }
    out[0] = kEscape;
    out[1] = kCodes[v - kSingle];
    return 2;
}

int StoredPwdCodeToValue(const char* text, int* value) {
    constexpr int kSingle = (int)sizeof(kCodes) - 1;
    if (!text || !*text) return 0;
    if (text[0] == kEscape) {
        int i = CodeIndex(text[1]);
        if (i < 0 || i + kSingle >= 100) return 0;
        *value = kSingle + i;
        return 2;
    }
    int i = CodeIndex(text[0]);
    if (i < 0) return 0;
    *value = i;
    return 1;
}

// Each character stays in its class, which lets the decoder pick the same branch. A key byte of 65
// moves digits by 5 ('8' to '3') and letters by 13. The key must not be empty.
void StoredPwdShiftEncode(char* t, const char* key) {
    size_t kl = std::strlen(key);
    for (size_t j = 0; t[j]; j++) {
        int q = (unsigned char)key[j % kl];
        char x = t[j];
        if (x >= '0' && x <= '9') t[j] = (char)('0' + ((q % 10) + (x - '0')) % 10);
        else if (x >= 'a' && x <= 'z') t[j] = (char)('a' + ((q % 26) + (x - 'a')) % 26);
        else t[j] = (char)('A' + ((q % 26) + (x - 'A')) % 26);
    }
}

void StoredPwdShiftDecode(char* t, const char* key) {
    size_t kl = std::strlen(key);
    for (size_t j = 0; t[j]; j++) {
        int q = (unsigned char)key[j % kl];
        char x = t[j];
        if (x >= '0' && x <= '9') t[j] = (char)('0' + (10 + (x - '0') - (q % 10)) % 10);
        else if (x >= 'a' && x <= 'z') t[j] = (char)('a' + (26 + (x - 'a') - (q % 26)) % 26);
        else if (x >= 'A' && x <= 'Z') t[j] = (char)('A' + (26 + (x - 'A') - (q % 26)) % 26);
        else t[j] = '?'; // no code: the text is malformed
    }
}

int StoredPwdNumEncode(char* out, int outSize, const char* p, int b) {
    // Each byte plus the key number is written as three digits, and the key number too.
    if (b < 0 || b > kMaxKeyNumber) return -1;
    std::string digits;
    for (const unsigned char* c = (const unsigned char*)p; *c; c++) {
        char three[8];
        std::snprintf(three, sizeof(three), "%03d", b + *c);
        digits += three;
    }
    // With key number 123 the shift is 6, so byte 65 gives 188 and then 744. The key number is
    // appended unshifted, as the decoder needs it to work out the shift.
    int k = KeyDigitShift(b);
    for (char& d : digits) d = (char)('0' + (d - '0' + k) % 10);
    char bt[8];
    std::snprintf(bt, sizeof(bt), "%03d", b);
    digits += bt;
    std::string codes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int v = digits[i] - '0';
        if (i + 1 < digits.size()) v = v * 10 + (digits[i + 1] - '0');
        char c[2];
        int n = StoredPwdValueToCode(c, v);
        codes.append(c, (size_t)n);
    }
    // Room for the closing 'z' and the NUL.
    if ((int)codes.size() + 2 > outSize) return -1;
    std::memcpy(out, codes.c_str(), codes.size() + 1);
    StoredPwdShiftEncode(out, kKeyWord);
    std::strcat(out, "z");
    return (int)std::strlen(out);
}

char* StoredPwdDecode(char* out, const char* text, int outSize) {
    if (!out || outSize < 1) return out;
    // Later rejections return this empty string.
    out[0] = 0;
    if (!text) return out;
    size_t n = std::strlen(text);
    if (n < 3 || n > 255) {
        int m = outSize - 1 < 16 ? outSize - 1 : 16;
        std::strncpy(out, text, (size_t)m);
        out[m < (int)n ? m : (int)n] = 0;
        return out;
    }
    char t[256];
    std::memcpy(t, text, n - 1);
    t[n - 1] = 0;
    StoredPwdShiftDecode(t, kKeyWord);
    std::string digits;
    const char* p = t;
    while (*p) {
        int v = 0;
        int used = StoredPwdCodeToValue(p, &v);
        if (used == 0) return out;
        p += used;
        char d[8];
        // The digit total is a multiple of three, so two digits already in the last group mean the
        // final code carries just one; padding it would add a false zero.
        if (*p == 0 && digits.size() % 3 != 1) std::snprintf(d, sizeof(d), "%d", v);
        else std::snprintf(d, sizeof(d), "%02d", v);
        digits += d;
    }
    if (digits.size() < 3 || digits.size() % 3 != 0) return out;
    int b = std::stoi(digits.substr(digits.size() - 3));
    digits.resize(digits.size() - 3);
    int k = KeyDigitShift(b);
    for (char& d : digits) d = (char)('0' + (d - '0' - k + 10) % 10);
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 3) {
        int v = std::stoi(digits.substr(i, 3)) - b;
        if (v < 1 || v > 255) return out;
        bytes += (char)v;
    }
    if ((int)bytes.size() + 1 > outSize) return out;
    std::memcpy(out, bytes.c_str(), bytes.size() + 1);
    return out;
}

char* StoredPwdEncode(char* out, const char* password) {
    if (!out || !password) return nullptr;
    char check[256];
    // The coded length varies with the key number, since values from 61 up take two characters, so
    // another key may fit the 128 bytes.
    auto tryKey = [&](int b) {
        if (StoredPwdNumEncode(out, 128, password, b) < 0) return false;
        StoredPwdDecode(check, out, sizeof(check));
        return std::strcmp(check, password) == 0;
    };
    if (tryKey((int)((XBASIC::NowMs() / 1000) % 744))) return out;
    for (int b = 0; b < 499; b++)
        if (tryKey(b)) return out;
    std::snprintf(out, 128, "%s", password);
    return out;
}
