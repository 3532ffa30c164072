/*
 * Converts one stream's recording settings between the device's JSON object and SDK_RECORDCONFIG.
 * Read fills the record, and Write lays the record over the object that was received, so members
 * this code does not handle survive a save. Callers therefore keep the received object beside the
 * record and pass both to Write.
 */
#include "record/RecordConfig.h"
#include <QJsonArray>
#include "shell/BaseViewController.h"

namespace recordcfg {

namespace {
const char* const kModes[3] = {"Close", "Manual", "Redundancy"};
int32_t Int(const QJsonValue& v) { return BaseViewController::JsonValueToInt(v); }
} // namespace

// An out-of-range mode falls back to "Close", so the table is never read past its end.
const char* ModeName(int mode) { return mode >= 0 && mode < 3 ? kModes[mode] : kModes[0]; }

int ModeValue(const QString& name) {
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(kModes[i])) return i;
    return 0;
}

void Read(const QJsonObject& o, SDK_RECORDCONFIG& r) {
    r.iPreRecord = Int(o.value(QLatin1String("PreRecord")));
    r.iPacketLength = Int(o.value(QLatin1String("PacketLength")));
    r.bRedundancy = Int(o.value(QLatin1String("Redundancy"))) != 0;
    r.bSnapShot = false;
    // A missing or non-text mode becomes an empty name and so mode 0.
    r.iRecordMode = ModeValue(o.value(QLatin1String("RecordMode")).toString());
    alarmcfg::ReadWorksheet(o.value(QLatin1String("TimeSection")), r.wcWorkSheet);
    const QJsonValue mask = o.value(QLatin1String("Mask"));
    if (mask.isArray()) {
        const QJsonArray days = mask.toArray();
        // Both bounds are checked: surplus days or sections are ignored, and short arrays leave
        // the remaining masks as they were.
        for (int d = 0; d < kScheduleDays && d < days.size(); ++d) {
            const QJsonArray secs = days.at(d).toArray();
            for (int s = 0; s < kScheduleSections && s < secs.size(); ++s) r.typeMask[d][s] = (uint32_t)Int(secs.at(s));
        }
    }
}

QJsonObject Write(const SDK_RECORDCONFIG& r, const QJsonObject& received, bool keepUnknownMode) {
    QJsonObject o = received;
    o.insert(QStringLiteral("PreRecord"), (qint64)r.iPreRecord);
    o.insert(QStringLiteral("PacketLength"), (qint64)r.iPacketLength);
    o.insert(QStringLiteral("Redundancy"), r.bRedundancy);
    const QJsonValue oldMode = received.value(QLatin1String("RecordMode"));
    // Mode 0 stands for "Close" and for unknown names alike, so the text itself is compared too. A
    // received "Other" gives 0 without being "Close" and counts as unknown.
    const bool unknown = oldMode.isString() && ModeValue(oldMode.toString()) == 0 && oldMode.toString() != QLatin1String("Close");
    // A mode this client cannot name (schedule-driven recording of newer firmware) is not
    // turned into "Close" by a save that did not choose a mode.
    if (!(keepUnknownMode && unknown && r.iRecordMode == 0)) o.insert(QStringLiteral("RecordMode"), QLatin1String(ModeName(r.iRecordMode)));
    o.insert(QStringLiteral("TimeSection"), alarmcfg::WriteWorksheet(r.wcWorkSheet, received.value(QLatin1String("TimeSection"))));
    // A missing mask starts as an empty array and is padded, because the indexed assignments below
    // need existing elements. Entries beyond the schedule's size stay as received.
    QJsonArray days = received.value(QLatin1String("Mask")).toArray();
    while (days.size() < kScheduleDays) days.append(QJsonArray());
    for (int d = 0; d < kScheduleDays; ++d) {
        QJsonArray secs = days.at(d).toArray();
        while (secs.size() < kScheduleSections) secs.append(QJsonValue());
        for (int s = 0; s < kScheduleSections; ++s) secs[s] = alarmcfg::Hex8(r.typeMask[d][s]);
        days[d] = secs;
    }
    o.insert(QStringLiteral("Mask"), days);
    return o;
}

} // namespace recordcfg
