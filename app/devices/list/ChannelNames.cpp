#include "list/ChannelNames.h"
#include <QFile>
#include <QVariantMap>
#include <cstring>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlistFile.h"

namespace ChannelNames {

QStringList parse(const void* data, size_t dataLen, int count) {
    QStringList out;
    if (!data || count <= 0) return out;
    const size_t fit = dataLen / (size_t)kEntryBytes;
    const size_t n = std::min<size_t>({(size_t)count, (size_t)kMaxEntries, fit});
    const char* base = static_cast<const char*>(data);
    for (size_t i = 0; i < n; ++i) {
        const char* e = base + i * (size_t)kEntryBytes;
        out.append(GUI::ToNSStr(QByteArray(e, (qsizetype)strnlen(e, (size_t)kEntryBytes))));
    }
    return out;
}

QString storeKey(const QString& devId) { return QStringLiteral("SDK_ChannelNames_%1").arg(devId); }

QString parseError(int code) {
    static const QVariantMap table = [] {
        QFile f(AppPaths::resources() + QStringLiteral("/errorPList.plist"));
        if (!f.open(QIODevice::ReadOnly)) return QVariantMap();
        return PlistFile::parse(f.readAll()).toMap();
    }();
    const QString key = QString::number(code);
    if (table.contains(key)) return GUI::GUI_TS(table.value(key).toString().toUtf8().constData());
    return QStringLiteral("%1[%2]").arg(GUI::GUI_TS("Unknown_Error")).arg(code);
}

} // namespace ChannelNames
