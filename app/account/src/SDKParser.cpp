/*
 * Turns an SDK error code into words for the user by way of a table in the app's resources.
 */
#include "account/SDKParser.h"
#include <QVariantMap>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/PlistFile.h"

QString SDKParser::tablePath() { return AppPaths::resources() + QStringLiteral("/errorPList.plist"); }

QString SDKParser::parseError(int code) {
    const QString key = QString::asprintf("%d", code);
    // Read anew each time: the table is small and failures are rare.
    const QVariantMap table = PlistFile::readMap(tablePath());
    const QVariant value = table.value(key);
    // A missing, non-text or empty entry falls through: code -5 then gives the unknown-error words
    // and "[-5]".
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return GUI::GUI_TS(value.toString().toUtf8().constData());
    return QStringLiteral("%1[%2]").arg(GUI::GUI_TS("Unknown_Error")).arg(code);
}
