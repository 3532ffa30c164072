// Cloud-media playback against a small keep-alive HLS front and media server on loopback;
// the runtime is pumped on the test thread with a manual clock.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ZQAccountAPI/CMediaDss.h"
#include "netsdk/DssApi.h"
#include "cloud_wait.h"
#include "XsQuietPeer.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"

namespace {

struct Req {
    std::string path, etag;
};

// Answers GET requests on one port, several per connection.
class KeepAliveServer {
public:
    typedef std::function<std::string(const Req&)> Handler;  // the whole reply
    explicit KeepAliveServer(Handler h) : m_handler(std::move(h)) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, (sockaddr*)&a, sizeof a);
        socklen_t l = sizeof a;
        getsockname(m_fd, (sockaddr*)&a, &l);
        m_port = ntohs(a.sin_port);
        listen(m_fd, 16);
        {
            std::lock_guard<std::mutex> g(m_quiet.Lock());
            m_quiet.AddListenerLocked(m_fd);
        }
        m_accept = std::thread([this] { Accept(); });
    }
    ~KeepAliveServer() {
        m_stop = true;
        m_accept.join();
        m_quiet.RemoveListener(m_fd);
        close(m_fd);
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int c : m_conns) shutdown(c, SHUT_RDWR);
        }
        for (auto& t : m_threads) t.join();
    }
    // Connections whose client has not closed them: once none is left, every request a client
    // sent has arrived (a request is read before the end of its connection).
    int OpenConnections() {
        std::lock_guard<std::mutex> g(m_lock);
        return (int)m_conns.size();
    }
    int Port() const { return m_port; }
    // Nothing to accept, read or answer (XsQuietPeer.h).
    bool Quiet() { return m_quiet.Quiet(); }
    std::vector<Req> Requests() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_reqs;
    }
    int Count(const std::string& prefix) {
        int n = 0;
        for (auto& r : Requests()) n += r.path.rfind(prefix, 0) == 0;
        return n;
    }

private:
    void Accept() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            std::lock_guard<std::mutex> q(m_quiet.Lock());
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            m_quiet.AddLocked(c);
            std::lock_guard<std::mutex> g(m_lock);
            m_conns.push_back(c);
            m_threads.emplace_back([this, c] { Serve(c); });
        }
    }
    // Closes a connection and forgets it (its number can be another socket's next).
    void Close(int c) {
        m_quiet.Remove(c);
        std::lock_guard<std::mutex> g(m_lock);
        m_conns.erase(std::remove(m_conns.begin(), m_conns.end(), c), m_conns.end());
        close(c);
    }
    void Serve(int c) {
        std::string in;
        char buf[4096];
        for (;;) {
            size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                // Idle once every request read is answered; busy before the next bytes leave
                // the socket's queue.
                if (in.empty()) m_quiet.Busy(c, false);
                pollfd p{c, POLLIN, 0};
                if (poll(&p, 1, -1) < 0) {
                    Close(c);
                    return;
                }
                m_quiet.Busy(c, true);
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    Close(c);
                    return;
                }
                in.append(buf, (size_t)n);
            }
            std::string head = in.substr(0, end);
            in.erase(0, end + 4);
            Req r;
            size_t sp = head.find(' ');
            r.path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
            size_t e = head.find("If-None-Match: ");
            if (e != std::string::npos) r.etag = head.substr(e + 15, head.find("\r\n", e) - e - 15);
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_reqs.push_back(r);
            }
            std::string out = m_handler(r);
            if (out.empty() || send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) {
                Close(c);
                return;
            }
        }
    }
    Handler m_handler;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_lock;
    std::vector<int> m_conns;
    std::vector<std::thread> m_threads;
    std::vector<Req> m_reqs;
    xs::QuietPeer m_quiet;
};

std::string Reply(int status, const std::string& body, const std::string& etag = "") {
    std::string s = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!etag.empty()) s += "ETag: " + etag + "\r\n";
    return s + "\r\n" + body;
}

struct Got {
    int id, param1, seq, sender;
    std::string data;
    bool hasData;
    std::string str;
};
std::mutex g_lock;
std::vector<Got> g_got;

class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id != 20011 && m->id != 101 && m->id != 102) return XBASIC::CMSGObject::OnMsg(m);
        XData* d = dynamic_cast<XData*>(m->pObject);
        std::lock_guard<std::mutex> g(g_lock);
        g_got.push_back({m->id, m->param1, m->seq, m->sender, d ? std::string((char*)d->data, (size_t)d->len) : "",
                         d != nullptr, m->str ? m->str : ""});
        return 0;
    }
};

}  // namespace

