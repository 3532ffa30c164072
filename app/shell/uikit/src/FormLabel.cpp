/*
 * Ends form captions with one colon that suits their script, joins them to values and sets a
 * widget's font size.
 */
#include "shell/FormLabel.h"
#include <QRegularExpression>
#include <QWidget>
#include "shell/Points.h"

namespace FormLabel {

namespace {
constexpr QChar kWideColon(0xFF1A);

bool IsWide(const QString& words) {
    static const QRegularExpression wide(QStringLiteral("[\\x{3000}-\\x{9FFF}]"));
    return words.contains(wide);
}
} // namespace

QString text(const QString& words) {
    if (words.isEmpty() || words.endsWith(kWideColon)) return words;
    // A narrow colon after wide text is swapped, not doubled: "名称:" becomes "名称：", while "Name:"
    // stays.
    if (words.endsWith(u':')) return IsWide(words) ? words.chopped(1) + kWideColon : words;
    return words + (IsWide(words) ? kWideColon : QChar(u':'));
}

QString withValue(const QString& words, const QString& value) {
    const QString t = text(words);
    // The wide colon brings its own blank space, so just the narrow one gets a space after it.
    return t.endsWith(u':') ? t + u' ' + value : t + value;
}

void setPoints(QWidget* w, double points) {
    QFont f = w->font();
    f.setPixelSize(Points::pt(points));
    w->setFont(f);
}

} // namespace FormLabel
