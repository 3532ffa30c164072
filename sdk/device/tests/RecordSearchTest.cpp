/*
 * Checks both directions of a record search: the JSON bodies that ask for a file list or a minute
 * map, and the reading of what comes back. The first tests pin the pieces one by one. The paging
 * tests then put them together in CFileSearch, feeding it pages built by Page: OnAnswer takes a
 * page, moves the start time and returns false while another request is due, true when the search
 * is over. The time and paging tests set TZ through ZoneGuard, because the zone is state of the
 * whole process.
 */
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "device/RecordSearch.h"
#include "TeskSDK/TeskRecords.h"

using namespace RecordSearch;

namespace {

// Switches the process to a zone with daylight saving for one test, then restores it.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        // Copied before setenv, since the text getenv returned may be gone once the variable
        // changes. had_ tells an unset TZ from an empty one, so the destructor can unset it again.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
private:
    bool had_ = false;
    std::string old_;
};

// POSIX writes the offset with the sign turned round, so CET-1 is one hour ahead of UTC. Summer
// time runs from the last Sunday in March, at the default 02:00, to the last Sunday in October at
// 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

SDVRTime6 T6(int y, int mo, int d, int h, int mi, int s) { return SDVRTime6{y, mo, d, h, mi, s}; }

H264_DVR_FINDINFO Find(SDVRTime6 b, SDVRTime6 e, int type = 0) {
    H264_DVR_FINDINFO f{};
    f.nChannelN0 = 2;
    f.nFileType = type;
    f.startTime = b;
    f.endTime = e;
    f.StreamType = 1;
    return f;
}

cJSON* Parse(const std::string& s) { return cJSON_Parse(s.c_str()); }

// Gives numbers and texts one form to compare. A member that is absent, or is neither text nor
// number, yields "<missing>", so an expected "" proves that the member is there and empty. Numbers
// lose their fraction in the cast.
std::string Member(const cJSON* o, const char* n) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(o, n);
    if (cJSON_IsString(m)) return m->valuestring;
    if (cJSON_IsNumber(m)) return std::to_string((long long)m->valuedouble);
    return "<missing>";
}

// Keeps the order in which the members were written, so a comparison fails on a swapped pair too.
// A null object gives an empty list, which turns a lost OPFileQuery into a failed comparison
// instead of a crash.
std::vector<std::string> Keys(const cJSON* o) {
    std::vector<std::string> k;
    for (const cJSON* c = o ? o->child : nullptr; c; c = c->next) k.push_back(c->string);
    return k;
}

}  // namespace

// The distances show the field sizes: 32 to 56 is the 24 bytes of an SDVRTime6, six 4-byte
// numbers; 116 to 148 is a 32-byte time; 8 to 116 leaves 108 bytes for the file name. hWnd takes 8
// bytes, 88 to 96, so the numbers hold for 64-bit pointers.
TEST(RecordSearchRecords, LayoutsMatchTheWire) {
    EXPECT_EQ(offsetof(H264_DVR_FINDINFO, endTime), 32u);
    EXPECT_EQ(offsetof(H264_DVR_FINDINFO, szFileName), 56u);
    EXPECT_EQ(offsetof(H264_DVR_FINDINFO, hWnd), 88u);
    EXPECT_EQ(offsetof(H264_DVR_FINDINFO, StreamType), 96u);
    EXPECT_EQ(offsetof(H264_DVR_FILE_DATA, sFileName), 8u);
    EXPECT_EQ(offsetof(H264_DVR_FILE_DATA, stBeginTime), 116u);
    EXPECT_EQ(offsetof(H264_DVR_FILE_DATA, stEndTime), 148u);
    EXPECT_EQ(offsetof(H264_DVR_FILE_DATA, hWnd), 184u);
    EXPECT_EQ(offsetof(H264_DVR_FILE_DATA, StreamType), 192u);
    EXPECT_EQ(offsetof(SDevMinuteMapQuery, begin), 12u);
    EXPECT_EQ(offsetof(SDevMinuteMapQuery, end), 44u);
    EXPECT_EQ(offsetof(SDevMinuteMapQuery, sync), 76u);
    EXPECT_EQ(offsetof(SDevMinuteMapQuery, lowStreamType), 84u);
}

