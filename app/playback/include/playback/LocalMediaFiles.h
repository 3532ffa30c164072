#pragma once
#include <QString>
#include <QStringList>

// The rules both local galleries follow for their index files and the files they name: an
// entry is used only by its last path component, which must be a plain name of a regular file
// (no link, no folder) inside the gallery's own folder.
namespace LocalMedia {

// A regular file (lstat: no link, no folder) at path.
bool IsPlainFile(const QString& path);
// The full path of an index entry inside folder, or empty when the entry names no plain name.
QString ResolveEntry(const QString& entry, const QString& folder);
// The index's entries (a missing or unreadable file gives none).
QStringList ReadIndex(const QString& indexFile);
// Rewrites the index atomically.
bool WriteIndex(const QString& indexFile, const QStringList& entries);
// Removes the entry's file when it is a plain file in folder (unlink, never recursive).
bool RemoveEntryFile(const QString& entry, const QString& folder);
// Copies a plain file into the album folder under its own name; an existing target is not
// overwritten and counts as a failure.
bool CopyToAlbum(const QString& file, const QString& albumFolder);

} // namespace LocalMedia
