#include "account/AccountRules.h"
#include <QRegularExpression>

namespace AccountRules {
namespace {

bool WholeMatch(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

} // namespace

// A letter and a digit: the shared pattern's digit class also took "D" and "/", so
// "ABCDEFGH" passed for a password with a digit, against the rule's own words.
bool isValidPassword(const QString& pwd) {
    if (pwd.size() < 8 || pwd.size() > 32) return false;
    bool letter = false, digit = false;
    for (QChar c : pwd) {
        const ushort u = c.unicode();
        // What "." of the pattern does not take.
        if (u == '\n' || u == '\r' || u == 0x85 || u == 0x2028 || u == 0x2029) return false;
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) letter = true;
        else if (u >= '0' && u <= '9') digit = true;
    }
    return letter && digit;
}

// The address's ending may be up to 63 letters: endings such as ".online" or ".email" are
// addresses people have, and a limit of four would refuse their registration.
bool isValidEmail(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("\\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,63}\\z"));
    return WholeMatch(re, text);
}

bool isValidEmailOldForm(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("\\A\\b([a-zA-Z0-9%_.+\\-]+)@([a-zA-Z0-9.\\-]+?\\.[a-zA-Z]{2,6})\\b\\z"));
    return WholeMatch(re, text);
}

// The length alone: the server judges the characters.
bool isPhoneNumber(const QString& text) { return text.size() == 11; }

bool isValidUserName(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\A(?:[\\x{4E00}-\\x{9FA5}]|[a-zA-Z0-9_]){4,15}\\z"));
    return WholeMatch(re, text);
}

AccountKind accountKind(const QString& text) {
    if (text.contains(QLatin1Char('@'))) return isValidEmail(text) ? AccountKind::Email : AccountKind::Invalid;
    return isPhoneNumber(text) ? AccountKind::Phone : AccountKind::Invalid;
}

} // namespace AccountRules
