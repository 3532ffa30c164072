// The found-device record, the add record built from the form's texts, search records and
// code texts from outside, and the code reader on pictures made with libqrencode.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <qrencode.h>
#include <sys/stat.h>
#include "TestHome.h"
#include "add/AddDeviceRecord.h"
#include "add/DeviceInfomation.h"
#include "add/QrCodeReader.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/Language.h"

namespace {

// Reads a fixed-size char field. strnlen stops at the field's end, which matters for fields that
// are filled to the last byte and so have no terminator.
QString Field(const char* f, size_t n) { return QString::fromUtf8(f, (qsizetype)strnlen(f, n)); }

// A QR code picture of text: modules of `scale` pixels with a quiet zone of 4 modules.
QImage QrPicture(const QByteArray& text, int scale = 6) {
    // Version 0 lets libqrencode choose the smallest symbol that holds the text. A failed encoding
    // comes back as a null image, which callers check with isNull().
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code) return QImage();
    // The 8 is the quiet zone of 4 modules on both sides. The 16-character serial at level M needs
    // a symbol of 25 modules, so the picture is (25 + 8) * 6 = 198 pixels wide.
    const int side = (code->width + 8) * scale;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // data holds one byte for a module, row by row, and its lowest bit says whether the module is
    // dark. Light modules are left as the white fill.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return img;
}

// Builds a zeroed 244-byte search answer with the MAC text at offset 109 and the serial at 141.
// Copies stop at 32 bytes, so a long MAC ends at 109 + 32 = 141, just before the serial. Shorter
// texts are terminated by the zero fill.
std::vector<unsigned char> SearchRecord(const char* sn, const char* mac) {
    std::vector<unsigned char> r(244, 0);
    std::memcpy(r.data() + 141, sn, std::min<size_t>(std::strlen(sn), 32));
    std::memcpy(r.data() + 109, mac, std::min<size_t>(std::strlen(mac), 32));
    return r;
}

} // namespace

TEST(DeviceInfomation, DefaultsOfAFreshRecord) {
    DeviceInfomation d;
    EXPECT_EQ(d.devicePort, 34567);
    EXPECT_EQ(d.loginName, QStringLiteral("admin"));
    EXPECT_EQ(d.deviceType, 1);
    // Null and empty are told apart here: a fresh record has no second name at all, while its
    // other unset texts are empty strings that are not null.
    EXPECT_TRUE(d.chineseName.isNull());
    for (const QString* s : {&d.deviceSerialNo, &d.deviceMac, &d.deviceName, &d.deviceIp, &d.loginPsw, &d.deviceModel}) {
        EXPECT_FALSE(s->isNull());
        EXPECT_TRUE(s->isEmpty());
    }
    EXPECT_EQ(d.loginType, 0);
    EXPECT_EQ(d.loginID, 0);
    EXPECT_EQ(d.videoChanNum + d.byChanNum + d.digitalChanNum + d.alarmChanNum + d.loginStatus, 0);
}

