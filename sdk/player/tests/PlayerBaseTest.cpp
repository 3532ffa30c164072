// The player base: start sequence and result, pause answers, play information filtering,
// seeks, sound, passing-on of requests, attributes and the end of a failed player.
#include "PlayerFixture.h"
#include <cstring>

using namespace playertest;
using namespace TESKSDK_LIB;

namespace {

// The base with the begin and end times a subclass would set.
class SpanPlayer : public CMediaPlayer {
public:
    using CMediaPlayer::CMediaPlayer;
    // Writes the base's span fields directly, so a test can change the span in the middle of a
    // playback; the next play information is already judged by it.
    void SetSpan(int begin, int end) {
        m_beginTime = begin;
        m_endTime = end;
    }
};

// The player is destroyed through its handle, not with delete, so once h is dead a test may use
// only h and no longer p.
class BaseTest : public PlayerTest {
protected:
    // The base SetUp has to run first: the player's constructor takes the handles of the recorders
    // created there.
    void SetUp() override {
        PlayerTest::SetUp();
        p = new SpanPlayer(kReceiver, hSource, hDecoder, hDraw);
        h = p->GetHandle();
    }
    // Leaves the player playing with sequence 1 and its start messages already recorded, which is
    // why most tests call Clear right after it.
    void Started() {
        Post(h, EMSG_START_PLAY, 7, 0, 0, 3, nullptr, kReceiver);
        Post(h, EMSG_START_RESULT, 0, 0, 0, 3);
    }
    // Play information as the decoder sends it: param3 = the sequence it was last given.
    void Info(int t, int seqGiven, int p1 = 0) {
        // Posted directly because Post fixes the sender at -1, while this has to come from the
        // decoder. The time travels in param2 and the decoder's result in param1.
        XBASIC::PostNew(h, EMSG_PLAY_INFO, p1, t, seqGiven, "2024-01-01 00:00:00;bits=100;", nullptr, 0, 0, hDecoder);
        XBASIC::RunUntilIdle();
    }
    SpanPlayer* p = nullptr;
    int h = -1;
};

TEST_F(BaseTest, StartTellsDecoderAndDrawObjectAndTheReceiverHearsStartThenBuffering) {
    Post(h, EMSG_START_PLAY, 7, 0, 0, 3, nullptr, kReceiver);
    EXPECT_EQ(p->PlayState(), EPLAY_PLAYING);
    EXPECT_EQ(p->Buffering(), 1);
    // 4011 overtakes 4037: both went to the front, 4011 last.
    ASSERT_EQ(decoder->seen.size(), 2u);
    EXPECT_EQ(decoder->seen[0].id, EMSG_DEC_START);
    EXPECT_EQ(decoder->seen[0].param1, hDraw);
    EXPECT_EQ(decoder->seen[1].id, EMSG_SET_SEQUENCE);
    // The first start moves the sequence from 0 to 1, so play information tagged 0 counts as older
    // than the start.
    EXPECT_EQ(decoder->seen[1].param1, 1);
    for (const auto& s : decoder->seen) EXPECT_EQ(s.sender, h);
    ASSERT_EQ(draw->seen.size(), 1u);
    EXPECT_EQ(draw->seen[0].id, EMSG_DRAW_START);
    EXPECT_EQ(draw->seen[0].param1, 7);
    EXPECT_EQ(draw->seen[0].hUser, kReceiver);
    // The receiver hears nothing until the source has answered; buffering is on inside the player
    // but not yet told.
    EXPECT_TRUE(Ui().empty());

    XBASIC::PostNew(h, EMSG_START_RESULT, 0, 5, 2, "ok", nullptr, 3, 0, hSource);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(UiIds(), (std::vector<int>{EMSG_START_PLAY, EMSG_BUFFER_BEGIN}));
    Seen start = Ui()[0];
    EXPECT_EQ(start.hUser, kReceiver);
    EXPECT_EQ(start.sender, h);
    EXPECT_EQ(start.param1, 0);
    EXPECT_EQ(start.param2, 5) << "the source's own answer, id changed";
    EXPECT_EQ(start.seq, 3);
    EXPECT_EQ(start.str, "ok");
    EXPECT_EQ(XBASIC::GetIntAttr(h, EPA_DECODER), hDecoder);
    EXPECT_EQ(XBASIC::GetIntAttr(h, EPA_RECEIVER), kReceiver);
}

// The failure has two stages: the decoder and draw object go with the result, while the player's
// own handle stays valid until a timer runs out.
TEST_F(BaseTest, AFailedStartStopsEverythingAndThePlayerDiesFourSecondsLater) {
    Post(h, EMSG_START_PLAY, 0, 0, 0, 3);
    Post(h, EMSG_START_RESULT, -11301, 0, 0, 3);
    // Only the refusal is told; a failed start announces no buffering.
    ASSERT_EQ(UiIds(), (std::vector<int>{EMSG_START_PLAY}));
    EXPECT_EQ(Ui()[0].param1, -11301);
    EXPECT_EQ(p->PlayState(), EPLAY_STOPPED);
    EXPECT_EQ(p->Buffering(), 0);
    // Closed: decoder and draw object are gone at once.
    EXPECT_FALSE(Alive(hDecoder));
    EXPECT_FALSE(Alive(hDraw));
    // Stops 10 ms short of the four seconds; the 20 ms run further down brings the total to 4010
    // ms, past the deadline.
    XBASIC::RunFor(3990);
    EXPECT_TRUE(Alive(h));
    // A pause after the failure gets no answer.
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_TRUE(Ui(EMSG_PLAYER_PAUSE).empty());
    XBASIC::RunFor(20);
    EXPECT_FALSE(Alive(h));
}

TEST_F(BaseTest, PauseAnswersFollowTheRequestAndState) {
    Post(h, EMSG_PLAYER_PAUSE, 1, 0, 0, 9);
    EXPECT_TRUE(Ui().empty()) << "no answer before the start";
    Started();
    Clear();
    struct Step {
        // decoderPauses is the running total since Clear, not the number sent by this step.
        int request, state, decoderPauses;
    };
    // -1 toggles; 1 while paused changes nothing but is answered; 0 resumes.
    const Step steps[] = {{-1, 2, 1}, {-1, 1, 2}, {1, 2, 3}, {1, 2, 3}, {0, 1, 4}, {0, 1, 4}};
    // The first toggle turns playing (1) into paused (2) and sends one pause; the second turns it
    // back and makes two. The repeated 1 is answered with 2 again, but the total stays at 3, and
    // the repeated 0 likewise leaves it at 4.
    for (const Step& s : steps) {
        Post(h, EMSG_PLAYER_PAUSE, s.request, 0, 0, 11);
        auto a = Ui(EMSG_PLAYER_PAUSE);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a.back().param1, s.state) << "request " << s.request;
        EXPECT_EQ(a.back().seq, 11);
        EXPECT_EQ((int)decoder->Of(EMSG_PLAYER_PAUSE).size(), s.decoderPauses);
        EXPECT_EQ((int)draw->Of(EMSG_PLAYER_PAUSE).size(), s.decoderPauses);
    }
    // A toggle reaches the decoder resolved: the two -1 requests arrive as 1 (pause) and 0
    // (resume).
    EXPECT_EQ(decoder->Of(EMSG_PLAYER_PAUSE)[0].param1, 1);
    EXPECT_EQ(decoder->Of(EMSG_PLAYER_PAUSE)[1].param1, 0);
}

