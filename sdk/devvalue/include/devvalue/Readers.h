#pragma once
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// How the system reads the values of a device's answers: one reader per place, each as the
// place reads it, written once and shared by the SDK and the application (no JSON library, no
// runtime: callers hand over a value seen through `Value`).
//
// The places read differently, and stay different:
// - the SDK's text reader (`SdkText`, the JSON helper's text-to-integer conversion and the
//   field model's integer members): "true" and "false" in any letter case, a text beginning
//   with "0x" or "0X" scanned as hexadecimal after it, any other text as atoi reads it;
// - the screens' reader (`ScreenText`, `ScreenValue`): a text containing "0x" scanned as
//   hexadecimal from its first character (0 unless it begins with "0x"), any other text by the
//   platform's integer reading (blanks, a sign, the leading digits; saturated at 32 bits);
//   numbers and switches by their integer value;
// - the field model's hexadecimal member (`IntHexText`): "0x" texts only;
// - device addresses (`AddressText`): the hexadecimal digits after the first two characters.
namespace devvalue {

// What a reader made of a value: whether it read a number from it at all (a digit, or a word
// it takes as one), the number as the device wrote it (saturated to 64 bits) and the 32-bit
// value the reader gives. A reader that gives another value than the one written (a reading
// saturated at 32 bits) shows as value != Bits32(whole).
struct Reading {
    bool number = false;
    long long whole = 0;
    int32_t value = 0;
};

// A JSON value as a reader sees it; text points at `len` bytes (not needed to end in a NUL).
struct Value {
    enum Kind { Missing, Null, False, True, Number, Text, Array, Object };
    Kind kind = Missing;
    double number = 0;
    const char* text = nullptr;
    size_t len = 0;

