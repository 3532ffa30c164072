#pragma once
// Cloud storage: the signed JSON commands of the cloud-storage service (CSS) and the object
// store fetches of recording objects and section indexes.
#include <string>
#include "base/SZString.h"
#include "base/XValues.h"

namespace ZQAccountAPI {

enum { ECSS_OBJECT_FAILED = -99995 };

// "ch%02d" of channel + 1, "main"/"sub", "Normal"/"Mark".
std::string CssStreamName(int channel, int stream, int kind);
// "n" for continuous, "m" for event recording.
const char* CssMark(int kind);
// Seconds of the day of an "HH-MM-SS" text ("HH-MM" and plain texts as the rule says).
int CssTimeToSeconds(const char* text);
// "<serial>_css_<stream>_<mark>_<day>_seg=<seg>_<hh>-<mm>_sec=<ss>.dat"; "" when the object
// name is not three "-"-separated parts.
std::string CssObjectKey(const char* serial, const char* streamName, const char* mark, const char* day,
                         const char* segId, const char* objName);
// "_plt_<stream>_<mark>_<day>_seg=<seg>.dat" (prefix the serial for the object key).
std::string CssIndexKey(const char* streamName, const char* mark, const char* day, const char* segId);
// Current UTC time as "Sun, 06 Nov 1994 08:49:37 GMT" (from the runtime clock).
std::string CssDateText();
// The text a command's signature covers (cut to 127 characters as the service does).
std::string CssStringToSign(const char* serial, const char* cmd, const char* date, const char* paramJson);
// Base64 of HMAC-SHA1 keyed by the code.
std::string CssSign(const char* code, const std::string& text);

// One signed CSS command. host empty: the address-table entry "CSS_SERVER" (setting
// Host.Css); port <= 0: that entry's port (6605 by default). 0 for status 200 with a body,
// -1 otherwise (the body is still handed back), or the exchange's error.
int AS_CssAPICommand(const char* serial, const char* code, const char* cmd, const char* paramJson, std::string& reply,
                     const char* host = nullptr, int port = 0);
// One media object: 0 with its bytes, -1 for a malformed name, -99995 for a refusal.
int AS_KssAPICommand(const char* host, int port, const char* serial, const char* streamName, const char* mark,
                     const char* day, const char* segId, const char* objName, const char* bucket,
                     const char* authorization, const char* date, XData** out, int timeoutMs);
int AS_KssGetObjectText(const char* host, int port, const char* key, const char* bucket, const char* authorization,
                        const char* date, std::string& text);

}  // namespace ZQAccountAPI