class MediaDssTest : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_got.clear();
        }
        rec = (new Recorder())->GetHandle();
        media.reset(new KeepAliveServer([this](const Req& r) {
            // Two pieces per stream: "v1", "v2"; then nothing new.
            if (mediaDrop) return std::string();  // the connection closes
            if (mediaStatus != 200) return Reply(mediaStatus, "");
            int next = r.etag.empty() ? 1 : std::atoi(r.etag.c_str() + 1) + 1;
            if (next > pieces) return Reply(304, "", r.etag);
            return Reply(200, r.path + "#piece" + std::to_string(next), "v" + std::to_string(next));
        }));
        front.reset(new KeepAliveServer([this](const Req& r) {
            if (r.path.find("/hls/stop/") != std::string::npos) return Reply(200, "ok");
            if (frontStatus != 200) return Reply(frontStatus, "");
            if (!frontBody.empty()) return Reply(200, frontBody);
            return Reply(200, "#EXTM3U\n#EXTINF:2,\nhttp://127.0.0.1:" + std::to_string(media->Port()) +
                                  "/download/x/y/2.ts\n");
        }));
    }
    void TearDown() override {
        for (int i = 0; i < 20; i++) XBASIC::RunUntilIdle(), usleep(1000);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        front.reset();
        media.reset();
    }
    int Start(int channel, int stream, int level, int levelStream, int port = 0) {
        ZQCloudAPI::SMediaDssStart s{};
        std::snprintf(s.hlsDomain, sizeof s.hlsDomain, "127.0.0.1");
        s.hlsPort = port ? port : front->Port();
        std::snprintf(s.serial, sizeof s.serial, "sn01");
        std::snprintf(s.authCode, sizeof s.authCode, "dsscode1");
        s.channel = channel;
        s.stream = stream;
        s.hParent = rec;
        s.resultId = 20011;
        s.hData = rec;
        s.dataId1 = 101;
        s.dataId2 = 102;
        s.seq = 77;
        s.level = level;
        s.levelStream = levelStream;
        return ZQCloudAPI::MediaDss_Start(rec, &s);
    }
    std::vector<Got> Got_() {
        std::lock_guard<std::mutex> g(g_lock);
        return g_got;
    }
    int CountOf(int id) {
        int n = 0;
        for (auto& x : Got_()) n += x.id == id;
        return n;
    }
    // Nothing on its way to or from either server (virtual time may move: cloud_wait.h).
    bool Quiet() { return media->Quiet() && front->Quiet(); }
    // Nothing left to run and no link to either server open.
    bool LinksClosed() {
        XBASIC::RunUntilIdle();
        return media->OpenConnections() == 0 && front->OpenConnections() == 0;
    }
    // Pumps the runtime until f holds; a miss names the messages that came.
    template <class F>
    testing::AssertionResult Until(F f) {
        if (cloudwait::Pump(f)) return testing::AssertionSuccess();
        std::vector<int> ids;
        for (auto& x : Got_()) ids.push_back(x.id);
        return testing::AssertionFailure() << "not reached " << xs::Within(cloudwait::kExchange) << "; messages seen: "
                                           << xs::Tally(ids);
    }
    XBASIC::XManualClock clock;
    int rec = 0;
    std::atomic<int> pieces{2};
    std::atomic<int> frontStatus{200};
    std::atomic<int> mediaStatus{200};
    std::atomic<bool> mediaDrop{false};
    std::string frontBody;  // a playlist of the test's own instead of the usual one
    std::unique_ptr<KeepAliveServer> media, front;
};