TEST_F(BaseTest, APauseBeforeTheStartResultLeavesThePlayerPaused) {
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_EQ(Ui(EMSG_PLAYER_PAUSE).back().param1, 2);
    // Drops what the pause itself sent, so the one pause counted below can only come from the
    // start result.
    decoder->seen.clear();
    Post(h, EMSG_START_RESULT, 0);
    ASSERT_EQ(decoder->Of(EMSG_PLAYER_PAUSE).size(), 1u);
    EXPECT_EQ(decoder->Of(EMSG_PLAYER_PAUSE)[0].param1, 1);
    EXPECT_EQ(p->PlayState(), EPLAY_PAUSED);
}

// Each call of Info changes one thing at a time, so a dropped message can be put down to a single
// filter: the sequence, the settle count or the begin time.
TEST_F(BaseTest, PlayInformationIsFilteredBySequenceSettleCountAndBeginTime) {
    Started();
    Clear();
    Info(100, 0);  // from before the start
    EXPECT_TRUE(Ui().empty());
    Info(100, 1);
    // The first information with the current sequence ends the buffering, and the receiver hears
    // that before the information itself.
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_BUFFER_END, EMSG_PLAY_INFO}));
    Seen i = Ui(EMSG_PLAY_INFO)[0];
    EXPECT_EQ(i.param1, 0);
    EXPECT_EQ(i.param2, 100);
    EXPECT_EQ(i.str, "2024-01-01 00:00:00;bits=100;");
    EXPECT_EQ(p->CurrentTime(), 100);
    Info(101, 1, -5);
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).back().param1, -5) << "a negative decoder result is passed";
    EXPECT_EQ(Ui(EMSG_BUFFER_END).size(), 1u);

    // A seek: the answer at once, then the first matching information is swallowed.
    Post(h, EMSG_SET_PLAY_TIME, 5, 0, 0, 21);
    // This 0 comes from the player alone, as the source is a recorder and has answered nothing
    // yet. The source's result below brings a second answer with the same id.
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).back().param1, 0);
    EXPECT_EQ(p->SeekSettle(), 1);
    XBASIC::PostNew(h, EMSG_SEEK_TIME_RESULT, 0, 0, 0, "moved", nullptr, 21, 0, hSource);
    XBASIC::RunUntilIdle();
    // The sequence moves on with the source's good result, and the decoder is told the new number,
    // so pictures still tagged 1 can be told from those after the seek.
    EXPECT_EQ(p->Sequence(), 2);
    EXPECT_EQ(decoder->Of(EMSG_SET_SEQUENCE).back().param1, 2);
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).back().str, "moved");
    EXPECT_EQ(Ui(EMSG_SEEK_TIME_ANSWER).back().seq, 21);
    EXPECT_EQ(Ui(EMSG_BUFFER_BEGIN).size(), 1u);
    const size_t infos = Ui(EMSG_PLAY_INFO).size();
    Info(102, 1);  // old sequence
    Info(105, 2);  // swallowed by the settle count, but ends the buffering
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).size(), infos);
    // One end belongs to the start (time 100) and one to the seek (time 105); the old-sequence 102
    // in between ended nothing.
    EXPECT_EQ(Ui(EMSG_BUFFER_END).size(), 2u);
    Info(106, 2);
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).size(), infos + 1);

    // Record playback: times before the begin are dropped.
    p->SetSpan(1600000000, 1600003600);
    // Ten seconds before the begin but with the right sequence, and the settle count is used up,
    // so only the begin time can drop it.
    Info(1599999990, 2);
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).size(), infos + 1);
    Info(1600000001, 2);
    // With a result of 0, param1 carries the begin time; it was 0 above because no span was set
    // then.
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).back().param1, 1600000000);
    EXPECT_EQ(Ui(EMSG_PLAY_INFO).back().param3, 1600003600);
}

