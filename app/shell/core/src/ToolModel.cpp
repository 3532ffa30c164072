/*
 * Finds the text for an error code in a property-list file among the resources. Every failure,
 * from a refused name to an unknown code, gives an empty byte array, so callers cannot tell them
 * apart.
 */
#include "shell/ToolModel.h"
#include <QFile>
#include <QVariantMap>
#include "shell/AppPaths.h"
#include "shell/PlistFile.h"

ToolModel& ToolModel::shareToolModel() {
    static ToolModel m;
    return m;
}

namespace {
// Separators and dot names are refused so that the joined path names an entry directly in the
// resources folder.
bool PlainName(const QString& s) {
    return !s.isEmpty() && !s.contains(u'/') && !s.contains(u'\\') && s != QLatin1String("..") && s != QLatin1String(".");
}
} // namespace

QByteArray ToolModel::parseErrorWithFileName(const QString& fileName, const QString& fileType, int code) const {
    if (!PlainName(fileName) || (!fileType.isEmpty() && !PlainName(fileType))) return QByteArray();
    QString path = AppPaths::resources() + u'/' + fileName;
    if (!fileType.isEmpty()) path += u'.' + fileType;
    QFile f(path);
    // Resource files are small; a large one is not an error list.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (4 << 20)) return QByteArray();
    const QVariant root = PlistFile::parse(f.readAll());
    if (root.typeId() != QMetaType::QVariantMap) return QByteArray();
    const QVariantMap map = root.toMap();
    // The list is keyed by the code's decimal text, so code -5 is looked up as "-5".
    const auto it = map.constFind(QString::number(code));
    if (it == map.constEnd()) return QByteArray();
    return it->toString().toUtf8();
}
