/*
 * Checks the shell's small helpers, many of them through tables of input and expected result that
 * a loop runs, with the input printed on failure. Two helpers reach the outside through a
 * replaceable global: UiTimer takes its time from a timer host, and the network helpers take their
 * facts from a network provider. Tests put a local object there and set null again before it goes
 * out of scope. The last three tests deal with passwords in the environment; one of them starts
 * this program again so that another can run as its child.
 */
#include <gtest/gtest.h>
#include <limits>
#include <QJsonObject>
#include <QJsonValue>
#include "TestHome.h"
#include "shell/BaseViewController.h"
#include "shell/ChildProcess.h"
#include "shell/SecretEnv.h"
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include "shell/BundleStrings.h"
#include "shell/ColorHelpers.h"
#include "shell/DateHelpers.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyStringManager.h"
#include "shell/NetHelpers.h"
#include "shell/TextHelpers.h"
#include "shell/TransferModel.h"
#include "shell/UiTimer.h"
#include "XsDeadline.h"

namespace {

// Form words end in one colon of the text's own kind; a value follows the colon's blank.
TEST(FormLabel, ColonsAndValues) {
    const struct {
        const char* words;
        const char* label;
        const char* withFive;
    } cases[] = {
        {"Stream", "Stream:", "Stream: 5s"},
        {"Pre-record:", "Pre-record:", "Pre-record: 5s"},
        {"录像码流", "录像码流：", "录像码流：5s"},
        {"预录:", "预录：", "预录：5s"},         // a Chinese table's ASCII colon
        {"預錄：", "預錄：", "預錄：5s"},
        {"사전 녹화:", "사전 녹화:", "사전 녹화: 5s"},  // Korean keeps the ASCII colon
        {"", "", "5s"},
    };
    // The kind of colon settles the spacing: the full-width one is followed by the value at once,
    // the ASCII one by a blank, as in 录像码流：5s beside Stream: 5s. Empty words get no colon, so the
    // value stands alone.
    for (const auto& c : cases) {
        const QString words = QString::fromUtf8(c.words);
        EXPECT_EQ(FormLabel::text(words), QString::fromUtf8(c.label)) << c.words;
        EXPECT_EQ(FormLabel::withValue(words, QStringLiteral("5s")), QString::fromUtf8(c.withFive)) << c.words;
    }
}

TEST(DateHelpers, ToComponentsByLength) {
    // The length of the text picks the form that is tried, then the fields must make a real date:
    // 2017-02-30 is refused. An offset is taken off to give UTC, so 14:22:10 at +0800 becomes
    // 06:22:10, and 01:22:10 goes back to 17:22:10 of the day before. Text without an offset keeps
    // its fields as written.
    struct Case {
        const char* text;
        bool ok;
        DateComponents want;
    } cases[] = {
        {"2017-03-05T14:22:10", true, {2017, 3, 5, 14, 22, 10}},
        {"2017-03-05 14:22:10", true, {2017, 3, 5, 14, 22, 10}},
        {"2017-03-05", true, {2017, 3, 5, 0, 0, 0}},
        {"2017-03-05T14:22:10Z", true, {2017, 3, 5, 14, 22, 10}},
        {"2017-03-05T14:22:10+0800", true, {2017, 3, 5, 6, 22, 10}},
        {"2017-03-05T01:22:10+08:00", true, {2017, 3, 4, 17, 22, 10}},
        {"Sun Mar 05 14:22:10 +0800 2017", true, {2017, 3, 5, 6, 22, 10}},
        {"2017-03-05 14:22:10.5", false, {}}, // 21 characters: no parser
        {"2017-03-05X14:22:10", false, {}},
        {"2017-13-05", false, {}},
        {"2017-02-30", false, {}},
        {"2017-03-05 25:22:10", false, {}},
        {"", false, {}},
        {"2017-03-05T14:22:10+0800xxxxxxxxxx", false, {}}, // over 32
        {"Xyz Mar 05 14:22:10 +0800 2017", false, {}},
    };
    for (const auto& c : cases) {
        auto r = DateHelpers::toComponents(QString::fromUtf8(c.text));
        EXPECT_EQ(r.has_value(), c.ok) << c.text;
        if (r && c.ok) {
            EXPECT_EQ(*r, c.want) << c.text;
        }
    }
    EXPECT_FALSE(DateHelpers::toComponents(QString()).has_value());
}

TEST(DateHelpers, LocalFieldsAndFallbacks) {
    QDateTime d(QDate(2019, 7, 4), QTime(23, 59, 58), Qt::LocalTime);
    EXPECT_EQ(DateHelpers::dateString(d), "2019-07-04");
    EXPECT_EQ(DateHelpers::timeString(d), "23:59:58");
    EXPECT_EQ(DateHelpers::dateTimeString(d), "2019-07-04 23:59:58");
    auto c = DateHelpers::currentCompent(d);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (DateComponents{2019, 7, 4, 23, 59, 58}));
    EXPECT_EQ(DateHelpers::getYearFormDate(d), 2019);
    EXPECT_EQ(DateHelpers::getMonthFormDate(d), 7);
    EXPECT_EQ(DateHelpers::getDayFormDate(d), 4);
    // A date that is not valid falls back to 2017-1-1, in the text list and in the year alike, so
    // callers get usable fields instead of an error.
    EXPECT_EQ(DateHelpers::getDateAray(QDateTime()), (QStringList{"2017", "1", "1"}));
    EXPECT_EQ(DateHelpers::getYearFormDate(QDateTime()), 2017);
    // 1 - 23 * 3600 is -82799 seconds, so the second time is one second less than 23 hours before
    // d and passes; a time 3 seconds after d does not.
    EXPECT_TRUE(DateHelpers::checkDate(d, d.addSecs(1 - 23 * 3600)));
    EXPECT_FALSE(DateHelpers::checkDate(d, d.addSecs(3)));
    EXPECT_EQ(DateHelpers::cTimestampFromDate(QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC)), 1);
    EXPECT_EQ(DateHelpers::cTimestampFromString("nonsense", "yyyy"), 0);
    EXPECT_FALSE(DateHelpers::dateWithDateString("2019-7-4x").isValid());
}

