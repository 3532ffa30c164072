#include "shell/AppPaths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <sys/statvfs.h>
#include <unistd.h>
#include "shell/PlistFile.h"

namespace AppPaths {

namespace {
QString g_base;
QString g_resources;

// Whether files may be made in an existing folder (permissions, read-only storage). A full disk
// is no fault of the folder: each thing kept there then says "no space left" on its own.
bool MayWriteIn(const QString& dir) {
    const QByteArray p = QFile::encodeName(dir);
    if (::access(p.constData(), W_OK | X_OK) != 0) return false;
    struct statvfs fs;
    return !(::statvfs(p.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY));
}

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

BaseState checkBase() {
    const QString b = base();
    const QFileInfo info(b);
    if (info.exists() && !info.isDir()) return BaseState::NotAFolder;
    if (!QDir().mkpath(b)) {
        // A file in the way further up counts as the same fault.
        for (QFileInfo up(b); !up.filePath().isEmpty() && up.filePath() != up.path(); up = QFileInfo(up.path()))
            if (up.exists())
                return !up.isDir() ? BaseState::NotAFolder
                                   : MayWriteIn(up.filePath()) ? BaseState::Usable : BaseState::NotWritable;
        return BaseState::NotWritable;
    }
    QTemporaryFile probe(b + QStringLiteral("/.write-check-XXXXXX"));
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return MayWriteIn(b) ? BaseState::Usable : BaseState::NotWritable;
    return BaseState::Usable;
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
    return QStringLiteral(":/shell-resources");
}
void setResources(const QString& folder) { g_resources = folder; }

QString realFile(const QString& resourcePath) {
    if (!resourcePath.startsWith(u':')) return resourcePath;
    QFile in(resourcePath);
    if (!in.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = in.readAll();
    // The path under the resources' root, kept: "lang/en.txt" -> <folder>/lang/en.txt.
    const QString rel = QDir(resources()).relativeFilePath(resourcePath);
    if (rel.startsWith(QStringLiteral(".."))) return QString();
    // A folder of the process's own (mode 0700, removed at exit): nothing is left behind in the
    // data folder, and a stale copy cannot be met.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tesk-resources-XXXXXX"));
    if (!folder.isValid()) return QString();
    const QString out = folder.path() + u'/' + rel;
    QFile old(out);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return out;
    old.close();
    PlistFile::MakePath(QFileInfo(out).absolutePath());
    QSaveFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) return QString();
    return out;
}

} // namespace AppPaths
