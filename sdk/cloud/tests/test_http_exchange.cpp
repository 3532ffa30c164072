/*
 * Runs the HTTP client against small servers on the loopback address. The HttpTalk tests call
 * CSMPHttp directly and look at the result code, the body, the log, the saved file and the upload
 * progress. The Talker tests start CXHttpTalker, which works on its own thread, retries, and posts
 * stage messages to a parent object; these arrive only while the test pumps the runtime. Hooks
 * that other threads may call store what they see in globals under a mutex, so a test clears those
 * before use and removes its hook at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLogClient.h"
#include "base/XTestDriver.h"
#include "cloud/CSMPHttp.h"
#include "cloud/CXHttpTalker.h"
#include "HttpTransport.h"
#include "loop_server.h"
#include "XsDeadline.h"

namespace {

using namespace std::chrono_literals;

// States the exact body length, so the client knows where the reply ends without waiting for the
// close: "ok" is announced as 2.
std::string Reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Returns the request with one reference held for the caller, who must release it. The target is
// passed on unchanged, so a test can also give an absolute address.
CHttpProtocol* NewGet(int port, const char* target = "/x") {
    auto* p = new CHttpProtocol();
    p->AddRef();
    p->SetMethod("GET");
    p->SetURL(target, "127.0.0.1", port);
    return p;
}

// A file that cannot be opened reads as empty text, so a missing download shows up as a content
// mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id keeps test runs side by side from sharing a file. Only the name is made here; the
// caller creates and removes the file.
std::string TempPath(const char* tag) {
    return "/tmp/cloud_xchg_" + std::to_string(getpid()) + "_" + tag;
}

// Messages the UI bridge would have delivered.
std::mutex g_uiMutex;
std::vector<std::tuple<int, int, int, int, int>> g_ui;  // receiver, id, param1, param3, seq
// Copies the numbers out during the call, so nothing points at the message afterwards. In the
// stored tuple, index 2 is param1 (a percentage for uploads) and index 3 is param3 (the stage for
// talkers).
void UiHook(int hUser, XMSG* m) {
    std::lock_guard<std::mutex> g(g_uiMutex);
    g_ui.emplace_back(hUser, m->id, m->param1, m->param3, m->seq);
}

// The last empty wait an exchange reported: the bytes it had read and the time it saw.
std::mutex g_waitMutex;
std::condition_variable g_waitCv;
long long g_waitReceived = -1;
uint64_t g_waitMono = 0;
// Sets both values under one lock, so a waiting test sees a byte count and the time that belongs
// to it.
void WaitHook(long long received, uint64_t monoMs) {
    std::lock_guard<std::mutex> g(g_waitMutex);
    g_waitReceived = received;
    g_waitMono = monoMs;
    g_waitCv.notify_all();
}
// Without this, the values left by one case could satisfy WaitedAt in the next before its exchange
// has read anything. The -1 is below every real byte count.
void ResetWaits() {
    std::lock_guard<std::mutex> g(g_waitMutex);
    g_waitReceived = -1;
    g_waitMono = 0;
}
// Whether the exchange went on waiting after reading `received` bytes at clock time `monoMs`.
bool WaitedAt(long long received, uint64_t monoMs) {
    // The condition is tested before sleeping, so a report that came before the call counts too.
    // The lock is given up during the wait so that WaitHook can store; false means no such report
    // came in time.
    std::unique_lock<std::mutex> g(g_waitMutex);
    return g_waitCv.wait_for(g, xs::Deadline(3s),
                             [&] { return g_waitReceived >= received && g_waitMono >= monoMs; });
}

} // namespace

// A request without a host fails before any connection is tried, and a closed port gives the same
// connect error for HTTP and HTTPS. A buffer size of 0 is replaced by 2048000.
TEST(HttpTalk, NoHostAndNobodyListening) {
    auto* p = new CHttpProtocol();
    p->AddRef();
    CSMPHttp http(4096000);
    EXPECT_EQ(http.HttpTalk(p, 1000, nullptr), EHTTP_NO_HOST);
    EXPECT_EQ(http.HttpsTalk(p, 1000, nullptr), EHTTP_NO_HOST);
    p->SetHost("127.0.0.1", ClosedPort());
    EXPECT_EQ(http.HttpTalk(p, 1000, nullptr), EHTTP_CONNECT);
    EXPECT_EQ(http.HttpsTalk(p, 1000, nullptr), EHTTP_CONNECT);
    CHttpProtocol::ReleaseRefAndClear(p);
    EXPECT_EQ(CSMPHttp(0).BufferSize(), 2048000);
}

// Replies as servers send them: the head split over several writes, a body that runs to
// the close, a broken reply, a close before the end.
TEST(HttpTalk, ReplyShapes) {
    // What a close means depends on the head: with no length given it ends the body normally, but
    // after 5 of 10 announced bytes it is a receive error. A head that does not finish within 3000
    // bytes counts as a bad reply.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int result;
        std::string content;
    } cases[] = {
        {"split-head", {"HTTP/1.1 200 OK\r\nConte", "nt-Length: 5\r\n", "\r\nhel", "lo"}, EHTTP_OK, "hello"},
        {"to-close", {"HTTP/1.0 200 OK\r\n\r\nuntil ", "the end"}, EHTTP_OK, "until the end"},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "2\r\nde\r\n0\r\n\r\n"},
         EHTTP_OK, "abcde"},
        {"head-too-long", {"HTTP/1.1 200 OK\r\nX: " + std::string(3000, 'a')}, EHTTP_BAD_REPLY, ""},
        {"closed-early", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"}, EHTTP_RECV, ""},
        {"not-http", {"garbage\r\n\r\n"}, EHTTP_BAD_REPLY, ""},
    };
    for (auto& c : cases) {
        LoopServer srv([&](int fd, const std::string&) {
            for (auto& piece : c.pieces) {
                LoopServer::SendAll(fd, piece);
                // The pause makes it likely that the client reads the pieces separately, so that a
                // header name cut in two really spans two reads.
                std::this_thread::sleep_for(20ms);
            }
        });
        CHttpProtocol* p = NewGet(srv.port, "/api/x");
        p->SetQuery("k", "v w");
        XData* out = nullptr;
        EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, &out), c.result) << c.name;
        // The output object is set on failures as well, so it has to be released in each case.
        ASSERT_NE(out, nullptr);
        if (c.result == EHTTP_OK) {
            EXPECT_EQ(std::string((char*)out->data, (size_t)out->len), c.content) << c.name;
            EXPECT_EQ(p->GetStatusCode(), 200);
        }
        out->Release();
        // The 26 characters end just after "HTTP/1.", which leaves the minor version open. The
        // space in the query value must have been sent as %20.
        EXPECT_EQ(srv.LastRequest().substr(0, 26), "GET /api/x?k=v%20w HTTP/1.") << c.name;
        CHttpProtocol::ReleaseRefAndClear(p);
    }
}

// Time rules in virtual time: a reply that stalls ends only when the idle and total limits
// of the SDK clock have passed.
// Authorisation codes in request paths never reach the log: the alarm picture's and the
// cloud-media requests' code segments print as "***", as a query does.
TEST(HttpTalk, LoggedPathsHideCodeSegments) {
    // The hidden segment is the one after "download" or "hls", or after "stop" when that follows
    // "hls". The last case has nothing after "download" and must print unchanged.
    struct Case {
        const char* target;
        const char* shown;
    } cases[] = {
        {"/download/pms-code-77/0123456789abcdef/42.jpeg", "/download/***/0123456789abcdef/42.jpeg"},
        {"/download/dss-code-77/sn01/3.ts", "/download/***/sn01/3.ts"},
        {"/hls/dss-code-77/sn01/client/1.m3u8", "/hls/***/sn01/client/1.m3u8"},
        {"/hls/stop/dss-code-77/sn01/client", "/hls/stop/***/sn01/client"},
        {"http://127.0.0.1/download/dss-code-77/a.jpeg?token=dss-code-77", "http://127.0.0.1/download/***/a.jpeg"},
        {"/api/download", "/api/download"},
    };
    for (auto& c : cases) {
        LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, Reply("ok")); });
        CHttpProtocol* p = NewGet(srv.port, c.target);
        XBASIC::SetLogFlags(XBASIC::ELOG_FLAG_PRINT);
        testing::internal::CaptureStdout();
        CSMPHttp http(4096000);
        // The result is kept and checked only after the capture has ended; a failure message
        // printed earlier would land in the captured text.
        const int r = http.HttpTalk(p, 2000, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        XBASIC::SetLogFlags(0);
        EXPECT_EQ(r, EHTTP_OK) << c.target;
        EXPECT_EQ(out.find("dss-code-77"), std::string::npos) << out;
        EXPECT_EQ(out.find("pms-code-77"), std::string::npos) << out;
        // The closing bracket directly after the path shows that nothing follows it, so the token
        // query of the absolute address is gone from this log line.
        EXPECT_NE(out.find(std::string("send[GET 127.0.0.1:") + std::to_string(srv.port) + " " + c.shown + "]"),
                  std::string::npos)
            << out;
        p->Release();
    }
}

