/*
 * Builds the paths of the application's pictures, recordings, thumbnails and settings files.
 * Folder getters nest: each extends its parent's path and passes it through Dir, so asking for a
 * path also makes the folders on the way. File getters add a name to such a folder, taken from the
 * clock or from an outside name encoded by safeName. They don't create the file itself.
 */
#include "shell/Config.h"
#include <QDateTime>
#include <QFileInfo>
#include "shell/AppPaths.h"
#include "shell/PathComponent.h"
#include "shell/PlistFile.h"
#include "shell/UiTimer.h"

namespace {
// Runs on every call, so a folder deleted while the application runs, as by a cache cleaning, is
// made again at the next request. The path is returned whether or not the folder could be made.
QString Dir(const QString& p) {
    PlistFile::MakePath(p);
    return p;
}
} // namespace

// The closing slash is part of the result, and the info file getters below append their names
// straight to it.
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

// Gives 2017-03-05 14$22$10 for ten seconds past 14:22, with no colon in the file name. The
// fixed-width fields, largest first, make names sort by time. The time comes from the timer host,
// so tests can set it. It is exact only to the second: two calls within one second give the same
// name.
QString Config::timeStamp() {
    return UiNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).replace(u':', u'$');
}
QString Config::localSnapFile() { return localSnapPath() + QStringLiteral("/%1.jpg").arg(timeStamp()); }
QString Config::fisheyelocalSnapFile() { return localSnapPath() + QStringLiteral("/%1.fyuv").arg(timeStamp()); }
QString Config::localRecordFile() { return localRecordPath() + QStringLiteral("/%1.mp4").arg(timeStamp()); }
QString Config::fisheyeLocalRecordFile() { return localRecordPath() + QStringLiteral("/%1.fvideo").arg(timeStamp()); }

QString Config::safeName(const QString& name) { return PathComponent::encode(name); }

// The folder already ends in a slash, so the pattern has none.
QString Config::alarmPicFile(const QString& name) { return alarmPhotoPath() + QStringLiteral("%1-o.jpg").arg(safeName(name)); }
QString Config::alarmThumbnailFile(const QString& name) {
    return alarmThumbnailPath() + QStringLiteral("/%1-t.jpg").arg(safeName(name));
}
QString Config::devThumbnailFile(const QString& devId, int channel) {
    return devThumbnailPath() + QStringLiteral("/%1_%2.jpg").arg(safeName(devId)).arg(channel);
}

// Maps a snapshot or recording to the picture that stands for it in a cache folder. Only the file
// name is kept: a recording 2017-03-05 14$22$10.fvideo becomes 2017-03-05 14$22$10.jpg in the
// Record/Cache folder. Files with the same name in different source folders therefore share one
// picture.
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
        // Other kinds of file return here, before a cache folder is asked for or made.
        return QStringLiteral("");
    }
    // Both values go in with one arg call, so a percent sign and digit inside the folder path is
    // not taken for a placeholder.
    return QStringLiteral("%1/%2").arg(folder, QFileInfo(replaced).fileName());
}
