// Device replies to the alarm and record settings: the bytes are read as each alarm
// configuration of a channel (first byte: the channel, wireless support), written back, and
// read as a record configuration.
#include <QByteArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include "alarm/AlarmRecords.h"
#include "record/RecordConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int channel = size ? (data[0] & 0x3f) - 1 : 0;
    const bool wireless = size && (data[0] & 0x40);
    const QByteArray text(reinterpret_cast<const char*>(data) + (size ? 1 : 0), (qsizetype)(size ? size - 1 : 0));
    alarmcfg::AlarmConfigs c;
    const int kind = alarmcfg::Read(text, channel, wireless, c);
    if (kind >= 0) {
        const QByteArray out = alarmcfg::WriteText(c, alarmcfg::Kind(kind));
        // What is written reads back into the same record.
        alarmcfg::AlarmConfigs again;
        const QJsonObject top{{"Name", QJsonDocument::fromJson(text).object().value("Name")},
                              {QJsonDocument::fromJson(text).object().value("Name").toString(), QJsonDocument::fromJson(out).object()}};
        if (alarmcfg::Read(QJsonDocument(top).toJson(), channel, wireless, again) != kind) __builtin_trap();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isObject()) {
        const QJsonObject o = doc.object().value(doc.object().value("Name").toString()).toObject();
        SDK_RECORDCONFIG r;
        recordcfg::Read(o, r);
        (void)QJsonDocument(recordcfg::Write(r, o)).toJson();
    }
    return 0;
}
