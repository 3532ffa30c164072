#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include "../frames/TempDir.h"
#include "SchedFixture.h"
#include "media/XStreamParser.h"
#include "media/CMediaFile.h"
#include "media/JpegFisheye.h"
#include "XsDeadline.h"

using namespace schedtest;
using namespace TESKSDK_LIB;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FRAME_INFO* Info(int sub, std::vector<uint8_t> body) {
    FRAME_INFO info;
    info.nType = EMFT_INFO;
    info.nSubType = sub;
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, body.data(), (int)body.size());
    f->AddRef();
    return f;
}

// Hands every queued frame out as the decoder driver would.
void HandOutAll(CDecoder* d) {
    int hand, snd;
    while (FRAME_INFO* f = d->GetFrame(hand, snd)) f->Release();
}

// Waits in real time (bounded, raised under sanitizers and in CI) for answers from the
// closing thread.
bool WaitUi(int id, int count) {
    return xs::WaitUntil([&] { return UiCount(id) >= count; }, std::chrono::seconds(2), std::chrono::milliseconds(5));
}

std::vector<std::vector<uint8_t>> FramesOf(const std::vector<uint8_t>& file) {
    XStreamParser p;
    p.PushData(file.data(), (int)file.size());
    std::vector<std::vector<uint8_t>> out;
    while (FRAME_INFO* f = p.GetNextFrameFlush()) {
        out.emplace_back(f->pFrame, f->pFrame + f->nFrameLength);
        f->Release();
    }
    return out;
}

} // namespace

TEST_F(Scheduler, RecordingStartsWithCurrentKeyFrame) {
    mediatest::TempDir tmp;
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* lens = Info(4, std::vector<uint8_t>(24, 3));
    FRAME_INFO* date = Info(6, {1, 2, 3, 4});
    FRAME_INFO* k = Video(true, 60);
    FRAME_INFO* p1 = Video(false, 30);
    FRAME_INFO* p2 = Video(false, 31);
    FRAME_INFO* p3 = Video(false, 32);
    for (FRAME_INFO* f : {lens, date, k, p1, p2}) d->InputFrame(f);
    HandOutAll(d);
    EXPECT_EQ(d->GopCount(), 3u);
    std::string first = tmp / "rec1.H264";
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, first.c_str(), 11);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiCount(EMSG_START_RECORD), 1);
    EXPECT_EQ(UiOf(EMSG_START_RECORD)[0].p1, 0);
    EXPECT_TRUE(d->Recording());
    d->InputFrame(p3);
    HandOutAll(d);
    // A second start closes the first file silently and answers only itself.
    std::string second = tmp / "rec2.H264";
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, second.c_str(), 12);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(UiCount(EMSG_START_RECORD), 2);
    Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 13);
    XBASIC::RunUntilIdle();
    ASSERT_TRUE(WaitUi(EMSG_STOP_RECORD, 1));
    EXPECT_FALSE(d->Recording());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(UiCount(EMSG_STOP_RECORD), 1) << "the silent close of the first file has no answer";
    {
        std::lock_guard<std::mutex> g(UiLock());
        for (const auto& s : UiSeen())
            if (s.id == EMSG_STOP_RECORD) {
                EXPECT_EQ(s.p1, 0);
                EXPECT_EQ(s.text, second);
                EXPECT_EQ(s.hUser, 13);
            }
    }
    auto f1 = FramesOf(ReadAll(first));
    ASSERT_EQ(f1.size(), 5u);  // lens info, K, P1, P2, then P3 while recording
    EXPECT_EQ(f1[0], std::vector<uint8_t>(lens->pFrame, lens->pFrame + lens->nFrameLength));
    EXPECT_EQ(f1[1], std::vector<uint8_t>(k->pFrame, k->pFrame + k->nFrameLength));
    EXPECT_EQ(f1[4], std::vector<uint8_t>(p3->pFrame, p3->pFrame + p3->nFrameLength));
    auto f2 = FramesOf(ReadAll(second));
    EXPECT_EQ(f2.size(), 5u) << "the second file starts again from the key frame";
    // A stop without a recording has no answer; an empty path is refused.
    Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 14);
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, "", 15);
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, "/proc/no/such/dir/x.H264", 16);
    // A folder that takes no new file refuses at the start, also for a file made only with
    // its first key frame: never success and then no picture.
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, "/proc/rec.mp4", 17);
    XBASIC::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(UiCount(EMSG_STOP_RECORD), 1);
    auto starts = UiOf(EMSG_START_RECORD);
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[2].p1, -99999);
    EXPECT_EQ(starts[3].p1, -99996) << "the file cannot be written";
    EXPECT_EQ(starts[4].p1, -99996) << "the file cannot be written";
    EXPECT_FALSE(d->Recording());
    for (FRAME_INFO* f : {lens, date, k, p1, p2, p3}) f->Release();
}

