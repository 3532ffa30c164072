// Recording and snapshots onto a full disk (a tmpfs of a few pages): the answer is an error
// and no damaged file is left under the name asked for.
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include "SchedFixture.h"
#include "SmallDisk.h"
#include "XsRequire.h"
#include "media/CConvertToJPEG.h"
#include "media/CMediaFile.h"
#include "media/CSTDStream.h"
#include "media/JpegFisheye.h"
#include "XsDeadline.h"

using namespace schedtest;
using namespace TESKSDK_LIB;
using mediatest::SmallDisk;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Noise does not compress: its JPEG is far larger than the small disk.
std::vector<uint8_t> NoisePicture(int w, int h) {
    std::vector<uint8_t> p((size_t)w * h * 3 / 2);
    std::mt19937 rng(7);
    for (auto& b : p) b = (uint8_t)rng();
    return p;
}

// A key frame carrying its parameter sets, so that the MP4 writer goes on to make its file.
FRAME_INFO* H264Key(int sliceBytes = 2000) {
    std::vector<uint8_t> p = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x01, 0x40, 0x16, 0xE8, 0x40,
                              0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80, 0, 0, 0, 1, 0x65};
    p.resize(p.size() + (size_t)sliceBytes, 0x5A);
    FRAME_INFO info;
    info.nType = EMFT_VIDEO;
    info.nSubType = EMFS_KEY;
    info.nCodec = 2;
    info.nFrameRate = 25;
    info.nWidth = 320;
    info.nHeight = 176;
    info.nYear = 2024;
    info.nMonth = 3;
    info.nDay = 4;
    FRAME_INFO* f = CSTDStream::BuildFrame(&info, p.data(), (int)p.size());
    f->AddRef();
    return f;
}

} // namespace

