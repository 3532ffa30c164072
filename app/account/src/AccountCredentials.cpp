/*
 * Keeps one account password and a set of device passwords in a single property list, with each
 * password passed through Secrets on its way in and out. Every change loads the whole map, alters
 * its part and writes the map back, so nothing is cached between calls. A password found in the
 * settings store is taken over from there, and what the file holds can be moved to a secret store
 * outside files.
 */
#include "account/AccountCredentials.h"
#include <QVariantMap>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/SecretBox.h"
#include "shell/SecretStore.h"
#include "shell/SettingsStore.h"

namespace AccountCredentials {
namespace {

const QString kAccount = QStringLiteral("account");
const QString kDevices = QStringLiteral("ap_devices");

QVariantMap Load() { return PlistFile::readMap(filePath()); }

void Save(const QVariantMap& m) {
    PlistFile::MakePath(AppPaths::library());
    PlistFile::write(filePath(), m);  // atomic, mode 0600
}

} // namespace

QString filePath() { return AppPaths::library() + QStringLiteral("/credentials.plist"); }

// Answers only for the one remembered user: an empty name or another user's name gives a null
// string, so a password is not offered to the wrong account.
QString accountPassword(const QString& user) {
    const QVariantMap a = Load().value(kAccount).toMap();
    if (user.isEmpty() || a.value(QStringLiteral("user")).toString() != user) return QString();
    QString p = Secrets::open(QStringLiteral("account"), user, a.value(QStringLiteral("password")).toString());
    return p.isNull() ? QString() : p;
}

// Replaces the whole account entry, so one account is remembered at a time.
void setAccountPassword(const QString& user, const QString& password) {
    QVariantMap m = Load();
    QVariantMap a;
    a.insert(QStringLiteral("user"), user);
    a.insert(QStringLiteral("password"), Secrets::keep(QStringLiteral("account"), user, password));
    m.insert(kAccount, a);
    Save(m);
}

void clearAccountPassword() {
    QVariantMap m = Load();
    // The name is read before the entry goes, because Secrets files the password under it.
    const QString user = m.value(kAccount).toMap().value(QStringLiteral("user")).toString();
    if (!m.remove(kAccount)) return;
    Secrets::forget(QStringLiteral("account"), user);
    Save(m);
}

QString devicePassword(const QString& deviceKey) {
    const QVariantMap d = Load().value(kDevices).toMap();
    if (!d.contains(deviceKey)) return QString();
    QString p = Secrets::open(QStringLiteral("device"), deviceKey, d.value(deviceKey).toString());
    return p.isNull() ? QString() : p;
}

void setDevicePassword(const QString& deviceKey, const QString& password) {
    QVariantMap m = Load();
    QVariantMap d = m.value(kDevices).toMap();
    d.insert(deviceKey, Secrets::keep(QStringLiteral("device"), deviceKey, password));
    m.insert(kDevices, d);
    Save(m);
}

// Returns true whenever the settings held a password entry, even an unusable one. The entry is
// removed either way, so a second call returns false.
bool migrateFromSettings() {
    SettingsStore& s = SettingsStore::standard();
    if (!s.contains(QStringLiteral("password"))) return false;
    const QString stored = s.string(QStringLiteral("password"));
    const QString user = s.string(QStringLiteral("username"));
    const QString plain = SecretBox::open(stored);
    if (!plain.isEmpty() && !user.isEmpty()) setAccountPassword(user, plain);
    s.remove(QStringLiteral("password"));
    s.synchronize();
    return true;
}

void moveSecretsToStore() {
    if (!Secrets::store().outsideFiles()) return;
    QVariantMap m = Load();
    QVariantMap a = m.value(kAccount).toMap();
    QVariantMap d = m.value(kDevices).toMap();
    bool moved = Secrets::moveEntry(a, QStringLiteral("password"), QStringLiteral("account"),
                                    a.value(QStringLiteral("user")).toString());
    // keys() is a copy, so moveEntry may change d during the loop.
    for (const QString& key : d.keys()) moved |= Secrets::moveEntry(d, key, QStringLiteral("device"), key);
    // The file is rewritten only once the moves are settled; until then it keeps its old entries.
    if (!moved || !Secrets::settleMoves()) return;
    if (m.contains(kAccount)) m.insert(kAccount, a);
    if (m.contains(kDevices)) m.insert(kDevices, d);
    Save(m);
}

} // namespace AccountCredentials
