#include "binding/JsonFields.h"
#include <cstdint>
#include <cstring>
#include "shell/BaseViewController.h"

namespace {
void Store(void* record, const JsonField& f, int32_t v) {
    char* at = static_cast<char*>(record) + f.offset;
    if (f.kind == JsonField::Bool) {
        const bool b = v != 0;
        std::memcpy(at, &b, sizeof b);
    } else {
        std::memcpy(at, &v, sizeof v);
    }
}

QJsonValue Load(const void* record, const JsonField& f) {
    const char* at = static_cast<const char*>(record) + f.offset;
    if (f.kind == JsonField::Bool) {
        bool b = false;
        std::memcpy(&b, at, sizeof b);
        return b;
    }
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    if (f.kind == JsonField::Hex) return QString::asprintf("0x%08x", (uint32_t)v);
    return (qint64)v;
}
} // namespace

void JsonFields::readInto(const QJsonObject& o, void* record) const {
    for (const JsonField& f : m_fields) {
        QJsonObject holder = o;
        if (f.group) {
            const QJsonValue g = o.value(QLatin1String(f.group));
            if (!g.isObject()) continue;
            holder = g.toObject();
        }
        Store(record, f, BaseViewController::JsonValueToInt(holder.value(QLatin1String(f.key))));
    }
}

QJsonObject JsonFields::writeFrom(const void* record, QJsonObject o) const {
    for (const JsonField& f : m_fields) {
        if (!f.group) {
            o.insert(QLatin1String(f.key), Load(record, f));
            continue;
        }
        QJsonObject g = o.value(QLatin1String(f.group)).toObject();
        g.insert(QLatin1String(f.key), Load(record, f));
        o.insert(QLatin1String(f.group), g);
    }
    return o;
}
