#pragma once
#include <QString>
#include <utility>
#include <vector>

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
    // The index lists' earlier places in Documents and their places in Caches (earlier,
    // present); makes the folders. On the GUI thread, as it reads the data folder.
    static std::vector<std::pair<QString, QString>> indexListMoves();
    // Moves each earlier index list into its present one: the earlier entries first, then the
    // present ones it lacks (saved before the move ran), under the galleries' index lock; the
    // earlier file is deleted, kept only when the present one cannot be written. Blocking: off
    // the GUI thread (the start-up runs it on a worker).
    static void migrateIndexLists(const std::vector<std::pair<QString, QString>>& moves = indexListMoves());
};
