#pragma once
// Alarm-push C entry points: each packs its arguments into a message for the alarm push
// client and returns 0 when posted, -1 when the client is gone or an argument is missing.
#include "ZQAccountAPI/MCRecords.h"

extern "C" {
int MC_Init(int hUser, const SMCInitInfo* info, int seq);
int MC_LinkDev(int hUser, const char* devId, const char* user, const char* pwd, int seq, const char* devName,
               const char* voice);
int MC_UnlinkDev(int hUser, const char* devId, int seq);
// Posted at the head of the client's queue: a new search goes before queued requests.
int MC_SearchAlarmInfo(int hUser, const SMCSearchAlarmInfo* info, int seq);
int MC_SearchAlarmPic(int hUser, const char* path, const SMCAlarmPicInfo* info, int seq);
}
