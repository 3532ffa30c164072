#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include "CloudBlocks.h"
#include "Media.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CDemuxer.h"
#include "XsDeadline.h"

using namespace cloudtest;

namespace {

// Receives what the demuxer posts.
class Target : public XBASIC::CMSGObject {
public:
    Target() : XBASIC::CMSGObject(XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 4106) {
            auto* arr = static_cast<XRefObjArray*>(m->pObject);
            for (int i = 0; i < arr->count; i++) {
                auto* f = static_cast<FRAME_INFO*>(arr->objs[i]);
                frames.push_back({std::vector<uint8_t>(f->pPayload, f->pPayload + f->nPayloadLength),
                                  f->IsKeyFrame()});
                widths.push_back(f->nWidth);
                times.push_back(f->nTimeStamp);
                rates.push_back(f->nFrameRate);
            }
        } else if (m->id == 4056) {
            auto* f = static_cast<FRAME_INFO*>(m->pObject);
            infos.push_back({(int)f->nSubType, (int)f->nFrameLength});
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::vector<Frame> frames;
    std::vector<int> widths, rates;
    std::vector<int64_t> times;
    std::vector<std::pair<int, int>> infos;
};

class Demuxer : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::XBasicInit(0);
        target = new Target();
        CDemuxer::SetStreamKeySource([this](const std::string&, int attempt) {
            return attempt == 0 ? storedKey : freshKey;
        });
        CDemuxer::SetEmptyPasswordKey("EMPTYKEY");
        std::string err;
        auto clip = simdevice::media::GetClip(320, 176, 25, 25, 50, &err);
        ASSERT_TRUE(clip) << err;
        for (const auto& f : clip->frames) frames.push_back({f.annexB, f.key});
        ts = MuxTs(frames, 320, 176, 25);
        ASSERT_GT(ts.size(), 188u * 10);
    }
    void TearDown() override {
        CDemuxer::SetStreamKeySource(nullptr);
        CDemuxer::SetEmptyPasswordKey("");
        XBASIC::XBasicUnInit();
    }
    // The runtime started again on a manual clock (null: the real one), with a new target.
    void UseClock(XBASIC::XManualClock* clock) {
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(clock);
        XBASIC::XBasicInit(0);
        if (!clock) target = new Target();
    }
    // Waits (real time, bounded) until the target holds n frames.
    void WaitFrames(size_t n) {
        xs::WaitUntil([&] { return target->frames.size() >= n; }, std::chrono::milliseconds(2500),
                      [] { XBASIC::RunUntilIdle(); }, std::chrono::milliseconds(5));
        XBASIC::RunUntilIdle();
    }
    Target* target = nullptr;
    std::vector<Frame> frames;
    std::string ts;
    std::string storedKey = "k3y-ABCD", freshKey = "k3y-ABCD";
};

int Push(CDemuxer& d, const std::vector<uint8_t>& b) {
    XData* x = new XData(b.data(), (int)b.size());
    x->AddRef();
    int r = d.PushData(x);
    x->Release();
    return r;
}

bool EndsWith(const std::vector<uint8_t>& a, const std::vector<uint8_t>& tail) {
    return a.size() >= tail.size() && std::equal(tail.begin(), tail.end(), a.end() - (long)tail.size());
}

} // namespace

