// Local playback sources and media file readers, driven on the test thread in virtual time.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "media/CConvertToJPEG.h"
#include "media/CFFMPEGFile.h"
#include "media/CFileObject.h"
#include "media/CSTDStream.h"
#include "media/CYUVFileObject.h"

namespace {
// A message copied by value, with its text and bytes, so that the checks can run after the handler
// has returned.
struct Seen { int id, p1, p2, p3, sender; std::string text; std::vector<unsigned char> bytes; };

// Plays the part of the source's parent or of the player and keeps what it is sent in order of
// arrival. It sits on the run driver, so its handler runs on the test thread while the test runs
// the driver.
class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        // These are left out so that the tests can compare the exact list of ids.
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);  // runtime's own
        Seen s{m->id, m->param1, m->param2, m->param3, m->sender, m->str, {}};
        // For these two ids param1 is the byte count of pData. Elsewhere it has other meanings, so
        // nothing is copied.
        if (m->pData && m->param1 > 0 && (m->id == 4009 || m->id == 4056))
            s.bytes.assign((unsigned char*)m->pData, (unsigned char*)m->pData + m->param1);
        seen.push_back(s);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    // Attributes arrive by direct call and not as messages, so they have a list of their own and
    // do not show in seen.
    int SetIntAttr(int attr, int v) override { attrs.push_back({attr, v}); return 0; }
    std::vector<int> Ids() const { std::vector<int> v; for (auto& s : seen) v.push_back(s.id); return v; }
    int Count(int id) const { int n = 0; for (auto& s : seen) n += s.id == id; return n; }
    // Gives null when no such message came. The pointer leads into seen and is valid only until
    // the next message is recorded or the list is cleared.
    const Seen* Last(int id) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it) if (it->id == id) return &*it;
        return nullptr;
    }
    std::vector<Seen> seen;
    std::vector<std::pair<int, int>> attrs;
};

// Runs the runtime on a manual clock with one recorder as parent, which gets the data, and another
// as player, which asks and gets the answers. Each test creates its source in src, and the
// teardown destroys it.
class LocalSource : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is set before the runtime starts, so that no timer ever begins on real time.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        parent = new Recorder();
        player = new Recorder();
        // Process id and test name keep the directories of tests running side by side apart.
        dir = ::testing::TempDir() + "/local_src_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("mkdir -p '" + dir + "'").c_str());
    }
    void TearDown() override {
        // The order matters: the source goes first, the run lets what is still queued finish while
        // the runtime exists, and the clock is taken out last, because it is a member of this
        // fixture and about to end.
        if (src > 0) XBASIC::DestroyObject(src);
        XBASIC::RunUntilIdle();
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return p;
    }
    // Posts with the player as sender, so the answer goes there, and runs everything that is due
    // before returning. The caller can check the result at once, without time having moved on.
    void Ask(int id, int p1 = 0, int seq = 0) {
        XBASIC::PostNew(src, id, p1, 0, 0, nullptr, nullptr, seq, 0, player->GetHandle());
        XBASIC::RunUntilIdle();
    }
    XBASIC::XManualClock clock;
    Recorder* parent = nullptr;
    Recorder* player = nullptr;
    int src = 0;
    std::string dir;
};

// Gives the complete frame, header and payload, as it would stand in a file. The bytes are copied
// while the reference is held, since Release may free the frame they lie in.
std::vector<unsigned char> Frame(int type, int sub, int64_t ms, int payload, unsigned char fill) {
    FRAME_INFO info;
    info.nType = type;
    info.nSubType = sub;
    info.nCodec = type == EMFT_VIDEO ? EMC_H264 : 0;
    info.nFrameRate = 25;
    info.nWidth = 352;
    info.nHeight = 288;
    info.SetTime(ms);
    std::vector<unsigned char> pay((size_t)payload, fill);
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, pay.data(), payload);
    f->AddRef();
    std::vector<unsigned char> out(f->pFrame, f->pFrame + f->nFrameLength);
    f->Release();
    return out;
}
// A date-time info frame: its payload is the packed local time.
std::vector<unsigned char> TimeInfo(int64_t ms) {
    // SetTime splits the milliseconds into calendar fields, which are then packed into one 32-bit
    // word.
    FRAME_INFO t;
    t.SetTime(ms);
    uint32_t w = MediaFrame::PackDate(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    FRAME_INFO info;
    info.nType = EMFT_INFO;
    info.nSubType = EMIS_TIME;
    // The word is stored low byte first, whatever the byte order of the machine.
    unsigned char pay[4] = {(unsigned char)w, (unsigned char)(w >> 8), (unsigned char)(w >> 16), (unsigned char)(w >> 24)};
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, pay, 4);
    f->AddRef();
    std::vector<unsigned char> out(f->pFrame, f->pFrame + f->nFrameLength);
    f->Release();
    return out;
}
} // namespace

