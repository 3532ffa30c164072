// The live player against recorders: the real-play request, pause and resume, stop, stalled
// streams and a start without a session.
#include "PlayerFixture.h"
#include <cstring>
#include <string>
#include <vector>
#include "player/CRTMediaPlayer.h"

using namespace playertest;
using namespace TESKSDK_LIB;

namespace {

class LiveTest : public PlayerTest {
protected:
    void Make(int drawHandle) {
        p = new CRTMediaPlayer(2, 1, kReceiver, hSource, hDecoder, drawHandle);
        h = p->GetHandle();
    }
    // A player on the draw object whose start the session answered.
    void MakeStarted() {
        Make(hDraw);
        Post(h, EMSG_START_PLAY);
        Post(h, EMSG_START_RESULT, 0);
    }
    CRTMediaPlayer* p = nullptr;
    int h = -1;
};

TEST_F(LiveTest, StartAsksTheSessionForTheChannelWithTheDecoderAsReceiver) {
    Make(hDraw);
    Post(h, EMSG_START_PLAY, 0, 0, 0, 8, nullptr, kReceiver);
    auto rp = source->Of(EMSG_REAL_PLAY);
    ASSERT_EQ(rp.size(), 1u);
    EXPECT_EQ(rp[0].param1, hDecoder);
    EXPECT_EQ(rp[0].sender, h);
    EXPECT_EQ(rp[0].seq, 8);
    ASSERT_EQ(rp[0].data.size(), 24u);
    int32_t w[6];
    std::memcpy(w, rp[0].data.data(), sizeof w);
    EXPECT_EQ(w[0], 2);
    EXPECT_EQ(w[1], 1);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[4], 0);
    EXPECT_EQ(w[5], 0);
    EXPECT_EQ(XBASIC::GetIntAttr(h, EPA_CHANNEL), 2);
    EXPECT_EQ(XBASIC::GetIntAttr(h, EPA_STREAM_TYPE), 1);
}

TEST_F(LiveTest, PauseTellsTheSessionFirstThenTheDecoder) {
    MakeStarted();
    Clear();
    Post(h, EMSG_PLAYER_PAUSE, 1);
    auto pauses = source->Of(EMSG_PAUSE_REAL_PLAY);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].param1, h);
    EXPECT_EQ(pauses[0].param2, 1);
    // Both went to the front of the decoder's queue: 5503 was posted last, so it runs first.
    EXPECT_EQ(decoder->Ids(), (std::vector<int>{EMSG_PLAYER_PAUSE, EMSG_REFRESH}));
    EXPECT_EQ(draw->Of(EMSG_PLAYER_PAUSE).size(), 1u);
    Post(h, EMSG_PLAYER_PAUSE, 0);
    EXPECT_EQ(source->Of(EMSG_PAUSE_REAL_PLAY).back().param2, 0);
    EXPECT_EQ(Ui(EMSG_PLAYER_PAUSE).back().param1, 1);
    // Each pause is numbered for its receivers, the later the higher: one that overtook an
    // earlier at the front of their queues is still known as the later.
    pauses = source->Of(EMSG_PAUSE_REAL_PLAY);
    auto atDecoder = decoder->Of(EMSG_PLAYER_PAUSE);
    ASSERT_EQ(pauses.size(), 2u);
    ASSERT_EQ(atDecoder.size(), 2u);
    EXPECT_GT(pauses[0].param3, 0);
    EXPECT_GT(pauses[1].param3, pauses[0].param3);
    EXPECT_EQ(atDecoder[0].param2, pauses[0].param3);
    EXPECT_EQ(atDecoder[1].param2, pauses[1].param3);
    // The pause kept over a new start of the stream is a later one too.
    Post(h, EMSG_PLAYER_PAUSE, 1);
    Post(h, EMSG_START_RESULT, 0);
    atDecoder = decoder->Of(EMSG_PLAYER_PAUSE);
    ASSERT_EQ(atDecoder.size(), 4u);
    EXPECT_EQ(atDecoder[3].param1, 1);
    EXPECT_GT(atDecoder[3].param2, atDecoder[2].param2);
}

TEST_F(LiveTest, AStalledStreamIsReportedOnlyWhilePlaying) {
    MakeStarted();
    Post(h, EMSG_NO_DATA, 0, 0, 0, 0);
    ASSERT_EQ(Ui(EMSG_NO_DATA).size(), 1u);
    EXPECT_EQ(Ui(EMSG_NO_DATA)[0].sender, h);
    auto restart = source->Of(EMSG_NO_DATA);
    ASSERT_EQ(restart.size(), 1u);
    EXPECT_EQ(restart[0].param1, 1);
    EXPECT_EQ(restart[0].param2, 2);
    Post(h, EMSG_PLAYER_PAUSE, 1);
    Post(h, EMSG_NO_DATA);
    EXPECT_EQ(Ui(EMSG_NO_DATA).size(), 1u) << "ignored while paused";
    EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 1u);
}

