#pragma once
#include <QString>
#include "shell/TeskMsgListener.h"

// Reads a device's "SystemInfo" once and stores whether it runs one of the firmware builds
// whose lens-correction marker is not honoured ("0" listed, "1" any other). Made at each live
// start of a play window; a stored verdict means no request.
class SystemInfoReader : public TeskMsgListener {
    Q_OBJECT
public:
    void setDeviceMac(const QString& id) { m_deviceMac = id; }
    QString deviceMac() const { return m_deviceMac; }
    void getSystemInfo();
    // Applies the firmware table, stores the verdict for the device and returns it.
    bool checkHardWare(const QString& hardWare, const QString& buildTime);
    void OnTeskSDKResult(MsgContent* msg) override;

private:
    QString m_deviceMac;
};
