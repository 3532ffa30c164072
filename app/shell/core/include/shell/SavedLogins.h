#pragma once
#include <QString>
#include <QVariantMap>

// The remembered accounts and Wi-Fi passwords (Config::userInfoFile, Config::SSIDInfoFile):
// passwords are kept sealed or in the Secret Service, never in the clear.
class SavedLogins {
public:
    static void addUserName(const QString& user, const QString& password);
    static QString userPWD(const QString& user); // null when unknown
    static bool isRememberPWd(const QString& user);
    static void saveUser(const QString& user, bool remember);
    static QVariantMap userList();
    static QVariantMap lastUserNameAndUserPWD();
    static void addSSID(const QString& ssid, const QString& password);
    static QString ssidPassword(const QString& ssid);
    // Sealed passwords of the user and network files move to the Secret Service when it keeps
    // secrets (Secrets::moveEntry); at start, before the first screen.
    static void moveSecretsToStore();
};
