// MP4 through the FFmpeg reader and the MP4 source: a recording of the simulated device's
// clip written by the MP4 writer comes back frame for frame as Annex B H.264.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Media.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "media/CConvertToJPEG.h"
#include "media/CFFMPEGFile.h"
#include "media/CFFMpegMp4.h"
#include "media/CFileObject.h"

using FILE_LIB::CFFMpegMp4;
namespace sm = simdevice::media;

namespace {
// Writes the clip as an MP4; returns the number of video frames written.
int MakeMp4(const std::string& path) {
    std::string err;
    auto clip = sm::GetClip(320, 240, 25, 25, 30, &err);
    EXPECT_TRUE(clip) << err;
    // EXPECT_TRUE does not leave the function, and ASSERT cannot be used where a value is
    // returned, so the 0 is what stops callers through their ASSERT_GT.
    if (!clip) return 0;
    std::string raw;
    // The time stamp has whole seconds only: at 25 fps, frames 0 to 24 carry 1715000000 and frames
    // 25 to 29 carry 1715000001.
    for (size_t i = 0; i < clip->frames.size(); ++i)
        sm::AppendVideoFrame(raw, *clip, clip->frames[i], 1715000000 + time_t(i / 25), -1, uint32_t(i));
    CFFMpegMp4 w(path.c_str());
    EXPECT_EQ(w.Open(), 0);
    w.Write(raw.data(), int(raw.size()));
    EXPECT_EQ(w.Close(), 0);
    return int(clip->frames.size());
}

// Takes both start code lengths, 00 00 01 and 00 00 00 01. The length test comes first, so the
// four byte reads stay inside the frame.
bool AnnexB(const FRAME_INFO* f) {
    return f->nFrameLength > 4 && f->pFrame[0] == 0 && f->pFrame[1] == 0 &&
           (f->pFrame[2] == 1 || (f->pFrame[2] == 0 && f->pFrame[3] == 1));
}

// Stands in for the player: the source posts to its handle, and it tallies what arrives by message
// id so that a test can compare the totals once the queue is idle.
class Counter : public XBASIC::CMSGObject {
public:
    Counter() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id == 4056) {
            auto* f = static_cast<FRAME_INFO*>(m->pObject);
            frames++;
            // A key frame without a start code still adds to frames but not to keys, so keys also
            // checks the payload format.
            if (f && f->IsKeyFrame() && AnnexB(f)) keys++;
        } else if (m->id == 4020) {
            asks++;
        } else if (m->id == 4019) {
            end = m->param1;
        } else if (m->id == 4049 || m->id == 4051) {
            answers.push_back({m->id, m->param1, m->seq});
        }
        return XBASIC::CMSGObject::OnMsg(m);
    }
    // end stays 1 until a 4019 message overwrites it, so 1 means "not ended yet" to the loop that
    // waits on it.
    int frames = 0, keys = 0, asks = 0, end = 1;
    struct Ans { int id, p1, seq; };
    std::vector<Ans> answers;
};
} // namespace

TEST(Mp4Source, FFmpegReaderGivesEveryFrameAsAnnexB) {
    std::string p = ::testing::TempDir() + "/mp4src_" + std::to_string(::getpid()) + "_a.mp4";
    int n = MakeMp4(p);
    ASSERT_GT(n, 0);
    CFFMPEGFile f(p.c_str());
    ASSERT_EQ(f.Open(), 0);
    EXPECT_EQ(f.GetWidth(), 320);
    EXPECT_EQ(f.GetFrameRate(), 25);
    int got = 0, keys = 0;
    while (FRAME_INFO* fr = f.NextVideoFrame()) {
        got++;
        keys += fr->IsKeyFrame();
        EXPECT_TRUE(AnnexB(fr));
    }
    EXPECT_EQ(got, n);
    EXPECT_GE(keys, 1);
    std::remove(p.c_str());
}

// FFmpeg describes what it opens and writes (its format dumps): that belongs with the
// library's output in its log, not on the program's standard error.
TEST(Mp4Source, FormatDumpsStayOffStandardError) {
    const std::string dir = ::testing::TempDir() + "/mp4src_" + std::to_string(::getpid());
    const std::string mp4 = dir + "_d.mp4", jpg = dir + "_d.jpg", err = dir + "_stderr.txt";
    ASSERT_GT(MakeMp4(mp4), 0);
    // One 64x48 I420 picture: 3072 luma bytes and two chroma planes of 768, 4608 in all, every
    // byte mid-grey.
    std::vector<unsigned char> i420(64 * 48 * 3 / 2, 128);
    std::fflush(stderr);
    // The swap is made on descriptor 2 itself, so it also catches what C code prints through
    // stderr; the duplicate is kept to put the real one back.
    const int saved = ::dup(2);
    const int to = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(to, 0);
    ::dup2(to, 2);
    ::close(to);
    int opened, converted;
    {
        // The inner block destroys the reader while descriptor 2 still points at the file, so
        // output from its destructor is captured too.
        CFFMPEGFile f(mp4.c_str());
        opened = f.Open();
        converted = CConvertToJPEG().Convert(i420.data(), 64, 48, jpg.c_str());
    }
    // Pushes buffered text into the capture file; after the next dup2 it would go to the real
    // standard error and escape the checks.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(converted, 0);
    std::stringstream said;
    // With an empty capture file this insertion sets failbit, but str() still returns an empty
    // string and both searches give npos, as wanted.
    said << std::ifstream(err).rdbuf();
    EXPECT_EQ(said.str().find("Input #0"), std::string::npos) << said.str();
    EXPECT_EQ(said.str().find("Output #0"), std::string::npos) << said.str();
    for (const std::string& f : {mp4, jpg, err}) std::remove(f.c_str());
}

