#include "shell/MediaIndex.h"
#include <QVariantList>
#include <map>
#include <mutex>
#include "shell/BackgroundWork.h"
#include "shell/PlistFile.h"

namespace MediaIndex {

namespace {

struct State {
    // Held for each whole read-modify-write of any index file.
    std::mutex file;
    // Entries handed to appendLater and not written yet, per file, in order (under queueMu).
    std::mutex queueMu;
    std::map<QString, QStringList> queued;
    // The last write's outcome per file (under file): a job whose entries an earlier job
    // already wrote reports that write.
    std::map<QString, bool> lastWrite;
};

State& S() {
    // Never destroyed: workers may still be writing as the process ends.
    static State* s = new State;
    return *s;
}

QStringList ReadLocked(const QString& indexFile) {
    QStringList entries;
    for (const QVariant& v : PlistFile::readList(indexFile)) entries.append(v.toString());
    return entries;
}

bool WriteLocked(const QString& indexFile, const QStringList& entries) {
    QVariantList list;
    list.reserve(entries.size());
    for (const QString& e : entries) list.append(e);
    const bool ok = PlistFile::write(indexFile, list);
    S().lastWrite[indexFile] = ok;
    return ok;
}

}  // namespace

QStringList read(const QString& indexFile) {
    std::lock_guard<std::mutex> lock(S().file);
    return ReadLocked(indexFile);
}

bool append(const QString& indexFile, const QStringList& paths) {
    return update(indexFile, [&](const QStringList& entries) { return entries + paths; });
}

bool update(const QString& indexFile, const std::function<QStringList(const QStringList&)>& change) {
    std::lock_guard<std::mutex> lock(S().file);
    const QStringList before = ReadLocked(indexFile);
    const QStringList after = change(before);
    if (after == before) return true;
    return WriteLocked(indexFile, after);
}

void appendLater(QObject* ctx, const QString& indexFile, const QString& path, std::function<void(bool)> done) {
    {
        std::lock_guard<std::mutex> lock(S().queueMu);
        S().queued[indexFile].append(path);
    }
    BackgroundWork::Run<bool>(
        ctx,
        [indexFile]() -> bool {
            State& s = S();
            std::lock_guard<std::mutex> lock(s.file);
            QStringList batch;
            {
                std::lock_guard<std::mutex> q(s.queueMu);
                batch.swap(s.queued[indexFile]);
            }
            // An earlier job took this entry with its own: its write answers for it.
            if (batch.isEmpty()) return s.lastWrite[indexFile];
            return WriteLocked(indexFile, ReadLocked(indexFile) + batch);
        },
        std::move(done));
}

}  // namespace MediaIndex
