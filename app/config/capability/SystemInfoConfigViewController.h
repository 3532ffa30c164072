#pragma once
#include "binding/ConfigControllerBase.h"
#include "jfield/SystemInfo.h"

// The values of a device's "SystemInfo" in plain types.
struct SystemInfoObject {
    int AlarmInChannel = 0, AlarmOutChannel = 0, AudioInChannel = 0, CombineSwitch = 0, DigChannel = 0,
        ExtraChannel = 0, TalkInChannel = 0, TalkOutChannel = 0, VideoInChannel = 0, VideoOutChannel = 0;
    int DeviceRunTime = 0;
    QString BuildTime, HardWare, HardWareVersion, SerialNo, SoftWareVersion, UpdataTime;
    QString EncryptVersion, UpdataType;
};

// The firmware check of a live start: reads a device's "SystemInfo", decides from its
// hardware name and build time whether it runs a listed firmware build, and stores the
// verdict ("0" listed, "1" other) under the device id in the verdict store, together with the
// build time it was made for; a kept verdict stands until the device reports another build
// time (the read is answered from the session's copy). Never shown: it registers as SDK
// receiver when it is made. A live
// window makes one at every live start through the ScreenRegistry (field "devID") and calls
// getSystemInfo; the shared player model reads the verdict at an information frame of kind 5.
class SystemInfoConfigViewController : public ConfigControllerBase {
    Q_OBJECT
public:
    SystemInfoConfigViewController();

    void setDeviceMac(const QString& id) { m_deviceMac = id; }
    QString deviceMac() const { return m_deviceMac; }
    SystemInfoObject& object() { return m_object; }
    SystemInfo& infoCfg() { return m_infoCfg; }

    Q_INVOKABLE void getSystemInfo();
    // NO (false) for a listed build, YES otherwise; stores the verdict for deviceMac.
    bool checkHardWare(const QString& hardWare, const QString& buildTime);
    bool checkHardWare() { return checkHardWare(m_object.HardWare, m_object.BuildTime); }

    // Where the build time of a device's verdict is kept in the verdict store.
    static QString buildTimeKey(const QString& devId) { return devId + QStringLiteral("#BuildTime"); }

protected:
    void OnGetConfig(CfgParam* param) override;

private:
    SystemInfo m_infoCfg;
    SystemInfoObject m_object;
    QString m_deviceMac;
};