TEST_F(BaseTest, AFailedSeekIsAnsweredWithoutBuffering) {
    Started();
    Clear();
    Post(h, EMSG_SET_PLAY_POS, 50, 0, 0, 4);
    EXPECT_EQ(Ui(EMSG_SEEK_POS_ANSWER).back().param1, 0);
    XBASIC::PostNew(h, EMSG_SEEK_POS_RESULT, -99994, 0, 0, nullptr, nullptr, 4, 0, hSource);
    XBASIC::RunUntilIdle();
    // The receiver gets two answers to one request: first the 0 for taking it, then the source's
    // failure.
    EXPECT_EQ(Ui(EMSG_SEEK_POS_ANSWER).back().param1, -99994);
    EXPECT_TRUE(Ui(EMSG_BUFFER_BEGIN).empty());
}

TEST_F(BaseTest, SoundTellsTheSourceOnlyWhenItTurnsOnOrOff) {
    Started();
    Clear();
    // The source sees 40 as on, 0 as off and 100 as on again. 60 and the second 0 change only the
    // level or nothing, so they reach the decoder alone.
    for (int v : {40, 60, 0, 0, 100}) Post(h, EMSG_SOUND, v);
    auto toDecoder = decoder->Of(EMSG_SOUND);
    ASSERT_EQ(toDecoder.size(), 5u);
    EXPECT_EQ(toDecoder[1].param1, 60);
    auto toSource = source->Of(EMSG_SOUND);
    ASSERT_EQ(toSource.size(), 3u);
    EXPECT_EQ(toSource[0].param1, 1);
    EXPECT_EQ(toSource[1].param1, 0);
    EXPECT_EQ(toSource[2].param1, 1);
    EXPECT_EQ(toSource[0].sender, h);
    EXPECT_TRUE(p->SoundOn());
}

