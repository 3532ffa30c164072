// Replies from servers that misbehave or push limits: compressed chunked bodies, dripping
// servers, oversize downloads, a full disk, and requests whose secrets must stay out of logs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "base/XBasic.h"
#include "base/XLogClient.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CSMPHttp.h"
#include "loop_server.h"
#include "reply_fixtures.h"
#include "XsDeadline.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Temp(const char* tag) { return "/tmp/cloud_hard_" + std::to_string(getpid()) + "_" + tag; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

double ThreadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

CHttpProtocol* NewGet(int port, const char* target = "/x") {
    auto* p = new CHttpProtocol();
    p->AddRef();
    p->SetMethod("GET");
    p->SetURL(target, "127.0.0.1", port);
    return p;
}

std::string Text() {
    std::string s;
    for (int i = 0; i < 20000; i++) s += "{\"id\":" + std::to_string(i) + ",\"name\":\"cam\"},";
    return s;
}

const std::string kGzHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n";

// Feeds reply to p the way the exchange does: a buffer that grows by piece bytes and starts
// over when the parser has consumed it. Returns the last result.
int Feed(CHttpProtocol& p, const std::string& reply, size_t piece) {
    std::string buf;
    buf.reserve(reply.size() + 1);
    int r = 0;
    for (size_t pos = 0; pos < reply.size(); pos += piece) {
        buf.append(reply, pos, piece);
        r = p.Parse(buf.data(), (int)buf.size());
        if (r == EHTTP_PARSE_CONSUMED) buf.clear();
        else if (r != EHTTP_PARSE_MORE && r != EHTTP_PARSE_HEAD_PART) break;
    }
    return r;
}

} // namespace

// The application gets the inflated body whatever it asked for: text, data object or file.
TEST(HttpHardening, ChunkedGzipHandedOverInflated) {
    const std::string text = Text();
    const std::string gz = GzipOf(text);
    const std::string reply = kGzHead + ChunkedBody(gz, 1000);
    for (int mode : {CHttpProtocol::MODE_TEXT, CHttpProtocol::MODE_DATA}) {
        CHttpProtocol p;
        p.SetMode(mode);
        ASSERT_EQ(Feed(p, reply, 1460), EHTTP_PARSE_DONE) << mode;
        EXPECT_EQ(p.GetContentLen(), (int)text.size());
        XData* d = p.TakeData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string((char*)d->data, (size_t)d->len), text) << mode;
        d->Release();
    }
    const std::string path = Temp("gz.bin");
    for (size_t piece : {1u, 2u, 7u, 1460u, 100000u}) {
        CHttpProtocol p;
        p.SetSaveFile(path.c_str());
        ASSERT_EQ(Feed(p, reply, piece), EHTTP_PARSE_DONE) << piece;
        EXPECT_EQ(FileText(path), text) << piece;
        std::remove(path.c_str());
    }
    // A body marked gzip that is no gzip stream is stored as received, as in memory mode.
    {
        CHttpProtocol p;
        p.SetSaveFile(path.c_str());
        ASSERT_EQ(Feed(p, kGzHead + ChunkedBody("plain", 1), 3), EHTTP_PARSE_DONE);
        EXPECT_EQ(FileText(path), "plain");
        std::remove(path.c_str());
    }
    // A cut or corrupt stream is a broken reply: no file, no partial file.
    std::string corrupt = gz;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    for (const std::string& bad : {gz.substr(0, gz.size() / 2), corrupt}) {
        CHttpProtocol p;
        p.SetSaveFile(path.c_str());
        EXPECT_EQ(Feed(p, kGzHead + ChunkedBody(bad, 500), 1460), EHTTP_PARSE_BAD);
        EXPECT_FALSE(Exists(path));
        EXPECT_FALSE(Exists(path + ".part"));
    }
}

// Each read parses only its new bytes: a megabyte of 1-byte chunks fed in 100-byte reads
// stays linear (re-parsing the buffer after every read took tens of seconds).
TEST(HttpHardening, ParsingCostIsLinearInTheBytes) {
    std::string body(200000, 'z');
    const std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + ChunkedBody(body, 1);
    const std::string lengthReply = "HTTP/1.1 200 OK\r\nContent-Length: 1200000\r\n\r\n" + std::string(1200000, 'y');
    double cpu0 = ThreadCpuSeconds();
    CHttpProtocol p;
    ASSERT_EQ(Feed(p, reply, 100), EHTTP_PARSE_DONE);
    EXPECT_EQ(std::string(p.GetContent(), (size_t)p.GetContentLen()), body);
    ASSERT_EQ(Feed(p, lengthReply, 100), EHTTP_PARSE_DONE);
    EXPECT_EQ(p.GetContentLen(), 1200000);
    double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("2.4 MB in 100-byte reads: %.3f s CPU\n", cpu);
    EXPECT_LT(cpu, 5.0);  // generous for sanitizer builds on a loaded machine
}

