#include "shell/DeviceLoginFields.h"
#include <cstring>
#include "shell/GUI.h"

namespace DeviceLoginFields {

bool fits(const QString& text) { return text.toUtf8().size() <= kBytes; }

QString refusal(const QString& user, const QString& password) {
    if (!fits(user)) return GUI::GUI_TS("Device_User_Too_Long").arg(user.toUtf8().size()).arg(kBytes);
    if (!fits(password)) return GUI::GUI_TS("Device_Password_Too_Long").arg(password.toUtf8().size()).arg(kBytes);
    return QString();
}

bool put(char* field, size_t size, const QString& text) {
    std::memset(field, 0, size);
    const QByteArray b = text.toUtf8();
    if ((size_t)b.size() > size) return false;
    std::memcpy(field, b.constData(), (size_t)b.size());
    return true;
}

QString text(const char* field, size_t size) {
    // Read as every device text is (UTF-8, else GB 18030).
    return GUI::ToNSStr(QByteArray(field, (qsizetype)strnlen(field, size)));
}

} // namespace DeviceLoginFields