TEST_F(BaseTest, RequestsArePassedOnToDecoderAndSource) {
    Started();
    Clear();
    Post(h, EMSG_PLAY_SPEED, 2, 0, 0, 5);
    ASSERT_EQ(decoder->Of(EMSG_PLAY_SPEED).size(), 1u);
    // The request was posted with hUser 0; the player puts its own receiver there before passing
    // it on.
    EXPECT_EQ(decoder->Of(EMSG_PLAY_SPEED)[0].hUser, kReceiver);
    EXPECT_EQ(decoder->Of(EMSG_PLAY_SPEED)[0].sender, h);
    ASSERT_EQ(source->Of(EMSG_PLAY_SPEED).size(), 1u);
    EXPECT_EQ(source->Of(EMSG_PLAY_SPEED)[0].param1, 2);

    // Recording and snapshot requests overtake media already queued at the decoder.
    decoder->seen.clear();
    // Only queued, not run: Post would let the decoder handle it at once and there would be
    // nothing left to overtake.
    XBASIC::PostNew(hDecoder, 11006, 0, 0, 0);  // media waiting
    XMSG* rec = new XMSG(EMSG_RECORD_START, 0, 0, 0, nullptr, "/tmp/x.mp4", nullptr, 6, 0);
    // The test keeps its own reference, so the message stays valid through the direct OnMsg call
    // and is given up by the Release after it.
    rec->AddRef();
    p->OnMsg(rec);  // handled here, before the decoder's turn
    rec->Release();
    XBASIC::RunUntilIdle();
    ASSERT_EQ(decoder->seen.size(), 2u);
    EXPECT_EQ(decoder->seen[0].id, EMSG_RECORD_START);
    EXPECT_EQ(decoder->seen[0].str, "/tmp/x.mp4");
    EXPECT_EQ(decoder->seen[0].hUser, kReceiver);
    Post(h, EMSG_SNAPSHOT, 0, 0, 1, 7, "/tmp/x.jpg");
    // The request's param3 of 1 is not passed on; the decoder gets 0.
    EXPECT_EQ(decoder->Of(EMSG_SNAPSHOT)[0].param3, 0);
    EXPECT_EQ(decoder->Of(EMSG_SNAPSHOT)[0].hUser, kReceiver);

    Post(h, EMSG_SOURCE_REQUEST, 3, 4, 5);
    EXPECT_EQ(source->Of(EMSG_SOURCE_REQUEST).size(), 1u);
    Post(h, EMSG_DEC_BUF_PROFILE, 7);
    EXPECT_EQ(decoder->Of(EMSG_DEC_BUF_PROFILE)[0].param1, 7);
    Post(h, EMSG_MEDIA_NOTICE, -3, 0, 0, 8, "lost");
    Post(h, EMSG_STREAM_RECONNECTED, 0, 0, 0, 8, "back");
    EXPECT_EQ(Ui(EMSG_MEDIA_NOTICE)[0].param1, -3);
    EXPECT_EQ(Ui(EMSG_MEDIA_NOTICE)[0].str, "lost");
    // A notice answers no request, so the 8 it was posted with is replaced by 0.
    EXPECT_EQ(Ui(EMSG_MEDIA_NOTICE)[0].seq, 0);
    EXPECT_EQ(Ui(EMSG_STREAM_RECONNECTED)[0].str, "back");

    Post(h, EMSG_REFRESH, 0, 0, 0, 12);
    EXPECT_EQ(decoder->Of(EMSG_REFRESH).size(), 1u);
    // The recorder standing in for the decoder never replies, so this answer is the player's own.
    EXPECT_EQ(Ui(EMSG_REFRESH)[0].seq, 12);

    // A buffer query goes to the decoder; with the decoder gone the query itself comes back.
    Post(h, EMSG_BUFFER_QUERY, 0, 0, 0, 13, nullptr, kReceiver);
    EXPECT_EQ(decoder->Of(EMSG_BUFFER_QUERY).size(), 1u);
    // The recorder goes with its handle, so from here on the test looks only at the receiver's
    // messages.
    XBASIC::DestroyObject(hDecoder);
    Post(h, EMSG_BUFFER_QUERY, 0, 0, 0, 14, nullptr, kReceiver);
    // The first query left no trace at the receiver because the recorder swallowed it; the single
    // entry is the second query, with its own sequence 14.
    ASSERT_EQ(Ui(EMSG_BUFFER_QUERY).size(), 1u);
    EXPECT_EQ(Ui(EMSG_BUFFER_QUERY)[0].seq, 14);
}

