/*
 * Runs the log client, a message-driven object that passes log lines to a file, a log server or
 * the UI as the flags ask. Init creates the client when there is none and posts its settings;
 * later messages carry the lines and file requests. CrashLog instead works on the calling thread,
 * so m_io guards the file and socket against both sides. XCallTrace reports the start, end and
 * overrun of calls through the same client. The last functions build a client identifier from a
 * stored file.
 */
#include "base/XLogClient.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "base/OSUtil.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XLogPacket.h"
#include "base/XSocket.h"
#include "base/XTimer.h"
#include "base/XValues.h"

namespace XBASIC {
namespace {

std::atomic<int> g_handle{-1};
std::atomic<bool> g_everCreated{false};
std::atomic<int> g_recordNo{0};
// The crash report runs on the reporting thread; it reaches the client through this
// pointer, which the destructor clears, instead of holding the table lock while it sends.
std::mutex g_clientMutex;
XLogClient* g_client = nullptr;
std::mutex g_identityLock;
std::string g_identityFolder;

constexpr int kConnectTimeout = 4000;
constexpr int kLineSendTimeout = 500;
constexpr uint64_t kReconnectGap = 10001;

// Goes through open() because fopen cannot set the 0600 permission. The descriptor is write-only,
// so mode must be a plain write or append mode.
FILE* OpenPrivate(const char* path, const char* mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    int fd = ::open(path, flags, 0600);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

std::string CrashName(const std::string& path, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, ".crash_%d.txt", n);
    return path + buf;
}

} // namespace

XLogClient::XLogClient()
    : CMSGObject(GetRunDriver(), 0, 0), m_port(0), m_socket(-1), m_file(nullptr), m_lastConnect(0),
      m_uiReceiver(0), m_packetNo(0) {
    std::lock_guard<std::mutex> g(g_clientMutex);
    g_client = this;
}

XLogClient::~XLogClient() {
    {
        // This mutex is released before m_io is taken. Waiting for it lets a running crash report
        // finish before anything is torn down.
        std::lock_guard<std::mutex> c(g_clientMutex);
        if (g_client == this) g_client = nullptr;
    }
    std::lock_guard<std::recursive_mutex> g(m_io);
    CloseFile();
    if (m_socket >= 0) SKT_Close(m_socket);
    int h = GetHandle();
    g_handle.compare_exchange_strong(h, -1);
}

// Hides CMSGObject::GetHandle and returns the registered client or -1. Init, OnMsg and OnCrash
// name the base class to get the object's own handle.
int XLogClient::GetHandle() { return g_handle.load(); }

// Calling it again keeps a live client and only posts new settings. Returns -1 without a run
// driver or a free handle.
int XLogClient::Init(int uiReceiver, const char* server, int port, const char* logFile, int flags) {
    int h = g_handle.load();
    if (!IsValidHandle(h)) {
        if (!GetRunDriver()) return -1;
        auto* c = new XLogClient();
        h = c->CMSGObject::GetHandle();
        if (h == -1) {
            delete c;
            return -1;
        }
        g_handle = h;
        g_everCreated = true;
    }
    // Set here as well as in Configure, so that the flags apply before the posted message is
    // handled.
    SetLogFlags(flags);
    XString* s = new XString(server ? server : "", logFile ? logFile : "");
    return PostNew(h, ELOG_INIT, port, flags, uiReceiver, nullptr, s) == 0 ? 0 : -1;
}

// The exchange lets just one of several callers destroy the client.
void XLogClient::Release() {
    int h = g_handle.exchange(-1);
    if (h != -1) DestroyObject(h);
}

int XLogClient::CrashLog(const char* tag, const char* text) {
    if (!g_everCreated.load()) return -1;
    std::lock_guard<std::mutex> g(g_clientMutex);
    return g_client ? g_client->OnCrash(tag, text) : -1;
}

int XLogClient::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case ELOG_INIT:
        Configure(msg);
        return 0;
    case ELOG_TEXT:
        WriteLine(msg->str);
        return 0;
    case ELOG_SEND_FILE: {
        int r = SendFile(msg->str);
        // The request itself travels back as the reply, with the result in param1, so its sender
        // must be read before it is overwritten.
        int to = msg->sender;
        msg->param1 = r;
        msg->sender = CMSGObject::GetHandle();
        XBASIC::PostMsg(to, XAutoRef<XMSG>(msg));
        return 0;
    }
    case ELOG_APP_CRASH:
        std::printf("\nELOG_APP_CRASH : %s\n", msg->str);
        if (m_uiReceiver) {
            auto m = MakeRef<XMSG>(1, 0, 0, 0, nullptr, msg->str, nullptr, 0, 0);
            SendToUI(m_uiReceiver, m.Get());
        }
        return 0;
    case ELOG_CALL_TIME_OUT: {
        char line[128];
        std::snprintf(line, sizeof line, "[Function call Time out[%s]]\n", msg->str);
        std::printf("%s", line);
        WriteLine(line);
        return 0;
    }
    default:
        return CMSGObject::OnMsg(msg);
    }
}

