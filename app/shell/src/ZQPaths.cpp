/*
 * Builds the paths of the photo, video and thumbnail folders and of their list files, under the
 * caches or the documents root. Asking for a path also creates its folder when missing, so even
 * the getters touch the disk. migrateIndexLists() moves the photo and video lists from documents
 * to caches.
 */
#include "shell/ZQPaths.h"
#include <QFile>
#include <QFileInfo>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"

namespace {
QString Folder(const QString& root, const char* name) {
    QString p = root + u'/' + QLatin1String(name);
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

void ZQPaths::migrateIndexLists() {
    // Filling this array already creates the four folders, as each path getter does.
    const std::pair<QString, QString> moves[] = {{resetPictureFilePath(), pictureFilePath()},
                                                 {resetMovieFilePath(), movieFilePath()}};
    for (const auto& [from, to] : moves) {
        if (!QFile::exists(from)) continue;
        QVariant v = PlistFile::read(from);
        // An empty list, or a value that is no list, is not copied and so cannot replace a list at
        // the new place; its file is still removed below.
        if (v.typeId() == QMetaType::QVariantList && !v.toList().isEmpty()) {
            if (!PlistFile::write(to, v)) continue; // keep the earlier list rather than lose it
        }
        // Removed only after the write succeeded; with the file gone, the next start skips this
        // pair.
        QFile::remove(from);
    }
}
