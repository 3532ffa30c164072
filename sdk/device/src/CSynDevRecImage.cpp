/*
 * Clears a local folder of index and picture files that no longer match what the device holds.
 * Start or Resume launches one thread that runs Pass, which queries recordings and pictures for a
 * time range and then deletes the files without a counterpart. Folder, range and receiver are
 * plain members read by that thread, so Start writes them only after Stop has joined it; m_stop is
 * the signal between the two sides. The device calls at the end do no work.
 */
#include "device/CSynDevRecImage.h"
#include <dirent.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XValues.h"
#include "device/DeviceDefs.h"
#include "device/DeviceUtil.h"
#include "device/RecordSearch.h"
#include "devvalue/Times.h"

namespace {

constexpr int kMaxFiles = 64;
constexpr int kQueryTimeoutMs = 5000;
constexpr int kPictureFileType = 15;

// The length is checked first, because s.size() - n would wrap around for a name shorter than the
// ending.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The seq tells the stage: 1 for the start, with an error in param1 if the thread could not be
// created, and 0 for the end of a pass. A pass that was stopped early sends no end report.
void Report(int receiver, int seq, int param1, int param2) {
    XMSG* m = new XMSG(EMSG_DEV_REC_IMAGE_PROGRESS, param1, param2, 0, nullptr, "", nullptr, seq, receiver);
    m->sender = -1;
    PostToUI(receiver, m);
}

} // namespace

// The default query returns 0, which Pass takes as a query that could not run, so nothing is
// deleted until another one is put in m_query.
CSynDevRecImage::CSynDevRecImage()
    : m_query([](int64_t login, const H264_DVR_FINDINFO& f, H264_DVR_FILE_DATA* out, int max, int* count, int ms) {
          return FindDevFileStub(login, &f, out, max, count, ms);
      }) {}

CSynDevRecImage::~CSynDevRecImage() { Stop(); }

// Returns -1 only when no folder is given. A thread that cannot be created is told to the receiver
// by message, and the call still returns 0.
int CSynDevRecImage::Start(int receiver, int64_t login, const char* folder, int channel, time_t begin, time_t end) {
    Stop();
    if (!folder || !*folder) return -1;
    std::string path(folder, strnlen(folder, 259));
    // Pass and BaseName expect forward slashes and a closing one: photos\cam becomes photos/cam/.
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.back() != '/') path += '/';
    m_folder = path;
    m_receiver = receiver;
    m_login = login;
    m_channel = channel;
    m_begin = begin;
    m_end = end;
    m_stop = 0;
    // The pass itself reports its start, so the start report always comes before its end.
    m_reportStart = true;
    const int r = StartThread();
    if (r != 0) Report(m_receiver, 1, r, 0);
    return 0;
}

// Waits for the pass to end, which can take as long as the query in progress, and must not be
// called from the thread itself. The exchange lets only one caller do the join.
void CSynDevRecImage::Stop() {
    m_stop = 1;
    if (m_threadLive.exchange(0)) m_thread.Join();
}

// Runs another pass with the settings of the last Start and without a start report. Returns -1 if
// there was no Start with a folder before.
int CSynDevRecImage::Resume() {
    if (Running()) return 0;
    if (m_threadLive.exchange(0)) m_thread.Join();  // the finished pass
    if (m_folder.empty()) return -1;
    m_stop = 0;
    m_reportStart = false;
    return StartThread();
}

int CSynDevRecImage::StartThread() {
    if (!m_thread.CreateThread(&CSynDevRecImage::ThreadEntry, this, 0)) {
        m_stop = 1;
        return -1;
    }
    // Marks a thread that still has to be joined, not a pass at work: it stays 1 after Pass has
    // returned, until Stop or Resume joins.
    m_threadLive = 1;
    return 0;
}

void* CSynDevRecImage::ThreadEntry(void* arg) {
    static_cast<CSynDevRecImage*>(arg)->Pass();
    return nullptr;
}

// The 35 characters are 14 digits, an underscore, 14 digits and the 6 of the ending. Only length
// and ending are checked; keep this in step with IndexFileName.
bool CSynDevRecImage::IsIndexFileName(const std::string& name) {
    return name.size() == 35 && EndsWith(name, ".imsdb");
}

// Returns false for a name that holds no time. Pass a null t to test the name only.
bool CSynDevRecImage::ReadPictureFileName(const std::string& name, time_t* t) {
    devvalue::DateTime d;
    if (!devvalue::ReadPictureName(name.c_str(), &d)) return false;
    if (t) *t = OS::ToTimeT(OS::SDateTime{d.year, d.month, d.day, d.hour, d.minute, d.second});
    return true;
}

// A picture from 2024-01-02 03:04:05 to 03:05:00 gives 20240102030405_20240102030500.imsdb.
std::string CSynDevRecImage::IndexFileName(const SDK_SYSTEM_TIME& b, const SDK_SYSTEM_TIME& e) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d%02d%02d%02d%02d%02d_%04d%02d%02d%02d%02d%02d.imsdb", b.year, b.month, b.day,
                  b.hour, b.minute, b.second, e.year, e.month, e.day, e.hour, e.minute, e.second);
    return buf;
}

