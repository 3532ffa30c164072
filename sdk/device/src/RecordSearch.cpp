/*
 * Builds recording queries and pages through the files a device lists. With CFileSearch the caller
 * sends Body, passes the reply to OnAnswer, and repeats this until OnAnswer returns true. Between
 * pages the search moves its own start time past the latest file received, so the next Body asks
 * for the remainder. The query by time and the minute map functions serve a separate request whose
 * reply is a binary block.
 */
#include "device/RecordSearch.h"
#include "device/ReplyRule.h"
#include <cjson/cJSON.h>
#include <cstdint>
#include <cstdio>
#include "devvalue/Times.h"
#include <cstring>
#include <memory>

namespace RecordSearch {

// Gives local time, so FindTimeToTime can turn the fields back into the same moment; OnAnswer
// depends on the pair.
void TimeToFindTime(time_t t, SDVRTime6* out) {
    if (!out) return;
    struct tm tmv {};
    localtime_r(&t, &tmv);
    out->dwYear = tmv.tm_year + 1900;
    out->dwMonth = tmv.tm_mon + 1;
    out->dwDay = tmv.tm_mday;
    out->dwHour = tmv.tm_hour;
    out->dwMinute = tmv.tm_min;
    out->dwSecond = tmv.tm_sec;
}

static time_t LocalToTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    tmv.tm_isdst = -1;  // the library decides, not the flag of the current moment
    // mktime carries fields that are out of range over to the next unit, so 32 January becomes 1
    // February, and it returns -1 for a time it cannot express.
    return mktime(&tmv);
}

