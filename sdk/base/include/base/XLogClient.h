#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include "base/CMSGObject.h"

namespace XBASIC {

enum {
    ELOG_INIT = 0,
    ELOG_TEXT = 1,
    ELOG_SEND_FILE = 2,
    ELOG_APP_CRASH = 5,
    ELOG_CALL_TIME_OUT = 6,
};

// Output flags of the log client.
enum {
    ELOG_FLAG_PRINT = 1, // standard output and the UI receiver
    ELOG_FLAG_FILE = 2,
    ELOG_FLAG_SERVER = 4,
};

constexpr int LOG_FILE_CHUNK = 1000;
constexpr int LOG_TAG_SIZE = 128;
constexpr long LOG_FILE_MAX = 1024000;
constexpr long LOG_FILE_KEEP = 204800;

// The process log client: copies lines to a UI receiver, appends them to the log file and
// sends them to a log server, by configuration; stores and uploads crash reports.
class XLogClient : public CMSGObject {
public:
    XLogClient();
    ~XLogClient() override;
    int OnMsg(XMSG* msg) override;

    static int Init(int uiReceiver, const char* server, int port, const char* logFile, int flags);
    static int GetHandle();
    // Destroys the process log client (runtime stop, tests).
    static void Release();
    // Stores a crash report as a crash file and uploads pending crash files; -1 when no
    // log client was ever created.
    static int CrashLog(const char* tag, const char* text);
    int OnCrash(const char* tag, const char* text);

    // Sends one file to the log server: 0, -99997 (cannot open) or -99993 (no server / send failed).
    int SendFile(const char* path);

private:
    void Configure(XMSG* msg);
    int WriteLine(const char* line);
    void WriteToFile(const char* line);
    void SendLine(const char* line);
    bool EnsureConnected(bool rateLimited);
    int SendPacket(int type, const void* data, int len, int timeoutMs);
    void CutLogFile();
    void CloseFile();

    std::recursive_mutex m_io; // the crash report uses file and socket from its own thread
    std::string m_server;
    int m_port;
    int m_socket;
    std::string m_path;
    FILE* m_file;
    std::string m_crashTag;
    uint64_t m_lastConnect;
    int m_uiReceiver;
    int m_packetNo;
};

// Scoped tracer: logs enter and leave, and a time-out line when the call takes over 15 s.
class XCallTrace {
public:
    explicit XCallTrace(const char* name);
    XCallTrace(const char* name, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    ~XCallTrace();
private:
    void Arm();
    std::string m_name;
    uint64_t m_start;
    int m_timer;
};

// A client identifier text built from a random id kept in the identity folder.
char* GetDeviceUUID(char out[128]);
// Folder of the kept random id (default: $HOME/.config/tesk-client).
void SetIdentityFolder(const char* folder);

// The output flags currently in force (logging state).
int GetLogFlags();
void SetLogFlags(int flags);

} // namespace XBASIC

// Logs bytes as "%02X " with CR LF before every 32 bytes; returns the text length.
int XLog_HexDump(const unsigned char* data, int len, int level, int maxText);
