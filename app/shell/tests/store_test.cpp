#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QMessageAuthenticationCode>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>
#include "TestHome.h"
#include "base/CLanguage.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/AppPaths.h"
#include "shell/SettingsStore.h"
#include "shell/BundleStrings.h"
#include "shell/Config.h"
#include "shell/CacheFiles.h"
#include "shell/FisheyeStore.h"
#include "shell/LocalSettings.h"
#include "shell/SavedLogins.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyStringManager.h"
#include "shell/NetHelpers.h"
#include "shell/PlistFile.h"
#include "shell/SecretBox.h"
#include "shell/DevicePasswords.h"
#include "shell/StoreNoticeAlert.h"
#include <QMessageBox>
#include "shell/ZQPaths.h"
#include "shell/ResultWords.h"
#include "TeskSDK/TeskRecords.h"

namespace {

using StoreTest = ShellFixture;

int Mode(const QString& p) {
    struct stat st;
    return ::stat(p.toLocal8Bit().constData(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
}

void Touch(const QString& path, int bytes) {
    PlistFile::MakePath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

TEST_F(StoreTest, TreeAndNames) {
    const QString docs = dir.path() + "/Documents", caches = dir.path() + "/Library/Caches";
    EXPECT_EQ(Config::configFilePath(), caches + "/Configs/");
    EXPECT_EQ(Config::alarmPhotoPath(), docs + "/Photos/Alarm/");
    EXPECT_EQ(Config::devSnapThumbnailPath(), docs + "/Photos/Thumbnail/Snap/Device");
    EXPECT_EQ(Config::localDeviceFile(), caches + "/Configs//devices.db");
    EXPECT_TRUE(QFileInfo(Config::devRecordPath()).isDir());
    EXPECT_EQ(Mode(Config::localRecordPath()), 0700);

    // 2017-03-05 14:22:10 local time on the virtual clock.
    timers.setWallMs(QDateTime(QDate(2017, 3, 5), QTime(14, 22, 10), Qt::LocalTime).toMSecsSinceEpoch());
    EXPECT_EQ(Config::localRecordFile(), Config::localRecordPath() + "/2017-03-05 14$22$10.mp4");
    EXPECT_EQ(Config::fisheyeLocalRecordFile(), Config::localRecordPath() + "/2017-03-05 14$22$10.fvideo");
    EXPECT_EQ(Config::localSnapFile(), Config::localSnapPath() + "/2017-03-05 14$22$10.jpg");
    timers.advance(999);
    EXPECT_EQ(Config::localSnapFile(), Config::localSnapPath() + "/2017-03-05 14$22$10.jpg"); // same second
    timers.advance(1);
    EXPECT_EQ(Config::fisheyelocalSnapFile(), Config::localSnapPath() + "/2017-03-05 14$22$11.fyuv");

    EXPECT_EQ(Config::thumbnailPathOffile("/a/b/2017-03-05 14$22$10.fvideo"), Config::recCachePath() + "/2017-03-05 14$22$10.jpg");
    EXPECT_EQ(Config::thumbnailPathOffile("/a/x.mp4"), Config::recCachePath() + "/x.jpg");
    EXPECT_EQ(Config::thumbnailPathOffile("/a/y.fyuv"), Config::snapCachePath() + "/y.jpg");
    EXPECT_EQ(Config::thumbnailPathOffile("/a/notes.txt"), "");

    // Names from outside stay in their folder.
    EXPECT_EQ(QFileInfo(Config::devThumbnailFile("../../etc/x", 2)).absolutePath(),
              QFileInfo(Config::devThumbnailPath() + "/a").absolutePath());
    EXPECT_EQ(QFileInfo(Config::alarmPicFile("..")).absolutePath(), QFileInfo(Config::alarmPhotoPath() + "a").absolutePath());
    EXPECT_EQ(QFileInfo(Config::devThumbnailFile("ABC123", 1)).fileName(), "ABC123_1.jpg");
}

TEST_F(StoreTest, FisheyeStoreUpdatesInPlace) {
    EXPECT_EQ(FisheyeStore::fisheyeMode("dev:0"), -1);
    FisheyeStore::saveFisheye("dev:0", 2, 3, 1);
    FisheyeStore::saveFisheyeMode("dev:0", 5);
    FisheyeStore::saveFisheyeMode("dev:0", 6);
    EXPECT_EQ(FisheyeStore::fisheyeMode("dev:0"), 6);
    EXPECT_EQ(FisheyeStore::fisheyeDuty("dev:0"), 3);
    EXPECT_EQ(FisheyeStore::fisheyeAdjustable("dev:0"), 1);
    EXPECT_EQ(FisheyeStore::fisheyeDuty("other"), -1);
    EXPECT_EQ(Mode(Config::fisheyeInfoFile()), 0600);

    // On a device's own access point the mode is not read.
    struct Ap : INetworkInfo {
        QString currentSSID() override { return "IPC_777"; }
        std::string routeTable() override { return {}; }
        std::vector<uint32_t> ipv4Addresses(const QString&) override { return {}; }
    } ap;
    SetNetworkInfo(&ap);
    EXPECT_EQ(FisheyeStore::fisheyeMode("dev:0"), -1);
    EXPECT_EQ(FisheyeStore::fisheyeDuty("dev:0"), 3);
    SetNetworkInfo(nullptr);
}

TEST_F(StoreTest, UserAndWifiStoresKeepNoClearPasswords) {
    SavedLogins::saveUser("alice", true); // no users yet: nothing stored
    EXPECT_FALSE(QFile::exists(Config::userInfoFile()));
    EXPECT_TRUE(SavedLogins::userPWD("alice").isNull());
    EXPECT_FALSE(SavedLogins::isRememberPWd("alice"));

    SavedLogins::addUserName("alice", "s3cret-pass");
    SavedLogins::saveUser("alice", true);
    EXPECT_EQ(SavedLogins::userPWD("alice"), "s3cret-pass");
    EXPECT_TRUE(SavedLogins::isRememberPWd("alice"));
    EXPECT_EQ(SavedLogins::lastUserNameAndUserPWD().value("login_last_user").toString(), "alice");
    EXPECT_EQ(SavedLogins::lastUserNameAndUserPWD().value("login_last_user_PWD").toString(), "s3cret-pass");
    EXPECT_TRUE(SavedLogins::userList().contains("alice"));

    SavedLogins::addSSID("HomeNet", "wifi-key-123");
    SavedLogins::addSSID(QString(), "ignored");
    EXPECT_EQ(SavedLogins::ssidPassword("HomeNet"), "wifi-key-123");

    for (const QString& f : {Config::userInfoFile(), Config::SSIDInfoFile()}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("s3cret-pass"));
        EXPECT_FALSE(bytes.contains("wifi-key-123"));
        EXPECT_EQ(Mode(f), 0600);
    }
    // A sealed text that was tampered with does not open.
    // Each byte of it is changed in turn (a changed Base64 letter may change no byte at all:
    // the last letters carry bits the decoder drops).
    const QString sealed = SecretBox::seal("x");
    const int colon = sealed.indexOf(':') + 1;
    ASSERT_GT(colon, 0);
    const QByteArray bytes = QByteArray::fromBase64(sealed.mid(colon).toLatin1());
    ASSERT_FALSE(bytes.isEmpty());
    for (int i = 0; i < bytes.size(); ++i) {
        QByteArray tampered = bytes;
        tampered[i] = char(tampered[i] ^ 0x01);
        EXPECT_TRUE(SecretBox::open(sealed.left(colon) + QString::fromLatin1(tampered.toBase64())).isNull()) << i;
    }
    EXPECT_EQ(SecretBox::open("legacy-plain"), "legacy-plain");
}

// The sealing key lives apart from the sealed data; sealed texts use separate derived keys
// (the new form), older sealed texts still open, and an older key beside the data moves away.
TEST_F(StoreTest, SealingKeyLivesApartAndOlderSecretsStillOpen) {
    const QString sealed = SecretBox::seal(QStringLiteral("pässwörd-1"));
    EXPECT_TRUE(sealed.startsWith(QLatin1String("enc2:")));
    EXPECT_FALSE(sealed.contains(QLatin1String("pässwörd")));
    EXPECT_EQ(SecretBox::open(sealed), QStringLiteral("pässwörd-1"));
    EXPECT_NE(SecretBox::seal(QStringLiteral("pässwörd-1")), sealed) << "a fresh nonce each time";
    EXPECT_EQ(SecretBox::open(SecretBox::seal(QString())), QString(""));
    const QString key = AppPaths::keys() + QStringLiteral("/keystore");
    EXPECT_TRUE(QFile::exists(key));
    EXPECT_FALSE(QFile::exists(AppPaths::library() + QStringLiteral("/.keystore")));
    EXPECT_FALSE(key.startsWith(AppPaths::library()));
    EXPECT_EQ(Mode(key), 0600);
    EXPECT_EQ(Mode(AppPaths::keys()), 0700);
    EXPECT_EQ(SecretBox::keyState(), SecretBox::KeyState::Ok);

    // An older install: the key beside the data and a text of the older form.
    QFile::remove(key);
    SecretBox::resetForTests();
    const QByteArray oldKey(32, '\x5a');
    ASSERT_TRUE(PlistFile::WriteFileAtomic(AppPaths::library() + QStringLiteral("/.keystore"), oldKey));
    // "secret" sealed by the older form under that key (nonce of 16 zero bytes).
    QByteArray nonce(16, 0), plain("secret"), ks;
    for (quint32 counter = 0; ks.size() < plain.size(); ++counter) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(oldKey);
        h.addData(nonce);
        h.addData(QByteArray(reinterpret_cast<const char*>(&counter), 4));
        ks += h.result();
    }
    for (int i = 0; i < plain.size(); ++i) plain[i] = (char)(plain[i] ^ ks[i]);
    const QByteArray body = nonce + plain;
    const QString v1 = QStringLiteral("enc1:") +
                       QString::fromLatin1((body + QMessageAuthenticationCode::hash(body, oldKey, QCryptographicHash::Sha256).left(16)).toBase64());
    EXPECT_EQ(SecretBox::open(v1), QStringLiteral("secret"));
    EXPECT_TRUE(QFile::exists(key)) << "moved to the key folder";
    EXPECT_FALSE(QFile::exists(AppPaths::library() + QStringLiteral("/.keystore")));
    EXPECT_TRUE(StoreNotice::pending().isEmpty());
}

// A short or otherwise damaged key file is never replaced without a word: it is kept aside,
// the loss is noted for the user, what it sealed is asked for again, new secrets work.
TEST_F(StoreTest, DamagedKeyFileIsKeptAndReported) {
    const QString sealed = SecretBox::seal(QStringLiteral("cloud-pass"));
    const QString key = AppPaths::keys() + QStringLiteral("/keystore");
    for (const QByteArray& junk : {QByteArray("short"), QByteArray(33, 'k'), QByteArray()}) {
        SCOPED_TRACE(junk.size());
        ASSERT_TRUE(PlistFile::WriteFileAtomic(key, junk));
        SecretBox::resetForTests();
        StoreNotice::clear();
        EXPECT_TRUE(SecretBox::open(sealed).isNull()) << "asked for again";
        EXPECT_EQ(SecretBox::keyState(), SecretBox::KeyState::Damaged);
        QFile aside(key + QStringLiteral(".damaged"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), junk);
        EXPECT_EQ(StoreNotice::pending(), QStringList{QString::fromLatin1(StoreNotice::kPasswords)});
        const QString again = SecretBox::seal(QStringLiteral("cloud-pass"));
        EXPECT_EQ(SecretBox::open(again), QStringLiteral("cloud-pass"));
    }
}

// The local device list's passwords: kept sealed (no clear text in the file), read back,
// forgotten; one device's change leaves the others.
TEST_F(StoreTest, DevicePasswordsAreKeptSealed) {
    EXPECT_TRUE(DevicePasswords::password(QStringLiteral("10.0.0.1:34567")).isNull());
    ASSERT_TRUE(DevicePasswords::keep(QStringLiteral("10.0.0.1:34567"), QStringLiteral("Zz9-dev-one")));
    ASSERT_TRUE(DevicePasswords::keep(QStringLiteral("0123456789abcdef"), QStringLiteral("Zz9-dev-two")));
    ASSERT_TRUE(DevicePasswords::keep(QStringLiteral("10.0.0.1:34567"), QStringLiteral("Zz9-dev-new")));
    QFile f(DevicePasswords::filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char* clear : {"Zz9-dev-one", "Zz9-dev-two", "Zz9-dev-new"}) EXPECT_FALSE(bytes.contains(clear)) << clear;
    EXPECT_EQ(Mode(DevicePasswords::filePath()), 0600);
    EXPECT_EQ(DevicePasswords::password(QStringLiteral("10.0.0.1:34567")), QStringLiteral("Zz9-dev-new"));
    EXPECT_EQ(DevicePasswords::password(QStringLiteral("0123456789abcdef")), QStringLiteral("Zz9-dev-two"));
    DevicePasswords::forget(QStringLiteral("0123456789abcdef"));
    EXPECT_TRUE(DevicePasswords::password(QStringLiteral("0123456789abcdef")).isNull());
    EXPECT_EQ(DevicePasswords::password(QStringLiteral("10.0.0.1:34567")), QStringLiteral("Zz9-dev-new"));
}

// A key file of a right length but other bytes than the key the passwords were sealed with
// loses them as loudly as a short one: kept aside, reported, a new key. An older key file (the
// key alone) that does open its texts is kept and gets its check, without a word.
TEST_F(StoreTest, KeyFileOfRightLengthButWrongBytesIsKeptAndReported) {
    const QString key = AppPaths::keys() + QStringLiteral("/keystore");
    auto keyCheck = [](const QByteArray& k) {
        return QMessageAuthenticationCode::hash(QByteArrayLiteral("tesk-shell key check"), k, QCryptographicHash::Sha256);
    };
    struct Case {
        const char* name;
        // What the key file holds when the run starts, from the key the text was sealed with.
        QByteArray (*file)(const QByteArray& real, QByteArray (*check)(const QByteArray&));
        bool lost;
        bool keyAside = true; // the key file is kept as ".damaged" (not a sound key of another store)
    };
    const Case cases[] = {
        {"other key with its own check", [](const QByteArray&, auto check) {
             const QByteArray other(32, '\x11');
             return other + check(other);
         }, true, false},
        {"right key, check of other bytes", [](const QByteArray& real, auto) { return real + QByteArray(32, '\x22'); }, true},
        {"older form, other key", [](const QByteArray&, auto) { return QByteArray(32, '\x33'); }, true},
        {"older form, the right key", [](const QByteArray& real, auto) { return real; }, false},
        {"current form, the right key", [](const QByteArray& real, auto check) { return real + check(real); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(key);
        QFile::remove(key + QStringLiteral(".damaged"));
        SecretBox::resetForTests();
        StoreNotice::clear();
        const QString sealed = SecretBox::seal(QStringLiteral("nvr-pass"));
        QFile kf(key);
        ASSERT_TRUE(kf.open(QIODevice::ReadOnly));
        const QByteArray written = kf.readAll();
        kf.close();
        ASSERT_EQ(written.size(), 64) << "key and check";
        const QByteArray real = written.left(32);
        EXPECT_EQ(written.mid(32), keyCheck(real));
        const QByteArray start = c.file(real, +keyCheck);
        ASSERT_TRUE(PlistFile::WriteFileAtomic(key, start));
        SecretBox::resetForTests();

        const QString opened = SecretBox::open(sealed);
        if (c.lost) {
            EXPECT_TRUE(opened.isNull()) << "asked for again";
            EXPECT_EQ(StoreNotice::pending(), QStringList{QString::fromLatin1(StoreNotice::kPasswords)}) << "and said";
            if (c.keyAside) {
                EXPECT_EQ(SecretBox::keyState(), SecretBox::KeyState::Damaged);
                QFile aside(key + QStringLiteral(".damaged"));
                ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the unreadable key is kept";
                EXPECT_EQ(aside.readAll(), start);
            } else {
                EXPECT_FALSE(QFile::exists(key + QStringLiteral(".damaged")));
            }
            const QString again = SecretBox::seal(QStringLiteral("nvr-pass"));
            EXPECT_EQ(SecretBox::open(again), QStringLiteral("nvr-pass")) << "new passwords are kept again";
        } else {
            EXPECT_EQ(opened, QStringLiteral("nvr-pass"));
            EXPECT_EQ(SecretBox::keyState(), SecretBox::KeyState::Ok);
            EXPECT_FALSE(QFile::exists(key + QStringLiteral(".damaged")));
            EXPECT_TRUE(StoreNotice::pending().isEmpty());
            QFile now(key);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            EXPECT_EQ(now.readAll(), real + keyCheck(real)) << "an older file gets its check";
        }
    }
}

// A settings file whose root is not a dictionary is set aside like a broken one, and the user
// is told once, in the text tables' words, through the alert helper.
TEST_F(StoreTest, WrongRootTypeIsKeptAsDamagedAndToldOnce) {
    const QString path = SettingsStore::standard().path();
    ASSERT_TRUE(PlistFile::write(path, QVariantList{QStringLiteral("a"), 2}));
    SettingsStore::resetStandard();
    EXPECT_TRUE(SettingsStore::standard().wasDamaged());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
    EXPECT_EQ(PlistFile::read(path + QStringLiteral(".damaged")).toList().size(), 2);
    // The same for a dictionary store.
    ASSERT_TRUE(PlistFile::write(Config::fisheyeInfoFile(), QVariantList{1}));
    EXPECT_EQ(FisheyeStore::fisheyeDuty("k"), -1);
    EXPECT_TRUE(QFile::exists(Config::fisheyeInfoFile() + QStringLiteral(".damaged")));
    // And for a list store (index files): a dictionary where a list belongs.
    const QString index = AppPaths::documents() + QStringLiteral("/index.plist");
    ASSERT_TRUE(PlistFile::write(index, QVariantMap{{QStringLiteral("k"), 1}}));
    EXPECT_TRUE(PlistFile::readList(index).isEmpty());
    EXPECT_TRUE(QFile::exists(index + QStringLiteral(".damaged")));
    ASSERT_TRUE(PlistFile::write(index, QVariantList{QStringLiteral("a.mp4")}));
    EXPECT_EQ(PlistFile::readList(index), QVariantList{QStringLiteral("a.mp4")});
    EXPECT_EQ(StoreNotice::pending(),
              (QStringList{QString::fromLatin1(StoreNotice::kSettings), QString::fromLatin1(StoreNotice::kFile)}));
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "english");
    ASSERT_EQ(LoadLanguageTable(), "en");
    QMessageBox* box = StoreNotice::showPending();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), GUI::GUI_TS("Store_Damaged_Title"));
    EXPECT_EQ(box->informativeText(),
              GUI::GUI_TS("Store_Lost_Settings") + QLatin1Char('\n') + GUI::GUI_TS("Store_Lost_File"));
    EXPECT_TRUE(box->informativeText().startsWith(QLatin1String("Your settings"))) << "the text tables have it";
    box->close();
    CLanguage::Instance()->Clear();
    EXPECT_EQ(StoreNotice::showPending(), nullptr) << "told once";
}

TEST_F(StoreTest, CorrectStore) {
    EXPECT_TRUE(FisheyeStore::getCorrectdev("00:11").isNull());
    FisheyeStore::saveCorrect("1", "00:11");
    FisheyeStore::saveCorrect("0", "00:22");
    EXPECT_EQ(FisheyeStore::getCorrectdev("00:11"), "1");
    EXPECT_EQ(FisheyeStore::getCorrectdev("00:22"), "0");
}

TEST_F(StoreTest, SettingsAndDamagedFiles) {
    EXPECT_EQ(LocalSettings::loginMode(), 0);
    EXPECT_FALSE(LocalSettings::isGravity());
    LocalSettings::saveLoginMode(2);
    LocalSettings::saveGravity(true);
    LocalSettings::saveAutoLogin(true);
    LocalSettings::saveRatio(3);
    SettingsStore::resetStandard(); // read back from the file
    EXPECT_EQ(LocalSettings::loginMode(), 2);
    EXPECT_TRUE(LocalSettings::isGravity());
    EXPECT_TRUE(LocalSettings::isAutoLogin());
    EXPECT_EQ(LocalSettings::ration(), 3);
    const QString path = SettingsStore::standard().path();
    EXPECT_EQ(Mode(path), 0600);

    // A damaged file is set aside; the store starts from its defaults.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?xml version=\"1.0\"?><plist><dict><key>loginModeType</key><integer>2");
    }
    SettingsStore::resetStandard();
    EXPECT_TRUE(SettingsStore::standard().wasDamaged());
    EXPECT_EQ(LocalSettings::loginMode(), 0);
    EXPECT_TRUE(QFile::exists(path + ".damaged"));

