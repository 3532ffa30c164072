// Record downloads against a scripted device session, in virtual time on the test thread:
// the fixture and stream helpers the download suites share.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Media.h"
#include "TempDir.h"
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XValues.h"
#include "download/CNetFileDownload.h"
#include "download/CNetFileDownloadByTime.h"
#include "media/FrameInfo.h"

namespace fs = std::filesystem;
namespace sm = simdevice::media;
using mediatest::TempDir;

namespace {

// One message as the UI hook or the fake session noted it. Both draw order from g_order, so a test
// can tell which of two messages came first, even across the two lists.
struct Seen {
    long order;
    int id, p1, p2, p3, sender, seq;
    std::string text;
    std::vector<uint8_t> record;
    bool watchedFileThere = false;  // at the time the result was sent
};

// Not reset between tests, so only comparisons of order mean anything, not its absolute values.
long g_order = 0;
// A file whose presence each UI result notes (the final name of a download).
std::string g_watch;
std::vector<Seen>& Ui() {
    static std::vector<Seen> v;
    return v;
}
// Copies the fields while the message is at hand. The watched file is looked up at this moment,
// which shows whether it already had its final name when the result went out.
void UiHook(int, XMSG* m) {
    Ui().push_back({++g_order, m->id, m->param1, m->param2, m->param3, m->sender, m->seq, m->str, {},
                    !g_watch.empty() && fs::exists(g_watch)});
}
std::vector<Seen> UiOf(int id) {
    std::vector<Seen> out;
    for (auto& s : Ui())
        if (s.id == id) out.push_back(s);
    return out;
}

// The device session as the downloads see it: records what it is asked.
class FakeSession : public XBASIC::CMSGObject {
public:
    FakeSession() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    // Only records the request and never answers it; a test plays the device's part through Answer
    // and Data.
    int OnMsg(XMSG* m) override {
        Seen s{++g_order, m->id, m->param1, m->param2, m->param3, m->sender, m->seq, m->str, {}, false};
        if (auto* d = dynamic_cast<XData*>(m->pObject)) s.record.assign(d->data, d->data + d->len);
        seen.push_back(s);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::vector<Seen> Of(int id) const {
        std::vector<Seen> out;
        for (auto& s : seen)
            if (s.id == id) out.push_back(s);
        return out;
    }
    std::vector<Seen> seen;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock is set before the runtime starts and taken away after it has shut down,
        // so no timer in between depends on real time.
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        Ui().clear();
        g_watch.clear();
        XBASIC::SetUIResultHook(UiHook);
        session = new FakeSession();
    }
    void TearDown() override {
        // Lets pending work, such as asynchronous destruction, finish while the session still
        // exists.
        XBASIC::RunUntilIdle();
        XBASIC::DestroyObject(session->GetHandle());
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    // Sends EMSG_START_ANSWER as the session would: a negative result is a refusal, and downloadId
    // is what a later stop message refers to.
    void Answer(int h, int result, int downloadId, const char* text = "") {
        XBASIC::PostNew(h, 4022, result, downloadId, 0, text, nullptr, 9, 0, session->GetHandle());
        XBASIC::RunUntilIdle();
    }
    // Sends one piece of media data. The default kind is DATA_KIND_DOWNLOAD, other kinds are
    // ignored by the by-time download, and end = -1 is the end mark.
    void Data(int h, const void* p, size_t n, int end = 0, int kind = 2) {
        auto* d = new XData(p, int(n), 1);
        XBASIC::PostNew(h, 11006, 0, kind, end, nullptr, d, 0, 0, -1);
        XBASIC::RunUntilIdle();
    }
    static H264_DVR_FILE_DATA FileRecord(int sizeKb, const char* name) {
        H264_DVR_FILE_DATA r;
        std::memset(&r, 0, sizeof r);
        r.ch = 1;
        r.size = sizeKb;
        // The record was zeroed and one byte is held back, so even a name that is cut off stays
        // terminated.
        std::strncpy(r.sFileName, name, sizeof r.sFileName - 1);
        r.stBeginTime = {2024, 5, 6, 1, 10, 0, 0, 0};
        r.stEndTime = {2024, 5, 6, 1, 10, 59, 59, 0};
        return r;
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    static std::vector<uint8_t> ReadAll(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    XBASIC::XManualClock clock;
    FakeSession* session = nullptr;
    TempDir tmp;
};

} // namespace

namespace {

// A range of exactly one minute, so the by-time download reports progress out of 60 seconds.
H264_DVR_FINDINFO Find() {
    H264_DVR_FINDINFO f;
    std::memset(&f, 0, sizeof f);
    f.nChannelN0 = 0;
    f.startTime = {2024, 5, 6, 10, 0, 0};
    f.endTime = {2024, 5, 6, 10, 1, 0};
    return f;
}

// The device's recording between the find times: one key frame a second.
[[maybe_unused]] std::string Recording(int seconds) {
    std::string err;
    auto clip = sm::GetClip(160, 96, 25, 25, 25 * seconds, &err);
    EXPECT_TRUE(clip) << err;
    std::string out;
    // EXPECT_TRUE does not leave the function, so a missing clip has to return here before it is
    // used.
    if (!clip) return out;
    // The same local start time as in Find, so the frame times fall inside the requested range.
    const time_t t0 = time_t(MediaFrame::LocalToMs(2024, 5, 6, 10, 0, 0) / 1000);
    // Carried from one audio frame to the next, so the tone continues instead of starting anew.
    int64_t phase = 0;
    for (size_t i = 0; i < clip->frames.size(); ++i) {
        // Integer division gives 25 frames the same second: frames 0 to 24 carry t0, frame 25
        // carries t0 + 1. A recording of 3 seconds thus ends on frames stamped t0 + 2.
        sm::AppendVideoFrame(out, *clip, clip->frames[i], t0 + time_t(i / 25), -1, uint32_t(i));
        uint8_t alaw[sm::kAudioFrameBytes];
        sm::AlawTone(alaw, sizeof alaw, &phase);
        sm::AppendAudioFrame(out, alaw, sizeof alaw);
    }
    return out;
}

} // namespace