TEST(TextHelpers, LengthRulesAndResolution) {
    // The two lengths differ: getStringLength counts an ASCII letter as 1 and a Chinese character
    // as 2, while countLengthWithString halves such a sum and rounds up, so abc gives (3 + 1) / 2
    // = 2 and two Chinese characters give 2.
    EXPECT_EQ(TextHelpers::getStringLength("ab"), 2);
    EXPECT_EQ(TextHelpers::getStringLength(QString::fromUtf8("中文")), 4);
    EXPECT_EQ(TextHelpers::countLengthWithString("abc"), 2);
    EXPECT_EQ(TextHelpers::countLengthWithString(""), 0);
    EXPECT_EQ(TextHelpers::countLengthWithString(QString::fromUtf8("中文")), 2);
    EXPECT_TRUE(TextHelpers::isContainsString("zh-Hans-US", "zh-Hans"));
    EXPECT_FALSE(TextHelpers::isContainsString("abc", QString()));
    EXPECT_EQ(TextHelpers::getResolutionByName("D1"), 0);
    EXPECT_EQ(TextHelpers::getResolutionByName("1080P"), 14);
    // Names are compared exactly, case and blanks included: UXGA is found with its trailing blank
    // only, and d1 is not D1. -1 means no such name.
    EXPECT_EQ(TextHelpers::getResolutionByName("UXGA"), -1);
    EXPECT_EQ(TextHelpers::getResolutionByName("UXGA "), 13);
    EXPECT_EQ(TextHelpers::getResolutionByName("d1"), -1);
    EXPECT_GT(TextHelpers::getStringRect("hello").width(), 0);
}