TEST_F(LiveTest, StopSendsOneStreamStopAlsoAfterAFailedStart) {
    Make(hDraw);
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_START_RESULT, -10005);
    ASSERT_EQ(source->Of(EMSG_STOP_REAL_PLAY).size(), 1u);
    EXPECT_EQ(source->Of(EMSG_STOP_REAL_PLAY)[0].param1, h);
    XBASIC::RunFor(4100);
    EXPECT_FALSE(Alive(h));
    EXPECT_EQ(source->Of(EMSG_STOP_REAL_PLAY).size(), 1u) << "the destruction does not stop it twice";

    Make(hDraw = (new Recorder())->GetHandle());
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_START_RESULT, 0);
    XBASIC::DestroyObject(h);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(source->Of(EMSG_STOP_REAL_PLAY).size(), 2u);
}

TEST_F(LiveTest, WithoutADrawObjectTheDrawStartIsDropped) {
    Make(-1);
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_START_RESULT, 0);
    EXPECT_EQ(decoder->Of(EMSG_DEC_START)[0].param1, -1);
    EXPECT_TRUE(draw->seen.empty());
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_START_PLAY, EMSG_BUFFER_BEGIN}));
}

TEST_F(LiveTest, WithoutASessionTheStartFailsAndThePlayerEnds) {
    p = new CRTMediaPlayer(0, 0, kReceiver, 0, hDecoder, hDraw);
    h = p->GetHandle();
    Post(h, EMSG_START_PLAY, 0, 0, 0, 4);
    ASSERT_EQ(Ui(EMSG_START_PLAY).size(), 1u);
    EXPECT_EQ(Ui(EMSG_START_PLAY)[0].param1, EPLAYER_NO_SOURCE);
    EXPECT_EQ(Ui(EMSG_START_PLAY)[0].seq, 4);
    XBASIC::RunFor(4100);
    EXPECT_FALSE(Alive(h));
}

} // namespace

// A stream that stops while the device link stays, by how it is heard (its media link closed,
// told by the decoder; no media for a while) and the player's state then (playing, paused): the
// receiver hears which at once, the session is asked for the stream again, and nothing more is
// asked until the answer; a refusal is followed by one more ask STREAM_RETRY_MS later, and the
// stream back (5514) ends it. A lost device link is the session's to restore: nothing is asked.
TEST_F(LiveTest, AStreamThatStopsWithTheLinkUpIsAskedAgainUntilItComes) {
    enum class Heard { LinkClosed, Silence };
    struct Case {
        Heard heard;
        bool paused;
        bool asked;  // a paused player waits for no media: silence is nothing to it
    } cases[] = {
        {Heard::LinkClosed, false, true},
        {Heard::LinkClosed, true, true},
        {Heard::Silence, false, true},
        {Heard::Silence, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.heard == Heard::LinkClosed ? "link closed" : "silence") +
                     (c.paused ? ", paused" : ", playing"));
        // The player of the case before took its decoder and draw object with it.
        NewDecoderAndDraw();
        MakeStarted();
        if (c.paused) Post(h, EMSG_PLAYER_PAUSE, 1);
        Clear();
        auto hear = [&] {
            if (c.heard == Heard::LinkClosed) {
                XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
                XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS);
            } else {
                XBASIC::PostNew(h, EMSG_NO_DATA, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
            }
            XBASIC::RunUntilIdle();
        };
        hear();
        if (!c.asked) {
            EXPECT_TRUE(Ui(EMSG_NO_DATA).empty());
            EXPECT_TRUE(source->Of(EMSG_NO_DATA).empty());
            XBASIC::DestroyObject(h);
            XBASIC::RunUntilIdle();
            continue;
        }
        ASSERT_EQ(Ui(EMSG_NO_DATA).size(), 1u);
        EXPECT_EQ(Ui(EMSG_NO_DATA)[0].param1, c.heard == Heard::LinkClosed ? ESTREAM_LINK_CLOSED : ESTREAM_SILENT);
        EXPECT_TRUE(Ui(EMSG_MEDIA_NOTICE).empty()) << "the device link is not what went";
        ASSERT_EQ(source->Of(EMSG_NO_DATA).size(), 1u);
        EXPECT_EQ(source->Of(EMSG_NO_DATA)[0].param2, 2) << "the channel";
        EXPECT_TRUE(p->StreamAway());
        // Heard again while the ask is out: nothing new.
        hear();
        XBASIC::RunFor(CRTMediaPlayer::STREAM_RETRY_MS * 2);
        EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 1u);
        EXPECT_EQ(Ui(EMSG_NO_DATA).size(), 1u);
        // Refused: the player stays, and asks once more later.
        Post(h, EMSG_START_RESULT, -11307, 0, 0, 0, "Reconnect");
        EXPECT_TRUE(Alive(h));
        EXPECT_TRUE(Ui(EMSG_START_PLAY).empty()) << "a refused ask is no failed start";
        EXPECT_TRUE(source->Of(EMSG_STOP_REAL_PLAY).empty());
        XBASIC::RunFor(CRTMediaPlayer::STREAM_RETRY_MS - 1500);
        EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 1u);
        XBASIC::RunFor(2000);
        EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 2u);
        // Back: the receiver hears it, and nothing more is asked.
        XBASIC::PostNew(h, EMSG_STREAM_RECONNECTED, 0, 1, 0, nullptr, nullptr, 0, 0, hSource);
        Post(h, EMSG_START_RESULT, 0, 0, 0, 0, "Reconnect");
        EXPECT_FALSE(p->StreamAway());
        EXPECT_EQ(Ui(EMSG_STREAM_RECONNECTED).size(), 1u);
        XBASIC::RunFor(CRTMediaPlayer::STREAM_RETRY_MS * 5);
        EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 2u);
        if (c.paused) EXPECT_EQ(source->Of(EMSG_PAUSE_REAL_PLAY).back().param2, 1) << "back paused";
        XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
    }
}

