// Cloud-media live view through the entry points the application uses: TESK_Init, a device of
// the manager, TESK_MediaStartRealPlay on the cloud road (status from a cloud side that says the
// device streams through the media server), the simulated cloud's media server handing out
// transport-stream pieces, and pictures to the receiver. The pieces' first packet ends in FF
// stuffing, so bytes 180-181 of every block say "no password".
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "ZQAccountAPI/CCloudDeviceSide.h"
#include "cloud/CCloudSettings.h"
#include "cloudsim/CloudSim.h"
#include "cloudsim/DssService.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "media/CDemuxer.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NetLogin.h"
#include "player/PlayerDefs.h"
#include "XsDeadline.h"

using namespace TESKSDK_LIB;

namespace {

cloudsim::CloudSim& LiveSim() {
    static cloudsim::CloudSim* sim = [] {
        auto* s = new cloudsim::CloudSim();
        if (s->Start() != 0) ADD_FAILURE() << "cloud simulator did not start";
        return s;
    }();
    return *sim;
}

struct Media {
    std::shared_ptr<cloudsim::DssService> dss;
    uint16_t hls = 0, media = 0;
    std::vector<std::string> pieces;
};

Media& Dss() {
    static Media m = [] {
        Media v;
        v.dss = std::make_shared<cloudsim::DssService>(LiveSim());
        LiveSim().AddService(v.dss);
        v.hls = LiveSim().AddListener("hls");
        v.media = LiveSim().AddListener("dss");
        v.dss->SetMediaServer("127.0.0.1", v.media);
        v.pieces = cloudsim::MakeTsPieces(8, 10);
        return v;
    }();
    return m;
}

// The cloud side of a device that streams through the media server: the status servers'
// answers without asking them.
class StreamsThroughCloud : public ZQAccountAPI::CCloudDeviceSide {
public:
    int GetStatusMask(const char*) override { return 0x08; }  // online through the media server
    int GetDSSStatus(const char*) override { return 1; }
    int GetDSSStreamLevel(const char*, int, int) override { return -1; }
    int GetDSSLevelStream(const char*, int, int) override { return 0; }
    int GetDSSChnState(const char*, int, int) override { return 1; }
    std::string GetAuthCode(const char*, int, bool) override { return code; }
    // The status queries the sessions make, recorded (nothing is asked of a server).
    int CheckDevStatus(const char* ids, int hTarget, int hUser, int timeoutMs, int seq, int kindMask) override {
        std::lock_guard<std::mutex> g(mu);
        queries.push_back({ids ? ids : "", hTarget, hUser, timeoutMs, seq, kindMask});
        return 0;
    }
    struct Query {
        std::string ids;
        int hTarget, hUser, timeoutMs, seq, kindMask;
    };
    std::vector<Query> Queries() {
        std::lock_guard<std::mutex> g(mu);
        return queries;
    }
    std::string code;
    std::mutex mu;
    std::vector<Query> queries;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        std::lock_guard<std::mutex> g(mu);
        if (m->id == EMSG_YUV_PICTURE) pictures++;
        if (m->id == EMSG_START_PLAY) started.push_back(m->param1);
        if (m->id == EMSG_PLAY_INFO) {
            playInfo.push_back(m->param1);
            if (m->param1 >= 0) {
                shownAt.push_back(m->param2);
                shownWhen.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
            }
        }
    }
    // The times the play reports gave (seconds since the epoch).
    std::vector<int> Shown() {
        std::lock_guard<std::mutex> g(mu);
        return shownAt;
    }
    int Pictures() {
        std::lock_guard<std::mutex> g(mu);
        return pictures;
    }
    bool Told(int code) {
        std::lock_guard<std::mutex> g(mu);
        for (int c : playInfo)
            if (c == code) return true;
        return false;
    }
    std::vector<int> Started() {
        std::lock_guard<std::mutex> g(mu);
        return started;
    }
    std::mutex mu;
    int pictures = 0;
    std::vector<int> started;
    std::vector<int64_t> shownWhen;  // the machine's clock at each play report (ms)
    std::vector<int> playInfo;
    std::vector<int> shownAt;
};

