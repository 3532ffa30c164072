#pragma once
#include <QString>
#include <QStringList>

// Sizes of local files and folders, and the cache the settings screen measures and cleans.
class CacheFiles {
public:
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
};
