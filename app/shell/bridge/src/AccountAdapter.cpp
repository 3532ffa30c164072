/*
 * Sends account requests (login, registration, password reset, binding) to the SDK and turns its
 * replies into Qt signals. Each request hands over receiver(), its texts as encoded bytes and the
 * caller's seq, then returns nothing; the outcome arrives later in onResult. There the message id
 * picks the signal and param1 becomes the SdkResult. The signals carry no seq, so a listener tells
 * related operations apart by the CodeKind, Channel, RegisterWay or PasswordChange value sent
 * along.
 */
#include "shell/AccountAdapter.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"

namespace {

// A null str reads as an empty string, so callers need no null check.
QString Text(const MsgContent& m) { return QString::fromUtf8(m.str ? m.str : ""); }

} // namespace

// Copies the raw SDK record out of each DeviceRecord, in list order, into one contiguous block.
// The result is independent of the list: changing one does not change the other.
std::vector<SDBDeviceInfo> AccountAdapter::packed(const QList<DeviceRecord>& list) {
    std::vector<SDBDeviceInfo> out;
    out.reserve(list.size());
    for (const DeviceRecord& d : list) out.push_back(d.record);
    return out;
}

// Returns nullopt only when the text is no JSON object at all. An object without "data", or with
// members of the wrong type, still gives a UserInfo whose fields keep their initial values:
// {"data":{"mobile_phone":5}} sets neither field.
std::optional<UserInfo> UserInfo::fromJson(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // A failed parse gives a null document, so this one test covers broken text, empty text and a
    // top-level array.
    if (!doc.isObject()) return std::nullopt;
    // toObject() turns a missing or non-object "data" into an empty object, so the lookups below
    // find nothing instead of failing.
    const QJsonObject data = doc.object().value(QStringLiteral("data")).toObject();
    // A value that is no text is no address.
    UserInfo u;
    const QJsonValue email = data.value(QStringLiteral("email"));
    const QJsonValue phone = data.value(QStringLiteral("mobile_phone"));
    if (email.isString()) u.email = email.toString();
    if (phone.isString()) u.phone = phone.toString();
    return u;
}

AccountAdapter::AccountAdapter(QObject* parent) : SdkAdapter(parent) {
    // The static initialiser runs once, at the first construction, however many adapters are made.
    // Registration lets UserInfo travel through queued signal connections.
    static const bool registered = [] {
        qRegisterMetaType<UserInfo>("UserInfo");
        return true;
    }();
    (void)registered;
}

// ---- requests ----

void AccountAdapter::loginGetDevList(const QString& user, const QString& password, int seq) {
    // The toUtf8() temporaries live until the end of this statement, so the pointers are valid
    // during the call and not after it. The other one-statement requests rely on the same rule.
    TESK_SysLoginGetDevList(receiver(), user.toUtf8().constData(), password.toUtf8().constData(), seq);
}

// A path goes in the file system's encoding, not necessarily UTF-8 as the other texts do.
void AccountAdapter::localLogin(const QString& path, int seq) { TESK_SysLocalLogin(receiver(), QFile::encodeName(path).constData(), seq); }

void AccountAdapter::checkUserName(const QString& user, int seq) { TESK_SysCheckUserName(receiver(), user.toUtf8().constData(), seq); }

void AccountAdapter::sendRegisterCode(Channel channel, const QString& account, int seq) {
    // Held in a named variable so that the bytes outlive whichever branch makes the call.
    const QByteArray a = account.toUtf8();
    if (channel == Channel::Email) TESK_SysSendEmailCode(receiver(), a.constData(), seq);
    else TESK_SysSendPhoneCode(receiver(), "", a.constData(), seq);
}

void AccountAdapter::registerPlain(const QString& user, const QString& password, const QString& email, int seq) {
    TESK_SysRegisterUser(receiver(), user.toUtf8().constData(), password.toUtf8().constData(), email.toUtf8().constData(), seq);
}

void AccountAdapter::registerByEmail(const QString& user, const QString& password, const QString& email, const QString& code, int seq) {
    TESK_SysRegisterByEmail(receiver(), user.toUtf8().constData(), password.toUtf8().constData(),
                            email.toUtf8().constData(), code.toUtf8().constData(), seq);
}