    // The same for a property-list store.
    Touch(Config::fisheyeInfoFile(), 40);
    EXPECT_EQ(FisheyeStore::fisheyeDuty("k"), -1);
    FisheyeStore::saveFisheyeDuty("k", 4);
    EXPECT_EQ(FisheyeStore::fisheyeDuty("k"), 4);
    EXPECT_TRUE(QFile::exists(Config::fisheyeInfoFile() + ".damaged"));

    // No temporary file is left behind by the atomic writes.
    QDir d(QFileInfo(path).absolutePath());
    EXPECT_TRUE(d.entryList({"*.tmp*"}, QDir::Files).isEmpty());
}

TEST_F(StoreTest, AddressSerialMapping) {
    EXPECT_EQ(MyStringManager::getDevSNFromDevIP("10.0.0.5"), "10.0.0.5");
    MyStringManager::updateDevIP_DevSN("10.0.0.5", "0123456789abcdef");
    EXPECT_EQ(MyStringManager::getDevSNFromDevIP("10.0.0.5"), "0123456789abcdef");
    EXPECT_EQ(MyStringManager::getDevIPFromDevSN("0123456789abcdef"), "10.0.0.5");
    SettingsStore::resetStandard();
    EXPECT_EQ(MyStringManager::getDevIPFromDevSN("0123456789abcdef"), "10.0.0.5");
}