// With a timeout of 3000 the exchange still waits at 3500 ms and has ended by 4100. Zero and
// 700000 behave alike, ending between 7900 and 8100 ms, so neither means an endless wait.
TEST(HttpTalk, StalledReplyEndsByTheClock) {
    struct Case {
        int timeoutMs;
        uint64_t stillWaiting;
        uint64_t ended;
    } cases[] = {{3000, 3500, 4100}, {0, 7900, 8100}, {700000, 7900, 8100}};
    // Five of the ten announced bytes, 44 bytes with the head. The wait hook counts the head too,
    // so the whole text's size is what WaitedAt compares with.
    const std::string stalled = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345";
    cloud_internal::SetHttpWaitHook(&WaitHook);
    for (auto& c : cases) {
        XBASIC::XManualClock clock;
        XBASIC::SetClock(&clock);
        // Keeps the server from hanging up, so only the clock can end the exchange. It is declared
        // before the server, so it outlives the handler that reads it.
        std::atomic<bool> release{false};
        LoopServer srv([&](int fd, const std::string&) {
            LoopServer::SendAll(fd, stalled);
            while (!release) std::this_thread::sleep_for(5ms);
        });
        CHttpProtocol* p = NewGet(srv.port);
        // The 1 marks an exchange that has not returned yet; the checks and the loop below rely on
        // it.
        std::atomic<int> result{1};
        std::thread t([&] { result = CSMPHttp(4096000).HttpTalk(p, c.timeoutMs, nullptr); });
        // The clock moves only once the client has read the first bytes and waits for more;
        // then it must be seen waiting on at the moved time, and end at the later one.
        EXPECT_TRUE(WaitedAt((long long)stalled.size(), clock.MonoMs())) << c.timeoutMs;
        clock.Advance(c.stillWaiting);
        EXPECT_TRUE(WaitedAt((long long)stalled.size(), clock.MonoMs())) << c.timeoutMs;
        EXPECT_EQ(result.load(), 1) << c.timeoutMs;
        // Adds only the difference: 3500 and then 600 more make 4100 ms of virtual time.
        clock.Advance(c.ended - c.stillWaiting);
        // The client needs a little real time to notice the moved clock, so this wait is measured
        // on the real clock.
        auto until = std::chrono::steady_clock::now() + xs::Deadline(3s);
        while (result == 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(result.load(), EHTTP_RECV) << c.timeoutMs;
        release = true;
        // The thread uses the request and the virtual clock, so it has to finish before either is
        // taken away.
        t.join();
        CHttpProtocol::ReleaseRefAndClear(p);
        XBASIC::SetClock(nullptr);
        ResetWaits();
    }
    cloud_internal::SetHttpWaitHook(nullptr);
}

TEST(HttpTalk, MultipartUploadReportsProgressForFilePart) {
    // The stream below is a temporary, closed at the end of its statement, so all 14000 bytes are
    // in the file before the upload opens it.
    std::string file = TempPath("upload.bin");
    { std::ofstream(file, std::ios::binary) << std::string(14000, 'u'); }
    XBASIC::SetUIResultHook(&UiHook);
    // Progress is reported only for a part named "file"; the same upload under "photo" must stay
    // silent.
    for (const char* name : {"file", "photo"}) {
        {
            std::lock_guard<std::mutex> g(g_uiMutex);
            g_ui.clear();
        }
        std::string received;
        LoopServer srv([&](int fd, const std::string& req) {
            // Stored before the reply is sent, so once HttpTalk has returned EHTTP_OK the request
            // text is there to check.
            received = req;
            LoopServer::SendAll(fd, Reply("ok"));
        });
        auto* p = new CHttpProtocol();
        p->AddRef();
        p->SetURL("/upload", "127.0.0.1", srv.port);
        // The 42 and 9 come back in the progress messages as receiver and sequence number.
        p->AddFormString(42, 9, "a", "1");
        p->AddFormString(42, 9, "b", "2");
        p->AddFormString(42, 9, "c", "3");
        p->AddFormFile(42, 9, name, "clip.bin", file.c_str(), "application/x-test");
        EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, nullptr), EHTTP_OK);
        // The body the server got is exactly as long as announced and ends with the closing line.
        size_t he = received.find("\r\n\r\n");
        ASSERT_NE(he, std::string::npos);
        // The body starts 4 bytes after the position found, past the two line ends that close the
        // head.
        EXPECT_EQ(received.size() - he - 4, (size_t)p->GetFormBodyLen());
        // The 47 is the length of the closing line; if HTTP_BOUNDARY_END changes, this number must
        // change with it.
        EXPECT_EQ(received.substr(received.size() - 47), HTTP_BOUNDARY_END);
        EXPECT_NE(received.find(std::string(14000, 'u') + "\r\n" + HTTP_BOUNDARY_END), std::string::npos);
        std::vector<int> pct;
        {
            std::lock_guard<std::mutex> g(g_uiMutex);
            for (auto& m : g_ui) {
                EXPECT_EQ(std::get<0>(m), 42);
                EXPECT_EQ(std::get<1>(m), EHTTP_MSG_UPLOAD_4);
                EXPECT_EQ(std::get<4>(m), 9);
                pct.push_back(std::get<2>(m));
            }
        }
        if (std::string(name) == "file") {
            ASSERT_GE(pct.size(), 5u);
            // Strictly rising, so no percentage is sent twice and 100 comes once, at the end.
            for (size_t i = 1; i < pct.size(); i++) EXPECT_GT(pct[i], pct[i - 1]);
            EXPECT_EQ(pct.back(), 100);
        } else {
            EXPECT_TRUE(pct.empty());
        }
        CHttpProtocol::ReleaseRefAndClear(p);
    }
    XBASIC::SetUIResultHook(nullptr);
    std::remove(file.c_str());
}

