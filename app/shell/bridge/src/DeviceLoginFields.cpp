/*
 * Checks, words and stores the user name and password for fixed-size device record fields. Limits
 * count UTF-8 bytes, not characters, and an embedded NUL is refused because reading stops there.
 */
#include "shell/DeviceLoginFields.h"
#include <cstring>
#include "TeskSDK/TeskRecords.h"
#include "shell/GUI.h"

namespace DeviceLoginFields {

namespace {
bool hasNul(const QString& text) { return text.contains(QChar(0)); }
} // namespace

bool fits(const QString& text) { return !hasNul(text) && text.toUtf8().size() <= kBytes; }

// The user is checked before the password; refusal relies on that order to pick the text it
// measures.
const char* refusalKey(const QString& user, const QString& password) {
    if (hasNul(user)) return "Device_User_Has_Nul";
    if (!fits(user)) return "Device_User_Too_Long";
    if (hasNul(password)) return "Device_Password_Has_Nul";
    if (!fits(password)) return "Device_Password_Too_Long";
    return nullptr;
}

QString refusal(const QString& user, const QString& password) {
    const char* key = refusalKey(user, password);
    if (!key) return QString();
    const QString& which = fits(user) ? password : user;
    if (hasNul(which)) return GUI::GUI_TS(key);
    return GUI::GUI_TS(key).arg(which.toUtf8().size()).arg(kBytes);
}

QString refusalOf(int code) {
    const char* key = code == EE_USER_TOO_LONG ? "Device_User_Too_Long"
                      : code == EE_PASSWORD_TOO_LONG ? "Device_Password_Too_Long"
                                                     : nullptr;
    // An SDK code does not tell the actual length, so the message shows ">" and the limit in its
    // place.
    return key ? GUI::GUI_TS(key).arg(QStringLiteral(">%1").arg(kBytes)).arg(kBytes) : QString();
}

// A text of exactly size bytes is accepted and leaves no NUL, so read it back with text(). On
// refusal the field stays zeroed.
bool put(char* field, size_t size, const QString& text) {
    std::memset(field, 0, size);
    const QByteArray b = text.toUtf8();
    if ((size_t)b.size() > size || b.contains('\0')) return false;
    std::memcpy(field, b.constData(), (size_t)b.size());
    return true;
}

QString text(const char* field, size_t size) {
    // Read as every device text is (UTF-8, else GB 18030).
    return GUI::ToNSStr(QByteArray(field, (qsizetype)strnlen(field, size)));
}

} // namespace DeviceLoginFields
