// Record search through a session against the simulated device's calendar of recordings,
// which lists one file per answer so that the file list is paged.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "device/RecordSearch.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

class SessionSearchTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        o.recordings = 3;
        o.fileQueryPage = 1;
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SetConfigPath(dir.path);
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", "pw");
        dc->AddDevInfo(&r);
        h = dc->GetDevice(id.c_str());
        recs = device->Recordings();
        ASSERT_EQ(recs.size(), 3u);
    }
    void TearDown() override {
        SessionTest::TearDown();
        device->Stop();
    }
    H264_DVR_FINDINFO Day() const {
        H264_DVR_FINDINFO f{};
        RecordSearch::TimeToFindTime(recs[0].begin, &f.startTime);
        f.endTime = f.startTime;
        f.startTime.dwHour = f.startTime.dwMinute = f.startTime.dwSecond = 0;
        f.endTime.dwHour = 23;
        f.endTime.dwMinute = f.endTime.dwSecond = 59;
        return f;
    }
    // The minute map of the first recording's day, channel 1.
    SDevMinuteMapQuery DayMapQuery() const {
        SDevMinuteMapQuery q{};
        q.lowChannel = 1;
        const H264_DVR_FINDINFO day = Day();
        q.begin = SDK_SYSTEM_TIME{day.startTime.dwYear, day.startTime.dwMonth, day.startTime.dwDay, 0, 0, 0, 0, 0};
        q.end = SDK_SYSTEM_TIME{day.endTime.dwYear, day.endTime.dwMonth, day.endTime.dwDay, 0, 23, 59, 59, 0};
        return q;
    }
    // The map's half-byte of the first recording's starting minute, in a map answer.
    int FirstRecordingsMinute(const Got& a) const {
        SDVRTime6 b{};
        RecordSearch::TimeToFindTime(recs[0].begin, &b);
        const int minute = b.dwHour * 60 + b.dwMinute;
        const uint8_t cell = (uint8_t)a.data[8 + minute / 2];
        return minute % 2 ? (cell >> 4) : (cell & 0x0f);
    }
    void Find(const H264_DVR_FINDINFO& f, int maxCount, int seq) {
        auto* d = new XData(&f, sizeof f, 1);
        XBASIC::PostNew(h, 5101, 0, maxCount, 10000, "", d, seq, 41, -1, d->data);
    }

    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
    int h = 0;
    std::vector<simdevice::Recording> recs;
};

const H264_DVR_FILE_DATA* FilesOf(const Got& g) { return reinterpret_cast<const H264_DVR_FILE_DATA*>(g.data.data()); }

} // namespace

TEST_F(SessionSearchTest, FileListIsPagedUntilAnEmptyPage) {
    Find(Day(), 64, 7);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5101).empty(); }));
    const Got a = UI(5101)[0];
    EXPECT_EQ(a.param1, 3);
    EXPECT_EQ(a.seq, 7);
    EXPECT_EQ(a.hUser, 41);
    EXPECT_EQ(a.str, id);
    ASSERT_EQ(a.data.size(), 3 * sizeof(H264_DVR_FILE_DATA));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(FilesOf(a)[i].sFileName), recs[i].fileName);
        EXPECT_EQ(RecordSearch::SystemTimeToTime(FilesOf(a)[i].stEndTime), recs[i].end);
        EXPECT_EQ(FilesOf(a)[i].ch, 0);
    }
    // One page per file and the empty page that ends the search.
    EXPECT_EQ(device->Received(1440).size(), 4u);
}

TEST_F(SessionSearchTest, FileListStopsAtTheMaximumCount) {
    Find(Day(), 2, 8);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5101).empty(); }));
    EXPECT_EQ(UI(5101)[0].param1, 2);
    EXPECT_EQ(device->Received(1440).size(), 2u);
}

TEST_F(SessionSearchTest, FileListEndingAtTheSearchEndFinishes) {
    H264_DVR_FINDINFO f = Day();
    RecordSearch::TimeToFindTime(recs[0].end, &f.endTime);
    Find(f, 64, 9);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5101).empty(); }));
    EXPECT_EQ(UI(5101)[0].param1, 1);
    EXPECT_EQ(device->Received(1440).size(), 1u);
}

TEST_F(SessionSearchTest, BadSearchRecordsAreRefusedWithoutAsking) {
    H264_DVR_FINDINFO f = Day();
    f.endTime = f.startTime;
    // Log in first, so that the refusal is the record's and not the login's.
    Find(Day(), 64, 1);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5101).empty(); }));
    const size_t asked = device->Received(1440).size();
    UIRecorder::Get().Clear();
    Find(f, 64, 2);
    XBASIC::PostNew(h, 5102, 0, 0, 2000, "", nullptr, 3, 41, -1, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5101).empty() && !UI(5102).empty(); }));
    EXPECT_EQ(UI(5101)[0].param1, EE_PARAM);
    EXPECT_EQ(UI(5102)[0].param1, EE_PARAM);
    EXPECT_EQ(device->Received(1440).size(), asked);
}

TEST_F(SessionSearchTest, MinuteMapOfTheDay) {
    SDevMinuteMapQuery q = DayMapQuery();
    auto* d = new XData(&q, sizeof q, 1);
    XBASIC::PostNew(h, 5102, 0, 0, 2000, "", d, 5, 41, -1, d->data);
    ASSERT_TRUE(PumpUntil([&] { return !UI(5102).empty(); }));
    const Got a = UI(5102)[0];
    EXPECT_EQ(a.param1, 0);
    ASSERT_EQ(a.data.size(), kMinuteMapBlockSize);
    EXPECT_NE(FirstRecordingsMinute(a), 0);
    EXPECT_EQ(a.data[8], 0);  // midnight holds no recording
}

// An answer that holds no minute map fails with the bad-reply error: read as a map, it would
// be a day without recordings. The smallest answer that holds the first channel's block, the
// one a day search reads, is a map.
TEST_F(SessionSearchTest, MinuteMapAnswerWithoutAMapIsABadReply) {
    SDevMinuteMapQuery q = DayMapQuery();
    const struct {
        int bytes;
        int result;
    } cases[] = {{0, EE_BAD_REPLY},
                 {4, EE_BAD_REPLY},
                 {4 + (int)kMinuteMapChannelStride - 1, EE_BAD_REPLY},
                 {(int)kMinuteMapBlockSize + 1, EE_BAD_REPLY},
                 {4 + (int)kMinuteMapChannelStride, 0},
                 {(int)kMinuteMapBlockSize, 0}};
    int seq = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        device->UpdateBehaviour([&](simdevice::Behaviour& b) { b.minuteMapBytes = c.bytes; });
        UIRecorder::Get().Clear();
        auto* d = new XData(&q, sizeof q, 1);
        XBASIC::PostNew(h, 5102, 0, 0, 2000, "", d, ++seq, 41, -1, d->data);
        ASSERT_TRUE(PumpUntil([&] { return !UI(5102).empty(); }));
        const Got a = UI(5102)[0];
        EXPECT_EQ(a.param1, c.result);
        EXPECT_EQ(a.seq, seq);
        if (c.result == 0) {
            ASSERT_EQ(a.data.size(), kMinuteMapBlockSize);
            EXPECT_NE(FirstRecordingsMinute(a), 0);
        }
    }
}