TEST(ColorHelpers, FromText) {
    // Text needs a # or 0x in front, else the result is opaque black, as for FF0000. Digits are
    // read as a number, so the short #12 lands in blue as 0x12. With eight digits the last two are
    // the alpha: 80 gives 128, and the unreadable ZZ gives 0, not opaque.
    struct Case {
        const char* text;
        int r, g, b, a;
    } cases[] = {
        {"#FF000080", 255, 0, 0, 128}, {"FF0000", 0, 0, 0, 255},   {"0x00FF00", 0, 255, 0, 255},
        {"#0000ff", 0, 0, 255, 255},   {"#12", 0, 0, 0x12, 255},    {"#GG0000", 0, 0, 0, 255},
        {"0x", 0, 0, 0, 255},          {"#FFFFFFZZ", 255, 255, 255, 0},
    };
    for (const auto& c : cases) {
        QColor col = ColorHelpers::colorWithHexStr(c.text);
        EXPECT_EQ(col.red(), c.r) << c.text;
        EXPECT_EQ(col.green(), c.g) << c.text;
        EXPECT_EQ(col.blue(), c.b) << c.text;
        EXPECT_EQ(col.alpha(), c.a) << c.text;
    }
    EXPECT_EQ(ColorHelpers::colorWithHexStr(QString()).rgb(), QColor(Qt::black).rgb());
}

TEST(UiTimer, PauseAndResumeInVirtualTime) {
    ManualTimerHost host;
    SetTimerHost(&host);
    int fired = 0;
    {
        // The period is 1000 ms, so advancing by 2500 fires at 1000 and 2000. Time moves through
        // advance alone, which keeps the counts exact.
        UiTimer t(1000, true, [&] { ++fired; });
        host.advance(2500);
        EXPECT_EQ(fired, 2);
        t.pauseTimer();
        host.advance(10000);
        EXPECT_EQ(fired, 2);
        // This argument is in seconds, unlike the constructor's milliseconds: 0.5 is due after 500
        // ms, so 499 is too early and 1 more fires. The periods that passed during the pause are
        // not made up for.
        t.resumeTimerAfterTimeInterval(0.5);
        host.advance(499);
        EXPECT_EQ(fired, 2);
        host.advance(1);
        EXPECT_EQ(fired, 3);
        // resumeTimer makes the timer due at once, so advancing by 0 is enough to fire it.
        t.resumeTimer();
        host.advance(0);
        EXPECT_EQ(fired, 4);
        t.invalidate();
        t.pauseTimer(); // no effect on an invalid timer
        t.resumeTimer();
        host.advance(5000);
        EXPECT_EQ(fired, 4);
    }
    // A timer that destroys itself from its own callback.
    auto* self = new UiTimer(10, true, [] {});
    UiTimer* owner = nullptr;
    // owner's callback deletes self, so a timer goes away while the host is inside advance. Both
    // are due at 10 ms, and the host must not go on to use the one that is gone.
    owner = new UiTimer(10, false, [&] { delete self; });
    host.advance(20);
    delete owner;
    EXPECT_EQ(host.pending(), 0u);
    SetTimerHost(nullptr);
}

TEST(NetHelpers, AddressKinds) {
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"192.168.1.10", 1}, {"0123456789abcdef", 3}, {"0123456789ABCDEF", 0}, {"cam.example.org", 2},
        {".local", 0},       {"ab", 0},               {"host.", 0},            {"256.1.1.1", 2},
        {"plainname", 0},
        // A "." inside makes a host name, whatever stands at the ends.
        {".a.b", 2},         {"a.b.", 2},             {".a.", 0},              {"..a", 2},
        {"a..", 2},          {"...", 2},              {"..", 0},               {"a.", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MyStringManager::getStrType(c.text), c.kind) << c.text;
}

