// Cloud-media playback against the simulated cloud's HLS front server and media server
// (pieces made with FFmpeg): the network device's media request of type 4 through the
// cloud-media channel, the 7-second no-reply rule in virtual time and a media-server restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZQAccountAPI/CCloudDeviceSide.h"
#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "cloudsim/DssService.h"
#include "device/CDataCenter.h"
#include "device/IDeviceCloud.h"
#include "netsdk/DssApi.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {

struct Servers {
    std::shared_ptr<cloudsim::DssService> dss;
    uint16_t hls = 0, media = 0;
    std::vector<std::string> pieces;  // transport-stream pieces, made once
};

Servers& Dss() {
    static Servers s = [] {
        Servers v;
        v.dss = std::make_shared<cloudsim::DssService>(Sim());
        Sim().AddService(v.dss);
        v.hls = Sim().AddListener("hls");
        v.media = Sim().AddListener("dss");
        v.dss->SetDevice("sn01", "dsscode1");
        v.dss->SetMediaServer("127.0.0.1", v.media);
        v.pieces = cloudsim::MakeTsPieces(6, 5);
        return v;
    }();
    return s;
}

struct Msg {
    int id, param1, param2, param3, seq, sender;
    std::string data;
};

class Sink : public XBASIC::CMSGObject {
public:
    Sink() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        XData* d = dynamic_cast<XData*>(m->pObject);
        std::lock_guard<std::mutex> g(mu);
        got.push_back({m->id, m->param1, m->param2, m->param3, m->seq, m->sender,
                       d ? std::string((const char*)d->data, (size_t)d->len) : ""});
        return 0;
    }
    std::vector<Msg> Of(int id) {
        std::lock_guard<std::mutex> g(mu);
        std::vector<Msg> r;
        for (auto& x : got)
            if (x.id == id) r.push_back(x);
        return r;
    }
    std::mutex mu;
    std::vector<Msg> got;
};

// A valid transport stream: whole 188-byte packets, each with its sync byte.
bool IsTransportStream(const std::string& s) {
    if (s.empty() || s.size() % 188) return false;
    for (size_t i = 0; i < s.size(); i += 188)
        if ((unsigned char)s[i] != 0x47) return false;
    return true;
}

}  // namespace

