/*
 * Checks helpers against known answers and edge cases: digests, Base64, text, time, files, the
 * language table, transfer rates, log packets and request signing. Tests that need files work in a
 * scratch folder that is removed afterwards. Where time matters, a manual clock is put in place
 * for the whole process, moved by hand, and taken out again before the local clock object ends.
 * Decoded text, file contents and log packets come back as arrays that the caller frees with
 * delete[].
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "base/CBitStatistics.h"
#include "base/CLanguage.h"
#include "base/OSUtil.h"
#include "base/XClock.h"
#include "base/XLogPacket.h"
#include "base/XMD5.h"
#include "base/XSign.h"

namespace {

// A scratch folder removed at the end of each test.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template must be a writable
        // array and not a string literal.
        char t[] = "/tmp/xs_utils_XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    // If SetUp failed to make the folder, dir is still empty and rm is given no path to remove.
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string Path(const char* name) { return dir + "/" + name; }
    // The stream is a temporary that is closed at the end of the statement, so the whole body is
    // in the file before the code under test opens it.
    void Write(const char* name, const std::string& body) {
        std::ofstream(Path(name), std::ios::binary) << body;
    }
    std::string dir;
};

TEST(MD5, KnownAnswers) {
    // The lengths reach the padding cases of MD5's 64-byte blocks. Up to 55 bytes fit in one block
    // with the padding and length; the 62-byte text spills its padding into a second block, and
    // the 80-byte text fills more than one block by itself.
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        char out[33];
        // The expected values are plain MD5, so the third argument must not change the digest. The
        // buffer needs 33 bytes: 32 hex digits and the terminator.
        EXPECT_EQ(MD5_HexString(out, c.text, 12345), 0);
        EXPECT_STREQ(out, c.hex) << "[" << c.text << "]";
    }
}

TEST(MD5, PiecewiseUpdateEqualsWhole) {
    std::string s(1000, 'q');
    for (size_t i = 0; i < s.size(); ++i) s[i] = (char)('a' + i % 26);
    char whole[33];
    MD5_HexString(whole, s.c_str());
    XMD5Context ctx;
    MD5Init(&ctx);
    // Pieces of 37 bytes never line up with the 64-byte blocks, so the context has to carry
    // partial blocks between calls. The 1000 bytes make 27 pieces and a last one of a single byte.
    for (size_t off = 0; off < s.size(); off += 37)
        MD5Update(&ctx, (const unsigned char*)s.data() + off, (unsigned)std::min<size_t>(37, s.size() - off));
    unsigned char d[16];
    MD5Final(d, &ctx);
    char hex[33];
    // Each call writes two digits and a terminator, and the next call overwrites that terminator.
    // The last one lands at index 32, the end of the buffer.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, whole);
}

TEST(Base64, KnownAnswersBothWays) {
    struct Case {
        const char* plain;
        const char* coded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        char out[32];
        int n = (int)std::strlen(c.plain);
        // The returned length counts the terminator: foobar becomes 8 characters, so the result is
        // 9, and empty input gives 1.
        EXPECT_EQ(OS::Base64Encode(out, (const unsigned char*)c.plain, n), (int)std::strlen(c.coded) + 1);
        EXPECT_STREQ(out, c.coded);
        if (!*c.coded) continue;
        int len = -1;
        // The decoded array is terminated, so it can be compared as text, while len leaves the
        // terminator out.
        char* back = OS::Base64DecodeStr(c.coded, &len);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.plain);
        EXPECT_EQ(len, n);
        delete[] back;
        // The same text with its padding left off decodes alike.
        std::string bare(c.coded);
        while (!bare.empty() && bare.back() == '=') bare.pop_back();
        back = OS::Base64DecodeStr(bare.c_str(), &len);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.plain) << bare;
        EXPECT_EQ(len, n) << bare;
        delete[] back;
    }
}

TEST(Base64, BinaryRoundTripAndBadInput) {
    unsigned char bin[256];
    for (int i = 0; i < 256; ++i) bin[i] = (unsigned char)i;
    // 256 bytes make 86 groups of three, the last one padded, so the text takes 344 characters
    // plus a terminator.
    char coded[400];
    OS::Base64Encode(coded, bin, 256);
    int len = 0;
    char* back = OS::Base64DecodeStr(coded, &len);
    ASSERT_NE(back, nullptr);
    // The first byte is 0, so a string comparison would stop at once. The length and memcmp are
    // what prove that every byte value survives.
    ASSERT_EQ(len, 256);
    EXPECT_EQ(std::memcmp(back, bin, 256), 0);
    delete[] back;

    EXPECT_EQ(OS::Base64Decode(nullptr, 4), nullptr);
    EXPECT_EQ(OS::Base64Decode("Zm9v", 0), nullptr);
    // The first four characters are valid, yet the whole text is refused: the caller gets null and
    // not the part that could be decoded.
    EXPECT_EQ(OS::Base64DecodeStr("Zm9v!!!!"), nullptr) << "not Base64 is refused";
    back = OS::Base64DecodeStr("Zm9v\r\nYmFy\r\n");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "foobar") << "line breaks carry no data";
    delete[] back;
}

TEST(StrArray, Splitting) {
    // A separator ends a part. Empty parts at the front and in the middle are therefore kept, but
    // nothing is added after a trailing separator: a/b/ gives two parts and empty text gives none.
    // The separator may be longer than one character.
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> parts;
    } cases[] = {
        {"a/b/c", "/", {"a", "b", "c"}},
        {"a//b", "/", {"a", "", "b"}},
        {"a/b/", "/", {"a", "b"}},
        {"abc", "/", {"abc"}},
        {"", "/", {}},
        {"k==v==w", "==", {"k", "v", "w"}},
        {"/x", "/", {"", "x"}},
    };
    for (const auto& c : cases) {
        OS::StrArray a(c.text, c.sep);
        ASSERT_EQ(a.GetCount(), (int)c.parts.size()) << c.text;
        for (int i = 0; i < a.GetCount(); ++i) EXPECT_EQ(a.GetAt(i), c.parts[(size_t)i]) << c.text;
        EXPECT_EQ(a.GetAt(-1), nullptr);
        EXPECT_EQ(a.GetAt(a.GetCount()), nullptr);
    }
    // By the rule above, 200 separators would give 200 empty parts; the array stops at 128 and
    // ignores the rest.
    std::string many(200, ',');
    OS::StrArray a(many.c_str(), ",");
    EXPECT_EQ(a.GetCount(), 128);
    OS::StrArray b(nullptr, ",");
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.Split("x", nullptr), 0);
}

TEST(Text, AffixesLinesAndCase) {
    EXPECT_TRUE(OS::StartWith("hello", "he"));
    EXPECT_FALSE(OS::StartWith("h", "he"));
    // Null is not treated alike on both sides: a null text never matches, while a null prefix
    // matches like an empty one.
    EXPECT_FALSE(OS::StartWith(nullptr, "he"));
    EXPECT_TRUE(OS::StartWith("x", nullptr));
    EXPECT_TRUE(OS::EndWith("file.jpg", ".jpg"));
    // The text is shorter than the suffix, so the comparison must not start before the beginning
    // of the text.
    EXPECT_FALSE(OS::EndWith("jpg", ".jpg"));

    // CR LF counts as one line break, and a lone CR or LF as one each. NextLine gives null when no
    // break is left, which is what ends a loop over the lines.
    const char* t = "one\r\ntwo\rthree\nend";
    const char* p = OS::NextLine(t);
    EXPECT_STREQ(p, "two\rthree\nend");
    p = OS::NextLine(p);
    EXPECT_STREQ(p, "three\nend");
    p = OS::NextLine(p);
    EXPECT_STREQ(p, "end");
    EXPECT_EQ(OS::NextLine(p), nullptr);
    EXPECT_EQ(OS::NextLine(nullptr), nullptr);

    const char* h = "Content-LENGTH: 12";
    EXPECT_EQ(OS::StrStrNoCase(h, "content-length"), h);
    // The match starts at offset 8 and is 6 long, so it ends at 14. A limit of 10 cuts through it,
    // while 14 just lets it in.
    EXPECT_EQ(OS::StrStrNoCase(h, "length", 10), nullptr) << "a match must lie below n";
    EXPECT_EQ(OS::StrStrNoCase(h, "length", 14), h + 8);
    EXPECT_EQ(OS::StrStrNoCase("ab", "abc"), nullptr);
    // These two characters differ by the same single bit as a capital and its small letter, so
    // folding case by that bit alone would wrongly make them equal.
    EXPECT_EQ(OS::StrStrNoCase("a@b", "a`b"), nullptr) << "only letters fold";
    EXPECT_EQ(OS::StrStrNoCase(nullptr, "a"), nullptr);

    EXPECT_EQ(OS::StrCmpNoCase("SystemInfo", "SYSTEMinfo"), 0);
    // A text that ends first gives a plain -1 and not the character difference, which would be
    // -100 here. Texts that differ at a character give the difference of the two, as in the last
    // check.
    EXPECT_EQ(OS::StrCmpNoCase("abc", "abcd"), -1);
    EXPECT_NE(OS::StrCmpNoCase("a@", "a`"), 0);
    EXPECT_EQ(OS::StrCmpNoCase("abc", "abd"), 'c' - 'd');
}

TEST(Text, Unescape) {
    // Pairs are read from left to right. Two backslashes become one and use up both, so an n after
    // them stays a letter, and a backslash before an unknown letter is dropped. A sequence at the
    // very start of the text is left as it is.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\nb", "a\nb"},      {"\\nstart", "\\nstart"}, {"x\\\\\\y", "x\\y"},
        {"tab\\there", "tab\there"}, {"a\\\\nb", "a\\nb"},  {"plain", "plain"},
    };
    for (const auto& c : cases) {
        // UnescapeStr takes a writable buffer, so each row is first copied out of its literal.
        std::string s(c.in);
        EXPECT_STREQ(OS::UnescapeStr(s.data()), c.out) << c.in;
    }
    EXPECT_EQ(OS::UnescapeStr(nullptr), nullptr);
}

TEST(Text, ReplaceAllAndSafeCopy) {
    std::string s = "aaa";
    // The replacement contains the search text, so a search that went back over inserted text
    // would never end. The result is 0, not the number of replacements.
    EXPECT_EQ(OS::ReplaceAll(s, "a", "aa"), 0);
    EXPECT_EQ(s, "aaaaaa") << "searching goes on after each insertion";
    std::string u = "x%20y%20";
    OS::ReplaceAll(u, "%20", " ");
    EXPECT_EQ(u, "x y ");

    char buf[6];
    // The filler shows what the copy writes: after the two letters the remaining four bytes must
    // all be zero, not just the first.
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(OS::StrSafeCopy(buf, "ab", sizeof buf), 0);
    EXPECT_EQ(std::memcmp(buf, "ab\0\0\0\0", 6), 0);
    // Six letters need seven bytes, so the last letter is cut to keep the terminator. The 1
    // reports the cut, and the buffer is still valid text.
    EXPECT_EQ(OS::StrSafeCopy(buf, "abcdef", sizeof buf), 1);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(OS::StrSafeCopy(nullptr, "a", 4), -1);
    // With size 0 there is no room even for a terminator, so this is an error and not a cut.
    EXPECT_EQ(OS::StrSafeCopy(buf, "a", 0), -1);
}

TEST(Time, ConversionsAndFormats) {
    // A fixed zone without daylight saving keeps the conversions the same on every machine. tzset
    // makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    OS::SDateTime d{2024, 2, 29, 13, 5, 9};
    time_t t = OS::ToTimeT(d);
    OS::SDateTime back{};
    EXPECT_EQ(OS::ToSystemTime(t, back), 0);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.second, 9);
    char buf[64];
    EXPECT_STREQ(OS::FormatTime(t, buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d"), "20240229_130509");
    // A small buffer gets a cut, terminated text and nothing past its end.
    char small[10];
    // The array has 10 bytes but only 9 are offered, so the last one is a guard. The date takes 8
    // and the terminator the ninth.
    std::memset(small, 'x', sizeof small);
    EXPECT_STREQ(OS::FormatTime(t, small, 9, "%04d%02d%02d_%02d%02d%02d"), "20240229");
    EXPECT_EQ(small[9], 'x');

    char ms[32];
    // The 1500 ms carry over into the seconds: 13:05:09 becomes 13:05:10 with 500 ms left.
    OS::ToTimeStrMs(ms, (uint64_t)t * 1000 + 1500);
    EXPECT_STREQ(ms, "2024-02-29 13:05:10-500");

    XBASIC::XManualClock clock((uint64_t)t * 1000 + 42);
    XBASIC::SetClock(&clock);
    OS::ToTimeStrMs(ms, 0);
    XBASIC::SetClock(nullptr);
    EXPECT_STREQ(ms, "2024-02-29 13:05:09-042") << "0 means now on the runtime clock";
}

TEST_F(TempDir, FileHelpers) {
    // The text after the last slash is taken as a file name, so only a and a/b are made. A caller
    // that wants the last part as a folder too must end the path with a slash.
    EXPECT_EQ(OS::MakeDirs((dir + "/a/b/c.txt").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(Path("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(stat(Path("a/b/c.txt").c_str(), &st), 0) << "the file name makes no folder";
    EXPECT_EQ(OS::MakeDirs(""), -1);
    EXPECT_EQ(OS::MakeDirs(nullptr), -1);

    std::string f = Path("a/b/c.txt");
    // A length of 0 stands for the length of the text, so 5 bytes are written. WriteFile returns
    // the byte count, but AppendFile returns 0 for success.
    EXPECT_EQ(OS::WriteFile(f.c_str(), "hello", 0), 5);
    EXPECT_EQ(OS::AppendFile(f.c_str(), " world", 6), 0);
    EXPECT_EQ(OS::GetFileSize(f.c_str()), 11);
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    char* data = nullptr;
    EXPECT_EQ(OS::ReadFile(f.c_str(), &data), 11);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "hello world");
    delete[] data;

    EXPECT_EQ(OS::GetFileSize(Path("none").c_str()), -1);
    // data still points to the array freed above. A failed read must set it to null, or a caller
    // could free it twice.
    EXPECT_EQ(OS::ReadFile(Path("none").c_str(), &data), 0);
    EXPECT_EQ(data, nullptr);
    Write("empty", "");
    // An empty file also gives 0, so ReadFile's result alone does not tell it from a missing one;
    // GetFileSize does, with -1 for the missing file.
    EXPECT_EQ(OS::ReadFile(Path("empty").c_str(), &data), 0);
    EXPECT_EQ(OS::WriteFile(f.c_str(), nullptr, 3), -1);
    // The two failures differ: null data gives -1, while a file that cannot be opened gives 0
    // bytes written.
    EXPECT_EQ(OS::WriteFile(Path("no/such/dir/x").c_str(), "x", 1), 0);

    EXPECT_STREQ(OS::GetFileName("/a/b/c.mp4").c_str(), "c.mp4");
    EXPECT_STREQ(OS::GetFileName("C:\\rec\\d.jpg").c_str(), "d.jpg");
    EXPECT_STREQ(OS::GetFileName("plain").c_str(), "plain");
    EXPECT_STREQ(OS::GetFileName(nullptr).c_str(), "");
    EXPECT_GE(OS::GetCPUCount(), 1);
}

TEST_F(TempDir, LanguageTable) {
    // Four entries come from these lines: the first of two equal keys wins, a line without an
    // equals sign is skipped, and the last line counts without a line break. The backslash and n
    // in TR_Multi are two characters in the file and become a line break on loading or reading.
    Write("en.txt", "TR_OK=OK\r\nTR_Twice=first\nTR_Twice=second\nno equals sign\r\n"
                    "TR_Multi=Line one\\nLine two\nTR_Last=tail");
    CLanguage* l = CLanguage::Instance();
    ASSERT_EQ(l->SetLangFile(Path("en.txt").c_str()), 1);
    EXPECT_STREQ(l->GetText("TR_OK"), "OK") << "CR LF is cut at the CR";
    EXPECT_STREQ(l->GetText("TR_Twice"), "first");
    EXPECT_STREQ(l->GetText("TR_Multi"), "Line one\nLine two");
    EXPECT_STREQ(l->GetText("TR_Last"), "tail");
    // An unknown key comes back as its own text unless a default is given, so a missing
    // translation still shows something.
    EXPECT_STREQ(l->GetText("TR_None"), "TR_None");
    EXPECT_STREQ(l->GetText("TR_None", "dflt"), "dflt");
    EXPECT_STREQ(l->GetText(nullptr), "");
    EXPECT_EQ(l->Count(), 4);

    // The table is emptied even though the new file cannot be read, so the four texts loaded
    // before are gone. An empty file counts as a failed load as well.
    EXPECT_EQ(l->SetLangFile(Path("missing.txt").c_str()), 0);
    EXPECT_EQ(l->Count(), 0) << "a failed load leaves the table empty";
    Write("empty.txt", "");
    EXPECT_EQ(l->SetLangFile(Path("empty.txt").c_str()), 0);
    CLanguage::Destroy();
}

// GetBitRate divides the bytes in the window by the time from the oldest sample in it to now. The
// expected values have no factor of 8, so the unit is bytes per second: 10000 bytes over 900 ms
// give 11111.
TEST(BitStatistics, RateOverWindowInVirtualTime) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    {
        CBitStatistics zero(0);
        EXPECT_EQ(zero.GetBitRate(), 0u) << "no sample yet";
    }
    CBitStatistics s(1);
    // 1000 bytes every 100 ms: each sample stores what came since the last one.
    for (int i = 0; i < 10; ++i) {
        s.AddBytes(500);
        s.AddBytes(500);
        clock.Advance(100);
        // Adding nothing still matters: time has moved on 100 ms, so this call closes the sample
        // with the 1000 bytes gathered before it.
        s.AddBytes(0);
    }
    EXPECT_EQ(s.TotalBytes(), 10000u);
    // Samples at +100..+1000 ms, all inside the 1 s window; span 900 ms.
    EXPECT_EQ(s.GetBitRate(), 10000u * 1000 / 900);
    clock.Advance(5000);
    EXPECT_EQ(s.GetBitRate(), 0u) << "samples older than the window do not count";

    // A window asked longer than 10 s is held to 10 s.
    CBitStatistics big(99);
    // The sample is stored at 100 ms, by the second AddBytes. After 9 s it still counts, 1000
    // bytes over 9000 ms giving 111; after 11 s a real 99 s window would still hold it, so the
    // final 0 proves the limit.
    big.AddBytes(1000);
    clock.Advance(100);
    big.AddBytes(0);
    clock.Advance(9000);
    EXPECT_EQ(big.GetBitRate(), 1000u * 1000 / 9000) << "9 s old: inside the window";
    clock.Advance(2000);
    EXPECT_EQ(big.GetBitRate(), 0u) << "11 s old: outside a 10 s window";
    XBASIC::SetClock(nullptr);
}

TEST(LogPacket, HeadLayout) {
    int len = 0;
    char* p = XBASIC::NewLogTextPacket(7, len, "hi");
    // The head takes 36 bytes and the text 3, because its terminator is part of the payload.
    ASSERT_EQ(len, 36 + 3);
    const unsigned char want[16] = {0x79, 0xD9, 0x01, 0x00, 1, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p, want, 16), 0);
    for (int i = 16; i < 36; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_STREQ(p + 36, "hi");
    delete[] p;

    p = XBASIC::NewLogPacket(len, 4, 9, nullptr, 0);
    // Without a payload the packet is the head alone, and the payload length at offset 12 is 0.
    EXPECT_EQ(len, 36);
    EXPECT_EQ(p[12], 0);
    delete[] p;
}

TEST(Sign, TimeAndDigest) {
    XBASIC::XManualClock clock(1700000000123ULL);
    XBASIC::SetClock(&clock);
    SZString a, b, c;
    // The call returns the time it signed with. That time has to go along with the digest, since
    // SignRequestAt needs the same value to arrive at the same result.
    uint64_t t = XBASIC::SignRequestV1("uuid=abc", a);
    EXPECT_EQ(t, 1700000000123ULL);
    EXPECT_EQ(a.Length(), 32);
    XBASIC::SignRequestAt(1, t, "uuid=abc", b);
    EXPECT_STREQ(a.c_str(), b.c_str()) << "the server can recompute it";
    // The clock has not moved, so the different digest comes from the version and not from the
    // time.
    XBASIC::SignRequestV2("uuid=abc", c);
    EXPECT_STRNE(a.c_str(), c.c_str());
    XBASIC::SetSignPrefix(1, "OtherPrefix123");
    XBASIC::SignRequestAt(1, t, "uuid=abc", b);
    EXPECT_STRNE(a.c_str(), b.c_str()) << "the key prefix is a setting";
    // The prefix is kept between calls, so it has to be put back. Null restores the built-in one,
    // and the digest equals the first again.
    XBASIC::SetSignPrefix(1, nullptr);
    XBASIC::SignRequestAt(1, t, "uuid=abc", b);
    EXPECT_STREQ(a.c_str(), b.c_str());
    std::string longPayload(1000, 'p');
    XBASIC::SignRequestV2(longPayload.c_str(), c);
    EXPECT_EQ(c.Length(), 32);
    XBASIC::SetClock(nullptr);
}

} // namespace

#include <dirent.h>

// Writes the same file twice, the shorter text second: writing over the old file without cutting
// it would leave the tail of the longer text behind, and the comparison of the whole content would
// show it.
TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporaryFile) {
    char dir[] = "/tmp/xs_atomic_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/cfg.txt";
    for (const std::string text : {"first version, longer", "second"}) {
        ASSERT_EQ(OS::WriteFileAtomic(path.c_str(), text.data(), text.size()), 0);
        std::ifstream f(path);
        std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, text);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A folder that is not there: an error, and nothing is made.
    const std::string missing = std::string(dir) + "/no/such/cfg.txt";
    // Success is 0 and failure -1 here, unlike WriteFile, which returns the byte count and 0 when
    // the folder is missing.
    EXPECT_EQ(OS::WriteFileAtomic(missing.c_str(), "x", 1), -1);
    // Names starting with a dot are skipped, which leaves out the folder's own two entries. A
    // count of 1 also shows that the failed write did not create the folder no.
    int entries = 0;
    if (DIR* d = ::opendir(dir)) {
        while (dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(entries, 1) << "only the file itself";
    ::unlink(path.c_str());
    ::rmdir(dir);
}
