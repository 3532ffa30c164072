#pragma once
#include <QObject>
#include <QString>

class PlayerAdapter;
struct SdkResult;
struct SystemInfoAnswer;

// Reads a device's "SystemInfo" once and stores whether it runs one of the firmware builds
// whose lens-correction marker is not honoured ("0" listed, "1" any other). Made at each live
// start of a play window; a stored verdict means no request.
class SystemInfoReader : public QObject {
    Q_OBJECT
public:
    explicit SystemInfoReader(QObject* parent = nullptr);
    void setDeviceMac(const QString& id) { m_deviceMac = id; }
    QString deviceMac() const { return m_deviceMac; }
    void getSystemInfo();
    // Applies the firmware table, stores the verdict for the device and returns it.
    bool checkHardWare(const QString& hardWare, const QString& buildTime);
    PlayerAdapter* answers() const { return m_answers; }

private:
    void onSystemInfo(SdkResult result, const SystemInfoAnswer& info);

    PlayerAdapter* m_answers;
    QString m_deviceMac;
};
