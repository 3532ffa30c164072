#pragma once
#include <cstddef>
#include <string>
#include "devvalue/Readers.h"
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
// device's channels), EE_BAD_VALUES (what was read cannot be right: a value no reader of its
// place takes as a number (an object, a list, null, a text from which the reader reads no
// digit) where a number is asked, a number beyond its range or beyond what its reader holds,
// a text where a text is asked that is none; values that together describe nothing a device
// has: free space above the total, a mask that is no mask, a broadcast address or an address
// outside the subnet as gateway; a member given twice in one record; a file list with no entry
// whose times are dates). Values are read as the places that read them read them
// (devvalue/Readers.h): a spelling a reader takes ("+25", " 25", "12ab", "0X19", true) is never
// a reason to refuse. `why`, when given, receives the words naming the member, such as
// "Record.[0]/PreRecord: 9999 is out of range"; "Ret" is read as the network layer reads it
// (MNetSDK::ReadRet).
int Check(const SAsked& asked, const void* body, size_t len, std::string* why = nullptr);

// The answer's result for the asker: 0 for a success the answer bears out, else an error code.
// netResult is the network layer's (0 success, 19 a reply it could not read, -1 a "Ret" it does
// not know, a device refusal's code ...); a success, or an unknown "Ret", goes through Check.
int Verdict(const SAsked& asked, int netResult, const void* body, size_t len, std::string* why = nullptr);

// Who reads a value: the SDK (its field model and JSON helper: the SDK's text reader), the
// screens (their JSON value conversion), or both.
enum EReaders : unsigned { kSdk = 1, kScreens = 2, kBoth = 3 };

// A number as every reader of its place reads it, within [lo, hi] and held whole by each
// reader: false for a value one of them takes as no number (null, a list, an object, a text
// from which it reads no digit) or reads as another number than the one written. `out`
// receives the number as the first reader asked reads it; `why` the judgement in words.
bool NumberHolds(const cJSON* v, unsigned readers, long long lo, long long hi, long long* out = nullptr,
                 const char** why = nullptr);

// A network-layer result that is no success, as the system's error code.
int ErrorOf(int netResult);

// The times of a file list entry ("BeginTime", "EndTime"): dates the calendar has, the end not
// before the beginning. An entry without them is left out of the list, its neighbours kept.
bool FileEntryTimes(const cJSON* entry, SDeviceTime* begin, SDeviceTime* end);

// A configuration whose device-wide read is a list with one entry per channel.
bool PerChannel(const std::string& name);

} // namespace ReplyRule
