// The device record player against recorders: the span request and its answer text, seeks,
// pause, flow control against the decoder's fill level, intelligent playback and the end.
#include "PlayerFixture.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>
#include <string>
#include "base/OSUtil.h"
#include "player/CNetFilePlayer.h"

using namespace playertest;
using namespace TESKSDK_LIB;

namespace {

time_t Local(int y, int mo, int d, int h, int mi, int s) {
    OS::SDateTime t{y, mo, d, h, mi, s};
    return OS::ToTimeT(t);
}

class RecordTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        std::memset(&span, 0, sizeof span);
        span.nChannelN0 = 1;
        span.nFileType = 3;
        span.startTime = {2017, 3, 1, 10, 0, 0};
        span.endTime = {2017, 3, 1, 10, 59, 59};
        span.StreamType = 1;
        Make();
    }
    void Make() {
        p = new CNetFilePlayer(kReceiver, hSource, hDecoder, hDraw, &span);
        h = p->GetHandle();
    }
    void Started() {
        Post(h, EMSG_START_PLAY, 0, 0, 0, 2);
        Post(h, EMSG_START_RESULT, 0, 1, 0, 2);
    }
    // The moments of a playback at which a test lets something happen.
    enum class Moment { Playing, Held, Paused, Seeking, PlayedOut, SeekRefused, Lost };
    // Plays to 10:12:34, then brings the player to the moment: held for the decoder's fill level,
    // paused, a seek on its way, played to its end, after a refused seek, the device link lost.
    void PlayTo(Moment m) {
        const int reached = (int)Local(2017, 3, 1, 10, 12, 34);
        Post(h, EMSG_PLAY_INFO, 0, reached, p->Sequence(), 0, "2017-03-01 10:12:34;bits=100;");
        switch (m) {
        case Moment::Playing: break;
        case Moment::Held:
            XBASIC::PostNew(h, EMSG_TRANSFER_STATE, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
            XBASIC::RunUntilIdle();
            ASSERT_TRUE(p->TransferHeld());
            break;
        case Moment::Paused: Post(h, EMSG_PLAYER_PAUSE, 1); break;
        case Moment::Seeking: Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 3); break;
        case Moment::PlayedOut: Post(h, EMSG_PLAY_END); break;
        case Moment::SeekRefused:
            Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 3);
            XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, -11406, 0, 0, nullptr, nullptr,
                            source->Of(EMSG_SET_PLAY_TIME).back().seq, 0, hSource);
            XBASIC::RunUntilIdle();
            break;
        case Moment::Lost: Post(h, EMSG_MEDIA_NOTICE); break;
        }
    }
    H264_DVR_FINDINFO span;
    CNetFilePlayer* p = nullptr;
    int h = -1;
};

TEST_F(RecordTest, StartAsksForTheSpanAndAnswersWithItsLength) {
    Post(h, EMSG_START_PLAY, 0, 0, 0, 2);
    auto req = source->Of(EMSG_NET_FILE_PLAY);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].param1, hDecoder);
    EXPECT_EQ(req[0].seq, 2);
    ASSERT_EQ(req[0].data.size(), sizeof(H264_DVR_FINDINFO));
    EXPECT_EQ(std::memcmp(req[0].data.data(), &span, sizeof span), 0);
    Post(h, EMSG_START_RESULT, 0, 1, 0, 2);
    ASSERT_EQ(Ui(EMSG_START_PLAY).size(), 1u);
    EXPECT_EQ(Ui(EMSG_START_PLAY)[0].str,
              "length=0;beginTime=2017-03-01_10:00:00;endTime=2017-03-01_10:59:59;TotalTimes=3600");
    EXPECT_EQ(p->DevicePlayHandle(), 1);
    EXPECT_EQ(p->BeginTime(), (int)Local(2017, 3, 1, 10, 0, 0));
    EXPECT_EQ(p->EndTime(), (int)Local(2017, 3, 1, 10, 59, 59));
}

TEST_F(RecordTest, SeeksRestartTheSpanAtTheTargetOrAreRefusedBeyondTheEnd) {
    Started();
    const int begin = (int)Local(2017, 3, 1, 10, 0, 0);
    struct Case {
        const char* name;
        int param1, param2;
        SDVRTime6 start;  // year 0: refused
    };
    const Case cases[] = {
        {"offset", 600, 0, {2017, 3, 1, 10, 10, 0}},
        {"absolute wins", 600, begin + 1800, {2017, 3, 1, 10, 30, 0}},
        {"at the end", 3599, 0, {2017, 3, 1, 10, 59, 59}},
        {"beyond the end", 3600, 0, {0, 0, 0, 0, 0, 0}},
    };
    int seq = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        const int before = p->Sequence();
        Post(h, EMSG_SET_PLAY_TIME, c.param1, c.param2, 0, ++seq);
        auto seeks = source->Of(EMSG_SET_PLAY_TIME);
        if (c.start.dwYear == 0) {
            EXPECT_TRUE(seeks.empty());
            ASSERT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).size(), 1u);
            EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER)[0].param1, EPLAYER_SEEK_BEYOND_END);
            EXPECT_EQ(p->Sequence(), before);
            continue;
        }
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].param1, hDecoder);
        EXPECT_EQ(seeks[0].param2, hDecoder);
        H264_DVR_FINDINFO next;
        ASSERT_EQ(seeks[0].data.size(), sizeof next);
        std::memcpy(&next, seeks[0].data.data(), sizeof next);
        EXPECT_EQ(std::memcmp(&next.startTime, &c.start, sizeof c.start), 0);
        EXPECT_EQ(std::memcmp(&next.endTime, &span.endTime, sizeof span.endTime), 0);
        EXPECT_EQ(next.nChannelN0, 1);
        EXPECT_EQ(p->Sequence(), before + 1);
        EXPECT_EQ(p->DevicePlayHandle(), 0);
        EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 1) << "held until the seek result";
        EXPECT_TRUE(Ui(EMSG_SEEK_TIME_ANSWER).empty()) << "answered by the result";
        // The session's answer carries the request's own sequence; the window's answer its.
        XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr, seeks[0].seq, 0, hSource);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(p->DevicePlayHandle(), 5);
        EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 0);
        EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_BUFFER_BEGIN, EMSG_SEEK_TIME_ANSWER}));
        EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER)[0].seq, seq);
        EXPECT_EQ(decoder->Of(EMSG_SET_SEQUENCE).back().param1, before + 2);
    }
}

