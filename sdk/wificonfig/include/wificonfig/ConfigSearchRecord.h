#pragma once
#include <cstdint>

// The 244-byte LAN search record that quick configuration reports (message 5106) and hands to
// the device manager (4030), little-endian, zeroed before it is filled.
namespace QCFG {

#pragma pack(push, 1)
struct SearchRecord {
    char HostName[64];
    uint32_t HostIP;   // first number in the lowest byte
    uint32_t Submask;
    uint32_t GateWay;
    int32_t HttpPort;
    int32_t TCPPort;
    int32_t SSLPort;
    int32_t UDPPort;
    int32_t TCPMaxConn;
    int32_t MonMode;
    int32_t MaxBps;
    int32_t reserved1;
    uint8_t UseHSDownLoad;
    char MAC[32];
    char SN[32];
    uint8_t pad[3];
    int32_t DeviceType;
    int32_t ChannelNum;
    uint8_t reserved2[60];
};
#pragma pack(pop)
static_assert(sizeof(SearchRecord) == 244, "search record layout");

// Fills rec (zeroed first) from a device's search answer text ("NetWork.NetCommon"); 1 when
// the text parsed, else 0.
int ParseSearchText(const char* text, SearchRecord* rec);
// An address text as the record stores it: dotted quad, or one number ("0x" hexadecimal).
uint32_t ParseAddressText(const char* text);

} // namespace QCFG