TEST_F(StoreTest, SizesAndCacheCleaning) {
    EXPECT_EQ(CacheFiles::folderSizeAtPath(dir.path() + "/missing"), 0.0);
    EXPECT_EQ(CacheFiles::fileSizeAtPath(dir.path() + "/missing"), 0.0);
    Touch(Config::devThumbnailPath() + "/a_0.jpg", 2048);
    Touch(Config::alarmThumbnailPath() + "/x-t.jpg", 1024);
    Touch(Config::alarmPhotoPath() + "x-o.jpg", 1024);
    EXPECT_EQ(CacheFiles::fileSizeAtPath(Config::devThumbnailPath() + "/a_0.jpg"), 2048.0);
    EXPECT_EQ(CacheFiles::cacheSize(), 4.0);
    FisheyeStore::saveFisheyeMode("k", 1);
    FisheyeStore::saveCorrect("1", "mac");
    Touch(Config::localRecordPath() + "/keep.mp4", 10);
    CacheFiles::cleanCache();
    EXPECT_EQ(CacheFiles::cacheSize(), 0.0);
    EXPECT_FALSE(QFile::exists(Config::fisheyeInfoFile()));
    EXPECT_FALSE(QFile::exists(Config::correctInfoFile()));
    EXPECT_TRUE(QFile::exists(Config::localRecordPath() + "/keep.mp4"));
}

