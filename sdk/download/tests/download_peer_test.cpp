// Downloads from the simulated device through the device manager's real sessions.
#include <gtest/gtest.h>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "download/CNetFileDownload.h"
#include "simdevice/SimDevice.h"
#include "VideoPackets.h"

using namespace devtest;
namespace fs = std::filesystem;

namespace {

SDK_SYSTEM_TIME SysTime(time_t t) {
    struct tm tm{};
    localtime_r(&t, &tm);
    return SDK_SYSTEM_TIME{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}


class DownloadPeer : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", "pw");
        dc->AddDevInfo(&r);
    }
    void TearDown() override {
        SessionTest::TearDown();
        device->Stop();
    }
    H264_DVR_FILE_DATA FileOf(const simdevice::Recording& rec) {
        H264_DVR_FILE_DATA f;
        std::memset(&f, 0, sizeof f);
        f.ch = 0;
        f.size = int((rec.bytes + 1023) / 1024);
        std::strncpy(f.sFileName, rec.fileName.c_str(), sizeof f.sFileName - 1);
        f.stBeginTime = SysTime(rec.begin);
        f.stEndTime = SysTime(rec.end);
        return f;
    }
    // Runs one download to its end; the 5117 result.
    Got Run(const std::string& target) {
        auto recs = device->Recordings();
        EXPECT_FALSE(recs.empty());
        H264_DVR_FILE_DATA f = FileOf(recs[0]);
        const int h = CNetFileDownload::CNetFileDownloadByDevId(88, id.c_str(), &f, target.c_str(), 4);
        EXPECT_GT(h, 0);
        XBASIC::PostNew(h, 5501, 0, 0, 0, nullptr, nullptr, 4, 88);
        EXPECT_TRUE(PumpUntil([&] { return !UI(5117).empty() || (UI(5116).size() > 0 && UI(5116)[0].param1 < 0); },
                              15000));
        // The data comes on its own link and may all be there before the command link's
        // start answer; the download then ends before that answer is handled.
        auto started = UI(5116);
        EXPECT_LE(started.size(), 1u);
        if (!started.empty()) {
            EXPECT_EQ(started[0].param1, 0) << started[0].str;
        }
        auto done = UI(5117);
        return done.empty() ? Got{} : done[0];
    }

    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
};

} // namespace

TEST_F(DownloadPeer, RecordFileIntoRawTargetIsTheDevicesBytes) {
    const std::string target = dir / "rec.h264";
    Got done = Run(target);
    EXPECT_EQ(done.param1, 1);
    EXPECT_EQ(done.str, target);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), device->Recordings()[0].bytes);
    auto progress = UI(5118);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().param2, int(device->Recordings()[0].bytes));
}

TEST_F(DownloadPeer, RecordFileIntoMp4HasEveryVideoFrame) {
    const std::string target = dir / "rec.mp4";
    Got done = Run(target);
    EXPECT_EQ(done.param1, 1);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
    EXPECT_EQ(VideoPackets(target), device->Recordings()[0].frames);
}

// A device whose links keep dropping: every connection closes at the request named, so the
// download session never gets the recording. However far it got, the download ends with an
// error code, leaves no file, and never reports success.
TEST_F(DownloadPeer, LinksThatKeepDroppingEndWithAnErrorAndNoFile) {
    struct Case {
        const char* name;
        int dropOn;  // request id whose packet closes the link
    };
    const Case cases[] = {{"login", 1000}, {"download start", 1420}, {"media link claim", 1424}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIRecorder::Get().Clear();
        device->UpdateBehaviour([&](simdevice::Behaviour& b) { b.dropOnMsgId = c.dropOn; });
        const std::string target = dir / ("drop" + std::to_string(n++) + ".h264");
        auto recs = device->Recordings();
        ASSERT_FALSE(recs.empty());
        H264_DVR_FILE_DATA f = FileOf(recs[0]);
        const int h = CNetFileDownload::CNetFileDownloadByDevId(88, id.c_str(), &f, target.c_str(), 4);
        ASSERT_GT(h, 0);
        XBASIC::PostNew(h, 5501, 0, 0, 0, nullptr, nullptr, 4, 88);
        auto failedStart = [&] {
            auto s = UI(5116);
            return !s.empty() && s.back().param1 < 0;
        };
        // The sockets work in real time, the retries and time-outs in virtual time: a second of
        // it at a time, up to two minutes (past the 60 s a silent transfer is given).
        auto ended = [&] { return (!UI(5117).empty() || failedStart()) && !XBASIC::IsValidHandle(h); };
        for (int s = 0; s < 120 && !PumpUntil(ended, 300); s++) XBASIC::RunFor(1000);
        ASSERT_TRUE(ended());
        for (const auto& done : UI(5117)) EXPECT_LT(done.param1, 0) << "an end without the recording is an error";
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".part")) << "nothing left behind";
        EXPECT_FALSE(XBASIC::IsValidHandle(h));
    }
}