TEST_F(Scheduler, RecordingWithoutDateInfoStartsWithNextFrame) {
    mediatest::TempDir tmp;
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* k = Video(true, 60);
    FRAME_INFO* p = Video(false, 30);
    d->InputFrame(k);
    d->InputFrame(p);
    HandOutAll(d);
    std::string path = tmp / "rec.H264";
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
    XBASIC::RunUntilIdle();
    d->InputFrame(p);
    d->InputFrame(k);
    HandOutAll(d);
    XBASIC::DestroyObject(d->GetHandle());  // release closes the file
    dec = nullptr;
    std::vector<uint8_t> want(p->pFrame, p->pFrame + p->nFrameLength);
    want.insert(want.end(), k->pFrame, k->pFrame + k->nFrameLength);
    EXPECT_EQ(ReadAll(path), want);
    k->Release();
    p->Release();
}

// A raw recording (a fisheye camera's ".fvideo") stopped before its first key frame holds no
// picture: its stop is answered as a failure (-90001, as the MP4 writer answers a file without
// frames) and no file stays to be listed or opened. One that got a key frame is kept.
TEST_F(Scheduler, RawRecordingWithoutAKeyFrameIsNotKept) {
    mediatest::TempDir tmp;
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* lens = Info(4, std::vector<uint8_t>(24, 3));
    FRAME_INFO* k = Video(true, 60);
    FRAME_INFO* p = Video(false, 30);
    struct Case {
        const char* name;
        std::vector<FRAME_INFO*> frames;  // given while recording
        int stopResult;
    } cases[] = {
        {"lens record only", {lens}, -90001},
        {"lens record and pictures without a key frame", {lens, p, p}, -90001},
        {"a key frame", {lens, k, p}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp / ("rec" + std::to_string(n) + ".fvideo");
        Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, path.c_str(), 20 + n);
        XBASIC::RunUntilIdle();
        for (FRAME_INFO* f : c.frames) d->InputFrame(f);
        HandOutAll(d);
        Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 40 + n);
        XBASIC::RunUntilIdle();
        ++n;
        ASSERT_TRUE(WaitUi(EMSG_STOP_RECORD, n));
        const auto stops = UiOf(EMSG_STOP_RECORD);
        EXPECT_EQ(stops.back().p1, c.stopResult);
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st) == 0, c.stopResult == 0);
    }
    for (FRAME_INFO* f : {lens, k, p}) f->Release();
}

TEST_F(Scheduler, SnapshotBeforeFirstPictureIsRetriedThenRefused) {
    mediatest::TempDir tmp;
    Make(EDECODER_MODE_LIVE);
    Start();
    std::string path = tmp / "snap.jpg";
    Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, path.c_str(), 4);
    XBASIC::RunFor(2400);
    EXPECT_EQ(UiCount(EMSG_SNAP_IMAGE), 0);
    XBASIC::RunFor(300);
    ASSERT_EQ(UiCount(EMSG_SNAP_IMAGE), 1);
    EXPECT_EQ(UiOf(EMSG_SNAP_IMAGE)[0].p1, -99991);
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST_F(Scheduler, SnapshotsOfTheLastPicture) {
    mediatest::TempDir tmp;
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* k = Video(true);
    d->OnDecoded(PictureResult(k, 64, 32));
    Post(EMSG_DISPLAY_TICK);
    XBASIC::RunUntilIdle();
    std::string path = tmp / "shot.jpg";
    // Two snapshots named in the same second keep both pictures.
    Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
    Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, path.c_str(), 2);
    Post(EMSG_GET_THUMBNAIL, 0, 0, 0, nullptr, nullptr, (tmp / "thumb.jpg").c_str(), 3);
    Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, (tmp / "bad.png").c_str(), 4);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiCount(EMSG_SNAP_IMAGE), 3);
    std::vector<int> results;
    std::vector<std::string> names;
    for (const auto& s : UiSeen())
        if (s.id == EMSG_SNAP_IMAGE || s.id == EMSG_GET_THUMBNAIL) {
            results.push_back(s.p1);
            names.push_back(s.text);
        }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, -100000}));
    EXPECT_EQ(names[0], path);
    EXPECT_EQ(names[1], tmp / "shot_1.jpg");
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(::stat((tmp / "shot_1.jpg").c_str(), &st), 0);
    EXPECT_EQ(::stat((tmp / "thumb.jpg").c_str(), &st), 0);
    k->Release();
}

