// The live player against recorders: the real-play request, pause and resume, stop, stalled
// streams and a start without a session.
#include "PlayerFixture.h"
#include <cstring>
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
    Make(hDraw);
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_START_RESULT, 0);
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
}

TEST_F(LiveTest, AStalledStreamIsReportedOnlyWhilePlaying) {
    Make(hDraw);
    Post(h, EMSG_START_PLAY);
    Post(h, EMSG_START_RESULT, 0);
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
