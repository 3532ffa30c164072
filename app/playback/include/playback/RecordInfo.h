#pragma once
#include <QString>
#include <cstdint>
#include "TeskSDK/TeskSDK.h"  // SDK_SYSTEM_TIME

using ZQ_SYSTEM_TIME = SDK_SYSTEM_TIME;

// One record file of a device's list on the download screen.
struct RecordInfo {
    enum State { Ready = 0, Queued = 1, Downloading = 2, Downloaded = 3 };
    int32_t state = Ready;
    int64_t channelNo = 0;
    int64_t fileType = 0;
    QString fileName;   // the file's path on the device's disk
    int64_t fileSize = 0;  // KB
    int64_t _tag = 0;
    ZQ_SYSTEM_TIME timeBegin{};
    ZQ_SYSTEM_TIME timeEnd{};

    // The same recording of the device (its name and begin time), whatever its state.
    bool sameFile(const RecordInfo& o) const {
        return fileName == o.fileName && timeBegin.year == o.timeBegin.year && timeBegin.month == o.timeBegin.month &&
               timeBegin.day == o.timeBegin.day && timeBegin.hour == o.timeBegin.hour &&
               timeBegin.minute == o.timeBegin.minute && timeBegin.second == o.timeBegin.second;
    }
};
