// Downloads cut short: what came before a cut never passes for the whole recording, and an
// end mark counts only for the one stream the file holds.
#include "DownloadFixture.h"
#include "VideoPackets.h"

namespace {

// 100 frames, a key frame every 50, as the simulated device records them.
const std::string& Recording100() {
    static const std::string out = [] {
        std::string err, s;
        auto clip = sm::GetClip(160, 96, 25, 50, 100, &err);
        EXPECT_TRUE(clip) << err;
        if (!clip) return s;
        int64_t phase = 0;
        for (size_t i = 0; i < clip->frames.size(); ++i) {
            sm::AppendVideoFrame(s, *clip, clip->frames[i], time_t(1715000000 + i / 25), -1, uint32_t(i));
            uint8_t alaw[sm::kAudioFrameBytes];
            sm::AlawTone(alaw, sizeof alaw, &phase);
            sm::AppendAudioFrame(s, alaw, sizeof alaw);
        }
        return s;
    }();
    return out;
}

constexpr int kPiece = 32768;  // the device's largest media body
constexpr int kChannelA = 0x10001, kChannelB = 0x20002;  // media channels, as senders

class DownloadCut : public Download {
protected:
    void From(int h, int channel, const void* p, size_t n, int end = 0) {
        auto* d = new XData(p, int(n), 1);
        XBASIC::PostNew(h, 11006, 0, 2, end, nullptr, d, 0, 0, channel);
        XBASIC::RunUntilIdle();
    }
    // The whole recording from one channel, the last piece with the end mark.
    void Whole(int h, int channel) {
        const std::string& s = Recording100();
        for (size_t a = 0; a < s.size(); a += kPiece) {
            const size_t n = std::min<size_t>(kPiece, s.size() - a);
            From(h, channel, s.data() + a, n, a + n == s.size() ? -1 : 0);
        }
    }
    void Closed(int h, int channel) {
        XBASIC::PostNew(h, 11026, 3, 2, 0, nullptr, nullptr, 0, 0, channel);
        XBASIC::RunUntilIdle();
    }
    int Start(const std::string& target) {
        auto rec = FileRecord(int((Recording100().size() + 1023) / 1024), "/idea0/x.h264");
        auto* d = new CNetFileDownload(55, session->GetHandle(), &rec, target.c_str(), 5);
        const int h = d->GetHandle();
        XBASIC::PostNew(h, 5501);
        XBASIC::RunUntilIdle();
        return h;
    }
    // Ended with the cut-short code, nothing under the final name and no part file left.
    void ExpectCutShort(int h, const std::string& target) {
        auto done = UiOf(5117);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].p1, -99988);
        XBASIC::RunUntilIdle();
        EXPECT_FALSE(XBASIC::IsValidHandle(h));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".part"));
    }
};

} // namespace

// The link is cut while the start's answer is on its way: the device had begun to send, the
// session answers the start as failed. A retry would append the recording to the pieces of
// the first start (the MP4 then starts at the second key frame: 51 of 100 pictures) and its
// end mark would pass that for the whole file.
TEST_F(DownloadCut, StartFailedAfterDataEndsInsteadOfRetrying) {
    struct Case {
        const char* name;
        size_t before;  // bytes of the first start that came
    };
    const Case cases[] = {{"a few bytes", 100}, {"one piece", kPiece}, {"two pieces", 2 * kPiece}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().clear();
        session->seen.clear();
        const std::string target = tmp / (std::string("r") + std::to_string(c.before) + ".mp4");
        const int h = Start(target);
        From(h, kChannelA, Recording100().data(), c.before);
        Answer(h, -99995, 0);
        ExpectCutShort(h, target);
        EXPECT_TRUE(UiOf(5116).empty());
        XBASIC::RunFor(4200);
        EXPECT_EQ(session->Of(4035).size(), 1u) << "no second start";
        // Whatever the device still sends for it finds no download.
        Whole(h, kChannelB);
        EXPECT_EQ(UiOf(5117).size(), 1u);
        EXPECT_FALSE(fs::exists(target));
    }
}