// The session says the device link was lost (5513) and, after its re-login, that it is back
// (5514): the player tells the window of the loss and asks for the span again from the second
// its picture had reached; the answer plays on like a seek's, a refusal is said as a refused
// start. A 5514 without a loss asks for nothing.
TEST_F(RecordTest, ALostLinkIsSaidAndThePlaybackIsAskedAgainFromTheSecondReached) {
    Started();
    Post(h, EMSG_STREAM_RECONNECTED);
    EXPECT_TRUE(source->Of(EMSG_SET_PLAY_TIME).empty());
    const int reached = (int)Local(2017, 3, 1, 10, 12, 34);
    Post(h, EMSG_PLAY_INFO, 0, reached, p->Sequence(), 0, "2017-03-01 10:12:34;bits=100;");
    ASSERT_EQ(p->CurrentTime(), reached);
    for (int refused : {0, -11301}) {
        SCOPED_TRACE(refused);
        Clear();
        Post(h, EMSG_MEDIA_NOTICE);
        ASSERT_EQ(Ui(EMSG_MEDIA_NOTICE).size(), 1u);
        EXPECT_TRUE(p->DeviceLost());
        EXPECT_TRUE(source->Of(EMSG_SET_PLAY_TIME).empty()) << "nothing asked while the device is away";
        Post(h, EMSG_STREAM_RECONNECTED);
        auto seeks = source->Of(EMSG_SET_PLAY_TIME);
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].param1, hDecoder);
        H264_DVR_FINDINFO next;
        ASSERT_EQ(seeks[0].data.size(), sizeof next);
        std::memcpy(&next, seeks[0].data.data(), sizeof next);
        const SDVRTime6 want = {2017, 3, 1, 10, 12, 34};
        EXPECT_EQ(std::memcmp(&next.startTime, &want, sizeof want), 0);
        EXPECT_EQ(std::memcmp(&next.endTime, &span.endTime, sizeof span.endTime), 0);
        EXPECT_FALSE(p->DeviceLost());
        XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, refused, refused ? 0 : 6, 0, nullptr, nullptr, seeks[0].seq, 0,
                        hSource);
        XBASIC::RunUntilIdle();
        if (refused) {
            ASSERT_EQ(Ui(EMSG_START_PLAY).size(), 1u);
            EXPECT_EQ(Ui(EMSG_START_PLAY)[0].param1, refused);
            EXPECT_TRUE(Ui(EMSG_SEEK_TIME_ANSWER).empty());
        } else {
            EXPECT_EQ(p->DevicePlayHandle(), 6);
            EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 0);
            // The link's return is said last, after the stream's own answers.
            EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_MEDIA_NOTICE, EMSG_BUFFER_BEGIN, EMSG_SEEK_TIME_ANSWER,
                                                 EMSG_STREAM_RECONNECTED}));
            // Pictures of the new stream move the time on from there.
            Post(h, EMSG_PLAY_INFO, 0, reached, p->Sequence(), 0, "2017-03-01 10:12:34;bits=100;");
        }
    }
}

// A seek stops the old stream (the session answers that stop with 4023, the source's end) and
// starts the new one: a link lost after it is re-opened as after a plain start, also after a
// seek back from the recording's end. One lost after the end itself asks for nothing.
TEST_F(RecordTest, ALinkLostAfterASeekIsAskedAgainButNotAfterTheEnd) {
    struct Case {
        const char* name;
        bool playedOut, seek;
        bool asked;
    };
    const Case cases[] = {
        {"after a seek", false, true, true},
        {"after the end and a seek back", true, true, true},
        {"after the end", true, false, false},
    };
    int seq = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started();
        Clear();
        if (c.playedOut) XBASIC::PostNew(h, EMSG_PLAY_END, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
        if (c.seek) {
            Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, ++seq);
            const int tag = source->Of(EMSG_SET_PLAY_TIME).back().seq;
            XBASIC::PostNew(h, EMSG_SOURCE_STOPPED, 0, 0, 0, nullptr, nullptr, tag, 0, hSource);
            XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 7, 0, nullptr, nullptr, tag, 0, hSource);
            XBASIC::RunUntilIdle();
            EXPECT_EQ(p->EndOfData(), 0) << "the seek's stream goes on";
        }
        Clear();
        Post(h, EMSG_MEDIA_NOTICE);
        EXPECT_EQ(p->DeviceLost(), c.asked);
        Post(h, EMSG_STREAM_RECONNECTED);
        EXPECT_EQ(source->Of(EMSG_SET_PLAY_TIME).size(), c.asked ? 1u : 0u);
        if (c.asked)
            XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 8, 0, nullptr, nullptr, source->Of(EMSG_SET_PLAY_TIME).back().seq,
                            0, hSource);
        XBASIC::RunUntilIdle();
    }
}

