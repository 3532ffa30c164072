/*
 * Typed access to four values in the standard settings store: login mode, gravity, automatic login
 * and ratio. Each save synchronizes right after setting its value, so a change does not wait for a
 * later save. The class holds no copy, and each getter asks the store again.
 */
#include "shell/LocalSettings.h"
#include "shell/SettingsStore.h"

void LocalSettings::saveLoginMode(int mode) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLoginMode), mode);
    SettingsStore::standard().synchronize();
}
int LocalSettings::loginMode() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kLoginMode)); }
void LocalSettings::saveGravity(bool on) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kGravity), on);
    SettingsStore::standard().synchronize();
}
// Saved as a bool but read as an integer, so any non-zero number counts as on.
bool LocalSettings::isGravity() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kGravity)) != 0; }
void LocalSettings::saveAutoLogin(bool on) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kAutoLogin), on);
    SettingsStore::standard().synchronize();
}
bool LocalSettings::isAutoLogin() { return SettingsStore::standard().boolean(QLatin1String(SettingKeys::kAutoLogin)); }
void LocalSettings::saveRatio(int ratio) {
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kRatio), ratio);
    SettingsStore::standard().synchronize();
}
int LocalSettings::ration() { return SettingsStore::standard().integer(QLatin1String(SettingKeys::kRatio)); }