TEST_F(Demuxer, BlocksBecomeTheFramesTheyHold) {
    // The header's date: 2024-05-06, and an hour, minute and second up to their limits 24, 60
    // and 60, which the local-time conversion carries into the next unit.
    struct Case { const char* name; bool scramble; bool password; int hour, minute, second; } cases[] = {
        {"plain", false, false, 7, 8, 9},
        {"scrambled with password", true, true, 7, 8, 9},
        {"hour 24, minute 60 and second 60", false, false, 24, 60, 60}};
    for (const auto& c : cases) {
        target->frames.clear();
        target->widths.clear();
        target->rates.clear();
        target->times.clear();
        // A stream without a password is taken from a device whose password is empty.
        storedKey = c.password ? "k3y-ABCD" : "EMPTYKEY";
        Header h;
        h.scramble = c.scramble;
        h.password = c.password;
        h.checkSum = CDemuxer::KeyCheckSum(storedKey);
        h.date = (24u << 26) | (5u << 22) | (6u << 17) | ((uint32_t)c.hour << 12) | ((uint32_t)c.minute << 6) |
                 (uint32_t)c.second;
        auto blocks = MakeBlocks(ts, h);
        {
            CDemuxer d(target->GetHandle());
            d.SetDevId("dev1");
            for (auto& b : blocks) EXPECT_EQ(Push(d, b), 0) << c.name;
            // The transport-stream reader holds the last packets until it knows they ended.
            WaitFrames(frames.size() - 2);
        }
        XBASIC::RunUntilIdle();
        ASSERT_GE(target->frames.size(), frames.size() - 2) << c.name;
        for (size_t i = 0; i < target->frames.size(); i++) {
            EXPECT_TRUE(EndsWith(target->frames[i].data, frames[i].data)) << c.name << " " << i;
            EXPECT_EQ(target->frames[i].key, frames[i].key) << c.name << " " << i;
            EXPECT_EQ(target->widths[i], 320);
            EXPECT_EQ(target->rates[i], 25);
        }
        // Times follow the header's date: key frames take it, P frames 40 ms apart.
        int64_t base = MediaFrame::LocalToMs(2024, 5, 6, c.hour, c.minute, c.second);
        EXPECT_EQ(target->times[0], base) << c.name;
        EXPECT_EQ(target->times[1], base + 40) << c.name;
    }
}