TEST_F(StoreTest, IndexListsMoveToCaches) {
    EXPECT_TRUE(ZQPaths::pictureFilePath().startsWith(dir.path() + "/Library/Caches/Photo/"));
    EXPECT_TRUE(ZQPaths::resetMovieFilePath().endsWith("/Documents/Video/moive.plist"));
    ASSERT_TRUE(PlistFile::write(ZQPaths::pictureFilePath(), QVariantList{"old"}));
    ASSERT_TRUE(PlistFile::write(ZQPaths::resetPictureFilePath(), QVariantList{"a", "b"}));
    ASSERT_TRUE(PlistFile::write(ZQPaths::movieFilePath(), QVariantList{"kept"}));
    ASSERT_TRUE(PlistFile::write(ZQPaths::resetMovieFilePath(), QVariantList{}));
    ZQPaths::migrateIndexLists();
    // The earlier entries first, then those saved in the present list before the move.
    EXPECT_EQ(PlistFile::read(ZQPaths::pictureFilePath()).toList(), (QVariantList{"a", "b", "old"}));
    EXPECT_EQ(PlistFile::read(ZQPaths::movieFilePath()).toList(), (QVariantList{"kept"}));
    EXPECT_FALSE(QFile::exists(ZQPaths::resetPictureFilePath()));
    EXPECT_FALSE(QFile::exists(ZQPaths::resetMovieFilePath()));
}