// The resume plan against the order of events: what the user does (seek, pause, speed) before
// the link goes, while it is away, or while the re-open is on its way, and whether the session
// answered the seek before the loss. The re-open asks from the plan's second, holds the device
// when the plan is paused, answers the user's seek with its sequence, ignores answers to
// requests the re-open superseded, and says the link's return last.
TEST_F(RecordTest, TheResumePlanFollowsEveryEventInAnyOrder) {
    const int reached = (int)Local(2017, 3, 1, 10, 12, 34);
    const int target = (int)Local(2017, 3, 1, 10, 40, 0);
    enum Step { Seek, Pause, Resume, Speed, Lost, Back, AnswerLast, AnswerEarlier, Picture };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int second;   // the re-open asks from it
        bool paused;  // the device is held after the re-open's answer
        bool seekAnswered;
    };
    const Case cases[] = {
        {"nothing", {Lost, Back}, reached, false, false},
        {"seek answered, then lost", {Seek, AnswerLast, Lost, Back}, target, false, true},
        {"seek answered, a picture, then lost", {Seek, AnswerLast, Picture, Lost, Back}, target + 1, false, true},
        {"seek unanswered when lost", {Seek, Lost, Back}, target, false, true},
        {"seek while lost", {Lost, Seek, Back}, target, false, true},
        {"seek while the re-open is asked", {Lost, Back, Seek}, target, false, true},
        {"seek parked by the session and replayed", {Seek, Lost, Back, AnswerEarlier}, target, false, true},
        {"pause, then lost", {Pause, Lost, Back}, reached, true, false},
        {"pause while lost", {Lost, Pause, Back}, reached, true, false},
        {"pause while the re-open is asked", {Lost, Back, Pause}, reached, true, false},
        {"paused, resumed while lost", {Pause, Lost, Resume, Back}, reached, false, false},
        {"seek then pause while lost", {Lost, Seek, Pause, Back}, target, true, true},
        {"speed while lost", {Lost, Speed, Back}, reached, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case (the old one, left alone, is asked nothing more).
        Clear();
        Make();
        Started();
        Post(h, EMSG_PLAY_INFO, 0, reached, p->Sequence(), 0, "2017-03-01 10:12:34;bits=100;");
        Clear();
        int earlier = 0;  // the tag of a seek asked before the re-open
        bool away = false;
        for (Step step : c.steps) {
            const size_t held = source->Of(EMSG_PAUSE_TRANSFER).size();
            switch (step) {
            case Seek:
                Post(h, EMSG_SET_PLAY_TIME, 0, target, 0, 77);
                if (!source->Of(EMSG_SET_PLAY_TIME).empty() && !earlier) earlier = source->Of(EMSG_SET_PLAY_TIME).back().seq;
                break;
            case Pause: Post(h, EMSG_PLAYER_PAUSE, 1); break;
            case Resume: Post(h, EMSG_PLAYER_PAUSE, 0); break;
            case Speed: Post(h, EMSG_PLAY_SPEED, 1); break;
            case Lost: Post(h, EMSG_MEDIA_NOTICE); break;
            case Back: Post(h, EMSG_STREAM_RECONNECTED); break;
            case AnswerLast:
                XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr,
                                source->Of(EMSG_SET_PLAY_TIME).back().seq, 0, hSource);
                XBASIC::RunUntilIdle();
                break;
            case AnswerEarlier:
                XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr, earlier, 0, hSource);
                XBASIC::RunUntilIdle();
                EXPECT_TRUE(Ui(EMSG_STREAM_RECONNECTED).empty()) << "an earlier request's answer counted";
                break;
            case Picture:
                Post(h, EMSG_PLAY_INFO, 0, target + 1, p->Sequence(), 0, "2017-03-01 10:40:01;bits=100;");
                Post(h, EMSG_PLAY_INFO, 0, target + 1, p->Sequence(), 0, "2017-03-01 10:40:01;bits=100;");
                break;
            }
            if (step == Lost) away = true;
            if (step == Back) away = false;
            // While the device is away nothing is held or asked of the session.
            if (away) EXPECT_EQ(source->Of(EMSG_PAUSE_TRANSFER).size(), held) << "sent to a session that is away";
        }
        const auto plan = p->ResumePlan();
        EXPECT_EQ(plan.paused, c.paused);
        EXPECT_EQ(plan.speed, std::find(c.steps.begin(), c.steps.end(), Speed) != c.steps.end() ? 1 : 0);
        auto asks = source->Of(EMSG_SET_PLAY_TIME);
        ASSERT_FALSE(asks.empty());
        H264_DVR_FINDINFO next;
        ASSERT_EQ(asks.back().data.size(), sizeof next);
        std::memcpy(&next, asks.back().data.data(), sizeof next);
        struct tm lt;
        const time_t want = c.second;
        localtime_r(&want, &lt);
        const SDVRTime6 w = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
        EXPECT_EQ(std::memcmp(&next.startTime, &w, sizeof w), 0)
            << "asked from " << next.startTime.dwHour << ":" << next.startTime.dwMinute << ":" << next.startTime.dwSecond;
        // The re-open's answer.
        const size_t heldBefore = source->Of(EMSG_PAUSE_TRANSFER).size();
        XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 9, 0, nullptr, nullptr, asks.back().seq, 0, hSource);
        XBASIC::RunUntilIdle();
        auto holds = source->Of(EMSG_PAUSE_TRANSFER);
        EXPECT_EQ(holds.size() > heldBefore && holds.back().param1 == 0, c.paused)
            << "the device is held after the re-open exactly when the plan is paused";
        auto after = Ui();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back().id, EMSG_STREAM_RECONNECTED) << "the return is said last";
        EXPECT_EQ(Ui(EMSG_STREAM_RECONNECTED).size(), 1u);
        bool seekAnswer = false;
        for (const Seen& x : Ui(EMSG_SEEK_TIME_ANSWER)) seekAnswer |= x.seq == 77;
        EXPECT_EQ(seekAnswer, c.seekAnswered);
        EXPECT_FALSE(p->ResumePlan().seekPending);
        // A playing plan's decoder is not held still any more (a paused one stays paused).
        if (!c.paused) EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 0);
        for (const Seen& x : Ui(EMSG_SEEK_TIME_ANSWER)) EXPECT_GE(x.param1, 0) << "a failure said for a seek";
    }
}

