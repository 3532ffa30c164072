#pragma once
#include <QJsonObject>
#include <cstdint>
#include "alarm/AlarmRecords.h"

// One stream's recording settings ("Record" main stream, "ExtRecord" extra stream).
struct SDK_RECORDCONFIG {
    int32_t iPreRecord = 0;
    bool bRedundancy = false;
    bool bSnapShot = false;
    int32_t iPacketLength = 0;
    int32_t iRecordMode = 0;
    SDK_CONFIG_WORKSHEET wcWorkSheet;
    uint32_t typeMask[kScheduleDays][kScheduleSections] = {};
};

namespace recordcfg {

// 0 "Close", 1 "Manual", 2 "Redundancy"; any other name reads as 0.
const char* ModeName(int mode);
int ModeValue(const QString& name);

// Fills r from the configuration object; missing members and arrays keep r's values.
void Read(const QJsonObject& o, SDK_RECORDCONFIG& r);
// The object as written: the received object with the record over it. A mode name the
// device sent that this client does not know goes back as it came unless keepMode is false
// (the screen chose the mode).
QJsonObject Write(const SDK_RECORDCONFIG& r, const QJsonObject& received, bool keepUnknownMode = true);

} // namespace recordcfg
