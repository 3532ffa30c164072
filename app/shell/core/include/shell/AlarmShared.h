#pragma once
#include <QDir>
#include <QString>
#include "shell/AppPaths.h"

// What other areas need of the alarm screens without depending on them.

// Posted to open a device's alarm messages: strParam = the device's serial number, obj =
// a widget on the navigation stack to present from (QWidget*).
namespace Notify {
inline constexpr const char* OpenAlarmList = "OpenAlarmList";
} // namespace Notify

// The two folders alarm pictures are downloaded into, under Documents. Shared because the
// alarm screens fill them and clearing the cache (general settings) must empty both.
namespace AlarmFolders {
inline constexpr const char* kPictures = "TempImages/Pic";
inline constexpr const char* kThumbnails = "TempImages/thumbnail";

// Full path of a folder; made (with its parents) when missing, returned either way.
inline QString folder(const char* sub) {
    const QString p = AppPaths::documents() + u'/' + QLatin1String(sub);
    QDir().mkpath(p);
    return p;
}
inline QString picturePath() { return folder(kPictures); }
inline QString thumbnailPath() { return folder(kThumbnails); }
} // namespace AlarmFolders
