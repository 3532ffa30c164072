// File-name parts from outside input, and the HTML and UTF-8 text helpers.
#include <gtest/gtest.h>
#include "shell/Config.h"
#include "shell/PathComponent.h"
#include "shell/TextHelpers.h"

TEST(PathComponent, EncodesWhatCouldLeaveTheFolder) {
    // A dot is encoded just at the start, which is enough to turn ".." into an ordinary name,
    // while "a.b" stays readable. The percent sign is encoded too, so a name that already holds
    // "%2F" cannot be mistaken for an encoded slash. An empty name becomes "_", so there is always
    // something to use as a file name.
    struct {
        QString in, out;
    } cases[] = {
        {"cam", "cam"},
        {"", "_"},
        {".", "%2E"},
        {"..", "%2E."},
        {".hidden", "%2Ehidden"},
        {"a.b", "a.b"},
        {"a/b", "a%2Fb"},
        {"../x", "%2E.%2Fx"},
        {"a\\b", "a%5Cb"},
        {QString("a") + QChar(0) + "b", "a%00b"},
        {"tab\there", "tab%09here"},
        {"del\x7f", "del%7F"},
        {"50%", "50%25"},
        {QString::fromUtf8("前门 1"), QString::fromUtf8("前门 1")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathComponent::encode(c.in), c.out) << c.in.toStdString();
        // Config::safeName() has to follow the same rules, or one name would lead to two different
        // files.
        EXPECT_EQ(Config::safeName(c.in), c.out);
    }
}

TEST(PathComponent, JoinStaysUnderTheRoot) {
    EXPECT_EQ(PathComponent::joinUnder("/r/root", "a_1.jpg"), QStringLiteral("/r/root/a_1.jpg"));
    EXPECT_EQ(PathComponent::joinUnder("/r/root/", "sub/a"), QStringLiteral("/r/root/sub/a"));
    // Paths that end at the root itself are refused like those that climb above it. "a/../../x"
    // goes one level down and two up.
    for (const char* rel : {"..", "../x", "a/../../x", ".", "", "/"})
        EXPECT_EQ(PathComponent::joinUnder("/r/root", rel), QString()) << rel;
    // "/r/rootX/a" begins with the text "/r/root" without lying inside it, so comparing plain
    // prefixes would not do.
    EXPECT_EQ(PathComponent::joinUnder("/r/root", "../rootX/a"), QString());
    EXPECT_EQ(PathComponent::joinUnder("", "a"), QString());
    // Encoded components never leave.
    for (const char* name : {"..", "../../etc/passwd", "/abs", "a/..", "..\\.."})
        EXPECT_TRUE(PathComponent::joinUnder("/r/root", PathComponent::encode(name)).startsWith("/r/root/")) << name;
}

TEST(TextHelpers, HtmlUnescape) {
    // Text is decoded once, so "&amp;amp;" gives "&amp;" and not "&". Unknown names, an entity
    // without its semicolon and numbers that are no valid character (0, a surrogate, above
    // 0x10FFFF) stay as written.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Front &amp; back", "Front & back"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;x&quot; &apos;y&apos;", "\"x\" 'y'"},
        {"&#65;&#x42;", "AB"},
        {"&#x5927;", "\xe5\xa4\xa7"},
        {"a & b", "a & b"},
        {"&unknown;", "&unknown;"},
        {"&#0;&#xD800;&#x110000;", "&#0;&#xD800;&#x110000;"},
        {"&amp", "&amp"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextHelpers::htmlUnescape(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TextHelpers, Utf8FitCutsOnACharacterBoundary) {
    const QString cjk = QString::fromUtf8("大门摄像机"); // 3 bytes each
    EXPECT_EQ(TextHelpers::utf8Fit(cjk, 15), cjk.toUtf8());
    // Four characters take 12 bytes and the fifth would need 15, so a limit of 14 yields 12 bytes
    // and not a torn character.
    EXPECT_EQ(TextHelpers::utf8Fit(cjk, 14), QString::fromUtf8("大门摄像").toUtf8());
    EXPECT_EQ(TextHelpers::utf8Fit(cjk, 12).size(), 12);
    EXPECT_EQ(TextHelpers::utf8Fit(cjk, 2), QByteArray());
    EXPECT_EQ(TextHelpers::utf8Fit("abc", 0), QByteArray());
    // 126 + 2 = 128 bytes is one over the limit, so the last letter goes as a whole.
    QString mixed = QString(126, u'a') + QString::fromUtf8("é");
    EXPECT_EQ(TextHelpers::utf8Fit(mixed, 127), QByteArray(126, 'a'));
    // The emoji is two UTF-16 units but one character of 4 bytes: 125 + 4 = 129 does not fit, and
    // neither half may remain.
    QString emoji = QString(125, u'a') + QString::fromUtf8("😀");
    EXPECT_EQ(TextHelpers::utf8Fit(emoji, 127), QByteArray(125, 'a'));
}