TEST_F(LocalSource, RawFileGoesInChunksWithPermissionWindow) {
    std::string p = Write("clip.H264", std::vector<unsigned char>(50000, 0x11));
    src = CFileObject::Create(parent->GetHandle(), p.c_str());
    Ask(4017);
    ASSERT_TRUE(player->Last(4017));
    EXPECT_EQ(player->Last(4017)->p1, 0);
    EXPECT_NE(player->Last(4017)->text.find("length=50000;"), std::string::npos);
    // Two chunks of 20480 bytes go out unasked, then the source asks with 4020 whether it may go
    // on. The remaining 50000 - 40960 = 9040 bytes wait for the answer.
    EXPECT_EQ(parent->Ids(), (std::vector<int>{4009, 4009, 4020}));
    EXPECT_EQ(parent->seen[0].p1, 20480);
    EXPECT_EQ(parent->seen[1].p1, 20480);
    EXPECT_EQ(parent->seen[2].sender, src);
    parent->seen.clear();
    // The parent answers with the same id, and param1 of 1 means yes. The rest of the file
    // follows, and then the end is reported by 4019, with a 4021 before and after it.
    XBASIC::PostNew(src, 4020, 1, 0, 0, nullptr, nullptr, 0, 0, parent->GetHandle());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Ids(), (std::vector<int>{4009, 4021, 4019, 4021}));
    EXPECT_EQ(parent->seen[0].p1, 9040);
    EXPECT_EQ(parent->seen[1].p1, -99995);
    Ask(4018, 0, 7);
    EXPECT_EQ(player->Last(4018)->p1, 0);
}

TEST_F(LocalSource, NotYetAsksAgainAfterHalfASecond) {
    std::string p = Write("clip.bin", std::vector<unsigned char>(50000, 1));
    src = CFileObject::Create(parent->GetHandle(), p.c_str());
    Ask(4017);
    // A param1 of 0 means not yet. The source must neither send more nor repeat the question at
    // once.
    XBASIC::PostNew(src, 4020, 0, 0, 0, nullptr, nullptr, 0, 0, parent->GetHandle());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->Count(4020), 1);
    // The runtime looks at its one-shot timers every 11 ms.
    XBASIC::RunFor(480);
    EXPECT_EQ(parent->Count(4020), 1);
    // Now 520 ms have passed: 500 for the wait and room for one 11 ms step of the timer check. The
    // question is repeated, but without permission the chunk count stays at two.
    XBASIC::RunFor(40);
    EXPECT_EQ(parent->Count(4020), 2);
    EXPECT_EQ(parent->Count(4009), 2);
}

TEST_F(LocalSource, UnopenableFileAnswersErrorOnly) {
    src = CFileObject::Create(parent->GetHandle(), (dir + "/none.H264").c_str());
    Ask(4017);
    EXPECT_EQ(player->Last(4017)->p1, -99997);
    // The failure goes to the player alone. The parent gets no data, no end and no question.
    EXPECT_TRUE(parent->seen.empty());
}

