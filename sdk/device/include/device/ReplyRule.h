#pragma once
#include <cstddef>
#include <string>
#include "device/DevIdUtil.h"

struct cJSON;

// Whether a device's answer carries what its request asked for. One rule for every reply the
// session would otherwise hand on as a success: configuration reads and writes (SystemInfo
// among them, "ChannelTitle" too), device commands, PTZ, the file list and the minute map. A success that fails it reaches the
// asker as an error code, never as a read, an "ok" or an empty day.
namespace ReplyRule {

enum class ERequest {
    ConfigRead,   // a configuration by name, the whole device or one channel
    ConfigWrite,  // the device's answer to a write: its "Ret" only
    Ptz,          // the same for a PTZ command
    Command,      // a device command's answer: JSON with its "Ret", or bytes that are no JSON
    FileQuery,    // one page of the file list ("OPFileQuery", 1440)
    MinuteMap,    // the day's minute map (1444): binary
};

struct SAsked {
    ERequest request = ERequest::ConfigRead;
    std::string name;   // configuration name, plain ("Record", not "Record.[0]")
    int channel = -1;   // -1: the whole device
    int channels = 0;   // the device's video channels; 0: not known, list lengths not checked
    bool firstPage = true;  // file list: the first page (an empty list there found nothing)
};

// 0 when the answer (body bytes as received, a NUL may end the text) carries what was asked;
// otherwise the error: EE_BAD_REPLY (not JSON, no "Ret" a device sends, not a minute map),
// EE_NO_VALUES (the values are missing, null or empty, a per-channel list is short of the
// device's channels), EE_BAD_VALUES (a value of the wrong kind, or a number no device sends
// there: negative, out of range, not finite; values that together describe nothing a device
// has: free space above the total, a mask that is no mask, a broadcast address or an address
// outside the subnet as gateway; a file list with no entry whose times are dates). Numbers are
// taken in every form devices write them (jfield/DevNumber.h), "Ret" as the network layer
// reads it (MNetSDK::ReadRet).
int Check(const SAsked& asked, const void* body, size_t len);

// The answer's result for the asker: 0 for a success the answer bears out, else an error code.
// netResult is the network layer's (0 success, 19 a reply it could not read, -1 a "Ret" it does
// not know, a device refusal's code ...); a success, or an unknown "Ret", goes through Check.
int Verdict(const SAsked& asked, int netResult, const void* body, size_t len);

// A network-layer result that is no success, as the system's error code.
int ErrorOf(int netResult);

// The times of a file list entry ("BeginTime", "EndTime"): dates the calendar has, the end not
// before the beginning. An entry without them is left out of the list, its neighbours kept.
bool FileEntryTimes(const cJSON* entry, SDeviceTime* begin, SDeviceTime* end);

// A configuration whose device-wide read is a list with one entry per channel.
bool PerChannel(const std::string& name);

} // namespace ReplyRule