// A snapshot whose folder takes no file says so (not a bare failure): a folder that is gone,
// a file in the folder's place, and a read-only folder (for a user the permissions bind).
TEST_F(Scheduler, SnapshotIntoAFolderThatTakesNoFileSaysSo) {
    mediatest::TempDir tmp;
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* k = Video(true);
    d->OnDecoded(PictureResult(k, 64, 32));
    Post(EMSG_DISPLAY_TICK);
    XBASIC::RunUntilIdle();
    { std::ofstream(tmp / "plain") << "x"; }
    ::mkdir((tmp / "locked").c_str(), 0500);
    struct Case {
        const char* name;
        std::string path;
    };
    std::vector<Case> cases = {
        {"folder gone", tmp / "gone/shot.jpg"},
        {"a file in the folder's place", tmp / "plain/shot.jpg"},
        {"yuv picture, folder gone", tmp / "gone/shot.yuv"},
    };
    if (::geteuid() != 0) cases.push_back({"read-only folder", tmp / "locked/shot.jpg"});
    int seq = 1;
    for (const Case& c : cases) {
        Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, c.path.c_str(), seq);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(UiCount(EMSG_SNAP_IMAGE), seq) << c.name;
        EXPECT_EQ(UiOf(EMSG_SNAP_IMAGE)[seq++ - 1].p1, -99996) << c.name << ": the folder cannot be written";
        struct stat st;
        EXPECT_NE(::stat(c.path.c_str(), &st), 0) << c.name;
    }
    ::chmod((tmp / "locked").c_str(), 0700);
    k->Release();
}

// Fisheye snapshots: the lens record goes into the JPEG's APP15 section (under the name the
// picture was stored: a name without an ending gets ".jpg", a "." in a folder's name is no
// ending), or into the header of a "yuv" file for kinds 3 and 4; kind 5 "yuv" files carry none.
TEST_F(Scheduler, FisheyeSnapshotsCarryTheLensRecord) {
    mediatest::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "lens.d").c_str(), 0700), 0);
    enum Where { JPEG, HEADER, NONE };
    struct Case { int kind; const char* name; Where where; const char* stored; } cases[] = {
        {4, "f4.jpg", JPEG, "f4.jpg"},        {3, "f3.jpg", JPEG, "f3.jpg"},
        {5, "f5.jpg", JPEG, "f5.jpg"},        {4, "lens.d/shot", JPEG, "lens.d/shot.jpg"},
        {3, "lens.d/three", JPEG, "lens.d/three.jpg"},
        {4, "f4.yuv", HEADER, "f4.yuv"},      {3, "f3.fyuv", HEADER, "f3.fyuv"},
        {5, "f5.yuv", NONE, "f5.yuv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiSeen().clear();
        CDecoder* d = Make(EDECODER_MODE_LIVE);
        Start();
        std::vector<uint8_t> body(24);
        for (int i = 0; i < 24; i++) body[i] = (uint8_t)(i + 1);
        FRAME_INFO* lens = Info(c.kind, body);
        d->InputFrame(lens);
        FRAME_INFO* k = Video(true);
        d->OnDecoded(PictureResult(k, 32, 16));
        Post(EMSG_DISPLAY_TICK);
        std::string path = tmp / c.name;
        Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(UiOf(EMSG_SNAP_IMAGE).size(), 1u);
        EXPECT_EQ(UiOf(EMSG_SNAP_IMAGE)[0].p1, 0);
        const std::string stored = tmp / c.stored;
        std::vector<uint8_t> f = ReadAll(stored);
        ASSERT_GT(f.size(), 64u);
        if (c.where == JPEG) {
            EXPECT_EQ(f[2], 0xFF);
            EXPECT_EQ(f[3], 0xEF) << "APP15 right after SOI";
            FisheyeExifParams r{};
            r.kind = 255;
            ASSERT_EQ(jpghead_read_exif(stored.c_str(), &r), 0);
            EXPECT_EQ(r.kind, c.kind);
            if (c.kind == 4) {
                EXPECT_EQ(r.p1, 1);
                EXPECT_EQ(r.p2, 2);
                EXPECT_EQ(r.p4, 3 | (4 << 8));
            } else {
                EXPECT_EQ(r.p1, 0);
                EXPECT_EQ(r.p2, 1);
            }
        } else if (c.where == HEADER) {
            EXPECT_EQ(f[24], 32);
            EXPECT_TRUE(std::equal(lens->pFrame, lens->pFrame + 32, f.begin() + 25));
        } else {
            EXPECT_EQ(f[24], 0);
        }
        XBASIC::DestroyObject(d->GetHandle());
        dec = nullptr;
        lens->Release();
        k->Release();
    }
}
