#pragma once
#include <QString>

// Input rules the account screens share (registration, password reset and change, binding).
namespace AccountRules {
// 8 to 32 UTF-16 units, no line break, at least one ASCII letter and one ASCII digit.
bool isValidPassword(const QString& pwd);
// name@host.tld with a top-level part of 2 to 63 letters (whole text).
bool isValidEmail(const QString& text);
// The older registration form's address pattern: a final part of 2 to 6 letters.
bool isValidEmailOldForm(const QString& text);
// Exactly 11 UTF-16 units, whatever they are.
bool isPhoneNumber(const QString& text);
// 4 to 15 characters, each a CJK ideograph (U+4E00..U+9FA5), an ASCII letter, digit or "_".
bool isValidUserName(const QString& text);
// The account of a code request: an e-mail address when it holds "@", else a phone number.
enum class AccountKind { Invalid, Email, Phone };
AccountKind accountKind(const QString& text);
} // namespace AccountRules
