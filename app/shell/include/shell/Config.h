#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The fixed tree of local files under Documents and Caches, the names of new local
// snapshots and recordings, four stored settings and four small property-list stores.
// Every folder accessor creates its folder (parents too) and returns the path even when
// that fails.
class Config {
public:
    static QString configFilePath();
    static QString upgradeFilePath();
    static QString tempFilePath();
    static QString photosPath();
    static QString snapPath();
    static QString localSnapPath();
    static QString snapCachePath();
    static QString deviceSnapPath();
    static QString alarmPhotoPath();
    static QString thumbnailPath();
    static QString devThumbnailPath();
    static QString recordThumbnailPath();
    static QString localRecThumbnailPath();
    static QString devRecThumbnailPath();
    static QString snapThumbnailPath();
    static QString devSnapThumbnailPath();
    static QString alarmThumbnailPath();
    static QString videosPath();
    static QString recordPath();
    static QString localRecordPath();
    static QString recCachePath();
    static QString devRecordPath();

    static QString SSIDInfoFile();
    static QString fisheyeInfoFile();
    static QString correctInfoFile();
    static QString userInfoFile();
    static QString localDeviceFile();
    // Named by the current local time "yyyy-MM-dd HH$mm$ss".
    static QString timeStamp();
    static QString localSnapFile();
    static QString fisheyelocalSnapFile();
    static QString localRecordFile();
    static QString fisheyeLocalRecordFile();
    // Names from outside (alarm ids, device ids) are made safe to stay in their folder.
    static QString alarmPicFile(const QString& name);
    static QString alarmThumbnailFile(const QString& name);
    static QString devThumbnailFile(const QString& devId, int channel);
    // A name part that cannot leave its folder (PathComponent::encode).
    static QString safeName(const QString& name);

    static void saveFisheye(const QString& key, int mode, int duty, int adjustable);
    static void saveFisheyeMode(const QString& key, int mode);
    static void saveFisheyeDuty(const QString& key, int duty);
    static void saveFisheyeAdjustable(const QString& key, int adjustable);
    // -1 when absent; the mode is also -1 while the phone is on a device's access point.
    static int fisheyeMode(const QString& key);
    static int fisheyeDuty(const QString& key);
    static int fisheyeAdjustable(const QString& key);

    static void saveCorrect(const QString& verdict, const QString& mac);
    static QString getCorrectdev(const QString& mac);

    static void addUserName(const QString& user, const QString& password);
    static QString userPWD(const QString& user); // null when unknown
    static bool isRememberPWd(const QString& user);
    static void saveUser(const QString& user, bool remember);
    static QVariantMap userList();
    static QVariantMap lastUserNameAndUserPWD();
    static void addSSID(const QString& ssid, const QString& password);
    static QString ssidPassword(const QString& ssid);
    // Sealed passwords of the user and network files move to the Secret Service when it keeps
    // secrets (Secrets::moveEntry); at start, before the first screen.
    static void moveSecretsToStore();

    static void saveLoginMode(int mode);
    static int loginMode();
    static void saveGravity(bool on);
    static bool isGravity();
    static void saveAutoLogin(bool on);
    static bool isAutoLogin();
    static void saveRatio(int ratio);
    static int ration();

    static double fileSizeAtPath(const QString& path);   // bytes
    static double folderSizeAtPath(const QString& path); // KiB
    static double cacheSize();
    // Removes the cached thumbnails, alarm pictures and the fisheye and correction files;
    // returns what exists but could not be removed (missing ones are not failures).
    static QStringList cleanCache();
    // The paths cleanCache removes (a text computation only: safe to hand to a worker).
    static QStringList cachePaths();
    // Removes each path (folder with its contents, or file); any thread. The failures.
    static QStringList removePaths(const QStringList& paths);
    // Thumbnail path of a local media file, or the empty text.
    static QString thumbnailPathOffile(const QString& path);
};
