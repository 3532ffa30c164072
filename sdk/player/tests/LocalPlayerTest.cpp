// The local file and cloud recording players in virtual time, between recording stand-ins
// for the source, the decode scheduler and the draw object; answers caught at the UI hook.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "player/CCloudDateFilePlayer.h"
#include "player/CLocalFilePlayer.h"

using namespace TESKSDK_LIB;

namespace {
struct Seen {
    int id, p1, p2, p3, seq, sender;
    std::string text;
};

class Recorder : public XBASIC::CMSGObject {
public:
    Recorder() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id >= 2000 && m->id <= 2007) return XBASIC::CMSGObject::OnMsg(m);
        seen.push_back({m->id, m->param1, m->param2, m->param3, m->seq, m->sender, m->str});
        return 0;
    }
    int SetIntAttr(int attr, int v) override {
        attrs.push_back({attr, v});
        return 0;
    }
    std::vector<int> Ids() const {
        std::vector<int> v;
        for (const auto& s : seen) v.push_back(s.id);
        return v;
    }
    std::vector<Seen> seen;
    std::vector<std::pair<int, int>> attrs;
};

std::vector<Seen>& Ui() {
    static std::vector<Seen> v;
    return v;
}
void UiHook(int, XMSG* m) { Ui().push_back({m->id, m->param1, m->param2, m->param3, m->seq, m->sender, m->str}); }
std::vector<int> UiIds() {
    std::vector<int> v;
    for (const auto& s : Ui()) v.push_back(s.id);
    return v;
}

constexpr int kBegin = 1700000000;

class LocalPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
        XBASIC::SetUIResultHook(UiHook);
        Ui().clear();
        NewParts();
    }
    // Fresh stand-ins for the source, decoder and draw object (a player owns and destroys its
    // parts, so each player needs its own).
    void NewParts() {
        src = new Recorder();
        dec = new Recorder();
        draw = new Recorder();
        hSrc = src->GetHandle();
        hDec = dec->GetHandle();
        hDraw = draw->GetHandle();
    }
    void TearDown() override {
        if (player > 0) XBASIC::DestroyObject(player);
        for (int h : {hSrc, hDec, hDraw})
            if (XBASIC::IsValidHandle(h)) XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
        XBASIC::SetUIResultHook(nullptr);
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    template <class P = CLocalFilePlayer>
    void Make() {
        player = (new P(77, hSrc, hDec, hDraw))->GetHandle();
    }
    void Post(int id, int p1 = 0, int p2 = 0, int p3 = 0, int sender = -1, int seq = 0, const char* text = nullptr) {
        XBASIC::PostNew(player, id, p1, p2, p3, text, nullptr, seq, 0, sender);
        XBASIC::RunUntilIdle();
    }
    // Started and opened: the source answered with the given times.
    void Open(int begin = kBegin, int end = kBegin + 600) {
        Post(EMSG_START_PLAY, 0, 0, 0, -1, 3);
        Post(EMSG_SOURCE_OPEN, 0, begin, end, hSrc, 0, "length=1;beginTime=x;endTime=y;TotalTimes=601");
    }
    int Sequence() {
        int seq = -1;
        for (const auto& s : dec->seen)
            if (s.id == EMSG_SET_SEQUENCE) seq = s.p1;
        return seq;
    }
    // Play information as the decoder sends it, with the sequence it was last given.
    void Info(int t) { Post(EMSG_PLAY_INFO, 0, t, Sequence(), hDec, 0, "2023-11-14 22:13:20;bits=100;"); }
    const Seen* LastUi(int id) {
        for (auto it = Ui().rbegin(); it != Ui().rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }
    XBASIC::XManualClock clock;
    Recorder *src = nullptr, *dec = nullptr, *draw = nullptr;
    int hSrc = 0, hDec = 0, hDraw = 0, player = 0;
};
} // namespace

