/*
 * Converts between the dotted addresses a form shows and the "0x" texts a device uses. A row's
 * title is looked up in the title list, and its index picks the field through valueAt, so the list
 * order and that switch must agree. Index 0 is the switch row, which has no address.
 */
#include "network/NetWorkObject.h"
#include "shell/GUI.h"
#include <QRegularExpression>

NetWorkObject::NetWorkObject() {
    for (const char* key : {"auto_get", "IP_Address", "subMask", "GateWay", "DNS", "SpareAddress"})
        m_titleArray << GUI::GUI_TS(key);
}

TransferModel* NetWorkObject::tranModel() {
    if (!m_tranModel) m_tranModel = std::make_shared<TransferModel>();
    return m_tranModel.get();
}

QString* NetWorkObject::valueAt(int titleIndex) {
    switch (titleIndex) {
    case 1: return &IP;
    case 2: return &Submask;
    case 3: return &GateWay;
    case 4: return &DNS;
    case 5: return &preDNS;
    default: return nullptr;
    }
}

QString NetWorkObject::getValueWithTitle(const QString& title) {
    if (m_titleArray.size() < 6) return QStringLiteral("0");
    for (int i = 1; i <= 5; ++i) {
        if (m_titleArray[i] != title) continue;
        const QString& v = *valueAt(i);
        // A text shorter than the "0x" prefix holds no address, so no conversion is tried.
        if (v.size() < 2) return QString();
        return tranModel()->transferString(v);
    }
    return QStringLiteral("0");
}

void NetWorkObject::setConfigKey(const QString& title, const QString& value) {
    // Indexes 1 to 5 are read below, so a shorter title list would be overrun.
    if (m_titleArray.size() < 6) return;
    // A mistyped row is stored as the bare "0x" rather than as digits the device would misread
    // (a part above 255 converts to more than two).
    const QString text =
        QStringLiteral("0x") + (isDottedAddress(value) ? tranModel()->reTransfer(value).join(QString()) : QString());
    for (int i = 1; i <= 5; ++i)
        if (m_titleArray[i] == title) *valueAt(i) = text;
}

bool NetWorkObject::isDottedAddress(const QString& text) {
    static const QRegularExpression part(QStringLiteral("^[0-9]{1,3}$"));
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return false;
    for (const QString& p : parts)
        if (!part.match(p).hasMatch() || p.toInt() > 255) return false;
    return true;
}