// A stream that carries no date and no frame rate (a cloud live stream): its pictures are
// timed from the wall clock at the first picture, or from a start date given, and go on by the
// stream's own timestamps (40 ms at 25 frames a second), not by a guessed rate of 3 a second
// that ran the clock half a minute ahead. Read all at once while the (manual) clock stands, a
// stream dated by the clock gets no picture more than half a second ahead of it.
TEST_F(Demuxer, UndatedStreamIsTimedByItsOwnTimestamps) {
    const uint64_t wall = 1800000000000ULL;
    XBASIC::XManualClock clock(wall);
    UseClock(&clock);
    struct Case {
        const char* name;
        int64_t start;  // 0: none given
    } cases[] = {{"dated by the clock", 0}, {"dated by its playlist, an hour back", (int64_t)wall - 3600000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = new Target();
        storedKey = "EMPTYKEY";
        Header h;
        h.rate = 0xFF;  // none in the header
        auto blocks = MakeBlocks(ts, h);
        {
            CDemuxer d(target->GetHandle());
            d.SetDevId("dev1");
            if (c.start) d.SetStartTime(c.start);
            for (auto& b : blocks) EXPECT_EQ(Push(d, b), 0);
            WaitFrames(frames.size() - 2);
        }
        XBASIC::RunUntilIdle();
        ASSERT_GE(target->times.size(), frames.size() - 2);
        const int64_t first = c.start ? c.start : (int64_t)wall;
        for (size_t i = 0; i < target->times.size(); i++) {
            const int64_t paced = 40 * (int64_t)i;
            EXPECT_EQ(target->times[i], first + (c.start ? paced : std::min<int64_t>(paced, 500))) << i;
            EXPECT_EQ(target->rates[i], 25) << i;
        }
        XBASIC::DestroyObject(target->GetHandle());
    }
    UseClock(nullptr);
}

// A stream dated by the wall clock goes back to the clock when its pictures are read more than
// 5 s from it (a lost minute, a pause, a clock set back): the first picture read after the
// (manual) clock jumped takes the clock's time and the next ones go on from it by their own
// timestamps. A jump within 5 s leaves the stream on its own pace.
TEST_F(Demuxer, UndatedStreamSnapsBackToTheClockWhenFarFromIt) {
    const uint64_t wall = 1800000000000ULL;
    XBASIC::XManualClock clock(wall);
    UseClock(&clock);
    struct Case {
        const char* name;
        int64_t jumpMs;
        bool wallOnly;  // only the wall clock jumps (set back), else both clocks move on
        bool snaps;
    } cases[] = {{"a lost minute", 60000, false, true},
                 {"twenty seconds", 20000, false, true},
                 {"the clock set back", -20000, true, true},
                 {"three seconds", 3000, false, false}};
    int64_t now = (int64_t)wall;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = new Target();
        storedKey = "EMPTYKEY";
        Header h;
        h.rate = 0xFF;  // no rate in the header, no date: timed from the clock
        auto blocks = MakeBlocks(ts, h);
        ASSERT_GE(blocks.size(), 4u);
        const int64_t before = now;
        size_t firstAfter = 0;
        {
            CDemuxer d(target->GetHandle());
            d.SetDevId("dev1");
            const size_t half = blocks.size() / 2;
            for (size_t i = 0; i < half; i++) EXPECT_EQ(Push(d, blocks[i]), 0);
            WaitFrames(3);
            // Pictures still being read may take either clock; none is timed between the two.
            firstAfter = target->times.size();
            if (c.wallOnly) clock.StepWall(c.jumpMs);
            else clock.Advance((uint64_t)c.jumpMs);
            now += c.jumpMs;
            for (size_t i = half; i < blocks.size(); i++) EXPECT_EQ(Push(d, blocks[i]), 0);
            WaitFrames(frames.size() - 2);
        }
        XBASIC::RunUntilIdle();
        const std::vector<int64_t>& t = target->times;
        ASSERT_GE(t.size(), frames.size() - 2);
        ASSERT_GE(firstAfter, 3u);
        // Before the jump: from the clock, 40 ms apart, never more than 0.5 s ahead of it.
        for (size_t i = 0; i < firstAfter; i++) EXPECT_EQ(t[i], before + std::min<int64_t>(40 * (int64_t)i, 500)) << i;
        if (c.snaps) {
            // The first picture timed by the new clock takes it; the rest go on from there.
            size_t snap = firstAfter;
            while (snap < t.size() && t[snap] == before + std::min<int64_t>(40 * (int64_t)snap, 500)) snap++;
            ASSERT_LT(snap, t.size()) << "no picture timed after the jump";
            for (size_t i = snap; i < t.size(); i++)
                EXPECT_EQ(t[i], now + std::min<int64_t>(40 * (int64_t)(i - snap), 500)) << i;
        } else {
            // Its own pace: no picture more than 40 ms after the last (held at 0.5 s ahead of the
            // old clock, then going on), none taken back to the new clock, and on past where the
            // old clock held it.
            for (size_t i = 1; i < t.size(); i++) {
                EXPECT_TRUE(t[i] - t[i - 1] >= 0 && t[i] - t[i - 1] <= 40) << i;
                EXPECT_NE(t[i], now) << i;
            }
            EXPECT_GT(t.back(), before + 500);
            EXPECT_LE(t.back(), now + 500);
        }
        XBASIC::DestroyObject(target->GetHandle());
    }
    UseClock(nullptr);
}

TEST_F(Demuxer, WrongKeyTwiceRefusesEveryLaterBlock) {
    Header h;
    h.password = true;
    h.checkSum = CDemuxer::KeyCheckSum("right-key");
    auto blocks = MakeBlocks(ts, h);
    storedKey = "stale";
    freshKey = "also-wrong";
    CDemuxer d(target->GetHandle());
    EXPECT_EQ(Push(d, blocks[0]), CDemuxer::ERR_PASSWORD);
    storedKey = freshKey = "right-key";
    for (size_t i = 1; i < blocks.size(); i++)
        EXPECT_EQ(Push(d, blocks[i]), CDemuxer::ERR_PASSWORD);
}