TEST_F(LiveTest, WhileTheDeviceLinkIsLostNothingIsAsked) {
    MakeStarted();
    Clear();
    // The session's notice (sender -1), then the media link's and the silence that follow it.
    Post(h, EMSG_MEDIA_NOTICE);
    XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::PostNew(h, EMSG_NO_DATA, 0, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunFor(CRTMediaPlayer::STREAM_RETRY_MS * 5);
    EXPECT_EQ(Ui(EMSG_MEDIA_NOTICE).size(), 1u);
    EXPECT_TRUE(Ui(EMSG_NO_DATA).empty());
    EXPECT_TRUE(source->Of(EMSG_NO_DATA).empty());
    // After the re-login the stream is back; a later closing of its media link (once the stream
    // showed a picture: a close before it may be the lost link's) is asked again.
    Post(h, EMSG_STREAM_RECONNECTED, 0, 1);
    XBASIC::PostNew(h, EMSG_PLAY_INFO, 0, 1000, p->Sequence(), nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS);
    EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), 1u);
    // A refusal of that ask leaves the player waiting to ask again.
    Post(h, EMSG_START_RESULT, -11307, 0, 0, 0, "Reconnect");
    EXPECT_TRUE(Alive(h));
    EXPECT_TRUE(p->StreamAway());
}

