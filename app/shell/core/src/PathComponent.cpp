/*
 * Turns a name into one path component and joins relative paths so that the result stays below a
 * root.
 */
#include "shell/PathComponent.h"
#include <QDir>

namespace PathComponent {

QString encode(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        QChar c = name[i];
        ushort u = c.unicode();
        // Escaping "%" as well keeps an encoded name distinct from a literal one: "a/b" becomes
        // "a%2Fb", "a%2Fb" becomes "a%252Fb", and ".." becomes "%2E.".
        if (c == u'/' || c == u'\\' || c == u'%' || u < 0x20 || u == 0x7F || (i == 0 && c == u'.'))
            out += QStringLiteral("%%1").arg(u, 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString joinUnder(const QString& root, const QString& relative) {
    if (root.isEmpty() || relative.isEmpty()) return QString();
    const QString base = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The slash at the end of the prefix matters: under "/a/b", "../bc" cleans to "/a/bc" and is
    // refused.
    if (!joined.startsWith(prefix) || joined.size() == prefix.size()) return QString();
    return joined;
}

} // namespace PathComponent
