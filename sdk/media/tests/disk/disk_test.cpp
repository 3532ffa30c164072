// Recording and snapshots onto a full disk (a tmpfs of a few pages): the answer is an error
// and no damaged file is left under the name asked for.
#include <sys/stat.h>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include "SchedFixture.h"
#include "SmallDisk.h"
#include "XsRequire.h"
#include "media/CConvertToJPEG.h"
#include "media/JpegFisheye.h"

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

// Fills the disk with one file until a write fails.
void FillUp(const SmallDisk& disk) {
    FILE* f = std::fopen((disk / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

} // namespace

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
    FillUp(disk);
    FisheyeInfo3 p{};
    p.p2 = 12;
    EXPECT_EQ(jpghead_write_exif_kind3(path.c_str(), path.c_str(), &p), -3);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Bytes lost while recording: the stop answers -99996 and the file keeps a ".part" name.
TEST_F(Scheduler, RecordingOntoAFullDiskAnswersAnError) {
    SmallDisk disk(32 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    CDecoder* d = Make(EDECODER_MODE_LIVE);
    Start();
    const std::string path = disk / "rec.H264";
    Post(EMSG_START_RECORD, 0, 0, 0, nullptr, nullptr, path.c_str(), 1);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiCount(EMSG_START_RECORD), 1);
    ASSERT_EQ(UiOf(EMSG_START_RECORD)[0].p1, 0);
    for (int i = 0; i < 40; i++) {
        FRAME_INFO* f = Video(i % 10 == 0, 4000);
        d->InputFrame(f);
        int hand, snd;
        while (FRAME_INFO* out = d->GetFrame(hand, snd)) out->Release();
        f->Release();
    }
    Post(EMSG_STOP_RECORD, 0, 0, 0, nullptr, nullptr, nullptr, 2);
    XBASIC::RunUntilIdle();
    for (int i = 0; i < 400 && UiCount(EMSG_STOP_RECORD) < 1; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(UiCount(EMSG_STOP_RECORD), 1);
    EXPECT_EQ(UiOf(EMSG_STOP_RECORD)[0].p1, -99996);
    EXPECT_FALSE(fs::exists(path)) << "no damaged recording under its name";
    EXPECT_TRUE(fs::exists(path + ".part")) << "what was stored is kept";
}