TEST(NetHelpers, HexAddressForm) {
    TransferModel m;
    // The number holds the address with its first part in the low byte: 0x0101A8C0 is read from
    // the low end as C0, A8, 01, 01. currentString gives the same bytes in reading order and
    // depends on the transferString call before it.
    EXPECT_EQ(m.transferString("0x0101A8C0"), "192.168.1.1");
    EXPECT_EQ(m.currentString(), "C0A80101");
    EXPECT_EQ(m.reTransfer("192.168.1.1"), (QStringList{"01", "01", "A8", "C0"}));
    EXPECT_EQ("0x" + m.reTransfer("10.0.0.254").join(""), "0xFE00000A");
    EXPECT_EQ(m.transferString("0x" + m.reTransfer("10.0.0.254").join("")), "10.0.0.254");
    // The digits after the first two characters, the first eight of them; fewer are a number
    // with leading zeros (a device's "0xFFFFFF" mask is 255.255.255.0).
    const struct {
        // Reading stops at the first character that is not hex: 0x0101A8CG leaves 0101A8C, which
        // is 0x00101A8C, hence 8C, 1A, 10, 00 or 140.26.16.0. The first two characters are skipped
        // whatever they are, so 12 in front does as well as 0x.
        const char* text;
        const char* dotted;
    } read[] = {{"0xFFFFFF", "255.255.255.0"}, {"0x0101", "1.1.0.0"}, {"0x0101A8C0FF", "192.168.1.1"},
                {"0x0101A8CG", "140.26.16.0"}, {"120101A8C0", "192.168.1.1"}, {"0X0101A8C0", "192.168.1.1"}};
    for (const auto& r : read) EXPECT_EQ(m.transferString(r.text), r.dotted) << r.text;
    // No digit there: no result, and nothing read past the text.
    for (const char* bad : {"", "0", "0x", "0xg101", "0x 0101A8C0"})
        EXPECT_TRUE(m.transferString(bad).isNull()) << bad;
    EXPECT_TRUE(m.transferString(QString()).isNull());
    // Every part by its leading integer, last first: a part above 255 takes more digits, a part
    // without a number is 00, and the parts are as many as the text has.
    const struct {
        // The part 12x reads as 12, which is 0C, and +5 as 5. Two digits are the least width, not
        // the limit, so 256 becomes 100 and 4095 becomes FFF. An empty text still counts as one
        // part.
        const char* dotted;
        QStringList parts;
    } parts[] = {{"10.0.0.1", {"01", "00", "00", "0A"}},    {"1.2.3.256", {"100", "03", "02", "01"}},
                 {"1.2.3.4095", {"FFF", "03", "02", "01"}}, {"a.b.c.d", {"00", "00", "00", "00"}},
                 {"1..2.3", {"03", "02", "00", "01"}},      {"1.2.3", {"03", "02", "01"}},
                 {" 12x.+5.7.8", {"08", "07", "05", "0C"}}, {"", {"00"}}};
    for (const auto& c : parts) EXPECT_EQ(m.reTransfer(c.dotted), c.parts) << c.dotted;
}

TEST(NetHelpers, AccessPointNames) {
    EXPECT_TRUE(NetHelpers::checkSSID("IPC_123456"));
    EXPECT_FALSE(NetHelpers::checkSSID("ipc_123456"));
    EXPECT_TRUE(NetHelpers::checkSSID("robot_1"));
    EXPECT_TRUE(NetHelpers::checkSSID("RANV"));
    EXPECT_FALSE(NetHelpers::checkSSID(""));
    EXPECT_FALSE(NetHelpers::checkSSID("HomeWifi"));
}

TEST(NetHelpers, RouteTableDefaultGateway) {
    // The rows have the layout of the kernel's /proc/net/route, whose addresses are hex with the
    // first byte lowest: 016433C6 is 198.51.100.1. A row counts when the interface matches, the
    // destination is zero and the flags have the gateway bit 2, so 0003 passes and 0001 does not.
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* name;
        std::string rows;
        int rc;
        uint32_t gw;
    } cases[] = {
        {"later route wins",
         "wlan0\t00000000\t016433C6\t0003\t0\t0\t10\t00000000\t0\t0\t0\n"
         "wlan0\t00000000\tFE6433C6\t0003\t0\t0\t20\t00000000\t0\t0\t0\n",
         0, 0xFE6433C6},
        {"other interface ignored", "eth0\t00000000\t016433C6\t0003\t0\t0\t10\t00000000\t0\t0\t0\n", -1, 0},
        {"not a default route", "wlan0\t006433C6\t016433C6\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", -1, 0},
        {"no gateway flag", "wlan0\t00000000\t016433C6\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", -1, 0},
        {"damaged rows skipped",
         "wlan0\tzz\n\n\t\twlan0\t00000000\t0101A8C0\t0003\n"
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         0, 0x0101A8C0},
        {"empty", "", -1, 0},
    };
    for (const auto& c : cases) {
        uint32_t gw = 0;
        EXPECT_EQ(ParseDefaultGateway(head + c.rows, "wlan0", &gw), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(gw, c.gw) << c.name;
        }
    }
    char buf[16];
    EXPECT_STREQ(IPv4ToDottedString(0x0101A8C0, buf), "192.168.1.1");
    EXPECT_STREQ(IPv4ToDottedString(0xFFFFFFFF, buf), "255.255.255.255");
}