// The second argument picks the request: false for the file list, true for the minute map. In the
// 0xFF.. rows the list reads the low byte as a mask, where bit n adds the letter of plain type n.
// 0xFFDE has bits 1, 2, 3, 4, 6 and 7, giving R, M, A, H, V and the R of type 7, whose mp4
// replaces h264; 0xFF0C has bits 2 and 3, giving RM. The minute map takes no mask and answers with
// an empty event and jpg, as for 300.
TEST(RecordSearchEventType, EveryRowOfTheTable) {
    struct Case { int type; const char* listEv; const char* listTy; const char* mapEv; const char* mapTy; };
    const Case cases[] = {
        {0, "*", "h264", "*", "h264"},   {1, "A", "h264", "A", "h264"},   {2, "M", "h264", "M", "h264"},
        {3, "R", "h264", "R", "h264"},   {4, "H", "h264", "H", "h264"},   {5, "K", "h264", "K", "h264"},
        {6, "V", "h264", "V", "h264"},   {7, "R", "mp4", "R", "mp4"},     {8, "", "h264", "", "h264"},
        {9, "", "h264", "", "h264"},     {10, "*", "jpg", "*", "jpg"},    {11, "A", "jpg", "A", "jpg"},
        {12, "M", "jpg", "M", "jpg"},    {13, "R", "jpg", "R", "jpg"},    {14, "H", "jpg", "H", "jpg"},
        {15, "*", "idximg", "", "jpg"},  {16, "", "jpg", "", "jpg"},      {300, "", "jpg", "", "jpg"},
        {-1, "", "h264", "", "h264"},    {-5, "", "h264", "", "h264"},
        {0xFF0C, "RM", "h264", "", "jpg"}, {0xFF80, "R", "mp4", "", "jpg"},
        {0xFF00, "", "h264", "", "jpg"},  {0xFFDE, "RMAHVR", "mp4", "", "jpg"},
        {0xFF12, "AH", "h264", "", "jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The same two strings serve both calls and are not cleared between them, so the function
        // has to overwrite what it finds: for type 15 the list leaves "*" in ev and the map must
        // turn it into empty text.
        std::string ev, ty;
        EventAndType(c.type, false, &ev, &ty);
        EXPECT_EQ(ev, c.listEv);
        EXPECT_EQ(ty, c.listTy);
        EventAndType(c.type, true, &ev, &ty);
        EXPECT_EQ(ev, c.mapEv);
        EXPECT_EQ(ty, c.mapTy);
    }
}

TEST(RecordSearchBuilders, FileListBodyCarriesTheMembersInOrder) {
    std::string out;
    H264_DVR_FINDINFO f = Find(T6(2015, 10, 20, 0, 0, 0), T6(2015, 10, 20, 23, 59, 59), 0xFF0C);
    // The letter digit shows that StreamType is written in lower case and padded to eight digits,
    // while DriverTypeMask has capitals.
    f.StreamType = 0x1f;
    const std::string ret = BuildFileQueryByFile(&out, f);
    EXPECT_EQ(ret, out);
    cJSON* root = Parse(out);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Keys(root), (std::vector<std::string>{"Name", "OPFileQuery"}));
    EXPECT_EQ(Member(root, "Name"), "OPFileQuery");
    const cJSON* q = cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery");
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"BeginTime", "EndTime", "Channel", "DriverTypeMask", "StreamType",
                                                 "Event", "Type"}));
    EXPECT_EQ(Member(q, "BeginTime"), "2015-10-20 00:00:00");
    EXPECT_EQ(Member(q, "EndTime"), "2015-10-20 23:59:59");
    EXPECT_EQ(Member(q, "Channel"), "2");
    EXPECT_EQ(Member(q, "DriverTypeMask"), "0x0000FFFF");
    EXPECT_EQ(Member(q, "StreamType"), "0x0000001f");
    EXPECT_EQ(Member(q, "Event"), "RM");
    EXPECT_EQ(Member(q, "Type"), "h264");
    cJSON_Delete(root);
}