void XLogClient::Configure(XMSG* msg) {
    std::lock_guard<std::recursive_mutex> g(m_io);
    auto* s = dynamic_cast<XString*>(msg->pObject);
    std::string server = s ? s->Get(0) : "";
    std::string path = s ? s->Get(1) : "";
    // A connection is kept only while both server and port stay the same.
    if (m_socket >= 0 && (server != m_server || msg->param1 != m_port)) SKT_Close(m_socket);
    m_server = server;
    m_port = msg->param1;
    m_path = path;
    SetLogFlags(msg->param2);
    m_uiReceiver = msg->param3;
    if (!m_path.empty()) OS::MakeDirs(m_path.c_str());
}

// Each flag picks a destination of its own, and one that fails does not change the result. The UI
// is served before m_io is taken, so its hook does not run under that lock.
int XLogClient::WriteLine(const char* line) {
    if (!line || !*line) return -1;
    int flags = GetLogFlags();
    if ((flags & ELOG_FLAG_PRINT) && m_uiReceiver) {
        auto m = MakeRef<XMSG>(1, 0, 0, 0, nullptr, line, nullptr, 0, 0);
        SendToUI(m_uiReceiver, m.Get());
    }
    std::lock_guard<std::recursive_mutex> g(m_io);
    if ((flags & ELOG_FLAG_FILE) && !m_path.empty()) WriteToFile(line);
    if (flags & ELOG_FLAG_SERVER) SendLine(line);
    return 0;
}

void XLogClient::CloseFile() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// Keeps the newest bytes, starting at a record header, so the file never loses its tail.
void XLogClient::CutLogFile() {
    // The file is replaced by a rename below; a stream left open would go on writing to the old
    // one.
    CloseFile();
    long size = OS::GetFileSize(m_path.c_str());
    std::vector<char> tail;
    if (FILE* in = std::fopen(m_path.c_str(), "rb")) {
        long from = size > LOG_FILE_KEEP ? size - LOG_FILE_KEEP : 0;
        std::fseek(in, from, SEEK_SET);
        tail.resize((size_t)(size - from));
        size_t got = std::fread(tail.data(), 1, tail.size(), in);
        tail.resize(got);
        std::fclose(in);
    }
    size_t start = 0;
    static const char kHead[] = "\n>>";
    auto it = std::search(tail.begin(), tail.end(), kHead, kHead + 3);
    // The added 1 skips the line feed, so the file begins with ">>". Without a header in the tail,
    // all of it is kept.
    if (it != tail.end()) start = (size_t)(it - tail.begin()) + 1;
    OS::WriteFileAtomic(m_path.c_str(), tail.data() + start, tail.size() - start);
}

void XLogClient::WriteToFile(const char* line) {
    if (!m_file) m_file = OpenPrivate(m_path.c_str(), "ab");
    if (!m_file) return;
    // The size on disk is checked too, since a stream just opened for append need not report the
    // end as its position.
    if (std::ftell(m_file) > LOG_FILE_MAX || OS::GetFileSize(m_path.c_str()) > LOG_FILE_MAX) {
        CutLogFile();
        m_file = OpenPrivate(m_path.c_str(), "ab");
        if (!m_file) return;
    }
    char ts[32];
    OS::ToTimeStrMs(ts, NowMs());
    // CutLogFile searches for a line feed and ">>", so this header and that search must change
    // together.
    std::fprintf(m_file, ">>%d-Time:%s<<\n", g_recordNo.fetch_add(1), ts);
    size_t n = std::strlen(line);
    size_t w = std::fwrite(line, 1, n, m_file);
    std::fflush(m_file);
    // After a write that stored nothing, the next line starts with a fresh open.
    if (w == 0) CloseFile();
}

