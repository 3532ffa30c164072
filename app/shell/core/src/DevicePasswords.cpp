/*
 * Keeps device passwords in one plist map from device id to the text the secret store returned for
 * that password. The application calls keep, password and forget directly, and the SDK reaches the
 * same functions through the C callbacks registered by install. Each operation reloads the file
 * under g_lock, so no copy is held between calls.
 */
#include "shell/DevicePasswords.h"
#include <QVariantMap>
#include <cstring>
#include <mutex>
#include "TeskSDK/TeskSDK.h"
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"
#include "shell/SecretStore.h"

namespace DevicePasswords {
namespace {

const QString kKind = QStringLiteral("device");
// Every read-modify-write of the file under one lock: the SDK's thread and the GUI thread.
std::mutex g_lock;

QVariantMap LoadLocked() { return PlistFile::readMap(filePath()); }

void SaveLocked(const QVariantMap& m) {
    PlistFile::MakePath(AppPaths::library());
    PlistFile::write(filePath(), m);
}

int Keep(void*, const char* kind, const char* id, const char* secret) {
    if (!kind || kKind != QLatin1String(kind) || !id || !secret) return -1;
    return keep(QString::fromUtf8(id), QString::fromUtf8(secret)) ? 0 : -1;
}

int Open(void*, const char* kind, const char* id, char* out, int size) {
    if (!kind || kKind != QLatin1String(kind) || !id || !out || size <= 0) return -1;
    const QString p = password(QString::fromUtf8(id));
    if (p.isNull()) return -1;
    QByteArray u = p.toUtf8();
    // One byte is reserved for the terminator, so a size of 8 yields at most 7 bytes. The return
    // value counts the bytes copied.
    const int n = (int)std::min<qsizetype>(u.size(), size - 1);
    std::memcpy(out, u.constData(), (size_t)n);
    out[n] = 0;
    u.fill(0);
    return n;
}

void Forget(void*, const char* kind, const char* id) {
    if (kind && kKind == QLatin1String(kind) && id) forget(QString::fromUtf8(id));
}

} // namespace

QString filePath() { return AppPaths::library() + QStringLiteral("/device_passwords.plist"); }

bool keep(const QString& devId, const QString& password) {
    if (devId.isEmpty()) return false;
    std::lock_guard<std::mutex> g(g_lock);
    QVariantMap m = LoadLocked();
    const QString stored = Secrets::keep(kKind, devId, password);
    // A null text means that the secret store failed, and the file is left as it was.
    if (stored.isNull()) return false;
    if (m.value(devId).toString() == stored) return true;
    m.insert(devId, stored);
    SaveLocked(m);
    return true;
}

QString password(const QString& devId) {
    std::lock_guard<std::mutex> g(g_lock);
    const QVariantMap m = LoadLocked();
    // A null result marks an unknown device, and Open reports it to the SDK as -1.
    if (!m.contains(devId)) return QString();
    return Secrets::open(kKind, devId, m.value(devId).toString());
}

void forget(const QString& devId) {
    std::lock_guard<std::mutex> g(g_lock);
    QVariantMap m = LoadLocked();
    if (!m.remove(devId)) return;
    Secrets::forget(kKind, devId);
    SaveLocked(m);
}

void install() { TESK_SetSecretKeeper(&Keep, &Open, &Forget, nullptr); }

void moveSecretsToStore() {
    if (!Secrets::store().outsideFiles()) return;
    std::lock_guard<std::mutex> g(g_lock);
    QVariantMap m = LoadLocked();
    bool moved = false;
    // keys() returns a separate list, so moveEntry may change the map during the loop.
    for (const QString& key : m.keys()) moved |= Secrets::moveEntry(m, key, kKind, key);
    // Changes stay in memory until settleMoves succeeds. If it fails, the file still holds its old
    // entries.
    if (!moved || !Secrets::settleMoves()) return;
    SaveLocked(m);
}

} // namespace DevicePasswords
