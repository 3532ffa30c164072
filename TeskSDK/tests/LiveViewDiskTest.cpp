// The live-video program recording onto a disk that fills up while it records (a small tmpfs
// in a mount namespace of the test's own): it says why the recording ended, no space left,
// instead of waiting for a stop answer that never comes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "CaptureOutput.h"
#include "LiveView.h"
#include "SmallDisk.h"
#include "XsDeadline.h"
#include "XsRequire.h"
#include "netsdk/CNetServer.h"
#include "simdevice/SimDevice.h"

using mediatest::SmallDisk;

TEST(LiveViewDiskTest, RecordingOntoADiskThatFillsUpSaysNoSpaceLeft) {
    const char* names[] = {"rec.H264", "rec.mp4"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Room to start a recording (a megabyte), no more.
        SmallDisk disk(1200 * 1024);
        if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        simdevice::SimDevice dev(o);
        ASSERT_EQ(dev.Start(), 0);
        MNetSDK::SP2PServerSettings p2p;
        p2p.natEnabled = false;
        MNetSDK::SetP2PServerSettings(p2p);

        LiveViewOptions opt;
        opt.device.host = "127.0.0.1";
        opt.device.port = dev.Port();
        opt.device.password = "pw";
        opt.device.answerWaitSec = 10;
        opt.headless = true;
        opt.record = disk / name;
        opt.seconds = 3;
        // Once the recording's file is there, something else takes the rest of the disk.
        std::atomic<bool> filled{false}, done{false};
        std::thread filler([&] {
            struct stat st;
            const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(10));
            while (!done && std::chrono::steady_clock::now() < end) {
                if (::stat(opt.record.c_str(), &st) == 0) {
                    filled = disk.FillUp();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        int r = -1;
        const std::string out = CaptureOutput([&](FILE* f) { r = RunLiveView(opt, f); });
        done = true;
        filler.join();
        dev.Stop();
        ASSERT_TRUE(filled) << out;
        EXPECT_EQ(r, 1) << out;
        EXPECT_NE(out.find("recording: no space left on the disk (-99972)"), std::string::npos) << out;
        EXPECT_EQ(out.find("no stop answer"), std::string::npos) << out;
    }
}