TEST(PlistFile, RoundTripOfEveryKind) {
    QVariantMap m{{"s", "text"}, {"b", true}, {"i", 42}, {"r", 2.5}, {"d", QByteArray("\x00\x01", 2)},
                  {"a", QVariantList{"x", 1}}, {"m", QVariantMap{{"k", "v"}}}};
    QVariant back = PlistFile::parse(PlistFile::serialize(m));
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    QVariantMap r = back.toMap();
    EXPECT_EQ(r["s"].toString(), "text");
    EXPECT_TRUE(r["b"].toBool());
    EXPECT_EQ(r["i"].toInt(), 42);
    EXPECT_DOUBLE_EQ(r["r"].toDouble(), 2.5);
    EXPECT_EQ(r["d"].toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(r["a"].toList().size(), 2);
    EXPECT_EQ(r["m"].toMap()["k"].toString(), "v");
    EXPECT_FALSE(PlistFile::parse("not a plist").isValid());
    // Binary lists and NUL bytes read as damaged rather than reaching the library's
    // accessors, which abort on such texts.
    EXPECT_FALSE(PlistFile::parse(QByteArray("bplist00\xd1\x01\x02", 11)).isValid());
    QByteArray xml = PlistFile::serialize(QVariantMap{{"k", "v"}});
    xml.insert(xml.indexOf("v</string>"), '\0');
    EXPECT_FALSE(PlistFile::parse(xml).isValid());
}

// The language choice and the language tests read the phone's preferred languages.
class Langs : public ILanguageSource {
public:
    QStringList preferredLanguages() override { return list; }
    QStringList list;
};

class LanguageTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        SetLanguageSource(&langs);
    }
    void TearDown() override {
        SetLanguageSource(nullptr);
        ShellFixture::TearDown();
    }
    void Phone(const char* first) { langs.list = {QString::fromUtf8(first), "en-US"}; }
    Langs langs;
};

TEST_F(LanguageTest, ChoiceFromPhoneAndStoredSetting) {
    struct Case {
        const char* stored; // null: absent
        const char* phone;
        const char* code;
    } cases[] = {
        {"auto", "zh-Hant-HK", "zh_TW"}, {"auto", "ko-KR", "ko_KR"},   {"auto", "es-MX", "sp"},
        {"auto", "fr-FR", "en"},         {nullptr, "zh-Hans-US", "zh_CN"}, {"auto", "es-419", "sp"},
        {"auto", "es-ES", "en"},         {"de", "zh-Hans-CN", "en"},   {"english", "zh-Hans", "en"},
        {"zh_cn", "en-US", "zh_CN"},     {"zh_tw", "en-US", "zh_TW"},  {"ko_kr", "en-US", "ko_KR"},
    };
    for (const auto& c : cases) {
        SettingsStore& s = SettingsStore::standard();
        if (c.stored) s.setValue(SettingKeys::kLanguage, c.stored);
        else s.remove(SettingKeys::kLanguage);
        Phone(c.phone);
        EXPECT_EQ(CurrentAppLanguage(), c.code) << (c.stored ? c.stored : "(absent)") << " " << c.phone;
    }
}