class FakeNet : public INetworkInfo {
public:
    QString currentSSID() override { return ssid; }
    std::string routeTable() override { return table; }
    std::vector<uint32_t> ipv4Addresses(const QString& iface) override {
        return iface == WifiInterface() ? addrs : std::vector<uint32_t>{};
    }
    QString ssid;
    std::string table;
    std::vector<uint32_t> addrs;
};

TEST(NetHelpers, ProviderAnswers) {
    FakeNet net;
    SetNetworkInfo(&net);
    uint32_t gw = 0;
    // With nothing filled in, each question has its own way of saying so: -1 for the gateway, the
    // text error for the address, a null string from getWifiName and an empty one from
    // getCurrent_SSID.
    EXPECT_EQ(GetDefaultGateway(&gw), -1);
    EXPECT_EQ(NetHelpers::getCurrent_IP_Address(), "error");
    EXPECT_TRUE(NetHelpers::getWifiName().isNull());
    EXPECT_EQ(NetHelpers::getCurrent_SSID(), "");
    net.addrs = {0x0201A8C0, 0x0301A8C0};
    net.ssid = "IPC_1";
    EXPECT_EQ(NetHelpers::getCurrent_IP_Address(), "192.168.1.3");
    EXPECT_EQ(NetHelpers::getWifiName(), "IPC_1");
    SetNetworkInfo(nullptr);
}

