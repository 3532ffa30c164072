// Firmware records and answers, upgrade blocks, the version request body, and the record
// thumbnail pass with a record query standing in for the device.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include "DeviceTestUtil.h"
#include "device/CSynDevRecImage.h"
#include "device/CWakeupEntry.h"
#include "device/DevIdUtil.h"
#include "device/DeviceDefs.h"
#include "device/DeviceOptions.h"
#include "device/Firmware.h"
#include "device/RecordSearch.h"
#include "XsDeadline.h"

using namespace devtest;

namespace {

// Stops at the first NUL or at the end of the field, so a field filled to its last byte, with no
// NUL, can still be read without running into its neighbour.
std::string S(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The offsets fix where each field starts, so adding, resizing or reordering a member shows up
// here. In SCloudUpgradeInfo, DevID at 20 and FileName at 52 leave 32 bytes for DevID, and Date at
// 180 and Flag at 196 leave 16 for the date.
TEST(FirmwareRecords, Layouts) {
    EXPECT_EQ(offsetof(SCloudUpgradeInfo, DevID), 20u);
    EXPECT_EQ(offsetof(SCloudUpgradeInfo, FileName), 52u);
    EXPECT_EQ(offsetof(SCloudUpgradeInfo, Date), 180u);
    EXPECT_EQ(offsetof(SCloudUpgradeInfo, Flag), 196u);
    EXPECT_EQ(offsetof(SSubDevUpgradeRecord, BuildTime), 32u);
    EXPECT_EQ(offsetof(SSubDevUpgradeRecord, Version), 64u);
    EXPECT_EQ(offsetof(SSubDevUpgradeRecord, TypeName), 128u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, fileName), 4u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, buildDate), 264u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, fileLength), 272u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, serialNo), 276u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, devId), 340u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, manual), 372u);
    EXPECT_EQ(offsetof(MNetSDK::SDevUpgradeBlock, subSN), 373u);
    EXPECT_EQ(offsetof(SDevOptionRecord, name), 24u);
    EXPECT_EQ(offsetof(SDevOptionRecord, userSeq), 44u);
}