// A desktop names its languages as Qt's uiLanguages() gives them, the first often without a
// script ("zh-CN zh-Hans-CN zh"): a Chinese desktop still gets its Chinese.
TEST_F(LanguageTest, DesktopIdentifiersChooseTheirLanguage) {
    const struct {
        QStringList desktop;
        const char* code;
    } cases[] = {
        {{"zh-CN", "zh-Hans-CN", "zh"}, "zh_CN"}, {{"zh-TW", "zh-Hant-TW"}, "zh_TW"},
        {{"zh-HK", "zh-Hant-HK"}, "zh_TW"},       {{"zh_CN"}, "zh_CN"},
        {{"zh-SG"}, "zh_CN"},                     {{"zh"}, "zh_CN"},
        {{"en-US", "en"}, "en"},                  {{"ko-KR", "ko"}, "ko_KR"},
        {{"es-MX", "es"}, "sp"},                  {{"fr-FR", "zh-CN"}, "en"},
    };
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "auto");
    for (const auto& c : cases) {
        langs.list = PhoneLanguageIdentifiers(c.desktop);
        EXPECT_EQ(CurrentAppLanguage(), c.code) << c.desktop.join(' ').toStdString();
    }
    EXPECT_EQ(PhoneLanguageIdentifiers({"zh-CN", "zh-Hans-CN", "zh"}).value(0), "zh-Hans-CN");
    EXPECT_EQ(PhoneLanguageIdentifiers({"zh-TW"}).value(0), "zh-Hant-TW");
    EXPECT_EQ(PhoneLanguageIdentifiers({"en-US", "ko-KR"}), QStringList({"en-US", "ko-KR"}));
}

// Dates and calendars follow the language chosen: its locale, whatever the machine's is.
TEST_F(LanguageTest, LocaleOfTheChosenLanguage) {
    const struct {
        const char* stored;
        const char* locale;
        const char* january;
    } cases[] = {{"english", "en_US", "January"}, {"zh_cn", "zh_CN", "月"}, {"zh_tw", "zh_TW", "月"},
                 {"ko_kr", "ko_KR", "월"},        {"klingon", "en_US", "January"}};
    Phone("en-US");
    for (const auto& c : cases) {
        SettingsStore::standard().setValue(SettingKeys::kLanguage, c.stored);
        EXPECT_EQ(AppLocale().name(), c.locale) << c.stored;
        EXPECT_TRUE(AppLocale().standaloneMonthName(1).contains(QString::fromUtf8(c.january)))
            << c.stored << ": " << AppLocale().standaloneMonthName(1).toStdString();
    }
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "auto");
    Phone("zh-Hant-TW");
    EXPECT_EQ(AppLocale().name(), "zh_TW");
}

// Texts of the Traditional Chinese table read as written in Taiwan, not as characters swapped
// one by one from the Simplified table ("不在线" is "不在線", never "不線上"; "权限" is "權限").
TEST_F(LanguageTest, TraditionalChineseTableHasNoSwappedPhrases) {
    const char* swapped[] = {"不線上", "許可權"};
    for (const auto& [k, v] : ReadTextTable(LanguageTableFile("zh_TW")))
        for (const char* w : swapped)
            EXPECT_FALSE(v.contains(QString::fromUtf8(w))) << k.toStdString() << "=" << v.toStdString();
    QHash<QString, QString> t;
    for (const auto& [k, v] : ReadTextTable(LanguageTableFile("zh_TW"))) t.insert(k, v);
    EXPECT_EQ(t.value("Device_not_online"), QString::fromUtf8("裝置已離線"));
}

// Every screen in every language names the wireless network one way ("Wi-Fi"): a table that
// says "Wifi" or "WIFI" on one screen reads as another thing than the rest. The one exception is
// the add screen's page key in simplified Chinese, whose text its design gives as it is.
TEST_F(LanguageTest, EveryTableSpellsWiFiOneWay) {
    const QRegularExpression other(QStringLiteral("wi-?fi"), QRegularExpression::CaseInsensitiveOption);
    for (const QFileInfo& fi : QDir(AppPaths::resources() + "/lang").entryInfoList({"*.txt"}, QDir::Files))
        for (const auto& [k, v] : ReadTextTable(fi.filePath())) {
            if (fi.completeBaseName() == "zh_CN" && k == "Wifi_Config") {
                EXPECT_EQ(v, QString::fromUtf8("Wifi配置"));
                continue;
            }
            for (auto m = other.globalMatch(v); m.hasNext();) {
                const QString said = m.next().captured();
                EXPECT_EQ(said, QStringLiteral("Wi-Fi")) << fi.fileName().toStdString() << " " << k.toStdString() << "=" << v.toStdString();
            }
        }
}

TEST_F(LanguageTest, ExactLanguageTests) {
    Phone("zh-Hans-US");
    EXPECT_FALSE(LanguageTools::checkSystemCurrentLanguageIsSimplifiedChinese());
    Phone("zh-Hans-CN");
    EXPECT_TRUE(LanguageTools::checkSystemCurrentLanguageIsSimplifiedChinese());
    EXPECT_TRUE(LanguageTools::checkSystemCurrentLaguageIsChinese());
    Phone("zh-HK");
    EXPECT_TRUE(LanguageTools::checkSystemCurrentLanguageIsTraditionalChinese());
    EXPECT_FALSE(LanguageTools::SystemCurrentLanguageNotChinese());
    Phone("en-CN");
    EXPECT_TRUE(LanguageTools::checkSystemCurrentLanguageIsEnglish());
    Phone("en-US");
    EXPECT_FALSE(LanguageTools::checkSystemCurrentLanguageIsEnglish());
    EXPECT_EQ(LanguageTools::getIOSSystemCurrentLanguage(), "en-US");
}

