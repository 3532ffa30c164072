#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Property-list files (XML; binary ones read as damaged) as QVariant trees: dictionaries as QVariantMap,
// arrays as QVariantList, texts, booleans, integers, reals and data.
namespace PlistFile {

// Parses bytes; an invalid QVariant when they are not a property list.
QVariant parse(const QByteArray& bytes);
// Writes XML.
QByteArray serialize(const QVariant& root);
// Reads a file. A missing file gives an invalid QVariant; a damaged one is renamed to
// "<path>.damaged" (so the next write does not destroy it) and gives an invalid QVariant.
// With a rootType (a QMetaType id) a root of another type counts as damaged too.
QVariant read(const QString& path, bool* damaged = nullptr, int rootType = QMetaType::UnknownType);
// Reads a dictionary file; anything else reads as empty (set aside as damaged, and noted
// for the user through StoreNotice).
QVariantMap readMap(const QString& path);
// Reads an array file (index lists); the same for anything but an array.
QVariantList readList(const QString& path);
// Writes atomically (temporary file, flush, rename), mode 0600, parents 0700.
bool write(const QString& path, const QVariant& root);

// Atomic write of bytes with mode 0600 (shared by the stores).
bool WriteFileAtomic(const QString& path, const QByteArray& bytes);
// mkdir -p with mode 0700 for what it creates; true when the folder exists afterwards.
bool MakePath(const QString& path);

} // namespace PlistFile