// The date of the first item must be later than the build time passed in, here the start of 2020;
// an equal date gives 0. Only the date decides: a missing name becomes an empty string, and a
// missing or negative length becomes 0, while the result stays 1.
TEST(FirmwareAnswers, VersionListIsNewerOnlyAfterTheBuildTime) {
    struct Case {
        const char* body;
        int result;
        const char* name;
        int length;
    } cases[] = {
        {R"({"Name":"OPVersionList","OPVersionList":[{"VersionDate":"2021-03-04 05:06:07","VersionName":"fw_b.bin","Length":4096}],"Ret":100})",
         1, "fw_b.bin", 4096},
        // Only item 0 counts.
        {R"({"OPVersionList":[{"VersionDate":"2019-01-01 00:00:00","VersionName":"old"},{"VersionDate":"2030-01-01 00:00:00","VersionName":"new"}]})",
         0, "", 0},
        {R"({"OPVersionList":[{"VersionDate":"2020-01-01 00:00:00","VersionName":"same"}]})", 0, "", 0},
        {R"({"OPVersionList":[{"VersionDate":"2021-01-01 00:00:00","VersionName":"nolen"}]})", 1, "nolen", 0},
        {R"({"OPVersionList":[{"VersionDate":"2021-01-01 00:00:00","Length":-5}]})", 1, "", 0},
        {R"({"OPVersionList":[{"VersionDate":"soon"}]})", 0, "", 0},
        {R"({"OPVersionList":[]})", 0, "", 0},
        {R"({"OPVersionList":{"VersionDate":"2021-01-01 00:00:00"}})", 0, "", 0},
        {"not json", 0, "", 0},
        {"", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SLocalUpgradeFile f;
        // The fill pattern shows up fields the call leaves unwritten. In the "nolen" case, Length
        // has to be set to 0 and cannot pass by having been 0 before.
        std::memset(&f, 0x5A, sizeof(f));
        EXPECT_EQ(Firmware::CheckVersionList(c.body, std::strlen(c.body), "2020-01-01 00:00:00", &f), c.result);
        if (c.result == 1) {
            EXPECT_EQ(S(f.VersionName, sizeof(f.VersionName)), c.name);
            EXPECT_EQ(f.Length, c.length);
            // The date is cut, not refused: "2021-03-04 05:06:07" is kept as "2021-03-04 ", with
            // the space as its eleventh character.
            EXPECT_EQ(std::string(f.VersionDate).size(), 11u);  // 12 characters with the NUL
        }
    }
}

// Unlike the version list, this answer is refused when the file name is empty, and a date without
// a time part is refused even when its day is newer than the build time.
TEST(FirmwareAnswers, VersionRepNeedsADateAndAFileName) {
    struct Case {
        const char* body;
        int result;
    } cases[] = {
        {R"({"OPVersionRep":{"Date":"2021-05-06","FileName":"cloud.bin","DevID":"ABCDEF"}})", 0},  // no time part
        {R"({"OPVersionRep":{"Date":"2021-05-06 00:00:00","FileName":"cloud.bin","DevID":"ABCDEF"}})", 1},
        {R"({"OPVersionRep":{"Date":"2021-05-06 00:00:00","FileName":""}})", 0},
        {R"({"OPVersionRep":{"Date":"2019-05-06 00:00:00","FileName":"old.bin"}})", 0},
        {R"({"OPVersionRep":"x"})", 0},
        {R"({"Ret":100})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SCloudUpgradeInfo info;
        std::string rep;
        // The serial number is an argument because the answers do not carry it; the call copies it
        // into the record next to the fields it reads from the body.
        EXPECT_EQ(Firmware::CheckVersionRep(c.body, std::strlen(c.body), "2020-01-01 00:00:00", "0123456789abcdef", &info,
                                            &rep),
                  c.result);
        if (c.result == 1) {
            EXPECT_EQ(S(info.SerialNo, sizeof(info.SerialNo)), "0123456789abcdef");
            EXPECT_EQ(S(info.DevID, sizeof(info.DevID)), "ABCDEF");
            EXPECT_EQ(S(info.FileName, sizeof(info.FileName)), "cloud.bin");
            // The 19 characters of the date do not fit the 16-byte field, so the text ends in the
            // middle of the minutes.
            EXPECT_EQ(S(info.Date, sizeof(info.Date)), "2021-05-06 00:0");  // 15 characters and the NUL
            EXPECT_EQ(info.Flag, 1);
            EXPECT_NE(rep.find("cloud.bin"), std::string::npos);
        }
    }
}

// The length passed ends before "garbage", so the caller may hand over a piece of a larger buffer
// that has no NUL at its end.
TEST(FirmwareAnswers, AnswerWithoutNulIsReadWithinItsLength) {
    const std::string body = R"({"OPVersionList":[{"VersionDate":"2021-01-01 00:00:00","VersionName":"a"}]})";
    std::string padded = body + "garbage";
    SLocalUpgradeFile f;
    EXPECT_EQ(Firmware::CheckVersionList(padded.data(), body.size(), "2020-01-01 00:00:00", &f), 1);
}

// Each source of firmware has its own builder and its own mode in the block: 2 for a cloud file, 1
// for a local file and 0 for one already downloaded.
TEST(FirmwareBlocks, ModesAndFields) {
    SCloudUpgradeInfo c{};
    // With its NUL this text would take 21 bytes and spill into DevID, which starts at offset 20;
    // hence memcpy and not strcpy.
    std::memcpy(c.SerialNo, "0123456789abcdef0123", 20);  // fills the field: no NUL
    std::strcpy(c.DevID, "DEVLINE");
    std::strcpy(c.FileName, "cloud.bin");
    std::strcpy(c.Date, "2021-05-06");
    c.Flag = 1;
    auto b = Firmware::CloudBlock(c, "sub0000000000001");
    EXPECT_EQ(b.mode, 2);
    EXPECT_EQ(S(b.fileName, sizeof(b.fileName)), "cloud.bin");
    // The copy has to stop after 20 characters. Reading on to the next NUL would give
    // "0123456789abcdef0123DEVLINE".
    EXPECT_EQ(S(b.serialNo, sizeof(b.serialNo)), "0123456789abcdef0123");
    EXPECT_EQ(S(b.devId, sizeof(b.devId)), "DEVLINE");
    EXPECT_EQ(b.manual, 1);
    EXPECT_EQ(S(b.subSN, sizeof(b.subSN)), "sub0000000000001");
    // The expected date is local midnight on 6 May 2021: tm_year counts from 1900, so 121 is 2021,
    // and tm_mon counts from 0, so 4 is May.
    struct tm t{};
    t.tm_year = 121;
    t.tm_mon = 4;
    t.tm_mday = 6;
    t.tm_isdst = 0;
    EXPECT_EQ(b.buildDate, (int64_t)mktime(&t));
    EXPECT_EQ(b.reserved1, 0);

    SLocalUpgradeFile l{};
    std::strcpy(l.VersionName, "local.bin");
    // Exactly twelve characters are copied, the last being the first digit of the hour, so the
    // date must be taken from a cut text like the one CheckVersionList leaves behind.
    std::memcpy(l.VersionDate, "2021-03-04 0", 12);
    l.Length = 777;
    // In UTC this is 2023-11-14 22:13:20, so the block's date would be 2021-03-04 with the time
    // 22:13 kept.
    const time_t now = 1700000000;  // the time of day is kept, the date replaced
    auto lb = Firmware::LocalBlock(l, now);
    EXPECT_EQ(lb.mode, 1);
    EXPECT_EQ(S(lb.fileName, sizeof(lb.fileName)), "local.bin");
    EXPECT_EQ(lb.fileLength, 777);
    struct tm got, want;
    // localtime_r needs a pointer to a time_t, so the block's date is copied into one and not
    // passed by its own address.
    const time_t lbDate = (time_t)lb.buildDate;
    // Both times are broken down in local time, so the hour and minute can be compared without
    // fixing a time zone for the machine that runs the test.
    localtime_r(&lbDate, &got);
    localtime_r(&now, &want);
    EXPECT_EQ(got.tm_year, 121);
    EXPECT_EQ(got.tm_mon, 2);
    EXPECT_EQ(got.tm_mday, 4);
    EXPECT_EQ(got.tm_hour, want.tm_hour);
    EXPECT_EQ(got.tm_min, want.tm_min);

    // The whole path goes into the file name, and an empty sub-device serial leaves subSN empty.
    auto d = Firmware::DownloadedBlock("/tmp/fw.bin", "");
    EXPECT_EQ(d.mode, 0);
    EXPECT_EQ(S(d.fileName, sizeof(d.fileName)), "/tmp/fw.bin");
    EXPECT_EQ(d.subSN[0], 0);
    // Zero is the answer for a date that cannot be read, whether the text is no date at all or, as
    // in the next check, names a month 13.
    EXPECT_EQ(Firmware::LocalFileDate("bad", now), 0);
    EXPECT_EQ(Firmware::CloudDate("2021-13-01"), 0);
}

// Checks the request by parsing it back, so spacing does not matter, while the names and order of
// the members inside OPVersionReq do.
TEST(FirmwareBlocks, VersionRequestBody) {
    Firmware::SVersionReq r;
    r.language = "English";
    r.serial = "0123456789abcdef";
    r.version = "V4.03.R11.00010131.10001.130600.0000000";
    r.buildTime = "2020-06-13 10:20:30";
    r.devType = 2;
    cJSON* root = cJSON_Parse(Firmware::BuildVersionReqBody(r).c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(root, "Name")->valuestring, "OPVersionReq");
    // SubSN belongs to the root, beside OPVersionReq, and is left out entirely when no sub-device
    // serial is set. The second body below shows it present.
    EXPECT_EQ(cJSON_GetObjectItem(root, "SubSN"), nullptr);
    cJSON* q = cJSON_GetObjectItem(root, "OPVersionReq");
    ASSERT_NE(q, nullptr);
    // Members in order.
    const char* names[] = {"Expect", "Language", "Manual", "UUID", "DevID", "CurVersion", "DevType"};
    int i = 0;
    // cJSON keeps members as a linked list in text order, so walking it checks the order. The
    // ASSERT_LT ends the test before an eighth member could read past the end of names.
    for (cJSON* c = q->child; c; c = c->next, i++) {
        ASSERT_LT(i, 7);
        EXPECT_STREQ(c->string, names[i]);
    }
    // The loop alone would accept a body that stops early; this count catches members missing at
    // the end.
    EXPECT_EQ(i, 7);
    // DevID is built from the version text: the first three parts, "V4.03.R11", are dropped and
    // the remaining four are joined without dots, 00010131 + 10001 + 130600 + 0000000, which makes
    // 26 digits.
    EXPECT_STREQ(cJSON_GetObjectItem(q, "DevID")->valuestring, "00010131100011306000000000");
    // Only the day of the build time is sent; "10:20:30" is cut off.
    EXPECT_STREQ(cJSON_GetObjectItem(q, "CurVersion")->valuestring, "2020-06-13");
    // The test does not set this one, so 1 is what a request carries unless something else is
    // asked for.
    EXPECT_EQ(cJSON_GetObjectItem(q, "Manual")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(q, "DevType")->valueint, 2);
    // The tree belongs to the caller of cJSON_Parse and has to be freed before root is used for
    // the second body.
    cJSON_Delete(root);
    r.subSerial = "sub1";
    root = cJSON_Parse(Firmware::BuildVersionReqBody(r).c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(root, "SubSN")->valuestring, "sub1");
    cJSON_Delete(root);
}

// ---------------------------------------------------------------- thumbnail pass

class ThumbnailPass : public ::testing::Test {
protected:
    // The hook sends UI results to the recorder, where the tests read the progress reports;
    // TearDown takes it off again so that no later test reports through it.
    void SetUp() override {
        UIRecorder::Get().Install();
        XBASIC::SetUIResultHook(&UIRecorder::Hook);
    }
    void TearDown() override { XBASIC::SetUIResultHook(nullptr); }
    // Runs one pass and waits for its end report.
    void RunPass(CSynDevRecImage& s, const std::string& folder) {
        // The 9 comes back as hUser in the reports and the 1 as the login given to the query. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(s.Start(9, 1, folder.c_str(), 0, 0, 0), 0);
        WaitPass(s);
    }
    static void WaitPass(CSynDevRecImage& s) {
        // The pass runs on its own thread. The query lambdas refer to local variables of the
        // tests, so the thread must have ended before a test reads its counters or returns.
        xs::WaitUntil([&] { return !s.Running(); }, std::chrono::seconds(5));
        EXPECT_FALSE(s.Running());
        s.Stop();  // joins the finished thread
    }
    // Breaks a time down in local time with the calendar year and a month from 1 to 12, the
    // reverse of the shifts made in Local. The weekday sits between the day and the hour.
    static SDK_SYSTEM_TIME ST(time_t t) {
        struct tm v;
        localtime_r(&t, &v);
        return SDK_SYSTEM_TIME{v.tm_year + 1900, v.tm_mon + 1, v.tm_mday, v.tm_wday, v.tm_hour, v.tm_min, v.tm_sec, 0};
    }
    static time_t Local(int y, int mo, int d, int h, int mi, int s) {
        struct tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // With -1, mktime works out itself whether summer time applied on that date, so the result
        // agrees with the localtime_r in ST.
        t.tm_isdst = -1;
        return mktime(&t);
    }
    // googletest makes a new fixture object for each test, so no test sees files left by another.
    TempDir dir;
};

// A picture name is exactly 23 characters, six numbers joined by dashes and ".jpg", and is read as
// local time. An index name is two 14-digit times joined by an underscore, with the ending
// ".imsdb"; one digit fewer and it is not an index.
TEST_F(ThumbnailPass, NamesThePassLooksAt) {
    time_t t = 0;
    EXPECT_TRUE(CSynDevRecImage::ReadPictureFileName("2021-05-06-10-20-30.jpg", &t));
    EXPECT_EQ(t, Local(2021, 5, 6, 10, 20, 30));
    EXPECT_FALSE(CSynDevRecImage::ReadPictureFileName("2021-05-06-10-20-3.jpg", &t));   // 22 characters
    EXPECT_FALSE(CSynDevRecImage::ReadPictureFileName("2021-05-06-10-20-30.png", &t));
    EXPECT_FALSE(CSynDevRecImage::ReadPictureFileName("abcd-05-06-10-20-30.jpg", &t));
    EXPECT_TRUE(CSynDevRecImage::IsIndexFileName("20151020000000_20151020000009.imsdb"));
    EXPECT_FALSE(CSynDevRecImage::IsIndexFileName("2015102000000_20151020000009.imsdb"));
    // The fourth value is the weekday, so the 9 in the second time is its seconds, and it ends up
    // as the last digit of the name.
    EXPECT_EQ(CSynDevRecImage::IndexFileName(SDK_SYSTEM_TIME{2015, 10, 20, 0, 0, 0, 0, 0},
                                             SDK_SYSTEM_TIME{2015, 10, 20, 0, 0, 0, 9, 0}),
              "20151020000000_20151020000009.imsdb");
}

// A failed query says nothing about which recordings exist, so it must not be taken as an empty
// list; otherwise one failure would empty the whole folder.
TEST_F(ThumbnailPass, QueryThatCannotRunDeletesNothing) {
    const std::string folder = dir / "thumbs";
    ASSERT_EQ(OS::MakeDirs((folder + "/").c_str()), 0);
    // Both names are well formed, so they are files the pass could delete; they are not kept
    // merely because their names are unknown to it.
    WriteAll(folder + "/2021-05-06-10-20-30.jpg", "x");
    WriteAll(folder + "/20151020000000_20151020000009.imsdb", "x");
    CSynDevRecImage s;  // the direct-device query of this system cannot run
    RunPass(s, folder);
    EXPECT_TRUE(Exists(folder + "/2021-05-06-10-20-30.jpg"));
    EXPECT_TRUE(Exists(folder + "/20151020000000_20151020000009.imsdb"));
    // Start report (seq 1, thread started) and end report (seq 0, nothing fetched).
    auto got = UIRecorder::Get().Of(EMSG_DEV_REC_IMAGE_PROGRESS);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].seq, 1);
    EXPECT_EQ(got[0].param1, 0);
    EXPECT_EQ(got[0].hUser, 9);
    EXPECT_EQ(got[1].seq, 0);
    EXPECT_EQ(got[1].param1, 0);
    EXPECT_EQ(got[1].param2, 0);
}

