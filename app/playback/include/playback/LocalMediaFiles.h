#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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

// Runs work on a thread of its own and hands its result to done on the GUI thread while ctx
// lives. The result crosses under a std::mutex that the GUI side polls, so the handoff is
// plain to the race checker (Qt's own queues are not instrumented).
template <class R>
void RunOffGui(QObject* ctx, std::function<R()> work, std::function<void(R)> done) {
    struct Slot {
        std::mutex m;
        bool ready = false;
        R result{};
    };
    auto slot = std::make_shared<Slot>();
    std::thread([slot, work = std::move(work)]() mutable {
        R r = work();
        work = nullptr;
        std::lock_guard<std::mutex> lock(slot->m);
        slot->result = std::move(r);
        slot->ready = true;
    }).detach();
    auto* poll = new QTimer(ctx);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, ctx, [poll, slot, done = std::move(done)] {
        R r;
        {
            std::lock_guard<std::mutex> lock(slot->m);
            if (!slot->ready) return;
            r = std::move(slot->result);
        }
        poll->stop();
        poll->deleteLater();
        done(std::move(r));
    });
    poll->start();
}

} // namespace LocalMedia