TEST_F(LocalPlayer, StartOpensTheSourceAndRelaysItsAnswer) {
    Make();
    Post(EMSG_START_PLAY, 5, 0, 0, -1, 9, "view");
    ASSERT_EQ(src->seen.size(), 1u);
    const Seen& open = src->seen[0];
    EXPECT_EQ(open.id, EMSG_SOURCE_OPEN);
    EXPECT_EQ(open.p1, 5);
    EXPECT_EQ(open.seq, 9);
    EXPECT_EQ(open.sender, player);
    EXPECT_EQ(open.text, "view");
    // The decoder is started with its sequence, the draw object switched on.
    EXPECT_EQ(dec->Ids(), (std::vector<int>{EMSG_DEC_START, EMSG_SET_SEQUENCE}));
    EXPECT_EQ(draw->Ids(), (std::vector<int>{EMSG_DRAW_START}));
    EXPECT_TRUE(Ui().empty());

    Post(EMSG_SOURCE_OPEN, 0, kBegin, kBegin + 600, hSrc, 0, "length=1;TotalTimes=601");
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_START_PLAY, EMSG_BUFFER_BEGIN}));
    EXPECT_EQ(Ui()[0].p1, 0);
    EXPECT_EQ(Ui()[0].sender, player);
    EXPECT_EQ(Ui()[0].text, "length=1;TotalTimes=601");
    int32_t times[4] = {};
    ASSERT_EQ(XBASIC::GetAttr(player, EPA_PLAY_TIMES, times), 0);
    EXPECT_EQ(times[0], kBegin);
    EXPECT_EQ(times[2], kBegin + 600);
}

TEST_F(LocalPlayer, FileThatCannotBeOpenedEndsThePlayer) {
    Make();
    Post(EMSG_START_PLAY);
    Post(EMSG_SOURCE_OPEN, -99997, 0, 0, -1);
    ASSERT_FALSE(Ui().empty());
    EXPECT_EQ(Ui()[0].id, EMSG_START_PLAY);
    EXPECT_EQ(Ui()[0].p1, -99997);
    // Decoder, draw object and source are gone with the close; the player 4000 ms later.
    EXPECT_FALSE(XBASIC::IsValidHandle(hSrc));
    EXPECT_FALSE(XBASIC::IsValidHandle(hDec));
    EXPECT_FALSE(XBASIC::IsValidHandle(hDraw));
    XBASIC::RunFor(3900);
    EXPECT_TRUE(XBASIC::IsValidHandle(player));
    XBASIC::RunFor(200);
    EXPECT_FALSE(XBASIC::IsValidHandle(player));
    player = 0;
}

TEST_F(LocalPlayer, StartWithoutSourceIsRefused) {
    XBASIC::DestroyObject(hSrc);
    Make();
    Post(EMSG_START_PLAY, 0, 0, 0, -1, 4);
    ASSERT_FALSE(Ui().empty());
    EXPECT_EQ(Ui()[0].id, EMSG_START_PLAY);
    EXPECT_LT(Ui()[0].p1, 0);
    EXPECT_EQ(Ui()[0].seq, 4);
}

// Time seeks: param1 below 1 seeks to the absolute time in param2, else by offset.
TEST_F(LocalPlayer, TimeSeekGoesToTheSourceAsOffsetOrAbsoluteTime) {
    struct Case { int p1, p2; int id, s1, s2; } cases[] = {
        {0, kBegin + 42, EMSG_SEEK_TIME, kBegin + 42, 0},
        {-5, kBegin + 7, EMSG_SEEK_TIME, kBegin + 7, 0},
        {30, kBegin + 42, EMSG_SET_PLAY_TIME, 30, kBegin + 42},
        {1, 0, EMSG_SET_PLAY_TIME, 1, 0},
    };
    Make();
    Open();
    for (const auto& c : cases) {
        src->seen.clear();
        dec->attrs.clear();
        Ui().clear();
        Post(EMSG_SET_PLAY_TIME, c.p1, c.p2, 0, -1, 21);
        ASSERT_EQ(src->seen.size(), 1u) << c.p1;
        EXPECT_EQ(src->seen[0].id, c.id) << c.p1;
        EXPECT_EQ(src->seen[0].p1, c.s1) << c.p1;
        EXPECT_EQ(src->seen[0].p2, c.s2) << c.p1;
        EXPECT_EQ(src->seen[0].seq, 21);
        EXPECT_EQ(src->seen[0].sender, player);
        // The decoder holds still until the source has moved.
        EXPECT_EQ(dec->attrs, (std::vector<std::pair<int, int>>{{EPA_DEC_PAUSED, 1}}));
        EXPECT_TRUE(Ui().empty());
        Post(EMSG_SEEK_TIME_RESULT, 0, 0, 0, hSrc, 21);
        EXPECT_EQ(dec->attrs.back(), std::make_pair((int)EPA_DEC_PAUSED, 0));
        EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_BUFFER_BEGIN, EMSG_SEEK_TIME_ANSWER}));
        EXPECT_EQ(LastUi(EMSG_SEEK_TIME_ANSWER)->p1, 0);
        EXPECT_EQ(LastUi(EMSG_SEEK_TIME_ANSWER)->seq, 21);
    }
}