    static Value OfText(const char* s, size_t n) { return {Text, 0, s, n}; }
    static Value OfText(const char* s) { return {Text, 0, s, s ? std::strlen(s) : 0}; }
    static Value OfNumber(double d) { return {Number, d, nullptr, 0}; }
    static Value OfBool(bool b) { return {b ? True : False, 0, nullptr, 0}; }
    static Value Of(Kind k) { return {k, 0, nullptr, 0}; }
};

// The low 32 bits of a whole number, as a signed value.
inline int32_t Bits32(long long v) { return (int32_t)(uint32_t)(unsigned long long)v; }

namespace detail {

// White space as the C library's reading of numbers skips it.
inline bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits in `base` from p (at most to end), accumulated with saturation; *sat when they
// exceeded 2^64-1. Returns the count of digits.
inline size_t Digits(const char*& p, const char* end, int base, unsigned long long* acc, bool* sat) {
    size_t n = 0;
    for (; p < end; ++p, ++n) {
        const int d = base == 16 ? Hex(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (d < 0) break;
        if (*acc > (ULLONG_MAX - (unsigned)d) / (unsigned)base) *sat = true;
        else *acc = *acc * (unsigned)base + (unsigned)d;
    }
    return n;
}

// A magnitude with its sign as a 64-bit whole number, saturated.
inline long long Signed(unsigned long long acc, bool sat, bool neg) {
    if (!neg) return sat || acc > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)acc;
    if (sat || acc > (unsigned long long)LLONG_MAX + 1) return LLONG_MIN;
    return acc == (unsigned long long)LLONG_MAX + 1 ? LLONG_MIN : -(long long)acc;
}

inline bool StartsWith(const char* s, size_t n, const char* with) {
    const size_t w = std::strlen(with);
    return n >= w && std::memcmp(s, with, w) == 0;
}

inline bool Contains(const char* s, size_t n, const char* what) {
    const size_t w = std::strlen(what);
    for (size_t i = 0; i + w <= n; ++i)
        if (std::memcmp(s + i, what, w) == 0) return true;
    return false;
}

inline bool EqualNoCase(const char* s, size_t n, const char* word) {
    const size_t w = std::strlen(word);
    if (n != w) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Blanks and an optional sign, as the C library's readings of numbers take them; true for a minus.
inline bool SignAfterBlanks(const char*& p, const char* end) {
    while (p < end && Space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    return neg;
}

// Blanks, a sign and decimal digits at [s, s+n): whether a digit came, and the digits' value as
// strtol gives it (saturated to 64 bits). The 32-bit value is the caller's to give.
inline Reading Decimal(const char* s, size_t n) {
    Reading r;
    if (!s) return r;
    const char* p = s;
    const char* end = s + n;
    const bool neg = SignAfterBlanks(p, end);
    unsigned long long acc = 0;
    bool sat = false;
    if (Digits(p, end, 10, &acc, &sat) == 0) return r;
    r.number = true;
    r.whole = Signed(acc, sat, neg);
    return r;
}

// A JSON value by its kind: a switch 1 or 0, a number and a text by the place's own readers;
// anything else (missing, null, a list, an object) is no number.
inline Reading ByKind(const Value& v, Reading (*number)(double), Reading (*text)(const char*, size_t)) {
    switch (v.kind) {
    case Value::False: return {true, 0, 0};
    case Value::True: return {true, 1, 1};
    case Value::Number: return number(v.number);
    case Value::Text: return text(v.text, v.len);
    default: return {};
    }
}

} // namespace detail

// The C library's atoi over [s, s+n): blanks, a sign, decimal digits; the digits' value as
// strtol gives it (saturated to 64 bits), cut to an int as this platform's atoi does (its
// low 32 bits). No digit: 0, and no number.
inline Reading Atoi(const char* s, size_t n) {
    Reading r = detail::Decimal(s, n);
    r.value = Bits32(r.whole);
    return r;
}

// The scanf conversion "%x" at [s, s+n): blanks, a sign, an optional "0x" or "0X", hexadecimal
// digits. A "0x" with no digit after it reads as its 0. The value as strtoul gives it (all ones
// beyond 64 bits, negated for a minus), stored in an unsigned int: its low 32 bits.
inline Reading ScanHex(const char* s, size_t n) {
    Reading r;
    if (!s) return r;
    const char* p = s;
    const char* end = s + n;
    const bool neg = detail::SignAfterBlanks(p, end);
    bool any = false;
    if (p < end && *p == '0') {
        any = true;
        ++p;
        if (p < end && (*p == 'x' || *p == 'X')) ++p;
    }
    unsigned long long acc = 0;
    bool sat = false;
    if (detail::Digits(p, end, 16, &acc, &sat) > 0) any = true;
    if (!any) return r;
    r.number = true;
    r.whole = detail::Signed(acc, sat, neg);
    const unsigned long long bits = sat ? ULLONG_MAX : neg ? 0ULL - acc : acc;
    r.value = (int32_t)(uint32_t)bits;
    return r;
}

// The scan "0x%x" (or "0X%x") from the text's first character: 0 and no number unless the text
// begins with that prefix and a number follows it.
inline Reading ScanPrefixedHex(const char* s, size_t n, const char* prefix) {
    if (!s || !detail::StartsWith(s, n, prefix)) return {};
    return ScanHex(s + 2, n - 2);
}

// The SDK's text reader (the JSON helper's text-to-integer conversion): "true" 1 and "false" 0
// in any letter case; a text beginning with "0x" scanned with "0x%x", with "0X" with "0X%x";
// any other text as atoi reads it. A null text is 0.
inline Reading SdkText(const char* s, size_t n) {
    if (!s) return {};
    if (detail::EqualNoCase(s, n, "true")) return {true, 1, 1};
    if (detail::EqualNoCase(s, n, "false")) return {true, 0, 0};
    if (detail::StartsWith(s, n, "0x")) return ScanPrefixedHex(s, n, "0x");
    if (detail::StartsWith(s, n, "0X")) return ScanPrefixedHex(s, n, "0X");
    return Atoi(s, n);
}
inline Reading SdkText(const char* s) { return SdkText(s, s ? std::strlen(s) : 0); }

// A JSON number as the SDK reads it: its integer value (the fraction dropped), held in an int
// as the JSON library holds it, saturated at the ends of the range.
inline Reading SdkNumber(double d) {
    Reading r;
    if (std::isnan(d)) return r;
    r.number = true;
    const double t = std::trunc(d);
    r.whole = t >= 9223372036854775807.0 ? LLONG_MAX : t <= -9223372036854775808.0 ? LLONG_MIN : (long long)t;
    r.value = d >= (double)INT_MAX ? INT_MAX : d <= (double)INT_MIN ? INT_MIN : (int32_t)d;
    return r;
}

// The SDK's reading of a value as an integer (the field model's integer members, the JSON
// helper's ToInt): false 0, true 1, a number its integer value, a text by SdkText; anything
// else (missing, null, a list, an object) is no number.
inline Reading SdkValue(const Value& v) { return detail::ByKind(v, SdkNumber, SdkText); }

// The platform's integer reading of a text on the screens: blanks, an optional sign and the
// leading decimal digits; INT_MAX or INT_MIN when the digits go beyond 32 bits; 0 and no
// number without a digit.
inline Reading IntValue(const char* s, size_t n) {
    Reading r = detail::Decimal(s, n);
    r.value = r.whole > INT_MAX ? INT_MAX : r.whole < INT_MIN ? INT_MIN : (int32_t)r.whole;
    return r;
}

// The screens' reading of a text: one containing "0x" is scanned with "0x%x" from its first
// character (so one that does not begin with "0x" is 0), any other by IntValue.
inline Reading ScreenText(const char* s, size_t n) {
    if (!s) return {};
    if (detail::Contains(s, n, "0x")) return ScanPrefixedHex(s, n, "0x");
    return IntValue(s, n);
}
inline Reading ScreenText(const char* s) { return ScreenText(s, s ? std::strlen(s) : 0); }

// A JSON number on the screens: its integer value, the fraction dropped, kept in 32 bits as
// the platform's number object gives it: the low 32 bits of a whole number; a number beyond 64
// bits at the nearest end of int.
inline Reading ScreenNumber(double d) {
    Reading r;
    if (std::isnan(d)) return r;
    r.number = true;
    const double t = std::trunc(d);
    const bool beyond = t >= 9223372036854775807.0 || t <= -9223372036854775808.0;
    r.whole = !beyond ? (long long)t : t > 0 ? LLONG_MAX : LLONG_MIN;
    r.value = !beyond ? Bits32(r.whole) : t > 0 ? INT_MAX : INT_MIN;
    return r;
}

// The screens' reader of device values (the base screen's JSON value conversion): a text by
// ScreenText, a number by ScreenNumber, a switch 1 or 0; anything else 0 and no number.
inline Reading ScreenValue(const Value& v) { return detail::ByKind(v, ScreenNumber, ScreenText); }

// The field model's hexadecimal member: the text scanned with "0x%x"; 0 and no number for a
// text that does not begin with "0x" (a number's text among them).
inline Reading IntHexText(const char* s, size_t n) { return ScanPrefixedHex(s, n, "0x"); }
inline Reading IntHexText(const char* s) { return IntHexText(s, s ? std::strlen(s) : 0); }

// An IPv4 address as devices write it ("0x0A01A8C0": the first dotted part in the lowest byte):
// the hexadecimal digits after the first two characters, at most eight of them read; fewer
// stand for a number with leading zeros ("0xFFFFFF" is 255.255.255.0). `whole` holds the value
// of all the digits there, so a ninth digit shows as a number beyond 32 bits. A text of two
// characters or less, or without a digit there, is none.
inline Reading AddressText(const char* s, size_t n) {
    Reading r;
    if (!s || n <= 2) return r;
    const char* p = s + 2;
    const char* end = s + n;
    unsigned long long acc = 0;
    bool sat = false;
    const char* from = p;
    const size_t digits = detail::Digits(p, end, 16, &acc, &sat);
    if (digits == 0) return r;
    r.number = true;
    r.whole = detail::Signed(acc, sat, false);
    unsigned long long first8 = 0;
    bool unused = false;
    detail::Digits(from, from + (digits < 8 ? digits : 8), 16, &first8, &unused);
    r.value = (int32_t)(uint32_t)first8;
    return r;
}
inline Reading AddressText(const char* s) { return AddressText(s, s ? std::strlen(s) : 0); }

// "Ret" of a device's reply, as the network layer reads it for every reply: a whole JSON number,
// or a text of an optional sign and decimal digits with blanks or tabs around them, within 32
// bits. Anything else is no "Ret": a reply without one is no answer, whatever else it says.
inline bool RetValue(const Value& v, int* ret) {
    if (v.kind == Value::Number) {
        const double d = v.number;
        if (!std::isfinite(d) || d != std::trunc(d) || d < (double)INT_MIN || d > (double)INT_MAX) return false;
        if (ret) *ret = (int)d;
        return true;
    }
    if (v.kind != Value::Text || !v.text) return false;
    const char* p = v.text;
    const char* end = v.text + v.len;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
    long long n = 0;
    size_t digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        n = n * 10 + (*p - '0');
        if (n > (long long)INT_MAX + 1) return false;
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (digits == 0 || p != end) return false;
    if (neg) n = -n;
    if (n < INT_MIN || n > INT_MAX) return false;
    if (ret) *ret = (int)n;
    return true;
}

} // namespace devvalue
