#pragma once
#include <QByteArray>
#include <QRectF>
#include <QString>

// Text measuring and length rules shared by the screens.
namespace TextHelpers {

// Characters, where each one from U+4E00 to U+9FFF counts twice.
int getStringLength(const QString& text);
// (non-zero bytes of the UTF-16 form + 1) / 2.
int countLengthWithString(const QString& text);
// Substring test; false for a null needle.
bool isContainsString(const QString& haystack, const QString& needle);
// Index in the device picture-size list (exact match), or -1.
int getResolutionByName(const QString& name);
// Bounding rectangle of the text in the 25-point system font, no size limit.
QRectF getStringRect(const QString& text);
// HTML character entities (named ones of XML and HTML's common few, "&#..;", "&#x..;")
// replaced by their characters; anything else stays as it is.
QString htmlUnescape(const QString& text);
// The UTF-8 form cut to at most maxBytes bytes on a character boundary.
QByteArray utf8Fit(const QString& text, int maxBytes);

} // namespace TextHelpers
