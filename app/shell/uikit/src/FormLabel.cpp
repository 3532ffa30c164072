#include "shell/FormLabel.h"
#include <QRegularExpression>

namespace FormLabel {

QString text(const QString& words) {
    if (words.isEmpty() || words.endsWith(u':') || words.endsWith(QChar(0xFF1A))) return words;
    static const QRegularExpression wide(QStringLiteral("[\\x{3000}-\\x{9FFF}]"));
    return words + (words.contains(wide) ? QChar(0xFF1A) : QChar(u':'));
}

} // namespace FormLabel