TEST(HttpTalk, DownloadToFileAndRefuseErrorPage) {
    std::string path = TempPath("dl.bin");
    std::string payload(300000, '\0');
    // Multiplying by 7 runs through all 256 byte values, including zero and the line-end bytes
    // that a text-minded reader would trip over.
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (char)(i * 7);
    for (bool chunked : {false, true}) {
        LoopServer srv([&](int fd, const std::string&) {
            if (!chunked) {
                LoopServer::SendAll(fd, Reply(payload));
                return;
            }
            LoopServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // 300000 bytes make four chunks of 70000 (size line "11170") and one of 20000. A full
            // chunk is larger than the 65536-byte buffer used below, so it cannot be held in one
            // piece.
            for (size_t off = 0; off < payload.size(); off += 70000) {
                std::string c = payload.substr(off, 70000);
                char line[16];
                std::snprintf(line, sizeof line, "%zx\r\n", c.size());
                LoopServer::SendAll(fd, line + c + "\r\n");
            }
            LoopServer::SendAll(fd, "0\r\n\r\n");
        });
        CHttpProtocol* p = NewGet(srv.port);
        p->SetSaveFile(path.c_str());
        // A buffer smaller than the file: consumed blocks restart it.
        EXPECT_EQ(CSMPHttp(65536).HttpTalk(p, 3000, nullptr), EHTTP_OK);
        EXPECT_EQ(ReadFile(path), payload) << chunked;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The saved file may be read and written by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Leaves no file behind, so the next round writes a new one and the check after the 404
        // reply can expect none.
        std::remove(path.c_str());
        CHttpProtocol::ReleaseRefAndClear(p);
    }
    // A reply that is not a success must not be saved as if it were the file. The call fails and
    // no file exists, but the status code can still be read from the request.
    LoopServer srv([&](int fd, const std::string&) {
        LoopServer::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!");
    });
    CHttpProtocol* p = NewGet(srv.port);
    p->SetSaveFile(path.c_str());
    EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, nullptr), EHTTP_BAD_REPLY);
    EXPECT_EQ(p->GetStatusCode(), 404);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    CHttpProtocol::ReleaseRefAndClear(p);
}

