#pragma once
#include <cstdint>

// The search, playback and download records are the C API's (TeskSDK/TeskRecords.h); the
// media objects' own records follow.

#include "TeskSDK/TeskRecords.h"

// Picture-list download record of 4101 / 4102.
struct SPicListDownload {
    int32_t channel;
    int32_t orderType;
    int32_t fileNum;
    char fileName[108];
    SDK_SYSTEM_TIME begin;
    SDK_SYSTEM_TIME end;
};