// A large body the exchange's buffer could hold is gathered by the parser piece by piece;
// one larger than the buffer still cannot complete.
TEST(HttpHardening, LargeMemoryBodiesWithinTheBuffer) {
    std::string body(3 << 20, '\0');
    for (size_t i = 0; i < body.size(); i++) body[i] = (char)(i * 131 % 251);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t piece : {1000u, 65536u, 5000000u}) {
        CHttpProtocol p;
        p.SetMode(CHttpProtocol::MODE_DATA);
        p.SetBodyLimit(4 << 20);
        ASSERT_EQ(Feed(p, reply, piece), EHTTP_PARSE_DONE) << piece;
        ASSERT_EQ(p.GetContentLen(), (int)body.size());
        EXPECT_TRUE(std::string(p.GetContent(), body.size()) == body) << piece;
        XData* d = p.TakeData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->len, (int)body.size());
        d->Release();
        EXPECT_NE(std::string(p.GetHead()).find("Content-Length"), std::string::npos);
    }
    LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, reply); });
    for (int buffer : {4 << 20, 2 << 20}) {
        CHttpProtocol* p = NewGet(srv.port);
        XData* out = nullptr;
        int r = CSMPHttp(buffer).HttpTalk(p, 1000, &out);
        if (buffer > (int)body.size()) {
            EXPECT_EQ(r, EHTTP_OK);
            ASSERT_NE(out, nullptr);
            EXPECT_TRUE(std::string((char*)out->data, (size_t)out->len) == body);
        } else {
            EXPECT_EQ(r, EHTTP_RECV);
        }
        if (out) out->Release();
        CHttpProtocol::ReleaseRefAndClear(p);
    }
}

// A server that drips 1-byte chunks never goes silent; the exchange still ends at its
// time limit (twice the time-out), without burning the worker's CPU.
TEST(HttpHardening, DrippingServerEndsAtTheTimeLimit) {
    std::atomic<bool> done{false};
    LoopServer srv([&](int fd, const std::string&) {
        LoopServer::SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Drips for a minute unless the exchange ends first: one that waited for the server
        // would take that long.
        auto until = Clock::now() + std::chrono::seconds(60);
        while (!done && Clock::now() < until) {
            if (::send(fd, "1\r\nx\r\n", 6, MSG_NOSIGNAL) != 6) break;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    CHttpProtocol* p = NewGet(srv.port);
    double cpu0 = ThreadCpuSeconds();
    auto t0 = Clock::now();
    int r = CSMPHttp(4096000).HttpTalk(p, 400, nullptr);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = ThreadCpuSeconds() - cpu0;
    done = true;
    std::printf("dripping server: ended after %.2f s with %.3f s CPU\n", wall, cpu);
    EXPECT_EQ(r, EHTTP_RECV);
    EXPECT_GE(wall, 0.75);
    // A generous deadline for a loaded machine (raised under sanitizers and in CI), always far
    // below the minute.
    EXPECT_LT(wall, std::min(20.0 * xs::DeadlineScale(), 45.0));
    EXPECT_LT(cpu, 2.0);
    CHttpProtocol::ReleaseRefAndClear(p);
}

// A download larger than its limit stops with the save-file error and leaves nothing, whether
// the reply announced its size or streamed without one.
TEST(HttpHardening, OversizeDownloadStoppedAndRemoved) {
    const std::string payload(300000, 'd');
    struct Case {
        const char* name;
        std::string reply;
        long long limit;        // 0: from the setting
        const char* setting;    // HttpMaxFileBytes, or null
        int result;
    } cases[] = {
        {"announced 2^31, size expected", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc", 1 << 20,
         nullptr, EHTTP_SAVE_FILE},
        {"announced over the 4 GiB default", "HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\nabc", 0, nullptr,
         EHTTP_SAVE_FILE},
        {"announced over limit", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + payload, 100000, nullptr,
         EHTTP_SAVE_FILE},
        {"chunked stream", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + ChunkedBody(payload, 4096),
         100000, nullptr, EHTTP_SAVE_FILE},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\n" + payload, 100000, nullptr, EHTTP_SAVE_FILE},
        {"limit from setting", "HTTP/1.0 200 OK\r\n\r\n" + payload, 0, "50000", EHTTP_SAVE_FILE},
        {"exactly the limit", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + payload, 300000, nullptr, EHTTP_OK},
    };
    const std::string path = Temp("big.bin");
    for (auto& c : cases) {
        LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, c.reply); });
        if (c.setting) CCloudSettings::Instance().Set("HttpMaxFileBytes", c.setting);
        CHttpProtocol* p = NewGet(srv.port);
        p->SetSaveFile(path.c_str());
        p->SetFileLimit(c.limit);
        EXPECT_EQ(CSMPHttp(65536).HttpTalk(p, 3000, nullptr), c.result) << c.name;
        EXPECT_EQ(Exists(path), c.result == EHTTP_OK) << c.name;
        EXPECT_FALSE(Exists(path + ".part")) << c.name;
        if (c.result == EHTTP_OK) {
            EXPECT_EQ(FileText(path), payload);
        }
        std::remove(path.c_str());
        CHttpProtocol::ReleaseRefAndClear(p);
        CCloudSettings::Instance().Set("HttpMaxFileBytes", "");
    }
}