TEST_F(LocalSource, PercentSeekMovesByLength) {
    std::string p = dir + "/big.H264";
    {
        FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_TRUE(f);
        // Sets the length to 100 MiB without writing any data, which is enough because only
        // positions are checked.
        ASSERT_EQ(::ftruncate(fileno(f), 104857600), 0);
        std::fclose(f);
    }
    // Created directly and not through Create, because the test needs the object's own type to ask
    // for its position.
    auto* o = new CFileObject(parent->GetHandle(), p.c_str());
    src = o->GetHandle();
    Ask(4017);
    // A seek to 100 percent is answered but does not move the source, unlike the one to 50
    // percent.
    Ask(4048, 100);
    EXPECT_EQ(player->Count(4049), 1);
    EXPECT_EQ(o->Position(), 40960);  // not moved: still the first window
    Ask(4048, 50);
    EXPECT_EQ(player->Count(4049), 2);
    EXPECT_EQ(player->Last(4049)->p1, 0);
    // Half of 104857600 is 52428800, and the source has already read one window of two chunks on
    // from there.
    EXPECT_EQ(o->Position(), 52428800 + 40960);
    // The decoder is cleared at once (attribute 100), before the first chunk from there.
    EXPECT_EQ(parent->attrs, (std::vector<std::pair<int, int>>{{100, 0}, {100, 0}}));
}

