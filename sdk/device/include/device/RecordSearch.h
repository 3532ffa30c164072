#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>
#include "device/DeviceRecords.h"

struct cJSON;

// Minute-map search record of request 5102 (88 bytes).
struct SDevMinuteMapQuery {
    int32_t highChannel;     // channels 32..63 as bits
    int32_t lowChannel;      // channels 0..31 as bits
    int32_t fileType;        // as H264_DVR_FINDINFO::nFileType
    SDK_SYSTEM_TIME begin;
    SDK_SYSTEM_TIME end;
    int32_t sync;
    int32_t highStreamType;
    int32_t lowStreamType;
};
static_assert(sizeof(SDevMinuteMapQuery) == 88, "minute-map query layout");

// Answer block of 5102: a count and 32 channel blocks of 720 bytes (two minutes a byte).
constexpr size_t kMinuteMapBlockSize = 23172;
constexpr size_t kMinuteMapChannelStride = 724;

namespace RecordSearch {

// Local-time conversions. The daylight flag is left to the C library (tm_isdst = -1), so a
// time on the other side of a daylight-saving change from now converts correctly.
void TimeToFindTime(time_t t, SDVRTime6* out);
time_t FindTimeToTime(const SDVRTime6& t);
time_t SystemTimeToTime(const SDK_SYSTEM_TIME& t);

// "Event" and "Type" members of the query body for a file type.
void EventAndType(int fileType, bool minuteMap, std::string* event, std::string* type);

// Query bodies of command 1440 (file list) and 1444 (minute map).
std::string BuildFileQueryByFile(std::string* out, const H264_DVR_FINDINFO& info);
std::string BuildFileQueryByTime(std::string* out, const SDevMinuteMapQuery& q);

// One element of the device's "OPFileQuery" array into a zeroed record; false for a missing
// element or record, and for one whose times are no dates (ReplyRule::FileEntryTimes).
bool ParseFileData(const cJSON* item, H264_DVR_FILE_DATA* out);

// The device's minute-map answer copied into the zeroed 23172-byte block; an empty or
// longer answer leaves it all zero.
std::vector<uint8_t> MinuteMapBlock(const void* data, size_t len);
// Whether a device's minute-map answer holds one: at least the head and the first channel's
// block (the one a day search reads), at most the whole block.
bool MinuteMapReadable(const void* data, size_t len);

// Paging of the file list: the session sends the body of Record(), feeds each answer to
// OnAnswer, and sends again while it returns false.
class CFileSearch {
public:
    CFileSearch(const H264_DVR_FINDINFO& info, int maxCount);

    // One answer: the network layer's result and the body (may be null). True when finished.
    bool OnAnswer(int result, const char* json, size_t len);

    const H264_DVR_FINDINFO& Record() const { return info_; }
    std::string Body() const;
    int MaxCount() const { return maxCount_; }
    const std::vector<H264_DVR_FILE_DATA>& Files() const { return files_; }
    int LastResult() const { return lastResult_; }
    // The last answer's error code (the device's refusal, a reply that is no file list), 0 for
    // a page taken.
    int Error() const { return error_; }
    int Pages() const { return pages_; }
    // Entries of the device's list left out because they could not be read (times that are no
    // dates), over every page.
    int Skipped() const { return skipped_; }

private:
    H264_DVR_FINDINFO info_;
    int skipped_ = 0;
    int maxCount_;
    int lastResult_ = 0;
    int error_ = 0;
    int pages_ = 0;
    std::vector<H264_DVR_FILE_DATA> files_;
};

}  // namespace RecordSearch
