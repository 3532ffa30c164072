#pragma once
#include <QString>

// The fixed tree of local files under Documents and Caches and the names of new local
// snapshots and recordings. Every folder accessor creates its folder (parents too) and
// returns the path even when that fails. What is stored in those files: FisheyeStore,
// SavedLogins; the stored settings: LocalSettings; cache sizes and cleaning: CacheFiles.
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

    // Thumbnail path of a local media file, or the empty text.
    static QString thumbnailPathOffile(const QString& path);
};