// Every block's header fields are in its first transport packet; the stream's producer puts
// the key's check sum there (byte 183 low half 0xE: present).
std::string WithKey(std::string piece, const std::string& key) {
    const uint16_t sum = CDemuxer::KeyCheckSum(key);
    piece[180] = (char)(sum & 0xFF);
    piece[181] = (char)(sum >> 8);
    piece[183] = (char)0xFE;
    return piece;
}

std::string HashOf(const char* password) {
    char h[9] = {0};
    MNetSDK::HashLoginPassword(h, password);
    return h;
}

}  // namespace

class CloudLiveTest : public ::testing::Test {
public:
    // The simulator's threads end with the suite (a thread still running at exit is a leak).
    static void TearDownTestSuite() { LiveSim().Stop(); }

protected:
    void SetUp() override {
        media = &Dss();
        ASSERT_EQ(media->pieces.size(), 8u) << "FFmpeg made no pieces";
        CCloudSettings& c = CCloudSettings::Instance();
        c.Set("Cloud.DssDomain", "127.0.0.1");
        c.Set("Port.DssHls", std::to_string(media->hls));
        CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
        CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        p2p.startPauseMs = 10;
        MNetSDK::SetP2PServerSettings(p2p);
        char t[] = "/tmp/cloudliveXXXXXX";
        dir = mkdtemp(t);
        SInitParam init;
        std::memset(&init, 0, sizeof(init));
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        receiver = TESK_RegisterReceiver(&recv);
        TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, dir.c_str());
        SetDeviceCloud(&cloud);
    }
    void TearDown() override {
        if (player > 0) TESK_MediaStop(player, 0);
        XMainLoop::RunPending();
        TESK_UnRegisterReceiver(receiver);
        TESK_UnInit(0);
        XMainLoop::RunPending();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A device of the manager with this login password, streaming these pieces.
    void Device(const std::string& serial, const char* password, const std::vector<std::string>& pieces) {
        cloud.code = "code-" + serial;
        media->dss->SetDevice(serial, cloud.code);
        for (const auto& p : pieces) media->dss->AddPiece(serial, 0, p);
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof(r));
        std::snprintf(r.Devmac, sizeof(r.Devmac), "%s", serial.c_str());
        std::snprintf(r.loginName, sizeof(r.loginName), "admin");
        std::snprintf(r.loginPsw, sizeof(r.loginPsw), "%s", password);
        CDataCenter::Instance()->AddDevInfo(&r);
    }
    // Runs the main loop until f holds (a generous deadline); the stream grows meanwhile, as a
    // live one does.
    template <class F>
    bool Until(F f, const std::string& serial, const std::vector<std::string>& more) {
        const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
        size_t next = 0;
        auto grown = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            if (f()) return true;
            if (std::chrono::steady_clock::now() - grown > std::chrono::milliseconds(300)) {
                media->dss->AddPiece(serial, 0, more[next++ % more.size()]);
                grown = std::chrono::steady_clock::now();
            }
            XMainLoop::WaitAndRun(20);
        }
        return f();
    }

    Media* media = nullptr;
    StreamsThroughCloud cloud;
    Receiver recv;
    int receiver = 0;
    int player = 0;
    std::string dir;
};

// The date the simulated cloud's playlists give (2024-05-06 07:08:09 UTC).
constexpr int kProgramDate = 1714979289;