TEST(RecordSearchBuilders, MinuteMapBodyCarriesTheMembersInOrder) {
    SDevMinuteMapQuery m{};
    m.highChannel = 1;
    m.lowChannel = 5;
    // Type 15 is where list and map part: the list would ask for "*" and idximg, the map has to
    // ask for jpg with an empty event.
    m.fileType = 15;
    m.begin = SDK_SYSTEM_TIME{2016, 3, 27, 0, 0, 0, 0, 0};
    m.end = SDK_SYSTEM_TIME{2016, 3, 27, 0, 23, 59, 59, 0};
    m.sync = 1;
    m.highStreamType = 0;
    m.lowStreamType = 0x12ab;
    std::string out;
    BuildFileQueryByTime(&out, m);
    cJSON* root = Parse(out);
    ASSERT_NE(root, nullptr);
    const cJSON* q = cJSON_GetObjectItemCaseSensitive(root, "OPFileQuery");
    EXPECT_EQ(Keys(q), (std::vector<std::string>{"BeginTime", "EndTime", "HighChannel", "LowChannel", "HighStreamType",
                                                 "LowStreamType", "Sync", "Type", "Event"}));
    EXPECT_EQ(Member(q, "BeginTime"), "2016-03-27 00:00:00");
    EXPECT_EQ(Member(q, "EndTime"), "2016-03-27 23:59:59");
    EXPECT_EQ(Member(q, "HighChannel"), "1");
    EXPECT_EQ(Member(q, "LowChannel"), "5");
    EXPECT_EQ(Member(q, "HighStreamType"), "0x00000000");
    EXPECT_EQ(Member(q, "LowStreamType"), "0x000012ab");
    EXPECT_EQ(Member(q, "Type"), "jpg");
    EXPECT_EQ(Member(q, "Event"), "");
    cJSON_Delete(root);
}