// Data that comes while a refused start waits for its retry is a stream the device runs
// anyway: the file could not hold one stream any more.
TEST_F(DownloadCut, DataWhileWaitingForTheRetryEndsTheDownload) {
    const std::string target = tmp / "w.mp4";
    const int h = Start(target);
    Answer(h, -99995, 0);
    From(h, kChannelA, Recording100().data(), kPiece);
    ExpectCutShort(h, target);
}

// A refused start without data is tried again as before, and the retry's stream is the file.
TEST_F(DownloadCut, RefusedStartWithoutDataStillRetries) {
    const std::string target = tmp / "ok.mp4";
    const int h = Start(target);
    Answer(h, -99995, 0);
    XBASIC::RunFor(4200);
    EXPECT_EQ(session->Of(4035).size(), 2u);
    Answer(h, 0, 3);
    Whole(h, kChannelA);
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, 1);
    EXPECT_EQ(VideoPackets(target), 100);
    EXPECT_FALSE(fs::exists(target + ".part"));
}

// The media link is lost in the middle of the transfer (11026 from its channel): the download
// ends with an error at once instead of waiting for an end mark that cannot come.
TEST_F(DownloadCut, LinkLostDuringTheTransferEndsWithAnError) {
    struct Case {
        const char* name;
        bool accepted;  // the start's answer came before the cut
        size_t before;  // bytes that came before the cut
    };
    const Case cases[] = {{"after pieces", true, 2 * kPiece},
                          {"pieces before the answer", false, kPiece},
                          {"accepted, nothing came yet", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().clear();
        const std::string target = tmp / (std::string("l") + std::to_string(c.before) + c.name[0] + ".h264");
        const int h = Start(target);
        if (c.accepted) Answer(h, 0, 3);
        if (c.before) From(h, kChannelA, Recording100().data(), c.before);
        Closed(h, kChannelA);
        ExpectCutShort(h, target);
    }
}

// The session ends its downloads (4019) when its link goes: before the device answered the
// start (a link that keeps dropping: nothing was ever asked of the device), before any data,
// or part-way. None of them is the recording: each ends with the cut-short code, never
// success with no file.
TEST_F(DownloadCut, SessionEndBeforeTheEndMarkIsAnError) {
    struct Case {
        const char* name;
        bool byTime;
        bool answered;  // the start's answer came
        int pieces;     // pieces that came before the end
    };
    const Case cases[] = {{"by file, no answer", false, false, 0},
                          {"by file, accepted, nothing came", false, true, 0},
                          {"by file, part-way", false, true, 2},
                          {"by time, no answer", true, false, 0},
                          {"by time, part-way", true, true, 2}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().clear();
        // Appended in turn: gcc 12 at -O3 misreads `"e" + std::string` as an overlapping copy.
        std::string name = "e";
        name += std::to_string(n++);
        name += c.byTime ? ".mp4" : ".h264";
        const std::string target = tmp / name;
        int h = 0;
        if (c.byTime) {
            auto f = Find();
            h = (new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle()))->GetHandle();
            XBASIC::PostNew(h, 5501);
            XBASIC::RunUntilIdle();
        } else {
            h = Start(target);
        }
        if (c.answered) Answer(h, 0, 3);
        for (int i = 0; i < c.pieces; i++) From(h, kChannelA, Recording100().data() + i * kPiece, kPiece);
        XBASIC::PostNew(h, 4019);
        XBASIC::RunUntilIdle();
        ExpectCutShort(h, target);
    }
}

// A close that says nothing of this transfer: the channel's close of the previous stream
// (before this start was answered or sent anything), or another channel's.
TEST_F(DownloadCut, CloseOfAnotherStreamIsNotACut) {
    const std::string target = tmp / "c.mp4";
    const int h = Start(target);
    Closed(h, kChannelB);  // the previous transfer's link closing late
    Answer(h, 0, 3);
    From(h, kChannelA, Recording100().data(), kPiece);
    Closed(h, kChannelB);
    EXPECT_TRUE(UiOf(5117).empty());
    const std::string& s = Recording100();
    for (size_t a = kPiece; a < s.size(); a += kPiece) {
        const size_t n = std::min<size_t>(kPiece, s.size() - a);
        From(h, kChannelA, s.data() + a, n, a + n == s.size() ? -1 : 0);
    }
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, 1);
    EXPECT_EQ(VideoPackets(target), 100);
}

