#pragma once
#include <QString>
#include "shell/TypeScale.h"

class QWidget;

// The words before a value on a form: every form label ends in a colon, a full-width one after
// Chinese or Japanese text (the text tables give some keys with one and some without, and some
// Chinese ones with an ASCII colon).
namespace FormLabel {

QString text(const QString& words);

// The words and their value on one line, the value after the colon's blank: "Pre-record: 5s",
// "预录：5秒" (a full-width colon carries its own room).
QString withValue(const QString& words, const QString& value);

// One type on every configuration form: the words before a value, and the value itself
// (a read-only text, a field or a drop-down's choice), in points.
inline constexpr double kTitlePoints = TypeScale::points(TypeScale::Role::Body);
inline constexpr double kValuePoints = TypeScale::points(TypeScale::Role::Value);

// Sets `w`'s font to `points` (kept family, weight and the rest).
void setPoints(QWidget* w, double points);

} // namespace FormLabel
