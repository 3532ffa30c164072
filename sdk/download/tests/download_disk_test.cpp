// Downloads onto a full disk: a tmpfs of a few pages in the test's own mount namespace.
#include "DownloadFixture.h"
#include "SmallDisk.h"
#include "XsRequire.h"
#include "media/CMediaFile.h"

using mediatest::SmallDisk;

namespace {

struct DiskCase {
    const char* name;      // target file on the small disk
    bool byTime;
};

class DownloadDisk : public Download, public ::testing::WithParamInterface<DiskCase> {
protected:
    // A download of the case's kind into target, started (5501); its handle.
    int Start(const std::string& target) {
        g_watch = target;
        int h = 0;
        auto rec = FileRecord(1024, "/idea0/x.h264");
        auto f = Find();
        if (GetParam().byTime)
            h = (new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle()))->GetHandle();
        else
            h = (new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 8))->GetHandle();
        XBASIC::PostNew(h, 5501);
        XBASIC::RunUntilIdle();
        return h;
    }
};

} // namespace

// The writes fail part-way: the download ends at once with the writer's error (never the
// success code), tells the device to stop, removes its part file and puts nothing under the
// final name.
TEST_P(DownloadDisk, FullDiskEndsWithAnErrorAndNoFinalFile) {
    // Room to start (a megabyte); the disk fills up to its last 32 KB once the data flows.
    SmallDisk disk(1200 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    const std::string target = disk / GetParam().name;
    const int h = Start(target);
    Answer(h, 0, 4);
    ASSERT_TRUE(disk.FillUp(32 * 1024));
    // Far more than the disk holds, in device-sized pieces; the end mark on the last one.
    const std::string s = Recording(12);
    ASSERT_GT(s.size(), 4u * 32 * 1024);
    const size_t piece = 8 * 1024;
    for (size_t a = 0; a < s.size() && XBASIC::IsValidHandle(h); a += piece) {
        const size_t n = std::min(piece, s.size() - a);
        Data(h, s.data() + a, n, a + n >= s.size() ? -1 : 0);
    }
    XBASIC::RunUntilIdle();
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_FALSE(done[0].watchedFileThere);
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    EXPECT_FALSE(fs::exists(target)) << "no damaged file under the final name";
    EXPECT_FALSE(fs::exists(target + ".part")) << "nothing left on the full disk";
    EXPECT_EQ(session->Of(4036).size(), 1u) << "the device is told to stop";
}

// A download that starts on a full disk is refused with the reason before the device is
// asked, and leaves no file at all (the MP4 writer's header once crashed the program here).
TEST_P(DownloadDisk, StartOnAFullDiskAnswersNoSpace) {
    SmallDisk disk(64 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    ASSERT_TRUE(disk.FillUp());
    const std::string target = disk / GetParam().name;
    const int h = Start(target);
    auto started = UiOf(5116);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_TRUE(UiOf(5117).empty());
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
    EXPECT_TRUE(session->Of(4035).empty()) << "the device is not asked";
}

// The same start with room, up to the device's data on a disk that is full by then: the MP4
// header meets the full disk and the end says so, with no file under the final name.
TEST_P(DownloadDisk, DiskFullBeforeTheFirstDataEndsWithNoSpace) {
    SmallDisk disk(1200 * 1024);
    if (!disk.ok) XS_REQUIRE_PEER("a tmpfs in a mount namespace of the test's own (needs root)");
    const std::string target = disk / GetParam().name;
    const int h = Start(target);
    Answer(h, 0, 4);
    ASSERT_TRUE(disk.FillUp());
    const std::string s = Recording(3);
    const size_t piece = 8 * 1024;
    for (size_t a = 0; a < s.size() && XBASIC::IsValidHandle(h); a += piece) {
        const size_t n = std::min(piece, s.size() - a);
        Data(h, s.data() + a, n, a + n >= s.size() ? -1 : 0);
    }
    XBASIC::RunUntilIdle();
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, FILE_LIB::EMEDIA_FILE_ERR_NO_SPACE);
    EXPECT_FALSE(fs::exists(target)) << "no damaged file under the final name";
    EXPECT_FALSE(fs::exists(target + ".part"));
    EXPECT_FALSE(XBASIC::IsValidHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Targets, DownloadDisk,
                         ::testing::Values(DiskCase{"f.h264", false}, DiskCase{"f.mp4", false},
                                           DiskCase{"t.h264", true}, DiskCase{"t.mp4", true}),
                         [](const auto& i) { return std::string(i.param.byTime ? "ByTime" : "ByFile") +
                                                    (std::string(i.param.name).find("mp4") != std::string::npos ? "Mp4" : "Raw"); });
