#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

// The Wi-Fi networks devices were configured with, and the last one used for quick
// configuration, so a password need not be typed twice.
//
// "apwifi.plist" (history, newest first, one entry per network name) and
// "wifiConfigInfo.plist" ([ssid, password, type]) hold no password: their password places
// carry an opaque reference, and the secret itself sits in a 0600 file of a 0700 folder
// under the library folder (never the caches). Nothing here logs a password.
class NetworkTools {
public:
    struct Entry {
        QString name;
        QString password;          // the secret, looked up; empty when it is gone
        std::optional<int> type;   // "WIFI_ST": absent in entries of the steps view
    };
    struct Remembered {
        QString ssid;
        QString password;
        int type = 0;
    };

    // Current network name, or a null text.
    static QString getWifiName();
    // Full path of "apwifi.plist"; its folder is made when missing.
    static QString getWifiPath();
    // The history as stored (references, not passwords); a null list without a file.
    static std::optional<QVariantList> getHistoryWifiNameArray();
    // The history with passwords looked up; empty without a file.
    static QList<Entry> history();
    // Puts a network at the front (an older entry of that name goes). A device access
    // point is never written; false then or when the write fails.
    static bool record(const QString& name, const QString& password, std::optional<int> type);

    // Path of "wifiConfigInfo.plist" in the library folder.
    static QString getwifiConfiginfoPath();
    // Replaces the three items (or writes them to an empty list).
    static bool writeRemembered(const QString& ssid, const QString& password, int type);
    // The three items when the list holds them.
    static std::optional<Remembered> readRemembered();
    // The security type a screen starts with: item 2, else 0.
    static int rememberedType();

    // The secret store: the reference kept in the lists for a network's password.
    static QString secretReference(const QString& ssid);
    static void storeSecret(const QString& ssid, const QString& password);
    // The password a reference stands for; an empty text when none (or not a reference).
    static QString lookupSecret(const QString& reference);
    // Path of the secret file (tests check its mode).
    static QString secretFilePath();
    // Sealed passwords of the secret file move to the Secret Service when it keeps secrets
    // (Secrets::moveEntry); at start, before the first screen.
    static void moveSecretsToStore();
};
