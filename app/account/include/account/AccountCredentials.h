#pragma once
#include <QString>

// Where the account password and the passwords of access-point devices live: never in the
// plain settings. A file of the library folder (mode 0600, written atomically) whose values
// are sealed (SecretBox); the cloud user name stays in the settings ("username").
namespace AccountCredentials {
// The stored password of the cloud account user; empty when none or another user's.
QString accountPassword(const QString& user);
void setAccountPassword(const QString& user, const QString& password);
void clearAccountPassword();
// The password stored for the device of an access point (by its network name); empty when
// none is known.
QString devicePassword(const QString& deviceKey);
void setDevicePassword(const QString& deviceKey, const QString& password);
// The file (tests check its mode and that nothing is in the clear).
QString filePath();
// A password an earlier version kept in the settings moves here (sealed or not); the
// settings key goes. Returns true when one moved.
bool migrateFromSettings();
// Sealed passwords of the file move to the Secret Service when it keeps secrets
// (Secrets::moveEntry); at start, before the first screen.
void moveSecretsToStore();
} // namespace AccountCredentials