class CloudDssTest : public ::testing::Test {
protected:
    void SetUp() override {
        servers = &Dss();
        ASSERT_EQ(servers->pieces.size(), 6u) << "FFmpeg made no pieces";
        Sim().ClearFaults();
        // Connections an earlier test left held by a fault end first, so counts start clean.
        cloudwait::Await([] { return Sim().OpenConnections("dss") == 0; });
        Sim().ResetCounters();
        CCloudSettings& c = CCloudSettings::Instance();
        c.Set("Cloud.DssDomain", "127.0.0.1");
        c.Set("Port.DssHls", std::to_string(servers->hls));
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        sink = new Sink();
    }
    void TearDown() override {
        servers->dss->SetHold(false);
        for (int i = 0; i < 20; i++) XBASIC::RunUntilIdle(), usleep(1000);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        MNetSDK::SetDssApi(nullptr);
        SetDeviceCloud(nullptr);
        Sim().ReopenListener("dss");  // after a restart test that failed half-way
    }
    // Pumps the runtime on the test thread (virtual time stands still) while sockets deliver,
    // until f holds or the (scaled) deadline passed.
    // A miss names the messages the receiver did get.
    template <class F>
    testing::AssertionResult Until(F f, int realMs = 10000) {
        const std::chrono::milliseconds budget(realMs);
        if (cloudwait::Pump(f, budget)) return testing::AssertionSuccess();
        std::vector<int> ids;
        {
            std::lock_guard<std::mutex> g(sink->mu);
            for (auto& m : sink->got) ids.push_back(m.id);
        }
        return testing::AssertionFailure() << "not reached " << xs::Within(budget) << "; the receiver got "
                                           << xs::Tally(ids) << "; connections open to the media server "
                                           << Sim().OpenConnections("dss");
    }
    // Virtual time moves only while nothing is on its way between the talkers and the front or
    // media server (cloud_wait.h): in steps, until done holds, or for a span.
    static bool Quiet() { return Sim().Quiet("dss") && Sim().Quiet("hls"); }
    template <class F>
    testing::AssertionResult StepUntil(F done, int stepMs, int maxMs) {
        return cloudwait::StepClockUntil(Quiet, done, stepMs, maxMs);
    }
    testing::AssertionResult Pass(int ms, int stepMs) { return cloudwait::PassTime(Quiet, ms, stepMs); }
    // Pieces the receiver got, by data message id.
    std::vector<std::string> Data(int id) {
        std::vector<std::string> r;
        for (auto& m : sink->Of(id)) r.push_back(m.data);
        return r;
    }
    int StartPlayback(const std::string& code = "dsscode1") {
        ZQCloudAPI::SMediaDssStart s{};
        std::snprintf(s.hlsDomain, sizeof s.hlsDomain, "127.0.0.1");
        s.hlsPort = servers->hls;
        std::snprintf(s.serial, sizeof s.serial, "sn01");
        std::snprintf(s.authCode, sizeof s.authCode, "%s", code.c_str());
        s.channel = 0;
        s.stream = 0;
        s.hParent = sink->GetHandle();
        s.resultId = 20011;
        s.hData = sink->GetHandle();
        s.dataId1 = 101;
        s.dataId2 = 102;
        s.level = -1;
        return ZQCloudAPI::MediaDss_Start(sink->GetHandle(), &s);
    }
    int TalkerOf(int playback, int i) {
        int h = 0;
        XBASIC::CallByHandle(playback, 0, [&](XBASIC::CMSGObject* o) {
            if (auto* d = dynamic_cast<ZQCloudAPI::CMediaDss*>(o)) h = d->Talker(i);
            return 0;
        });
        return h;
    }
    XBASIC::XManualClock clock;
    Servers* servers = nullptr;
    Sink* sink = nullptr;
};

TEST_F(CloudDssTest, NetworkDeviceStreamsFromTheCloud) {
    const auto& P = servers->pieces;
    // Device sn01 offers its live stream as stream files 2 and 1002 (channel 1, main stream).
    std::string serial = "sn01";
    servers->dss->AddPiece(serial, 2, P[0]);
    servers->dss->AddPiece(serial, 1002, P[0]);
    ZQAccountAPI::InstallCloudDeviceSide();

    MNetSDK::SDevConnectInfo info{};
    info.connectKind = 3;  // reached through the cloud, not directly
    std::snprintf(info.address, sizeof info.address, "%s", serial.c_str());
    info.port = 34567;
    int dev = MNetSDK::CreateDevice(&info);
    ASSERT_GT(dev, 0);
    auto ask = [&](int control, const char* code) {
        auto* p = new MNetSDK::SNetMediaControlParam();
        p->MediaType = MNetSDK::EMEDIA_CLOUD;
        p->Control = control;
        p->Channel = 1;
        p->StreamType = 0;
        std::snprintf(p->Text, sizeof p->Text, "%s", code);
        p->Extra1 = -1;
        p->Extra2 = 0;
        return MNetSDK::PostMsgObj(dev, sink->GetHandle(), MNetSDK::ECMD_MEDIA_CONTROL, sink->GetHandle(), 8000,
                                   nullptr, p, 0);
    };
    auto answer = [&](int seq, Msg* out) {
        for (auto& m : sink->Of(MNetSDK::ECMD_MEDIA_CONTROL))
            if (m.param3 == seq) {
                *out = m;
                return true;
            }
        return false;
    };
    int start = ask(MNetSDK::EMCTRL_START, "dsscode1");
    Msg a{};
    ASSERT_TRUE(Until([&] { return answer(start, &a); }));
    EXPECT_EQ(a.param1, 0) << "the cloud-media start no longer answers 9";
    EXPECT_EQ(servers->dss->PlaylistNames().back(), "2");

    // Pieces reach the data receiver as they are, on each talker's message; new pieces follow
    // through conditional requests.
    ASSERT_TRUE(Until([&] { return Data(101).size() >= 1 && Data(102).size() >= 1; }));
    servers->dss->AddPiece(serial, 2, P[1]);
    servers->dss->AddPiece(serial, 2, P[2]);
    // (Asked for again at the playlist's pace: its target duration is 2 s.)
    ASSERT_TRUE(StepUntil([&] { return Data(101).size() >= 3; }, 250, 3000));
    auto first = Data(101);
    ASSERT_EQ(first.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(first[i], P[i]) << i;
        EXPECT_TRUE(IsTransportStream(first[i])) << i;
    }
    EXPECT_EQ(Data(102), std::vector<std::string>{P[0]});
    EXPECT_EQ(sink->Of(101)[0].param1, (int)P[0].size());

    // Stop: answered 0, the front server hears the stop request.
    int stop = ask(MNetSDK::EMCTRL_STOP, "dsscode1");
    ASSERT_TRUE(Until([&] { return answer(stop, &a) && Sim().Count("hls:stop") == 1; }));
    EXPECT_EQ(a.param1, 0);
    EXPECT_NE(Sim().Last("hls:stop").path.find("/hls/stop/dsscode1/sn01/"), std::string::npos);
    EXPECT_TRUE(Until([&] { return Sim().OpenConnections("dss") == 0; }));

    // A wrong code: the front server refuses (403), the session gets the mapped code 35.
    int bad = ask(MNetSDK::EMCTRL_START, "wrong");
    ASSERT_TRUE(Until([&] { return answer(bad, &a); }));
    EXPECT_EQ(a.param1, 35);
    XBASIC::DestroyObject(dev);
}

