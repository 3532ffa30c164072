/*
 * Collects text keys under a lock, in order of arrival and without duplicates, until showPending()
 * takes them all and shows their translations in one alert.
 */
#include "shell/StoreNotice.h"
#include <mutex>
#include "shell/GUI.h"
#include "shell/UIHelpers.h"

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
        // The lock covers only the swap: translation runs outside it, and a key noted meanwhile
        // waits for the next take.
        std::lock_guard<std::mutex> g(g_lock);
        keys.swap(g_pending);
    }
    QStringList lines;
    for (const QString& k : keys) lines.append(GUI::GUI_TS(k.toLatin1().constData()));
    return lines.join(QLatin1Char('\n'));
}

QMessageBox* showPending() {
    const QString msg = takeMessage();
    if (msg.isEmpty()) return nullptr;
    return UIHelpers::showAlertWithTitle(GUI::GUI_TS("Store_Damaged_Title"), msg);
}

void clear() {
    std::lock_guard<std::mutex> g(g_lock);
    g_pending.clear();
}

} // namespace StoreNotice
