#pragma once
#include <cstdint>

// Records of record search, playback and download requests (little-endian, natural
// alignment, pointer fields 8 bytes), shared with the C entry points and the media objects.

struct SDK_SYSTEM_TIME {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t wday;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t isdst;
};
static_assert(sizeof(SDK_SYSTEM_TIME) == 32, "time record layout");

struct SDVRTime6 {
    int32_t dwYear;
    int32_t dwMonth;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMinute;
    int32_t dwSecond;
};

struct H264_DVR_FINDINFO {
    int32_t nChannelN0;
    int32_t nFileType;
    SDVRTime6 startTime;
    SDVRTime6 endTime;
    char szFileName[32];
    void* hWnd;
    int32_t StreamType;
    int32_t pad;
};
static_assert(sizeof(H264_DVR_FINDINFO) == 104, "search record layout");

struct H264_DVR_FILE_DATA {
    int32_t ch;
    int32_t size;
    char sFileName[108];
    SDK_SYSTEM_TIME stBeginTime;
    SDK_SYSTEM_TIME stEndTime;
    void* hWnd;
    int32_t StreamType;
    int32_t pad;
};
static_assert(sizeof(H264_DVR_FILE_DATA) == 200, "file record layout");

// Picture-list download record of 4101 / 4102.
struct SPicListDownload {
    int32_t channel;
    int32_t orderType;
    int32_t fileNum;
    char fileName[108];
    SDK_SYSTEM_TIME begin;
    SDK_SYSTEM_TIME end;
};