// The decoder's silence (5523) while the player plays: a stream that stopped with the link up
// (the device closed the media link alone, or stalls). Told to the receiver and asked again from
// the plan; asked again every 8 s until its answer comes good (a refusal or no answer alike),
// then the return is said. A silence the player expects is no stall: while the device is held
// for the decoder's fill level, paused, seeking or re-opening, after the end, after a refused
// seek, while the link is lost.
TEST_F(RecordTest, AStreamThatStopsIsSaidAndAskedAgainUntilItComes) {
    struct Case {
        const char* name;
        Moment before;
        bool stall;
    };
    const Case cases[] = {
        {"playing", Moment::Playing, true},
        {"held for the fill level", Moment::Held, false},
        {"paused", Moment::Paused, false},
        {"a seek on its way", Moment::Seeking, false},
        {"played to its end", Moment::PlayedOut, false},
        {"after a refused seek", Moment::SeekRefused, false},
        {"the link lost", Moment::Lost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Make();
        Started();
        EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 0) << "the decoder counts its silence from the start";
        ASSERT_NO_FATAL_FAILURE(PlayTo(c.before));
        Clear();
        XBASIC::PostNew(h, EMSG_NO_DATA, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(Ui(EMSG_NO_DATA).size(), c.stall ? 1u : 0u);
        EXPECT_EQ(source->Of(EMSG_SET_PLAY_TIME).size(), c.stall ? 1u : 0u);
        if (c.before == Moment::Held) {
            // Released: the decoder counts its silence from now (not from before the hold).
            XBASIC::SetIntAttr(hDecoder, EPA_DEC_PAUSED, 1);
            XBASIC::PostNew(h, EMSG_TRANSFER_STATE, 1, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
            XBASIC::RunUntilIdle();
            EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_DEC_PAUSED), 0);
        }
        if (!c.stall) continue;
        EXPECT_EQ(Ui(EMSG_NO_DATA)[0].sender, h);
        EXPECT_EQ(p->ResumePlan().waiting, CNetFilePlayer::WAIT_STREAM_STOPPED);
        // Asked from the second reached; the same again every 8 s while no answer is good.
        const SDVRTime6 want = {2017, 3, 1, 10, 12, 34};
        for (int ask = 0; ask < 3; ++ask) {
            auto asks = source->Of(EMSG_SET_PLAY_TIME);
            ASSERT_EQ(asks.size(), (size_t)ask + 1);
            H264_DVR_FINDINFO next;
            std::memcpy(&next, asks.back().data.data(), sizeof next);
            EXPECT_EQ(std::memcmp(&next.startTime, &want, sizeof want), 0);
            if (ask == 1)
                XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, -11406, 0, 0, nullptr, nullptr, asks.back().seq, 0, hSource);
            XBASIC::RunFor(CNetFilePlayer::STREAM_RETRY_MS - 1000);
            EXPECT_EQ(source->Of(EMSG_SET_PLAY_TIME).size(), (size_t)ask + 1) << "asked again too soon";
            XBASIC::RunFor(1000);
        }
        EXPECT_EQ(Ui(EMSG_START_PLAY).size(), 0u) << "a refusal while the link stays ends nothing";
        EXPECT_EQ(Ui(EMSG_NO_DATA).size(), 1u) << "said once";
        // The device serves it: the return is said last, the plan plays.
        XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 9, 0, nullptr, nullptr, source->Of(EMSG_SET_PLAY_TIME).back().seq, 0,
                        hSource);
        XBASIC::RunUntilIdle();
        ASSERT_FALSE(Ui().empty());
        EXPECT_EQ(Ui().back().id, EMSG_STREAM_RECONNECTED);
        EXPECT_EQ(p->ResumePlan().waiting, CNetFilePlayer::WAIT_NONE);
        const size_t asked = source->Of(EMSG_SET_PLAY_TIME).size();
        XBASIC::RunFor(3 * CNetFilePlayer::STREAM_RETRY_MS);
        EXPECT_EQ(source->Of(EMSG_SET_PLAY_TIME).size(), asked) << "asked again once it came";
        // A later silence is a new stall.
        XBASIC::PostNew(h, EMSG_NO_DATA, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
        XBASIC::RunUntilIdle();
        EXPECT_EQ(Ui(EMSG_NO_DATA).size(), 2u);
    }
}

// The media link of the stream closes while the device link stays (the decoder passes the
// channel's notice on), at each moment of the playback: said once the close's hold has passed
// (5523, the link closed) and asked again from the plan's second then (no 4 s of silence first),
// paused as the plan is;
// during a seek its answer asks once more (the closed link may be the new stream's); played to
// its end, after a refused seek or with the device link lost, nothing is said or asked.
TEST_F(RecordTest, AMediaLinkThatClosesIsSaidAndAskedAgainAtOnce) {
    struct Case {
        const char* name;
        Moment moment;
        bool asked;
    };
    const Case cases[] = {
        {"playing", Moment::Playing, true},
        {"held for the fill level", Moment::Held, true},
        {"paused", Moment::Paused, true},
        {"a seek on its way", Moment::Seeking, true},
        {"played to its end", Moment::PlayedOut, false},
        {"after a refused seek", Moment::SeekRefused, false},
        {"the link lost", Moment::Lost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDecoderAndDraw();
        Clear();
        Make();
        Started();
        ASSERT_NO_FATAL_FAILURE(PlayTo(c.moment));
        Clear();
        XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 1, 0, nullptr, nullptr, 0, 0, hDecoder);
        XBASIC::RunFor(CNetFilePlayer::LINK_CLOSE_HOLD_MS);
        EXPECT_TRUE(Ui(EMSG_MEDIA_NOTICE).empty()) << "the device link is not what went";
        if (!c.asked) {
            EXPECT_TRUE(Ui(EMSG_NO_DATA).empty());
            EXPECT_TRUE(source->Of(EMSG_SET_PLAY_TIME).empty());
            XBASIC::DestroyObject(h);
            XBASIC::RunUntilIdle();
            continue;
        }
        ASSERT_EQ(Ui(EMSG_NO_DATA).size(), 1u);
        EXPECT_EQ(Ui(EMSG_NO_DATA)[0].param1, ESTREAM_LINK_CLOSED);
        EXPECT_EQ(p->ResumePlan().waiting, CNetFilePlayer::WAIT_STREAM_STOPPED);
        auto asks = source->Of(EMSG_SET_PLAY_TIME);
        if (c.moment == Moment::Seeking) {
            // Nothing more until the seek's answer (the next test follows it).
            EXPECT_TRUE(asks.empty());
        } else {
            ASSERT_EQ(asks.size(), 1u);
            H264_DVR_FINDINFO next;
            std::memcpy(&next, asks.back().data.data(), sizeof next);
            const SDVRTime6 want = {2017, 3, 1, 10, 12, 34};
            EXPECT_EQ(std::memcmp(&next.startTime, &want, sizeof want), 0);
            // The answer holds a paused plan's device again.
            XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr, asks.back().seq, 0, hSource);
            XBASIC::RunUntilIdle();
            EXPECT_EQ(Ui(EMSG_STREAM_RECONNECTED).size(), 1u);
            const auto holds = source->Of(EMSG_PAUSE_TRANSFER);
            EXPECT_EQ(!holds.empty() && holds.back().param1 == 0, c.moment == Moment::Paused);
        }
        XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
    }
}