TEST(RecordSearchParse, FileEntries) {
    struct Case { const char* name; int ch; int stream; };
    const Case cases[] = {
        {"/idea0/2015-10-20/001/00.00.00-00.00.09[H][@bff][0].h264", 0, 0},
        {"/idea0/2015-10-20/004/00.00.00-00.00.09[R][@bff](1).h264", 3, 1},
        {"/idea0/2015-10-20/000/x.h264", 0, 0},
        {"/idea0/2015-10-20/513/x.h264", 0, 0},
        {"/idea0/2015-10-20/512/x](0).h264", 511, 0},
        {"/mnt/sda/2015-10-20/016/x](1).h264", 15, 1},
        {"/mnt/sdb/2015-10-20/x.h264", 0, 0},
        {"/other/2015-10-20/003/x](2).h264", 0, 0},
        {"/idea0/2015-10-20/007/x](", 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cJSON* el = cJSON_CreateObject();
        cJSON_AddStringToObject(el, "FileLength", "0x0000019a");
        cJSON_AddStringToObject(el, "BeginTime", "2015-10-20 00:00:00");
        cJSON_AddStringToObject(el, "EndTime", "2015-10-20 00:00:09");
        cJSON_AddStringToObject(el, "FileName", c.name);
        H264_DVR_FILE_DATA d;
        // Fills the record with junk first, so a field that ParseFileData does not write shows up:
        // wday 0, a null hWnd and a terminated name are met only when it sets them.
        std::memset(&d, 0x5a, sizeof(d));
        ASSERT_TRUE(ParseFileData(el, &d));
        // The channel is the directory number less one, 004 giving 3 and 512 giving 511; 000, 513
        // and a path without a number give 0. The stream is the digit after "](", so "[0]" counts
        // for nothing and a name ending in "](" gives 0. The path under /other/ gets 0 for both.
        EXPECT_EQ(d.ch, c.ch);
        EXPECT_EQ(d.StreamType, c.stream);
        EXPECT_EQ(d.size, 0x19a);
        EXPECT_STREQ(d.sFileName, c.name);
        EXPECT_EQ(d.stBeginTime.year, 2015);
        EXPECT_EQ(d.stEndTime.second, 9);
        EXPECT_EQ(d.stEndTime.wday, 0);
        EXPECT_EQ(d.hWnd, nullptr);
        cJSON_Delete(el);
    }
}

TEST(RecordSearchParse, EntriesWithoutDatesAreLeftOutAndLongNamesAreCut) {
    // Times that are no dates the calendar has: no entry (its neighbours are kept by the paging).
    for (const auto& [begin, end] : std::vector<std::pair<std::string, std::string>>{
             {"2015-1x", "2015-01-01 00:00:05"}, {"2015-02-29 10:00:00", "2015-03-01 10:00:00"},
             {"2015-01-01 10:00:00", "2015-01-01 09:00:00"}, {"2016-02-29 24:00:00", "2016-03-01 00:00:00"}}) {
        cJSON* bad = cJSON_CreateObject();
        cJSON_AddStringToObject(bad, "BeginTime", begin.c_str());
        cJSON_AddStringToObject(bad, "EndTime", end.c_str());
        cJSON_AddStringToObject(bad, "FileName", "/idea0/x.h264");
        H264_DVR_FILE_DATA d;
        EXPECT_FALSE(ParseFileData(bad, &d)) << begin << " - " << end;
        cJSON_Delete(bad);
    }
    cJSON* el = cJSON_CreateObject();
    // Without 0x the text is decimal, so this gives 12 and not 18.
    cJSON_AddStringToObject(el, "FileLength", "12");
    cJSON_AddStringToObject(el, "BeginTime", "2016-02-29 23:59:59");
    cJSON_AddStringToObject(el, "EndTime", "2016-03-01 0:00:05");
    const std::string longName(200, 'n');
    cJSON_AddStringToObject(el, "FileName", longName.c_str());
    H264_DVR_FILE_DATA d;
    ASSERT_TRUE(ParseFileData(el, &d));
    EXPECT_EQ(d.size, 12) << "a length as its decimal text";
    EXPECT_EQ(d.stBeginTime.day, 29);
    EXPECT_EQ(d.stEndTime.month, 3);
    EXPECT_EQ(d.stEndTime.second, 5);
    // The name fills all 108 bytes and leaves no terminating zero, so it has to be read with its
    // size; a plain C string read would run on into stBeginTime, which starts right behind it at
    // 116.
    EXPECT_EQ(std::string(d.sFileName, sizeof(d.sFileName)), longName.substr(0, 108));
    EXPECT_EQ(d.stBeginTime.year, 2016);  // the cut name did not run into the next field
    EXPECT_FALSE(ParseFileData(nullptr, &d));
    EXPECT_FALSE(ParseFileData(el, nullptr));
    cJSON_Delete(el);
}

// A short answer is padded with zeros, one of the exact size is copied, and one that is a single
// byte too long is dropped whole for a block of zeros, not cut. The block is a 4-byte head and 32
// channels of equal stride.
TEST(RecordSearchMinuteMap, BlockIsAlwaysFullSize) {
    const std::vector<uint8_t> ans = {2, 0, 0, 0, 1, 0, 0, 0, 0x21};
    auto b = MinuteMapBlock(ans.data(), ans.size());
    ASSERT_EQ(b.size(), kMinuteMapBlockSize);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[8], 0x21);
    EXPECT_EQ(b[9], 0);
    std::vector<uint8_t> exact(kMinuteMapBlockSize, 7), tooLong(kMinuteMapBlockSize + 1, 7);
    EXPECT_EQ(MinuteMapBlock(exact.data(), exact.size()), exact);
    EXPECT_EQ(MinuteMapBlock(tooLong.data(), tooLong.size()), std::vector<uint8_t>(kMinuteMapBlockSize, 0));
    EXPECT_EQ(MinuteMapBlock(nullptr, 0), std::vector<uint8_t>(kMinuteMapBlockSize, 0));
    EXPECT_EQ(kMinuteMapChannelStride * 32 + 4, kMinuteMapBlockSize);
}

