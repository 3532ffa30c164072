#pragma once
#include "jfield/JObject.h"

// The device's "SystemInfo" configuration.
class SystemInfo : public JObject {
public:
    explicit SystemInfo(JObject* parent = nullptr, const char* name = "SystemInfo");
    ~SystemInfo() override;

    JIntObj AlarmInChannel;
    JIntObj AlarmOutChannel;
    JIntObj AudioInChannel;
    JStrObj BuildTime;
    JIntObj CombineSwitch;
    JIntHex DeviceRunTime;
    JIntObj DigChannel;
    JStrObj EncryptVersion;
    JIntObj ExtraChannel;
    JStrObj HardWare;
    JStrObj HardWareVersion;
    JStrObj SerialNo;
    JStrObj SoftWareVersion;
    JIntObj TalkInChannel;
    JIntObj TalkOutChannel;
    JStrObj UpdataTime;
    JIntHex UpdataType;
    JIntObj VideoInChannel;
    JIntObj VideoOutChannel;
};

// The reply a device session assumes before it has read the device's own.
extern const char* const kSystemInfoDefaultJson;