// Pieces from a second channel (a stream meant for another download, or a stale one) never
// join the file, and their end mark is not this download's end.
TEST_F(DownloadCut, EndMarkOfAnotherChannelIsNotTheEnd) {
    const std::string target = tmp / "o.mp4";
    const int h = Start(target);
    Answer(h, 0, 3);
    const std::string& s = Recording100();
    From(h, kChannelA, s.data(), s.size() / 2);
    From(h, kChannelB, "", 0, -1);
    ExpectCutShort(h, target);
}

// The by-time download: the same rules; before, the mixed file got the final name.
TEST_F(DownloadCut, ByTimeStartFailedAfterDataOrLinkLostEndsWithAnError) {
    for (int lost = 0; lost < 2; ++lost) {
        SCOPED_TRACE(lost ? "link lost" : "start failed after data");
        Ui().clear();
        const std::string target = tmp / (std::string("t") + std::to_string(lost) + ".mp4");
        auto f = Find();
        auto* d = new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle());
        const int h = d->GetHandle();
        XBASIC::PostNew(h, 5501);
        XBASIC::RunUntilIdle();
        if (lost) Answer(h, 0, 4);
        From(h, kChannelA, Recording100().data(), kPiece);
        if (lost) Closed(h, kChannelA);
        else Answer(h, -99995, 0);
        XBASIC::RunFor(4200);
        if (!lost) Whole(h, kChannelB);
        ExpectCutShort(h, target);
    }
}

// A media link that dropped what it held after damaged bytes stays open and sends nothing
// more: the download ends with an error 60 s after the last piece (before, it waited for an
// end mark for ever). A slow transfer whose pieces keep coming, however far apart within that,
// is not cut.
TEST_F(DownloadCut, ATransferThatStopsReceivingEndsWithAnErrorAfterAMinute) {
    struct Case {
        const char* name;
        bool byTime;
        size_t pieces;  // pieces that came before the silence
    };
    const Case cases[] = {{"by file, after pieces", false, 2},
                          {"by file, accepted, nothing came", false, 0},
                          {"by time, after pieces", true, 2},
                          {"by time, accepted, nothing came", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui().clear();
        const std::string target = tmp / (std::string("s") + c.name[3] + std::to_string(c.pieces) + ".mp4");
        int h = 0;
        if (c.byTime) {
            auto f = Find();
            h = (new CNetFileDownloadByTime(55, "dev", &f, target.c_str(), 8, session->GetHandle()))->GetHandle();
            XBASIC::PostNew(h, 5501);
            XBASIC::RunUntilIdle();
        } else {
            h = Start(target);
        }
        Answer(h, 0, 3);
        const std::string& s = Recording100();
        // A slow start: the pieces 50 s apart are still one transfer.
        for (size_t i = 0; i < c.pieces; i++) {
            XBASIC::RunFor(50000);
            From(h, kChannelA, s.data() + i * kPiece, kPiece);
        }
        XBASIC::RunFor(55000);
        EXPECT_TRUE(UiOf(5117).empty()) << "cut before a minute of silence";
        XBASIC::RunFor(11000);
        ExpectCutShort(h, target);
    }
}

// A finished download leaves no check behind that could act on a later object.
TEST_F(DownloadCut, AFinishedDownloadIsNotCutAfterwards) {
    const std::string target = tmp / "f.mp4";
    const int h = Start(target);
    Answer(h, 0, 3);
    Whole(h, kChannelA);
    XBASIC::RunFor(70000);
    auto done = UiOf(5117);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].p1, 1);
    EXPECT_TRUE(fs::exists(target));
}
