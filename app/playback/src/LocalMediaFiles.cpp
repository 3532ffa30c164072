/*
 * Turns index entries into files of a given folder, and checks, deletes and copies such files.
 * ResolveEntry discards an entry's own directory, so RemoveEntryFile reaches only names directly
 * inside the folder it is given. Deleting and copying both go through IsPlainFile first.
 */
#include "playback/LocalMediaFiles.h"
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include "shell/MediaIndex.h"

namespace LocalMedia {

bool IsPlainFile(const QString& path) {
    struct stat st;
    const QByteArray p = QFile::encodeName(path);
    // lstat does not follow a symbolic link, so a link fails S_ISREG even when it points to a
    // regular file.
    return !path.isEmpty() && ::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString ResolveEntry(const QString& entry, const QString& folder) {
    if (entry.isEmpty() || !entry.contains(QLatin1Char('/'))) return QString();
    const QString name = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
    // Only a plain name stays inside the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('\0')))
        return QString();
    // Entry "/old/place/a.mp4" with folder "/videos" gives "/videos/a.mp4".
    return folder + QLatin1Char('/') + name;
}

// Under the index files' one lock, shared with the play windows' saves.
QStringList ReadIndex(const QString& indexFile) { return MediaIndex::read(indexFile); }

bool WriteIndex(const QString& indexFile, const QStringList& entries) {
    return MediaIndex::update(indexFile, [&](const QStringList&) { return entries; });
}

bool RemoveEntryFile(const QString& entry, const QString& folder) {
    const QString p = ResolveEntry(entry, folder);
    return !p.isEmpty() && IsPlainFile(p) && ::unlink(QFile::encodeName(p).constData()) == 0;
}

bool CopyToAlbum(const QString& file, const QString& albumFolder) {
    if (!IsPlainFile(file)) return false;
    QDir().mkpath(albumFolder);
    const QString dst = albumFolder + QLatin1Char('/') + QFileInfo(file).fileName();
    // A name already present in the album makes the copy fail instead of replacing that file.
    return !QFileInfo::exists(dst) && QFile::copy(file, dst);
}

} // namespace LocalMedia