// Values that differ from the defaults go through encodeWithCoder, the map form and initWithCoder.
// Fields outside the ten entries are set as well, so that their loss on the way shows.
TEST(DeviceInfomation, ArchiveHoldsTheTenEntriesInOrderAndRoundTrips) {
    DeviceInfomation d;
    d.deviceName = QStringLiteral("Hall");
    d.deviceIp = QStringLiteral("10.0.0.9");
    d.devicePort = 8000;
    d.loginName = QStringLiteral("op");
    d.loginPsw = QStringLiteral("pw");
    d.deviceMac = QStringLiteral("00:11:22:33:44:55");
    d.deviceSerialNo = QStringLiteral("a1b2c3d4e5f60001");
    d.deviceType = 3;
    d.deviceModel = QStringLiteral("IPC-1");
    d.loginType = 2;
    d.loginID = 5;
    d.chineseName = QStringLiteral("大厅");
    d.videoChanNum = 4;
    KeyedCoder c;
    d.encodeWithCoder(c);
    QStringList keys;
    // The keys are collected in the order they were encoded, so the comparison fails on a
    // reordered entry as well as on a missing or extra one.
    for (const auto& e : c.entries()) keys << e.first;
    EXPECT_EQ(keys, (QStringList{"DeviceName", "DeviceIP", "DevicePort", "LoginName", "LoginPsw", "DeviceMac",
                                 "SerialNo", "DeviceType", "DeviceModel", "LoginType"}));
    // Through the file form as well.
    const DeviceInfomation r = DeviceInfomation::initWithCoder(KeyedCoder::fromMap(c.toMap()));
    EXPECT_EQ(r.deviceName, d.deviceName);
    EXPECT_EQ(r.deviceIp, d.deviceIp);
    EXPECT_EQ(r.devicePort, 8000);
    EXPECT_EQ(r.loginName, d.loginName);
    EXPECT_EQ(r.loginPsw, d.loginPsw);
    EXPECT_EQ(r.deviceMac, d.deviceMac);
    EXPECT_EQ(r.deviceSerialNo, d.deviceSerialNo);
    EXPECT_EQ(r.deviceType, 3);
    EXPECT_EQ(r.deviceModel, d.deviceModel);
    EXPECT_EQ(r.loginType, 2);
    // loginID was 5, the second name was set and videoChanNum was 4. None of them has an entry in
    // the archive, so they read back as 0, null and 0.
    EXPECT_EQ(r.loginID, 0);
    EXPECT_TRUE(r.chineseName.isNull());
    EXPECT_EQ(r.videoChanNum, 0);
}

// initWithCoder writes what the coder yields over the constructor's defaults. An archive without a
// port therefore gives 0 and not 34567, and a missing login name gives null and not "admin"; code
// that reads partial archives cannot count on the defaults.
TEST(DeviceInfomation, MissingEntriesReadAsNilOrZeroNotTheDefaults) {
    KeyedCoder c;
    c.encodeObject(QStringLiteral("Hall"), QStringLiteral("DeviceName"));
    const DeviceInfomation r = DeviceInfomation::initWithCoder(c);
    EXPECT_TRUE(r.loginName.isNull());
    EXPECT_EQ(r.devicePort, 0);
    EXPECT_EQ(r.deviceType, 0);
    EXPECT_EQ(r.deviceName, QStringLiteral("Hall"));
}

// The fields get values that differ from one another, so a copy that swapped two of them would
// fail. The number 7 belongs to loginID, which copy() drops, and is therefore absent from the
// expected list 1, 2, 3, 4, 5, 6, 8, 9.
TEST(DeviceInfomation, CopyDropsLoginIdAndSecondName) {
    DeviceInfomation d;
    d.loginID = 7;
    d.chineseName = QStringLiteral("x");
    d.deviceSerialNo = QStringLiteral("s");
    d.deviceMac = QStringLiteral("m");
    d.deviceIp = QStringLiteral("i");
    d.deviceName = QStringLiteral("n");
    d.loginName = QStringLiteral("u");
    d.loginPsw = QStringLiteral("p");
    d.deviceModel = QStringLiteral("mo");
    d.devicePort = 1;
    d.loginType = 2;
    d.deviceType = 3;
    d.loginStatus = 4;
    d.byChanNum = 5;
    d.digitalChanNum = 6;
    d.videoChanNum = 8;
    d.alarmChanNum = 9;
    const DeviceInfomation c = d.copy();
    EXPECT_EQ(c.loginID, 0);
    EXPECT_TRUE(c.chineseName.isNull());
    EXPECT_EQ(c.deviceSerialNo, d.deviceSerialNo);
    EXPECT_EQ(c.deviceMac, d.deviceMac);
    EXPECT_EQ(c.deviceIp, d.deviceIp);
    EXPECT_EQ(c.deviceName, d.deviceName);
    EXPECT_EQ(c.loginName, d.loginName);
    EXPECT_EQ(c.loginPsw, d.loginPsw);
    EXPECT_EQ(c.deviceModel, d.deviceModel);
    EXPECT_EQ(std::vector<int>({c.devicePort, c.loginType, c.deviceType, c.loginStatus, c.byChanNum, c.digitalChanNum,
                                c.videoChanNum, c.alarmChanNum}),
              std::vector<int>({1, 2, 3, 4, 5, 6, 8, 9}));
}