time_t FindTimeToTime(const SDVRTime6& t) {
    return LocalToTime(t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
}

time_t SystemTimeToTime(const SDK_SYSTEM_TIME& t) {
    return LocalToTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Splits one file type number into the query's event letter and file type. Negative numbers, 8 and
// 9 give h264 without an event; numbers above 15 without the 0xFF00 bits give jpg without one.
// minuteMap matters only for 15 and for the 0xFF00 group.
void EventAndType(int v, bool minuteMap, std::string* event, std::string* type) {
    std::string ev, ty = "h264";
    if (v < 0) {
        // h264, no event
    } else if ((v & 0xFF00) == 0xFF00) {
        if (minuteMap) {
            ty = "jpg";
        } else {
            ty = (v & 0x80) ? "mp4" : "h264";
            // The low byte is a set of flags, and the table order is the order of the letters:
            // 0xFF0E has bits 1, 2 and 3 set and gives "RMA" with h264.
            static const struct { int bit; char letter; } kBits[] = {
                {3, 'R'}, {2, 'M'}, {1, 'A'}, {4, 'H'}, {6, 'V'}, {7, 'R'}};
            for (const auto& b : kBits)
                if (v & (1 << b.bit)) ev += b.letter;
        }
    } else if (v <= 7) {
        static const char* kEv[] = {"*", "A", "M", "R", "H", "K", "V", "R"};
        ev = kEv[v];
        // Shares the letter R with 3; only the file type tells them apart.
        if (v == 7) ty = "mp4";
    } else if (v <= 9) {
        // h264, no event
    } else if (v <= 14) {
        static const char* kEv[] = {"*", "A", "M", "R", "H"};
        // Numbers 10 to 14 repeat the events of 0 to 4 for pictures: 12 gives "M" with jpg.
        ev = kEv[v - 10];
        ty = "jpg";
    } else if (v == 15) {
        ty = minuteMap ? "jpg" : "idximg";
        if (!minuteMap) ev = '*';  // a char: gcc 12 at -O3 misreads a one-letter literal's copy as overlapping
    } else {
        ty = "jpg";
    }
    if (event) *event = ev;
    if (type) *type = ty;
}

static std::string TimeText(int y, int mo, int d, int h, int mi, int s) {
    char buf[96];
    snprintf(buf, sizeof(buf), "%4d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

static std::string Hex8(int32_t v) {
    char buf[16];
    // The cast prints negative values as their 32-bit pattern: 1 gives 0x00000001, -1 gives
    // 0xffffffff.
    snprintf(buf, sizeof(buf), "0x%08x", (unsigned)v);
    return buf;
}

// Takes over root and deletes it, so the caller must not use the tree afterwards. A failed print
// gives an empty text.
static std::string PrintBody(cJSON* root, std::string* out) {
    char* p = cJSON_PrintUnformatted(root);
    std::string s = p ? p : "";
    cJSON_free(p);
    cJSON_Delete(root);
    if (out) *out = s;
    return s;
}

std::string BuildFileQueryByFile(std::string* out, const H264_DVR_FINDINFO& in) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPFileQuery");
    cJSON* q = cJSON_AddObjectToObject(root, "OPFileQuery");
    const SDVRTime6& b = in.startTime;
    const SDVRTime6& e = in.endTime;
    cJSON_AddStringToObject(q, "BeginTime",
                            TimeText(b.dwYear, b.dwMonth, b.dwDay, b.dwHour, b.dwMinute, b.dwSecond).c_str());
    cJSON_AddStringToObject(q, "EndTime",
                            TimeText(e.dwYear, e.dwMonth, e.dwDay, e.dwHour, e.dwMinute, e.dwSecond).c_str());
    cJSON_AddNumberToObject(q, "Channel", in.nChannelN0);
    cJSON_AddStringToObject(q, "DriverTypeMask", "0x0000FFFF");
    cJSON_AddStringToObject(q, "StreamType", Hex8(in.StreamType).c_str());
    std::string ev, ty;
    // The false selects the file meaning of the type number; BuildFileQueryByTime passes true, so
    // 15 becomes "idximg" here and "jpg" there.
    EventAndType(in.nFileType, false, &ev, &ty);
    cJSON_AddStringToObject(q, "Event", ev.c_str());
    cJSON_AddStringToObject(q, "Type", ty.c_str());
    return PrintBody(root, out);
}

std::string BuildFileQueryByTime(std::string* out, const SDevMinuteMapQuery& in) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPFileQuery");
    cJSON* q = cJSON_AddObjectToObject(root, "OPFileQuery");
    const SDK_SYSTEM_TIME& b = in.begin;
    const SDK_SYSTEM_TIME& e = in.end;
    cJSON_AddStringToObject(q, "BeginTime", TimeText(b.year, b.month, b.day, b.hour, b.minute, b.second).c_str());
    cJSON_AddStringToObject(q, "EndTime", TimeText(e.year, e.month, e.day, e.hour, e.minute, e.second).c_str());
    cJSON_AddNumberToObject(q, "HighChannel", in.highChannel);
    cJSON_AddNumberToObject(q, "LowChannel", in.lowChannel);
    // Stream types travel as hexadecimal text, while the channel pair above is sent as plain
    // numbers.
    cJSON_AddStringToObject(q, "HighStreamType", Hex8(in.highStreamType).c_str());
    cJSON_AddStringToObject(q, "LowStreamType", Hex8(in.lowStreamType).c_str());
    cJSON_AddNumberToObject(q, "Sync", in.sync);
    std::string ev, ty;
    EventAndType(in.fileType, true, &ev, &ty);
    cJSON_AddStringToObject(q, "Type", ty.c_str());
    cJSON_AddStringToObject(q, "Event", ev.c_str());
    return PrintBody(root, out);
}

// Null marks a missing or non-string member; an empty string is still returned as a text.
static const char* StringMember(const cJSON* item, const char* name) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(item, name);
    return cJSON_IsString(m) && m->valuestring ? m->valuestring : nullptr;
}

static void CopyTime(const SDeviceTime& from, SDK_SYSTEM_TIME* t) {
    t->year = from.year, t->month = from.month, t->day = from.day;
    t->hour = from.hour, t->minute = from.minute, t->second = from.second;
}

static int ChannelFromPath(const char* name) {
    const devvalue::FileNameTimes t = devvalue::ReadFileName(name);
    // Channels count from 1 in the path and from 0 in the record, so 3 becomes 2. A path without a
    // usable channel gives 0, the same as channel 1.
    return (t.hasDay && t.channelDir >= 1 && t.channelDir <= 512) ? t.channelDir - 1 : 0;
}

// Only the times are required. A missing length or name leaves its fields at the zeros set first,
// and the entry is still accepted.
bool ParseFileData(const cJSON* item, H264_DVR_FILE_DATA* out) {
    if (!item || !out) return false;
    std::memset(out, 0, sizeof(*out));
    SDeviceTime begin, end;
    if (!ReplyRule::FileEntryTimes(item, &begin, &end)) return false;
    CopyTime(begin, &out->stBeginTime);
    CopyTime(end, &out->stEndTime);
    const cJSON* len = cJSON_GetObjectItemCaseSensitive(item, "FileLength");
    long long kb = 0;
    if (ReplyRule::NumberHolds(len, ReplyRule::kSdk, 0, INT32_MAX, &kb)) out->size = (int32_t)kb;
    const char* name = StringMember(item, "FileName");
    if (name) {
        // A path of 108 characters fills the field without a NUL, as the device record has it.
        std::memcpy(out->sFileName, name, strnlen(name, sizeof(out->sFileName)));
        out->ch = ChannelFromPath(name);
        const char* p = strstr(name, "](");
        // The digit after "](" is the stream, so a name containing "](1)" gives 1. If the name
        // ends there, p[2] is its NUL and StreamType stays 0.
        if (p && (p[2] == '0' || p[2] == '1')) out->StreamType = p[2] - '0';
    }
    return true;
}

// The result has the full block size in every case. Shorter data is padded with zeros, and data
// longer than the block is ignored as a whole, not cut.
std::vector<uint8_t> MinuteMapBlock(const void* data, size_t len) {
    std::vector<uint8_t> block(kMinuteMapBlockSize, 0);
    if (data && len >= 1 && len <= kMinuteMapBlockSize) std::memcpy(block.data(), data, len);
    return block;
}

// Asks for more than MinuteMapBlock does: 4 bytes and at least one full channel stride must be
// present.
bool MinuteMapReadable(const void* data, size_t len) {
    return data && len >= 4 + kMinuteMapChannelStride && len <= kMinuteMapBlockSize;
}

// The query is copied, so moving the start time from page to page leaves the caller's info
// unchanged.
CFileSearch::CFileSearch(const H264_DVR_FINDINFO& info, int maxCount) : info_(info), maxCount_(maxCount) {}

std::string CFileSearch::Body() const { return BuildFileQueryByFile(nullptr, info_); }

// True means the search is over, whether complete or failed, and error_ tells which; false means
// Body now holds the query for the next page.
bool CFileSearch::OnAnswer(int result, const char* json, size_t len) {
    ReplyRule::SAsked asked;
    asked.request = ReplyRule::ERequest::FileQuery;
    // Must be read before the counter goes up, or no page would ever be judged as the first.
    asked.firstPage = pages_ == 0;
    ++pages_;
    lastResult_ = result;
    // A page that is not a list of files as devices write them ends the search with the
    // rule's error, never as a page with nothing on it.
    error_ = ReplyRule::Verdict(asked, result, json, len);
    if (error_ != 0) return true;
    int added = 0;
    if (json && len > 0) {
        std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(json, strnlen(json, len)), cJSON_Delete);
        const cJSON* arr = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "OPFileQuery") : nullptr;
        if (cJSON_IsArray(arr)) {
            // maxCount_ limits the total over all pages; entries beyond it are dropped.
            for (const cJSON* el = arr->child; el && (int)files_.size() < maxCount_; el = el->next) {
                H264_DVR_FILE_DATA rec;
                // An entry whose times are no dates is left out; the others stay listed.
                if (!ParseFileData(el, &rec)) {
                    ++skipped_;
                    continue;
                }
                files_.push_back(rec);
                ++added;
            }
        }
    }
    // A page that added nothing would leave the start time where it was, and the same query would
    // be sent again without end.
    if (added == 0 || (int)files_.size() >= maxCount_ || files_.empty()) return true;
    time_t latest = 0;
    // Takes the maximum over all files, so the order in which a device lists them does not matter.
    for (const auto& f : files_) {
        const time_t e = SystemTimeToTime(f.stEndTime);
        if (e > latest) latest = e;
    }
    // Stops when no end time could be converted, or when the files already reach the end of the
    // asked range.
    if (latest <= 0 || latest >= FindTimeToTime(info_.endTime)) return true;
    // One second later, so that a last file ending at 10:15:00 makes the next query begin at
    // 10:15:01.
    TimeToFindTime(latest + 1, &info_.startTime);
    return false;
}

}  // namespace RecordSearch
