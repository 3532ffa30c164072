/*
 * Holds settings as a map in memory, filled from a property-list file when the store is
 * constructed. Reads and changes touch only that map; nothing reaches the disk until synchronize
 * writes the whole map back. The shared store is made on the first call to standard, and a
 * reference taken from it must not be used after resetStandard.
 */
#include "shell/SettingsStore.h"
#include <memory>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/StoreNotice.h"

namespace {
std::unique_ptr<SettingsStore> g_standard;
}

SettingsStore::SettingsStore(const QString& path) : m_path(path) {
    QVariant v = PlistFile::read(path, &m_damaged, QMetaType::QVariantMap);
    m_map = v.toMap();
    // Language, auto-login, channel names and the rest start again from their defaults.
    if (m_damaged) StoreNotice::note(StoreNotice::kSettings);
}

SettingsStore& SettingsStore::standard() {
    if (!g_standard)
        g_standard = std::make_unique<SettingsStore>(AppPaths::library() + QStringLiteral("/Preferences/settings.plist"));
    return *g_standard;
}

void SettingsStore::resetStandard() { g_standard.reset(); }

QVariant SettingsStore::value(const QString& key) const { return m_map.value(key); }

QString SettingsStore::string(const QString& key) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? QString() : it->toString();
}

int SettingsStore::integer(const QString& key, int absent) const {
    auto it = m_map.find(key);
    if (it == m_map.end()) return absent;
    bool ok = false;
    int v = it->toInt(&ok);
    // The absent value answers only for a missing key; a stored text that is no number, such as
    // "abc", gives 0.
    return ok ? v : it->toString().toInt();
}

bool SettingsStore::boolean(const QString& key, bool absent) const {
    auto it = m_map.find(key);
    return it == m_map.end() ? absent : it->toBool();
}

void SettingsStore::setValue(const QString& key, const QVariant& v) {
    // Storing an invalid variant removes the key, so later reads get their absent value.
    if (!v.isValid()) m_map.remove(key);
    else m_map.insert(key, v);
}

void SettingsStore::remove(const QString& key) { m_map.remove(key); }

bool SettingsStore::synchronize() { return PlistFile::write(m_path, m_map); }
