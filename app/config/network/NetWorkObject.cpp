#include "network/NetWorkObject.h"
#include "shell/GUI.h"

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
        if (v.size() < 2) return QString();
        return tranModel()->transferString(v);
    }
    return QStringLiteral("0");
}

void NetWorkObject::setConfigKey(const QString& title, const QString& value) {
    if (m_titleArray.size() < 6) return;
    // The converter gives no parts for anything but four parts of 0..255, so a mistyped row
    // is stored as the bare "0x" rather than as digits the device would misread.
    const QString text = QStringLiteral("0x") + tranModel()->reTransfer(value).join(QString());
    for (int i = 1; i <= 5; ++i)
        if (m_titleArray[i] == title) *valueAt(i) = text;
}
