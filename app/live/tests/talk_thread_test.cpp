// The talk microphone's threads: buffers go out on the capture thread while the GUI thread
// renames the device and stops; run under ThreadSanitizer too.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Microphone.h"
#include "Recode.h"
#include "testing/CApiDouble.h"
#include "XsDeadline.h"

namespace {

struct FakeFactory {
    FakeFactory() { SetMicrophoneFactory([] { return std::make_unique<FakeMicrophone>(); }); }
    ~FakeFactory() { SetMicrophoneFactory(nullptr); }
};

TEST(TalkThreads, BuffersFollowTheDeviceAndStopMeansStopped) {
    FakeFactory fake;
    capidouble::Reset();
    {
        Recode r;
        EXPECT_TRUE(r.capturing());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(capidouble::Count("TESK_DevSendTalkData"), 0);  // no device yet
        for (int i = 0; i < 20; i++) {
            r.startRecode(QStringLiteral("DEV%1").arg(i % 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Some buffers went out: how many in a given time is up to the machine's load, so the
        // test waits for them (a generous deadline) instead of counting after a fixed sleep.
        const auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(20));
        while (capidouble::Count("TESK_DevSendTalkData") <= 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r.stopRecode();
        const int sent = capidouble::Count("TESK_DevSendTalkData");
        EXPECT_GT(sent, 3) << "buffers sent within " << xs::DeadlineMs(20000) / 1000 << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(capidouble::Count("TESK_DevSendTalkData"), sent);
        for (auto& c : capidouble::CallsNamed("TESK_DevSendTalkData")) {
            EXPECT_TRUE(c.arg(0) == "DEV0" || c.arg(0) == "DEV1") << c.arg(0);
            EXPECT_EQ(c.arg(2), "640");
        }
    }
    // Made and dropped at once, again and again: every thread ends with its recorder.
    for (int i = 0; i < 20; i++) {
        Recode r;
        r.startRecode(QStringLiteral("DEV0"));
    }
}

} // namespace
