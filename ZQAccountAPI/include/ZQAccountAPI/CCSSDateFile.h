#pragma once
// The cloud day reader: one byte stream of a day of cloud recording, readable from any time
// of the day. It lists each section's media objects from the section's index object, signs
// and fetches them one after another (CCSSFileObj, on a thread of its own) and hands their
// bytes out in order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "ZQAccountAPI/CNetDirectory.h"
#include "base/XValues.h"

struct SCSSObjectInfo {
    std::string name;  // HH-MM-SS, its start
    std::string auth;
    std::string host;
    int port = 0;
    std::string bucket;
    std::string date;
    int64_t signedAt = 0;  // seconds
};

struct SCSSFetchRequest {
    std::string serial;
    int channel = 0;
    std::string day;
    SCSSObjectInfo obj;
    std::string segId;
    int kind = 0;
    int stream = 0;
};

class CCSSFileObj {
public:
    CCSSFileObj() {}
    ~CCSSFileObj();
    int Start(const SCSSFetchRequest& req);
    // 0 while fetching (or without an object), the error once done with one, bytes copied,
    // -100 when the object is used up, -1 when idle.
    int Read(char* buf, int size);
    void WaitIdle();

private:
    void Run();
    std::mutex m_lock;
    std::thread m_thread;
    SCSSFetchRequest m_req;
    int m_state = 0;  // 0 idle, 1 fetching, 2 done
    std::atomic<bool> m_busy{false};
    int m_result = 0;
    XAutoRef<XData> m_obj;
    int m_pos = 0;
};

class CCSSDateFile {
public:
    explicit CCSSDateFile(int streamType);
    ~CCSSDateFile();
    // Takes the directory's sections, serial, channel and day. 0, or -1 when the directory
    // holds another device than serial (when serial is given).
    int Open(const char* serial = nullptr);
    int SeekTo(int secondOfDay);
    int Read(char* buf, int size);
    int SetStreamType(int type);
    void Close();
    const std::string& Day() const { return m_day; }

private:
    struct Section {
        SCloudSection info;
        int state = 0;  // 0 not listed, 1 listing failed, 2 listed
        int low = 0, high = 0;
        std::vector<SCSSObjectInfo> objs;
    };
    int CssCommand(const char* cmd, const std::string& param, std::string& reply);
    int GetLocation();
    int ListSection(Section& s);
    int StartNext();
    int StartFetch(Section& s, SCSSObjectInfo& o);
    int ReadNext();
    bool Passes(const Section& s) const { return m_filter == 2 || s.info.stream == m_filter; }

    std::string m_serial;
    int m_channel = 0;
    std::string m_day;
    std::vector<Section> m_sections;
    size_t m_cur = 0;
    size_t m_cursor = 0;
    std::string m_host;
    int m_port = 0;
    std::string m_bucket;
    int m_filter = 2;
    int m_position = 0;
    std::unique_ptr<CCSSFileObj> m_fetch;
};
