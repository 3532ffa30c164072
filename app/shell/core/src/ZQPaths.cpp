/*
 * Gives the folders and index lists for photos, videos and thumbnails under the caches and
 * documents roots. Each path is built through Folder, so merely asking for one can change the
 * disk. migrateIndexLists folds earlier lists into their new places, with indexListMoves supplying
 * the pairs from documents to caches.
 */
#include "shell/ZQPaths.h"
#include <QFile>
#include <QFileInfo>
#include "shell/AppPaths.h"
#include "shell/MediaIndex.h"
#include "shell/PlistFile.h"

namespace {
QString Folder(const QString& root, const char* name) {
    QString p = root + u'/' + QLatin1String(name);
    // A plain file of that name is deleted, since a folder cannot be made while it is there.
    if (!QFileInfo(p).isDir()) {
        QFile::remove(p); // a file in the way
        PlistFile::MakePath(p);
    }
    return p;
}
} // namespace

QString ZQPaths::getPhotoFile(const QString& root) { return Folder(root, "Photo"); }
QString ZQPaths::getthumbnailFile(const QString& root) { return Folder(root, "thumbnail"); }
QString ZQPaths::getVideoPathString(const QString& root) { return Folder(root, "Video"); }
QString ZQPaths::getPhotoPath() { return getPhotoFile(AppPaths::caches()); }
QString ZQPaths::getResetPhotoPath() { return getPhotoFile(AppPaths::documents()); }
QString ZQPaths::getthumbnailPath() { return getthumbnailFile(AppPaths::documents()); }
QString ZQPaths::getVideoPath() { return getVideoPathString(AppPaths::caches()); }
QString ZQPaths::getResetVidePath() { return getVideoPathString(AppPaths::documents()); }
QString ZQPaths::pictureFilePath() { return getPhotoPath() + QStringLiteral("/picture.plist"); }
QString ZQPaths::resetPictureFilePath() { return getResetPhotoPath() + QStringLiteral("/picture.plist"); }
QString ZQPaths::thumbnailFilePath() { return getthumbnailPath() + QStringLiteral("/picture.plist"); }
QString ZQPaths::movieFilePath() { return getVideoPath() + QStringLiteral("/moive.plist"); }
QString ZQPaths::resetMovieFilePath() { return getResetVidePath() + QStringLiteral("/moive.plist"); }

std::vector<std::pair<QString, QString>> ZQPaths::indexListMoves() {
    return {{resetPictureFilePath(), pictureFilePath()}, {resetMovieFilePath(), movieFilePath()}};
}

void ZQPaths::migrateIndexLists(const std::vector<std::pair<QString, QString>>& moves) {
    for (const auto& [from, to] : moves) {
        // A list already moved is gone from its old place, so running the migration again skips
        // it.
        if (!QFile::exists(from)) continue;
        QStringList earlier;
        for (const QVariant& e : PlistFile::read(from).toList()) earlier.append(e.toString());
        // Earlier entries come first, then the present ones not among them: a, b merged with b, c
        // gives a, b, c. A repeat after a failed removal therefore adds no entry twice. The old
        // file goes only once the update reports success, or when it yields no entries.
        const bool moved = earlier.isEmpty() || MediaIndex::update(to, [&earlier](const QStringList& present) {
                               QStringList merged = earlier;
                               for (const QString& e : present)
                                   if (!merged.contains(e)) merged.append(e);
                               return merged;
                           });
        if (moved) QFile::remove(from);  // else keep the earlier list rather than lose it
    }
}