// A media link that closes with the device link (a device that drops its links closes them
// all; their closes come in no set order, the decoder passing its own on behind its media, however
// late) or after the player's own stop is no stream gone away: nothing is told of the stream,
// nothing asked, and the window's last words stay the device's loss until the stream is back.
// Alone, with the device link staying, a close is told and asked once the hold has passed; so is
// the close of the stream re-opened after the loss once that stream has shown a picture.
TEST_F(LiveTest, AMediaLinkClosedWithTheDeviceLinkOrAfterTheOwnStopIsNoStreamGone) {
    // Close: the decoder passes on a media link's close. Loss: the session's device link lost.
    // Back: the session's stream opened again after its re-login. Picture / OldPicture: a picture
    // of the player's current sequence / of the sequence the loss ended, from a lagging decoder.
    enum Step { Close, Loss, Back, Picture, OldPicture, WaitLessThanHold, WaitHold, OwnStop };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* words;  // told the receiver in order: L device lost, C link closed, B back
        size_t asks;
    } cases[] = {
        {"close alone", {Close}, "C", 1},
        {"close, loss at once", {Close, Loss}, "L", 0},
        {"close, loss within the hold", {Close, WaitLessThanHold, Loss}, "L", 0},
        {"close, own stop", {Close, OwnStop}, "", 0},
        {"close, loss after the hold", {Close, WaitHold, Loss}, "CL", 1},
        {"loss, close", {Loss, Close}, "L", 0},
        {"loss, close held past the stream's return", {Loss, Close, Back}, "LB", 0},
        {"loss, return, the lost link's close", {Loss, Back, Close}, "LB", 0},
        {"loss, return, close behind the lost link's pictures", {Loss, Back, OldPicture, Close}, "LB", 0},
        {"loss, return, the new link's close", {Loss, Back, Picture, Close}, "LBC", 1},
        {"loss, close, return, the new link's close", {Loss, Close, Back, Picture, Close}, "LBC", 1},
        {"close told, loss, return, the lost link's close", {Close, WaitHold, Loss, Back, Close}, "CLB", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDecoderAndDraw();
        MakeStarted();
        Clear();
        int lostSequence = p->Sequence();
        bool stopped = false;
        for (Step s : c.steps) {
            switch (s) {
            case Close: XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 0, 0, nullptr, nullptr, 0, 0, hDecoder); break;
            case Loss:
                lostSequence = p->Sequence();
                Post(h, EMSG_MEDIA_NOTICE);
                break;
            case Back: Post(h, EMSG_STREAM_RECONNECTED, 0, 1); break;
            case Picture:
            case OldPicture:
                XBASIC::PostNew(h, EMSG_PLAY_INFO, 0, 1000, s == Picture ? p->Sequence() : lostSequence, nullptr,
                                nullptr, 0, 0, hDecoder);
                break;
            case WaitLessThanHold: XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS - 100); break;
            case WaitHold: XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS); break;
            case OwnStop:
                XBASIC::DestroyObject(h);
                stopped = true;
                break;
            }
            XBASIC::RunUntilIdle();
        }
        XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS * 2);
        std::string words;
        for (const auto& m : Ui()) {
            if (m.id == EMSG_MEDIA_NOTICE) words += 'L';
            if (m.id == EMSG_NO_DATA && m.param1 == ESTREAM_LINK_CLOSED) words += 'C';
            if (m.id == EMSG_STREAM_RECONNECTED) words += 'B';
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(source->Of(EMSG_NO_DATA).size(), c.asks);
        if (stopped) continue;
        EXPECT_EQ(p->StreamAway(), !words.empty() && words.back() == 'C');
        XBASIC::DestroyObject(h);
        XBASIC::RunUntilIdle();
    }
}

// The device link lost while the player's ask for its stream was on its way: the ask's late
// refusal ends nothing (the window says the device was lost, the session opens the stream after
// its re-login); a refusal of the session's own opening after the re-login still ends the player.
TEST_F(LiveTest, TheLateRefusalOfAnAskSentBeforeTheDeviceLinkWasLostEndsNothing) {
    MakeStarted();
    Clear();
    XBASIC::PostNew(h, EMSG_MEDIA_NOTICE, 3, 0, 0, nullptr, nullptr, 0, 0, hDecoder);
    XBASIC::RunFor(CRTMediaPlayer::LINK_CLOSE_HOLD_MS);
    ASSERT_EQ(source->Of(EMSG_NO_DATA).size(), 1u) << "the stream is asked again";
    Post(h, EMSG_MEDIA_NOTICE);
    Post(h, EMSG_START_RESULT, -99988, 0, 0, 0, "Reconnect");
    XBASIC::RunFor(4100);
    EXPECT_TRUE(Alive(h));
    EXPECT_TRUE(Ui(EMSG_START_PLAY).empty()) << "no start failure told";
    EXPECT_TRUE(source->Of(EMSG_STOP_REAL_PLAY).empty());
    EXPECT_EQ(Ui(EMSG_MEDIA_NOTICE).size(), 1u) << "the device link's loss told";
    // The session's opening after its re-login, refused: the player ends as any refused start.
    Post(h, EMSG_START_RESULT, -11307, 0, 0, 0, "Reconnect");
    ASSERT_EQ(Ui(EMSG_START_PLAY).size(), 1u);
    EXPECT_EQ(Ui(EMSG_START_PLAY)[0].param1, -11307);
}

namespace {

TEST_F(LiveTest, ThePlanOfALivePlayerIsItsPauseAndSpeed) {
    MakeStarted();
    int32_t v[5] = {};
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[1], 0);
    p->NotePauseAsked(-1);
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[1], 1) << "asked, not yet taken";
    Post(h, EMSG_PLAYER_PAUSE, -1);
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[1], 1);
    Post(h, EMSG_PLAY_SPEED, 2);
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[2], 2);
    Post(h, EMSG_PLAY_SPEED, 9);
    ASSERT_EQ(XBASIC::GetAttr(h, EPA_RESUME_PLAN, v), 0);
    EXPECT_EQ(v[2], 2) << "a level no player takes";
}

} // namespace