// Seeks by byte (4047) and by percent without an answer (5510): a place past the end reads
// the end (4019); a percent whose place lies before the start moves nothing.
TEST_F(LocalSource, PositionSeeksWithoutAnswer) {
    const std::string p = Write("seek.H264", std::vector<unsigned char>(100000, 0x11));
    // After a seek the position stands one window past the target: byte 1000 gives 41960, and 50
    // percent of 100000 gives 90960. For -1 percent it stays at the 40960 reached by opening. The
    // pos of -1 in the end cases is not compared.
    struct Case { const char* name; int id, p1; int64_t pos; bool end; } cases[] = {
        {"byte 1000", 4047, 1000, 1000 + 40960, false},
        {"byte past the end", 4047, 100010, -1, true},
        {"50 percent", 5510, 50, 50000 + 40960, false},
        {"150 percent", 5510, 150, -1, true},
        {"-1 percent", 5510, -1, 40960, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh source, so it starts from the first window and not from where the
        // case before left off.
        if (src > 0) XBASIC::DestroyObject(src);
        auto* o = new CFileObject(parent->GetHandle(), p.c_str());
        src = o->GetHandle();
        Ask(4017);
        ASSERT_EQ(o->Position(), 40960);
        parent->seen.clear();
        Ask(c.id, c.p1);
        EXPECT_EQ(parent->Count(4019), c.end ? 1 : 0);
        if (!c.end) EXPECT_EQ(o->Position(), c.pos);
        EXPECT_EQ(player->Count(4049), 0);
    }
}

TEST_F(LocalSource, TimeSeekAtFileTimesGoesToStart) {
    std::vector<unsigned char> file;
    int64_t t0 = 1700000000000;
    // Ten key frames one second apart. The last is only nine seconds after the first, yet the file
    // counts as ten seconds long.
    for (int s = 0; s < 10; ++s) {
        auto k = Frame(EMFT_VIDEO, EMFS_KEY, t0 + s * 1000, 9000, (unsigned char)s);
        file.insert(file.end(), k.begin(), k.end());
    }
    std::string p = Write("t.H264", file);
    auto* o = new CFileObject(parent->GetHandle(), p.c_str());
    src = o->GetHandle();
    Ask(4017);
    // Without date-time info frames there is no index, so a time is turned into a place by its
    // share of the file's length.
    ASSERT_FALSE(o->IsH264Plus());
    EXPECT_EQ(o->FileTimes(), 10);
    EXPECT_NE(player->Last(4017)->text.find("TotalTimes=10"), std::string::npos);
    // Second 10 equals the file's length in seconds and is taken as the start, not as the end.
    Ask(4050, 10, 3);
    EXPECT_EQ(player->Last(4051)->p1, 0);
    EXPECT_EQ(o->Position(), 40960);  // from byte 0, one window read on
    // Second 5 of 10 lands at half the file's bytes, whether or not a frame begins there.
    Ask(4050, 5, 4);
    EXPECT_EQ(o->Position(), (int64_t)file.size() * 5 / 10 + 40960);
}

TEST_F(LocalSource, FlaggedPFrameSeekSendsEarlierKeyAlone) {
    std::vector<unsigned char> file;
    // Start of each frame in the file: 0 and 3 are date-time infos, 1 is the key frame, 2, 4 and 5
    // are P frames.
    std::vector<size_t> at;
    int64_t t0 = 1700000000000;
    auto add = [&](const std::vector<unsigned char>& f) { at.push_back(file.size()); file.insert(file.end(), f.begin(), f.end()); };
    add(TimeInfo(t0));
    add(Frame(EMFT_VIDEO, EMFS_KEY, t0, 500, 0xAA));          // 1: key, second 0
    add(Frame(EMFT_VIDEO, EMFS_P, t0 + 1000, 200, 0xB1));      // 2: P, second 1
    add(TimeInfo(t0 + 2000));
    add(Frame(EMFT_VIDEO, EMFS_P, t0 + 2000, 200, 0xB2));      // 4: flagged P, second 2
    add(Frame(EMFT_VIDEO, EMFS_P, t0 + 3000, 200, 0xB3));
    std::string p = Write("plus.H264", file);
    auto* o = new CFileObject(parent->GetHandle(), p.c_str());
    src = o->GetHandle();
    ASSERT_TRUE(o->IsH264Plus());
    Ask(4017);
    // Only the four video frames are indexed, not the two info frames.
    ASSERT_EQ(o->FrameIndex().size(), 4u);
    parent->seen.clear();
    // Second 2 falls on frame 4, a P frame that directly follows a date-time info. It cannot be
    // decoded without a key frame, so the source first sends the one from second 0.
    Ask(4050, 2, 9);
    EXPECT_EQ(player->Last(4051)->p1, 0);
    ASSERT_GE(parent->Count(4009), 2);
    std::vector<const Seen*> chunks;
    for (auto& s : parent->seen) if (s.id == 4009) chunks.push_back(&s);
    // The first chunk is the key frame and nothing after it: the P frame of second 1 is skipped,
    // and the next chunk starts at frame 4 and runs to the end.
    std::vector<unsigned char> key(file.begin() + (long)at[1], file.begin() + (long)at[2]);
    EXPECT_EQ(chunks[0]->bytes, key);
    std::vector<unsigned char> rest(file.begin() + (long)at[4], file.end());
    EXPECT_EQ(chunks[1]->bytes, rest);
}

TEST_F(LocalSource, DateTimeFileWithoutVideoFailsOpenAndTimeSeek) {
    // The leading date-time info makes this an indexed file, but audio alone leaves the index
    // without a frame to seek to.
    std::vector<unsigned char> file = TimeInfo(1700000000000);
    auto audio = Frame(EMFT_AUDIO, 0, 0, 320, 3);
    file.insert(file.end(), audio.begin(), audio.end());
    std::string p = Write("novideo.H264", file);
    auto* o = new CFileObject(parent->GetHandle(), p.c_str());
    src = o->GetHandle();
    ASSERT_TRUE(o->IsH264Plus());
    Ask(4017);
    EXPECT_EQ(player->Last(4017)->p1, 0);  // the index result: no video frame
    EXPECT_EQ(parent->Count(4009), 0);     // and no reading
    Ask(4050, 1, 5);
    EXPECT_EQ(player->Last(4051)->p1, -100000);
}

TEST_F(LocalSource, OnePictureYuvFileRedrawsEveryHalfSecond) {
    // A 4:2:0 picture takes one and a half bytes per pixel, here 345,600.
    std::vector<unsigned char> pic((size_t)640 * 360 * 3 / 2, 0x40);
    std::string p = dir + "/one.fyuv";
    ASSERT_EQ(WriteYuvPictureFile(p.c_str(), pic.data(), 640, 360, 1700000000, nullptr, 0), 0);
    src = CFileObject::Create(parent->GetHandle(), p.c_str());
    Ask(4017, 0, 12);
    EXPECT_NE(player->Last(4017)->text.find("TotalTimes=1"), std::string::npos);
    ASSERT_TRUE(parent->Last(4056));
    // The JPEG test expects the same bytes although it asks with sequence 0, so the 12 in them
    // does not come from the sequence number used here.
    EXPECT_EQ(parent->Last(4056)->bytes, (std::vector<unsigned char>{0, 0, 1, 0xF9, 3, 0, 4, 0, 12, 0, 0, 0}));
    EXPECT_EQ(parent->Count(4099), 1);
    EXPECT_EQ(parent->Last(4099)->p2, 640);
    EXPECT_EQ(parent->Last(4099)->p3, 360);
    XBASIC::RunFor(1000);
    // One picture at opening and two redraws within the second.
    EXPECT_EQ(parent->Count(4099), 3);
    Ask(4018);
    XBASIC::RunFor(1000);
    // After 4018 the redraw timer must be stopped, so another second brings no picture.
    EXPECT_EQ(parent->Count(4099), 3);
}

TEST_F(LocalSource, JpegWithoutFisheyeParamsPostsDefaultInfo) {
    std::vector<unsigned char> pic((size_t)64 * 48 * 3 / 2, 0x80);
    std::string p = dir + "/pic.jpg";
    ASSERT_EQ(EncodeJPEG(p.c_str(), pic.data(), 64, 48), 0);
    src = CFileObject::Create(parent->GetHandle(), p.c_str());
    Ask(4017);
    EXPECT_EQ(player->Last(4017)->p1, 0);
    ASSERT_TRUE(parent->Last(4056));
    EXPECT_EQ(parent->Last(4056)->bytes, (std::vector<unsigned char>{0, 0, 1, 0xF9, 3, 0, 4, 0, 12, 0, 0, 0}));
    XBASIC::RunFor(1100);
    // The JPEG is redrawn more slowly than the YUV picture: two pictures by 1100 ms, where that
    // one had three by 1000.
    EXPECT_EQ(parent->Count(4099), 2);
    EXPECT_EQ(parent->Last(4099)->p2, 64);
}

TEST_F(LocalSource, NamesChooseTheSource) {
    // Upper-case ".MP4" is a raw stream: it reads as chunks, not through the MP4 reader.
    std::string p = Write("clip.MP4", std::vector<unsigned char>(100, 2));
    src = CFileObject::Create(parent->GetHandle(), p.c_str());
    Ask(4017);
    // All 100 bytes fit into a single chunk, and the source does not mind that they are no video.
    EXPECT_EQ(parent->Count(4009), 1);
    XBASIC::DestroyObject(src);
    std::string q = Write("clip.mp4", std::vector<unsigned char>(100, 2));
    src = CFileObject::Create(parent->GetHandle(), q.c_str());
    Ask(4017);
    // The same bytes under the lower-case name go to the MP4 reader, which finds no media in them,
    // so opening fails.
    EXPECT_LT(player->Last(4017)->p1, 0);
}

TEST(FFmpegFile, JpegHasOneVideoStreamNoAudioRate25) {
    std::string p = ::testing::TempDir() + "/ffile_" + std::to_string(::getpid()) + ".jpg";
    std::vector<unsigned char> pic((size_t)64 * 48 * 3 / 2, 0x80);
    ASSERT_EQ(EncodeJPEG(p.c_str(), pic.data(), 64, 48), 0);
    CFFMPEGFile f(p.c_str());
    ASSERT_EQ(f.Open(), 0);
    EXPECT_GE(f.VideoIndex(), 0);
    EXPECT_EQ(f.AudioIndex(), -1);
    EXPECT_EQ(f.GetFrameRate(), 25);
    EXPECT_EQ(f.GetWidth(), 64);
    // With no audio stream, asking for audio gives null at once and does no harm.
    EXPECT_EQ(f.NextAudioFrame(), nullptr);
    f.Close();
    // Close also clears the stream's properties, so the width of 64 is gone.
    EXPECT_EQ(f.GetWidth(), 0);
    EXPECT_EQ(CFFMPEGFile("/nonexistent/x.mp4").Open(), -99997);
    std::remove(p.c_str());
}

TEST(FFmpegFile, SubtitlePacketGivesNoFrameAlthoughDataRemains) {
    std::string p = ::testing::TempDir() + "/ffile_" + std::to_string(::getpid()) + ".srt";
    std::ofstream(p) << "1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n"
                        "2\n00:00:01,000 --> 00:00:02,000\nsecond\n\n";
    CFFMPEGFile f(p.c_str());
    ASSERT_EQ(f.Open(), 0);
    EXPECT_GE(f.SubtitleIndex(), 0);
    EXPECT_EQ(f.VideoIndex(), -1);
    // This call uses up the first cue's packet and has no frame to give for it. Null therefore
    // does not mean the end of the file, and a caller that stops at it would miss what follows.
    EXPECT_EQ(f.NextFrame(), nullptr);
    EXPECT_NE(f.ReadPacket(), nullptr);  // the second cue is still there
    EXPECT_EQ(f.NextVideoFrame(), nullptr);
    std::remove(p.c_str());
}
