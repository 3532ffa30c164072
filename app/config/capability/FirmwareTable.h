#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The firmware builds whose information frames must not start the app-side fisheye
// correction: rows of a hardware-name prefix and build-date prefixes ("yyyy-MM-dd"). The
// rows come from configuration when it names any: the file named by TESK_FIRMWARE_TABLE,
// else "<Caches>/Configs/firmware_table.txt", with lines "<hardware prefix>=<date>[,<date>...]"
// ("#" starts a comment); else the four built-in rows. Tests set them directly.
class FirmwareTable {
public:
    struct Row {
        QString hardWarePrefix;
        QStringList buildDates;
        bool operator==(const Row&) const = default;
    };
    static QList<Row> rows();
    // Replaces the rows until reset, which reads the file again.
    static void setRows(const QList<Row>& rows);
    static void reset();
    static QList<Row> parse(const QString& text);
    static QList<Row> builtIn();
};
