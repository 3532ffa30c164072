#pragma once
#include "network/NetworkRecords.h"

// "NetWork.Wifi": the Wi-Fi link and its address. Members the screen does not show (network
// name, key, encryption) keep what the device sent and go back unchanged.
class NetWork_Wifi : public JObject {
public:
    explicit NetWork_Wifi(JObject* parent = nullptr, const char* name = "NetWork.Wifi")
        : JObject(parent, name),
          Auth(this, "Auth"),
          Channel(this, "Channel"),
          Enable(this, "Enable"),
          EncrypType(this, "EncrypType"),
          GateWay(this, "GateWay"),
          HostIP(this, "HostIP"),
          KeyType(this, "KeyType"),
          Keys(this, "Keys"),
          NetType(this, "NetType"),
          SSID(this, "SSID"),
          Submask(this, "Submask") {}
    JStrObj Auth;
    JIntObj Channel;
    JBoolObj Enable;
    JStrObj EncrypType;
    JStrObj GateWay;
    JStrObj HostIP;
    JIntObj KeyType;
    JStrObj Keys;
    JStrObj NetType;
    JStrObj SSID;
    JStrObj Submask;
};
