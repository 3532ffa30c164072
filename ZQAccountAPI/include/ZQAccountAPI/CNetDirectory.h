#pragma once
// The cloud storage directory of one device at a time: the days with recordings (6201) and
// the recording sections of one day (6200), asked of the cloud-storage service. It keeps
// the sections of the last day asked for, which the cloud day reader takes when it opens.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "base/CMSGObject.h"

#pragma pack(push, 4)
struct SCloudSection {
    char id[32];
    char begin[32];  // HH-MM-SS
    char end[32];
    int32_t kind;    // 0 continuous, 1 event
    int32_t stream;  // 0 main, 1 sub
};
struct SCloudMediaDay {
    char day[12];
    int32_t mark;  // 1 event recording
};
struct SCloudMediaDates {
    char serial[32];
    int32_t channel;
    int32_t stream;
    int32_t count;
    SCloudMediaDay days[128];
};
struct SCloudTimeSect {
    int32_t begin;
    int32_t end;
    int32_t kind;
    int32_t stream;
};
#pragma pack(pop)
static_assert(sizeof(SCloudSection) == 104, "section record");
static_assert(sizeof(SCloudMediaDates) == 2092, "days record");
static_assert(sizeof(SCloudTimeSect) == 16, "time section");

enum {
    EMSG_CD_Media_TimeSect = 6200,
    EMSG_CD_Media_Dates = 6201,
    EMSG_CD_SECT_RESULT = 4070,
    ECD_NO_CSS_CODE = -300000,
};

class CNetDirectory : public XBASIC::CMSGObject {
public:
    static CNetDirectory* Instance();
    static int Handle();
    static void ReleaseInstance();
    // Section queries still running (tests wait for 0).
    static int RunningQueries();

    int OnMsg(XMSG* msg) override;
    // The sections of the last time-section request, with its device, channel and day text.
    int InitSectList(std::vector<SCloudSection>& out, std::string& serial, int& channel, std::string& day);
    // Turns a "css_list_seg" reply into section records of a kind and stream.
    static std::vector<SCloudSection> ParseSegments(const char* reply, int kind, int stream);

private:
    CNetDirectory();
    ~CNetDirectory() override;
    struct Stream {
        std::string name;
        std::string mark;
        std::vector<std::string> dates;
    };
    int SetUUID(const char* serial);
    int ListStreams();
    void OnDates(XMSG* msg);
    void OnTimeSect(XMSG* msg);
    void OnSectResult(XMSG* msg);
    void SendTimeSections(int hUser, int seq);
    bool Complete() const;

    std::string m_serial;
    std::string m_code;
    std::vector<Stream> m_streams;
    std::atomic<int> m_gen{0};
    std::mutex m_lock;
    std::vector<SCloudSection> m_sections;
    std::string m_reqSerial;
    int m_reqChannel = -1;
    int64_t m_reqDay = -1;
    int64_t m_base = 0;
    int m_reqType = 0;
    int64_t m_reqTime = 0;
    int m_doneMain = 0;
    int m_doneSub = 0;
    bool m_answered = false;
    std::string m_dayText;
};
