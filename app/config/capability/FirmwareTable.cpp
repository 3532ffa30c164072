#include "capability/FirmwareTable.h"
#include <QFile>
#include <optional>
#include "shell/Config.h"

namespace {
// The listed builds when the configuration names none.
QList<FirmwareTable::Row> BuiltIn() {
    return {{QStringLiteral("FECAM360_70L10R"), {QStringLiteral("2017-03-01"), QStringLiteral("2017-03-20"), QStringLiteral("2017-04-11")}},
            {QStringLiteral("FECAM180_50L20R"), {QStringLiteral("2017-05-08")}},
            {QStringLiteral("PANOCAM_60H10L"), {QStringLiteral("2017-06-15")}},
            {QStringLiteral("WIDECAM_30X20S"), {QStringLiteral("2017-07-02")}}};
}

std::optional<QList<FirmwareTable::Row>>& Injected() {
    static std::optional<QList<FirmwareTable::Row>> rows;
    return rows;
}
} // namespace

QList<FirmwareTable::Row> FirmwareTable::parse(const QString& text) {
    QList<Row> out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const int eq = (int)line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        Row r;
        r.hardWarePrefix = line.left(eq).trimmed();
        for (const QString& d : line.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty()) r.buildDates << d.trimmed();
        if (!r.buildDates.isEmpty()) out << r;
    }
    return out;
}

QList<FirmwareTable::Row> FirmwareTable::rows() {
    if (Injected()) return *Injected();
    const QByteArray env = qgetenv("TESK_FIRMWARE_TABLE");
    QFile f(env.isEmpty() ? Config::configFilePath() + QStringLiteral("firmware_table.txt") : QString::fromLocal8Bit(env));
    if (!f.open(QIODevice::ReadOnly)) return BuiltIn();
    const QList<Row> rows = parse(QString::fromUtf8(f.readAll()));
    return rows.isEmpty() ? BuiltIn() : rows;
}

void FirmwareTable::setRows(const QList<Row>& rows) { Injected() = rows; }

void FirmwareTable::reset() { Injected().reset(); }

QList<FirmwareTable::Row> FirmwareTable::builtIn() { return BuiltIn(); }
