/*
 * Collects the text keys of lost stores, each key once, until takeMessage empties the list and
 * turns it into one message with a line per key.
 */
#include "shell/StoreNotice.h"
#include <mutex>
#include "shell/Texts.h"

namespace StoreNotice {

namespace {
std::mutex g_lock;
QStringList g_pending;
} // namespace

void note(const char* lostKey) {
    if (!lostKey) return;
    std::lock_guard<std::mutex> g(g_lock);
    const QString k = QString::fromLatin1(lostKey);
    if (!g_pending.contains(k)) g_pending.append(k);
}

QStringList pending() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_pending;
}

QString takeMessage() {
    QStringList keys;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The swap empties the list under the lock; texts are looked up after its release, so the
        // lookup never holds up note.
        keys.swap(g_pending);
    }
    QStringList lines;
    for (const QString& k : keys) lines.append(Texts::text(k.toLatin1().constData()));
    return lines.join(QLatin1Char('\n'));
}

void clear() {
    std::lock_guard<std::mutex> g(g_lock);
    g_pending.clear();
}

} // namespace StoreNotice
