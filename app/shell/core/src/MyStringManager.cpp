/*
 * Sorts an address text by its shape into IPv4, serial, host name or none of these, and remembers
 * which device serial belongs to which IP in the settings store. The lookups return their own
 * argument when nothing is stored.
 */
#include "shell/MyStringManager.h"
#include <QRegularExpression>
#include "shell/SettingsStore.h"

int MyStringManager::getStrType(const QString& text) {
    if (text.size() <= 2) return kNotAddress;
    static const QRegularExpression kIp(QRegularExpression::anchoredPattern(
        QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)")));
    static const QRegularExpression kSn(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{16}")));
    if (kIp.match(text).hasMatch()) return kIPv4;
    if (kSn.match(text).hasMatch()) return kSerial;
    // A "." somewhere between the first and the last character.
    const qsizetype dot = text.indexOf(u'.', 1);
    if (dot > 0 && dot < text.size() - 1) return kHostName;
    return kNotAddress;
}

void MyStringManager::updateDevIP_DevSN(const QString& ip, const QString& sn) {
    SettingsStore& s = SettingsStore::standard();
    // Stored once in each direction, so either lookup is a single read.
    s.setValue(QStringLiteral("IP_DEV_%1").arg(ip), sn);
    s.setValue(QStringLiteral("DEV_IP_%1").arg(sn), ip);
    s.synchronize();
}

QString MyStringManager::getDevSNFromDevIP(const QString& ip) {
    QVariant v = SettingsStore::standard().value(QStringLiteral("IP_DEV_%1").arg(ip));
    return v.isValid() ? v.toString() : ip;
}

QString MyStringManager::getDevIPFromDevSN(const QString& sn) {
    QVariant v = SettingsStore::standard().value(QStringLiteral("DEV_IP_%1").arg(sn));
    return v.isValid() ? v.toString() : sn;
}
