#pragma once
#include <QString>
#include <cstddef>

// The user name and password of a device record (`loginName`, `loginPsw`): 16 bytes each,
// UTF-8, and a value of 16 bytes fills its field without a NUL. Every place where a user or
// password enters a record (the add forms, the search list's rows, the edit form, the
// access-point login, the command line) takes it whole or refuses it with these words; a value
// is never cut, since a cut password logs in with another password.
namespace DeviceLoginFields {

inline constexpr int kBytes = 16;

// Whether the text's UTF-8 form fits a 16-byte field whole: at most 16 bytes and no NUL
// character (a NUL ends the field's text, so what follows it would be lost).
bool fits(const QString& text);
// The key of the words why the user name or the password is not taken (the user's first),
// or null when both fit.
const char* refusalKey(const QString& user, const QString& password);
// The words why the user name or the password is not taken (the first that does not fit, in
// the user's language, with its length in bytes); empty when both fit.
QString refusal(const QString& user, const QString& password);
// The same words for the SDK's refusal of a login its record could not hold (a cloud list's
// user or password longer than the field: EE_USER_TOO_LONG, EE_PASSWORD_TOO_LONG), whose
// length is only known to pass the field's; empty for any other code.
QString refusalOf(int code);
// The text into its field, zero-filled after it; false (field all zeros) when it does not fit.
bool put(char* field, size_t size, const QString& text);
// The text of a field: up to its first NUL, or all its bytes when it has none.
QString text(const char* field, size_t size);

} // namespace DeviceLoginFields
