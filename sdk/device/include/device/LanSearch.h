#pragma once
#include "device/DeviceDefs.h"

// The LAN device search: a 20-byte request (id 1530) broadcast from UDP port 5008 to port
// 34569; devices answer with id 1531 and a JSON "NetWork.NetCommon" body.
namespace LanSearch {

enum { CLIENT_PORT = 5008, DEVICE_PORT = 34569, REQUEST_ID = 1530, ANSWER_ID = 1531, MAX_DATAGRAM = 1400 };

// Ports and broadcast address, changeable for tests inside a network namespace.
struct SConfig {
    int clientPort = CLIENT_PORT;
    int devicePort = DEVICE_PORT;
    const char* broadcast = "255.255.255.255";
};
void SetConfig(const SConfig& c);

// Fills buf with up to size / 244 records; *outLen = 244 * records. 0, or EE_SEARCH_PORT_BUSY
// when the answer port is held by another program, EE_PARAM for a buffer smaller than one
// record, EE_FAILED when the sockets could not be set up.
int Search(char* buf, int size, int* outLen, int windowMs);
// The same as a flag: true for 0.
bool SearchDevices(char* buf, int size, int* outLen, int windowMs);
// The 20-byte request.
void BuildRequest(unsigned char out[20]);
// The one reader of a device's "NetWork.NetCommon" announcement (the search's answers and the
// announcements the device manager is handed): 1 when the body parsed into rec (zeroed first),
// else 0. Numbers in every form devices write them; an answer with a value no device can mean
// (a port above 65535, a dotted part above 255, a negative count) is no answer.
int ParseSearchInfo(const char* body, SDevSearchInfo* rec);
// Checks a whole answer datagram from a source address (first number in the lowest byte):
// 1 with rec filled when it is an answer with a serial number announced by that address.
int ParseAnswer(const unsigned char* data, int len, unsigned sourceIp, SDevSearchInfo* rec);
// Address text to number: four dotted parts, or one hexadecimal ("0x") or decimal number; 0 for
// a text that is none.
unsigned ParseAddress(const char* text);

} // namespace LanSearch