TEST_F(BaseTest, EndOfDataFlagAndTimesAttribute) {
    p->SetSpan(1000, 2000);
    Started();
    Info(1500, 1);
    for (int id : {EMSG_SOURCE_CLOSED, EMSG_SOURCE_STOPPED, EMSG_PLAY_END}) {
        // Each round starts with a good start result, which clears the flag the previous id set;
        // otherwise the second and third ids would pass without doing anything.
        Post(h, EMSG_START_RESULT, 0);
        EXPECT_EQ(p->EndOfData(), 0) << "a start clears it";
        Post(h, id);
        EXPECT_EQ(p->EndOfData(), 1) << id;
    }
    int32_t v[4] = {0, 0, 0, 0};
    // The four values are begin, current time, end and the end-of-data flag, which is still 1 from
    // the last round of the loop.
    EXPECT_EQ(XBASIC::GetAttr(h, EPA_PLAY_TIMES, v), 0);
    EXPECT_EQ(v[0], 1000);
    EXPECT_EQ(v[1], 1500);
    EXPECT_EQ(v[2], 2000);
    EXPECT_EQ(v[3], 1);
}

TEST_F(BaseTest, DecoderAttributesAreSetOnTheDecoder) {
    XBASIC::SetIntAttr(h, EPA_YUV_RECEIVER, 55);
    // An id outside the decoder's attributes, expected to read back from the player itself.
    XBASIC::SetIntAttr(h, 777, 3);
    XBASIC::SetStrAttr(h, EPA_CHANNEL, "dev1");
    XBASIC::RunUntilIdle();
    EXPECT_EQ(XBASIC::GetIntAttr(hDecoder, EPA_YUV_RECEIVER), 55);
    EXPECT_EQ(XBASIC::GetIntAttr(h, 777), 3);
    SZString s;
    XBASIC::GetStrAttr(hDecoder, EPA_CHANNEL, s);
    EXPECT_STREQ(s.c_str(), "dev1");
}

TEST_F(BaseTest, DestroyingThePlayerDestroysItsDecoderAndDrawObject) {
    Started();
    EXPECT_EQ(XBASIC::DestroyObject(h), 0);
    EXPECT_FALSE(Alive(hDecoder));
    EXPECT_FALSE(Alive(hDraw));
    // The player takes down the decoder and draw object but not the source, which has to outlive
    // it.
    EXPECT_TRUE(Alive(hSource));
    // Destroying a dead handle is reported with its own error rather than 0.
    EXPECT_EQ(XBASIC::DestroyObject(h), XBASIC::EOBJ_ERR_DEAD_DESTROY);
}

TEST_F(BaseTest, AReceiverOfZeroMeansThePlayerItself) {
    // Made without a decoder or draw object (-1 for both), and separate from the fixture's player,
    // so it has to be destroyed here.
    auto* q = new CMediaPlayer(0, hSource, -1, -1);
    EXPECT_EQ(q->Receiver(), q->GetHandle());
    XBASIC::DestroyObject(q->GetHandle());
}

} // namespace
