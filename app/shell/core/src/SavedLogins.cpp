/*
 * Remembers login and Wi-Fi passwords in two plist files, holding the strings that Secrets::keep
 * returns and turning them back through Secrets::open. Logins lie under "login_users" as one map
 * per user, networks under "SSIDs" as one string per name. A change reads the whole store, alters
 * its part and writes everything back, so other keys survive. The kind and name given to keep have
 * to be given to open again.
 */
#include "shell/SavedLogins.h"
#include "shell/Config.h"
#include "shell/PlistFile.h"
#include "shell/SecretStore.h"

// User store: passwords are kept sealed, never in the clear.
void SavedLogins::addUserName(const QString& user, const QString& password) {
    QVariantMap store = PlistFile::readMap(Config::userInfoFile());
    QVariantMap users = store.value(QStringLiteral("login_users")).toMap();
    // Starting from the existing entry preserves its remember flag when the password changes.
    QVariantMap entry = users.value(user).toMap();
    const QString sealed = Secrets::keep(QStringLiteral("login"), user, password);
    entry.insert(QStringLiteral("password"), sealed);
    users.insert(user, entry);
    store.insert(QStringLiteral("login_users"), users);
    store.insert(QStringLiteral("login_last_user"), user);
    // The same kept string serves both places, so the last user's copy must be opened with that
    // user's name.
    store.insert(QStringLiteral("login_last_user_PWD"), sealed);
    PlistFile::write(Config::userInfoFile(), store);
}

// Gives a null string when the user is unknown or has an entry without a password.
QString SavedLogins::userPWD(const QString& user) {
    QVariantMap users = PlistFile::readMap(Config::userInfoFile()).value(QStringLiteral("login_users")).toMap();
    if (!users.contains(user)) return QString();
    QVariantMap entry = users.value(user).toMap();
    if (!entry.contains(QStringLiteral("password"))) return QString();
    return Secrets::open(QStringLiteral("login"), user, entry.value(QStringLiteral("password")).toString());
}

bool SavedLogins::isRememberPWd(const QString& user) {
    QVariantMap users = PlistFile::readMap(Config::userInfoFile()).value(QStringLiteral("login_users")).toMap();
    // Missing levels fall through as empty maps, so an unknown user or an absent flag reads as
    // false.
    return users.value(user).toMap().value(QStringLiteral("login_user_remember_PWd")).toBool();
}

void SavedLogins::saveUser(const QString& user, bool remember) {
    QVariantMap store = PlistFile::readMap(Config::userInfoFile());
    // Nothing is written before the first login has been stored. After that, an unknown user gets
    // an entry with the flag alone, the case userPWD checks for.
    if (!store.contains(QStringLiteral("login_users"))) return;
    QVariantMap users = store.value(QStringLiteral("login_users")).toMap();
    QVariantMap entry = users.value(user).toMap();
    entry.insert(QStringLiteral("login_user_remember_PWd"), remember);
    users.insert(user, entry);
    store.insert(QStringLiteral("login_users"), users);
    PlistFile::write(Config::userInfoFile(), store);
}

// The password fields are returned as stored, not opened; userPWD gives the plain text.
QVariantMap SavedLogins::userList() {
    return PlistFile::readMap(Config::userInfoFile()).value(QStringLiteral("login_users")).toMap();
}

QVariantMap SavedLogins::lastUserNameAndUserPWD() {
    QVariantMap store = PlistFile::readMap(Config::userInfoFile());
    QVariantMap out;
    if (store.contains(QStringLiteral("login_last_user")))
        out.insert(QStringLiteral("login_last_user"), store.value(QStringLiteral("login_last_user")));
    if (store.contains(QStringLiteral("login_last_user_PWD")))
        out.insert(QStringLiteral("login_last_user_PWD"),
                   Secrets::open(QStringLiteral("login"), store.value(QStringLiteral("login_last_user")).toString(),
                                 store.value(QStringLiteral("login_last_user_PWD")).toString()));
    return out;
}

void SavedLogins::addSSID(const QString& ssid, const QString& password) {
    QVariantMap store = PlistFile::readMap(Config::SSIDInfoFile());
    QVariantMap ssids = store.value(QStringLiteral("SSIDs")).toMap();
    // A null name adds no network, but the file is still written with the map it had.
    if (!ssid.isNull()) ssids.insert(ssid, Secrets::keep(QStringLiteral("wifi"), ssid, password));
    store.insert(QStringLiteral("SSIDs"), ssids);
    PlistFile::write(Config::SSIDInfoFile(), store);
}

QString SavedLogins::ssidPassword(const QString& ssid) {
    QVariantMap ssids = PlistFile::readMap(Config::SSIDInfoFile()).value(QStringLiteral("SSIDs")).toMap();
    return ssids.contains(ssid) ? Secrets::open(QStringLiteral("wifi"), ssid, ssids.value(ssid).toString()) : QString();
}

// Moves passwords from the files into the secret store when that store lives outside them. All
// entries are changed in memory first, and the files are rewritten only once settleMoves returns
// true; until then the old strings stay on disk.
void SavedLogins::moveSecretsToStore() {
    if (!Secrets::store().outsideFiles()) return;
    QVariantMap users = PlistFile::readMap(Config::userInfoFile());
    QVariantMap list = users.value(QStringLiteral("login_users")).toMap();
    bool moved = false;
    for (auto it = list.begin(); it != list.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        if (Secrets::moveEntry(entry, QStringLiteral("password"), QStringLiteral("login"), it.key())) {
            // The entry is a copy taken out of the list, so a changed one has to be put back.
            it.value() = entry;
            moved = true;
        }
    }
    // The list goes back before the last user's own copy is handled, so a single write of this map
    // covers both.
    users.insert(QStringLiteral("login_users"), list);
    moved |= Secrets::moveEntry(users, QStringLiteral("login_last_user_PWD"), QStringLiteral("login"),
                                users.value(QStringLiteral("login_last_user")).toString());
    QVariantMap networks = PlistFile::readMap(Config::SSIDInfoFile());
    QVariantMap ssids = networks.value(QStringLiteral("SSIDs")).toMap();
    bool movedNetworks = false;
    // keys() returns a list of its own, so the loop is not disturbed by changes to the map. The |=
    // evaluates its right side each time, so later networks are still tried after one has moved.
    for (const QString& ssid : ssids.keys())
        movedNetworks |= Secrets::moveEntry(ssids, ssid, QStringLiteral("wifi"), ssid);
    networks.insert(QStringLiteral("SSIDs"), ssids);
    if ((moved || movedNetworks) && Secrets::settleMoves()) {
        // A file in which nothing moved is left untouched.
        if (moved) PlistFile::write(Config::userInfoFile(), users);
        if (movedNetworks) PlistFile::write(Config::SSIDInfoFile(), networks);
    }
}