namespace {

constexpr int kResultId = 7777;

// Parent of talkers: keeps every copy of the result message it receives.
class TalkerParent : public XBASIC::CMSGObject {
public:
    TalkerParent() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    struct Got {
        int p1, p2, p3;
        std::string str;
        std::string data;
    };
    // Messages with another id go on to the base class. The fields are copied, and the list has no
    // lock, so it relies on messages being handled by the thread that pumps the runtime.
    int OnMsg(XMSG* m) override {
        if (m->id != kResultId) return XBASIC::CMSGObject::OnMsg(m);
        Got g{m->param1, m->param2, m->param3, m->str, ""};
        // Only a positive param1 on the final message is taken as the length of pData, 13 for
        // "payload-bytes". Otherwise the data stays empty.
        if (m->pData && m->param3 == EHTTP_STAGE_DONE && m->param1 > 0)
            g.data.assign((const char*)m->pData, (size_t)m->param1);
        got.push_back(g);
        return 0;
    }
    int Count(int stage) const {
        int n = 0;
        for (auto& g : got) n += g.p3 == stage;
        return n;
    }
    std::vector<Got> got;
};

// Runs the runtime on a virtual clock that is set before XBasicInit and removed after
// XBasicUnInit, so the runtime does not outlive the clock it reads. The parent is destroyed
// through its handle while the runtime is still up.
class Talker : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        parent = new TalkerParent();
    }
    void TearDown() override {
        XBASIC::DestroyObject(parent->GetHandle());
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Pumps the runtime until the final message came (5 s of real time at most, raised under
    // sanitizers and in CI).
    bool PumpUntilDone(std::function<void()> each = nullptr) {
        auto until = std::chrono::steady_clock::now() + xs::Deadline(5s);
        while (std::chrono::steady_clock::now() < until) {
            XBASIC::RunUntilIdle();
            // Looks at the whole list, so a final message from an earlier round would end the wait
            // at once. A test with several rounds has to empty the list first.
            if (parent->Count(EHTTP_STAGE_DONE) > 0) return true;
            if (each) each();
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    XMSG* NewResult() { return new XMSG(kResultId, 0, nullptr, 5, 0); }
    XBASIC::XManualClock clock;
    TalkerParent* parent = nullptr;
};

} // namespace

TEST_F(Talker, RetriesEveryAttemptAgainstClosedPort) {
    CHttpProtocol* p = NewGet(ClosedPort());
    // After the request come the UI receiver (-1 here, 77 in the data test), the number of tries
    // and the budget in seconds.
    int h = CXHttpTalker::Start(parent->GetHandle(), NewResult(), p, -1, 30, 10);
    // Start holds its own reference, so the test can give up its own while the exchange is still
    // running.
    CHttpProtocol::ReleaseRefAndClear(p);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(PumpUntilDone());
    // Pumps once more, so that a second final message, if there were one, would be counted below.
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(EHTTP_STAGE_DONE), 1);
    EXPECT_EQ(parent->got.back().p1, EHTTP_CONNECT);
    // Each attempt announces its connect stage and then its failure at that stage.
    EXPECT_EQ(parent->Count(EHTTP_STAGE_CONNECT), 60);
    int failures = 0;
    for (auto& g : parent->got) failures += g.p3 == EHTTP_STAGE_CONNECT && g.p1 == EHTTP_CONNECT;
    EXPECT_EQ(failures, 30);
    EXPECT_EQ(CXHttpTalker::Stop(h), 0);
    // Stop takes the handle by reference and sets it to 0, so it cannot be used again by mistake.
    EXPECT_EQ(h, 0);
}

TEST_F(Talker, DataReplyReachesParentAndUiReceiver) {
    XBASIC::SetUIResultHook(&UiHook);
    {
        std::lock_guard<std::mutex> g(g_uiMutex);
        g_ui.clear();
    }
    LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, Reply("payload-bytes")); });
    CHttpProtocol* p = NewGet(srv.port);
    p->SetMode(CHttpProtocol::MODE_DATA);
    int h = CXHttpTalker::Start(parent->GetHandle(), NewResult(), p, 77, 3, 10);
    CHttpProtocol::ReleaseRefAndClear(p);
    ASSERT_TRUE(PumpUntilDone());
    auto& last = parent->got.back();
    // In data mode param1 of the final message is the number of body bytes. A finished file
    // download gives 0 there and the path in the text instead.
    EXPECT_EQ(last.p1, 13);
    EXPECT_EQ(last.p2, CHttpProtocol::MODE_DATA);
    EXPECT_EQ(last.data, "payload-bytes");
    EXPECT_GE(parent->Count(EHTTP_STAGE_SEND), 1);
    EXPECT_GE(parent->Count(EHTTP_STAGE_RECV), 1);
    // The UI copy of the final stage comes from the talker's thread and may trail the
    // parent's answer by a moment.
    xs::WaitUntil(
        [] {
            std::lock_guard<std::mutex> g(g_uiMutex);
            return !g_ui.empty() && std::get<3>(g_ui.back()) == EHTTP_STAGE_DONE;
        },
        2s, 10ms);
    {
        std::lock_guard<std::mutex> g(g_uiMutex);
        ASSERT_FALSE(g_ui.empty());
        EXPECT_EQ(std::get<0>(g_ui.back()), 77);
        EXPECT_EQ(std::get<3>(g_ui.back()), EHTTP_STAGE_DONE);
    }
    XBASIC::SetUIResultHook(nullptr);
    CXHttpTalker::Stop(h);
}