TEST_F(MediaDssTest, PlaysPiecesWithConditionalRequests) {
    int h = Start(1, 0, -1, 0);
    ASSERT_TRUE(Until([&] { return CountOf(101) >= 2 && CountOf(102) >= 2; }));
    auto got = Got_();
    ASSERT_EQ(got[0].id, 20011);
    EXPECT_EQ(got[0].param1, 0);
    EXPECT_EQ(got[0].seq, 77);
    std::string cid = GetClientUUID();
    std::string base = "http://127.0.0.1:" + std::to_string(front->Port());
    EXPECT_EQ(front->Requests()[0].path, base + "/hls/dsscode1/sn01/" + cid + "/2.m3u8");
    std::vector<std::string> data;
    for (auto& g : got)
        if (g.id == 101 || g.id == 102) data.push_back(std::to_string(g.id) + ":" + g.data);
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"101:/download/dsscode1/sn01/2.ts#piece1", "101:/download/dsscode1/sn01/2.ts#piece2",
                                              "102:/download/dsscode1/sn01/1002.ts#piece1",
                                              "102:/download/dsscode1/sn01/1002.ts#piece2"}));
    // Nothing new: 304, then the same request 200 ms later with the same tag. The 304 is read
    // before virtual time moves, and time moves only while nothing is on its way.
    ASSERT_TRUE(Until([&] { return media->Count("/download/dsscode1/sn01/2.ts") >= 3; }));
    auto quiet = [this] { return Quiet(); };
    ASSERT_TRUE(cloudwait::PassTime(quiet, 0, 10));
    const int asked = media->Count("/download/dsscode1/sn01/2.ts");
    ASSERT_TRUE(cloudwait::PassTime(quiet, 150, 50));
    EXPECT_EQ(media->Count("/download/dsscode1/sn01/2.ts"), asked) << "asked again within 150 ms";
    EXPECT_EQ(XBASIC::GetRunDriver()->QueueSize(), 0u) << "talkers wait on their socket and timers, not in the run queue";
    ASSERT_TRUE(cloudwait::StepClockUntil(quiet, [&] { return media->Count("/download/dsscode1/sn01/2.ts") > asked; },
                                          10, 2000))
        << "no request after the 304; requests for the piece: " << media->Count("/download/dsscode1/sn01/2.ts")
        << ", before: " << asked;
    auto reqs = media->Requests();
    std::vector<std::string> tags;
    for (auto& r : reqs)
        if (r.path == "/download/dsscode1/sn01/2.ts") tags.push_back(r.etag);
    EXPECT_EQ(tags[0], "");
    EXPECT_EQ(tags[1], "v1");
    EXPECT_EQ(tags[2], "v2");
    EXPECT_EQ(tags.back(), "v2");

    // Stop: the stop request goes out and the playback ends.
    EXPECT_EQ(ZQCloudAPI::MediaDss_Stop(h), 0);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
    EXPECT_EQ(front->Requests().back().path, base + "/hls/stop/dsscode1/sn01/" + cid + "/2");
    EXPECT_EQ(ZQCloudAPI::MediaDss_Stop(h), -1);
}

TEST_F(MediaDssTest, LevelNamesAndFailures) {
    pieces = 0;
    int h = Start(1, 1, 7, 1);
    // The two talkers connect independently: wait for both.
    EXPECT_TRUE(Until([&] {
        return media->Count("/download/dsscode1/sn01/1003.ts") >= 1 && media->Count("/download/dsscode1/sn01/3.ts") >= 1;
    }));
    EXPECT_NE(front->Requests()[0].path.find("/3_7.m3u8"), std::string::npos);
    ZQCloudAPI::MediaDss_Stop(h);

    // 404: -8 once, no retry.
    frontStatus = 404;
    h = Start(0, 0, -1, 0);
    ASSERT_TRUE(Until([&] { return CountOf(20011) == 2; }));
    EXPECT_EQ(Got_().back().param1, -8);
    int n = front->Count("http://127.0.0.1:" + std::to_string(front->Port()) + "/hls/dsscode1");
    XBASIC::RunFor(3000);
    EXPECT_EQ(front->Count("http://127.0.0.1:" + std::to_string(front->Port()) + "/hls/dsscode1"), n);
    EXPECT_EQ(CountOf(20011), 2);
    ZQCloudAPI::MediaDss_Stop(h);

    // A front server that cannot be reached: retried every second, nothing reported.
    int before = CountOf(20011);
    h = Start(0, 0, -1, 0, 1);
    for (int i = 0; i < 20; i++) XBASIC::RunUntilIdle(), usleep(1000);
    XBASIC::RunFor(3500);
    EXPECT_EQ(CountOf(20011), before);
    EXPECT_TRUE(XBASIC::IsValidHandle(h));
    ZQCloudAPI::MediaDss_Stop(h);
}

// A playlist without a date gives the pieces none: the decoder dates such a live stream by the
// moment its pictures are read (a date taken here, before the decoder's buffering, ran ahead).
TEST_F(MediaDssTest, UndatedPlaylistGivesThePiecesNoDate) {
    clock.Advance(5000);
    int h = Start(1, 0, -1, 0);
    ASSERT_TRUE(Until([&] { return CountOf(101) >= 2 && CountOf(102) >= 1; }));
    std::vector<std::string> dates;
    for (auto& g : Got_())
        if (g.id == 101) dates.push_back(g.str);
    EXPECT_EQ(dates[0], "");
    EXPECT_EQ(dates[1], "");
    ZQCloudAPI::MediaDss_Stop(h);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
}

