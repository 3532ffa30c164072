/*
 * Builds the app's folder and file paths, making folders as they are asked for, and keeps small
 * records in plist files and simple settings in SettingsStore. The plist savers work on copies:
 * they read the whole map, change it and write the whole map back, so two savers of one file must
 * not overlap. Passwords pass through Secrets under a group and a name, and opening one needs the
 * same pair it was kept under. Cache cleaning is split in two: cachePaths lists what may go, and
 * removePaths deletes it and reports what is left.
 */
#include "shell/Config.h"
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include "shell/AlarmShared.h"
#include "shell/AppPaths.h"
#include "shell/NetHelpers.h"
#include "shell/PathComponent.h"
#include "shell/PlistFile.h"
#include "shell/SecretStore.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"

namespace {
// Makes the folder before handing its path back, so callers can write into it at once. The path is
// returned whether or not the folder could be made; a failure shows up only when a file there is
// opened.
QString Dir(const QString& p) {
    PlistFile::MakePath(p);
    return p;
}
} // namespace

QString Config::configFilePath() { return Dir(AppPaths::caches() + QStringLiteral("/Configs/")); }
QString Config::upgradeFilePath() { return Dir(AppPaths::caches() + QStringLiteral("/UpgrateFiles/")); }
QString Config::tempFilePath() { return Dir(AppPaths::caches() + QStringLiteral("/TempFiles/")); }
QString Config::photosPath() { return Dir(AppPaths::documents() + QStringLiteral("/Photos")); }
QString Config::snapPath() { return Dir(photosPath() + QStringLiteral("/Snap")); }
QString Config::localSnapPath() { return Dir(snapPath() + QStringLiteral("/Local")); }
QString Config::snapCachePath() { return Dir(snapPath() + QStringLiteral("/Cache")); }
QString Config::deviceSnapPath() { return Dir(snapPath() + QStringLiteral("/Device")); }
QString Config::alarmPhotoPath() { return Dir(photosPath() + QStringLiteral("/Alarm/")); }
QString Config::thumbnailPath() { return Dir(photosPath() + QStringLiteral("/Thumbnail")); }
QString Config::devThumbnailPath() { return Dir(thumbnailPath() + QStringLiteral("/Device")); }
QString Config::recordThumbnailPath() { return Dir(thumbnailPath() + QStringLiteral("/Record")); }
QString Config::localRecThumbnailPath() { return Dir(recordThumbnailPath() + QStringLiteral("/Local")); }
QString Config::devRecThumbnailPath() { return Dir(recordThumbnailPath() + QStringLiteral("/Device")); }
QString Config::snapThumbnailPath() { return Dir(thumbnailPath() + QStringLiteral("/Snap")); }
QString Config::devSnapThumbnailPath() { return Dir(snapThumbnailPath() + QStringLiteral("/Device")); }
QString Config::alarmThumbnailPath() { return Dir(thumbnailPath() + QStringLiteral("/Alarm/")); }
QString Config::videosPath() { return Dir(AppPaths::documents() + QStringLiteral("/Videos")); }
QString Config::recordPath() { return Dir(videosPath() + QStringLiteral("/Record")); }
QString Config::localRecordPath() { return Dir(recordPath() + QStringLiteral("/Local")); }
QString Config::recCachePath() { return Dir(recordPath() + QStringLiteral("/Cache")); }
QString Config::devRecordPath() { return Dir(recordPath() + QStringLiteral("/Device")); }

QString Config::SSIDInfoFile() { return configFilePath() + QStringLiteral("SSIDInfo.plist"); }
QString Config::fisheyeInfoFile() { return configFilePath() + QStringLiteral("fisheyeInfo.plist"); }
QString Config::correctInfoFile() { return configFilePath() + QStringLiteral("correctInfo.plist"); }
QString Config::userInfoFile() { return configFilePath() + QStringLiteral("UserInfo.plist"); }
QString Config::localDeviceFile() { return configFilePath() + QStringLiteral("/devices.db"); }

// Local time with the colons turned into dollar signs, because the text becomes a file name: a
// time of 13:04:09 ends it with 13$04$09.
QString Config::timeStamp() {
    return UiNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).replace(u':', u'$');
}
QString Config::localSnapFile() { return localSnapPath() + QStringLiteral("/%1.jpg").arg(timeStamp()); }
QString Config::fisheyelocalSnapFile() { return localSnapPath() + QStringLiteral("/%1.fyuv").arg(timeStamp()); }
QString Config::localRecordFile() { return localRecordPath() + QStringLiteral("/%1.mp4").arg(timeStamp()); }
QString Config::fisheyeLocalRecordFile() { return localRecordPath() + QStringLiteral("/%1.fvideo").arg(timeStamp()); }

