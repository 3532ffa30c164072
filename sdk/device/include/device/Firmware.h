#pragma once
// Firmware records of a device session and the parsing of the device's version answers.
#include <cstdint>
#include <ctime>
#include <string>
#include "netsdk/NetDefs.h"

#pragma pack(push, 1)
// A newer firmware file the device listed ("OPVersionList"), 144 bytes.
struct SLocalUpgradeFile {
    char VersionName[128];
    char VersionDate[12];
    int32_t Length;
};
static_assert(sizeof(SLocalUpgradeFile) == 144, "local firmware record layout");

// A newer firmware the device found at the cloud ("OPVersionRep"), 197 bytes.
struct SCloudUpgradeInfo {
    char SerialNo[20];
    char DevID[32];
    char FileName[128];
    char Date[16];
    uint8_t Flag;
};
static_assert(sizeof(SCloudUpgradeInfo) == 197, "cloud firmware record layout");

// The sub-device a firmware request names (pData of 5119 and 5125), 136 bytes.
struct SSubDevUpgradeRecord {
    char SerialNo[32];
    char BuildTime[32];
    char Version[64];
    char TypeName[8];
};
static_assert(sizeof(SSubDevUpgradeRecord) == 136, "sub-device record layout");
#pragma pack(pop)

namespace Firmware {

// Result of a version answer: 1 a newer firmware exists, 0 none (or an unreadable answer).

// "OPVersionList": item 0 newer than buildTime fills *out.
int CheckVersionList(const char* body, size_t len, const char* buildTime, SLocalUpgradeFile* out);
// "OPVersionReq": an "OPVersionRep" with a "Date" newer than baseBuildTime and a "FileName"
// fills *out (flag 1, serial given) and *repText with the printed "OPVersionRep" object.
int CheckVersionRep(const char* body, size_t len, const char* baseBuildTime, const char* serial,
                    SCloudUpgradeInfo* out, std::string* repText);

// Dates of the firmware records ("%04d-%02d-%02d") as time_t: a local file's on the time
// of day of now, a cloud record's at midnight with no daylight saving. 0 when unreadable.
time_t LocalFileDate(const char* date, time_t now);
time_t CloudDate(const char* date);

// The 440-byte block of an upgrade request.
MNetSDK::SDevUpgradeBlock CloudBlock(const SCloudUpgradeInfo& rec, const char* subSerial);
MNetSDK::SDevUpgradeBlock LocalBlock(const SLocalUpgradeFile& rec, time_t now);
MNetSDK::SDevUpgradeBlock DownloadedBlock(const char* path, const char* subSerial);

// Body of device command 2016 "OPVersionReq".
struct SVersionReq {
    std::string language;
    std::string serial;
    std::string version;
    std::string buildTime;
    int devType = 0;
    std::string subSerial; // empty: the device itself
};
std::string BuildVersionReqBody(const SVersionReq& r);

} // namespace Firmware
