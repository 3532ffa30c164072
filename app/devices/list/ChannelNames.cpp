/*
 * Makes the settings key for a device's channel names and turns error codes into display text. The
 * error table is read on the first parseError call and kept; if its file cannot be opened, it
 * stays empty and the fallback text is used.
 */
#include "list/ChannelNames.h"
#include <QFile>
#include <QVariantMap>
#include <cstring>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlistFile.h"

namespace ChannelNames {

QString storeKey(const QString& devId) { return QStringLiteral("SDK_ChannelNames_%1").arg(devId); }

QString parseError(int code) {
    static const QVariantMap table = [] {
        QFile f(AppPaths::resources() + QStringLiteral("/errorPList.plist"));
        if (!f.open(QIODevice::ReadOnly)) return QVariantMap();
        return PlistFile::parse(f.readAll()).toMap();
    }();
    const QString key = QString::number(code);
    const QVariant v = table.value(key);
    // The entry is itself a text key, hence the GUI_TS call. A missing, empty or non-string entry
    // falls through, so such a code -1 ends in "[-1]".
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) return GUI::GUI_TS(v.toString().toUtf8().constData());
    return QStringLiteral("%1[%2]").arg(GUI::GUI_TS("Unknown_Error")).arg(code);
}

} // namespace ChannelNames