QString Config::safeName(const QString& name) { return PathComponent::encode(name); }

QString Config::alarmPicFile(const QString& name) { return alarmPhotoPath() + QStringLiteral("%1-o.jpg").arg(safeName(name)); }
QString Config::alarmThumbnailFile(const QString& name) {
    return alarmThumbnailPath() + QStringLiteral("/%1-t.jpg").arg(safeName(name));
}
// Channel 2 of a device whose encoded id is abc gives abc_2.jpg. The player model builds the same
// name when it saves the picture, so the two must stay alike.
QString Config::devThumbnailFile(const QString& devId, int channel) {
    return devThumbnailPath() + QStringLiteral("/%1_%2.jpg").arg(safeName(devId)).arg(channel);
}

// Fisheye store: entries of decimal texts, updated in place.
namespace {
// Merges the given fields into the entry for key and leaves its other fields alone, so saving a
// duty keeps the mode stored earlier. toMap gives a copy, so the entry must be put back into the
// store before the write.
void SaveFisheyeFields(const QString& key, const QVariantMap& fields) {
    QString path = Config::fisheyeInfoFile();
    QVariantMap store = PlistFile::readMap(path);
    QVariantMap entry = store.value(key).toMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) entry.insert(it.key(), it.value());
    store.insert(key, entry);
    PlistFile::write(path, store);
}

// Gives -1 when the key or the field is not there. Text that is not a number reads as 0, which is
// toInt's failure value.
int ReadFisheyeField(const QString& key, const char* field) {
    QVariantMap entry = PlistFile::readMap(Config::fisheyeInfoFile()).value(key).toMap();
    auto it = entry.find(QLatin1String(field));
    if (it == entry.end()) return -1;
    return it->toString().toInt();
}
} // namespace

void Config::saveFisheye(const QString& key, int mode, int duty, int adjustable) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_model"), QString::number(mode)},
                            {QStringLiteral("Fisheye_duty"), QString::number(duty)},
                            {QStringLiteral("Fisheye_adjustable"), QString::number(adjustable)}});
}
void Config::saveFisheyeMode(const QString& key, int mode) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_model"), QString::number(mode)}});
}
void Config::saveFisheyeDuty(const QString& key, int duty) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_duty"), QString::number(duty)}});
}
void Config::saveFisheyeAdjustable(const QString& key, int adjustable) {
    SaveFisheyeFields(key, {{QStringLiteral("Fisheye_adjustable"), QString::number(adjustable)}});
}
// While the current network name starts with one of checkSSID's prefixes, the stored mode is
// ignored and -1 is given, the same answer as for a missing field. Duty and adjustable have no
// such condition.
int Config::fisheyeMode(const QString& key) {
    if (NetHelpers::checkSSID(NetHelpers::getCurrent_SSID())) return -1;
    return ReadFisheyeField(key, "Fisheye_model");
}
int Config::fisheyeDuty(const QString& key) { return ReadFisheyeField(key, "Fisheye_duty"); }
int Config::fisheyeAdjustable(const QString& key) { return ReadFisheyeField(key, "Fisheye_adjustable"); }

void Config::saveCorrect(const QString& verdict, const QString& mac) {
    QVariantMap store = PlistFile::readMap(correctInfoFile());
    store.insert(mac, verdict);
    PlistFile::write(correctInfoFile(), store);
}

QString Config::getCorrectdev(const QString& mac) {
    QVariantMap store = PlistFile::readMap(correctInfoFile());
    return store.contains(mac) ? store.value(mac).toString() : QString();
}

// User store: passwords are kept sealed, never in the clear.
void Config::addUserName(const QString& user, const QString& password) {
    // The store nests: login_users holds a map per user, and that map holds password and
    // login_user_remember_PWd. Starting from the existing entry keeps the remember flag when the
    // password changes. The sealed text is stored twice, once for the user and once as the last
    // login.
    QVariantMap store = PlistFile::readMap(userInfoFile());
    QVariantMap users = store.value(QStringLiteral("login_users")).toMap();
    QVariantMap entry = users.value(user).toMap();
    const QString sealed = Secrets::keep(QStringLiteral("login"), user, password);
    entry.insert(QStringLiteral("password"), sealed);
    users.insert(user, entry);
    store.insert(QStringLiteral("login_users"), users);
    store.insert(QStringLiteral("login_last_user"), user);
    store.insert(QStringLiteral("login_last_user_PWD"), sealed);
    PlistFile::write(userInfoFile(), store);
}

