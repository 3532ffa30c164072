#pragma once
#include <QString>
#include <QStringList>

// Converts between a device's "0x" + eight-hex-digit IPv4 form (bytes lowest first) and
// dotted text.
class TransferModel {
public:
    // Dotted text of the hexadecimal digits after the first two characters, the first eight of
    // them (devvalue::AddressText: fewer are a number with leading zeros, "0xFFFFFF" is
    // 255.255.255.0); a null text when there is no digit there (two characters or less among
    // them).
    QString transferString(const QString& hex);
    // One upper-case hex text of at least two digits per "."-separated part, last part first:
    // each part's leading integer (0 when it has none), so a part above 255 gives more digits.
    // Callers that write a device address check the dotted form first.
    QStringList reTransfer(const QString& dotted);

    QString currentString() const { return m_current; }
    static QString numberToString(int value); // lower-case hex, two digits at least
    static int numberWithHexString(const QString& text); // -1 when not hex

private:
    QString m_current;
};