// As for the live player: a media link that closes with the device link (told before or after
// it, passed on by the decoder however late, past the re-open after the re-login too) or after
// the player's own stop is no stream gone away; alone it is said and asked, and so is the close
// of the stream re-opened after the loss once that stream has shown a picture.
TEST_F(RecordTest, AMediaLinkClosedWithTheDeviceLinkOrAfterTheOwnStopIsNoStreamGone) {
    // Back: the session is back (5514) and the player's re-open of the span answered.
    enum Step { Close, Loss, Back, Picture, OldPicture, WaitLessThanHold, WaitHold, OwnStop };
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* words;  // told the receiver in order: L device lost, C link closed, B back
        size_t asks;        // the span asked again (after a close or the re-login)
    } cases[] = {
        {"close alone", {Close}, "C", 1},
        {"close, loss at once", {Close, Loss}, "L", 0},
        {"close, loss within the hold", {Close, WaitLessThanHold, Loss}, "L", 0},
        {"close, own stop", {Close, OwnStop}, "", 0},
        {"close, loss after the hold", {Close, WaitHold, Loss}, "CL", 1},
        {"loss, close", {Loss, Close}, "L", 0},
        {"loss, close held past the stream's return", {Loss, Close, Back}, "LB", 1},
        {"loss, return, the lost link's close", {Loss, Back, Close}, "LB", 1},
        {"loss, return, close behind the lost link's pictures", {Loss, Back, OldPicture, Close}, "LB", 1},
        {"loss, return, the new link's close", {Loss, Back, Picture, Close}, "LBC", 2},
        {"loss, close, return, the new link's close", {Loss, Close, Back, Picture, Close}, "LBC", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewDecoderAndDraw();
        Clear();
        Make();
        Started();
        Clear();
        int lostSequence = p->Sequence();
        bool stopped = false;
        for (Step s : c.steps) {
            switch (s) {
            case Close: XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 1, 0, nullptr, nullptr, 0, 0, hDecoder); break;
            case Loss:
                lostSequence = p->Sequence();
                Post(h, EMSG_MEDIA_NOTICE);
                break;
            case Back:
                Post(h, EMSG_STREAM_RECONNECTED);
                ASSERT_FALSE(source->Of(EMSG_SET_PLAY_TIME).empty());
                XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr,
                                source->Of(EMSG_SET_PLAY_TIME).back().seq, 0, hSource);
                break;
            case Picture:
            case OldPicture:
                XBASIC::PostNew(h, EMSG_PLAY_INFO, 0, (int)Local(2017, 3, 1, 10, 12, 34),
                                s == Picture ? p->Sequence() : lostSequence, "2017-03-01 10:12:34;bits=100;", nullptr,
                                0, 0, hDecoder);
                break;
            case WaitLessThanHold: XBASIC::RunFor(CNetFilePlayer::LINK_CLOSE_HOLD_MS - 100); break;
            case WaitHold: XBASIC::RunFor(CNetFilePlayer::LINK_CLOSE_HOLD_MS); break;
            case OwnStop:
                XBASIC::DestroyObject(h);
                stopped = true;
                break;
            }
            XBASIC::RunUntilIdle();
        }
        XBASIC::RunFor(CNetFilePlayer::LINK_CLOSE_HOLD_MS * 2);
        std::string words;
        for (const auto& m : Ui()) {
            if (m.id == EMSG_MEDIA_NOTICE) words += 'L';
            if (m.id == EMSG_NO_DATA && m.param1 == ESTREAM_LINK_CLOSED) words += 'C';
            if (m.id == EMSG_STREAM_RECONNECTED) words += 'B';
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(source->Of(EMSG_SET_PLAY_TIME).size(), c.asks);
        if (stopped) continue;
        XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
    }
}

// During a seek: its own answer (its tag) asks once more from the seek's second; the window hears
// the seek answered, then the stream back only after the second answer.
TEST_F(RecordTest, AMediaLinkClosedDuringASeekIsAskedAgainAfterItsAnswer) {
    Started();
    Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 3);
    const int seekTag = source->Of(EMSG_SET_PLAY_TIME).back().seq;
    Clear();
    XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 1, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunFor(CNetFilePlayer::LINK_CLOSE_HOLD_MS);
    EXPECT_EQ(Ui(EMSG_NO_DATA).size(), 1u);
    EXPECT_TRUE(source->Of(EMSG_SET_PLAY_TIME).empty());
    XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr, seekTag, 0, hSource);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).size(), 1u);
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER)[0].seq, 3) << "the seek's own answer";
    auto asks = source->Of(EMSG_SET_PLAY_TIME);
    ASSERT_EQ(asks.size(), 1u);
    H264_DVR_FINDINFO next;
    std::memcpy(&next, asks[0].data.data(), sizeof next);
    const SDVRTime6 want = {2017, 3, 1, 10, 10, 0};
    EXPECT_EQ(std::memcmp(&next.startTime, &want, sizeof want), 0);
    EXPECT_TRUE(Ui(EMSG_STREAM_RECONNECTED).empty());
    XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 6, 0, nullptr, nullptr, asks[0].seq, 0, hSource);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(Ui(EMSG_STREAM_RECONNECTED).size(), 1u);
    EXPECT_EQ(p->ResumePlan().waiting, CNetFilePlayer::WAIT_NONE);
}

