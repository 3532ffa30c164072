#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include "shell/TransferModel.h"

// The values behind the address rows of a device's network forms, kept as device address
// texts ("0x" + eight hex digits, lowest byte first), with the six row titles in the user's
// language. Rows are found by their shown title.
class NetWorkObject {
public:
    NetWorkObject();

    // The dotted value of the row with that title; "0" for the switch row, an unknown title
    // or fewer than six titles; a null text when the value cannot be shown dotted.
    QString getValueWithTitle(const QString& title);
    // Stores a dotted text for every address row whose title equals title; a text that is not
    // an address (isDottedAddress) is stored as the bare "0x".
    void setConfigKey(const QString& title, const QString& value);
    // Four parts of one to three decimal digits, each 0..255.
    static bool isDottedAddress(const QString& text);

    TransferModel* tranModel();
    void setTranModel(std::shared_ptr<TransferModel> m) { m_tranModel = std::move(m); }

    const QStringList& titleArray() const { return m_titleArray; }
    void setTitleArray(const QStringList& titles) { m_titleArray = titles; }

    bool automatic = false;
    QString IP;
    QString Submask;
    QString GateWay;
    QString DNS;
    QString preDNS;

private:
    QString* valueAt(int titleIndex);
    QStringList m_titleArray;
    std::shared_ptr<TransferModel> m_tranModel;
};