TEST(RecordSearchTime, RoundTripsAndCrossesDaylightSaving) {
    ZoneGuard zone(kCentralEurope);
    // A summer and a winter moment convert to their own local hour whatever the current season.
    struct Case { SDVRTime6 local; time_t utc; };
    // The last row sits on the jump: 03:00 local is 01:00 UTC, two hours ahead, while 01:59 local
    // was still one hour ahead.
    const Case cases[] = {
        {T6(2016, 7, 1, 12, 0, 0), 1467367200},   // 10:00 UTC, summer time
        {T6(2016, 1, 1, 12, 0, 0), 1451646000},   // 11:00 UTC, winter time
        {T6(2016, 3, 27, 3, 0, 0), 1459040400},   // first hour after the change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        EXPECT_EQ(FindTimeToTime(c.local), c.utc);
        // The fourth and eighth fields get the same 3 and 1 in the summer and winter rows, yet
        // each row must give its own UTC value, so neither may influence the conversion.
        SDK_SYSTEM_TIME st{c.local.dwYear, c.local.dwMonth, c.local.dwDay, 3, c.local.dwHour, c.local.dwMinute,
                           c.local.dwSecond, 1};
        EXPECT_EQ(SystemTimeToTime(st), c.utc);
        SDVRTime6 back{};
        TimeToFindTime(c.utc, &back);
        EXPECT_EQ(std::memcmp(&back, &c.local, sizeof(back)), 0);
    }
}

namespace {

std::string Page(const std::vector<std::pair<std::string, std::string>>& spans) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPFileQuery");
    cJSON_AddNumberToObject(root, "Ret", 100);
    cJSON* arr = cJSON_AddArrayToObject(root, "OPFileQuery");
    int i = 0;
    for (const auto& s : spans) {
        cJSON* el = cJSON_CreateObject();
        cJSON_AddStringToObject(el, "BeginTime", s.first.c_str());
        cJSON_AddStringToObject(el, "EndTime", s.second.c_str());
        cJSON_AddStringToObject(el, "FileLength", "0x10");
        // The counter starts at 0 on each call, so f0 marks the first entry of whichever page it
        // came from.
        cJSON_AddStringToObject(el, "FileName", ("/idea0/2015-10-20/001/f" + std::to_string(i++)).c_str());
        cJSON_AddItemToArray(arr, el);
    }
    char* p = cJSON_PrintUnformatted(root);
    // cJSON allocated the text, so it is copied before cJSON_free. Deleting root also frees the
    // entries, which belong to its array.
    std::string s = p;
    cJSON_free(p);
    cJSON_Delete(root);
    return s;
}

}  // namespace

