/*
 * Measures and deletes the cached pictures and the small info files that go with them. cleanCache
 * passes the list from cachePaths to removePaths and returns the paths that could not be deleted,
 * so an empty list means success. Sizes are read from the disk on every call; nothing is
 * remembered between calls.
 */
#include "shell/CacheFiles.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include "shell/AlarmShared.h"
#include "shell/AppPaths.h"
#include "shell/Config.h"

double CacheFiles::fileSizeAtPath(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() ? (double)fi.size() : 0.0;
}

// The result is in units of 1024 bytes, unlike fileSizeAtPath, which gives bytes: files of 1536
// bytes in total give 1.5. A missing folder gives 0.
double CacheFiles::folderSizeAtPath(const QString& path) {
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

double CacheFiles::cacheSize() {
    // Measured without creating the folders again.
    QString thumbs = AppPaths::documents() + QStringLiteral("/Photos/Thumbnail");
    QString alarms = AppPaths::documents() + QStringLiteral("/Photos/Alarm/");
    return folderSizeAtPath(thumbs) + folderSizeAtPath(alarms);
}

QStringList CacheFiles::cachePaths() {
    const QString docs = AppPaths::documents();
    return {docs + QStringLiteral("/Photos/Thumbnail"), docs + QStringLiteral("/Photos/Alarm"),
            // The alarm screens' own picture folders grow too: cleaned with the rest.
            docs + u'/' + QLatin1String(AlarmFolders::kThumbnails), docs + u'/' + QLatin1String(AlarmFolders::kPictures),
            Config::fisheyeInfoFile(), Config::correctInfoFile()};
}

QStringList CacheFiles::removePaths(const QStringList& paths) {
    QStringList failed;
    for (const QString& p : paths) {
        QFileInfo fi(p);
        // exists() follows links, so a link whose target is gone looks absent; the second test
        // still gets it deleted.
        if (!fi.exists() && !fi.isSymLink()) continue;
        bool ok;
        // A link to a folder is removed as a link, leaving the folder it points to untouched.
        if (fi.isDir() && !fi.isSymLink()) ok = QDir(p).removeRecursively();
        else ok = QFile::remove(p);
        // A path that has vanished in the meantime counts as deleted.
        if (!ok && (QFileInfo::exists(p) || QFileInfo(p).isSymLink())) failed << p;
    }
    return failed;
}

QStringList CacheFiles::cleanCache() { return removePaths(cachePaths()); }
