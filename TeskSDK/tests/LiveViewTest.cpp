// The main job's live view end to end against the simulated device, off screen: status
// lines, a snapshot and a recording saved, a refused stream reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "CaptureOutput.h"
#include "LiveView.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"

namespace {

class LiveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        dev = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(dev->Start(), 0);
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        MNetSDK::SetP2PServerSettings(p2p);
        char t[] = "/tmp/liveviewXXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        dev->Stop();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Run(LiveViewOptions opt, int* result) {
        opt.device.host = "127.0.0.1";
        opt.device.port = dev->Port();
        opt.device.password = "pw";
        opt.device.answerWaitSec = 10;
        opt.headless = true;
        return CaptureOutput([&](FILE* f) { *result = RunLiveView(opt, f); });
    }
    static long long Size(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    }
    std::unique_ptr<simdevice::SimDevice> dev;
    std::string dir;
};

TEST_F(LiveViewTest, ShowsStatusLinesWithSizeRateAndBitRate) {
    LiveViewOptions o;
    o.seconds = 2;
    int r = -1;
    const std::string out = Run(o, &r);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("live video: first picture"), std::string::npos) << out;
    EXPECT_NE(out.find("320x176  25 fps  "), std::string::npos) << out;
    EXPECT_NE(out.find(" kbit/s  "), std::string::npos) << out;
}

TEST_F(LiveViewTest, SnapshotAndRecordingAreSavedWithoutADisplay) {
    LiveViewOptions o;
    o.snapshot = dir + "/shot.jpg";
    int r = -1;
    std::string out = Run(o, &r);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("snapshot saved: " + o.snapshot), std::string::npos) << out;
    EXPECT_GT(Size(o.snapshot), 100);

    LiveViewOptions rec;
    rec.record = dir + "/clip.mp4";
    rec.seconds = 3;
    out = Run(rec, &r);
    EXPECT_EQ(r, 0) << out;
    EXPECT_NE(out.find("recording saved: " + rec.record), std::string::npos) << out;
    EXPECT_GT(Size(rec.record), 1000);
}

TEST_F(LiveViewTest, ARefusedStreamIsReportedAsAnError) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.mediaStartRet = 106; });
    LiveViewOptions o;
    o.seconds = 1;
    int r = -1;
    const std::string out = Run(o, &r);
    EXPECT_EQ(r, 1);
    // Words and the number.
    EXPECT_NE(out.find("live video: wrong password (-11301)"), std::string::npos) << out;
}

TEST_F(LiveViewTest, FailuresArePrintedInWordsWithTheirNumber) {
    struct Case {
        const char* name;
        std::string password;
        bool nobodyListens;
        const char* want;
    };
    const Case cases[] = {
        {"wrong password", "bad", false, "wrong password (-11301)"},
        {"nothing listening", "pw", true, "cannot connect to the device (-11307)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveViewOptions o;
        o.seconds = 1;
        o.device.host = "127.0.0.1";
        o.device.port = dev->Port();
        if (c.nobodyListens) {
            dev->Stop();
            dev = std::make_unique<simdevice::SimDevice>();
        }
        o.device.password = c.password;
        o.device.answerWaitSec = 20;
        o.headless = true;
        int r = -1;
        const std::string out = CaptureOutput([&](FILE* f) { r = RunLiveView(o, f); });
        EXPECT_EQ(r, 1) << out;
        EXPECT_NE(out.find(c.want), std::string::npos) << out;
    }
}

} // namespace
