#pragma once
#include <cstdint>
#include <functional>

// Wi-Fi quick configuration senders: a device that has not joined the network yet watches the
// phone's radio traffic and reads the network name and password from packet lengths (to the
// gateway and to broadcast) and from multicast group addresses. Only one sender runs at a time.

// Coding constants shared with the device firmware.
constexpr unsigned kConfigNibbleMask = 0x5;          // m
constexpr unsigned kConfigNibbleByte = 0x55;         // M: both halves m
constexpr unsigned kConfigScramblerBase = 0x3A;      // password byte i is xor-ed with i + base
constexpr int kConfigFieldMax = 32;                  // longest network name and password

constexpr int kConfigGatewayPort = 8000;
constexpr int kConfigBroadcastPort = 8001;
constexpr int kConfigMulticastPort = 1234;
constexpr int kConfigMaxLengths = 200;               // room for any package of 32 + 32 bytes

struct QuickConfigBlock {
    uint8_t mac[6];
    char name[32];
    int32_t nameLen;
    uint32_t nameCrc;
    char password[32];
    int32_t passwordLen;
    uint32_t passwordCrc;
    char type;
    uint32_t localIp; // network byte order
};

// Errors of the senders.
enum { ECONFIG_SEND_OK = 0, ECONFIG_SEND_SOCKET = -1, ECONFIG_SEND_TOO_LONG = -2 };

// First generation: length-coded cycles to the destination (port 8000) and, with the
// broadcast flag, to 255.255.255.255:8001, until ConfigSendStop. 0, or a negative error.
int zqconfigsend(const char* configText, const char* netText, const char* dest, int encType, int broadcast);
// Second generation: the length package to broadcast until stopped.
int ConfigSendPackage(const char* configText, const char* netText, const char* dest, int encType, int broadcast,
                      const uint8_t* mac);
// Second generation: 25 s of the multicast sequence, then the length package, until stopped.
int zqmulticastconfigsend(const char* configText, const char* netText, const char* dest, int encType,
                          int broadcast, const uint8_t* mac);
void ConfigSendStop();
// Sets the running flag now, for the next sender started on this thread, which then leaves the
// flag as it is: a caller that arms under the lock its stop is taken under cannot have a stop
// undone by a sender that started late.
void ConfigSendArm();
bool ConfigSendRunning();

// One first-generation coding cycle of text to (dest, port) with base value a.
void ConfigSendCycle(const char* text, const char* dest, int port, int a);
// Base value of an encryption type (0 → 76, 1 → 92, 2 → 96, 3 → 84, else 76).
int ConfigBaseValue(int encType);
// The packet lengths of one cycle (what ConfigSendCycle sends, in order).
int ConfigCycleLengths(const char* text, int a, int* out, int room);

// One one-byte datagram to 226.(a&127).(b&255).(c&255):1234; 0, or -1 when no socket.
int ConfigMulticastSend(int a, int b, int c);
// Sends the next packet of the multicast sequence (or none) and advances the state.
void ConfigMulticastStep(const QuickConfigBlock* block);
void ConfigMulticastReset();

// Packet lengths of the length package; returns their number.
int concrete_package(int* lengths, const QuickConfigBlock* block);

int FindConfigField(const char* text, const char* key);
// 0, or ECONFIG_SEND_TOO_LONG for a name or password over 32 bytes (block untouched then).
int ParseConfigText(const char* text, QuickConfigBlock* block);      // password scrambled
int ParseConfigTextPlain(const char* text, QuickConfigBlock* block); // password as typed
// Copies the value after key up to the next blank into out (size bytes); null when absent.
char* GetTextValue(const char* text, const char* key, char* out, int size);
uint32_t ConfigCrc32(const void* data, int len);
uint64_t ConfigNowMs();

// Tests: every packet the senders would put on the wire goes to the hook instead (address
// text, port, payload). Null restores the sockets.
typedef std::function<void(const char* ip, int port, const uint8_t* data, int len)> ConfigPacketHook;
void SetConfigPacketHook(ConfigPacketHook hook);