TEST(BaseViewController, JsonValueToInt) {
    // 0x is recognised at the very start alone; after blanks the text is read as decimal and stops
    // at x, giving 0. Hex text is taken as a 32-bit pattern, so 0xFFFFFFFF is -1, while decimal
    // text is held to the range of int: 4294967295 gives INT32_MAX. The number 1099511627776 is 2
    // to the 40th, whose low 32 bits are 0.
    struct Case {
        QVariant v;
        int want;
    } cases[] = {
        {QString("0x1F"), 31}, {QString("  0x1F"), 0}, {QString("12ab"), 12}, {7, 7},
        {QVariantMap{{"a", 1}}, 0}, {QVariant(), 0}, {QString("ab"), 0}, {QString("  -42"), -42},
        {QString("0xFFFFFFFF"), -1}, {QString("99999999999"), INT32_MAX}, {3.9, 3}, {QString("a0x10"), 0},
        // Hostile numbers: a whole number's low 32 bits, as the platform's number object gives
        // them; beyond 64 bits the nearest end of int; NaN (which no cast may see) reads as 0.
        {1099511627776.0, 0}, {-1e300, INT32_MIN}, {std::numeric_limits<double>::infinity(), INT32_MAX},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {QVariant((qlonglong)1099511627776LL), 0},
        // Every spelling devices write a number in, read as the definition reads it: a "0X" text
        // is no "0x" text (its leading 0 is the number), blanks and signs before the digits and
        // anything after them are the platform's reading; a switch is 1 or 0.
        {QString("25"), 25}, {QString("0x00000019"), 25}, {QString("0X19"), 0}, {QString("-1"), -1},
        {QString("0x80000000"), INT32_MIN}, {QString("4294967295"), INT32_MAX}, {QString("+25"), 25},
        {QString(" 25"), 25}, {QString("25 "), 25}, {QString("true"), 0}, {true, 1}, {false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BaseViewController::JsonValueToInt(c.v), c.want) << c.v.toString().toStdString();
    EXPECT_EQ(BaseViewController::JsonValueToInt(QJsonValue("0x10")), 16);
    EXPECT_EQ(BaseViewController::JsonValueToInt(QJsonValue(QJsonObject())), 0);
}

TEST(GUI, InputTests) {
    for (const char* yes : {"192.168.1.10", "1.2.3.4", "255.255.255.255", "10.0.0.1"})
        EXPECT_TRUE(GUI::IsIPAddress(yes)) << yes;
    // A last part of 0, a leading zero and a count of three or five parts are refused, besides a
    // part above 255.
    for (const char* no : {"192.168.1.0", "01.2.3.4", "256.1.1.1", "1.2.3", "1.2.3.4.5", "a.b.c.d", ""})
        EXPECT_FALSE(GUI::IsIPAddress(no)) << no;
    EXPECT_TRUE(GUI::IsDevID("a.b-c"));
    EXPECT_FALSE(GUI::IsDevID("abcd"));
    // The two ends of the range, U+4E00 and U+9FFF, are themselves left out; one character between
    // them is enough, even among Latin letters.
    EXPECT_FALSE(GUI::IsChinese(QString(QChar(0x4E00))));
    EXPECT_FALSE(GUI::IsChinese(QString(QChar(0x9FFF))));
    EXPECT_TRUE(GUI::IsChinese(QString::fromUtf8("ab中")));
}

TEST(GUI, TextDecoding) {
    const QString zh = QString::fromUtf8("中文设备");
    QByteArray gb = GUI::UTF8StrToGBKData(zh);
    ASSERT_FALSE(gb.isEmpty());
    EXPECT_NE(gb, zh.toUtf8());
    EXPECT_EQ(GUI::ToNSStr(gb.constData()), zh);        // not UTF-8: read as GB 18030
    EXPECT_EQ(GUI::ToNSStr(zh.toUtf8().constData()), zh);
    EXPECT_EQ(GUI::ToNSStr(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(GUI::ToNSStr(""), "");
    EXPECT_EQ(GUI::AutoCopyUTF8Str("abc"), QByteArray("abc"));
    EXPECT_EQ(GUI::AutoCopyUTF8Str(zh), gb);
    // Bytes that are neither: the empty text.
    EXPECT_EQ(GUI::ToNSStr(QByteArray("\x81\x30\xFF\xFF", 4)), "");
}

TEST(BundleStrings, Parse) {
    // When a key comes twice the first entry stays, so OK is Okay and not second. A line that is
    // no entry is passed over, and the entry whose value has no closing quote is dropped.
    BundleStrings s = BundleStrings::parse(
        "/* comment */\n\"OK\" = \"Okay\";\n// line\n\"Quote\"=\"a \\\"b\\\"\\n\";\n"
        "garbage line\n\"OK\" = \"second\";\n\"Unterminated\" = \"x");
    EXPECT_EQ(s.value("OK", "d"), "Okay");
    EXPECT_EQ(s.value("Quote", "d"), "a \"b\"\n");
    EXPECT_EQ(s.value("Missing", "d"), "d");
    EXPECT_FALSE(s.contains("Unterminated"));
    EXPECT_EQ(BundleStrings::parse("").count(), 0);
}

} // namespace

// Passwords handed over in the environment are read once and leave it; a child started
// through the one helper sees neither them nor anything else of ours.
TEST(Secrets, EnvironmentPasswordsAreTakenAndChildrenGetACleanEnvironment) {
    ::setenv("TESK_APP_FIRST_PASSWORD", "app-first-secret", 1);
    ::setenv("TESK_DEVICE_PASSWORD", "device-secret", 1);
    ::setenv("TESK_SOME_TOKEN", "token-secret", 1);
    SecretEnv::takeAll();
    EXPECT_EQ(std::getenv("TESK_APP_FIRST_PASSWORD"), nullptr);
    EXPECT_EQ(std::getenv("TESK_DEVICE_PASSWORD"), nullptr);
    EXPECT_EQ(SecretEnv::value("TESK_APP_FIRST_PASSWORD"), QByteArray("app-first-secret"));
    EXPECT_EQ(SecretEnv::value("TESK_DEVICE_PASSWORD"), QByteArray("device-secret"));
    EXPECT_EQ(SecretEnv::value("TESK_DEVICE_PASSWORD"), QByteArray("device-secret")) << "kept after the first read";

    // The helper's child writes its environment to a file.
    ::setenv("TESK_DEVICE_PASSWORD", "set-again-later", 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path() + QStringLiteral("/env.txt");
    ASSERT_TRUE(ChildProcess::startDetached(QStringLiteral("env"), {}, out));
    QByteArray seen;
    // The child runs on its own, so the file may be missing or still empty at first; polling ends
    // once PATH= is in it.
    xs::WaitUntil(
        [&] {
            QFile f(out);
            if (f.open(QIODevice::ReadOnly)) seen = f.readAll();
            return seen.contains("PATH=");
        },
        std::chrono::milliseconds(5000), std::chrono::milliseconds(10));
    // Without this the absence checks below would also pass on an empty file.
    ASSERT_TRUE(seen.contains("PATH=")) << "the child's environment within " << xs::DeadlineMs(5000) << " ms: "
                                        << seen.constData();
    // set-again-later went in after takeAll, so keeping it from the child is the work of
    // startDetached; TESK_ covers the variable names.
    for (const char* secret : {"app-first-secret", "device-secret", "token-secret", "set-again-later", "TESK_"})
        EXPECT_FALSE(seen.contains(secret)) << secret;
    ::unsetenv("TESK_SOME_TOKEN");
    ::unsetenv("TESK_DEVICE_PASSWORD");
}

// The kernel shows the process's original environment block as /proc/<pid>/environ for the
// whole run, whatever unsetenv did: the passwords taken must not be readable there. A child of
// this program starts with them in that block, takes them and reads its own environ.
extern char** environ;
TEST(Secrets, TakenPasswordsLeaveNoTraceInProcEnviron) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const char* extra : {"XS_SECRETENV_CHILD=1", "TESK_APP_FIRST_PASSWORD=app-first-in-block",
                              "TESK_DEVICE_PASSWORD=device-in-block"})
        env.emplace_back(extra);
    std::vector<char*> envp;
    // The pointers are taken after the last string is added: growing the vector can move the
    // strings and would leave earlier pointers dangling. The null that follows ends the list.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe is this same program, and the filter limits the child to one test, whose
    // outcome comes back as the exit status.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=SecretsChild.TakeAndReadOwnEnviron";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child found a password in its environ (or did not get them)";
}

TEST(SecretsChild, TakeAndReadOwnEnviron) {
    // In a normal run the test is skipped; the variable is set by the parent test, whose spawned
    // environment carries the two passwords from the start.
    if (!std::getenv("XS_SECRETENV_CHILD")) GTEST_SKIP() << "runs as a child of Secrets.TakenPasswordsLeaveNoTraceInProcEnviron";
    // The file is read afresh on each call, since the kernel shows the memory as it is then.
    // Entries are separated by zero bytes, which the binary read into a std::string keeps.
    auto ownEnviron = [] {
        std::ifstream f("/proc/self/environ", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    // Seeing the password here first is what gives the later absence its meaning.
    ASSERT_NE(ownEnviron().find("device-in-block"), std::string::npos);
    SecretEnv::takeAll();
    EXPECT_EQ(SecretEnv::value("TESK_APP_FIRST_PASSWORD"), QByteArray("app-first-in-block"));
    EXPECT_EQ(SecretEnv::value("TESK_DEVICE_PASSWORD"), QByteArray("device-in-block"));
    const std::string seen = ownEnviron();
    EXPECT_EQ(seen.find("app-first-in-block"), std::string::npos);
    EXPECT_EQ(seen.find("device-in-block"), std::string::npos);
    EXPECT_NE(seen.find("XS_SECRETENV_CHILD=1"), std::string::npos) << "other variables stay";
}
