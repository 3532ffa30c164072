#include "account/AccountCredentials.h"
#include <QVariantMap>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/SecretBox.h"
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

QString accountPassword(const QString& user) {
    const QVariantMap a = Load().value(kAccount).toMap();
    if (user.isEmpty() || a.value(QStringLiteral("user")).toString() != user) return QString();
    QString p = SecretBox::open(a.value(QStringLiteral("password")).toString());
    return p.isNull() ? QString() : p;
}

void setAccountPassword(const QString& user, const QString& password) {
    QVariantMap m = Load();
    QVariantMap a;
    a.insert(QStringLiteral("user"), user);
    a.insert(QStringLiteral("password"), SecretBox::seal(password));
    m.insert(kAccount, a);
    Save(m);
}

void clearAccountPassword() {
    QVariantMap m = Load();
    if (!m.remove(kAccount)) return;
    Save(m);
}

QString devicePassword(const QString& deviceKey) {
    const QVariantMap d = Load().value(kDevices).toMap();
    if (!d.contains(deviceKey)) return QString();
    QString p = SecretBox::open(d.value(deviceKey).toString());
    return p.isNull() ? QString() : p;
}

void setDevicePassword(const QString& deviceKey, const QString& password) {
    QVariantMap m = Load();
    QVariantMap d = m.value(kDevices).toMap();
    d.insert(deviceKey, SecretBox::seal(password));
    m.insert(kDevices, d);
    Save(m);
}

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

} // namespace AccountCredentials
