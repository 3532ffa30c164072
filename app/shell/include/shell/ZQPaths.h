#pragma once
#include <QString>

// Index lists of local snapshots and recordings (property-list arrays).
class ZQPaths {
public:
    static QString getPhotoFile(const QString& root);
    static QString getthumbnailFile(const QString& root);
    static QString getVideoPathString(const QString& root);
    static QString getPhotoPath();
    static QString getResetPhotoPath();
    static QString getthumbnailPath();
    static QString getVideoPath();
    static QString getResetVidePath();
    static QString pictureFilePath();
    static QString resetPictureFilePath();
    static QString thumbnailFilePath();
    static QString movieFilePath();
    static QString resetMovieFilePath();
    // Moves the index lists from their earlier place in Documents to Caches: a non-empty
    // earlier list replaces the one in Caches; the earlier file is deleted.
    static void migrateIndexLists();
};