// A missing user and an entry without a password both give a null string. The second case does
// occur: saveUser can create an entry that holds only the remember flag.
QString Config::userPWD(const QString& user) {
    QVariantMap users = PlistFile::readMap(userInfoFile()).value(QStringLiteral("login_users")).toMap();
    if (!users.contains(user)) return QString();
    QVariantMap entry = users.value(user).toMap();
    if (!entry.contains(QStringLiteral("password"))) return QString();
    return Secrets::open(QStringLiteral("login"), user, entry.value(QStringLiteral("password")).toString());
}

bool Config::isRememberPWd(const QString& user) {
    QVariantMap users = PlistFile::readMap(userInfoFile()).value(QStringLiteral("login_users")).toMap();
    return users.value(user).toMap().value(QStringLiteral("login_user_remember_PWd")).toBool();
}

void Config::saveUser(const QString& user, bool remember) {
    QVariantMap store = PlistFile::readMap(userInfoFile());
    // Without login_users no user has been added yet, so there is nothing to flag and the file
    // stays unwritten. Once the map exists, an unknown user does get a new entry.
    if (!store.contains(QStringLiteral("login_users"))) return;
    QVariantMap users = store.value(QStringLiteral("login_users")).toMap();
    QVariantMap entry = users.value(user).toMap();
    entry.insert(QStringLiteral("login_user_remember_PWd"), remember);
    users.insert(user, entry);
    store.insert(QStringLiteral("login_users"), users);
    PlistFile::write(userInfoFile(), store);
}

QVariantMap Config::userList() {
    return PlistFile::readMap(userInfoFile()).value(QStringLiteral("login_users")).toMap();
}

// Unlike userList, which hands out the sealed texts, this gives the password opened, so the result
// should not be stored or logged. Each key appears only if the store has it.
QVariantMap Config::lastUserNameAndUserPWD() {
    QVariantMap store = PlistFile::readMap(userInfoFile());
    QVariantMap out;
    if (store.contains(QStringLiteral("login_last_user")))
        out.insert(QStringLiteral("login_last_user"), store.value(QStringLiteral("login_last_user")));
    if (store.contains(QStringLiteral("login_last_user_PWD")))
        out.insert(QStringLiteral("login_last_user_PWD"),
                   Secrets::open(QStringLiteral("login"), store.value(QStringLiteral("login_last_user")).toString(),
                                 store.value(QStringLiteral("login_last_user_PWD")).toString()));
    return out;
}

void Config::addSSID(const QString& ssid, const QString& password) {
    QVariantMap store = PlistFile::readMap(SSIDInfoFile());
    QVariantMap ssids = store.value(QStringLiteral("SSIDs")).toMap();
    if (!ssid.isNull()) ssids.insert(ssid, Secrets::keep(QStringLiteral("wifi"), ssid, password));
    store.insert(QStringLiteral("SSIDs"), ssids);
    PlistFile::write(SSIDInfoFile(), store);
}

QString Config::ssidPassword(const QString& ssid) {
    QVariantMap ssids = PlistFile::readMap(SSIDInfoFile()).value(QStringLiteral("SSIDs")).toMap();
    return ssids.contains(ssid) ? Secrets::open(QStringLiteral("wifi"), ssid, ssids.value(ssid).toString()) : QString();
}

// Moves passwords from the two plist files into the secret store, working on copies in memory. The
// files are rewritten only after settleMoves agrees, so a failed move leaves them as they were and
// a later call can start over. Does nothing when the store does not keep its secrets outside
// files.
void Config::moveSecretsToStore() {
    if (!Secrets::store().outsideFiles()) return;
    QVariantMap users = PlistFile::readMap(userInfoFile());
    QVariantMap list = users.value(QStringLiteral("login_users")).toMap();
    bool moved = false;
    for (auto it = list.begin(); it != list.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        if (Secrets::moveEntry(entry, QStringLiteral("password"), QStringLiteral("login"), it.key())) {
            it.value() = entry;
            moved = true;
        }
    }
    users.insert(QStringLiteral("login_users"), list);
    // With |= the call runs even if moved is already true; a short-circuit || would skip the
    // last-login password as soon as one user had moved.
    moved |= Secrets::moveEntry(users, QStringLiteral("login_last_user_PWD"), QStringLiteral("login"),
                                users.value(QStringLiteral("login_last_user")).toString());
    QVariantMap networks = PlistFile::readMap(SSIDInfoFile());
    QVariantMap ssids = networks.value(QStringLiteral("SSIDs")).toMap();
    bool movedNetworks = false;
    // keys() gives a separate list, so moveEntry may change the map during the loop. In this flat
    // map the network name serves both as the field and as the secret's name.
    for (const QString& ssid : ssids.keys())
        movedNetworks |= Secrets::moveEntry(ssids, ssid, QStringLiteral("wifi"), ssid);
    networks.insert(QStringLiteral("SSIDs"), ssids);
    // One settleMoves covers both files and must come before either write. Each file is then
    // rewritten only if its own entries moved.
    if ((moved || movedNetworks) && Secrets::settleMoves()) {
        if (moved) PlistFile::write(userInfoFile(), users);
        if (movedNetworks) PlistFile::write(SSIDInfoFile(), networks);
    }
}

