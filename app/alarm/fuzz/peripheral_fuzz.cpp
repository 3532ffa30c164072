// Peripheral list replies and command replies from a device: parsed, and every entry's id and
// name put into a command body, which must stay one JSON object with the values intact.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include "alarm/PeripheralCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), (qsizetype)size);
    (void)peripheral::ReplyRet(text);
    for (const peripheral::Entry& e : peripheral::ParseList(text)) {
        (void)peripheral::KindByDeviceName(e.type);
        (void)peripheral::CheckName(e.name);
        const QByteArray body = peripheral::Body(QStringLiteral("ChangeDevName"), e.id, e.name);
        const QJsonObject o = QJsonDocument::fromJson(body).object().value(QLatin1String("OPConsumerProCmd")).toObject();
        if (o.value(QLatin1String("Arg1")).toString() != e.id || o.value(QLatin1String("Arg2")).toString() != e.name) __builtin_trap();
    }
    return 0;
}
