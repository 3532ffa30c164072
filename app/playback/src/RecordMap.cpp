/*
 * Fills a search query for one channel's whole day, from 00:00:00 to 23:59:59.
 */
#include "playback/RecordMap.h"
#include <cstring>

namespace RecordMap {

void SetChannel(RECORD_MAP_QUERY* q, int channel) {
    if (!q) return;
    q->highChannel = 0;
    q->lowChannel = 0;
    // Unsigned, since channel 31 lands on the sign bit. Channel 33 sets highChannel to 2; one
    // outside 0-63 leaves both masks zero.
    if (channel >= 0 && channel < 32) q->lowChannel = int32_t(uint32_t(1) << channel);
    else if (channel >= 32 && channel < 64) q->highChannel = int32_t(uint32_t(1) << (channel - 32));
}

RECORD_MAP_QUERY DayQuery(int channel, int fileType, int year, int month, int day) {
    RECORD_MAP_QUERY q;
    std::memset(&q, 0, sizeof q);
    SetChannel(&q, channel);
    q.fileType = fileType;
    q.startTime = SDK_SYSTEM_TIME{year, month, day, 0, 0, 0, 0, 0};
    q.endTime = SDK_SYSTEM_TIME{year, month, day, 0, 23, 59, 59, 0};
    return q;
}

}  // namespace RecordMap
