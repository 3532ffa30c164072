#include "shell/ConfigWrite.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <optional>
#include <QRegularExpression>
#include "shell/BaseViewController.h"
#include "devvalue/Readers.h"

namespace configwrite {

namespace {

// How a device wrote a number, as the screens read it.
enum class Form {
    None,     // no number to the screens
    Number,   // a JSON number or a switch
    Decimal,  // a text the screens read as decimal ("25", "+25", " 25", "12ab")
    Hex,      // a text the screens scan as "0x%x"
};

// The device's value as the screens read a number (devvalue::ScreenValue): its form and the
// number as written; none when the screens read no number from it.
std::optional<long long> ReadNumber(const QJsonValue& v, Form* form = nullptr) {
    long long n = 0;
    Form f = Form::None;
    if (v.isBool()) {
        n = v.toBool() ? 1 : 0;
        f = Form::Number;
    } else if (v.isDouble()) {
        const devvalue::Reading r = devvalue::ScreenNumber(v.toDouble());
        if (r.number) n = r.whole, f = Form::Number;
    } else if (v.isString()) {
        const QByteArray t = v.toString().toUtf8();
        const devvalue::Reading r = devvalue::ScreenText(t.constData(), (size_t)t.size());
        if (r.number) n = r.whole, f = t.startsWith("0x") ? Form::Hex : Form::Decimal;
    }
    if (form) *form = f;
    if (f == Form::None) return std::nullopt;
    return n;
}

// A writer's value as a number: a JSON number with no fraction, a switch, or a whole text of
// decimal digits (a sign before them) or of "0x"/"0X" and hex digits, the forms the screens
// write; a dotted address or any other text is none.
std::optional<long long> WrittenNumber(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) return std::nullopt;
        return (long long)d;
    }
    if (!v.isString()) return std::nullopt;
    static const QRegularExpression kHex(QStringLiteral("^0[xX][0-9a-fA-F]{1,8}$")), kDec(QStringLiteral("^-?[0-9]{1,15}$"));
    const QString t = v.toString();
    if (kHex.match(t).hasMatch()) return (long long)t.mid(2).toULongLong(nullptr, 16);
    if (kDec.match(t).hasMatch()) return t.toLongLong();
    return std::nullopt;
}

// Kept to 32 bits, as the records hold numbers (a mask read as "0xFFFFFFFF" and written as -1
// is the same value).
std::optional<quint32> Bits(const std::optional<long long>& n) {
    if (!n || *n < -2147483648LL || *n > 4294967295LL) return std::nullopt;
    return (quint32)*n;
}

// The number `value` in the form the device wrote `read` in: a JSON number, a decimal text, or
// a "0x" text with at least as many digits (upper case, as this system writes them). A member
// the user changed goes back in the device's form, as every member the user did not touch does.
QJsonValue InReadForm(const QJsonValue& read, const QJsonValue& value) {
    Form readForm = Form::None;
    const std::optional<long long> r = ReadNumber(read, &readForm);
    const std::optional<long long> v = WrittenNumber(value);
    if (!r || !v || read.isBool() || value.isBool()) return value;
    switch (readForm) {
    case Form::Number: return QJsonValue((double)*v);
    case Form::Decimal: return QJsonValue(QString::number(*v));
    case Form::Hex: {
        if (*v < -2147483648LL || *v > 4294967295LL) return value;
        const QString t = read.toString();
        return QJsonValue(t.left(2) + QString::number((quint32)*v, 16).toUpper().rightJustified((int)t.size() - 2, u'0'));
    }
    case Form::None: break;
    }
    return value;
}

} // namespace

bool sameValue(const QJsonValue& read, const QJsonValue& written) {
    if (read == written) return true;
    if (read.isString() != written.isString()) {
        // A text against a number: the same when the screens read the text as that number
        // ("12abc" and "abc" as 12 and 0), so a value nobody changed keeps the device's own text.
        const QJsonValue& text = read.isString() ? read : written;
        const std::optional<quint32> n = Bits(read.isString() ? WrittenNumber(written) : ReadNumber(read));
        return n && (quint32)BaseViewController::JsonValueToInt(text) == *n;
    }
    // Two texts only as numbers both ("0x0000000a" and "10", "+10" and "10"); a number and a
    // switch; a fraction the screens read as its integer and that integer.
    const std::optional<quint32> x = Bits(ReadNumber(read)), y = Bits(WrittenNumber(written));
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