TEST_F(Talker, FileDownloadRetriesAfterDroppedConnection) {
    std::string path = TempPath("talker.bin");
    std::string payload(100000, 'f');
    // Counts connections and is changed on the server side while the test reads it, hence atomic.
    std::atomic<int> n{0};
    LoopServer srv([&](int fd, const std::string&) {
        if (n++ == 0) {  // first attempt: part of the body, then the line drops
            // Announces 100000 bytes and sends three, so the first attempt fails in the middle of
            // the body.
            LoopServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfff");
            return;
        }
        LoopServer::SendAll(fd, Reply(payload));
    });
    CHttpProtocol* p = NewGet(srv.port);
    p->SetSaveFile(path.c_str());
    int h = CXHttpTalker::Start(parent->GetHandle(), NewResult(), p, -1, 3, 300);
    CHttpProtocol::ReleaseRefAndClear(p);
    ASSERT_TRUE(PumpUntilDone());
    auto& last = parent->got.back();
    EXPECT_EQ(last.p1, 0);
    EXPECT_EQ(last.p2, CHttpProtocol::MODE_FILE);
    EXPECT_EQ(last.str, path);
    // The payload is one repeated letter, so it is the length that counts: three bytes kept from
    // the first attempt would make the file 100003 bytes long.
    EXPECT_EQ(ReadFile(path), payload);
    EXPECT_EQ(n.load(), 2);
    std::remove(path.c_str());
    CXHttpTalker::Stop(h);
}

