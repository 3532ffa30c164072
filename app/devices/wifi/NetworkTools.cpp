/*
 * Keeps the configured networks in two property lists and their passwords in a separate secret
 * file. Writers store the secret first and then put its reference in the list; readers turn the
 * reference back into the password through lookupSecret. The reference depends only on the network
 * name, so both lists share one secret per network, and a new password written through either
 * shows up in both. Nothing is cached: each call reads its file again.
 */
#include "wifi/NetworkTools.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "shell/AppPaths.h"
#include "shell/NetHelpers.h"
#include "shell/PlistFile.h"
#include "shell/SecretStore.h"

namespace {
// These keys and the prefix below are part of the stored files; changing one makes existing
// entries unreadable.
const QString kName = QStringLiteral("WIFI_NAME");
const QString kPassword = QStringLiteral("WIFI_PASSWORD");
const QString kType = QStringLiteral("WIFI_ST");
const QString kRefPrefix = QStringLiteral("wifi-secret:");

QString SecretFolder() { return AppPaths::library() + QStringLiteral("/Secrets"); }

QVariantMap ReadSecrets() { return PlistFile::readMap(NetworkTools::secretFilePath()); }
} // namespace

QString NetworkTools::getWifiName() { return NetHelpers::getWifiName(); }

QString NetworkTools::getWifiPath() {
    const QString folder = NetHelpers::getAPInfoFilePath();
    QFileInfo fi(folder);
    if (!fi.isDir()) {
        // A plain file standing where the folder belongs would block its creation, so it is
        // removed first.
        if (fi.exists()) QFile::remove(folder);
        PlistFile::MakePath(folder);
    }
    return folder + QStringLiteral("/apwifi.plist");
}

std::optional<QVariantList> NetworkTools::getHistoryWifiNameArray() {
    const QVariant v = PlistFile::read(getWifiPath());
    if (!v.isValid()) return std::nullopt;
    return v.toList();
}

QList<NetworkTools::Entry> NetworkTools::history() {
    QList<Entry> out;
    const std::optional<QVariantList> list = getHistoryWifiNameArray();
    if (!list) return out;
    for (const QVariant& v : *list) {
        const QVariantMap m = v.toMap();
        Entry e;
        e.name = m.value(kName).toString();
        e.password = lookupSecret(m.value(kPassword).toString());
        // A missing type stays unset, so callers can tell it from a stored 0.
        if (m.contains(kType)) e.type = m.value(kType).toInt();
        out << e;
    }
    return out;
}

bool NetworkTools::record(const QString& name, const QString& password, std::optional<int> type) {
    if (name.isEmpty() || NetHelpers::checkSSID(name)) return false;
    QVariantList list = getHistoryWifiNameArray().value_or(QVariantList());
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].toMap().value(kName).toString() == name) {
            // Stopping at the first match is enough, because each call removes the older entry
            // before inserting. Recording B into A, B, C gives B, A, C.
            list.removeAt(i);
            break;
        }
    }
    storeSecret(name, password);
    QVariantMap e;
    e.insert(kName, name);
    e.insert(kPassword, secretReference(name));
    if (type) e.insert(kType, *type);
    list.insert(0, e);
    return PlistFile::write(getWifiPath(), list);
}

QString NetworkTools::getwifiConfiginfoPath() { return AppPaths::library() + QStringLiteral("/wifiConfigInfo.plist"); }

bool NetworkTools::writeRemembered(const QString& ssid, const QString& password, int type) {
    // The list keeps its three places; whatever stood there is replaced.
    storeSecret(ssid, password);
    QVariantList list;
    list << ssid << secretReference(ssid) << type;
    return PlistFile::write(getwifiConfiginfoPath(), list);
}

std::optional<NetworkTools::Remembered> NetworkTools::readRemembered() {
    const QVariantList list = PlistFile::readList(getwifiConfiginfoPath());
    if (list.size() < 3) return std::nullopt;
    Remembered r;
    r.ssid = list[0].toString();
    r.password = lookupSecret(list[1].toString());
    r.type = list[2].toInt();
    return r;
}

int NetworkTools::rememberedType() {
    const QVariantList list = PlistFile::readList(getwifiConfiginfoPath());
    // A list of any other length, or a type outside 0 to 3 such as 7, gives 0.
    if (list.size() != 3) return 0;
    const int t = list[2].toInt();
    return t >= 0 && t <= 3 ? t : 0;
}

QString NetworkTools::secretReference(const QString& ssid) {
    // The first 32 hex digits are 16 bytes of the hash, so a reference has 44 characters with its
    // prefix. The same name must keep giving the same reference, or stored passwords can no longer
    // be found.
    const QByteArray h = QCryptographicHash::hash(ssid.toUtf8(), QCryptographicHash::Sha256).toHex();
    return kRefPrefix + QString::fromLatin1(h.left(32));
}

QString NetworkTools::secretFilePath() { return SecretFolder() + QStringLiteral("/wifi.plist"); }

void NetworkTools::storeSecret(const QString& ssid, const QString& password) {
    PlistFile::MakePath(SecretFolder());
    QFile::setPermissions(SecretFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVariantMap m = ReadSecrets();
    const QString ref = secretReference(ssid);
    // The name "wifi-setup" and the reference are passed again when lookupSecret opens the entry,
    // so they must match there. An older password of this network is replaced.
    m.insert(ref, Secrets::keep(QStringLiteral("wifi-setup"), ref, password));
    PlistFile::write(secretFilePath(), m);
}

void NetworkTools::moveSecretsToStore() {
    if (!Secrets::store().outsideFiles() || !QFile::exists(secretFilePath())) return;
    QVariantMap m = ReadSecrets();
    bool moved = false;
    // The |= has no short circuit, so every entry is tried even after one has moved. keys()
    // returns a copy, which lets moveEntry change the map during the loop.
    for (const QString& ref : m.keys()) moved |= Secrets::moveEntry(m, ref, QStringLiteral("wifi-setup"), ref);
    // The file is rewritten only when something moved and settleMoves succeeded; otherwise it
    // keeps its old contents.
    if (moved && Secrets::settleMoves()) PlistFile::write(secretFilePath(), m);
}

QString NetworkTools::lookupSecret(const QString& reference) {
    // A list value without the prefix is never handed back as a password. Callers get the same
    // empty text for a missing secret as for an empty password.
    if (!reference.startsWith(kRefPrefix)) return QString();
    const QString sealed = ReadSecrets().value(reference).toString();
    if (sealed.isEmpty()) return QString();
    const QString plain = Secrets::open(QStringLiteral("wifi-setup"), reference, sealed);
    return plain.isNull() ? QString() : plain;
}