TEST(Mp4Source, FourFramesPerPermissionThenEnd) {
    XBASIC::XManualClock clock;
    // The clock is a local object, so it is taken out again at the end of the test, after
    // XBasicUnInit.
    XBASIC::SetClock(&clock);
    XBASIC::XBasicInit(0);
    std::string p = ::testing::TempDir() + "/mp4src_" + std::to_string(::getpid()) + "_b.mp4";
    int n = MakeMp4(p);
    ASSERT_GT(n, 0);
    auto* parent = new Counter();
    int src = CFileObject::Create(parent->GetHandle(), p.c_str());
    XBASIC::PostNew(src, 4017, 0, 0, 0, nullptr, nullptr, 0, 0, parent->GetHandle());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(parent->frames, 4);
    EXPECT_EQ(parent->asks, 1);
    // Each 4020 lets the source send its next batch. Thirty frames at four a time take the first
    // batch and seven more, the last of two; the bound of 100 keeps a source that never ends from
    // hanging the test.
    for (int i = 0; i < 100 && parent->end == 1; ++i) {
        XBASIC::PostNew(src, 4020, 1, 0, 0, nullptr, nullptr, 0, 0, parent->GetHandle());
        XBASIC::RunUntilIdle();
    }
    EXPECT_EQ(parent->frames, n);
    EXPECT_GE(parent->keys, 1);
    EXPECT_EQ(parent->end, -99995);
    XBASIC::DestroyObject(src);
    XBASIC::DestroyObject(parent->GetHandle());
    XBASIC::RunUntilIdle();
    XBASIC::XBasicUnInit();
    XBASIC::SetClock(nullptr);
    std::remove(p.c_str());
}

// The MP4 source cannot seek; it says so to the asker, whose player would otherwise wait
// for ever with its decoder held still.
TEST(Mp4Source, SeeksAreAnsweredNotSupported) {
    XBASIC::XManualClock clock;
    XBASIC::SetClock(&clock);
    XBASIC::XBasicInit(0);
    std::string p = ::testing::TempDir() + "/mp4src_" + std::to_string(::getpid()) + "_c.mp4";
    ASSERT_GT(MakeMp4(p), 0);
    auto* parent = new Counter();
    auto* asker = new Counter();
    int src = CFileObject::Create(parent->GetHandle(), p.c_str());
    // Created for parent but started by asker: frames go to the former, while replies to requests
    // go to whoever sent them.
    XBASIC::PostNew(src, 4017, 0, 0, 0, nullptr, nullptr, 0, 0, asker->GetHandle());
    XBASIC::RunUntilIdle();
    const int frames = parent->frames;
    EXPECT_EQ(frames, 4);
    // Each request uses its own id as seq. Requests 4050 and 4054 are both answered with 4051, so
    // only the echoed seq tells the two replies apart.
    for (int id : {4048, 4050, 4054}) XBASIC::PostNew(src, id, 1, 0, 0, nullptr, nullptr, id, 0, asker->GetHandle());
    XBASIC::RunUntilIdle();
    // Must stop the test on a wrong count, since the loop below indexes three answers.
    ASSERT_EQ(asker->answers.size(), 3u);
    const int want[3][2] = {{4049, 4048}, {4051, 4050}, {4051, 4054}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asker->answers[i].id, want[i][0]);
        EXPECT_EQ(asker->answers[i].p1, -99994);
        EXPECT_EQ(asker->answers[i].seq, want[i][1]);
    }
    EXPECT_TRUE(parent->answers.empty());
    EXPECT_EQ(parent->frames, frames);  // nothing re-sent
    XBASIC::DestroyObject(src);
    XBASIC::DestroyObject(parent->GetHandle());
    XBASIC::DestroyObject(asker->GetHandle());
    XBASIC::RunUntilIdle();
    XBASIC::XBasicUnInit();
    XBASIC::SetClock(nullptr);
    std::remove(p.c_str());
}