void Config::saveLoginMode(int mode) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLoginMode), mode);
    SettingsStore::standard().synchronize();
}
int Config::loginMode() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kLoginMode)); }
void Config::saveGravity(bool on) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kGravity), on);
    SettingsStore::standard().synchronize();
}
// Read as a number although saveGravity stores a bool: a value other than 0 counts as on.
bool Config::isGravity() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kGravity)) != 0; }
void Config::saveAutoLogin(bool on) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kAutoLogin), on);
    SettingsStore::standard().synchronize();
}
bool Config::isAutoLogin() { return SettingsStore::standard().boolean(QLatin1String(SettingKeys::kAutoLogin)); }
void Config::saveRatio(int ratio) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kRatio), ratio);
    SettingsStore::standard().synchronize();
}
int Config::ration() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kRatio)); }

double Config::fileSizeAtPath(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() ? (double)fi.size() : 0.0;
}

// Adds up file sizes through all subfolders, hidden files included, and divides once at the end,
// so files of 1000 and 536 bytes give 1.5. The result is in kibibytes, while fileSizeAtPath gives
// bytes.
double Config::folderSizeAtPath(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return 0.0;
    qint64 total = 0;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QFileInfo e = it.fileInfo();
        if (e.isFile()) total += e.size();
    }
    return (double)total / 1024.0;
}

double Config::cacheSize() {
    // Measured without creating the folders again.
    QString thumbs = AppPaths::documents() + QStringLiteral("/Photos/Thumbnail");
    QString alarms = AppPaths::documents() + QStringLiteral("/Photos/Alarm/");
    return folderSizeAtPath(thumbs) + folderSizeAtPath(alarms);
}

// Cleaning also drops the fisheye and correct records, after which fisheyeDuty gives -1 and
// getCorrectdev a null string until they are saved again. The user and SSID files are not listed,
// so logins and network passwords survive.
QStringList Config::cachePaths() {
    const QString docs = AppPaths::documents();
    return {docs + QStringLiteral("/Photos/Thumbnail"), docs + QStringLiteral("/Photos/Alarm"),
            // The alarm screens' own picture folders grow too: cleaned with the rest.
            docs + u'/' + QLatin1String(AlarmFolders::kThumbnails), docs + u'/' + QLatin1String(AlarmFolders::kPictures),
            fisheyeInfoFile(), correctInfoFile()};
}

QStringList Config::removePaths(const QStringList& paths) {
    QStringList failed;
    for (const QString& p : paths) {
        QFileInfo fi(p);
        // exists() follows links, so a link whose target is gone looks missing; the isSymLink test
        // makes sure it is still removed.
        if (!fi.exists() && !fi.isSymLink()) continue;
        bool ok;
        // A link to a folder is removed as a link. Recursing into it would empty the folder it
        // points to.
        if (fi.isDir() && !fi.isSymLink()) ok = QDir(p).removeRecursively();
        else ok = QFile::remove(p);
        // Looked up afresh, because fi may hold the state from before. A path that vanished in the
        // meantime counts as removed, so the list names only what is still there.
        if (!ok && (QFileInfo::exists(p) || QFileInfo(p).isSymLink())) failed << p;
    }
    return failed;
}

QStringList Config::cleanCache() { return removePaths(cachePaths()); }

// Maps a local recording or fisheye snap to its cached picture: /a/b.fvideo becomes b.jpg in the
// Record/Cache folder. Only the file name is taken from the path. A path with none of the three
// extensions gives an empty string, so callers must check for that.
QString Config::thumbnailPathOffile(const QString& path) {
    QString folder, replaced = path;
    if (path.contains(QStringLiteral(".fyuv"))) {
        folder = snapCachePath();
        replaced.replace(QStringLiteral(".fyuv"), QStringLiteral(".jpg"));
    } else if (path.contains(QStringLiteral(".fvideo"))) {
        folder = recCachePath();
        replaced.replace(QStringLiteral(".fvideo"), QStringLiteral(".jpg"));
    } else if (path.contains(QStringLiteral(".mp4"))) {
        folder = recCachePath();
        replaced.replace(QStringLiteral(".mp4"), QStringLiteral(".jpg"));
    } else {
        return QStringLiteral("");
    }
    return QStringLiteral("%1/%2").arg(folder, QFileInfo(replaced).fileName());
}
