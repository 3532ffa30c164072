#include "shell/ConfigWrite.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>
#include "shell/BaseViewController.h"
#include "jfield/DevNumber.h"

namespace configwrite {

namespace {

// A value as a device's number: a JSON number with no fraction, a switch, or a text in a form
// devices write numbers in (jfield/DevNumber.h), with its form and its whole value.
std::optional<long long> Number(const QJsonValue& v, devnumber::Form* form = nullptr) {
    long long n = 0;
    devnumber::Form f = devnumber::Form::None;
    if (v.isBool()) {
        n = v.toBool() ? 1 : 0;
        f = devnumber::Form::Number;
    } else if (v.isDouble()) {
        if (devnumber::FromDouble(v.toDouble(), &n)) f = devnumber::Form::Number;
    } else if (v.isString()) {
        const QByteArray t = v.toString().toUtf8();
        f = devnumber::FromText(t.constData(), (size_t)t.size(), &n);
    }
    if (form) *form = f;
    if (f == devnumber::Form::None) return std::nullopt;
    return n;
}

// The same kept to 32 bits, as the records hold them (a mask read as "0xFFFFFFFF" and written
// as -1 is the same value).
std::optional<quint32> AsNumber(const QJsonValue& v) {
    const std::optional<long long> n = Number(v);
    if (!n || *n < -2147483648LL || *n > 4294967295LL) return std::nullopt;
    return (quint32)*n;
}

// The number `value` in the form the device wrote `read` in: a JSON number, a decimal text, or
// a "0x" text with at least as many digits (upper case, as this system writes them). A member
// the user changed goes back in the device's form, as every member the user did not touch does.
QJsonValue InReadForm(const QJsonValue& read, const QJsonValue& value) {
    devnumber::Form readForm = devnumber::Form::None;
    const std::optional<long long> r = Number(read, &readForm);
    const std::optional<long long> v = Number(value);
    if (!r || !v || read.isBool() || value.isBool()) return value;
    switch (readForm) {
    case devnumber::Form::Number: return QJsonValue((double)*v);
    case devnumber::Form::Decimal: return QJsonValue(QString::number(*v));
    case devnumber::Form::Hex: {
        if (*v < -2147483648LL || *v > 4294967295LL) return value;
        const QString t = read.toString();
        return QJsonValue(t.left(2) + QString::number((quint32)*v, 16).toUpper().rightJustified((int)t.size() - 2, u'0'));
    }
    case devnumber::Form::None: break;
    }
    return value;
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
    return sameValue(read, written) ? read : InReadForm(read, written);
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