// A connect may block for 4000 ms, so log lines try it at most once per kReconnectGap: after an
// attempt at 5000, the next is allowed from 15001. File transfers pass false and skip the wait,
// but their attempt still restarts it. Monotonic time keeps clock changes out of this.
bool XLogClient::EnsureConnected(bool rateLimited) {
    if (m_socket >= 0) return true;
    if (m_server.empty() || m_port <= 0) return false;
    uint64_t now = MonoMs();
    if (rateLimited && m_lastConnect != 0 && now - m_lastConnect < kReconnectGap) return false;
    m_lastConnect = now;
    m_socket = SKT_Connect(m_server.c_str(), m_port, kConnectTimeout);
    return m_socket >= 0;
}

// Needs an open socket. The packet number advances even when sending fails, and 0 means success.
int XLogClient::SendPacket(int type, const void* data, int len, int timeoutMs) {
    int n = 0;
    char* p = NewLogPacket(n, type, ++m_packetNo, data, len);
    int r = SKT_Send(m_socket, p, n, timeoutMs);
    delete[] p;
    return r;
}

void XLogClient::SendLine(const char* line) {
    if (!EnsureConnected(true)) return;
    // The added 1 sends the terminating zero as well. The short timeout limits how long a stalled
    // server can hold m_io.
    if (SendPacket(1, line, (int)std::strlen(line) + 1, kLineSendTimeout) != 0 && m_socket >= 0) SKT_Close(m_socket);
}

