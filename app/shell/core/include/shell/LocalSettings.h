#pragma once

// The four settings the screens keep in the user-defaults store (SettingsStore).
class LocalSettings {
public:
    static void saveLoginMode(int mode);
    static int loginMode();
    static void saveGravity(bool on);
    static bool isGravity();
    static void saveAutoLogin(bool on);
    static bool isAutoLogin();
    static void saveRatio(int ratio);
    static int ration();
};
