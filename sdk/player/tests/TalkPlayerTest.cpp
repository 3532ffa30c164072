// The talk player against recorders: the talk request, a refused start, the one close.
#include "PlayerFixture.h"
#include "player/CTalkPlayer.h"

using namespace playertest;
using namespace TESKSDK_LIB;

namespace {

// Every test begins with the start request already handled under sequence number 6, so the answers
// checked below must carry that 6 back.
class TalkTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        p = new CTalkPlayer(kReceiver, hSource, hDecoder);
        h = p->GetHandle();
        Post(h, EMSG_START_PLAY, 0, 0, 0, 6, nullptr, kReceiver);
    }
    CTalkPlayer* p = nullptr;
    int h = -1;
};

TEST_F(TalkTest, StartOpensTheTalkChannelForTheDecoder) {
    auto t = source->Of(EMSG_DEV_START_TALK);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].param1, hDecoder);
    EXPECT_EQ(t[0].sender, h);
    EXPECT_EQ(t[0].seq, 6);
    EXPECT_EQ(p->Draw(), -1);
    // The device's yes comes from hSource with code 0. The UI must hear it once, as
    // EMSG_DEV_START_TALK and with the request's sequence number.
    XBASIC::PostNew(h, EMSG_START_RESULT, 0, 255, 0, "", nullptr, 6, 0, hSource);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(UiIds(), (std::vector<int>{EMSG_DEV_START_TALK}));
    EXPECT_EQ(Ui()[0].seq, 6);
    EXPECT_EQ(Ui()[0].param1, 0);
    // Pausing reaches only the decoder.
    Post(h, EMSG_PLAYER_PAUSE, 1);
    EXPECT_EQ(decoder->Of(EMSG_PLAYER_PAUSE).size(), 1u);
    EXPECT_TRUE(Alive(h));
}

TEST_F(TalkTest, ARefusedTalkIsAnsweredAndEndsThePlayerAtOnce) {
    // A negative param1 is a refusal: the code has to reach the UI unchanged, and the player has
    // to end by itself.
    Post(h, EMSG_START_RESULT, -400012, 0, 0, 6);
    auto a = Ui(EMSG_DEV_START_TALK);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].param1, -400012);
    EXPECT_EQ(a[0].seq, 6);
    XBASIC::RunUntilIdle();
    EXPECT_FALSE(Alive(h)) << "no 4000 ms wait";
    // The refused player still sends its stop, and only one.
    EXPECT_EQ(source->Of(EMSG_DEV_STOP_TALK).size(), 1u);
    EXPECT_TRUE(Ui(EMSG_START_PLAY).empty());
}

TEST_F(TalkTest, DestroyingClosesTheChannelExactlyOnce) {
    Post(h, EMSG_START_RESULT, 0, 0, 0, 6);
    // Destruction after an accepted start has to send the single stop itself, naming the receiver
    // in param1, and take the decoder down too.
    EXPECT_EQ(XBASIC::DestroyObject(h), 0);
    XBASIC::RunUntilIdle();
    auto stops = source->Of(EMSG_DEV_STOP_TALK);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].param1, kReceiver);
    EXPECT_EQ(stops[0].sender, h);
    EXPECT_FALSE(Alive(hDecoder));
}

} // namespace
