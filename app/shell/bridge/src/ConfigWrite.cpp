#include "shell/ConfigWrite.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>
#include "shell/BaseViewController.h"

namespace configwrite {

namespace {

// A value as a device's number: a JSON number with no fraction, a switch, a text that is
// "0x" and one to eight hexadecimal digits, or a decimal integer text. Kept to 32 bits, as the
// records hold them (a mask read as "0xFFFFFFFF" and written as -1 is the same value).
std::optional<quint32> AsNumber(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? 1u : 0u;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0) return std::nullopt;
        return (quint32)(qint64)d;
    }
    if (!v.isString()) return std::nullopt;
    const QString s = v.toString();
    bool ok = false;
    if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) {
        if (s.size() < 3 || s.size() > 10) return std::nullopt;
        const quint32 n = s.mid(2).toUInt(&ok, 16);
        return ok ? std::optional<quint32>(n) : std::nullopt;
    }
    const qint64 n = s.toLongLong(&ok, 10);
    if (!ok || n < -2147483648LL || n > 4294967295LL) return std::nullopt;
    return (quint32)n;
}

} // namespace

bool sameValue(const QJsonValue& a, const QJsonValue& b) {
    if (a == b) return true;
    if (a.isString() != b.isString()) {
        // The device's text against a screen's number: the same when the screens read the text
        // as that number ("12abc" and "abc" as 12 and 0), so a value nobody changed keeps the
        // device's own text.
        const QJsonValue& text = a.isString() ? a : b;
        const std::optional<quint32> n = AsNumber(a.isString() ? b : a);
        return n && (quint32)BaseViewController::JsonValueToInt(text) == *n;
    }
    // Two texts only as numbers both ("0x0000000a" and "10"); a number and a switch.
    const std::optional<quint32> x = AsNumber(a), y = AsNumber(b);
    return x && y && *x == *y;
}

QJsonValue onto(const QJsonValue& read, const QJsonValue& written) {
    if (read.isObject() && written.isObject()) {
        QJsonObject out = read.toObject();
        const QJsonObject w = written.toObject();
        for (auto it = out.begin(); it != out.end(); ++it) {
            const auto at = w.constFind(it.key());
            if (at != w.constEnd()) *it = onto(*it, *at);
        }
        return out;
    }
    if (read.isArray() && written.isArray()) {
        QJsonArray out = read.toArray();
        const QJsonArray w = written.toArray();
        for (qsizetype i = 0; i < out.size() && i < w.size(); ++i) out[i] = onto(out.at(i), w.at(i));
        return out;
    }
    // A member the device sent as null, or a value of another kind than the device's, has no
    // place for the screen's value.
    if (read.isObject() || read.isArray() || written.isObject() || written.isArray() || read.isNull() || read.isUndefined())
        return read;
    return sameValue(read, written) ? read : written;
}

Write over(const QJsonValue& read, const QString& name, const QByteArray& written) {
    Write w;
    if (read.isUndefined() || (!read.isObject() && !read.isArray())) return w;
    const QJsonDocument doc = QJsonDocument::fromJson(written);
    if (doc.isNull()) {
        w.kind = Write::NotJson;
        return w;
    }
    QJsonObject around;
    QString member;
    QJsonValue record = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QString n = o.value(QLatin1String("Name")).toString();
        if (!n.isEmpty() && (n == name || n.startsWith(name + QLatin1String(".["))) && o.contains(n)) {
            around = o;
            member = n;
            record = o.value(n);
        }
    }
    w.record = onto(read, record);
    if (w.record == read) {
        w.kind = Write::NoChange;
        return w;
    }
    QJsonValue out = w.record;
    if (!member.isEmpty()) {
        around.insert(member, w.record);
        out = around;
    }
    const QJsonDocument::JsonFormat format = written.contains('\n') ? QJsonDocument::Indented : QJsonDocument::Compact;
    w.text = (out.isObject() ? QJsonDocument(out.toObject()) : QJsonDocument(out.toArray())).toJson(format);
    w.kind = Write::Send;
    return w;
}

} // namespace configwrite
