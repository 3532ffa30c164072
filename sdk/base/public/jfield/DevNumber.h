#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

// A number as devices write it in their JSON: a JSON number, its decimal text ("25", "-1") or
// "0x" and hexadecimal digits ("0x00000019", a 32-bit word; "0xFFFFFFFF" is -1 to a reader of
// signed values). One reader for the SDK's reply rule, its field model and the application's
// screens, so a value one of them takes every other reads alike.
namespace devnumber {

enum class Form {
    None,     // not a number a device writes
    Number,   // a JSON number
    Decimal,  // a decimal text
    Hex,      // "0x" and 1 to 8 hexadecimal digits
};

// Whole numbers beyond this are no count, size or code a device keeps (2^53: a double holds
// every whole number up to it).
constexpr long long kLimit = 9007199254740992LL;

// A JSON number: finite and whole, within kLimit.
inline bool FromDouble(double d, long long* out) {
    if (!std::isfinite(d) || d != std::trunc(d) || d < -(double)kLimit || d > (double)kLimit) return false;
    if (out) *out = (long long)d;
    return true;
}

// A text that is a number, the whole text: "0x" (or "0X") and 1 to 8 hexadecimal digits, read
// as an unsigned 32-bit word; or an optional "-" and 1 to 16 decimal digits within kLimit.
// Blanks, signs elsewhere, fractions and tails make it no number.
inline Form FromText(const char* s, size_t n, long long* out) {
    if (!s) return Form::None;
    if (n >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        if (n > 10) return Form::None;
        unsigned long long v = 0;
        for (size_t i = 2; i < n; ++i) {
            const char c = s[i];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return Form::None;
            v = (v << 4) | (unsigned)d;
        }
        if (out) *out = (long long)v;
        return Form::Hex;
    }
    const bool neg = n > 0 && s[0] == '-';
    const size_t from = neg ? 1 : 0;
    if (n <= from || n - from > 16) return Form::None;
    long long v = 0;
    for (size_t i = from; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return Form::None;
        v = v * 10 + (s[i] - '0');
    }
    if (v > kLimit) return Form::None;
    if (out) *out = neg ? -v : v;
    return Form::Decimal;
}

inline Form FromText(const char* s, long long* out) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return FromText(s, n, out);
}

// The number as a reader of signed 32-bit values takes it: a "0x" word by its bits, a decimal
// value or JSON number cut to the nearest end of the range.
inline int32_t ToInt32(long long v, Form f) {
    if (f == Form::Hex) return (int32_t)(uint32_t)(unsigned long long)v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

} // namespace devnumber