// The bundle's strings speak the application's language, as the text tables do, whatever the
// desktop's: a traditional Chinese desktop on "Automatic" ("zh-Hant-TW", which the desktop tests
// by exact name do not know), a language chosen in the application on a desktop of another.
// Both look-ups follow the one rule; every alert built from them with it.
TEST_F(LanguageTest, BundleStringsFollowTheApplicationsLanguage) {
    const struct {
        const char* stored;  // null: absent ("Automatic")
        const char* phone;
        const char* folder;
        const char* error;  // the text of "Error_Warning"
    } cases[] = {
        {"auto", "en-US", "en", "Error"},
        {"auto", "en-CN", "en", "Error"},
        {"auto", "fr-FR", "en", "Error"},
        {"auto", "zh-Hans-CN", "zh-Hans-CN", "错误"},
        {"auto", "zh-Hans-US", "zh-Hans-CN", "错误"},
        {"auto", "zh-Hant-TW", "zh-Hant-TW", "錯誤"},
        {"auto", "zh-Hant-HK", "zh-Hant-TW", "錯誤"},
        {"auto", "ko-KR", "ko-KR", "오류"},
        {nullptr, "zh-Hant-TW", "zh-Hant-TW", "錯誤"},
        {"zh_tw", "en-US", "zh-Hant-TW", "錯誤"},
        {"zh_cn", "zh-Hant-TW", "zh-Hans-CN", "错误"},
        {"english", "zh-Hans-CN", "en", "Error"},
        {"ko_kr", "en-US", "ko-KR", "오류"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(absent)") + " on " + c.phone);
        SettingsStore& s = SettingsStore::standard();
        if (c.stored) s.setValue(SettingKeys::kLanguage, c.stored);
        else s.remove(SettingKeys::kLanguage);
        Phone(c.phone);
        EXPECT_EQ(LanguageTools::bundleFolder(), c.folder);
        EXPECT_EQ(LanguageTools::ZQLocalizedString("Error_Warning"), QString::fromUtf8(c.error));
        EXPECT_EQ(LanguageTools::setLocalizedString("Error_Warning"), QString::fromUtf8(c.error));
        EXPECT_EQ(LanguageTools::ZQLocalizedString("No_Such_Key"), "No_Such_Key");
    }
}

// The toolkit's own words follow the application's language: its translation of each offered
// language but English is installed (the file dialog's "Look in:" and "Open" in it), and English
// leaves the toolkit's English.
TEST_F(LanguageTest, ToolkitWordsFollowTheApplicationsLanguage) {
    const struct {
        const char* code;
        const char* file;  // the translation's file name, empty: none
    } cases[] = {{"zh_TW", "qtbase_zh_TW.qm"}, {"zh_CN", "qtbase_zh_CN.qm"}, {"ko_KR", "qtbase_ko.qm"}, {"en", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString loaded = InstallToolkitTranslations(c.code);
        EXPECT_EQ(QFileInfo(loaded).fileName(), c.file);
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        const QString open = QCoreApplication::translate("QFileDialog", "&Open");
        if (*c.file) {
            EXPECT_NE(lookIn, "Look in:");
            EXPECT_NE(open, "&Open");
        } else {
            EXPECT_EQ(lookIn, "Look in:");
        }
    }
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

// Every offered language has its folder of the bundle's strings, each with every key of the
// English one and a text for it (and no key English lacks), and the application's name.
TEST_F(LanguageTest, EveryOfferedLanguageHasItsBundleStringsComplete) {
    const QString root = AppPaths::resources() + "/lproj/";
    const BundleStrings en = BundleStrings::load(root + "en.lproj/Localizable.strings");
    ASSERT_GT(en.keys().size(), 50);
    for (const QString& code : OfferedLanguageCodes()) {
        SettingsStore::standard().setValue(SettingKeys::kLanguage, code.toLower() == "en" ? QString("english") : code.toLower());
        const QString folder = LanguageTools::bundleFolder();
        SCOPED_TRACE(code.toStdString() + " in " + folder.toStdString());
        const BundleStrings t = BundleStrings::load(root + folder + ".lproj/Localizable.strings");
        for (const QString& k : en.keys()) {
            EXPECT_TRUE(t.contains(k)) << k.toStdString();
            EXPECT_FALSE(t.value(k, QString()).isEmpty()) << k.toStdString();
        }
        for (const QString& k : t.keys()) EXPECT_TRUE(en.contains(k)) << "a key English lacks: " << k.toStdString();
        EXPECT_FALSE(BundleStrings::load(root + folder + ".lproj/InfoPlist.strings").value("CFBundleDisplayName", QString()).isEmpty());
    }
}

TEST_F(LanguageTest, EveryOfferedTableHasEveryKeyOfEnglish) {
    QStringList en;
    for (const auto& [k, v] : ReadTextTable(LanguageTableFile("en"))) en << k;
    ASSERT_GT(en.size(), 100);
    EXPECT_EQ(QStringList(en).removeDuplicates(), 0);
    for (const char* k : {"OK", "Unknown_Error", "Error_Warning", "EE_DVR_CONNECT_FAILE", "Bind_Server_ERR",
                          "Invalid_Password", "PhoneNumber_nonexistence", "User_Exists", "Loosen can refresh",
                          "drop_down_refresh", "loading", "App_Title", "Ask_SDK", "Log_Viewer", "Manual_Add",
                          "Wifi_Config"})
        EXPECT_TRUE(en.contains(k)) << k;
    // Every table the settings offer ships, complete and with a text for every key; a table
    // file in the folder that the settings do not offer is held to the same rule.
    QStringList codes = OfferedLanguageCodes();
    for (const QFileInfo& fi : QDir(AppPaths::resources() + "/lang").entryInfoList({"*.txt"}, QDir::Files))
        if (!codes.contains(fi.completeBaseName())) codes << fi.completeBaseName();
    EXPECT_TRUE(codes.contains("zh_TW") && codes.contains("ko_KR"));
    for (const QString& code : codes) {
        const QString file = LanguageTableFile(code);
        EXPECT_TRUE(file.endsWith("/" + code + ".txt")) << code.toStdString() << " has no table of its own";
        QHash<QString, QString> t;
        for (const auto& [k, v] : ReadTextTable(file)) t.insert(k, v);
        for (const QString& k : en) {
            EXPECT_TRUE(t.contains(k)) << code.toStdString() << " lacks " << k.toStdString();
            EXPECT_FALSE(t.value(k).isEmpty()) << code.toStdString() << " has no text for " << k.toStdString();
        }
        for (auto it = t.begin(); it != t.end(); ++it)
            EXPECT_TRUE(en.contains(it.key())) << code.toStdString() << " has a key English lacks: " << it.key().toStdString();
    }
}

// The resources are compiled in; what the SDK opens by path is copied out to a real file of the
// process, kept while it matches and rewritten when it does not.
TEST_F(LanguageTest, ResourcesAreCompiledInAndTablesGetARealFileForTheSdk) {
    EXPECT_EQ(AppPaths::resources(), ":/shell-resources");
    const QString table = AppPaths::resources() + "/lang/en.txt";
    QFile in(table);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString real = AppPaths::realFile(table);
    ASSERT_FALSE(real.isEmpty());
    EXPECT_TRUE(real.endsWith("/lang/en.txt") && !real.startsWith(":")) << real.toStdString();
    EXPECT_FALSE(real.startsWith(AppPaths::base())) << "nothing left in the data folder";
    auto read = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(read(real), bytes);
    EXPECT_EQ(LanguageTableFile("en"), real);  // what the SDK is given
    {  // a stale or damaged copy is replaced
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("OK=stale\n");
    }
    EXPECT_EQ(AppPaths::realFile(table), real);
    EXPECT_EQ(read(real), bytes);
    EXPECT_EQ(AppPaths::realFile("/etc/hostname"), "/etc/hostname");  // a real file is itself
    EXPECT_TRUE(AppPaths::realFile(":/shell-resources/lang/none.txt").isEmpty());
}

TEST_F(LanguageTest, MissingTableOrKeyShowsEnglishNeverTheKey) {
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "zh_cn");
    EXPECT_EQ(LoadLanguageTable(), "zh_CN");
    EXPECT_EQ(GUI::GUI_TS("OK"), QString::fromUtf8("确定"));
    EXPECT_EQ(GUI::GUI_TS("Manual_Add"), QString::fromUtf8("手动添加"));
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "zh_tw");
    EXPECT_EQ(LoadLanguageTable(), "zh_TW");
    EXPECT_EQ(GUI::GUI_TS("DeviceList"), QString::fromUtf8("裝置列表"));
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "ko_kr");
    EXPECT_EQ(LoadLanguageTable(), "ko_KR");
    EXPECT_EQ(GUI::GUI_TS("Main_Menu"), QString::fromUtf8("메뉴"));
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "english");
    EXPECT_EQ(LoadLanguageTable(), "en");
    EXPECT_EQ(GUI::GUI_TS("OK"), "OK");
    EXPECT_EQ(GUI::GUI_TS("No_Text_For_This"), "No_Text_For_This"); // English lacks it too
    EXPECT_EQ(GUI::GUI_TS2("No_Text_For_This", "fallback"), "fallback");
    EXPECT_EQ(GUI::GetErrorStr(-11613), "Could not connect to the device");
    EXPECT_EQ(GUI::GetErrorStr(-11301), "Wrong password");
    EXPECT_EQ(GUI::GetErrorStr(-99), "Unknown error(-99)");
    EXPECT_EQ(GUI::GetErrorStr(0), "Login failed");
    // Only the account and login codes have rows; the SDK's own codes are worded by ResultWords.
    EXPECT_EQ(GUI::GetErrorStr(-99966), "Unknown error(-99966)");
    // The SDK's refusal of a listed login its record cannot hold: the forms' words, its length
    // known only to pass the field's.
    const struct {
        int code;
        const char* start;
    } refused[] = {{EE_USER_TOO_LONG, "This user name has >16 bytes; a device keeps a user name of at most 16 bytes"},
                   {EE_PASSWORD_TOO_LONG, "This password has >16 bytes; a device keeps a password of at most 16 bytes"}};
    for (const auto& r : refused) {
        const QString words = ResultWords::of(r.code);
        EXPECT_TRUE(words.startsWith(QLatin1String(r.start))) << words.toStdString();
        EXPECT_FALSE(words.contains(u'%')) << words.toStdString();
    }

    // Spanish phones choose "sp", which ships no table: English is loaded.
    langs.list = {"es-MX"};
    SettingsStore::standard().remove(SettingKeys::kLanguage);
    EXPECT_EQ(CurrentAppLanguage(), "sp");
    EXPECT_TRUE(LanguageTableFile("sp").endsWith("/en.txt"));
    EXPECT_EQ(LoadLanguageTable(), "sp");
    EXPECT_EQ(GUI::GUI_TS("DeviceList"), "Devices");

    // A table that lacks keys, and no table at all: English, never the key.
    QFile part(dir.path() + "/part.txt");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("OK=\xe7\xa1\xae\xe5\xae\x9a\n");
    part.close();
    TESK_InitLanguage(QFile::encodeName(part.fileName()).constData());
    EXPECT_EQ(GUI::GUI_TS("OK"), QString::fromUtf8("确定"));
    EXPECT_EQ(GUI::GUI_TS("Main_Menu"), "Menu");
    EXPECT_EQ(GUI::GUI_TS2("Main_Menu", "x"), "Menu");
    CLanguage::Instance()->Clear();
    EXPECT_EQ(GUI::GUI_TS("DeviceList"), "Devices");
    EXPECT_EQ(GUI::GetErrorStr(-11301), "Wrong password");
}

TEST_F(StoreTest, GuiPathsAndTime) {
    EXPECT_EQ(GUI::GetDocumentPath(), dir.path() + "/Documents");
    EXPECT_EQ(GUI::GetDocumentPath("log.txt"), dir.path() + "/Documents/log.txt");
    EXPECT_EQ(GUI::GetCachesPatch("x"), dir.path() + "/Library/Caches/x");
    timers.setWallMs(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toMSecsSinceEpoch());
    EXPECT_EQ(GUI::GetSystemTimeString(), "2020-01-02 03:04:05");
    EXPECT_EQ(GUI::GetSystemTimeString2(), "20200102030405");
}

} // namespace
