#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include "base/XLock.h"
#include "base/XThread.h"
#include "device/DeviceDefs.h"

// Messages of the quick configuration job: 5106 to the UI receiver (244 and the record, or an
// error code); to the device manager 4030 (a device found), 4053 (started: LAN search paused)
// and 4052 (stopped).
enum {
    EMSG_APCONFIG_RESULT = 5106,
    EMSG_SEARCH_RECORD = EMSG_LAN_SEARCH_RESULT,
    EMSG_APCONFIG_STOPPED = EMSG_LAN_SEARCH_ENABLE,
    EMSG_APCONFIG_STARTED = EMSG_LAN_SEARCH_DISABLE,
};
// Codes beside the device layer's (EE_OBJ_EXIST, EE_NOT_FOUND, EE_PARAM).
enum { EE_APCONFIG_NOT_FOUND = EE_NOT_FOUND, EE_APCONFIG_BAD_TEXT = -99988, EE_APCONFIG_ARGS = EE_PARAM };

// Where the job listens and whom it asks. Defaults: the device ports, and the configuration
// server on loopback (the service host is a setting).
struct SConfigAPSettings {
    int udpPort = 34571;
    int tcpPort = 34565;
    std::string cloudHost = "127.0.0.1";
    std::string cloudFallback = "127.0.0.1";
    int cloudPort = 9009;
    int cloudLocalPort = 14886;
    int cloudWaitMs = 10000;
};

// Wi-Fi quick configuration: sends the network settings over the air and waits for the device
// to announce itself (UDP, TCP, the configuration server, or a LAN search). At most one runs.
class CConfigAPDev {
public:
    // 1 started, -99992 a job runs already, -99999 a name or password over 32 bytes.
    static int StartConfig(int receiver, const char* ssid, const char* configText, const char* netText,
                           const char* gateway, int encType, int broadcast, const uint8_t* mac, int timeoutMs,
                           int generation);
    static void StopConfig();
    static bool Running();

    // The device manager that hears 4053/4052/4030 (-1: the process's device manager).
    static void SetManagerHandle(int handle);
    // The LAN search (records of 244 bytes into buf; true when it could run). Null: the
    // device layer's broadcast search.
    typedef bool (*SearchFn)(char* buf, int size, int* outLen, int windowMs);
    static void SetSearchFunction(SearchFn fn);
    static void SetSettings(const SConfigAPSettings& s);
    static SConfigAPSettings Settings();

    virtual ~CConfigAPDev();

    // Device text from a listener; source is the announcing address (network order) or 0 for
    // the configuration server's answers. 0 taken, -1 not (keep waiting).
    int OnDeviceText(const char* text, uint32_t source);
    bool IsRunning() const;
    uint64_t Deadline() const { return m_deadline; }

private:
    CConfigAPDev();
    void Stop();
    void Report(int code, const SDevSearchInfo* rec);
    int ReportedCount();
    static void* ThreadSender(void* self);
    static void* ThreadWork3(void* self);
    static void* ThreadWork4(void* self);
    static void* ThreadWork1(void* self);
    static void* ThreadLanCheck(void* self);
    void Sender();
    void CloudQuery();
    void TcpListener();
    void UdpListener();
    void LanCheck();
    int Search(int maxCount, int windowMs, SDevSearchInfo* out);

    uint64_t m_deadline = 0;
    uint64_t m_started = 0;
    std::atomic<int> m_stop{0};
    XBASIC::XThread m_threads[5];
    bool m_threadOk[5] = {false, false, false, false, false};
    std::atomic<int> m_receiver{-1};
    XBASIC::CLock m_lock;
    std::string m_config;
    std::string m_net;
    std::string m_gateway;
    std::string m_ssid;
    int m_encType = 0;
    int m_broadcast = 1;
    uint8_t m_mac[6] = {0, 0, 0, 0, 0, 0};
    int m_generation = 3;
    std::atomic<int> m_lastError{0};
    struct Found {
        std::string serial;
        int port;
    };
    std::list<Found> m_found;
    std::string m_lanMac;
    SConfigAPSettings m_set;
};
