/*
 * Finds the picture for a device row or channel by building a name or file path, loading it, and
 * falling back to a stock picture when nothing usable is found, so callers need no missing-file
 * case of their own.
 */
#include "list/DeviceListViewController.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include "shell/AppPaths.h"
#include "shell/Config.h"
#include "shell/PlistFile.h"
#include "shell/ThumbnailCache.h"

// The pictures the device list shows, apart from the screen so that they can be used
// (and tested) without it.

void DeviceListViewController::setCellSelected(QLabel* imageView, bool selected) {
    Images::setOn(imageView, selected ? QStringLiteral("selected.png") : QStringLiteral("preSelected.png"));
}

QString DeviceListViewController::deviceTypeBase(int nType) {
    // Read once, on the first call, and kept for the life of the process; later changes to the
    // file are not picked up.
    static const QVariantMap table = PlistFile::readMap(AppPaths::resources() + QStringLiteral("/DeviceType.plist"));
    QString base = table.value(QString::number(nType)).toString();
    // A type without an entry, or with an empty one, gets the default base name.
    return base.isEmpty() ? QStringLiteral("device_default") : base;
}

Images::Picture DeviceListViewController::getThumbnailImageByTableItemInfo(const QString& devId, int channel) {
    const QString file = Config::devThumbnailFile(devId, channel);
    QPixmap pm = Images::fromFile(file);
    if (pm.isNull()) return Images::picture(QStringLiteral("dev_thumbnail.png"));
    return Images::Picture{file, pm};
}

// The meaning of total depends on user: for "Local" it is a channel count, otherwise the index of
// one picture. With total 4, "Local" compares files 0 to 3 and takes the newest, while another
// user gets file 4 or the fallback.
Images::Picture DeviceListViewController::requestImgFromLocalWithUserName(const QString& user,
                                                                          const QString& device, int total) {
    const Images::Picture fallback = Images::picture(QStringLiteral("dev_thumbnail.png"));
    const QString folder = ThumbnailCache::userFolder(user);
    if (folder.isEmpty()) return fallback;
    if (!QFileInfo(folder).isDir()) {
        // A folder only now created holds no pictures, so the search is skipped.
        QDir().mkpath(folder);
        return fallback;
    }
    QString chosen;
    if (user == QLatin1String("Local")) {
        QDateTime newest;
        for (int i = 0; i < total; ++i) {
            const QString f = ThumbnailCache::file(folder, device, i);
            QFileInfo fi(f);
            if (f.isEmpty() || !fi.isFile()) continue;
            // The first one found wins a tie.
            if (chosen.isEmpty() || fi.lastModified() > newest) {
                chosen = f;
                newest = fi.lastModified();
            }
        }
    } else {
        const QString f = ThumbnailCache::file(folder, device, total);
        if (!f.isEmpty() && QFileInfo(f).isFile()) chosen = f;
    }
    QPixmap pm = Images::fromFile(chosen);
    // If the newest file cannot be loaded, the fallback is returned; older pictures are not tried.
    if (pm.isNull()) return fallback;
    return Images::Picture{chosen, pm};
}