// The pass asks for recordings and for pictures. A .jpg stays if its time lies inside a recording,
// an .imsdb stays if a found picture would give that very index name, and files with other names
// are left alone.
TEST_F(ThumbnailPass, DeletesOnlyThumbnailsOfRecordingsThatAreGone) {
    // Given with backslashes and without the trailing slash; made 0700 when missing.
    const std::string folder = dir / "a\\b";
    CSynDevRecImage s;
    const time_t recBegin = Local(2021, 5, 6, 10, 0, 0), recEnd = Local(2021, 5, 6, 10, 30, 0);
    const SDK_SYSTEM_TIME picB = ST(Local(2021, 5, 6, 10, 0, 0)), picE = ST(Local(2021, 5, 6, 10, 0, 9));
    int calls = 0;
    s.SetQuery([&](int64_t login, const H264_DVR_FINDINFO& f, H264_DVR_FILE_DATA* out, int max, int* count, int) {
        calls++;
        EXPECT_EQ(login, 1);
        EXPECT_EQ(max, 64);
        H264_DVR_FILE_DATA d{};
        // File type 15 is answered with the nine-second picture and other types with the half-hour
        // recording, so each kind of file is judged against its own list.
        d.stBeginTime = f.nFileType == 15 ? picB : ST(recBegin);
        d.stEndTime = f.nFileType == 15 ? picE : ST(recEnd);
        out[0] = d;
        *count = 1;
        return 1;
    });
    // The same folder as it should look once the backslash has been turned into a slash.
    const std::string real = dir / "a/b";
    ASSERT_EQ(OS::MakeDirs((real + "/").c_str()), 0);
    ASSERT_EQ(::chmod((dir / "a").c_str(), 0700), 0);
    const char* keep[] = {
        "2021-05-06-10-10-00.jpg",             // inside the recording
        "20210506100000_20210506100009.imsdb",  // the index of a found picture
        "2021-05-06-11-10-00.jpeg",             // other ending
        "abcd-ef-gh-ij-kl-mn.jpg",              // 23 characters, not six numbers
        ".2021-05-06-11-10-00.jpg",             // hidden
        "notes.txt",
        "2021-05-06-11-10-0.jpg",               // 22 characters
    };
    const char* gone[] = {
        "2021-05-06-11-10-00.jpg",             // after the recording
        "20210506110000_20210506110009.imsdb",  // no such picture
    };
    // Everything exists before the pass starts, so a file missing afterwards was deleted by it.
    for (auto n : keep) WriteAll(real + "/" + n, "x");
    for (auto n : gone) WriteAll(real + "/" + n, "x");
    ::mkdir((real + "/2021-05-06-11-10-00.jpg.d").c_str(), 0700);
    RunPass(s, folder);
    // Cutting three characters removes "a\b"; the folder comes back with forward slashes and a
    // slash at its end.
    EXPECT_EQ(s.Folder(), folder.substr(0, folder.size() - 3) + "a/b/");
    EXPECT_EQ(calls, 2);
    for (auto n : gone) EXPECT_FALSE(Exists(real + "/" + n)) << n;
    for (auto n : keep) EXPECT_TRUE(Exists(real + "/" + n)) << n;
    // A folder stays even though its name begins like a picture that is due to go.
    EXPECT_TRUE(Exists(real + "/2021-05-06-11-10-00.jpg.d"));
}