// The MP4 writer on a disk that is full from the start: the header cannot be written, so no
// trailer may be (that crashed the program); the end says "no space" and leaves no file.
TEST(FullDisk, Mp4WriterWithoutRoomForItsHeaderEndsWithNoSpace) {
    SmallDisk disk(64 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    ASSERT_TRUE(disk.FillUp());
    for (const char* name : {"full.mp4", "full.mp4.part"}) {
        const std::string path = disk / name;
        FILE_LIB::CMediaFile* w = FILE_LIB::CMediaFile::Create(path.c_str(), "H264");
        ASSERT_EQ(w->OpenFile(path.c_str()), 0) << name;
        for (int i = 0; i < 6; i++) {
            FRAME_INFO* f = i % 3 == 0 ? H264Key() : Video(false, 1500);
            w->WriteFrame(f);
            f->Release();
        }
        EXPECT_EQ(FILE_LIB::CloseRecording(w), FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE) << name;
        EXPECT_TRUE(w->NoSpace()) << name;
        delete w;
        EXPECT_FALSE(fs::exists(path)) << name;
    }
}

TEST(FullDisk, RoomToStartNeedsAMegabyte) {
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    EXPECT_EQ(FILE_LIB::CheckRoomToStart(disk / "a.mp4"), 0);
    ASSERT_TRUE(disk.FillUp());
    EXPECT_EQ(FILE_LIB::CheckRoomToStart(disk / "a.mp4"), FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_EQ(FILE_LIB::CheckRoomToStart(disk / "no/such/folder/a.mp4"), 0) << "unknown counts as room";
}

TEST(FullDisk, SnapshotsAnswerAnErrorAndLeaveNoPicture) {
    SmallDisk disk(32 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    const auto pic = NoisePicture(640, 360);
    for (const char* name : {"shot.jpg", "shot.fyuv", "shot"}) {
        const std::string path = disk / name;
        EXPECT_NE(SaveYUVImage(path.c_str(), pic.data(), 640, 360, 0), 0) << name;
        EXPECT_FALSE(fs::exists(path)) << name;
        EXPECT_FALSE(fs::exists(path + ".jpg")) << name;
    }
    const std::string scaled = disk / "thumb.jpg";
    EXPECT_NE(CConvertToJPEG().Convert(pic.data(), 640, 360, scaled.c_str()), 0);
    EXPECT_FALSE(fs::exists(scaled));
}

// Adding the lens record rewrites the picture in place: on a full disk the picture stays as it was.
TEST(FullDisk, LensRecordRewriteKeepsThePicture) {
    SmallDisk disk(64 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    const std::string path = disk / "fish.jpg";
    std::vector<uint8_t> flat(160 * 96 * 3 / 2, 128);
    ASSERT_EQ(SaveYUVImage(path.c_str(), flat.data(), 160, 96, 0), 0);
    const auto before = ReadAll(path);
    ASSERT_GT(before.size(), 100u);
    ASSERT_TRUE(disk.FillUp());
    FisheyeInfo3 p{};
    p.p2 = 12;
    EXPECT_EQ(jpghead_write_exif_kind3(path.c_str(), path.c_str(), &p), -3);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// A recording that starts on a full disk is refused with the reason, whatever its format,
// and leaves no file.
TEST_F(Scheduler, RecordingStartOnAFullDiskAnswersNoSpace) {
    SmallDisk disk(64 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    ASSERT_TRUE(disk.FillUp());
    Make(EDECODER_MODE_LIVE);
    Start();
    int seq = 1;
    for (const char* name : {"rec.mp4", "rec.H264"}) {
        const std::string path = disk / name;
        Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, path.c_str(), seq++);
        XBASIC::RunUntilIdle();
        auto starts = UiOf(EMSG_START_RECORD);
        ASSERT_EQ(starts.size(), (size_t)seq - 1) << name;
        EXPECT_EQ(starts.back().p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE) << name;
        EXPECT_FALSE(fs::exists(path)) << name;
    }
    EXPECT_FALSE(dec->Recording());
}

// A snapshot on a full disk answers with the reason, and leaves no picture.
TEST_F(Scheduler, SnapshotOnAFullDiskAnswersNoSpace) {
    SmallDisk disk(64 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    ASSERT_TRUE(disk.FillUp());
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    FRAME_INFO* k = Video(true);
    d->OnDecoded(PictureResult(k, 64, 32));
    Post(EMSG_DISPLAY_TICK);
    XBASIC::RunUntilIdle();
    const std::string path = disk / "shot.jpg";
    Post(EMSG_SNAP_IMAGE, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiCount(EMSG_SNAP_IMAGE), 1);
    EXPECT_EQ(UiOf(EMSG_SNAP_IMAGE)[0].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_FALSE(fs::exists(path));
    k->Release();
}

// Bytes lost while recording: the full disk ends the recording by itself with an unasked stop
// answer that says "no space", and the stop asked for later gets the same answer; the file
// keeps a ".part" name (what was recorded is the user's).
TEST_F(Scheduler, RecordingOntoAFullDiskAnswersAnError) {
    // Room to start (a megabyte); then the disk fills up to its last 32 KB.
    SmallDisk disk(1200 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    const std::string path = disk / "rec.H264";
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiCount(EMSG_START_RECORD), 1);
    ASSERT_EQ(UiOf(EMSG_START_RECORD)[0].p1, 0);
    ASSERT_TRUE(disk.FillUp(32 * 1024));
    for (int i = 0; i < 40; i++) {
        FRAME_INFO* f = Video(i % 10 == 0, 4000);
        d->InputFrame(f);
        int hand, snd;
        while (FRAME_INFO* out = d->GetFrame(hand, snd)) out->Release();
        f->Release();
    }
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(d->Recording()) << "a full disk ends the recording";
    // The stop the user asks for afterwards is answered too, with the reason; once.
    Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 2);
    XBASIC::RunUntilIdle();
    Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 3);
    XBASIC::RunUntilIdle();
    xs::WaitUntil([] { return UiCount(EMSG_STOP_RECORD) >= 2; }, std::chrono::seconds(2), std::chrono::milliseconds(5));
    auto stops = UiOf(EMSG_STOP_RECORD);
    ASSERT_EQ(stops.size(), 2u);
    std::sort(stops.begin(), stops.end(), [](const Seen& a, const Seen& b) { return a.hUser < b.hUser; });
    EXPECT_EQ(stops[0].hUser, 1) << "the unasked answer goes to the one who started it";
    EXPECT_EQ(stops[0].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_EQ(stops[1].hUser, 2) << "the stop asked for is answered";
    EXPECT_EQ(stops[1].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_EQ(stops[1].text, path);
    EXPECT_EQ(stops[1].sender, parent->GetHandle());
    EXPECT_FALSE(fs::exists(path)) << "no damaged recording under its name";
    EXPECT_TRUE(fs::exists(path + ".part")) << "what was stored is kept";
}