TEST_F(CloudDssTest, SevenSecondsWithoutAPieceReconnects) {
    const auto& P = servers->pieces;
    // File 0 (first talker) grows every 2 s; file 1000 (second talker) never does.
    servers->dss->AddPiece("sn01", 0, P[0]);
    int h = StartPlayback();
    // The second talker's first request shows it handled its connect (where its 7 s start);
    // an accepted connection alone does not.
    auto secondAsked = [&] {
        for (auto& r : Sim().Requests("dss:piece"))
            if (r.path.size() > 8 && r.path.compare(r.path.size() - 8, 8, "/1000.ts") == 0) return true;
        return false;
    };
    ASSERT_TRUE(Until([&] {
        return Data(101).size() == 1 && Sim().OpenConnections("dss") == 2 && secondAsked();
    }));
    const uint64_t connected = XBASIC::MonoMs();
    const int talker2 = TalkerOf(h, 1);
    ASSERT_NE(talker2, 0);
    uint64_t lastPiece = 0;
    // Requests of the first talker (file 0), which the new pieces answer.
    auto firstAsked = [&] {
        size_t n = 0;
        for (auto& r : Sim().Requests("dss:piece"))
            if (r.path.size() <= 8 || r.path.compare(r.path.size() - 8, 8, "/1000.ts") != 0) n++;
        return n;
    };
    for (size_t k = 1; k <= 3; k++) {
        // The "not yet" after the last piece is read before virtual time moves, and time moves
        // only between exchanges: the talker asks again the playlist's target duration (2 s)
        // after it, and the new piece's way back costs no virtual time however slow the machine.
        ASSERT_TRUE(Pass(1900, 20));
        servers->dss->AddPiece("sn01", 0, P[k]);
        const size_t asked = firstAsked();
        ASSERT_TRUE(StepUntil([&] { return Data(101).size() == k + 1; }, 20, 2000))
            << "piece " << k << "; the first talker asked " << firstAsked() - asked << " time(s) since it was made";
        lastPiece = XBASIC::MonoMs();
    }
    uint64_t elapsed = XBASIC::MonoMs() - connected;
    ASSERT_LT(elapsed, 6800u);
    // The second talker, 7 s without a piece: destroyed, not made again, no new playlist.
    XBASIC::RunFor(6950 - elapsed);
    EXPECT_EQ(TalkerOf(h, 1), talker2);
    XBASIC::RunFor(100);
    // (A report posted from a talker's poll is handled on the next pass.)
    EXPECT_TRUE(Until([&] { return !XBASIC::IsValidHandle(talker2); }, 1000));
    EXPECT_EQ(TalkerOf(h, 1), 0);
    EXPECT_EQ(Sim().Count("hls:playlist"), 1);

    // Now the media server stops answering the first talker at all.
    servers->dss->SetHold(true);
    elapsed = XBASIC::MonoMs() - lastPiece;
    ASSERT_LT(elapsed, 6800u);
    XBASIC::RunFor(6900 - elapsed);
    EXPECT_EQ(Sim().Count("hls:playlist"), 1) << "still waiting just under 7 s";
    EXPECT_EQ(TalkerOf(h, 1), 0);
    // At 7 s the first talker reports, the playback resolves again (a new playlist request)
    // and that resolution brings the second talker back.
    XBASIC::RunFor(200);
    ASSERT_TRUE(Until([&] { return Sim().Count("hls:playlist") == 2; }));
    servers->dss->AddPiece("sn01", 0, P[4]);
    servers->dss->SetHold(false);
    EXPECT_NE(TalkerOf(h, 1), 0);
    EXPECT_EQ(sink->Of(20011).size(), 1u) << "the start result is sent only once";

    // Playing goes on with the newest piece.
    ASSERT_TRUE(StepUntil([&] { return Data(101).size() >= 5; }, 100, 5000));
    EXPECT_EQ(Data(101).back(), P[4]);
    ZQCloudAPI::MediaDss_Stop(h);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
}

