#pragma once
#include <cstddef>
#include <cstdint>
#include "TeskSDK/TeskSDK.h"  // SDK_SYSTEM_TIME, SDVRTime6

// The day search: which minutes of one day a channel has recordings for. The request goes to
// TESK_DevFindFile; the answer (5102) carries the device's minute map. All fields are
// little-endian 32-bit integers.

struct RECORD_MAP_QUERY {
    int32_t highChannel;  // channels 32..63, one bit each (bit channel - 32)
    int32_t lowChannel;   // channels 0..31, one bit each (bit channel)
    int32_t fileType;     // 0: every kind of recording
    SDK_SYSTEM_TIME startTime;
    SDK_SYSTEM_TIME endTime;
    int32_t sync;
    int32_t highStreamType;
    int32_t lowStreamType;
};
static_assert(sizeof(RECORD_MAP_QUERY) == 88, "day-search record layout");

// One channel's minutes: byte i holds minute 2i in its low four bits and minute 2i + 1 in its
// high four bits.
struct RECORD_MAP_CHANNEL {
    int32_t head;
    uint8_t map[720];
};
static_assert(sizeof(RECORD_MAP_CHANNEL) == 724, "minute-map block layout");

struct RECORD_MAP_RESULT {
    int32_t head;
    RECORD_MAP_CHANNEL channels[32];
};
static_assert(sizeof(RECORD_MAP_RESULT) == 23172, "minute-map answer layout");
static_assert(offsetof(RECORD_MAP_RESULT, channels) + offsetof(RECORD_MAP_CHANNEL, map) == 8, "map offset");

namespace RecordMap {

// Sets the two channel fields for channel (0..63) as bit masks; a channel outside that range
// sets neither. Every day search (by day, by time span, remote playback) asks the same way.
void SetChannel(RECORD_MAP_QUERY* q, int channel);
// The whole-day request: year, month, day from 0:00:00 to 23:59:59, weekday and daylight
// flags 0, no stream-type masks.
RECORD_MAP_QUERY DayQuery(int channel, int fileType, int year, int month, int day);

}  // namespace RecordMap