void CSynDevRecImage::Pass() {
    if (m_reportStart) Report(m_receiver, 1, 0, 0);
    if (m_folder.empty()) {
        m_stop = 1;
        return;
    }
    OS::MakeDirs(m_folder.c_str());
    time_t begin = m_begin;
    // A begin of 0 means no lower limit was set; the range then starts on 1 January 2014, local
    // time. An end of 0 means now.
    if (begin == 0) {
        struct tm t{};
        t.tm_year = 2014 - 1900;
        t.tm_mday = 1;
        t.tm_isdst = 0;
        begin = mktime(&t);
    }
    const time_t end = m_end ? m_end : (time_t)(XBASIC::NowMs() / 1000);
    H264_DVR_FINDINFO find{};
    find.nChannelN0 = m_channel;
    find.nFileType = 0;
    RecordSearch::TimeToFindTime(begin, &find.startTime);
    RecordSearch::TimeToFindTime(end, &find.endTime);

    std::vector<H264_DVR_FILE_DATA> records(kMaxFiles), pictures(kMaxFiles);
    int nRecords = 0, nPictures = 0;
    bool recordsKnown = false, picturesKnown = false;
    if (!m_stop.load()) {
        recordsKnown = m_query(m_login, find, records.data(), kMaxFiles, &nRecords, kQueryTimeoutMs) != 0;
        // The count bounds the loops over the arrays below, so one outside 0 to 64 makes the whole
        // result count as unknown.
        if (nRecords < 0 || nRecords > kMaxFiles) recordsKnown = false;
    }
    if (!m_stop.load()) {
        find.nFileType = kPictureFileType;
        picturesKnown = m_query(m_login, find, pictures.data(), kMaxFiles, &nPictures, kQueryTimeoutMs) != 0;
        if (nPictures < 0 || nPictures > kMaxFiles) picturesKnown = false;
    }
    // The last look at m_stop: once the deletions begin, they run to the end.
    if (m_stop.load()) return;

    // A query that could not run says nothing about what is gone: nothing is deleted then.
    if (picturesKnown) {
        std::vector<std::string> files;
        ListDirFiles(m_folder.c_str(), files, ".imsdb");
        for (const auto& path : files) {
            const std::string name = BaseName(path);
            // Other files with this ending are left alone, since only names of the expected form
            // can be compared.
            if (!IsIndexFileName(name)) continue;
            bool found = false;
            for (int i = 0; i < nPictures && !found; i++)
                found = IndexFileName(pictures[i].stBeginTime, pictures[i].stEndTime) == name;
            if (found) continue;
            std::printf("Delete DBFile:%s\n", path.c_str());
            std::remove(path.c_str());
        }
    }
    // A query that ran and found no recordings is a valid answer: each picture whose name holds a
    // time is then deleted.
    if (recordsKnown) {
        std::vector<std::string> files;
        ListDirFiles(m_folder.c_str(), files, ".jpg");
        for (const auto& path : files) {
            time_t t = 0;
            if (!ReadPictureFileName(BaseName(path), &t)) continue;
            bool inRecord = false;
            // Both ends belong to the recording: with one from 10:00:00 to 10:10:00, a picture of
            // 10:10:00 stays and one of 10:10:01 goes.
            for (int i = 0; i < nRecords && !inRecord; i++)
                inRecord = t >= RecordSearch::SystemTimeToTime(records[i].stBeginTime) &&
                           t <= RecordSearch::SystemTimeToTime(records[i].stEndTime);
            if (inRecord) continue;
            std::printf("Delete ImgFile:%s\n", path.c_str());
            std::remove(path.c_str());
        }
    }
    Report(m_receiver, 0, 0, 0);
    std::printf("Exsit ==== 11111111111\n");
    m_stop = 1;
}

// Appends full paths to list without clearing it, and returns the size of the whole list, earlier
// entries included. Subfolders and names starting with a dot are left out; a null or empty ending
// takes all other files.
int ListDirFiles(const char* folder, std::vector<std::string>& list, const char* ending) {
    DIR* d = folder ? opendir(folder) : nullptr;
    if (!d) {
        std::printf("error opendir %s!!!\n", folder ? folder : "");
        return 0;
    }
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::string full = base + name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (ending && *ending && !EndsWith(name, ending)) continue;
        list.push_back(full);
    }
    closedir(d);
    return (int)list.size();
}

int SetDevDisconnectCallback(void*, void*) { return 0; }
int CleanupLegacyDevSDK() { return 0; }
int64_t H264_DVR_Login(const char*, int, const char*, const char*, void*, int*) { return 0; }
int H264_DVR_Logout(int64_t) { return 0; }
int H264_DVR_SetDevConfig(int64_t, int, int, const void*, int, int) { return 0; }
int FindDevFileStub(int64_t, const H264_DVR_FINDINFO*, H264_DVR_FILE_DATA*, int, int* count, int) {
    if (count) *count = 0;
    return 0;
}
int SetDirectProxy(int value) { return value; }
