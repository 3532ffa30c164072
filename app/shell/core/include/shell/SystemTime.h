#pragma once
#include <cstdint>
#include "TeskSDK/TeskSDK.h"  // SDK_SYSTEM_TIME, SDVRTime6

// Local-time conversions of the SDK's time records (search, playback and download requests).
// The daylight-saving flag is left to the C library (tm_isdst = -1), so a day on the other
// side of a change from today converts to its own local time, not one hour off.
namespace SystemTime {

// Seconds since 1970 of the record's local year, month, day, hour, minute and second; its
// weekday and daylight fields are not read. On a day whose midnight falls in a daylight-saving
// gap, 0:00:00 gives the day's first second.
int64_t SystemTimeToTime(const SDK_SYSTEM_TIME& t);
// Year, month, day, hour, minute and second of t in local time.
void TimeToFindTime(int64_t t, SDVRTime6* out);
void TimeToSystemTime(int64_t t, SDK_SYSTEM_TIME* out);
// The first second of that local day (a midnight in a daylight-saving gap gives the end of
// the gap).
int64_t LocalMidnight(int year, int month, int day);

}  // namespace SystemTime
