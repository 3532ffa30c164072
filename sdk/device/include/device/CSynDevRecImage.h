#pragma once
// Keeps a folder of recording thumbnails in step with the device's recordings: one pass
// on a thread of its own queries the device's record files and index pictures of a time
// range and deletes the local thumbnails that belong to none of them.
#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <vector>
#include "base/XThread.h"
#include "device/DeviceRecords.h"

class CSynDevRecImage {
public:
    // The record query: fills up to max entries; non-zero when the query ran (count set),
    // 0 when it could not run. The default is the direct-device query, which cannot.
    typedef std::function<int(int64_t login, const H264_DVR_FINDINFO& find, H264_DVR_FILE_DATA* out, int max,
                              int* count, int timeoutMs)>
        QueryFn;

    CSynDevRecImage();
    ~CSynDevRecImage();
    CSynDevRecImage(const CSynDevRecImage&) = delete;
    CSynDevRecImage& operator=(const CSynDevRecImage&) = delete;

    // -1 for an empty folder; else 0, with 5115 {seq 1, param1 thread start result} to receiver.
    int Start(int receiver, int64_t login, const char* folder, int channel, time_t begin, time_t end);
    void Stop();
    // Starts another pass when none runs (0 when one was running).
    int Resume();
    bool Running() const { return m_stop.load() == 0; }
    const std::string& Folder() const { return m_folder; }
    void SetQuery(QueryFn q) { m_query = std::move(q); }

    // Names the pass looks at.
    static bool IsIndexFileName(const std::string& name);
    // Picture file name: 23 characters, ".jpg", six numbers; *t its local time.
    static bool ReadPictureFileName(const std::string& name, time_t* t);
    static std::string IndexFileName(const SDK_SYSTEM_TIME& begin, const SDK_SYSTEM_TIME& end);

private:
    static void* ThreadEntry(void* arg);
    void Pass();
    int StartThread();

    std::string m_folder;
    std::atomic<int> m_stop{1};
    std::atomic<int> m_threadLive{0};
    int m_receiver = 0;
    int64_t m_login = 0;
    int m_channel = 0;
    time_t m_begin = 0;
    time_t m_end = 0;
    bool m_reportStart = false;  // set before the thread starts, read by it
    XBASIC::XThread m_thread;
    QueryFn m_query;
};

// Appends folder + name of each non-hidden, non-folder entry ending in ending (all when null
// or empty); the number of texts in list. 0 when the folder cannot be opened.
int ListDirFiles(const char* folder, std::vector<std::string>& list, const char* ending);

// The direct-device interface of this system: no direct-device library is linked, so each
// does nothing.
int SetDevDisconnectCallback(void* callback, void* user);
int CleanupLegacyDevSDK();
int64_t H264_DVR_Login(const char* ip, int port, const char* user, const char* password, void* info, int* error);
int H264_DVR_Logout(int64_t login);
int H264_DVR_SetDevConfig(int64_t login, int command, int channel, const void* data, int len, int timeoutMs);
int FindDevFileStub(int64_t login, const H264_DVR_FINDINFO* find, H264_DVR_FILE_DATA* out, int max, int* count,
                    int timeoutMs);
int SetDirectProxy(int value);