TEST(DeviceInfomation, DescriptionHidesThePassword) {
    DeviceInfomation d;
    // The name holds a "%1" on purpose. If the text were built with chained arg() calls, a marker
    // inside an already inserted value would be replaced by a later one; the name has to come out
    // as typed.
    d.deviceName = QStringLiteral("%1cam");
    d.loginPsw = QStringLiteral("secret");
    d.deviceSerialNo = QStringLiteral("a1b2c3d4e5f60001");
    EXPECT_EQ(d.description(),
              QStringLiteral("DeviceName:%1cam, DeviceIP:, DevicePort:34567,  DeviceMac:, SerialNo:a1b2c3d4e5f60001, "
                             "LoginName:admin, LoginPsw:***, DeviceType:1, DeviceModel:,LoginType:0"));
    EXPECT_FALSE(d.description().contains(QStringLiteral("secret")));
}

TEST_F(ShellFixture, DeviceInfomationArchiveFileIsPrivateAndReadsBack) {
    DeviceInfomation a, b;
    a.deviceSerialNo = QStringLiteral("a1b2c3d4e5f60001");
    b.deviceIp = QStringLiteral("10.0.0.2");
    // The test does not create the "found" folder itself; writing to a path below it is left to
    // archiveToFile.
    const QString path = dir.path() + QStringLiteral("/found/devices.plist");
    ASSERT_TRUE(DeviceInfomation::archiveToFile({a, b}, path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. Reading and writing are for the
    // owner alone because the archive holds the login password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QList<DeviceInfomation> back = DeviceInfomation::unarchiveFromFile(path);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].deviceSerialNo, a.deviceSerialNo);
    EXPECT_EQ(back[1].deviceIp, b.deviceIp);
    // A file that does not exist reads as an empty list, so a first start needs no special case.
    EXPECT_TRUE(DeviceInfomation::unarchiveFromFile(dir.path() + QStringLiteral("/none.plist")).isEmpty());
}

// One row of the table: the form's address and port texts, then either the error key or the
// expected record fields. In refused rows the last three members are fillers that the test does
// not read.
struct RecordCase {
    const char* address;
    const char* port;
    const char* error;  // null: accepted
    const char* devmac;
    const char* devIP;
    int nPort;
};

TEST(AddDeviceRecord, RecordFromTheFormTable) {
    const RecordCase cases[] = {
        {"192.168.1.10", "", nullptr, "192.168.1.10:34567", "", 34567},
        {"192.168.1.10", "8000", nullptr, "192.168.1.10:8000", "", 8000},
        {"a1b2c3d4e5f60001", "", nullptr, "a1b2c3d4e5f60001", "0.0.0.0", 34567},
        {"a1b2c3d4e5f60001", "9000", nullptr, "a1b2c3d4e5f60001", "0.0.0.0", 9000},
        {"A1B2C3D4E5F60001", "", "Info_Error3", "", "", 0},
        {"300.1.1.1", "", "Info_Error3", "", "", 0},
        {"999.1.1.1", "1", "Info_Error3", "", "", 0},
        {"1.2.3", "", "Info_Error3", "", "", 0},
        {"10.0.0.1", "1", nullptr, "10.0.0.1:1", "", 1},
        {"cam-.example.net", "", "Info_Error3", "", "", 0},
        {"cam..example.net", "", "Info_Error3", "", "", 0},
        {"nvr.local", "", nullptr, "nvr.local:34567", "", 34567},
        {"::1", "8000", nullptr, "[::1]:8000", "", 8000},
        {"[fe80::1:2]", "", nullptr, "[fe80::1:2]:34567", "", 34567},
        {"fe80:::1", "", "Info_Error3", "", "", 0},
        {"1:2", "", "Info_Error3", "", "", 0},
        {"cam.example-1.net", "81", nullptr, "cam.example-1.net:81", "", 81},
        {"ab", "", "Info_Error3", "", "", 0},
        {".abc", "", "Info_Error3", "", "", 0},
        {"abc.", "", "Info_Error3", "", "", 0},
        {"a b.c", "", "Info_Error3", "", "", 0},
        {"x.y;rm", "", "Info_Error3", "", "", 0},
        {"192.168.1.10", "70000", "Port_Error", "", "", 0},
        {"192.168.1.10", "8a", "Port_Error", "", "", 0},
        {"192.168.1.10", "0", "Port_Error", "", "", 0},
        {"a1b2c3d4e5f60001", "-1", "Port_Error", "", "", 0},
        {"192.168.1.10", "65535", nullptr, "192.168.1.10:65535", "", 65535},
        // Names of one label: this machine, a host of the local network.
        {"localhost", "", nullptr, "localhost:34567", "", 34567},
        {"nvr-2", "8000", nullptr, "nvr-2:8000", "", 8000},
        {"12345", "", "Info_Error3", "", "", 0},
        {"cam_1", "", "Info_Error3", "", "", 0},
        {"-cam", "", "Info_Error3", "", "", 0},
        {"abcdefabcdefabcX", "", nullptr, "abcdefabcdefabcX:34567", "", 34567},
    };
    for (const RecordCase& c : cases) {
        // Names the row in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(std::string(c.address) + " port " + c.port);
        AddDeviceRecord::FormTexts f{QStringLiteral("cam"), QString::fromUtf8(c.address), QStringLiteral("admin"),
                                     QString(), QString::fromUtf8(c.port)};
        AddDeviceRecord::Built b = AddDeviceRecord::build(f);
        if (c.error) {
            ASSERT_FALSE(b.ok());
            EXPECT_STREQ(b.errorKey, c.error);
            // A refused row has no record worth comparing, so the field checks are skipped.
            continue;
        }
        ASSERT_TRUE(b.ok()) << b.errorKey;
        EXPECT_EQ(Field(b.rec.Devmac, 64), QString::fromUtf8(c.devmac));
        EXPECT_EQ(Field(b.rec.devIP, 64), QString::fromUtf8(c.devIP));
        EXPECT_EQ(b.rec.nPort, c.nPort);
        EXPECT_EQ(b.rec.nType, 0);
        EXPECT_EQ(b.rec.nID, 0);
        EXPECT_EQ(Field(b.rec.Devname, 128), QStringLiteral("cam"));
        EXPECT_EQ(Field(b.rec.loginName, 16), QStringLiteral("admin"));
        // The form's password was empty, and an empty password is accepted: the field starts with
        // NUL.
        EXPECT_EQ(b.rec.loginPsw[0], 0);
    }
}

// The three required texts are cleared one at a time in a form that is otherwise good. Password
// and port are empty in each round, so the error can come just from the cleared text.
TEST(AddDeviceRecord, EmptyNameAddressOrUserIsInfoError1) {
    for (int which = 0; which < 3; ++which) {
        AddDeviceRecord::FormTexts f{QStringLiteral("cam"), QStringLiteral("192.168.1.10"), QStringLiteral("admin"),
                                     QString(), QString()};
        (which == 0 ? f.name : which == 1 ? f.address : f.user).clear();
        EXPECT_STREQ(AddDeviceRecord::build(f).errorKey, "Info_Error1");
    }
}

// The user and password fill the record's 16 bytes (no NUL when they are that long) or are
// refused in words about their length, never cut: a cut password is another password. Names
// are cut on a character boundary; an id that does not fit is refused.
TEST(AddDeviceRecord, LoginGoesWholeOrIsRefusedAndLongNamesAreCutOnACharacter) {
    // words() looks its sentences up in the text table, so a language has to be loaded before the
    // comparisons below.
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    // Lengths are counted in UTF-8 bytes and not in characters. U+4E2D takes 3 bytes, so five of
    // them make 15 and fit the 16-byte field, while six make 18 and are refused. When both texts
    // are too long, the user's error is the one reported.
    const struct {
        const char* what;
        QString user, password;
        const char* error;  // null: the record is made
    } cases[] = {
        {"16-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdef"), nullptr},
        {"16-byte user and password", QStringLiteral("abcdefghijklmnop"), QStringLiteral("0123456789abcdef"), nullptr},
        {"15-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcde"), nullptr},
        {"5 wide characters (15 bytes)", QStringLiteral("admin"), QString(5, QChar(0x4E2D)), nullptr},
        {"17-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdefg"), "Device_Password_Too_Long"},
        {"20-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdefghij"), "Device_Password_Too_Long"},
        {"6 wide characters (18 bytes)", QStringLiteral("admin"), QString(6, QChar(0x4E2D)), "Device_Password_Too_Long"},
        {"17-byte user", QStringLiteral("abcdefghijklmnopq"), QString(), "Device_User_Too_Long"},
        {"both too long: the user is said", QStringLiteral("abcdefghijklmnopq"), QStringLiteral("0123456789abcdefg"),
         "Device_User_Too_Long"},
        // A NUL ends the field's text: what follows it would be lost, so the value is refused.
        {"NUL inside the password", QStringLiteral("admin"), QStringLiteral("60.") + QChar(0) + QStringLiteral("0.0"),
         "Device_Password_Has_Nul"},
        {"NUL inside the user", QStringLiteral("ad") + QChar(0) + QStringLiteral("min"), QString(), "Device_User_Has_Nul"},
        {"NUL at the password's end", QStringLiteral("admin"), QStringLiteral("pw") + QChar(0), "Device_Password_Has_Nul"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddDeviceRecord::FormTexts f{QStringLiteral("cam"), QStringLiteral("192.168.1.10"), c.user, c.password, QString()};
        AddDeviceRecord::Built b = AddDeviceRecord::build(f);
        if (c.error) {
            ASSERT_FALSE(b.ok());
            EXPECT_STREQ(b.errorKey, c.error);
            // The texts about a NUL carry no lengths, so they are compared as they stand in the
            // table, without arg().
            if (QByteArray(c.error).endsWith("_Has_Nul")) {
                EXPECT_EQ(b.words(), GUI::GUI_TS(c.error));
                EXPECT_FALSE(b.words().isEmpty());
                continue;
            }
            // Picks the text whose length the sentence must quote. In the row with both too long,
            // that is the user's, in keeping with the error key.
            const QString& long_ = QLatin1String(c.error) == QLatin1String("Device_User_Too_Long") ? c.user : c.password;
            // The sentence takes two numbers, the length in bytes and the limit: 17 and 16 for the
            // 17-byte password.
            EXPECT_EQ(b.words(), GUI::GUI_TS(c.error).arg(long_.toUtf8().size()).arg(16));
            EXPECT_TRUE(b.words().contains(QStringLiteral("16")));
            continue;
        }
        ASSERT_TRUE(b.ok()) << b.errorKey;
        // At 16 bytes the field has no terminator, so strnlen has to be bounded by the field's
        // size. Bytes are compared, which would show a cut in the middle of a character.
        EXPECT_EQ(QByteArray(b.rec.loginName, (int)strnlen(b.rec.loginName, 16)), c.user.toUtf8());
        EXPECT_EQ(QByteArray(b.rec.loginPsw, (int)strnlen(b.rec.loginPsw, 16)), c.password.toUtf8());
    }
    // A name of 3-byte characters that does not fit 127 bytes is cut on a character.
    AddDeviceRecord::FormTexts f{QString(60, QChar(0x4E2D)), QStringLiteral("192.168.1.10"), QStringLiteral("admin"),
                                 QString(), QString()};
    AddDeviceRecord::Built b = AddDeviceRecord::build(f);
    ASSERT_TRUE(b.ok());
    // Unlike the login fields, the name keeps a terminator: 60 characters would need 180 bytes,
    // and at most 127 are used so that the last byte stays NUL.
    EXPECT_EQ(b.rec.Devname[127], 0);
    EXPECT_EQ(Field(b.rec.Devname, 128), QString(42, QChar(0x4E2D)));  // 126 bytes: the 43rd would need 129
    // An id that does not fit its field is refused, never cut.
    f.address = QString(60, u'a') + QStringLiteral(".com");
    // The name has 64 characters and a valid shape, but with ":34567" behind it it needs 70 bytes,
    // more than the 64 of Devmac.
    EXPECT_STREQ(AddDeviceRecord::build(f).errorKey, "Info_Error3");
}