TEST_F(ThumbnailPass, MissingFolderIsMadeWithPrivateMode) {
    CSynDevRecImage s;
    const std::string folder = dir / "new/inner/";
    RunPass(s, folder);
    // The parent is made with the same mode as the folder itself, so other users cannot get in at
    // either level.
    EXPECT_EQ(Mode(dir / "new"), 0700);
    EXPECT_EQ(Mode(dir / "new/inner"), 0700);
    // Without a folder there is nothing to compare, so an empty or null one is refused at the
    // start.
    EXPECT_EQ(s.Start(9, 1, "", 0, 0, 0), -1);
    EXPECT_EQ(s.Start(9, 1, nullptr, 0, 0, 0), -1);
}

TEST_F(ThumbnailPass, ResumeRunsAnotherPassOnlyWhenNoneRuns) {
    CSynDevRecImage s;
    // The counters are atomic because the query runs on the thread of the pass while the test runs
    // on its own.
    std::atomic<int> calls{0};
    std::atomic<int> askedBeforeStartReport{0};
    s.SetQuery([&](int64_t, const H264_DVR_FINDINFO&, H264_DVR_FILE_DATA*, int, int* count, int) {
        calls++;
        // Counts queries made while no progress report has been recorded yet; the number must stay
        // 0.
        if (UIRecorder::Get().Of(EMSG_DEV_REC_IMAGE_PROGRESS).empty()) askedBeforeStartReport++;
        *count = 0;
        return 0;
    });
    EXPECT_EQ(s.Resume(), -1);  // never started: no folder
    RunPass(s, dir.path);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(askedBeforeStartReport.load(), 0);  // the start is reported before the device is asked
    // Resume takes no arguments, so it works with the folder remembered from the last Start.
    EXPECT_EQ(s.Resume(), 0);
    WaitPass(s);
    // Each pass asks twice, so the resumed one brings the count from 2 to 4.
    EXPECT_EQ(calls.load(), 4);
    // Start, end of the first pass; the resumed pass reports only its end.
    std::vector<int> seqs;
    for (auto& g : UIRecorder::Get().Of(EMSG_DEV_REC_IMAGE_PROGRESS)) seqs.push_back(g.seq);
    EXPECT_EQ(seqs, (std::vector<int>{1, 0, 0}));
}