TEST_F(LocalPlayer, FailedTimeSeekIsPassedOn) {
    Make();
    Open();
    Post(EMSG_SET_PLAY_TIME, 30, 0);
    Ui().clear();
    Post(EMSG_SEEK_TIME_RESULT, -100000, 0, 0, hSrc);
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_SEEK_TIME_ANSWER}));
    EXPECT_EQ(Ui()[0].p1, -100000);
    EXPECT_EQ(dec->attrs.back(), std::make_pair((int)EPA_DEC_PAUSED, 0));
}

TEST_F(LocalPlayer, PausedPlayerSeeksWithoutTouchingTheDecodersPause) {
    Make();
    Open();
    Post(EMSG_PLAYER_PAUSE, 1);
    Post(EMSG_SET_PLAY_TIME, 0, kBegin + 9);
    Post(EMSG_SEEK_TIME_RESULT, 0, 0, 0, hSrc);
    EXPECT_TRUE(dec->attrs.empty());
}

// After a percent seek the source's answer gives the decoder a new sequence: play
// information flows again (the first one after the seek settles it).
TEST_F(LocalPlayer, PercentSeekAnswerBringsPlayInformationBack) {
    Make();
    Open();
    Info(kBegin + 1);
    ASSERT_EQ(LastUi(EMSG_PLAY_INFO)->p2, kBegin + 1);
    src->seen.clear();
    Ui().clear();
    Post(EMSG_SET_PLAY_POS, 50, 0, 0, -1, 6);
    ASSERT_EQ(src->seen.size(), 1u);
    EXPECT_EQ(src->seen[0].id, EMSG_SET_PLAY_POS);
    EXPECT_EQ(src->seen[0].p1, 50);
    EXPECT_EQ(src->seen[0].seq, 6);
    EXPECT_EQ(src->seen[0].sender, player);
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_SEEK_POS_ANSWER}));
    Post(EMSG_SEEK_POS_RESULT, 0, 0, 0, hSrc, 6);
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_SEEK_POS_ANSWER, EMSG_BUFFER_BEGIN, EMSG_SEEK_POS_ANSWER}));
    Ui().clear();
    Info(kBegin + 300);  // settles the seek
    Info(kBegin + 301);
    ASSERT_NE(LastUi(EMSG_PLAY_INFO), nullptr);
    EXPECT_EQ(LastUi(EMSG_PLAY_INFO)->p2, kBegin + 301);
}

// A cloud source answers percent seeks with the request's own id and -99994: that is a
// result, never a new request that would go back to it.
TEST_F(LocalPlayer, PositionSeekRefusedBySourceIsAResult) {
    Make<CCloudDateFilePlayer>();
    Open(kBegin, 0);
    for (int id : {EMSG_SET_PLAY_POS, EMSG_SEEK_POS_ANSWER}) {
        src->seen.clear();
        Ui().clear();
        Post(EMSG_SET_PLAY_POS, 10);
        Post(id, -99994, 0, 0, hSrc);
        EXPECT_EQ(src->seen.size(), 1u) << id;
        EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_SEEK_POS_ANSWER, EMSG_SEEK_POS_ANSWER})) << id;
        EXPECT_EQ(LastUi(EMSG_SEEK_POS_ANSWER)->p1, -99994) << id;
    }
    // Same for a time seek answered with the request's id.
    src->seen.clear();
    Ui().clear();
    Post(EMSG_SET_PLAY_TIME, 30, 0);
    Post(EMSG_SET_PLAY_TIME, -100000, 0, 0, hSrc);
    EXPECT_EQ(src->seen.size(), 1u);
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_SEEK_TIME_ANSWER}));
    EXPECT_EQ(Ui()[0].p1, -100000);
}