// Returns 0 once everything is sent, -99997 when the file cannot be opened and -99993 when
// connecting or sending fails. An empty file goes out as one packet of type 4 without data.
int XLogClient::SendFile(const char* path) {
    std::lock_guard<std::recursive_mutex> g(m_io);
    if (!path || !*path) return -99997;
    // WriteToFile opens the log again at the next line.
    if (m_path == path) CloseFile();
    FILE* f = std::fopen(path, "rb");
    if (!f) return -99997;
    if (!EnsureConnected(false)) {
        std::fclose(f);
        return -99993;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::printf("[File Lenght][%ld]\n", size);
    int result = 0;
    if (size <= 0) {
        result = SendPacket(4, nullptr, 0, kConnectTimeout) == 0 ? 0 : -99993;
    } else {
        // Rounds up, so one byte beyond two full chunks makes three.
        long chunks = size / LOG_FILE_CHUNK + (size % LOG_FILE_CHUNK ? 1 : 0);
        char tag[LOG_TAG_SIZE] = {0};
        std::strncpy(tag, m_crashTag.c_str(), LOG_TAG_SIZE - 1);
        unsigned char buf[LOG_TAG_SIZE + LOG_FILE_CHUNK];
        for (long i = 0; i < chunks; i++) {
            // Three chunks go out as types 2, 3 and 4. A single chunk is both first and last and
            // gets 4, because the last one is tested first. Types 2 and 4 carry the crash tag
            // ahead of the data, type 3 starts with data at offset 0.
            int type = (i == chunks - 1) ? 4 : (i == 0 ? 2 : 3);
            int off = (type == 3) ? 0 : LOG_TAG_SIZE;
            size_t got = std::fread(buf + off, 1, LOG_FILE_CHUNK, f);
            if (got == 0) {
                // The file became shorter after it was measured; an empty packet of type 4 still
                // closes the transfer.
                if (SendPacket(4, nullptr, 0, kConnectTimeout) != 0) result = -99993;
                break;
            }
            if (off) std::memcpy(buf, tag, LOG_TAG_SIZE);
            if (SendPacket(type, buf, off + (int)got, kConnectTimeout) != 0) {
                result = -99993;
                break;
            }
        }
    }
    std::fclose(f);
    return result;
}

// Appends the report to the log and renames the log to a crash file, so the file also holds the
// lines that led up to the crash. Then it sends the crash files it finds and deletes those that
// got through; the others wait for the next report. m_io must be recursive because SendFile locks
// it again.
int XLogClient::OnCrash(const char* tag, const char* text) {
    std::lock_guard<std::recursive_mutex> g(m_io);
    m_crashTag = tag ? tag : "";
    if (m_path.empty()) return -1;
    // The lowest number whose file is missing or empty is taken: with 0 and 2 in use, it is 1.
    // When all are in use, number 99 is replaced.
    int pick = 99;
    for (int i = 0; i < 100; i++) {
        if (OS::GetFileSize(CrashName(m_path, i).c_str()) <= 0) {
            pick = i;
            break;
        }
    }
    CloseFile();
    std::printf("New Crash Info[%s][%s]\n", m_path.c_str(), text ? text : "");
    if (FILE* f = OpenPrivate(m_path.c_str(), "ab")) {
        if (text) std::fwrite(text, 1, std::strlen(text), f);
        std::fclose(f);
    }
    std::rename(m_path.c_str(), CrashName(m_path, pick).c_str());

    // Every crash file that exists is sent; only a failed send counts as failure.
    int result = 0;
    for (int i = 0; i < 100; i++) {
        std::string name = CrashName(m_path, i);
        if (::access(name.c_str(), F_OK) != 0) continue;
        if (SendFile(name.c_str()) == 0) {
            ::unlink(name.c_str());
            std::printf("CRASH:SendFile Sucessfull[%s]\n", name.c_str());
        } else {
            std::printf("CRASH: SendFile failed[%s]\n", name.c_str());
            result = -1;
        }
    }
    // Posted, so the UI is told from the client's message handler and not under the locks held
    // here.
    PostNew(CMSGObject::GetHandle(), ELOG_APP_CRASH, 0, 0, 0, text);
    return result;
}

// ---------------------------------------------------------------- call tracing

XCallTrace::XCallTrace(const char* name) : m_name(name ? name : ""), m_start(MonoMs()), m_timer(0) {
    XLog_Message(3, 0, "SDK_LOG", "[%s--Enter]\n", m_name.c_str());
    Arm();
}

XCallTrace::XCallTrace(const char* name, const char* fmt, ...)
    : m_name(name ? name : ""), m_start(MonoMs()), m_timer(0) {
    char detail[255];
    va_list ap;
    va_start(ap, fmt);
    if (fmt) {
        vsnprintf(detail, sizeof detail, fmt, ap);
    } else {
        detail[0] = 0;
    }
    va_end(ap);
    XLog_Message(3, 0, "SDK_LOG", "[%s--Enter][%s]\n", m_name.c_str(), detail);
    Arm();
}

// Asks for a message to the log client after 15000 ms. The destructor cancels the timer, so only
// calls that run longer are reported.
void XCallTrace::Arm() {
    XMSG* m = new XMSG(ELOG_CALL_TIME_OUT, 0, m_name.c_str(), 0, 0);
    m_timer = SetTimer(XLogClient::GetHandle(), m, 15000);
}

XCallTrace::~XCallTrace() {
    KillTimer(m_timer);
    XLog_Message(3, 0, "SDK_LOG", "[%s--Leavel[Time:%d]]\n", m_name.c_str(), (int)(MonoMs() - m_start));
}

// ---------------------------------------------------------------- client identifier

void SetIdentityFolder(const char* folder) {
    std::lock_guard<std::mutex> g(g_identityLock);
    g_identityFolder = folder ? folder : "";
}

// Returns the stored identifier, or makes one from 16 random bytes and saves it. The lock stops
// two threads from each creating their own.
static std::string VendorId() {
    std::lock_guard<std::mutex> g(g_identityLock);
    std::string folder = g_identityFolder;
    if (folder.empty()) {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/.config/tesk-client";
    }
    std::string path = folder + "/device_id";
    char* old = nullptr;
    long n = OS::ReadFile(path.c_str(), &old);
    // The length is tested before line ends are stripped. Shorter content is ignored and replaced
    // by a new identifier.
    if (n >= 16) {
        std::string id(old, (size_t)n);
        delete[] old;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        return id;
    }
    delete[] old;
    unsigned char rnd[16] = {0};
    if (FILE* r = std::fopen("/dev/urandom", "rb")) {
        if (std::fread(rnd, 1, sizeof rnd, r) != sizeof rnd) std::memset(rnd, 0, sizeof rnd);
        std::fclose(r);
    }
    char hex[33];
    // Each pair overwrites the terminator of the one before, and the last terminator lands in
    // hex[32].
    for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02X", rnd[i]);
    // MakeDirs leaves out the last component, so the full file path is the right argument.
    OS::MakeDirs(path.c_str());
    OS::WriteFileAtomic(path.c_str(), hex, 32);
    return hex;
}

// Joins the stored identifier, the wall time in milliseconds, the letter a and the address of out.
// The result therefore changes between calls, and a caller that needs a constant value must keep
// it.
char* GetDeviceUUID(char out[128]) {
    std::memset(out, 0, 128);
    std::string id = VendorId();
    std::snprintf(out, 128, "%s%llua%llu", id.c_str(), (unsigned long long)NowMs(),
                  (unsigned long long)(uintptr_t)out);
    return out;
}

} // namespace XBASIC
