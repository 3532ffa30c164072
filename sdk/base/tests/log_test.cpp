/*
 * These tests drive the logging client from the outside: what it prints, hands to the UI hook,
 * appends to its file and sends to a log server. The runtime is pumped by hand on the test thread,
 * so tests call RunUntilIdle after Init and after posting before they look at results. The server
 * side is a real loopback socket served by its own thread, which collects packets under a lock;
 * tests poll it in real time. Crash reports, call tracing, the device id and the hex dump are
 * covered as well.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "base/XLogClient.h"
#include "runtime_fixture.h"
#include "XsDeadline.h"

using namespace XBASIC;

namespace {

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
// comparison.
std::string ReadAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
}

struct Packet {
    uint32_t magic, type, no, len;
    std::string data;
};

// A log server written for the test: reads packets with its own decoder.
class TestLogServer {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname then reports. The
    // thread starts last, when the socket is already listening and port is set.
    TestLogServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr*)&a, sizeof a);
        socklen_t l = sizeof a;
        getsockname(m_listen, (sockaddr*)&a, &l);
        port = ntohs(a.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    // Order matters: the two shutdown calls wake the thread from accept or recv, join waits for it
    // to leave Serve, and only then is the listening socket closed. Joining first could block
    // forever.
    ~TestLogServer() {
        shutdown(m_listen, SHUT_RDWR);
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_client >= 0) shutdown(m_client, SHUT_RDWR);
        }
        m_thread.join();
        close(m_listen);
    }
    // Waits (real time, bounded: raised under sanitizers and in CI) until n packets arrived.
    std::vector<Packet> Wait(size_t n) { return Look(n, xs::Deadline(std::chrono::seconds(3))); }
    // Looks for span (not raised: for what must not come).
    std::vector<Packet> Look(size_t n, std::chrono::milliseconds span) {
        // The result is a copy of everything received so far. It can hold more than n packets, or
        // fewer once the time is up, so callers check the size.
        const auto end = std::chrono::steady_clock::now() + span;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (m_packets.size() >= n || std::chrono::steady_clock::now() >= end) return m_packets;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int port = 0;

private:
    // Builds the number with the lowest byte first: 79 D9 01 00 in hex gives 0x1D979, which is
    // 121209. The last byte is cast before the shift so that a high bit does not run into the sign
    // of an int.
    static uint32_t LE(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
    // TCP may deliver a packet in pieces, so this loops until n bytes are in. A closed connection
    // and an error both end it with false.
    bool ReadN(int fd, void* buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = recv(fd, (char*)buf + got, n - got, 0);
            if (r <= 0) return false;
            got += (size_t)r;
        }
        return true;
    }
    void Serve() {
        for (;;) {
            int c = accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_client = c;
            }
            unsigned char head[36];
            // All 36 header bytes are taken off the stream although only the first 16 are decoded;
            // otherwise the data would start at the wrong place.
            while (ReadN(c, head, 36)) {
                Packet p{LE(head), LE(head + 4), LE(head + 8), LE(head + 12), {}};
                p.data.resize(p.len);
                // A connection that ends in the middle of the data drops that packet, so m_packets
                // holds complete ones only.
                if (p.len && !ReadN(c, p.data.data(), p.len)) break;
                std::lock_guard<std::mutex> g(m_lock);
                m_packets.push_back(p);
            }
            {
                // m_client is reset under the lock before the close, so the destructor cannot shut
                // down a descriptor number that has since been given to something else.
                std::lock_guard<std::mutex> g(m_lock);
                m_client = -1;
            }
            close(c);
        }
    }
    int m_listen;
    int m_client = -1;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<Packet> m_packets;
};

// The hook is a plain function and cannot carry state, so the texts go to a global that SetUp
// clears for each test.
std::vector<std::string> g_ui;
void UiHook(int, XMSG* m) { g_ui.push_back(m->str); }

class LogClientTest : public ManualRuntime {
protected:
    void SetUp() override {
        ManualRuntime::SetUp();
        char tmpl[] = "/tmp/logtestXXXXXX";
        dir = mkdtemp(tmpl);
        logPath = dir + "/logs/log.txt";
        g_ui.clear();
        SetUIResultHook(&UiHook);
    }
    void TearDown() override {
        // The hook goes first and the folder last, after the runtime that writes the log has
        // stopped.
        SetUIResultHook(nullptr);
        SetLogFlags(0);
        ManualRuntime::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir, logPath;
};

TEST_F(LogClientTest, LevelFilterAndLengthCut) {
    XLogClient::Init(5, "", 0, "", 0);
    RunUntilIdle();
    EXPECT_EQ(XLog_Message(2, 0, "SDK_LOG", "dropped"), 0);
    SetLogFlags(0);
    XLogClient::Init(5, "", 0, "", ELOG_FLAG_PRINT);
    RunUntilIdle();
    std::string big(20000, 'x');
    testing::internal::CaptureStdout();
    // The return value counts all 20000 formatted characters, while the text that reaches the UI
    // hook is cut to 10239.
    EXPECT_EQ(XLog_Message(3, 0, "SDK_LOG", "%s", big.c_str()), 20000);
    testing::internal::GetCapturedStdout();
    RunUntilIdle();
    ASSERT_EQ(g_ui.size(), 1u);
    EXPECT_EQ(g_ui[0].size(), 10239u);
}

TEST_F(LogClientTest, FlagsThreePrintCopyAndAppendButSendNothing) {
    TestLogServer server;
    XLogClient::Init(9, "127.0.0.1", server.port, logPath.c_str(), 3);
    RunUntilIdle();
    testing::internal::CaptureStdout();
    XLog_Message(3, 0, "SDK_LOG", "hello %d\n", 1);
    XLog_Message(6, 0, nullptr, "second\n");
    // The capture ends before the runtime is pumped, so printing has to happen inside XLog_Message
    // itself. The hook and the file are checked after the pump.
    std::string out = testing::internal::GetCapturedStdout();
    RunUntilIdle();
    EXPECT_EQ(out, "hello 1\nsecond\n");
    EXPECT_EQ(g_ui, (std::vector<std::string>{"hello 1\n", "second\n"}));
    std::string file = ReadAll(logPath);
    // Two records: ">>N-Time:YYYY-MM-DD hh:mm:ss-mmm<<\n" then the line as it is.
    auto header = [](const std::string& s, size_t at, int* no) {
        // Checks one record header at position at, stores its number and returns where the text
        // begins, or npos. For ">>7-Time:" at 0, dash is 3, the time takes 23 characters from 9,
        // "<<\n" stands at 32 and the text begins at 35.
        if (s.compare(at, 2, ">>") != 0) return std::string::npos;
        size_t dash = s.find("-Time:", at);
        *no = std::stoi(s.substr(at + 2, dash - at - 2));
        std::string t = s.substr(dash + 6, 23);
        bool ok = t.size() == 23 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' && t[16] == ':' && t[19] == '-';
        return ok && s.compare(dash + 29, 3, "<<\n") == 0 ? dash + 32 : std::string::npos;
    };
    int n1 = 0, n2 = 0;
    size_t b1 = header(file, 0, &n1);
    ASSERT_NE(b1, std::string::npos) << file;
    ASSERT_EQ(file.compare(b1, 8, "hello 1\n"), 0) << file;
    // The second header must follow the eight bytes of "hello 1\n" directly, with nothing added
    // between records.
    size_t b2 = header(file, b1 + 8, &n2);
    ASSERT_NE(b2, std::string::npos) << file;
    EXPECT_EQ(file.substr(b2), "second\n");
    // Only the step between the numbers is checked, since the first one need not be a fixed value.
    EXPECT_EQ(n2, n1 + 1);
    struct stat st;
    ASSERT_EQ(stat(logPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(server.Look(1, std::chrono::milliseconds(200)).empty()) << "flags 3 send nothing to the server";
}

TEST_F(LogClientTest, TextLinesGoToServerWhenConfigured) {
    TestLogServer server;
    XLogClient::Init(0, "127.0.0.1", server.port, "", ELOG_FLAG_SERVER);
    RunUntilIdle();
    XLog_Message(3, 0, "SDK_LOG", "to server");
    RunUntilIdle();
    // Lines logged by the connection itself may come first; ours must be among them.
    auto p = server.Wait(1);
    ASSERT_GE(p.size(), 1u);
    bool found = false;
    for (auto& pk : p) {
        EXPECT_EQ(pk.magic, 121209u);
        EXPECT_EQ(pk.type, 1u);
        // The length includes the closing zero: "to server" has nine characters and is sent as ten
        // bytes.
        EXPECT_EQ(pk.len, std::strlen(pk.data.c_str()) + 1);
        if (std::string(pk.data.c_str()) == "to server") found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(LogClientTest, OversizedLogKeepsNewestRecords) {
    // WriteAll creates no folders, and the logs folder does not exist yet in a fresh test.
    OS::MakeDirs(logPath.c_str());
    std::string old;
    int n = 0;
    // The loop stops just past 1024000 bytes. By then n is one beyond the last record written, so
    // "line n-1" is the newest old text.
    while (old.size() <= 1024000) {
        old += ">>" + std::to_string(n) + "-Time:x<<\nline " + std::to_string(n) + "\n";
        n++;
    }
    WriteAll(logPath, old);
    XLogClient::Init(0, "", 0, logPath.c_str(), ELOG_FLAG_FILE);
    RunUntilIdle();
    XLog_Message(3, 0, "SDK_LOG", "newest\n");
    RunUntilIdle();
    std::string now = ReadAll(logPath);
    // 204800 bytes may stay from the old log. The 64 extra cover the new record: a header of 34
    // bytes plus its number, and seven bytes of text.
    EXPECT_LE(now.size(), 204800u + 64);
    EXPECT_EQ(now.rfind(">>", 0), 0u) << "starts at a record header";
    EXPECT_NE(now.find("line " + std::to_string(n - 1) + "\n"), std::string::npos) << "the old tail is kept";
    EXPECT_EQ(now.substr(now.size() - 7), "newest\n");
}

TEST_F(LogClientTest, FileChunksAndTags) {
    TestLogServer server;
    XLogClient::Init(0, "127.0.0.1", server.port, logPath.c_str(), 0);
    RunUntilIdle();
    struct Case {
        size_t size;
        std::vector<uint32_t> types, lens;
    } cases[] = {
        {2500, {2, 3, 4}, {1128, 1000, 628}},
        {1000, {4}, {1128}},
        {0, {4}, {0}},
    };
    size_t seen = 0;
    for (auto& c : cases) {
        std::string f = dir + "/f" + std::to_string(c.size);
        std::string content;
        // The alphabet repeats every 26 bytes and 1000 is not a multiple of 26, so neighbouring
        // full chunks differ and a swap would be noticed.
        for (size_t i = 0; i < c.size; i++) content += (char)('a' + i % 26);
        WriteAll(f, content);
        int self = (new Recorder())->GetHandle();
        PostNew(XLogClient::GetHandle(), ELOG_SEND_FILE, 0, 0, 0, f.c_str(), nullptr, 0, 0, self);
        testing::internal::CaptureStdout();
        RunUntilIdle();
        testing::internal::GetCapturedStdout();
        // The server keeps packets from earlier cases, so each case waits for a total and reads
        // from index seen.
        auto p = server.Wait(seen + c.types.size());
        ASSERT_EQ(p.size(), seen + c.types.size());
        std::string body;
        for (size_t i = 0; i < c.types.size(); i++) {
            EXPECT_EQ(p[seen + i].type, c.types[i]) << c.size;
            EXPECT_EQ(p[seen + i].len, c.lens[i]) << c.size;
            if (i > 0) {
                EXPECT_EQ(p[seen + i].no, p[seen + i - 1].no + 1);
            }
            std::string d = p[seen + i].data;
            // Strips the 128 leading bytes from types 2 and 4. Empty data must be left alone,
            // because substr(128) on it would throw.
            body += (p[seen + i].type == 3 || d.empty()) ? d : d.substr(128);
        }
        EXPECT_EQ(body, content);
        seen = p.size();
    }
    EXPECT_EQ(XLogClient::GetHandle() > 0, true);
}

TEST_F(LogClientTest, MissingFileAndServerCodes) {
    XLogClient::Init(0, "127.0.0.1", 1, logPath.c_str(), 0);
    RunUntilIdle();
    auto* r = new Recorder();
    PostNew(XLogClient::GetHandle(), ELOG_SEND_FILE, 0, 0, 0, (dir + "/missing").c_str(), nullptr, 0, 0, r->GetHandle());
    WriteAll(dir + "/present", "x");
    PostNew(XLogClient::GetHandle(), ELOG_SEND_FILE, 0, 0, 0, (dir + "/present").c_str(), nullptr, 0, 0, r->GetHandle());
    RunUntilIdle();
    // The last argument of PostNew names the object that gets the answer. The missing file gives
    // -99997; the present one gets as far as the connection to port 1 and gives -99993.
    ASSERT_EQ(r->params.size(), 2u);
    EXPECT_EQ(r->params[0], -99997);
    EXPECT_EQ(r->params[1], -99993);
}

TEST_F(LogClientTest, CrashReportTakesNextFreeNumberAndUploadsAll) {
    XLogClient::Init(0, "", 0, logPath.c_str(), ELOG_FLAG_FILE);
    RunUntilIdle();
    XLog_Message(3, 0, "SDK_LOG", "before crash\n");
    RunUntilIdle();
    // Numbers 0 to 4 are taken, so the next report has to become number 5.
    for (int i = 0; i < 5; i++) WriteAll(logPath + ".crash_" + std::to_string(i) + ".txt", "old");
    testing::internal::CaptureStdout();
    EXPECT_EQ(XLogClient::CrashLog("tag1", "boom"), -1) << "no server: sends fail";
    testing::internal::GetCapturedStdout();
    std::string crash5 = ReadAll(logPath + ".crash_5.txt");
    EXPECT_NE(crash5.find("before crash\n"), std::string::npos);
    // A report holds the log text written so far, with the crash text at its very end.
    EXPECT_EQ(crash5.substr(crash5.size() - 4), "boom");

    TestLogServer server;
    XLogClient::Init(0, "127.0.0.1", server.port, logPath.c_str(), ELOG_FLAG_FILE);
    RunUntilIdle();
    // Number 42 lies beyond a gap, so the upload must not stop at the first unused number.
    WriteAll(logPath + ".crash_42.txt", "far");
    testing::internal::CaptureStdout();
    // This call writes report 6 and sends 0 to 6 and 42, at least eight packets. They are awaited
    // before the runtime is pumped again, so the sending happens within the call, and the uploaded
    // files are gone afterwards.
    EXPECT_EQ(XLogClient::CrashLog("tag2", "again"), 0);
    testing::internal::GetCapturedStdout();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 42})
        EXPECT_NE(access((logPath + ".crash_" + std::to_string(i) + ".txt").c_str(), F_OK), 0) << i;
    auto p = server.Wait(8);
    ASSERT_GE(p.size(), 8u);
    EXPECT_EQ(std::string(p[0].data.c_str()), "tag2");
    testing::internal::CaptureStdout();
    RunUntilIdle();
    testing::internal::GetCapturedStdout();
}

TEST_F(LogClientTest, SlowTracedCallReportsTimeOutThenLeave) {
    XLogClient::Init(0, "", 0, logPath.c_str(), ELOG_FLAG_FILE);
    RunUntilIdle();
    {
        // The trace lives for this block: it logs the entry when built and the leave line, with
        // the elapsed virtual time, when destroyed. The time-out line has to appear in between,
        // while the call is still open.
        XCallTrace t("SlowCall");
        testing::internal::CaptureStdout();
        RunFor(16000);
        testing::internal::GetCapturedStdout();
    }
    RunUntilIdle();
    std::string f = ReadAll(logPath);
    size_t enter = f.find("[SlowCall--Enter]");
    size_t timeout = f.find("[Function call Time out[SlowCall]]");
    size_t leave = f.find("[SlowCall--Leavel[Time:16000]]");
    ASSERT_NE(enter, std::string::npos) << f;
    ASSERT_NE(timeout, std::string::npos) << f;
    ASSERT_NE(leave, std::string::npos) << f;
    EXPECT_LT(enter, timeout);
    EXPECT_LT(timeout, leave);

    {
        XCallTrace quick("Quick");
        RunFor(100);
    }
    // This runs longer than the 16000 ms that brought a report above, so a trace that has ended
    // must no longer be watched.
    RunFor(20000);
    EXPECT_EQ(ReadAll(logPath).find("Time out[Quick]"), std::string::npos);
}

TEST_F(LogClientTest, DeviceIdIsKeptPrivately) {
    SetIdentityFolder(dir.c_str());
    char a[128], b[128];
    GetDeviceUUID(a);
    GetDeviceUUID(b);
    // The first 32 characters must be the same on each call, which shows the id is kept and not
    // drawn anew.
    EXPECT_EQ(std::string(a, 32), std::string(b, 32));
    EXPECT_NE(std::string(a).find('a', 32), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((dir + "/device_id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SetIdentityFolder(nullptr);
}

TEST(LogHex, DumpLayout) {
    unsigned char bytes[40];
    for (int i = 0; i < 40; i++) bytes[i] = (unsigned char)i;
    int n = XLog_HexDump(bytes, 40, 3, 4096);
    // Each byte takes three characters and a row holds 32 bytes: 2 + 96 + 2 + 24 + 2 makes 126.
    EXPECT_EQ(n, 2 + 32 * 3 + 2 + 8 * 3 + 2);
    // With room for 10, two bytes fit after the first two characters, 2 + 2 * 3 = 8; a third would
    // need 11.
    EXPECT_EQ(XLog_HexDump(bytes, 40, 3, 10), 8) << "stops when room runs out";
}

} // namespace