// The code comes before the phone here, while registerByEmail takes the email before the code. All
// are QStrings, so swapped arguments would compile unnoticed.
void AccountAdapter::registerByPhone(const QString& user, const QString& password, const QString& code, const QString& phone, int seq) {
    TESK_SysUserRegisterByPhone(receiver(), user.toUtf8().constData(), password.toUtf8().constData(),
                                code.toUtf8().constData(), phone.toUtf8().constData(), seq);
}

// Only user, password and source are supplied; the SDK's two further text arguments go as empty
// strings.
void AccountAdapter::registerExtended(const QString& user, const QString& password, const QString& source, int seq) {
    TESK_SysRegisterUserExtend(receiver(), user.toUtf8().constData(), password.toUtf8().constData(),
                               source.toUtf8().constData(), "", "", seq);
}

void AccountAdapter::sendResetCode(Channel channel, const QString& account, int seq) {
    const QByteArray a = account.toUtf8();
    // Phone is the tested case and anything else takes the email route; sendRegisterCode tests for
    // Email instead.
    if (channel == Channel::Phone) TESK_SysForgetPwd(receiver(), a.constData(), seq);
    else TESK_SysSendEmailForCode(receiver(), a.constData(), seq);
}

// On success the text of the SDK's reply reaches the listener through resetCodeChecked, along with
// the channel.
void AccountAdapter::checkResetCode(Channel channel, const QString& account, const QString& code, int seq) {
    const QByteArray a = account.toUtf8(), c = code.toUtf8();
    if (channel == Channel::Phone) TESK_SysResetPwdCheck(receiver(), a.constData(), c.constData(), seq);
    else TESK_SysCheckCodeForEmail(receiver(), a.constData(), c.constData(), seq);
}

void AccountAdapter::resetPassword(Channel channel, const QString& account, const QString& password, const QString& code, int seq) {
    const QByteArray a = account.toUtf8(), p = password.toUtf8(), c = code.toUtf8();
    if (channel == Channel::Phone) TESK_SysResetPwdByCode(receiver(), a.constData(), p.constData(), c.constData(), seq);
    else TESK_SysPswChangeByEmailCode(receiver(), a.constData(), p.constData(), c.constData(), seq);
}

// Takes the same arguments as editPassword but calls another SDK function. Both end in
// passwordChanged, where PasswordChange::Modify or PasswordChange::Edit says which one was
// answered.
void AccountAdapter::modifyPassword(const QString& user, const QString& oldPassword, const QString& newPassword, int seq) {
    TESK_SysModifyPwd(receiver(), user.toUtf8().constData(), oldPassword.toUtf8().constData(),
                      newPassword.toUtf8().constData(), seq);
}

void AccountAdapter::editPassword(const QString& user, const QString& oldPassword, const QString& newPassword, int seq) {
    TESK_SysEditPwd(receiver(), user.toUtf8().constData(), oldPassword.toUtf8().constData(),
                    newPassword.toUtf8().constData(), seq);
}

void AccountAdapter::getUserInfo(const QString& user, const QString& password, int seq) {
    TESK_SysGetUserInfo(receiver(), user.toUtf8().constData(), password.toUtf8().constData(), seq);
}

// The SDK wants the target before the credentials here, whereas bind passes user and password
// first and the target after them.
void AccountAdapter::sendBindCode(Channel channel, const QString& target, const QString& user, const QString& password, int seq) {
    const QByteArray t = target.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
    if (channel == Channel::Phone) TESK_SysSendBindingPhoneCode(receiver(), t.constData(), u.constData(), p.constData(), seq);
    else TESK_SysSendBindingEmailCode(receiver(), t.constData(), u.constData(), p.constData(), seq);
}

void AccountAdapter::bind(Channel channel, const QString& user, const QString& password, const QString& target,
                          const QString& code, int seq) {
    const QByteArray t = target.toUtf8(), c = code.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
    if (channel == Channel::Phone) TESK_SysBindingPhone(receiver(), u.constData(), p.constData(), t.constData(), c.constData(), seq);
    else TESK_SysBindingEmail(receiver(), u.constData(), p.constData(), t.constData(), c.constData(), seq);
}

// ---- answers ----

