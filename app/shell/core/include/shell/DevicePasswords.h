#pragma once
#include <QString>

// The passwords of the local device list's devices, kept where the other passwords are (the
// Secret Service, else the sealed text: Secrets), with only the reference or the sealed text
// in Library/device_passwords.plist (0600, written atomically). The SDK's device file keeps
// none: install() names this store as its keeper, so the SDK hands each password here, reads
// it back when it loads the list, forgets a deleted device's, and moves the passwords an
// earlier run wrote into its file in the clear. Safe from any thread (the SDK calls on its own).
namespace DevicePasswords {
QString filePath();
// false when the secret could not be kept.
bool keep(const QString& devId, const QString& password);
// Null when none is kept (or it no longer opens).
QString password(const QString& devId);
void forget(const QString& devId);
// Names this store as the SDK's keeper; before TESK_SysInitLocalServer.
void install();
// At start, with the Secret Service in use: sealed texts of the file move there.
void moveSecretsToStore();
} // namespace DevicePasswords