// The time budget bounds nothing once it is positive: the attempts are counted, not timed, so
// a clock that runs past the budget still leaves every allowed attempt. A budget of zero or
// less allows no second attempt.
TEST_F(Talker, AttemptsNotTheClockBoundTheRetries) {
    struct Case {
        int tries, seconds, attempts;
    } cases[] = {{5, 10, 5}, {5, 0, 1}, {5, -3, 1}};
    for (const Case& c : cases) {
        LoopServer srv([&](int, const std::string&) {}, false);  // accept and hang up at once
        // Drops the previous round's final message, which would make PumpUntilDone return before
        // this talker has done anything.
        parent->got.clear();
        CHttpProtocol* p = NewGet(srv.port);
        int h = CXHttpTalker::Start(parent->GetHandle(), NewResult(), p, -1, c.tries, c.seconds);
        CHttpProtocol::ReleaseRefAndClear(p);
        clock.Advance(60000);  // far past any budget: it must not matter
        ASSERT_TRUE(PumpUntilDone()) << c.seconds;
        // The connection is accepted and then closed without a reply, so the error is a receive
        // error and not a connect error.
        EXPECT_EQ(parent->got.back().p1, EHTTP_RECV) << c.seconds;
        EXPECT_EQ(srv.accepted.load(), c.attempts) << c.seconds;
        CXHttpTalker::Stop(h);
    }
}

