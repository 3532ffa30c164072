#pragma once
#include <ctime>

// Device-id kinds: 0 serial number, 1 address or host name, 2 20-character id.
enum { EDEVID_SERIAL = 0, EDEVID_ADDRESS = 1, EDEVID_LONG = 2 };

// 16 characters, each 0-9 or a-f (lower case only).
bool IsSerialNumber(const char* text);
bool IsIPv4Address(const char* text);
bool IsDomainName(const char* text);
// 20 ASCII letters or digits.
bool IsLongDevId(const char* text);
int GetDevIdKind(const char* text);
// Splits an address id in place: "host:port", "[v6]:port" or "[v6]" leave the host in
// address and give the port (0 when the id names none); a bare IPv6 address is left whole.
int SplitDevAddress(char* address);
// Initial link kind (NetType) of a device type and id kind.
int DefaultNetType(int devType, int idKind);
// Index of "DVR", "NVS", "IPC", "HVR", "IVR", "MVR"; dflt for any other text.
int DevTypeFromName(const char* name, int dflt);
// "DVR" … "MVR" for 0 to 5, "DVR" otherwise.
const char* DevTypeToName(int index);
// A date and time as devices write them, the one reader of the times in device answers (file
// lists, build and firmware dates): the scan "%4d-%02d-%02d %02d:%02d:%02d" (what follows the
// seconds, such as a zone, is not read) of a moment the calendar has: months 1 to 12, the days
// the month has (29 February in leap years), 00:00:00 to 23:59:59, years 1970 to 2100
// (devvalue/Times.h).
struct SDeviceTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool ReadDeviceTime(const char* text, SDeviceTime* out);
// Local time of a device time; 0 when the text is none (ReadDeviceTime).
time_t BuildTimeToTime(const char* text);
// Login results after which no further attempt is useful.
bool IsLoginRefusedError(int code);
// Maps a network-layer result code to the system's error code.
int ErrorFromResult(int code);
// "%d.%d.%d.%d" of an address held with its first number in the lowest byte.
void IPToText(unsigned ip, char* out, int size);