// An undated live playlist of 1-second pieces, answered as a production server does (304
// without a length, quoted ETags): each piece is fetched once per talker, and a piece that is
// not made yet is asked for again at the playlist's pace, not every 200 ms. Counted per piece
// period in virtual time.
TEST_F(CloudDssTest, OneSecondPiecesAreFetchedOnceAtThePlaylistsPace) {
    const auto& P = servers->pieces;
    servers->dss->SetTargetDuration(1);
    servers->dss->SetServerStyle(true);
    struct Restore {
        Servers* s;
        ~Restore() {
            s->dss->SetTargetDuration(2);
            s->dss->SetServerStyle(false);
        }
    } restore{servers};
    for (int n : {0, 1000}) servers->dss->AddPiece("sn01", n, P[0]);
    int h = StartPlayback();
    ASSERT_TRUE(Until([&] { return Data(101).size() == 1 && Data(102).size() == 1; }));
    ASSERT_TRUE(Pass(0, 100));
    const int asked0 = Sim().Count("dss:piece"), new0 = servers->dss->Answers(200);
    const int periods = 8;
    for (int k = 1; k <= periods; k++) {
        // A new piece of each stream every second, as the playlist announced.
        for (int n : {0, 1000}) servers->dss->AddPiece("sn01", n, P[k % P.size()]);
        ASSERT_TRUE(Pass(1000, 100)) << "period " << k;
    }
    // A talker that asked for the last piece just before it was made asks again a target
    // duration later: virtual time goes on for up to two more periods (no more pieces come).
    ASSERT_TRUE(StepUntil([&] { return Data(101).size() == periods + 1u && Data(102).size() == periods + 1u; }, 100,
                          2000));
    const int asked = Sim().Count("dss:piece") - asked0;
    EXPECT_EQ(servers->dss->Answers(200) - new0, 2 * periods) << "each piece once per talker";
    // Per talker and piece: the piece, and at most one "not yet" before and after it.
    EXPECT_LE(asked, 2 * periods * 3) << asked << " requests for " << periods << " pieces of two streams, "
                                      << servers->dss->Answers(304) << " answered 304";
    for (size_t i = 1; i < Data(101).size(); i++) EXPECT_EQ(Data(101)[i], P[i % P.size()]) << i;
    EXPECT_EQ(Sim().Count("hls:playlist"), 1);
    ZQCloudAPI::MediaDss_Stop(h);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
}

