#pragma once
#include "jfield/JObject.h"

// "NetWork.NetDNS": the preferred and the alternate DNS server as device address texts.
class NetWork_NetDNS : public JObject {
public:
    explicit NetWork_NetDNS(JObject* parent = nullptr, const char* name = "NetWork.NetDNS")
        : JObject(parent, name), Address(this, "Address"), SpareAddress(this, "SpareAddress") {}
    JStrObj Address;
    JStrObj SpareAddress;
};

// One entry of the array "NetWork.NetDHCP" (one per network interface).
class NetWork_NetDHCP : public JObject {
public:
    explicit NetWork_NetDHCP(JObject* parent = nullptr, const char* name = "NetWork_NetDHCP")
        : JObject(parent, name), Enable(this, "Enable"), Interface(this, "Interface") {}
    JBoolObj Enable;
    JStrObj Interface;
};

// "NetWork.NetCommon": the wired interface's address and services. Members the screens do
// not show keep what the device sent and go back unchanged.
class NetWork_NetCommon : public JObject {
public:
    explicit NetWork_NetCommon(JObject* parent = nullptr, const char* name = "NetWork.NetCommon")
        : JObject(parent, name),
          GateWay(this, "GateWay"),
          HostIP(this, "HostIP"),
          HostName(this, "HostName"),
          HttpPort(this, "HttpPort"),
          MAC(this, "MAC"),
          MaxBps(this, "MaxBps"),
          MonMode(this, "MonMode"),
          SSLPort(this, "SSLPort"),
          Submask(this, "Submask"),
          TCPMaxConn(this, "TCPMaxConn"),
          TCPPort(this, "TCPPort"),
          TransferPlan(this, "TransferPlan"),
          UDPPort(this, "UDPPort"),
          UseHSDownLoad(this, "UseHSDownLoad") {}
    JStrObj GateWay;
    JStrObj HostIP;
    JStrObj HostName;
    JIntObj HttpPort;
    JStrObj MAC;
    JIntObj MaxBps;
    JStrObj MonMode;
    JIntObj SSLPort;
    JStrObj Submask;
    JIntObj TCPMaxConn;
    JIntObj TCPPort;
    JStrObj TransferPlan;
    JIntObj UDPPort;
    JBoolObj UseHSDownLoad;
};