// The disk filling up (here: the process's file size limit) ends the download with an error
// and removes the partial file.
TEST(HttpHardening, FullDiskRemovesThePartialFile) {
    const std::string payload(3 << 20, 'f');
    LoopServer srv([&](int fd, const std::string&) {
        LoopServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n" +
                                    payload);
    });
    const std::string path = Temp("full.bin");
    CHttpProtocol* p = NewGet(srv.port);
    p->SetSaveFile(path.c_str());
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    int r = CSMPHttp(65536).HttpTalk(p, 3000, nullptr);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, EHTTP_SAVE_FILE);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".part"));
    CHttpProtocol::ReleaseRefAndClear(p);
}

// Log lines name method, host, path and status; the query, cookies, authorisation and
// bodies of requests and replies never appear, on success or failure.
TEST(HttpHardening, LogsCarryNoSecrets) {
    const char* secrets[] = {"TOKSECRET1", "PWSECRET2", "ACSECRET3", "CKSECRET4", "AUSECRET5",
                             "BDSECRET6",  "SCSECRET7", "RBSECRET8", "URSECRET9"};
    const std::string replyBody = "{\"token\":\"RBSECRET8\"}";
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=SCSECRET7\r\nContent-Length: " + std::to_string(replyBody.size()) +
            "\r\n\r\n" + replyBody,
        "HTTP/1.1 200 OK\r\nSet-Cookie: sid=SCSECRET7\r\nContent-Length: 100\r\n\r\n" + replyBody,  // cut short
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
            ChunkedBody(GzipOf(replyBody), 7),
    };
    int prevFlags = XBASIC::GetLogFlags();
    XBASIC::SetLogFlags(prevFlags | XBASIC::ELOG_FLAG_PRINT);
    testing::internal::CaptureStdout();
    for (const std::string& reply : replies) {
        for (bool file : {false, true}) {
            LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, reply); });
            auto* p = new CHttpProtocol();
            p->AddRef();
            p->SetMethod("POST");
            p->SetURL("/api/login.php?token=TOKSECRET1&x=1", "127.0.0.1", srv.port);
            p->SetQuery("password", "PWSECRET2");
            p->SetQuery("AuthCode", "ACSECRET3");
            p->SetHead("Cookie", "PHPSESSID=CKSECRET4");
            p->SetHead("Authorization", "Bearer AUSECRET5");
            p->SetContent("{\"pwd\":\"BDSECRET6\"}");
            p->SetMode(CHttpProtocol::MODE_TEXT);
            if (file) p->SetSaveFile(Temp("log.bin").c_str());
            CSMPHttp(65536).HttpTalk(p, 1000, nullptr);
            p->GetHead();
            CHttpProtocol::ReleaseRefAndClear(p);
            std::remove(Temp("log.bin").c_str());
        }
    }
    // An absolute URL with user info and a path-embedded token.
    {
        LoopServer srv([&](int fd, const std::string&) { LoopServer::SendAll(fd, replies[0]); });
        auto* p = new CHttpProtocol();
        p->AddRef();
        p->SetMethod("GET");
        p->SetURL(("http://user:URSECRET9@127.0.0.1:" + std::to_string(srv.port) + "/a/b&sig=TOKSECRET1").c_str(),
                  "127.0.0.1", srv.port);
        CSMPHttp(65536).HttpTalk(p, 1000, nullptr);
        CHttpProtocol::ReleaseRefAndClear(p);
    }
    std::string out = testing::internal::GetCapturedStdout();
    XBASIC::SetLogFlags(prevFlags);
    for (const char* s : secrets) EXPECT_EQ(out.find(s), std::string::npos) << s << " in:\n" << out;
    EXPECT_NE(out.find("POST 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("/api/login.php"), std::string::npos) << out;
    EXPECT_NE(out.find("status 200"), std::string::npos) << out;
}