// The server accepts and stays silent, so the talker is held in its receive stage. Stopping it
// there must end the wait, join the thread and prevent a further try, although five are allowed.
TEST_F(Talker, DestroyMidExchangeEndsAndJoins) {
    std::atomic<bool> release{false};
    LoopServer srv([&](int, const std::string&) {
        while (!release) std::this_thread::sleep_for(5ms);
    });
    CHttpProtocol* p = NewGet(srv.port);
    int h = CXHttpTalker::Start(parent->GetHandle(), NewResult(), p, -1, 5, 100);
    CHttpProtocol::ReleaseRefAndClear(p);
    auto until = std::chrono::steady_clock::now() + xs::Deadline(5s);
    // Waits until the receive stage has been announced; an earlier Stop would test a talker that
    // has not sent its request yet.
    while (parent->Count(EHTTP_STAGE_RECV) == 0 && std::chrono::steady_clock::now() < until) {
        XBASIC::RunUntilIdle();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(parent->Count(EHTTP_STAGE_RECV), 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(CXHttpTalker::Stop(h), 0);
    // Far below the exchange's own 100 s (a loaded machine running every suite under the
    // thread sanitizer took over a second here).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, xs::Deadline(10s));
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    // Delivers what the talker posted while it was being stopped. The parent still learns how the
    // exchange ended, as a receive error.
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->got.back().p1, EHTTP_RECV);
    EXPECT_EQ(srv.accepted.load(), 1) << "no retry after the talker was stopped";
    // Lets the handler leave its loop before the server object goes out of scope.
    release = true;
}