bool AccountAdapter::onResult(const MsgContent& m) {
    using namespace TeskMsg;
    const SdkResult r = SdkResult::of(m.param1);
    switch (m.id) {
    // param1 has two roles here: the status and, on success, the number of records behind pData.
    case EMSG_SYS_GET_DEV_INFO_BY_USER: {
        QList<DeviceRecord> list;
        // A failure still emits, with an empty list, so a waiting listener gets its answer.
        if (!r.ok()) {
            emit deviceListLoaded(r, list);
            break;
        }
        // A promised count without data, such as param1 = 3 with a null pData, is reported as
        // kBadAnswer before anything is read. A count of 0 needs no data and goes on as an empty
        // success.
        if (m.param1 > 0 && !m.pData) {
            emit deviceListLoaded(SdkResult::of(kBadAnswer), list);
            break;
        }
        // The SDK hands exactly param1 records.
        list = DeviceRecord::listFrom(m.pData, (size_t)m.param1 * sizeof(SDBDeviceInfo), m.param1);
        emit deviceListLoaded(r, list);
        break;
    }
    case EMSG_SYS_LOCAL_IMPORT: emit localImported(r); break;
    case EMSG_SYS_CHECK_USER_NAME: emit userNameChecked(r); break;
    // Six code requests share one signal; the CodeKind names both the purpose and the channel.
    case EMSG_SYS_SEND_PHONE_CODE: emit codeSent(CodeKind::RegisterPhone, r); break;
    case EMSG_SYS_SEND_EMAIL_CODE: emit codeSent(CodeKind::RegisterEmail, r); break;
    case EMSG_SYS_FORGET_PWD_ZQ: emit codeSent(CodeKind::ResetPhone, r); break;
    case EMSG_SYS_SEND_EMAIL_FOR_CODE: emit codeSent(CodeKind::ResetEmail, r); break;
    case EMSG_SYS_SEND_BINDING_PHONE_CODE: emit codeSent(CodeKind::BindPhone, r); break;
    case EMSG_SYS_SEND_BINDING_EMAIL_CODE: emit codeSent(CodeKind::BindEmail, r); break;
    // The text is passed on only with a success; after a failure the listener gets a null string,
    // whatever the message held.
    case EMSG_SYS_REST_PWD_CHECK_ZQ: emit resetCodeChecked(Channel::Phone, r, r.ok() ? Text(m) : QString()); break;
    case EMSG_SYS_CHECK_CODE_FOR_EMAIL: emit resetCodeChecked(Channel::Email, r, r.ok() ? Text(m) : QString()); break;
    case EMSG_SYS_RESET_PWD_ZQ: emit passwordReset(Channel::Phone, r); break;
    case EMSG_SYS_PSW_CHANGE_BY_EMAIL: emit passwordReset(Channel::Email, r); break;
    case EMSG_SYS_USER_REGISTER: emit registered(RegisterWay::Plain, r); break;
    case EMSG_SYS_USER_REGISTER_BY_PHONE: emit registered(RegisterWay::Phone, r); break;
    case EMSG_SYS_REGISTE_BY_EMAIL: emit registered(RegisterWay::Email, r); break;
    case EMSG_SYS_REGISTER_USER_EXTEND: emit registered(RegisterWay::Extended, r); break;
    case EMSG_SYS_PSW_CHANGE: emit passwordChanged(PasswordChange::Modify, r); break;
    case EMSG_SYS_EDIT_PWD_ZQ: emit passwordChanged(PasswordChange::Edit, r); break;
    case EMSG_SYS_GET_USER_INFO: {
        if (!r.ok()) {
            emit userInfoLoaded(r, UserInfo{});
            break;
        }
        // A null str becomes empty bytes, which do not parse, so a success without text ends as
        // kBadAnswer below.
        const std::optional<UserInfo> info = UserInfo::fromJson(QByteArray(m.str ? m.str : ""));
        // The SDK's own result is kept when the text was readable; otherwise kBadAnswer goes out
        // with a default UserInfo.
        emit userInfoLoaded(info ? r : SdkResult::of(kBadAnswer), info.value_or(UserInfo{}));
        break;
    }
    case EMSG_SYS_BINDING_PHONE: emit bound(Channel::Phone, r); break;
    case EMSG_SYS_BINDING_EMAIL: emit bound(Channel::Email, r); break;
    // False marks the message as not handled here; each case above returns true after emitting.
    default: return false;
    }
    return true;
}
