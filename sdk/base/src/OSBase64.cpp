/*
 * Encodes bytes as Base64 and decodes them again. Base64Encode writes into the caller's buffer;
 * Base64Decode allocates its result, which the caller releases with delete[], and accepts line
 * breaks and missing padding but refuses characters outside the alphabet.
 */
#include <cstring>
#include "base/OSUtil.h"
#include "base/XLog.h"

namespace OS {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
} // namespace

// The result counts the closing zero, so 3 bytes return 5 and empty input returns 1. out must hold
// 4 characters for every started group of 3 bytes, plus 1.
int Base64Encode(char* out, const unsigned char* data, int len) {
    if (!out) return 0;
    int w = 0;
    if (!data || len <= 0) {
        out[0] = 0;
        return 1;
    }
    int i = 0;
    for (; i + 3 <= len; i += 3) {
        // "Man" is 0x4D616E, cut into 19, 22, 5 and 46, which gives "TWFu".
        unsigned v = (unsigned)data[i] << 16 | (unsigned)data[i + 1] << 8 | data[i + 2];
        out[w++] = kAlphabet[(v >> 18) & 63];
        out[w++] = kAlphabet[(v >> 12) & 63];
        out[w++] = kAlphabet[(v >> 6) & 63];
        out[w++] = kAlphabet[v & 63];
    }
    int rest = len - i;
    if (rest == 1) {
        unsigned v = (unsigned)data[i] << 16;
        out[w++] = kAlphabet[(v >> 18) & 63];
        out[w++] = kAlphabet[(v >> 12) & 63];
        out[w++] = '=';
        out[w++] = '=';
    } else if (rest == 2) {
        unsigned v = (unsigned)data[i] << 16 | (unsigned)data[i + 1] << 8;
        out[w++] = kAlphabet[(v >> 18) & 63];
        out[w++] = kAlphabet[(v >> 12) & 63];
        out[w++] = kAlphabet[(v >> 6) & 63];
        out[w++] = '=';
    }
    out[w] = 0;
    return w + 1;
}

char* Base64Decode(const char* text, int len, int* outLen) {
    if (outLen) *outLen = 0;
    if (!text || len < 1) return nullptr;
    // Servers may wrap or end the text with line breaks; they carry no data.
    while (len > 0 && IsBlank(text[len - 1])) --len;
    if (len < 1) return nullptr;
    int p = 0;
    // Padding is looked for in the last three characters only; an '=' further in makes ValueOf
    // fail and the whole text is refused.
    for (int k = len - 1; k >= 0 && k >= len - 3; --k)
        if (text[k] == '=') ++p;
    // An upper bound: 8 characters without padding give 10, though they hold 6 bytes. The true
    // length is w at the end.
    int size = 3 * (len / 4) + (p <= 1 ? 4 : (p == 2 ? 3 : 2));
    char* buf = new char[(size_t)size + 4];
    std::memset(buf, 0, (size_t)size + 4);
    XLog_Message(3, 0, "SDK_LOG", "ret_len[%d]", size);
    int end = len - p, w = 0, k = 0;
    unsigned acc = 0;
    for (int i = 0; i < end; ++i) {
        char c = text[i];
        if (IsBlank(c)) continue;
        int v = ValueOf(c);
        if (v < 0) {
            // Not Base64: a clear failure instead of bytes made up from garbage.
            delete[] buf;
            return nullptr;
        }
        acc = acc << 6 | (unsigned)v;
        if (++k == 4) {
            if (w + 3 > size) break;
            buf[w++] = (char)((acc >> 16) & 0xFF);
            buf[w++] = (char)((acc >> 8) & 0xFF);
            buf[w++] = (char)(acc & 0xFF);
            acc = 0;
            k = 0;
        }
    }
    // A short last group of k characters holds k-1 whole bytes.
    if (k >= 2) {
        // Shifts the group up to its full 24 bits: "TQ" is 19 and 16, together 1232, and yields
        // the byte 77, the letter M. A single left-over character has only 6 bits and is dropped.
        acc <<= 6 * (4 - k);
        if (w < size) buf[w++] = (char)((acc >> 16) & 0xFF);
        if (k == 3 && w < size) buf[w++] = (char)((acc >> 8) & 0xFF);
    }
    buf[w] = 0;
    if (outLen) *outLen = w;
    return buf;
}

char* Base64DecodeStr(const char* text, int* outLen) {
    if (!text) {
        if (outLen) *outLen = 0;
        return nullptr;
    }
    return Base64Decode(text, (int)std::strlen(text), outLen);
}

} // namespace OS
