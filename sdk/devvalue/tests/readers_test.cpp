// Each reader against a reference written from its definition alone: where the definition names
// the C library (atoi, a scan with "0x%x"), the reference calls it. Compared on every class of
// spelling devices use and on random texts (fixed seed), so a reader that drifts from its
// definition fails here whatever the simulated device writes.
#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "devvalue/Readers.h"

namespace {

using devvalue::Reading;

// ---- references

// The SDK's text-to-integer conversion: null 0; "true" 1 and "false" 0, letter case ignored; a
// text beginning with "0x" read with "0x%x", with "0X" read with "0X%x"; otherwise its decimal
// value (atoi).
int RefStrToInt(const char* t) {
    if (!t) return 0;
    if (strcasecmp(t, "true") == 0) return 1;
    if (strcasecmp(t, "false") == 0) return 0;
    unsigned v = 0;
    if (std::strncmp(t, "0x", 2) == 0) {
        std::sscanf(t, "0x%x", &v);
        return (int)v;
    }
    if (std::strncmp(t, "0X", 2) == 0) {
        std::sscanf(t, "0X%x", &v);
        return (int)v;
    }
    return std::atoi(t);
}

// The screens' conversion of a text: one containing "0x" is read with the format "0x%x" from
// its first character (so one that contains "0x" but does not begin with it gives 0); any other
// text its decimal integer value (the platform's intValue: blanks, a sign, the leading digits,
// 0 when none; INT_MAX or INT_MIN when the digits go beyond them).
int RefJsonValueToIntText(const char* t) {
    if (std::strstr(t, "0x")) {
        unsigned v = 0;
        std::sscanf(t, "0x%x", &v);
        return (int)v;
    }
    const long long v = std::strtoll(t, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// The field model's hexadecimal member: the text read with "0x%x" (0 when it does not begin
// with "0x").
int RefIntHex(const char* t) {
    unsigned v = 0;
    if (std::strncmp(t, "0x", 2) != 0) return 0;
    std::sscanf(t, "0x%x", &v);
    return (int)v;
}

// Whether each reference read a number at all: the scan converted its field, atoi (strtol) or
// the platform's reading took a digit, or a word it knows.
bool RefStrToIntReads(const char* t) {
    if (strcasecmp(t, "true") == 0 || strcasecmp(t, "false") == 0) return true;
    unsigned v = 0;
    if (std::strncmp(t, "0x", 2) == 0) return std::sscanf(t, "0x%x", &v) == 1;
    if (std::strncmp(t, "0X", 2) == 0) return std::sscanf(t, "0X%x", &v) == 1;
    char* end = nullptr;
    std::strtol(t, &end, 10);
    return end != t;
}
bool RefScreenReads(const char* t) {
    unsigned v = 0;
    if (std::strstr(t, "0x")) return std::sscanf(t, "0x%x", &v) == 1;
    char* end = nullptr;
    std::strtoll(t, &end, 10);
    return end != t;
}

// ---- the examples of the definitions

TEST(ReaderExamples, TheDefinitionsOwn) {
    // The SDK's text reader and the field model's integer reading of a text.
    EXPECT_EQ(devvalue::SdkText("0X1A").value, 26);
    EXPECT_EQ(devvalue::SdkText("TRUE").value, 1);
    EXPECT_EQ(devvalue::SdkText("12abc").value, 12);
    EXPECT_EQ(devvalue::SdkValue(devvalue::Value::OfBool(true)).value, 1);
    EXPECT_FALSE(devvalue::SdkValue(devvalue::Value::Of(devvalue::Value::Object)).number);
    // The hexadecimal member: 0x1F reads 31, 31 reads 0.
    EXPECT_EQ(devvalue::IntHexText("0x1F").value, 31);
    EXPECT_EQ(devvalue::IntHexText("31").value, 0);
    EXPECT_FALSE(devvalue::IntHexText("31").number);
    // The screens' reader: 0x1F 31; the same after two blanks 0; 12ab 12; a number 7; a
    // dictionary 0.
    EXPECT_EQ(devvalue::ScreenText("0x1F").value, 31);
    EXPECT_EQ(devvalue::ScreenText("  0x1F").value, 0);
    EXPECT_EQ(devvalue::ScreenText("12ab").value, 12);
    EXPECT_EQ(devvalue::ScreenValue(devvalue::Value::OfNumber(7)).value, 7);
    EXPECT_EQ(devvalue::ScreenValue(devvalue::Value::Of(devvalue::Value::Object)).value, 0);
    EXPECT_EQ(devvalue::ScreenValue(devvalue::Value::OfBool(true)).value, 1);
    // Addresses: "0x" and eight digits, pairs reversed (0x0A01A8C0 is 192.168.1.10).
    EXPECT_EQ((uint32_t)devvalue::AddressText("0x0A01A8C0").value, 0x0A01A8C0u);
}

// ---- every spelling class

struct Spelled {
    const char* cls;
    const char* text;
};
const Spelled kSpellings[] = {
    {"decimal", "25"},          {"negative", "-25"},       {"sign", "+25"},          {"blank before", " 25"},
    {"blanks before", "\t\n 25"}, {"blank after", "25 "},  {"tail", "12ab"},         {"tail after blank", "25 x"},
    {"0x", "0x19"},             {"0X", "0X19"},            {"0x words", "0x00000019"}, {"0x upper digits", "0xFFFFFFFF"},
    {"0x alone", "0x"},         {"0X alone", "0X"},        {"0x blank", "0x "},      {"0x then junk", "0xg"},
    {"0x twice", "0x0x1F"},     {"0x signed", "0x-1"},     {"0x plus", "0x+1f"},     {"0x blank digits", "0x 1f"},
    {"0x inside", "10x"},       {"0x after blanks", "  0x1F"}, {"0x too wide", "0x123456789"},
    {"0x far too wide", "0x1FFFFFFFFFFFFFFFFFF"}, {"too wide", "99999999999"}, {"too wide negative", "-99999999999"},
    {"64 bits", "9223372036854775808"}, {"33 bits", "4294967321"}, {"empty", ""}, {"blank", " "},
    {"sign alone", "+"},        {"minus alone", "-"},      {"two signs", "+-1"},     {"sign blank", "- 1"},
    {"true", "true"},           {"TRUE", "TRUE"},          {"false", "False"},       {"true blank", " true"},
    {"fraction", "25.5"},       {"exponent", "2.5e1"},     {"fraction first", ".5"}, {"words", "abc"},
    {"digits later", "ab12"},   {"minus 0x", "-0x10"},     {"zero", "0"},            {"zeros", "000"},
    {"vertical tab", "\v7"},    {"min int", "-2147483648"}, {"max int", "2147483647"}, {"above int", "2147483648"},
};

TEST(ReaderSpellings, EachReaderAsDefined) {
    for (const Spelled& s : kSpellings) {
        SCOPED_TRACE(std::string(s.cls) + " [" + s.text + "]");
        const Reading sdk = devvalue::SdkText(s.text);
        EXPECT_EQ(sdk.value, RefStrToInt(s.text));
        EXPECT_EQ(sdk.number, RefStrToIntReads(s.text));
        const Reading screen = devvalue::ScreenText(s.text);
        EXPECT_EQ(screen.value, RefJsonValueToIntText(s.text));
        EXPECT_EQ(screen.number, RefScreenReads(s.text));
        EXPECT_EQ(devvalue::IntHexText(s.text).value, RefIntHex(s.text));
        // A reading that is no number gives 0.
        if (!sdk.number) EXPECT_EQ(sdk.value, 0);
        if (!screen.number) EXPECT_EQ(screen.value, 0);
    }
}

// What each place reads of the spellings the issue of devices writing "+25" brought: the places
// stay different where their definitions are.
TEST(ReaderSpellings, PlacesThatDiffer) {
    struct Case {
        const char* text;
        int sdk, screen;
        bool sdkNumber, screenNumber;
    };
    const Case cases[] = {
        {"+25", 25, 25, true, true},      {" 25", 25, 25, true, true},     {"25 ", 25, 25, true, true},
        {"12ab", 12, 12, true, true},     {"0X19", 25, 0, true, true},     {"0x19", 25, 25, true, true},
        {"true", 1, 0, true, false},      {"  0x1F", 0, 0, true, false},   {"", 0, 0, false, false},
        {"0x", 0, 0, false, false},       {"abc", 0, 0, false, false},     {"3000000000", -1294967296, INT_MAX, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(devvalue::SdkText(c.text).value, c.sdk);
        EXPECT_EQ(devvalue::ScreenText(c.text).value, c.screen);
        EXPECT_EQ(devvalue::SdkText(c.text).number, c.sdkNumber);
        EXPECT_EQ(devvalue::ScreenText(c.text).number, c.screenNumber);
    }
    // The number as written, beyond what a 32-bit reading holds: 3000000000 saturates on the
    // screens (INT_MAX) and wraps in the SDK (its low 32 bits); both keep the whole number.
    EXPECT_EQ(devvalue::SdkText("3000000000").whole, 3000000000LL);
    EXPECT_EQ(devvalue::ScreenText("3000000000").whole, 3000000000LL);
    EXPECT_NE(devvalue::ScreenText("3000000000").value, devvalue::Bits32(3000000000LL));
    EXPECT_EQ(devvalue::SdkText("0x100000019").whole, 0x100000019LL);
    EXPECT_EQ(devvalue::SdkText("0x100000019").value, 0x19);
}

TEST(ReaderSpellings, Numbers) {
    struct Case {
        double d;
        int sdk, screen;
    };
    const Case cases[] = {{25, 25, 25},         {25.9, 25, 25},         {-25.9, -25, -25},
                          {2.5e1, 25, 25},       {4294967295.0, INT_MAX, -1}, {-3e9, INT_MIN, (int)(uint32_t)(-3000000000LL)},
                          {1e300, INT_MAX, INT_MAX}, {-1e300, INT_MIN, INT_MIN}, {1099511627776.0, INT_MAX, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(devvalue::SdkNumber(c.d).value, c.sdk);
        EXPECT_EQ(devvalue::ScreenNumber(c.d).value, c.screen);
        EXPECT_TRUE(devvalue::SdkNumber(c.d).number);
    }
    for (devvalue::Value::Kind k : {devvalue::Value::Missing, devvalue::Value::Null, devvalue::Value::Array, devvalue::Value::Object}) {
        EXPECT_FALSE(devvalue::SdkValue(devvalue::Value::Of(k)).number);
        EXPECT_FALSE(devvalue::ScreenValue(devvalue::Value::Of(k)).number);
    }
}

TEST(ReaderSpellings, Addresses) {
    struct Case {
        const char* text;
        bool number;
        uint32_t value;
        long long whole;
    };
    const Case cases[] = {
        {"0x0100007F", true, 0x0100007F, 0x0100007F}, {"0X0100007F", true, 0x0100007F, 0x0100007F},
        {"0xFFFFFF", true, 0x00FFFFFF, 0xFFFFFF},     {"0x7F", true, 0x7F, 0x7F},
        {"0x0100007F00", true, 0x0100007F, 0x0100007F00LL}, {"0x0100007Fzz", true, 0x0100007F, 0x0100007F},
        {"0x", false, 0, 0},                           {"0", false, 0, 0}, {"0xg1", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reading r = devvalue::AddressText(c.text);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ((uint32_t)r.value, c.value);
        EXPECT_EQ(r.whole, c.whole);
    }
}

TEST(ReaderSpellings, Ret) {
    struct Case {
        devvalue::Value v;
        bool read;
        int ret;
    };
    const Case cases[] = {
        {devvalue::Value::OfNumber(100), true, 100},    {devvalue::Value::OfText("100"), true, 100},
        {devvalue::Value::OfText(" +100\t"), true, 100}, {devvalue::Value::OfText("100abc"), false, 0},
        {devvalue::Value::OfNumber(100.5), false, 0},   {devvalue::Value::OfText(""), false, 0},
        {devvalue::Value::OfBool(true), false, 0},      {devvalue::Value::OfText("4294967396"), false, 0},
    };
    for (const Case& c : cases) {
        int ret = 0;
        EXPECT_EQ(devvalue::RetValue(c.v, &ret), c.read);
        if (c.read) EXPECT_EQ(ret, c.ret);
    }
}

// ---- random texts

// Texts over the characters the readers look at, most of them short.
std::string RandomText(std::mt19937& rng) {
    static const char kChars[] = "0123456789abcdefABCDEFxX+- \t\n.eTtRrUuSsLl\v";
    std::uniform_int_distribution<int> len(0, 24), pick(0, (int)sizeof kChars - 2), coin(0, 9);
    std::string t;
    const int n = len(rng);
    // A good share begins with a prefix a reader branches on.
    switch (coin(rng)) {
    case 0: t = "0x"; break;
    case 1: t = "0X"; break;
    case 2: t = "true"; break;
    default: break;
    }
    for (int i = 0; i < n; ++i) t += kChars[pick(rng)];
    return t;
}

TEST(ReaderProperty, RandomTextsReadAsDefined) {
    std::mt19937 rng(20260304);
    for (int i = 0; i < 200000; ++i) {
        const std::string t = RandomText(rng);
        const char* s = t.c_str();
        const Reading sdk = devvalue::SdkText(s);
        const Reading screen = devvalue::ScreenText(s);
        ASSERT_EQ(sdk.value, RefStrToInt(s)) << "[" << t << "]";
        ASSERT_EQ(sdk.number, RefStrToIntReads(s)) << "[" << t << "]";
        ASSERT_EQ(screen.value, RefJsonValueToIntText(s)) << "[" << t << "]";
        ASSERT_EQ(screen.number, RefScreenReads(s)) << "[" << t << "]";
        ASSERT_EQ(devvalue::IntHexText(s).value, RefIntHex(s)) << "[" << t << "]";
        // The value a place gets is the number written when no 32-bit limit was met.
        if (sdk.number && sdk.whole >= INT_MIN && sdk.whole <= INT_MAX)
            ASSERT_EQ(sdk.value, (int)sdk.whole) << "[" << t << "]";
    }
}

} // namespace
