// The shared table of result codes in words.
#include <gtest/gtest.h>
#include <string>
#include "TeskSDK/TeskErrorText.h"

namespace {

// A null language gives English and "zh-Hans" counts as Chinese. A code without a row, negative or
// positive, still gets a text with its number.
TEST(ErrorText, CodesInWordsAndNumbers) {
    struct Case {
        int code;
        const char* language;
        const char* want;
    };
    const Case cases[] = {
        {-11301, "en", "wrong password (-11301)"},
        {-11302, nullptr, "unknown user (-11302)"},
        {-11307, "en", "cannot connect to the device (-11307)"},
        {-400009, "en", "not supported by the device (-400009)"},
        {-11301, "zh", "密码错误 (-11301)"},
        {-11301, "zh-Hans", "密码错误 (-11301)"},
        {-123456, "en", "unknown error (-123456)"},
        {-123456, "zh", "未知错误 (-123456)"},
        {7, "en", "unknown error (7)"},
    };
    for (const auto& c : cases) {
        char buf[64];
        EXPECT_EQ(std::string(TESK_ErrorDescribe(c.code, c.language, buf, sizeof buf)), c.want) << c.code;
    }
}

// Key and text are null for a code without a row, here -1, whereas TESK_ErrorDescribe falls back
// to "unknown error".
TEST(ErrorText, RowsHaveKeysAndBothLanguages) {
    EXPECT_STREQ(TESK_ErrorKey(-11301), "EE_PASSWORD_WRONG");
    EXPECT_EQ(TESK_ErrorKey(-1), nullptr);
    EXPECT_EQ(TESK_ErrorText(-1, "en"), nullptr);
    // Differing texts show that neither language merely stands in for the other.
    for (int code : {-10005, -11300, -11301, -11302, -11303, -11307, -99993, -99999, -100000, -400009}) {
        ASSERT_NE(TESK_ErrorText(code, "en"), nullptr) << code;
        EXPECT_STRNE(TESK_ErrorText(code, "en"), TESK_ErrorText(code, "zh")) << code;
    }
    // A small buffer is cut, never overrun.
    char small[8];
    TESK_ErrorDescribe(-11301, "en", small, sizeof small);
    // Eight bytes hold seven characters and the closing zero, so "wrong password (-11301)" stops
    // after "wrong p".
    EXPECT_EQ(std::string(small), "wrong p");
}

} // namespace