TEST_F(CloudLiveTest, StreamKeyDecidesWhetherPicturesShow) {
    struct Case {
        const char* name;
        const char* password;  // the device's login password in the manager
        const char* streamKeyOf;  // the password whose key the stream carries; null: none (FF)
        bool pictures;
    } cases[] = {
        {"no password, stream without one", "", nullptr, true},
        {"password, stream with its key", "pw-1", "pw-1", true},
        {"no password, stream with another key", "", "other", false},
        {"password, stream with another key", "pw-1", "other", false},
        {"password, stream without one", "pw-1", nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string serial = "c0ffee00000000" + std::to_string(10 + n++);
        std::vector<std::string> pieces;
        for (const auto& p : media->pieces) pieces.push_back(c.streamKeyOf ? WithKey(p, HashOf(c.streamKeyOf)) : p);
        if (!c.streamKeyOf) {
            ASSERT_EQ((unsigned char)pieces[0][180], 0xFF);
            ASSERT_EQ((unsigned char)pieces[0][181], 0xFF);
        }
        media->dss->SetProgramDate(kProgramDate);
        Device(serial, c.password, {pieces[0], pieces[1]});
        {
            std::lock_guard<std::mutex> g(recv.mu);
            recv.pictures = 0;
            recv.playInfo.clear();
            recv.shownAt.clear();
        }
        player = TESK_MediaStartRealPlay(receiver, serial.c_str(), 0, 0, nullptr, 1);
        ASSERT_GT(player, 0);
        if (c.pictures) {
            EXPECT_TRUE(Until([&] { return recv.Pictures() >= 5; }, serial, pieces)) << recv.Pictures();
            EXPECT_FALSE(recv.Told(CDemuxer::ERR_PASSWORD));
            // The pieces carry no date: the pictures are dated from the playlist's.
            EXPECT_TRUE(Until([&] { return !recv.Shown().empty(); }, serial, pieces));
            for (int t : recv.Shown()) {
                EXPECT_GE(t, kProgramDate);
                EXPECT_LT(t, kProgramDate + 3600);
            }
        } else {
            EXPECT_TRUE(Until([&] { return recv.Told(CDemuxer::ERR_PASSWORD); }, serial, pieces));
            EXPECT_EQ(recv.Pictures(), 0);
        }
        TESK_MediaStop(player, 0);
        player = 0;
        XMainLoop::RunPending();
    }
}

// A cloud that dates nothing (its playlists carry no date, nor do the pieces): the pictures
// show the time they are played, never 1970. Then the device's key changes on the cloud, which
// answers 403 from then on: the player is told why the stream ended.
TEST_F(CloudLiveTest, UndatedStreamShowsThePlayingTimeUntilTheCloudRefusesIt) {
    media->dss->SetProgramDate(0);
    const std::string serial = "c0ffee0000000099";
    Device(serial, "", {media->pieces[0], media->pieces[1]});
    const int64_t started = (int64_t)time(nullptr);
    player = TESK_MediaStartRealPlay(receiver, serial.c_str(), 0, 0, nullptr, 1);
    ASSERT_GT(player, 0);
    ASSERT_TRUE(Until([&] { return !recv.Shown().empty(); }, serial, media->pieces));
    for (int t : recv.Shown()) {
        EXPECT_GE(t, started - 60) << "a picture dated before the play began";
        EXPECT_LE(t, (int64_t)time(nullptr) + 60);
    }
    media->dss->SetDevice(serial, "changed-on-the-cloud");
    EXPECT_TRUE(Until([&] { return recv.Told(EE_CLOUD_REFUSED); }, serial, media->pieces));
}

// The cloud refuses the very first playlist (the code the device list gave is not the one the
// cloud holds): the start result says the cloud refused, as a refusal while playing does, not
// a bare network code, and the device's cloud status is asked for again.
TEST_F(CloudLiveTest, FirstPlaylistRefusedSaysTheCloudRefused) {
    media->dss->SetProgramDate(0);
    const std::string serial = "c0ffee0000000098";
    Device(serial, "", {media->pieces[0]});
    media->dss->SetDevice(serial, "held-by-the-cloud");
    player = TESK_MediaStartRealPlay(receiver, serial.c_str(), 0, 0, nullptr, 1);
    ASSERT_GT(player, 0);
    ASSERT_TRUE(Until([&] { return !recv.Started().empty(); }, serial, media->pieces));
    EXPECT_EQ(recv.Started().front(), EE_CLOUD_REFUSED);
    EXPECT_EQ(recv.Pictures(), 0);
    // The failed start asks for the device's cloud status again (for its own id, nobody told).
    bool asked = false;
    for (const auto& q : cloud.Queries())
        asked |= q.ids == serial && q.hTarget == 0 && q.hUser == 0 && q.timeoutMs == 5000 && q.seq == 0 && q.kindMask == -1;
    EXPECT_TRUE(asked) << cloud.Queries().size() << " status queries";
}

// A live stream of 1-second pieces whose playlist and pieces carry no date, from a media server
// that answers as a production server does: the pictures' time is the machine's clock while
// they play (it ran half a minute ahead), and each piece is asked for about once.
// XS_CLOUD_LIVE_PIECES plays more of it (the check by hand plays 60).
TEST_F(CloudLiveTest, UndatedLiveStreamShowsTheMachinesClock) {
    const char* env = std::getenv("XS_CLOUD_LIVE_PIECES");
    const int pieces = env && std::atoi(env) > 0 ? std::atoi(env) : 4;
    media->dss->SetProgramDate(0);
    media->dss->SetTargetDuration(1);
    media->dss->SetServerStyle(true);
    const std::string serial = "c0ffee0000000097";
    Device(serial, "", {});
    media->dss->StartLive(serial, 0, 1000);
    const int asked0 = LiveSim().Count("dss:piece"), playlists0 = LiveSim().Count("hls:playlist");
    const int notModified0 = media->dss->Answers(304), pieces0 = media->dss->Answers(200);
    player = TESK_MediaStartRealPlay(receiver, serial.c_str(), 0, 0, nullptr, 1);
    ASSERT_GT(player, 0);
    // Played until the player has fetched that many pieces of the growing stream, each made a
    // second after the last: the live source sets the pace, the deadline only ends a stalled run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(pieces) + xs::Deadline(std::chrono::seconds(10));
    while (media->dss->Answers(200) - pieces0 < pieces && std::chrono::steady_clock::now() < end) XMainLoop::WaitAndRun(20);
    EXPECT_GE(media->dss->Answers(200) - pieces0, pieces) << "the player stopped fetching the live stream";
    // The pieces the live source made meanwhile (one a second): the measure of the requests.
    const int made = media->dss->Pieces(serial, 0);
    media->dss->StopLive();
    media->dss->SetTargetDuration(2);
    media->dss->SetServerStyle(false);
    const int asked = LiveSim().Count("dss:piece") - asked0;
    std::vector<int> shown;
    std::vector<int64_t> when;
    {
        std::lock_guard<std::mutex> g(recv.mu);
        shown = recv.shownAt;
        when = recv.shownWhen;
    }
    ASSERT_GE(shown.size(), 2u) << "no pictures played";
    // A report gives whole seconds: its middle is compared, half a second either way. A busy
    // machine's later pictures get the deadline scale.
    const int64_t slack = 2000 + 500 + (xs::DeadlineMs(1000) - 1000);
    int64_t worst = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        const int64_t off = (int64_t)shown[i] * 1000 + 500 - when[i];
        if (std::llabs(off) > std::llabs(worst)) worst = off;
        EXPECT_LE(std::llabs(off), slack) << "report " << i << " shows " << off << " ms off the machine's clock";
    }
    std::printf("cloud live, %d pieces made: %zu play reports, worst %+lld ms (+-500); %d piece requests (%d new pieces, %d not "
                "modified), %d playlists\n",
                made, shown.size(), (long long)worst, asked, media->dss->Answers(200) - pieces0,
                media->dss->Answers(304) - notModified0, LiveSim().Count("hls:playlist") - playlists0);
    // Two streams (the second never grows): at most a piece and two "not yet" answers for each
    // piece made (a second of the stream) each, where asking every 200 ms gave ten.
    EXPECT_LE(asked, 2 * 3 * (made + 2));
}
