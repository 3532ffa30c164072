#pragma once
#include <QString>

// The words before a value on a form: every form label ends in a colon, a full-width one after
// Chinese or Japanese text (the text tables give some keys with one and some without).
namespace FormLabel {

QString text(const QString& words);

} // namespace FormLabel
