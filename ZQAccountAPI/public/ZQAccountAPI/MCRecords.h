#pragma once
// The records the alarm-push entry points (MCApi.h) carry, copied whole by the push client.
#include <stdint.h>

#pragma pack(push, 4)
// Push init record (328 bytes).
struct SMCInitInfo {
    char userName[64];
    char pwd[64];
    char token[128];
    int32_t lan;        // 1 English, other Chinese
    int32_t appTypeId;
    char szAppType[64];  // bundle identifier
};
struct SMCSystemTime {
    int32_t year, month, day, wday, hour, minute, second, isdst;
};
// Alarm query record (212 bytes).
struct SMCSearchAlarmInfo {
    char uuid[100];
    SMCSystemTime startTime;
    SMCSystemTime endTime;
    int32_t channel;
    int32_t reserved0;
    int32_t number;
    int32_t index;
    char reserved[32];
};
// Alarm picture record (104 bytes).
struct SMCAlarmPicInfo {
    char uuid[64];
    uint64_t uId;
    char picSize[32];
};
#pragma pack(pop)
static_assert(sizeof(SMCInitInfo) == 328, "init record");
static_assert(sizeof(SMCSearchAlarmInfo) == 212, "query record");
static_assert(sizeof(SMCAlarmPicInfo) == 104, "picture record");
