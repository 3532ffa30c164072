/*
 * Converts addresses between hexadecimal text and dotted decimal, reversing the byte order on the
 * way. transferString also keeps its reordered hex digits in m_current, which stays unchanged when
 * the text cannot be read.
 */
#include "shell/TransferModel.h"
#include "devvalue/Readers.h"
#include <algorithm>
#include <cstdint>

QString TransferModel::transferString(const QString& hex) {
    const QByteArray bytes = hex.toUtf8();
    const devvalue::Reading r = devvalue::AddressText(bytes.constData(), (size_t)bytes.size());
    if (!r.number) return QString();
    const QString digits = QString::asprintf("%08X", (unsigned)r.value);
    // Takes the digit pairs from last to first: 0101A8C0 becomes C0A80101, which reads as
    // 192.168.1.1.
    static const int kOrder[] = {6, 7, 4, 5, 2, 3, 0, 1};
    QString re;
    for (int i : kOrder) re += digits[i];
    m_current = re;
    QStringList parts;
    for (int i = 0; i < 8; i += 2) parts << QString::number(numberWithHexString(re.mid(i, 2)));
    return parts.join(u'.');
}

namespace {
// The leading decimal integer after blanks and a sign, saturated at 32 bits; 0 when there is none.
qint64 LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    qint64 v = 0;
    // The cap sits one above INT32_MAX so that the lowest negative value can still be reached,
    // while a long run of digits cannot overflow v.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min<qint64>(v * 10 + (text[i].unicode() - u'0'), qint64(INT32_MAX) + 1);
    v = negative ? -v : v;
    return std::clamp<qint64>(v, INT32_MIN, INT32_MAX);
}
} // namespace

QStringList TransferModel::reTransfer(const QString& dotted) {
    QStringList out;
    for (const QString& p : dotted.split(u'.')) {
        // A negative part is written as the 32-bit pattern the device's "%x" form would give.
        const quint32 v = quint32(qint32(LeadingInteger(p)));
        QString hex = QString::number(v, 16).toUpper();
        out.prepend(hex.size() < 2 ? QStringLiteral("0") + hex : hex);
    }
    return out;
}

QString TransferModel::numberToString(int value) {
    QString s = QString::number(value, 16);
    return s.size() < 2 ? QStringLiteral("0") + s : s;
}

int TransferModel::numberWithHexString(const QString& text) {
    bool ok = false;
    int v = text.toInt(&ok, 16);
    // Text that is not hexadecimal, or does not fit an int, gives -1.
    return ok ? v : -1;
}