TEST_F(Demuxer, StreamWithoutPasswordNeedsTheEmptyPasswordKey) {
    Header h;  // bytes 180-181 stay FF
    auto blocks = MakeBlocks(ts, h);
    {
        storedKey = "EMPTYKEY";
        CDemuxer d(target->GetHandle());
        EXPECT_EQ(Push(d, blocks[0]), 0);
    }
    {
        storedKey = "other";
        freshKey = "other2";
        CDemuxer d(target->GetHandle());
        EXPECT_EQ(Push(d, blocks[0]), CDemuxer::ERR_PASSWORD);
        storedKey = "EMPTYKEY";
        EXPECT_EQ(Push(d, blocks[1]), CDemuxer::ERR_PASSWORD);
    }
}

TEST_F(Demuxer, ShortBlocksAndHeaderInfoRecords) {
    storedKey = "EMPTYKEY";
    CDemuxer d(target->GetHandle());
    std::vector<uint8_t> tiny(187, 0xFF), mid(500, 0xFF);
    EXPECT_EQ(Push(d, tiny), CDemuxer::ERR_SHORT);
    EXPECT_EQ(Push(d, mid), CDemuxer::ERR_SHORT);
    EXPECT_EQ(d.QueuedBytes(), 0);

    struct Case { int lenField; size_t recordBytes; bool posted; } cases[] = {
        {24, 24, true}, {176, 176, true}, {177, 176, false}, {179, 176, false}, {0, 0, false}};
    for (const auto& c : cases) {
        target->infos.clear();
        Header h;
        h.infoSub = 4;
        h.info.assign(c.recordBytes, 0x42);
        h.infoLenField = c.lenField;
        auto blocks = MakeBlocks(ts, h, 2);
        EXPECT_EQ(Push(d, blocks[0]), 0);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(target->infos.size(), c.posted ? 1u : 0u) << c.lenField;
        if (c.posted) {
            EXPECT_EQ(target->infos[0].first, 4);
            EXPECT_EQ(target->infos[0].second, c.lenField + 8);
        }
    }
}

TEST_F(Demuxer, TrailerAndUserDataRecordsAreTakenOut) {
    CDemuxer d(target->GetHandle());
    std::vector<uint8_t> pkt = {0, 0, 0, 1, 0x06, 0x05, 40};
    for (int i = 0; i < 16; i++) pkt.push_back((uint8_t)(0xA0 + i));
    std::vector<uint8_t> rec = {4, 0, 20, 0};
    for (int i = 0; i < 20; i++) rec.push_back((uint8_t)i);
    pkt.insert(pkt.end(), rec.begin(), rec.end());
    pkt.push_back(0x80);
    std::vector<uint8_t> slice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    pkt.insert(pkt.end(), slice.begin(), slice.end());
    const uint8_t trailer[14] = {0xE0, 0, 0, 0, 0x01, 0xCE, 0x8C, 0x4D, 0x9D, 0x10, 0x8E, 0x25, 0xE9, 0xFE};
    pkt.insert(pkt.end(), trailer, trailer + 14);
    int len = 0;
    const uint8_t* payload = d.TakeRecords(pkt.data(), (int)pkt.size(), &len);
    ASSERT_EQ(len, (int)slice.size());
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + len), slice);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(target->infos.size(), 1u);
    EXPECT_EQ(target->infos[0], std::make_pair(4, 28));

    // Without a usable SEI the whole packet is the payload.
    std::vector<uint8_t> plain = slice;
    payload = d.TakeRecords(plain.data(), (int)plain.size(), &len);
    EXPECT_EQ(payload, plain.data());
    EXPECT_EQ(len, (int)plain.size());
}

TEST(DemuxerKeys, CheckSumOfKeyText) {
    // 16-bit sum of the text zero-filled to 64 bytes, as little-endian words.
    EXPECT_EQ(CDemuxer::KeyCheckSum(""), 0);
    EXPECT_EQ(CDemuxer::KeyCheckSum("AB"), 0x4241);
    EXPECT_EQ(CDemuxer::KeyCheckSum("ABC"), (uint16_t)(0x4241 + 0x43));
    std::string longKey(100, '\x01');
    EXPECT_EQ(CDemuxer::KeyCheckSum(longKey), (uint16_t)(32 * 0x0101));
}