TEST_F(CloudDssTest, MediaServerRestartMidPlay) {
    const auto& P = servers->pieces;
    servers->dss->AddPiece("sn01", 0, P[0]);  // channel 0, main stream: files 0 and 1000
    servers->dss->AddPiece("sn01", 1000, P[0]);
    int h = StartPlayback();
    ASSERT_TRUE(Until([&] { return Data(101).size() == 1 && Data(102).size() == 1; }));

    // The media server goes down: connections cut, new ones refused.
    Sim().CloseListener("dss");
    ASSERT_TRUE(Pass(7500, 250));
    EXPECT_TRUE(XBASIC::IsValidHandle(h));
    EXPECT_EQ(Sim().OpenConnections("dss"), 0);

    // Back up on the same port with a new piece: the talkers reconnect and go on.
    ASSERT_EQ(Sim().ReopenListener("dss"), servers->media);
    servers->dss->AddPiece("sn01", 0, P[1]);
    servers->dss->AddPiece("sn01", 1000, P[1]);
    ASSERT_TRUE(StepUntil([&] { return Data(101).size() >= 2 && Data(102).size() >= 2; }, 100, 10000));
    EXPECT_EQ(Data(101).back(), P[1]);
    EXPECT_EQ(Data(102).back(), P[1]);
    EXPECT_EQ(sink->Of(20011).size(), 1u);
    EXPECT_EQ(sink->Of(20011)[0].param1, 0);
    ZQCloudAPI::MediaDss_Stop(h);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
}

TEST_F(CloudDssTest, StopWhileTheTalkersCannotConnect) {
    // The media server is down from the start: the talkers keep trying to connect.
    Sim().CloseListener("dss");
    int h = StartPlayback();
    ASSERT_TRUE(Until([&] { return TalkerOf(h, 0) != 0 && TalkerOf(h, 1) != 0; }));
    ASSERT_EQ(sink->Of(20011).size(), 1u);
    EXPECT_EQ(sink->Of(20011)[0].param1, 0) << "the playlist resolved; the media server is the talkers' business";
    const int t1 = TalkerOf(h, 0), t2 = TalkerOf(h, 1);
    ASSERT_TRUE(Pass(3500, 700));
    EXPECT_TRUE(XBASIC::IsValidHandle(t1));
    EXPECT_EQ(ZQCloudAPI::MediaDss_Stop(h), 0);
    ASSERT_TRUE(Until([&] { return !XBASIC::IsValidHandle(h); }));
    EXPECT_FALSE(XBASIC::IsValidHandle(t1));
    EXPECT_FALSE(XBASIC::IsValidHandle(t2));
    EXPECT_EQ(Sim().Count("hls:stop"), 1);
    EXPECT_EQ(Sim().Count("dss:piece"), 0);
    EXPECT_EQ(Sim().ReopenListener("dss"), servers->media);
}

TEST_F(CloudDssTest, PreOpenAsksTheFrontServerOnce) {
    ZQAccountAPI::SDevAuthCodeInfo codes{};
    std::snprintf(codes.dss, sizeof codes.dss, "dsscode1");
    ZQAccountAPI::IZQAccount::Instance()->SetDevAuthCodeInfo("sn01", codes);
    // Channel 0, sub stream: playlist "1"; the answer is not looked at.
    ZQCloudAPI::DSS_PreOpenHls("sn01", 0, 1);
    ASSERT_TRUE(Until([&] { return Sim().Count("hls:playlist") == 1; }));
    cloudsim::Request r = Sim().Last("hls:playlist");
    EXPECT_EQ(r.path, "/hls/dsscode1/sn01/" + std::string(GetClientUUID()) + "/1.m3u8");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(servers->hls));
    // The simulator counts a request before its handler has run; the name is noted by the handler
    // (and the list is shared with earlier tests).
    const size_t before = servers->dss->PlaylistNames().size();
    EXPECT_TRUE(Until([&] {
        auto names = servers->dss->PlaylistNames();
        return !names.empty() && names.back() == "1";
    })) << "names before: " << before;
    EXPECT_EQ(Sim().Count("hls:playlist"), 1);
}
