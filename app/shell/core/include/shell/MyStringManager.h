#pragma once
#include <QString>

class MyStringManager {
public:
    enum { kNotAddress = 0, kIPv4 = 1, kHostName = 2, kSerial = 3 };
    // Kind of a text typed as a device address.
    static int getStrType(const QString& text);
    // Stores the address <-> serial number pair both ways.
    static void updateDevIP_DevSN(const QString& ip, const QString& sn);
    static QString getDevSNFromDevIP(const QString& ip);
    static QString getDevIPFromDevSN(const QString& sn);
};
