#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The index files of the local galleries (the snapshots' "picture.plist", the recordings'
// index): a property-list array of file paths, in the order they were saved. Every change is a
// read-modify-write under one process-wide lock, so saves from several windows and workers at
// once keep every entry. A damaged index is set aside as "<file>.damaged" by the read (the
// user is told once) and the new list starts from the entries saved since.
namespace MediaIndex {

// The entries (blocking: call it off the GUI thread, or at start-up).
QStringList read(const QString& indexFile);
// Appends paths in order (blocking, locked); false when the file cannot be written.
bool append(const QString& indexFile, const QStringList& paths);
// Rewrites the index with change(entries) (blocking, locked): the way to remove entries
// without losing one saved meanwhile.
bool update(const QString& indexFile, const std::function<QStringList(const QStringList&)>& change);

// Appends path off the GUI thread; done(written) runs on the GUI thread while ctx lives.
// Paths given in one order reach the file in that order.
void appendLater(QObject* ctx, const QString& indexFile, const QString& path, std::function<void(bool)> done = {});

}  // namespace MediaIndex
