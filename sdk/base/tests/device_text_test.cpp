// Device texts: UTF-8, or GB 18030 from older devices, read as the text they are; a field cut
// only between characters.
#include <gtest/gtest.h>
#include <string>
#include "base/DeviceText.h"

namespace {

// "监控一号" in both encodings.
const std::string kUtf8 = "\xe7\x9b\x91\xe6\x8e\xa7\xe4\xb8\x80\xe5\x8f\xb7";
const std::string kGb = "\xbc\xe0\xbf\xd8\xd2\xbb\xba\xc5";

TEST(DeviceText, ReadAsUtf8ElseGb18030) {
    struct Case {
        const char* what;
        std::string in;
        bool read;
        std::string out;
        bool gb;
    };
    const Case cases[] = {
        {"ASCII", "{\"a\":1}", true, "{\"a\":1}", false},
        {"UTF-8", "{\"n\":\"" + kUtf8 + "\"}", true, "{\"n\":\"" + kUtf8 + "\"}", false},
        {"GB 18030", "{\"n\":\"" + kGb + "\"}", true, "{\"n\":\"" + kUtf8 + "\"}", true},
        // A GB 18030 character whose second byte is a backslash in ASCII ("\x95\x5c").
        {"a trail byte that is a backslash", std::string("\x95\x5c", 2), true, "\xe6\x98\x9e", true},
        {"neither: cut inside a character", std::string("\x81", 1), false, "", false},
        {"neither: a byte GB 18030 lacks", std::string("\xff\xfe", 2), false, "", false},
        // An overlong form is no UTF-8, but these bytes are a GB 18030 character.
        {"an overlong form", std::string("\xc0\xaf", 2), true, "\xe8\x9c\xa1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        bool gb = true;
        ASSERT_EQ(OS::DeviceTextToUtf8(c.in.data(), c.in.size(), &out, &gb), c.read);
        if (!c.read) continue;
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(gb, c.gb);
    }
    std::string back;
    ASSERT_TRUE(OS::Utf8ToGb18030(kUtf8.data(), kUtf8.size(), &back));
    EXPECT_EQ(back, kGb) << "written back as the device wrote it";
    EXPECT_FALSE(OS::HasNonAscii("{\"a\":1}", 7));
    EXPECT_TRUE(OS::HasNonAscii(kGb.data(), kGb.size()));
}

TEST(DeviceText, FieldsCutBetweenCharacters) {
    char f[8];
    OS::CopyUtf8(f, sizeof f, kUtf8.c_str());  // 12 bytes into 7: two characters of 3
    EXPECT_EQ(std::string(f), kUtf8.substr(0, 6));
    OS::CopyUtf8(f, sizeof f, "abc");
    EXPECT_EQ(std::string(f), "abc");
    EXPECT_EQ(f[7], 0);
    OS::CopyUtf8(f, sizeof f, nullptr);
    EXPECT_EQ(f[0], 0);
}

} // namespace