TEST(RecordSearchPaging, AsksAgainFromOneSecondAfterTheLatestEndUntilTheMaximum) {
    ZoneGuard zone("UTC0");
    // The maximum is 5 and the pages carry two files each: 2, then 4, then one of the third page.
    // The next start is the latest end plus one second, 00:20:00 giving 00:20:01, and has to
    // appear in both the record and the body.
    CFileSearch s(Find(T6(2015, 10, 20, 0, 0, 0), T6(2015, 10, 20, 23, 59, 59)), 5);
    std::string p1 = Page({{"2015-10-20 00:00:00", "2015-10-20 00:10:00"}, {"2015-10-20 00:10:00", "2015-10-20 00:20:00"}});
    EXPECT_FALSE(s.OnAnswer(0, p1.data(), p1.size()));
    const SDVRTime6 next = T6(2015, 10, 20, 0, 20, 1);
    EXPECT_EQ(std::memcmp(&s.Record().startTime, &next, sizeof(SDVRTime6)), 0);
    EXPECT_NE(s.Body().find("\"BeginTime\":\"2015-10-20 00:20:01\""), std::string::npos);
    std::string p2 = Page({{"2015-10-20 00:20:01", "2015-10-20 00:30:00"}, {"2015-10-20 00:30:00", "2015-10-20 00:40:00"}});
    EXPECT_FALSE(s.OnAnswer(0, p2.data(), p2.size()));
    std::string p3 = Page({{"2015-10-20 00:40:01", "2015-10-20 00:50:00"}, {"2015-10-20 00:50:00", "2015-10-20 01:00:00"}});
    EXPECT_TRUE(s.OnAnswer(0, p3.data(), p3.size()));
    ASSERT_EQ(s.Files().size(), 5u);  // the last page was cut at the maximum
    EXPECT_STREQ(s.Files()[4].sFileName, "/idea0/2015-10-20/001/f0");
    EXPECT_EQ(s.Files()[4].stEndTime.minute, 50);
    EXPECT_EQ(s.Pages(), 3);
}

TEST(RecordSearchPaging, FinishingAnswers) {
    ZoneGuard zone("UTC0");
    // error: what the search ends with when it found nothing (the reply rule's verdict).
    struct Case { const char* what; int result; std::string json; size_t files; int error; };
    const Case cases[] = {
        {"page reaching the search end", 0, Page({{"2015-10-20 23:00:00", "2015-10-20 23:59:59"}}), 1, 0},
        {"page past the search end", 0, Page({{"2015-10-20 23:00:00", "2015-10-21 00:10:00"}}), 1, 0},
        {"no array: nothing found", 0, "{\"Name\":\"OPFileQuery\",\"Ret\":100}", 0, 0},
        {"an empty list is no day", 0, Page({}), 0, EE_NO_VALUES},
        {"no Ret", 0, "{\"Name\":\"OPFileQuery\"}", 0, EE_BAD_REPLY},
        {"not JSON", 0, "{\"OPFileQuery\":[", 0, EE_BAD_REPLY},
        {"device error", 100, Page({{"2015-10-20 00:00:00", "2015-10-20 00:10:00"}}), 0, -100000},
        {"refused (Ret 106)", 17, "{\"Name\":\"OPFileQuery\",\"Ret\":106}", 0, -11301},
        // Times that are no date would list a file at 0000-00-00.
        {"unreadable end time", 0, Page({{"x", "y"}}), 0, EE_BAD_VALUES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No row comes near the maximum of 100, so it is the answer that ends the search and not
        // the count. A page ending at or past 23:59:59 leaves nothing more to ask for.
        CFileSearch s(Find(T6(2015, 10, 20, 0, 0, 0), T6(2015, 10, 20, 23, 59, 59)), 100);
        EXPECT_TRUE(s.OnAnswer(c.result, c.json.data(), c.json.size()));
        EXPECT_EQ(s.Files().size(), c.files);
        // LastResult keeps the network's own number, 17 for the refused row, while Error holds the
        // translated -11301.
        EXPECT_EQ(s.LastResult(), c.result);
        EXPECT_EQ(s.Error(), c.error);
    }
    CFileSearch none(Find(T6(2015, 10, 20, 0, 0, 0), T6(2015, 10, 20, 23, 59, 59)), 100);
    EXPECT_TRUE(none.OnAnswer(0, nullptr, 0));
}