// A start the device refused leaves no stream: a seek is answered at once with that refusal,
// and nothing is asked of the session.
TEST_F(RecordTest, ASeekAfterARefusedStartIsAnsweredWithTheRefusal) {
    Post(h, EMSG_START_PLAY, 0, 0, 0, 2);
    Post(h, EMSG_START_RESULT, -11307, 0, 0, 2);
    // (The failed start took the decoder and draw recorders with it.)
    Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 7);
    ASSERT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).size(), 1u);
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER)[0].param1, -11307);
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER)[0].seq, 7);
    EXPECT_TRUE(source->Of(EMSG_SET_PLAY_TIME).empty());
}

// A new player goes on from the plan it takes over (the one it replaces, stopped after a
// refusal or restarted while it started): from the plan's second when it lies in the span, paused
// as the plan was (the device held at the start's answer, 5503 {2} told after 5501), at its
// speed; the plan reads as attribute 10016.
TEST_F(RecordTest, ANewPlayerGoesOnFromThePlanItTakesOver) {
    const int begin = (int)Local(2017, 3, 1, 10, 0, 0);
    const int inside = (int)Local(2017, 3, 1, 10, 40, 0);
    struct Case {
        const char* name;
        int second;
        bool paused;
        int speed;
        SDVRTime6 from;
    };
    const Case cases[] = {
        {"a fresh plan", 0, false, 0, {2017, 3, 1, 10, 0, 0}},
        {"a second inside", inside, false, 0, {2017, 3, 1, 10, 40, 0}},
        {"paused at a second", inside, true, 0, {2017, 3, 1, 10, 40, 0}},
        {"at a speed", inside, false, 2, {2017, 3, 1, 10, 40, 0}},
        {"a second of another day", begin - 86400, true, -1, {2017, 3, 1, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        Make();
        CNetFilePlayer::SResumePlan plan;
        plan.second = c.second;
        plan.paused = c.paused;
        plan.speed = c.speed;
        p->AdoptPlan(plan);
        int32_t words[5] = {-1, -1, -1, -1, -1};
        ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, words), 0);
        EXPECT_EQ(words[0], c.second);
        EXPECT_EQ(words[1], c.paused ? 1 : 0);
        EXPECT_EQ(words[2], c.speed);
        Post(h, EMSG_START_PLAY, 0, 0, 0, 2);
        auto req = source->Of(EMSG_NET_FILE_PLAY);
        ASSERT_EQ(req.size(), 1u);
        H264_DVR_FINDINFO asked;
        std::memcpy(&asked, req[0].data.data(), sizeof asked);
        EXPECT_EQ(std::memcmp(&asked.startTime, &c.from, sizeof c.from), 0);
        EXPECT_EQ(std::memcmp(&asked.endTime, &span.endTime, sizeof span.endTime), 0);
        auto speeds = decoder->Of(EMSG_PLAY_SPEED);
        ASSERT_EQ(speeds.size(), c.speed ? 1u : 0u);
        if (c.speed) {
            EXPECT_EQ(speeds[0].param1, c.speed);
            EXPECT_EQ(speeds[0].hUser, kReceiver) << "the receiver hears the speed applied";
        }
        Post(h, EMSG_START_RESULT, 0, 1, 0, 2);
        // The answer still tells the whole span (the ruler's day).
        ASSERT_EQ(Ui(EMSG_START_PLAY).size(), 1u);
        EXPECT_EQ(Ui(EMSG_START_PLAY)[0].str,
                  "length=0;beginTime=2017-03-01_10:00:00;endTime=2017-03-01_10:59:59;TotalTimes=3600");
        auto holds = source->Of(EMSG_PAUSE_TRANSFER);
        EXPECT_EQ(!holds.empty() && holds.back().param1 == 0, c.paused) << "the device held exactly when paused";
        auto pauses = Ui(EMSG_PLAYER_PAUSE);
        ASSERT_EQ(pauses.size(), c.paused ? 1u : 0u);
        if (c.paused) {
            EXPECT_EQ(pauses[0].param1, EPLAY_PAUSED);
            EXPECT_EQ(p->PlayState(), EPLAY_PAUSED);
            // A resume plays it on.
            Post(h, EMSG_PLAYER_PAUSE, 0);
            EXPECT_EQ(source->Of(EMSG_PAUSE_TRANSFER).back().param1, 1);
            EXPECT_FALSE(p->ResumePlan().paused);
        } else {
            EXPECT_EQ(p->PlayState(), EPLAY_PLAYING);
        }
        // Pictures before the second it started from are not this playback's.
        const int from = std::max(c.second, begin) == c.second && c.second <= (int)Local(2017, 3, 1, 10, 59, 59) ? c.second : begin;
        EXPECT_EQ(p->BeginTime(), from);
    }
}

// Played to its end: the session is told the stream is over (so a link lost later has nothing
// to re-open and no re-login waits for it), a loss or a return after it asks nothing and says
// nothing (the window keeps its end), and the plan goes back to the span's begin for the player
// a tap starts. Close does not stop it twice; a seek back plays again and is stopped at close.
TEST_F(RecordTest, APlayedOutPlaybackAsksNothingMoreOfTheSession) {
    Started();
    Post(h, EMSG_PLAY_INFO, 0, (int)Local(2017, 3, 1, 10, 59, 58), p->Sequence(), 0, "2017-03-01 10:59:58;bits=1;");
    Clear();
    Post(h, EMSG_PLAY_END);
    auto stops = source->Of(EMSG_STOP_NET_FILE_PLAY);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].param2, 1);
    EXPECT_EQ(p->ResumePlan().second, 0);
    Clear();
    Post(h, EMSG_MEDIA_NOTICE);
    Post(h, EMSG_STREAM_RECONNECTED);
    EXPECT_TRUE(Ui().empty()) << "the loss said after the end";
    EXPECT_TRUE(source->seen.empty());
    EXPECT_FALSE(p->DeviceLost());
    XBASIC::PostNew(h, EMSG_NO_DATA, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(Ui().empty());
    // A seek back plays again: its stream is stopped at close.
    Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 4);
    XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 3, 0, nullptr, nullptr, source->Of(EMSG_SET_PLAY_TIME).back().seq, 0,
                    hSource);
    XBASIC::RunUntilIdle();
    Clear();
    XBASIC::DestroyObject(h);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(source->Of(EMSG_STOP_NET_FILE_PLAY).size(), 1u);
    EXPECT_EQ(source->Of(EMSG_STOP_NET_FILE_PLAY)[0].param1, 3);
}

