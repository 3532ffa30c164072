#include "shell/TransferModel.h"
#include "devvalue/Readers.h"

QString TransferModel::transferString(const QString& hex) {
    const QByteArray bytes = hex.toUtf8();
    const devvalue::Reading r = devvalue::AddressText(bytes.constData(), (size_t)bytes.size());
    if (!r.number) return QString();
    const QString digits = QString::asprintf("%08X", (unsigned)r.value);
    static const int kOrder[] = {6, 7, 4, 5, 2, 3, 0, 1};
    QString re;
    for (int i : kOrder) re += digits[i];
    m_current = re;
    QStringList parts;
    for (int i = 0; i < 8; i += 2) parts << QString::number(numberWithHexString(re.mid(i, 2)));
    return parts.join(u'.');
}

QStringList TransferModel::reTransfer(const QString& dotted) {
    QStringList parts = dotted.split(u'.');
    if (parts.size() != 4) return {};
    QStringList out;
    for (const QString& p : parts) {
        bool ok = false;
        int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || v < 0 || v > 255) return {};
        out.prepend(numberToString(v).toUpper());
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
    return ok ? v : -1;
}