// Feeds raw search records to foundDevice. The serial must be 16 lower-case hexadecimal digits, so
// 15 digits, 14 zeros or capitals fail. The MAC must be six groups parted by colons, where either
// case and a single digit such as "4" will do.
TEST(AddDeviceRecord, FoundDeviceNeedsASoundSerialAndMac) {
    struct {
        const char* sn;
        const char* mac;
        bool ok;
    } cases[] = {
        {"a1b2c3d4e5f60001", "00:12:ab:CD:4:5f", true},
        {"A1B2C3D4E5F60001", "00:12:ab:cd:04:5f", false},
        {"a1b2c3d4e5f6000", "00:12:ab:cd:04:5f", false},
        {"a1b2c3d4e5f60001", "", false},
        {"a1b2c3d4e5f60001", "00:12:ab:cd:04", false},
        {"a1b2c3d4e5f60001", "00-12-ab-cd-04-5f", false},
        {"00000000000000", "00:12:ab:cd:04:5f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sn) + " " + c.mac);
        auto rec = SearchRecord(c.sn, c.mac);
        auto d = AddDeviceRecord::foundDevice(rec.data(), rec.size());
        ASSERT_EQ(d.has_value(), c.ok);
        // A refused record gives an empty optional, and there is nothing more to check in it.
        if (!d) continue;
        EXPECT_EQ(d->deviceSerialNo, QString::fromLatin1(c.sn));
        // The MAC from the record serves as a check and is not kept: deviceMac and deviceName both
        // take the serial. The port becomes 0 and not the usual 34567, while the login name keeps
        // its default.
        EXPECT_EQ(d->deviceMac, d->deviceSerialNo);
        EXPECT_EQ(d->deviceName, d->deviceSerialNo);
        EXPECT_EQ(d->devicePort, 0);
        EXPECT_EQ(d->loginName, QStringLiteral("admin"));
    }
    auto rec = SearchRecord("a1b2c3d4e5f60001", "00:12:ab:cd:04:5f");
    // The record has to be 244 bytes long: one byte fewer is refused, and so is a null pointer
    // given with the right length.
    EXPECT_FALSE(AddDeviceRecord::foundDevice(rec.data(), 243));
    EXPECT_FALSE(AddDeviceRecord::foundDevice(nullptr, 244));
    // A serial field without its terminator is not read past its 32 bytes.
    std::memset(rec.data() + 141, 'a', 32);
    EXPECT_TRUE(AddDeviceRecord::searchRecordSerial(rec.data(), rec.size()).isNull());
}

// The check is about characters and not about length or case, so "A1b2" passes although it could
// not be a device serial.
TEST(AddDeviceRecord, CodeTextsOnlyLettersAndDigits) {
    EXPECT_TRUE(AddDeviceRecord::isAcceptableCode(QStringLiteral("A1b2")));
    EXPECT_TRUE(AddDeviceRecord::isAcceptableCode(QStringLiteral("a1b2c3d4e5f60001")));
    // The two texts with a line feed guard against a match that works line by line or overlooks a
    // final newline. The last one ends in an accented letter, which shows that letters outside
    // ASCII do not count.
    for (const char* bad : {"AB-12", "a b", "", "abc\n", "ab\ncd", "ab\xc3\xa9"})
        EXPECT_FALSE(AddDeviceRecord::isAcceptableCode(QString::fromUtf8(bad))) << bad;
}

TEST(QrCodeDecoder, ReadsAPictureMadeWithQrencode) {
    const QImage pic = QrPicture("a1b2c3d4e5f60001");
    ASSERT_FALSE(pic.isNull());
    QrCodeDecoder dec;
    // The picture is built from the same text that is expected back, so the encoder and the
    // decoder check each other.
    EXPECT_EQ(dec.decode(pic), QStringList{QStringLiteral("a1b2c3d4e5f60001")});
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/code.png");
    ASSERT_TRUE(pic.save(file));
    EXPECT_EQ(dec.decodeFile(file), QStringList{QStringLiteral("a1b2c3d4e5f60001")});
    // From here on nothing can be read, for one reason or another: a blank picture, a missing
    // file, bytes that are no picture, a null image. They all end in an empty list, so a caller
    // cannot tell them apart by the result.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(dec.decode(blank).isEmpty());
    EXPECT_TRUE(dec.decodeFile(tmp.path() + QStringLiteral("/missing.png")).isEmpty());
    EXPECT_TRUE(dec.decodeData(QByteArray("not a picture")).isEmpty());
    EXPECT_TRUE(dec.decode(QImage()).isEmpty());
}

TEST(QrCodeDecoder, InterleavedTwoOfFiveIsOff) {
    // An Interleaved 2 of 5 bar code of "123456": narrow 1, wide 3 units.
    const char* digits = "123456";  // six digits: zbar reads no shorter I25 code by default
    // A digit is five elements, two of them wide. The same pattern is drawn with bars or with
    // spaces, depending on the digit's place in its pair.
    static const char* kPatterns[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                        "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    QString bars = QStringLiteral("nnnn");  // start: bar space bar space
    // Digits are taken in pairs, so their number has to be even; with an odd count, digits[i + 1]
    // would be the terminating NUL and give an index outside the table.
    for (int i = 0; digits[i]; i += 2) {
        const char* b = kPatterns[digits[i] - '0'];
        const char* s = kPatterns[digits[i + 1] - '0'];
        // The first digit of the pair goes into the bars and the second into the spaces between
        // them. For "12", "wnnnw" and "nwnnw" interleave to "wnnwnnnnww".
        for (int k = 0; k < 5; ++k) bars += QChar(b[k]), bars += QChar(s[k]);
    }
    bars += QStringLiteral("wnn");  // stop: wide bar, space, bar
    const int unit = 4, quiet = 40;
    // The start pattern takes 4 units, six digits take 9 each and the stop takes 5, which makes 63
    // units. At 4 pixels a unit and 40 blank pixels on both sides, the picture is 252 + 80 = 332
    // pixels wide.
    int width = 2 * quiet;
    for (QChar c : bars) width += (c == u'w' ? 3 : 1) * unit;
    QImage img(width, 80, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    int x = quiet;
    for (int i = 0; i < bars.size(); ++i) {
        const int w = (bars[i] == u'w' ? 3 : 1) * unit;
        // Elements alternate from the first bar on, so even positions are painted and odd ones
        // stay white. Start and digits fill 4 + 30 positions, so the stop begins at 34, again with
        // a bar.
        if (i % 2 == 0) p.fillRect(x, 0, w, 80, Qt::black);
        x += w;
    }
    p.end();
    QrCodeDecoder on;
    on.i25Enabled = true;
    // This proves first that the picture is readable with the switch on. Without it, the empty
    // result of the default decoder below could just as well come from a badly drawn code.
    ASSERT_EQ(on.decode(img), QStringList{QStringLiteral("123456")}) << "the picture is no I25 code";
    QrCodeDecoder off;
    EXPECT_TRUE(off.decode(img).isEmpty());
}

TEST(QrCodeDecoder, RefusesHugePicturesBeforeDecoding) {
    // One pixel wider than the limit but 8 rows high, so the test needs little memory to go past
    // kMaxSide.
    QImage big(QrCodeDecoder::kMaxSide + 1, 8, QImage::Format_Grayscale8);
    big.fill(255);
    EXPECT_TRUE(QrCodeDecoder().decode(big).isEmpty());
}