TEST_F(RecordTest, APositionSeekSendsTheEmptyFileRecord) {
    Started();
    Post(h, EMSG_SET_PLAY_POS, 40, 0, 0, 6);
    auto s = source->Of(EMSG_SET_PLAY_POS);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].param1, 40);
    ASSERT_EQ(s[0].data.size(), sizeof(H264_DVR_FILE_DATA));
    EXPECT_EQ(s[0].data, std::string(sizeof(H264_DVR_FILE_DATA), '\0'));
    EXPECT_EQ(Ui(EMSG_SEEK_POS_ANSWER)[0].param1, 0);
}

TEST_F(RecordTest, PauseHoldsTheDeviceTransferFirst) {
    Started();
    Clear();
    Post(h, EMSG_PLAYER_PAUSE, 1);
    auto holds = source->Of(EMSG_PAUSE_TRANSFER);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].param1, 0);
    EXPECT_EQ(holds[0].param2, EMSG_STOP_NET_FILE_PLAY);
    EXPECT_EQ(holds[0].param3, 3);
    Post(h, EMSG_PLAYER_PAUSE, 0);
    EXPECT_EQ(source->Of(EMSG_PAUSE_TRANSFER).back().param1, 1);
    // Paused while a seek is on its way: a hold sent now would reach the session before the
    // restart (it goes to the front) and the restarted stream would run; the seek's answer holds.
    Clear();
    Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 9);
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_TRUE(source->Of(EMSG_PAUSE_TRANSFER).empty());
    XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr, source->Of(EMSG_SET_PLAY_TIME).back().seq, 0,
                    hSource);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(source->Of(EMSG_PAUSE_TRANSFER).size(), 1u);
    EXPECT_EQ(source->Of(EMSG_PAUSE_TRANSFER)[0].param1, 0);
}

