#pragma once
#include <QByteArray>
#include <QString>

// Texts by key and C texts of the SDK's records, for code below the screens (GUI's GUI_TS and
// ToNSStr forward here).
namespace Texts {
// The loaded text table's text, else the English one, else the key itself: a missing or
// incomplete table shows English, never a raw key.
QString text(const char* key);
// As text(key), with dflt instead of the key when neither table has it.
QString text(const char* key, const char* dflt);
// UTF-8; else GB 18030; else empty. Null gives empty.
QString fromC(const char* text);
QString fromC(const QByteArray& bytes);
// Converts between encodings with the C library (iconv names); false on any invalid sequence.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray* out);
} // namespace Texts