// A refusal while playing (the device's key changed on the cloud: 403 to pieces, or to the
// playlist when the playback resolves again after a lost link) ends the playback with one
// message that says so, and nothing more is asked in the minute after; continuing (the user's
// own start) asks again.
TEST_F(MediaDssTest, RefusedWhilePlayingStopsAndSaysSo) {
    struct Case {
        const char* name;
        bool piecesRefused;  // else the media server drops the link and the playlist is refused
    } cases[] = {{"pieces refused", true}, {"playlist refused on resolving again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_got.clear();
        }
        mediaStatus = 200;
        mediaDrop = false;
        frontStatus = 200;
        pieces = 1;
        int h = Start(1, 0, -1, 0);
        ASSERT_TRUE(Until([&] { return CountOf(101) >= 1 && CountOf(102) >= 1; }));
        if (c.piecesRefused) {
            mediaStatus = 403;
        } else {
            frontStatus = 403;
            mediaDrop = true;
        }
        pieces = 2;  // new pieces to ask for: the talkers ask at once
        auto refusals = [&] {
            int n = 0;
            for (auto& g : Got_()) n += g.id == 101 && !g.hasData && g.param1 == MNetSDK::DSS_END_REFUSED;
            return n;
        };
        // Virtual time moves on in small steps, each once nothing is on its way, until the
        // refusal came (the talkers wait 200 ms after a "nothing new").
        ASSERT_TRUE(cloudwait::StepClockUntil([this] { return Quiet(); }, [&] { return refusals() == 1; }, 100, 10000))
            << "no refusal";
        for (auto& g : Got_())
            if (g.id == 101 && !g.hasData) {
                EXPECT_EQ(g.seq, 77);
            }
        // The refusal ended the talkers: once their links are closed, whatever they sent arrived.
        ASSERT_TRUE(Until([&] { return LinksClosed(); })) << "open links: media " << media->OpenConnections()
                                                          << ", front " << front->OpenConnections();
        const size_t asked = media->Requests().size() + front->Requests().size();
        XBASIC::RunFor(60000);
        ASSERT_TRUE(Until([&] { return LinksClosed(); })) << "a link opened in the minute after the refusal";
        EXPECT_EQ(media->Requests().size() + front->Requests().size(), asked) << "fetching went on after the refusal";
        EXPECT_EQ(refusals(), 1);
        EXPECT_TRUE(XBASIC::IsValidHandle(h)) << "the playback waits for its stop";
        EXPECT_EQ(CountOf(20011), 1) << "the start result was sent once, at the start";

        // Continuing asks the front server again.
        const int playlists = front->Count("http://127.0.0.1:" + std::to_string(front->Port()) + "/hls/dsscode1");
        ZQCloudAPI::MediaDss_Pause(h, 0);
        EXPECT_TRUE(Until([&] {
            return front->Count("http://127.0.0.1:" + std::to_string(front->Port()) + "/hls/dsscode1") > playlists;
        }));
        ZQCloudAPI::MediaDss_Stop(h);
        ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
    }
}

// What the player keeps for a report: the playlist request (its authorisation code hidden), the
// media server it was sent to, and why a playlist could not be used.
TEST_F(MediaDssTest, DebugValuesShowTheRequestAndServerWithoutTheCode) {
    int h = Start(1, 0, -1, 0);
    ASSERT_TRUE(Until([&] { return CountOf(20011) == 1; }));
    std::string info;
    ASSERT_TRUE(Until([&] {
        char buf[4096] = {0};
        XBASIC::GetObjectInfo(h, buf, sizeof buf);
        info = buf;
        return info.find("DSS_Server/Port=") != std::string::npos;
    }));
    const std::string base = "http://127.0.0.1:" + std::to_string(front->Port());
    EXPECT_NE(info.find("DSS_BaseInfo=GET " + base + "/hls/***/sn01/"), std::string::npos) << info;
    EXPECT_EQ(info.find("dsscode1"), std::string::npos) << info;
    EXPECT_NE(info.find("DSS_Server/Port=127.0.0.1:" + std::to_string(media->Port())), std::string::npos) << info;
    ZQCloudAPI::MediaDss_Stop(h);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));

    struct Case {
        const char* body;
        const char* entry;
    };
    const Case cases[] = {
        {"#EXTM3U\nno address here\n", "Dss Step3(Reuslt Error)"},
        {"#EXTM3U\nhttp://127.0.0.1/x.ts\n", "Dss Step4(Result Fromat Error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        frontBody = c.body;
        const int before = CountOf(20011);
        h = Start(0, 0, -1, 0);
        ASSERT_TRUE(Until([&] { return CountOf(20011) == before + 1; }));
        EXPECT_EQ(Got_().back().param1, -3);
        char buf[4096] = {0};
        XBASIC::GetObjectInfo(h, buf, sizeof buf);
        EXPECT_NE(std::string(buf).find(c.entry), std::string::npos) << buf;
        ZQCloudAPI::MediaDss_Stop(h);
        ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
    }
}