TEST_F(RecordTest, TransferIsHeldAndReleasedOnceForEachFillChange) {
    Started();
    Clear();
    XBASIC::RunFor(1000);
    auto asks = decoder->Of(EMSG_TRANSFER_STATE);
    ASSERT_EQ(asks.size(), 1u) << "one fill query per check tick";
    EXPECT_EQ(asks[0].param2, h);
    XBASIC::RunFor(1000);
    EXPECT_EQ(decoder->Of(EMSG_TRANSFER_STATE).size(), 2u);

    // Fill states as the decoder answers: full, full, in between, low, low, full.
    for (int state : {0, 0, 2, 1, 1, 0}) {
        XBASIC::PostNew(h, EMSG_TRANSFER_STATE, state, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
        XBASIC::RunUntilIdle();
    }
    std::vector<std::pair<int, int>> toSession;
    for (const auto& s : source->seen)
        if (s.id == EMSG_PAUSE_TRANSFER || s.id == EMSG_TRANSFER_STATE) toSession.push_back({s.id, s.param1});
    const std::vector<std::pair<int, int>> want = {{EMSG_TRANSFER_STATE, 0}, {EMSG_PAUSE_TRANSFER, 0},
                                                   {EMSG_TRANSFER_STATE, 1}, {EMSG_PAUSE_TRANSFER, 1},
                                                   {EMSG_TRANSFER_STATE, 0}, {EMSG_PAUSE_TRANSFER, 0}};
    // Both went to the front of the session's queue: 4020 posted last, handled first.
    EXPECT_EQ(toSession, want);
    EXPECT_TRUE(p->TransferHeld());

    // Not while paused.
    Post(h, EMSG_PLAYER_PAUSE, 1);
    source->seen.clear();
    decoder->seen.clear();
    XBASIC::PostNew(h, EMSG_TRANSFER_STATE, 1, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunFor(1000);
    EXPECT_TRUE(source->Of(EMSG_TRANSFER_STATE).empty());
    EXPECT_TRUE(decoder->Of(EMSG_TRANSFER_STATE).empty());
}

// Holds and runs of the device's transfer go to the front of the session's queue from three
// places (the user's pause, the pause kept over a seek's or a re-open's answer, the hold for the
// decoder's fill level), so two sent before the session ran reach it the other way round. Each
// is numbered, the later the higher, whatever place sent it, so the session can keep the one
// asked last; and the last one asked is the state the player wants: a release for the fill level
// never ends a pause, and a resume or a restarted stream ends a hold for the fill level, which the
// decoder's next full answer asks again.
TEST_F(RecordTest, HoldsAndRunsOfTheTransferAreNumberedInTheOrderAsked) {
    enum Step { Ask, AnswerStart, Full, Low, Pause, Resume, Seek, Answer, Lost, Back };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> runs;  // the 4045s' run flags in the order asked; the last is the device's state
    };
    const Case cases[] = {
        {"pause, resume", {Pause, Resume}, {0, 1}},
        {"held for the fill level, then paused", {Full, Pause}, {0, 0}},
        {"released for the fill level, then paused", {Full, Low, Pause}, {0, 1, 0}},
        {"held, paused, resumed, the decoder still full", {Full, Pause, Resume, Full}, {0, 0, 1, 0}},
        {"paused during a seek", {Seek, Pause, Answer}, {0}},
        {"paused during a seek, resumed after it", {Seek, Pause, Answer, Resume}, {0, 1}},
        {"held, a seek restarts the stream, the decoder full again", {Full, Seek, Answer, Full}, {0, 0}},
        {"paused, re-opened after a lost link", {Pause, Lost, Back, Answer}, {0, 0}},
        {"paused, re-opened, resumed", {Pause, Lost, Back, Answer, Resume}, {0, 0, 1}},
        {"paused before the start's answer", {Ask, Pause, AnswerStart}, {0, 0}},
        {"paused before the start's answer, resumed", {Ask, Pause, AnswerStart, Resume}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDecoderAndDraw();
        Clear();
        Make();
        if (c.steps.front() != Ask) Started();
        Clear();
        for (Step step : c.steps) {
            switch (step) {
            case Ask: Post(h, EMSG_START_PLAY, 0, 0, 0, 2); break;
            case AnswerStart: Post(h, EMSG_START_RESULT, 0, 1, 0, 2); break;
            case Full:
            case Low:
                XBASIC::PostNew(h, EMSG_TRANSFER_STATE, step == Full ? 0 : 1, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
                XBASIC::RunUntilIdle();
                break;
            case Pause: Post(h, EMSG_PLAYER_PAUSE, 1); break;
            case Resume: Post(h, EMSG_PLAYER_PAUSE, 0); break;
            case Seek: Post(h, EMSG_SET_PLAY_TIME, 600, 0, 0, 9); break;
            case Answer:
                XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 5, 0, nullptr, nullptr,
                                source->Of(EMSG_SET_PLAY_TIME).back().seq, 0, hSource);
                XBASIC::RunUntilIdle();
                break;
            case Lost: Post(h, EMSG_MEDIA_NOTICE); break;
            case Back: Post(h, EMSG_STREAM_RECONNECTED); break;
            }
        }
        // The recorder ran after each step, so it saw them in the order asked.
        std::vector<int> runs;
        int last = 0;
        for (const Seen& t : source->Of(EMSG_PAUSE_TRANSFER)) {
            runs.push_back(t.param1);
            EXPECT_GT(t.seq, last) << "not numbered above the one asked before it";
            last = t.seq;
        }
        EXPECT_EQ(runs, c.runs);
        XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
    }
}

TEST_F(RecordTest, IntelligentPlaybackSendsTheCommandAndSwitchesTheDecoder) {
    Started();
    struct Case {
        const char* filter;
        int speed, deviceResult, sentSpeed, decoderMode;
    };
    const Case cases[] = {{"ALLALARM", 8, 1, 8, 0}, {"ALLALARM", 8, -11400, 8, -1}, {"", 8, 1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Clear();
        Post(h, EMSG_INTEL_PLAY, c.speed, 0, 0, 30, c.filter);
        auto cmd = source->Of(EMSG_DEV_SET_CONFIG_JSON);
        ASSERT_EQ(cmd.size(), 1u);
        EXPECT_EQ(cmd[0].str, "OPPlayBack");
        EXPECT_EQ(cmd[0].param2, -1) << "whole device";
        EXPECT_EQ(cmd[0].sender, h);
        const std::string& json = cmd[0].data;
        EXPECT_NE(json.find("\"Action\":\"SetIntelligentType\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"StartTime\":\"2017-03-01 10:00:00\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"EndTime\":\"2017-03-01 10:59:59\""), std::string::npos) << json;
        EXPECT_NE(json.find(std::string("\"IntelligentPlayBackEvent\":\"") + c.filter + "\""), std::string::npos);
        EXPECT_NE(json.find("\"IntelligentPlayBackSpeed\":" + std::to_string(c.sentSpeed)), std::string::npos);
        EXPECT_NE(json.find("\"Stream_Type\":1"), std::string::npos) << json;
        EXPECT_NE(json.find("\"FileName\":\"\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"PlayMode\":\"ByTime\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"Name\":\"OPPlayBack\""), std::string::npos) << json;
        XBASIC::PostNew(h, EMSG_DEV_SET_CONFIG_JSON, c.deviceResult, 0, 0, nullptr, nullptr, 30, 0, hSource);
        XBASIC::RunUntilIdle();
        ASSERT_EQ(decoder->Of(EMSG_DEC_INTEL_MODE).size(), 1u);
        EXPECT_EQ(decoder->Of(EMSG_DEC_INTEL_MODE)[0].param1, c.decoderMode);
        ASSERT_EQ(Ui(EMSG_INTEL_PLAY).size(), 1u);
        EXPECT_EQ(Ui(EMSG_INTEL_PLAY)[0].param1, c.deviceResult);
        EXPECT_EQ(Ui(EMSG_INTEL_PLAY)[0].seq, 30);
    }
}

TEST_F(RecordTest, TheEndIsReportedAndCloseStopsThePlaybackOnce) {
    Started();
    Clear();
    Post(h, EMSG_PLAY_END);
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_BUFFER_END, EMSG_PLAY_END}));
    EXPECT_EQ(Ui(EMSG_PLAY_END)[0].param1, 0);
    EXPECT_EQ(p->EndOfData(), 1);
    // The session hears of the end at once, Close stops nothing more.
    XBASIC::DestroyObject(h);
    XBASIC::RunUntilIdle();
    auto stops = source->Of(EMSG_STOP_NET_FILE_PLAY);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].param1, 1);
    EXPECT_EQ(stops[0].param2, 1);
    EXPECT_EQ(stops[0].param3, 3);
}

} // namespace

namespace {

// A pause asked is the plan's pause from the moment it is asked (the entry point marks it on the
// caller's thread), before the player has taken the request; a toggle asks the other of what the
// plan says; once taken, the plan is the player's own again. A player without a plan of its own
// (live) reads the same way through attribute 10016.
TEST_F(RecordTest, APauseAskedIsInThePlanAtOnce) {
    Started();
    EXPECT_FALSE(p->ResumePlan().paused);
    p->NotePauseAsked(1);
    EXPECT_TRUE(p->ResumePlan().paused) << "before the request was taken";
    int32_t v[5] = {};
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[1], 1);
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_TRUE(p->ResumePlan().paused);
    EXPECT_EQ(source->Of(EMSG_PAUSE_TRANSFER).back().param1, 0) << "the device held";
    // A toggle asks the resume of a paused plan.
    p->NotePauseAsked(-1);
    EXPECT_FALSE(p->ResumePlan().paused);
    Post(h, EMSG_PLAYER_PAUSE, -1);
    EXPECT_FALSE(p->ResumePlan().paused);
    EXPECT_EQ(Ui(EMSG_PLAYER_PAUSE).back().param1, EPLAY_PLAYING);
    // A request the player cannot take (stopped) leaves the plan as the player has it.
    Post(h, EMSG_START_RESULT, -11307, 0, 0, 2);
    p->NotePauseAsked(1);
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_FALSE(p->ResumePlan().paused);
}

} // namespace
