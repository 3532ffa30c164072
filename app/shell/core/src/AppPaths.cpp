#include "shell/AppPaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include "shell/PlistFile.h"

namespace AppPaths {

namespace {
QString g_base;
QString g_resources;

QString Root(const QString& sub) {
    QString p = base() + sub;
    PlistFile::MakePath(p);
    return p;
}
} // namespace

QString base() {
    if (!g_base.isEmpty()) return g_base;
    QByteArray env = qgetenv("TESK_SHELL_HOME");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.local/share/tesk-shell");
}

void setBase(const QString& folder) { g_base = folder; }
QString documents() { return Root(QStringLiteral("/Documents")); }
QString caches() { return Root(QStringLiteral("/Library/Caches")); }
QString library() { return Root(QStringLiteral("/Library")); }

QString keys() {
    QString p;
    if (!g_base.isEmpty() || !qgetenv("TESK_SHELL_HOME").isEmpty()) {
        p = base() + QStringLiteral("/Keys");
    } else {
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        p = (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg)) +
            QStringLiteral("/tesk-shell");
    }
    PlistFile::MakePath(p);
    return p;
}

QString resources() {
    if (!g_resources.isEmpty()) return g_resources;
    QByteArray env = qgetenv("TESK_SHELL_RESOURCES");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    // An installed program (cmake --install) has them beside it; a built one reads the tree's.
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tesk/shell-resources");
        if (QFileInfo(installed + QStringLiteral("/errorPList.plist")).exists()) return QDir::cleanPath(installed);
    }
    return QStringLiteral(XS_SHELL_RESOURCES);
}
void setResources(const QString& folder) { g_resources = folder; }

} // namespace AppPaths