TEST(ListDirFilesTest, ListsPlainFilesWithTheEnding) {
    TempDir d;
    WriteAll(d / "a.jpg", "1");
    WriteAll(d / "b.txt", "1");
    WriteAll(d / ".c.jpg", "1");
    ::mkdir((d / "e.jpg").c_str(), 0700);
    std::vector<std::string> list{"before"};
    // The result is the size of the list after the call, not the number of names added: "before"
    // plus a.jpg makes 2. The hidden file and the folder named e.jpg are passed over.
    EXPECT_EQ(ListDirFiles((d.path + "/").c_str(), list, ".jpg"), 2);
    EXPECT_EQ(list[1], d.path + "/a.jpg");
    list.clear();
    // A null ending accepts both a.jpg and b.txt; hidden files and folders are still passed over.
    EXPECT_EQ(ListDirFiles((d.path + "/").c_str(), list, nullptr), 2);
    list.clear();
    EXPECT_EQ(ListDirFiles((d / "none").c_str(), list, ".jpg"), 0);
}

TEST(DirectDevice, StubsDoNothing) {
    EXPECT_EQ(SetDevDisconnectCallback(nullptr, nullptr), 0);
    EXPECT_EQ(CleanupLegacyDevSDK(), 0);
    EXPECT_EQ(H264_DVR_Login("127.0.0.1", 1, "u", "p", nullptr, nullptr), 0);
    EXPECT_EQ(H264_DVR_Logout(5), 0);
    EXPECT_EQ(H264_DVR_SetDevConfig(5, 1, 0, nullptr, 0, 0), 0);
    // Starting from 7 shows that the stub itself sets the count to 0, so a caller does not go on
    // to read records that were not delivered.
    int n = 7;
    EXPECT_EQ(FindDevFileStub(5, nullptr, nullptr, 64, &n, 5000), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(SetDirectProxy(3), 3);
}

} // namespace

