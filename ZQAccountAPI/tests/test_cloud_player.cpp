// A cloud recording played through the C API: the simulated cloud holds a day whose objects
// are the simulated device's stream; TESK_MediaPlayCloudRecord reads it with the recording
// source into a decoder and the cloud player, pictures to the receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <ctime>

#include "Media.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "ZQAccountAPI/CNetDirectory.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/IDecoder.h"
#include "cloud_wait.h"
#include "sim_env.h"

namespace {
const char* kDev = "1111222233334444";

time_t Midnight23() {
    struct tm t {};
    t.tm_year = 2017 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 23;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Two seconds of the device's stream from 09:00:00, kept as two one-second objects.
int StoreDay() {
    static int frames = [] {
        std::string err;
        auto clip = simdevice::media::GetClip(320, 176, 25, 25, 50, &err);
        EXPECT_TRUE(clip) << err;
        if (!clip) return 0;
        std::string parts[2];
        for (size_t i = 0; i < clip->frames.size(); i++)
            simdevice::media::AppendVideoFrame(parts[i / 25], *clip, clip->frames[i],
                                               Midnight23() + 9 * 3600 + (time_t)(i / 25), -1, (uint32_t)i);
        if (CCloudSettings::Instance().Get("Server.CSS_SERVER").empty())
            CCloudSettings::Instance().Set("Server.CSS_SERVER", "127.0.0.1:" + std::to_string(Sim().AddListener("css")));
        if (Sim().ObjectStorePort() == 0) Sim().AddListener("kss");
        cloudsim::StoredSegment s{"1", "09-00-00", "09-00-02", {{"09-00-00", parts[0]}, {"09-00-01", parts[1]}}};
        Sim().AddStoredSegment(kDev, "ch01mainNormal", "n", "2017-05-23", s);
        return (int)clip->frames.size();
    }();
    return frames;
}

struct Answer {
    int id, p1, p2, p3;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        answers.push_back({m->id, m->param1, m->param2, m->param3});
        if (m->id == 5524) pictures++;
    }
    const Answer* First(int id) const {
        for (const auto& a : answers)
            if (a.id == id) return &a;
        return nullptr;
    }
    std::vector<Answer> answers;
    int pictures = 0;
};
}  // namespace

class CloudPlayback : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        frames = StoreDay();
        Sim().EditAccount("alice@example.com", [](cloudsim::Account& a) { a.devices[1].codes["css"] = "css-code-0002"; });
        auto acc = ZQAccountAPI::IZQAccount::Instance();
        acc->ClearAuthCodes();
        acc->SetUserInfo("alice%40example.com", "secret-1", "u1", "127.0.0.1", Sim().HttpsPort());
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        SetDecDriverThreads(0);
        receiver = TESK_RegisterReceiver(&rx);
        // The play screen asks for the day's sections first.
        XBASIC::PostNew(CNetDirectory::Handle(), EMSG_CD_Media_TimeSect, 0, 0, (int)Midnight23(), kDev, nullptr, 1,
                        receiver);
        ASSERT_TRUE(Pump([&] { return rx.First(EMSG_CD_Media_TimeSect) != nullptr; }));
        rx.answers.clear();
    }
    void TearDown() override {
        if (player > 0) TESK_MediaStop(player, 0);
        cloudwait::Await([] { return CNetDirectory::RunningQueries() == 0; });
        XBASIC::RunUntilIdle();
        XMainLoop::RunPending();
        CNetDirectory::ReleaseInstance();
        TESK_UnRegisterReceiver(receiver);
        ReleaseDecDriver();
        SetDecDriverThreads(-1);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Virtual time for the runtime and the decoder, real time for the fetch threads.
    // A miss names the answers the receiver did get.
    template <class F>
    testing::AssertionResult Pump(F done, std::chrono::milliseconds budget = cloudwait::kExchange) {
        bool ok = xs::WaitUntil(done, budget, [] {
            while (RunDecDriverPass() > 0) XBASIC::RunUntilIdle();
            XBASIC::RunFor(20);
            XMainLoop::RunPending();
        });
        if (ok) return testing::AssertionSuccess();
        std::vector<int> ids;
        for (auto& a : rx.answers) ids.push_back(a.id);
        return testing::AssertionFailure() << "not reached " << xs::Within(budget) << "; answers seen: " << xs::Tally(ids)
                                           << "; pictures " << rx.pictures;
    }
    XBASIC::XManualClock clock{(uint64_t)(Midnight23() + 12 * 3600) * 1000};
    Receiver rx;
    int receiver = 0, player = 0, frames = 0;
};

TEST_F(CloudPlayback, DayPlaysThroughTheCApiWithItsTimes) {
    ASSERT_EQ(frames, 50);
    const int begin = (int)(Midnight23() + 9 * 3600);
    player = TESK_MediaPlayCloudRecord(receiver, kDev, 0, begin, nullptr, 4);
    ASSERT_GT(player, 0);
    ASSERT_TRUE(Pump([&] { return rx.First(5509) != nullptr; }));
    const Answer* open = rx.First(5501);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->p1, 0);
    EXPECT_EQ(open->p2, begin);
    // The time bar: from the open answer's begin; the source names no end, so the end is the
    // latest time played.
    const Answer* info = rx.First(5508);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->p1, begin);
    EXPECT_GE(info->p2, begin);
    int latest = 0, lastEnd = 0;
    for (const Answer& a : rx.answers) {
        if (a.id != 5508) continue;
        EXPECT_GE(a.p3, a.p2);
        latest = std::max(latest, a.p2);
        lastEnd = a.p3;
    }
    EXPECT_EQ(lastEnd, latest);
    EXPECT_GE(latest, begin + 1);
    EXPECT_EQ(rx.pictures, frames);
    EXPECT_EQ(rx.First(5509)->p1, 0);
    // A percent seek is not for cloud recordings: answered at once, then refused.
    XBASIC::PostNew(player, 4048, 50);
    auto refused = [&] {
        int n = 0;
        for (const auto& a : rx.answers) n += a.id == 5510 && a.p1 == -99994;
        return n;
    };
    EXPECT_TRUE(Pump([&] { return refused() > 0; }));
    EXPECT_EQ(refused(), 1);
}

TEST_F(CloudPlayback, AnotherDayIsRefused) {
    StoreDay();
    player = TESK_MediaPlayCloudRecord(receiver, kDev, 0, (int)(Midnight23() + 86400 + 9 * 3600), nullptr, 5);
    ASSERT_TRUE(Pump([&] { return rx.First(5501) != nullptr; }));
    EXPECT_EQ(rx.First(5501)->p1, -99997);
}
