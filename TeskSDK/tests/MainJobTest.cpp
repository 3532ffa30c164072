// The main job through the C entry points against the simulated device on loopback (real
// runtime and sockets; a few seconds).
#include <gtest/gtest.h>
#include <cstdio>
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

} // namespace