TEST_F(LocalPlayer, EndOfPlaybackAnswers) {
    struct Case { bool pictureShown; int code; std::vector<int> ids; int answered; } cases[] = {
        {false, 0, {EMSG_BUFFER_END, EMSG_PLAY_END}, 0},
        {true, 0, {EMSG_PLAY_END}, 0},
        {true, -99995, {EMSG_PLAY_END}, -99995},
        {true, 7, {EMSG_PLAY_END}, 0},
    };
    for (const auto& c : cases) {
        Make();
        Open();
        if (c.pictureShown) Info(kBegin + 1);
        Ui().clear();
        Post(EMSG_PLAY_END, c.code, 0, 0, hDec);
        EXPECT_EQ(UiIds(), c.ids) << c.code;
        EXPECT_EQ(LastUi(EMSG_PLAY_END)->p1, c.answered);
        EXPECT_EQ(LastUi(EMSG_PLAY_END)->seq, 0);
        int32_t times[4] = {};
        XBASIC::GetAttr(player, EPA_PLAY_TIMES, times);
        EXPECT_EQ(times[3], 1);
        XBASIC::DestroyObject(player);
        NewParts();
    }
    player = 0;
}

// The time bar: an end time in the open answer is kept; without one (0) the player spans
// the play information seen, so the bar still has a scale.
TEST_F(LocalPlayer, TimeBarFromOpenAnswerOrFromPlayInformation) {
    Make<CCloudDateFilePlayer>();
    Open(kBegin, 0);
    Info(kBegin + 5);
    Info(kBegin + 6);
    const Seen* i = LastUi(EMSG_PLAY_INFO);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->p1, kBegin);
    EXPECT_EQ(i->p3, kBegin + 6);
    Info(kBegin + 90);
    EXPECT_EQ(LastUi(EMSG_PLAY_INFO)->p3, kBegin + 90);
    Info(kBegin + 20);  // after a seek back the bar keeps its length
    EXPECT_EQ(LastUi(EMSG_PLAY_INFO)->p2, kBegin + 20);
    EXPECT_EQ(LastUi(EMSG_PLAY_INFO)->p3, kBegin + 90);
    // Times before the begin of a cloud recording are not passed on.
    size_t n = Ui().size();
    Info(kBegin - 10);
    EXPECT_EQ(Ui().size(), n);
}

TEST_F(LocalPlayer, TimeBarKeepsTheEndOfTheOpenAnswer) {
    Make<CCloudDateFilePlayer>();
    Open(kBegin, kBegin + 3600);
    Info(kBegin + 5);
    Info(kBegin + 6);
    EXPECT_EQ(LastUi(EMSG_PLAY_INFO)->p3, kBegin + 3600);
}

TEST_F(LocalPlayer, WithoutTimesTheBarSpansFirstToLastInformation) {
    Make();
    Open(0, 0);
    Info(500);
    Info(480);
    Info(530);
    const Seen* i = LastUi(EMSG_PLAY_INFO);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->p1, 480);
    EXPECT_EQ(i->p2, 530);
    EXPECT_EQ(i->p3, 530);
}

TEST_F(LocalPlayer, StaleSequenceDoesNotMoveTheTimeBar) {
    Make();
    Open(0, 0);
    Post(EMSG_PLAY_INFO, 0, 900, Sequence() + 5, hDec);
    int32_t times[4] = {};
    XBASIC::GetAttr(player, EPA_PLAY_TIMES, times);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[2], 0);
}

TEST_F(LocalPlayer, DestroyingThePlayerEndsSourceDecoderAndDraw) {
    for (bool cloud : {false, true}) {
        if (cloud) Make<CCloudDateFilePlayer>();
        else Make();
        Open();
        EXPECT_EQ(XBASIC::DestroyObject(player), 0);
        XBASIC::RunUntilIdle();
        EXPECT_FALSE(XBASIC::IsValidHandle(hSrc)) << cloud;
        EXPECT_FALSE(XBASIC::IsValidHandle(hDec)) << cloud;
        EXPECT_FALSE(XBASIC::IsValidHandle(hDraw)) << cloud;
        NewParts();
    }
    player = 0;
}

// Pausing reaches the decoder and the draw object only; the source keeps its own pace.
TEST_F(LocalPlayer, PauseLeavesTheSourceAlone) {
    Make();
    Open();
    src->seen.clear();
    Post(EMSG_PLAYER_PAUSE, 1);
    EXPECT_TRUE(src->seen.empty());
    EXPECT_EQ(LastUi(EMSG_PLAYER_PAUSE)->p1, EPLAY_PAUSED);
    EXPECT_EQ(dec->seen.back().id, EMSG_PLAYER_PAUSE);
    EXPECT_EQ(draw->seen.back().id, EMSG_PLAYER_PAUSE);
}