namespace {

// The value passed in picks the form of the result. With 0, a Ret of 100 becomes 0 and 57 becomes
// -100000; with 2, the Ret itself is returned. A Ret of 101 or -1 counts as no answer, as does a
// body that cannot be read.
TEST(OptionReply, ResultFollowsTheDevicesRet) {
    struct Case {
        const char* body;
        int value;
        int want;
        bool ok;
    } cases[] = {
        {R"({"Ret":100})", 0, 0, true},         {R"({"Ret":100})", 2, 100, true},
        {R"({"Ret":57})", 0, -100000, true},    {R"({"Ret":57})", 2, 57, true},
        {R"({"Ret":101})", 2, -100000, false},  {R"({"Ret":-1})", 2, -100000, false},
        {R"({"Ret":"100"})", 0, 0, true},        {R"({"Name":"x"})", 0, -100000, false},
        {R"({"RET":57})", 2, 57, true},          {R"({"Ret":"0x64"})", 0, -100000, false},
        {"[100]", 0, -100000, false},            {"", 0, -100000, false},
        {"\\xff\\xd8 binary", 0, -100000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Starts as the opposite of what is expected, so a call that never sets it fails. The flag
        // matters because -100000 is returned both for a refusal by the device and for an unusable
        // reply.
        bool ok = !c.ok;
        EXPECT_EQ(OptionReplyResult(c.body, std::strlen(c.body), c.value, &ok), c.want);
        EXPECT_EQ(ok, c.ok);
    }
}

} // namespace

namespace {

// The message goes to the target object and also to the UI receiver when there is one. Having
// neither is no error; the one failure is a dead target with no receiver to fall back on.
TEST(WakeupEntry, DeliversToTargetThenReceiver) {
    VirtualRuntime rt;
    UIRecorder::Get().Install();
    // The test holds only a plain pointer; the object is ended through its handle at the bottom,
    // after its last use.
    auto* target = new Recorder();
    const int live = target->GetHandle();
    struct Case {
        int target;  // 1 live, 0 none, -1 dead
        int receiver;
        bool ok;     // result 0
        size_t targetGot, uiGot;
    } cases[] = {
        {1, 55, true, 1, 1}, {1, -1, true, 1, 0}, {0, 55, true, 0, 1},
        {0, -1, true, 0, 0}, {-1, 55, true, 0, 1}, {-1, -1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << "," << c.receiver);
        // Both recorders are emptied for each row, since the counts expected are for that row
        // alone.
        UIRecorder::Get().Clear();
        target->got.clear();
        const int h = c.target == 1 ? live : c.target == 0 ? 0 : 999999;
        int r;
        {
            // The entry is gone before the queue runs at RunUntilIdle, so the delivered messages
            // must not depend on it staying alive.
            CWakeupEntry e(h, c.receiver, "0123456789abcdef", new XMSG(4104, 0, "", 7, 55));
            EXPECT_EQ(e.Name(), "0123456789abcdef");
            r = e.Deliver();
        }
        XBASIC::RunUntilIdle();
        EXPECT_EQ(r == 0, c.ok);
        EXPECT_EQ(target->Of(4104).size(), c.targetGot);
        EXPECT_EQ(UIRecorder::Get().Of(4104).size(), c.uiGot);
    }
    XBASIC::DestroyObject(live);
    XBASIC::SetUIResultHook(nullptr);
}

} // namespace
