// The main job through the C entry points against the simulated device on loopback (real
// runtime and sockets; a few seconds).
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "CaptureOutput.h"
#include "MainJob.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"

namespace {

std::string RunAgainst(simdevice::SimDevice& dev, const std::string& password, int* result) {
    MainJobOptions opt;
    opt.host = "127.0.0.1";
    opt.port = dev.Port();
    opt.password = password;
    opt.answerWaitSec = 10;
    opt.searchWaitSec = 1;
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false; // address login only: the P2P start stays off
    MNetSDK::SetP2PServerSettings(p2p);
    return CaptureOutput([&](FILE* f) { *result = RunMainJob(opt, f); });
}

TEST(MainJobTest, EveryStepIsAnsweredByTheSimulatedDevice) {
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    const std::string before = dev.GetConfig("General.General");
    int r = -1;
    const std::string out = RunAgainst(dev, "pw", &r);
    dev.Stop();
    EXPECT_NE(out.find("add device 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("local login: ok (1)"), std::string::npos) << out;
    EXPECT_NE(out.find("SystemInfo {"), std::string::npos) << out;
    EXPECT_NE(out.find("\"SerialNo\":\"0123456789abcdef\""), std::string::npos) << out;
    EXPECT_NE(out.find("PTZ move: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("PTZ stop: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("write General.General: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("record search:"), std::string::npos) << out;
    EXPECT_EQ(r, 0) << out;
    // The configuration was written back unchanged.
    EXPECT_EQ(dev.Received(1040).size(), 1u);
    EXPECT_EQ(dev.GetConfig("General.General").find("SimDevice") != std::string::npos,
              before.find("SimDevice") != std::string::npos);
}

TEST(MainJobTest, AWrongPasswordIsReportedAsAnErrorAnswer) {
    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    int r = -1;
    const std::string out = RunAgainst(dev, "wrong", &r);
    dev.Stop();
    EXPECT_NE(out.find("SystemInfo: wrong password (-11301)"), std::string::npos) << out;
    EXPECT_EQ(r, 1);
}

// The main job as a program: a snapshot run ends soon after its last line (no P2P start, no
// waits in shut-down). The bound is generous; bench/players prints the figure.
TEST(MainJobTest, ASnapshotRunEndsSoonAfterItsLastLine) {
    char dir[] = "/tmp/mainjob_exitXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string shot = std::string(dir) + "/shot.jpg";
    const std::string cmd = std::string(TESK_DEMO_BIN) + " --headless --snapshot " + shot + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char line[512];
    auto last = std::chrono::steady_clock::now();
    while (std::fgets(line, sizeof line, p)) {
        out += line;
        last = std::chrono::steady_clock::now();
    }
    const double tail = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
    const int status = pclose(p);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("snapshot saved: " + shot), std::string::npos) << out;
    EXPECT_LT(tail, 5.0) << out;
}

} // namespace
