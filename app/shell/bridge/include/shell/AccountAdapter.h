#pragma once
#include <QByteArray>
#include <QString>
#include <QList>
#include <optional>
#include <vector>
#include "TeskSDK/TeskRecords.h"
#include "shell/DeviceListAdapter.h"
#include "shell/SdkAdapter.h"

// What the account service holds of the account (the user-data answer's "data" object).
struct UserInfo {
    QString email;
    QString phone;
    // Null when the text is not a JSON object.
    static std::optional<UserInfo> fromJson(const QByteArray& text);
};
Q_DECLARE_METATYPE(UserInfo)

// Accounts: logins (cloud, local, access point) with the device list they bring, registration,
// codes, password reset and change, user data and binding (the list's own requests, such as
// adding a device, are DeviceListAdapter's). Each answer becomes one typed signal with
// an SdkResult; the enum says which of the requests of the same kind it answers.
class AccountAdapter : public SdkAdapter {
    Q_OBJECT
public:
    // The result of an answer whose data is missing or unreadable (the request itself may have
    // succeeded): the SDK's invalid-parameter code, which has words of its own.
    static constexpr int kBadAnswer = EE_PARAM;

    enum class CodeKind { RegisterPhone, RegisterEmail, ResetPhone, ResetEmail, BindPhone, BindEmail };
    enum class Channel { Phone, Email };
    enum class RegisterWay { Plain, Phone, Email, Extended };
    enum class PasswordChange { Modify, Edit };
    Q_ENUM(CodeKind)
    Q_ENUM(Channel)
    Q_ENUM(RegisterWay)
    Q_ENUM(PasswordChange)

    explicit AccountAdapter(QObject* parent = nullptr);

    // ---- logins and the device list ----
    void loginGetDevList(const QString& user, const QString& password, int seq = 0);
    void localLogin(const QString& path, int seq = 0);
    // The records back to back, as the device list's notice carries them.
    static std::vector<SDBDeviceInfo> packed(const QList<DeviceRecord>& list);

    // ---- registration ----
    void checkUserName(const QString& user, int seq = 0);
    void sendRegisterCode(Channel channel, const QString& account, int seq = 0);
    void registerPlain(const QString& user, const QString& password, const QString& email, int seq = 0);
    void registerByEmail(const QString& user, const QString& password, const QString& email, const QString& code, int seq = 0);
    void registerByPhone(const QString& user, const QString& password, const QString& code, const QString& phone, int seq = 0);
    void registerExtended(const QString& user, const QString& password, const QString& source, int seq = 0);

    // ---- forgotten password ----
    void sendResetCode(Channel channel, const QString& account, int seq = 0);
    void checkResetCode(Channel channel, const QString& account, const QString& code, int seq = 0);
    void resetPassword(Channel channel, const QString& account, const QString& password, const QString& code, int seq = 0);

    // ---- the logged-in account ----
    void modifyPassword(const QString& user, const QString& oldPassword, const QString& newPassword, int seq = 0);
    void editPassword(const QString& user, const QString& oldPassword, const QString& newPassword, int seq = 0);
    void getUserInfo(const QString& user, const QString& password, int seq = 0);
    void sendBindCode(Channel channel, const QString& target, const QString& user, const QString& password, int seq = 0);
    void bind(Channel channel, const QString& user, const QString& password, const QString& target, const QString& code, int seq = 0);

signals:
    // The device list of a login; devices empty on failure. A count without records is
    // kBadAnswer.
    void deviceListLoaded(SdkResult result, const QList<DeviceRecord>& devices);
    // The local device file was read (the list follows on a new request).
    void localImported(SdkResult result);
    void userNameChecked(SdkResult result);
    void codeSent(AccountAdapter::CodeKind kind, SdkResult result);
    // A reset code was accepted; user: the account's user name the service gives.
    void resetCodeChecked(AccountAdapter::Channel channel, SdkResult result, const QString& user);
    void passwordReset(AccountAdapter::Channel channel, SdkResult result);
    void registered(AccountAdapter::RegisterWay way, SdkResult result);
    void passwordChanged(AccountAdapter::PasswordChange kind, SdkResult result);
    // A reply that is not JSON is kBadAnswer with an empty UserInfo.
    void userInfoLoaded(SdkResult result, const UserInfo& info);
    void bound(AccountAdapter::Channel channel, SdkResult result);

protected:
    bool onResult(const MsgContent& msg) override;
};
