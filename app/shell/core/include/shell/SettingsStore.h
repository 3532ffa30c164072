#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Key names of the stored settings the shell owns or reads.
namespace SettingKeys {
inline constexpr const char* kLanguage = "Language_String";
inline constexpr const char* kLoginMode = "loginModeType";
inline constexpr const char* kGravity = "User_Gravity";
inline constexpr const char* kAutoLogin = "login_user_auto_login";
inline constexpr const char* kRatio = "Display_Ratio";
inline constexpr const char* kLogServerIp = "LOG_SERVER_IP";
inline constexpr const char* kLogServerPort = "LOG_SERVER_PORT";
inline constexpr const char* kLogServerType = "LOG_SERVER_TYPE";
inline constexpr const char* kPreferredLanguages = "AppleLanguages";
inline constexpr const char* kFirstLaunch = "firstlaunch";
inline constexpr const char* kConnectionMode = "Connection Mode";
inline constexpr const char* kMainStream = "mainStream";
inline constexpr const char* kLightAble = "lightAble";
inline constexpr const char* kVRShowMode = "VRShowMode";
inline constexpr const char* kIsNewestApp = "IsNewestApp";
inline constexpr const char* kPushFlag = "isOpenRemoteNotification";
// Off unless set: the hidden log screens and output to the log server.
inline constexpr const char* kLogScreens = "DiagnosticLogScreens";
// The application's page in the store, which sharing links to (none built in).
inline constexpr const char* kAppStoreUrl = "AppStoreURL";
} // namespace SettingKeys

// The per-user key/value store (the phone's user defaults), one property-list file in the
// library folder. Writes stay in memory until synchronize(); a damaged file (or one whose
// root is not a dictionary) is set aside as ".damaged", the store starts empty and the loss is
// noted for the user (StoreNotice).
class SettingsStore {
public:
    explicit SettingsStore(const QString& path);
    // The store of the current paths (reloaded after AppPaths::setBase + resetStandard).
    static SettingsStore& standard();
    static void resetStandard();

    QVariant value(const QString& key) const; // invalid when absent
    QString string(const QString& key) const;  // null when absent
    int integer(const QString& key, int absent = 0) const;
    bool boolean(const QString& key, bool absent = false) const;
    void setValue(const QString& key, const QVariant& v);
    void remove(const QString& key);
    bool contains(const QString& key) const { return m_map.contains(key); }
    bool synchronize();
    QString path() const { return m_path; }
    bool wasDamaged() const { return m_damaged; }

private:
    QString m_path;
    QVariantMap m_map;
    bool m_damaged = false;
};
