#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include "NetPeerFixture.h"
#include "netsdk/CDownloadMediaChannel.h"
#include "netsdk/CMediaChannel.h"
#include "netsdk/CNet.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

using namespace MNetSDK;
using nettest::Got;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

using NetMediaTest = nettest::NetPeerTest;
using nettest::kTimeoutMs;

TEST_F(NetMediaTest, LiveStartClaimsOnItsOwnLinkAndDeliversMedia) {
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    Got a = Answer(ECMD_MEDIA_CONTROL, seq);
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param2, rx->GetHandle());
    EXPECT_EQ(dev->GetCounters().connections, 2);
    auto claims = dev->Received(1413);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].sessionId, session);
    char sid[32];
    snprintf(sid, sizeof(sid), "0x%010x", session);
    EXPECT_NE(claims[0].body.find(sid), std::string::npos);
    EXPECT_NE(claims[0].body.find("\"Claim\""), std::string::npos);
    ASSERT_EQ(dev->Received(1410).size(), 1u);
    EXPECT_LT(ReceivedAt(1413), ReceivedAt(1410)) << "the claim goes before the start";

    ASSERT_TRUE(PumpUntil([&] { return rx->Of(ECMD_MEDIA_DATA).size() >= 5; }));
    Got d = rx->Of(ECMD_MEDIA_DATA)[0];
    EXPECT_EQ(d.param2, EMEDIA_LIVE);
    EXPECT_GT(d.body.size(), 8u);
    EXPECT_EQ(d.body.compare(0, 3, std::string("\0\0\1", 3)), 0) << "a media frame start";

    int stop = Media(EMEDIA_LIVE, EMCTRL_STOP, 0, rx->GetHandle());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, stop).param1, 0);
    EXPECT_EQ(dev->GetCounters().mediaStops, 1);
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().openConnections == 1; }));
}

TEST_F(NetMediaTest, UnansweredClaimIsRetriedEverySixSeconds) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = false; });
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().claims == 1; }));
    XBASIC::RunFor(5990);
    PumpFor(30);
    EXPECT_EQ(dev->GetCounters().claims, 1);
    XBASIC::RunFor(20);
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().claims == 2; }));
    EXPECT_EQ(dev->GetCounters().connections, 3) << "the retry connects the link again";
    EXPECT_TRUE(rx->Of(ECMD_CHANNEL_CLOSED).empty()) << "a retry is not a broken stream";
    EXPECT_FALSE(Answered(ECMD_MEDIA_CONTROL, seq));

    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = true; });
    XBASIC::RunFor(6010);
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    EXPECT_EQ(dev->GetCounters().claims, 3);
}

TEST_F(NetMediaTest, RefusedClaimAndRefusedStartAreAnsweredWithTheDeviceCode) {
    struct Case {
        const char* name;
        int type;
        std::function<void(simdevice::Behaviour&)> behaviour;
    };
    const Case cases[] = {
        {"live claim", EMEDIA_LIVE, [](simdevice::Behaviour& b) { b.claimRet = 106; }},
        {"live start", EMEDIA_LIVE, [](simdevice::Behaviour& b) { b.mediaStartRet = 106; }},
        // The playback channel's failures reach the requester too.
        {"playback claim", EMEDIA_PLAYBACK, [](simdevice::Behaviour& b) { b.claimRet = 106; }},
    };
    const std::string file = dev->Recordings()[0].fileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetBehaviour(simdevice::Behaviour{});
        dev->UpdateBehaviour(c.behaviour);
        int seq = Media(c.type, EMCTRL_START, 0, rx->GetHandle(), file.c_str());
        Got a = Answer(ECMD_MEDIA_CONTROL, seq);
        EXPECT_NE(a.param1, 0);
        EXPECT_NE(a.param1, ENET_TIMEOUT);
        // The channel is told to close its link.
        ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().openConnections == 1; }));
        XBASIC::RunFor(4100);  // stop confirmations and busy marks run out
        PumpFor(20);
    }
}

// Behind the relay-proxy agent a paused stream keeps its media link open with a 0x00 byte at
// the pause and every 30 s after; the switch is the pause/continue control marked for the agent (param3 4) only.
TEST_F(NetMediaTest, RelayAgentPauseKeepsTheMediaLinkWithAHeartBeatByte) {
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_MEDIA_DATA).empty(); }));
    int ch = 0;
    for (auto& g : rx->Of(ECMD_MEDIA_DATA)) ch = g.sender;
    ASSERT_GT(ch, 0);
    auto control = [&](int what, int kind) {
        SNetMediaControlParam* c = new SNetMediaControlParam();
        c->Control = what;
        c->MediaType = EMEDIA_LIVE;
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, 0, 1000, kind, nullptr, c, 0, 0, owner->GetHandle());
        PumpFor(20);
    };
    auto beats = [&] { return dev->GetCounters().mediaHeartBeats; };
    // The timer thread sleeps towards its next due time: the clock moves in steps so that each
    // step wakes it.
    auto advance = [](int ms) {
        for (; ms > 0; ms -= 500) {
            XBASIC::RunFor(std::min(ms, 500));
            PumpFor(2);
        }
    };
    control(EMCTRL_PAUSE, 0);  // a pause on a direct link: no heart-beat
    advance(31000);
    PumpFor(50);
    EXPECT_EQ(beats(), 0);

    control(EMCTRL_PAUSE, 4);  // a periodic timer is due when it is set: one byte at once
    XBASIC::RunFor(20);
    ASSERT_TRUE(PumpUntil([&] { return beats() == 1; }));
    advance(29880);
    PumpFor(50);
    EXPECT_EQ(beats(), 1);
    XBASIC::RunFor(200);
    ASSERT_TRUE(PumpUntil([&] { return beats() == 2; }));
    advance(30000);
    ASSERT_TRUE(PumpUntil([&] { return beats() == 3; }));

    control(EMCTRL_CONTINUE, 4);
    advance(61000);
    PumpFor(50);
    EXPECT_EQ(beats(), 3);
    EXPECT_EQ(dev->GetCounters().protocolErrors, 0);
    EXPECT_TRUE(rx->Of(ECMD_CHANNEL_CLOSED).empty()) << "the heart-beat keeps the stream";
}

// The command link drops while a live start waits for the device: the start is answered
// at once with the lost-link code, not by its time-out.
TEST_F(NetMediaTest, PendingStartAnsweredAtOnceWhenTheLinkDrops) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.dropOnMsgId = 1410; });
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    // The virtual clock stands still, so the request's time-out cannot answer it: an answer at
    // all is the drop's (a generous real-time deadline for a loaded machine).
    Got a = Answer(ECMD_MEDIA_CONTROL, seq, 20000);
    EXPECT_EQ(a.param1, ENET_READ_FAILED);
    // Exactly one answer: the time-out later finds nothing left to answer.
    XBASIC::RunFor(kTimeoutMs + 1000);
    PumpFor(20);
    int answers = 0;
    for (const Got& g : owner->Of(ECMD_MEDIA_CONTROL))
        if (g.param3 == seq) answers++;
    EXPECT_EQ(answers, 1);
}

TEST_F(NetMediaTest, SecondStartOnABusyChannelWaitsAndIsReposted) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = false; });
    int first = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    int second = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx2->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().claims == 1; }));
    PumpFor(50);
    EXPECT_EQ(dev->GetCounters().connections, 2) << "the second start waits";
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.answerClaims = true; });
    // Re-posted every 500 ms; once more than 3 whole seconds have passed the channel counts
    // as free and the second start runs.
    XBASIC::RunFor(3500);
    PumpFor(30);
    EXPECT_EQ(dev->GetCounters().claims, 1);
    XBASIC::RunFor(600);
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, second).param1, 0);
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, second).param2, rx2->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !rx2->Of(ECMD_MEDIA_DATA).empty(); }));
    EXPECT_FALSE(Answered(ECMD_MEDIA_CONTROL, first));
}

// A start or stop that waits for a busy channel is a request of the link it was asked on: when
// that link is lost it is answered with the loss, with the link's other requests, and never
// goes out on the next login's link (a seek's restart sent there streamed under a player
// that had paused the stream the next login opened; a stop would end that stream).
TEST_F(NetMediaTest, RequestWaitingForABusyChannelEndsWithItsLink) {
    const std::string file = dev->Recordings()[0].fileName;
    const struct {
        const char* name;
        int first, waiting;
    } cases[] = {
        {"a seek's start behind its stop", EMCTRL_STOP, EMCTRL_START},
        {"a stop behind a start", EMCTRL_START, EMCTRL_STOP},
    };
    MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_SET_OWNER, 0, 0, nullptr, nullptr, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 0.25; });
        int s0 = Media(EMEDIA_PLAYBACK, EMCTRL_START, 0, rx->GetHandle(), file.c_str());
        ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, s0).param1, 0);
        const size_t before = dev->Received(EMSG_PLAY_REQ).size();
        const int lostBefore = (int)owner->Of(ECMD_LINK_LOST).size();
        Media(EMEDIA_PLAYBACK, c.first, 0, rx->GetHandle(), file.c_str());
        const int waiting = Media(EMEDIA_PLAYBACK, c.waiting, 0, rx->GetHandle(), file.c_str());
        ASSERT_TRUE(PumpUntil([&] { return dev->Received(EMSG_PLAY_REQ).size() == before + 1; }));
        PumpFor(20);
        ASSERT_EQ(dev->Received(EMSG_PLAY_REQ).size(), before + 1) << "the second request waits";

        dev->DropLinks();
        ASSERT_TRUE(PumpUntil([&] { return (int)owner->Of(ECMD_LINK_LOST).size() > lostBefore; }));
        SDevLoginParam lp{};
        strcpy(lp.user, "admin");
        strcpy(lp.password, "pw");
        const int login = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof(lp), 0);
        ASSERT_EQ(Answer(ECMD_LOGIN, login).param1, 0);
        const uint32_t next = (uint32_t)XBASIC::GetIntAttr(hDev, EATTR_SESSION_ID);
        ASSERT_NE(next, session);
        // Answered with the loss before the next login was (its session drops the playback's
        // entry at the loss, and a failure read after a new login would end the new stream).
        int answeredAt = -1, loggedInAt = -1;
        const auto all = owner->All();
        for (size_t i = 0; i < all.size(); i++) {
            if (all[i].id == ECMD_MEDIA_CONTROL && all[i].param3 == waiting && answeredAt < 0) {
                answeredAt = (int)i;
                EXPECT_NE(all[i].param1, 0) << "answered as done";
            }
            if (all[i].id == ECMD_LOGIN && all[i].param3 == login) loggedInAt = (int)i;
        }
        EXPECT_TRUE(answeredAt >= 0 && answeredAt < loggedInAt) << "not answered when its link was lost";
        // Past the busy rule's retry and its whole busy span.
        XBASIC::RunFor(CNetDevice::CHANNEL_BUSY_RETRY_MS + 1000 * CNetDevice::CHANNEL_BUSY_SECONDS + 500);
        PumpFor(50);
        for (const auto& p : dev->Received(EMSG_PLAY_REQ))
            EXPECT_NE(p.sessionId, next) << "sent on the next login's link: " << p.body;
        int answers = 0;
        for (const Got& g : owner->Of(ECMD_MEDIA_CONTROL))
            if (g.param3 == waiting) answers++;
        EXPECT_EQ(answers, 1);
        session = next;
    }
}

TEST_F(NetMediaTest, PlaybackChannelsShareOneLink) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 0.25; });
    const std::string file = dev->Recordings()[0].fileName;
    int s0 = Media(EMEDIA_PLAYBACK, EMCTRL_START, 0, rx->GetHandle(), file.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, s0).param1, 0);
    // The second start on the same playback channel waits for the first to be answered.
    XBASIC::RunFor(500);
    int s1 = Media(EMEDIA_PLAYBACK, EMCTRL_START, 1, rx2->GetHandle(), file.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, s1).param1, 0);
    EXPECT_EQ(dev->GetCounters().claims, 1);
    EXPECT_EQ(dev->GetCounters().openConnections, 2);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_MEDIA_DATA).empty() && !rx2->Of(ECMD_MEDIA_DATA).empty(); }));
    EXPECT_EQ(rx->Of(ECMD_MEDIA_DATA)[0].param2, EMEDIA_PLAYBACK);

    XBASIC::RunFor(500);
    int stop0 = Media(EMEDIA_PLAYBACK, EMCTRL_STOP, 0, rx->GetHandle(), file.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, stop0).param1, 0);
    PumpFor(50);
    EXPECT_EQ(dev->GetCounters().openConnections, 2) << "channel 1 still plays";
    XBASIC::RunFor(500);
    int stop1 = Media(EMEDIA_PLAYBACK, EMCTRL_STOP, 1, rx2->GetHandle(), file.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, stop1).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().openConnections == 1; }));
}

// The device media frame stream, read apart from any SDK code.
struct MediaFrames {
    std::vector<std::string> video;
    int keyFrames = 0, audio = 0, width = 0, height = 0, bad = 0;
};

MediaFrames SplitFrames(const std::string& s) {
    MediaFrames r;
    size_t pos = 0;
    auto u8 = [&](size_t i) { return (unsigned)(unsigned char)s[pos + i]; };
    while (pos + 8 <= s.size()) {
        if (u8(0) != 0 || u8(1) != 0 || u8(2) != 1) {
            r.bad++;
            break;
        }
        size_t head = 8, len = 0;
        switch (u8(3)) {
        case 0xFC: case 0xFE:
            head = 16;
            if (pos + 16 > s.size()) return r;
            len = u8(12) | u8(13) << 8 | u8(14) << 16;
            r.width = (int)((u8(6) | ((u8(4) >> 4) & 3) << 8) * 8);
            r.height = (int)((u8(7) | ((u8(4) >> 6) & 3) << 8) * 8);
            r.keyFrames++;
            break;
        case 0xFD: len = u8(4) | u8(5) << 8 | u8(6) << 16; break;
        case 0xFA: case 0xF9: len = u8(6) | u8(7) << 8; break;
        default: r.bad++; return r;
        }
        if (pos + head + len > s.size()) {
            r.bad++;
            break;
        }
        if (u8(3) == 0xFA) r.audio++;
        if (u8(3) != 0xFA && u8(3) != 0xF9) r.video.push_back(s.substr(pos + head, len));
        pos += head + len;
    }
    return r;
}

}  // namespace

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

struct Decoded {
    int frames = 0, width = 0, height = 0, errors = 0;
};

Decoded DecodeH264(const std::vector<std::string>& payloads) {
    Decoded d;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return d;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return d;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            d.frames++;
            d.width = frame->width;
            d.height = frame->height;
            av_frame_unref(frame);
        }
    };
    for (const auto& p : payloads) {
        if (av_new_packet(pkt, (int)p.size()) < 0) break;
        memcpy(pkt->data, p.data(), p.size());
        if (avcodec_send_packet(ctx, pkt) < 0) d.errors++;
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return d;
}

TEST_F(NetMediaTest, DownloadDecodesToWhatTheDeviceSentAndEndsBeforeTheLinkCloses) {
    const simdevice::Recording rec = dev->Recordings()[0];
    int seq = Media(EMEDIA_DOWNLOAD, EMCTRL_START, 0, rx->GetHandle(), rec.fileName.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_CHANNEL_CLOSED).empty(); }, 20000));

    auto all = rx->All();
    std::string stream;
    int lastData = -1, closedAt = -1;
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i].id == ECMD_MEDIA_DATA) {
            EXPECT_EQ(all[i].param2, EMEDIA_DOWNLOAD);
            EXPECT_EQ(closedAt, -1) << "media after the close";
            stream += all[i].body;
            if (all[i].param3 == -1) lastData = (int)i;
        } else if (all[i].id == ECMD_CHANNEL_CLOSED && closedAt < 0) {
            closedAt = (int)i;
        }
    }
    ASSERT_GE(lastData, 0) << "the end marker reached the receiver";
    EXPECT_LT(lastData, closedAt);
    EXPECT_EQ(stream.size(), rec.bytes);

    MediaFrames frames = SplitFrames(stream);
    EXPECT_EQ(frames.bad, 0);
    EXPECT_EQ((int)frames.video.size(), rec.frames);
    const simdevice::ClipInfo clip = dev->Clip();
    EXPECT_EQ(frames.width, clip.width);
    EXPECT_EQ(frames.height, clip.height);
    Decoded d = DecodeH264(frames.video);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.frames, rec.frames);
    EXPECT_EQ(d.width, clip.width);
    EXPECT_EQ(d.height, clip.height);

    // The stop of a finished download is answered.
    XBASIC::RunFor(3100);
    int stop = Media(EMEDIA_DOWNLOAD, EMCTRL_STOP, 0, rx->GetHandle(), rec.fileName.c_str());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, stop).param1, 0);
}

TEST_F(NetMediaTest, LiveMediaDecodes) {
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().liveFramesSent >= 30; }));
    int stop = Media(EMEDIA_LIVE, EMCTRL_STOP, 0, rx->GetHandle());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, stop).param1, 0);
    // The device sends nothing after its answer; what it sent before is still on its way.
    const int sent = dev->GetCounters().liveFramesSent;
    std::string stream;
    MediaFrames frames;
    EXPECT_TRUE(PumpUntil([&] {
        stream.clear();
        for (auto& g : rx->Of(ECMD_MEDIA_DATA)) stream += g.body;
        frames = SplitFrames(stream);
        return (int)frames.video.size() >= sent - 1;
    })) << frames.video.size() << " of " << sent << " frames came";
    EXPECT_EQ(dev->GetCounters().liveFramesSent, sent) << "frames sent after the stop was answered";
    // The stop may cut the last frame short; everything before it is whole.
    EXPECT_LE(frames.bad, 1);
    EXPECT_GE((int)frames.video.size(), sent - 1);
    EXPECT_LE((int)frames.video.size(), sent);
    EXPECT_GT(frames.audio, 0);
    Decoded d = DecodeH264(frames.video);
    EXPECT_GE(d.frames, (int)frames.video.size() - 1);
    EXPECT_EQ(d.width, dev->Clip().width);
    EXPECT_EQ(d.height, dev->Clip().height);
}

TEST_F(NetMediaTest, TalkOpensSendsAudioAndCloses) {
    static const unsigned char audio[320] = {0xD5};
    // Not open yet: the audio goes nowhere and nothing is answered.
    Request(ECMD_MEDIA_DATA, EMEDIA_TALK, audio, sizeof(audio));
    int seq = Media(EMEDIA_TALK, EMCTRL_START, 0, rx->GetHandle());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    EXPECT_EQ(XBASIC::GetIntAttr(hDev, EATTR_TALK_OPEN), 1);
    EXPECT_EQ(dev->Received(1434).size(), 1u);
    for (int i = 0; i < 3; i++) Request(ECMD_MEDIA_DATA, EMEDIA_TALK, audio, sizeof(audio));
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().talkPackets == 3; }));
    EXPECT_EQ(dev->GetCounters().talkBytes, 3 * 320);
    auto talk = dev->Received(1432);
    ASSERT_EQ(talk.size(), 3u);
    EXPECT_EQ(talk[0].sessionId, session);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_MEDIA_DATA).empty(); }));
    EXPECT_EQ(rx->Of(ECMD_MEDIA_DATA)[0].param2, EMEDIA_TALK);
    EXPECT_TRUE(owner->Of(ECMD_MEDIA_DATA).empty());

    XBASIC::RunFor(3100);
    int stop = Media(EMEDIA_TALK, EMCTRL_STOP, 0, rx->GetHandle());
    EXPECT_EQ(Answer(ECMD_MEDIA_CONTROL, stop).param1, 0);
    EXPECT_EQ(XBASIC::GetIntAttr(hDev, EATTR_TALK_OPEN), 0);
}

TEST_F(NetMediaTest, ChannelStopIsConfirmedFourSecondsAfterTheLinkCloses) {
    int seq = Media(EMEDIA_LIVE, EMCTRL_START, 0, rx->GetHandle());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, seq).param1, 0);
    // Talk to the channel directly, as the network device would, and watch its answers.
    nettest::Recorder* fakeDev = new nettest::Recorder();
    int ch = 0;
    // The channel is the sender of the media; the first packet may come after the answer.
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_MEDIA_DATA).empty(); }));
    for (auto& g : rx->Of(ECMD_MEDIA_DATA)) ch = g.sender;
    ASSERT_GT(ch, 0);
    SNetMediaControlParam* stop = new SNetMediaControlParam();
    stop->Control = EMCTRL_STOP;
    XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, 0, 1000, 0, nullptr, stop, 77, 0, fakeDev->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().openConnections == 1; }));
    PumpFor(30);
    XBASIC::RunFor(3990);
    PumpFor(10);
    EXPECT_TRUE(fakeDev->Of(E_NET_MEDIA_RSP).empty());
    XBASIC::RunFor(20);
    ASSERT_TRUE(PumpUntil([&] { return !fakeDev->Of(E_NET_MEDIA_RSP).empty(); }));
    Got done = fakeDev->Of(E_NET_MEDIA_RSP)[0];
    EXPECT_EQ(done.param1, 0);
    EXPECT_EQ(done.seq, 77);
    EXPECT_EQ(done.sender, ch);
    EXPECT_TRUE(rx->Of(ECMD_CHANNEL_CLOSED).empty()) << "an asked-for close is no broken stream";
    XBASIC::DestroyObject(fakeDev->GetHandle());
}

}  // namespace

// Two playbacks on one link, the first ending first: its end marker ends that receiver only
// (its own 11026); the second receives its whole recording and its own end marker.
TEST_F(NetMediaTest, EndMarkerOnASharedPlaybackLinkEndsThatReceiverOnly) {
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.playbackSpeed = 4.0; });
    const auto recs = dev->Recordings();
    ASSERT_GE(recs.size(), 2u);
    int s0 = Media(EMEDIA_PLAYBACK, EMCTRL_START, 0, rx->GetHandle(), recs[0].fileName.c_str());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, s0).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return rx->Of(ECMD_MEDIA_DATA).size() >= 3; }));
    int s1 = Media(EMEDIA_PLAYBACK, EMCTRL_START, 1, rx2->GetHandle(), recs[1].fileName.c_str());
    ASSERT_EQ(Answer(ECMD_MEDIA_CONTROL, s1).param1, 0);
    auto ended = [](nettest::Recorder* r) {
        for (const Got& g : r->Of(ECMD_MEDIA_DATA))
            if (g.param3 == -1) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return ended(rx); }, 20000));
    // Whether the second has ended by now depends on the machine's load; that the first
    // marker did not end it shows in its frames, counted below.
    ASSERT_TRUE(PumpUntil([&] { return ended(rx2); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(ECMD_CHANNEL_CLOSED).empty() && !rx2->Of(ECMD_CHANNEL_CLOSED).empty(); }));
    PumpFor(50);
    EXPECT_EQ(rx->Of(ECMD_CHANNEL_CLOSED).size(), 1u);
    EXPECT_EQ(rx->Of(ECMD_CHANNEL_CLOSED)[0].param1, 0);
    EXPECT_EQ(rx2->Of(ECMD_CHANNEL_CLOSED).size(), 1u);
    EXPECT_EQ(rx2->Of(ECMD_CHANNEL_CLOSED)[0].param1, 0);
    std::string second;
    for (const Got& g : rx2->Of(ECMD_MEDIA_DATA)) second += g.body;
    const MediaFrames frames = SplitFrames(second);
    EXPECT_EQ(frames.bad, 0);
    EXPECT_EQ((int)frames.video.size(), recs[1].frames) << "every frame of the second recording";
    // The link closes once both are done.
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().openConnections == 1; }));
}

// A receiver that takes its media slowly: it holds every data message until the test lets
// it go, as a decoder that falls behind would.
class SlowReceiver : public XBASIC::CMSGObject {
public:
    SlowReceiver() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    ~SlowReceiver() override { ReleaseUpTo(INT64_MAX); }
    int OnMsg(XMSG* m) override {
        if (m->id == ECMD_MEDIA_DATA) {
            if (auto* d = dynamic_cast<XData*>(m->pObject)) {
                m->AddRef();
                held.push_back(m);
                heldBytes += d->len;
                total += d->len;
            }
            if (m->param3 == -1) ended = true;
            return 0;
        }
        if (m->id == ECMD_CHANNEL_CLOSED) closed = true;
        return XBASIC::CMSGObject::OnMsg(m);
    }
    void ReleaseUpTo(int64_t bytes) {
        while (!held.empty() && bytes > 0) {
            auto* d = dynamic_cast<XData*>(held.front()->pObject);
            bytes -= d->len;
            heldBytes -= d->len;
            held.front()->Release();
            held.pop_front();
        }
    }
    std::deque<XMSG*> held;
    int64_t heldBytes = 0, total = 0;
    bool ended = false, closed = false;
};

// A download far larger than the backlog limit into a receiver that drains slowly: reading
// from the device pauses whenever the receiver holds more than the limit, so memory stays
// flat, and every byte still arrives.
TEST(NetDownloadBackPressure, SlowReceiverHoldsAtMostTheLimit) {
    nettest::VirtualRuntime rt;
    simdevice::Options o;
    o.password = "pw";
    o.recordingSeconds = 40;  // about 1 MB
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    const simdevice::Recording rec = dev.Recordings()[0];
    const int64_t limit = 64 * 1024;
    ASSERT_GT((int64_t)rec.bytes, 10 * limit);
    SetMediaBacklogLimit(limit);
    MediaBacklogPeak(true);

    auto* owner = new nettest::Recorder();
    auto* slow = new SlowReceiver();
    SDevConnectInfo b{};
    strcpy(b.address, "127.0.0.1");
    b.port = dev.Port();
    int hDev = CreateDevice(&b);
    SDevLoginParam lp{};
    strcpy(lp.user, "admin");
    strcpy(lp.password, "pw");
    int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof(lp), 0);
    ASSERT_EQ(nettest::WaitAnswer(owner, ECMD_LOGIN, seq).param1, 0);

    SNetMediaControlParam* p = new SNetMediaControlParam();
    p->MediaType = EMEDIA_DOWNLOAD;
    p->Control = EMCTRL_START;
    p->StreamType = 1;
    snprintf(p->FileName, sizeof(p->FileName), "%s", rec.fileName.c_str());
    seq = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, slow->GetHandle(), nettest::kTimeoutMs, nullptr, p, 0);
    ASSERT_EQ(nettest::WaitAnswer(owner, ECMD_MEDIA_CONTROL, seq).param1, 0);
    int64_t maxHeld = 0;
    auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(20));
    while (!slow->closed && std::chrono::steady_clock::now() < end) {
        nettest::PumpFor(2);
        maxHeld = std::max(maxHeld, slow->heldBytes);
        slow->ReleaseUpTo(8 * 1024);  // 8 KB per turn
    }
    EXPECT_TRUE(slow->ended);
    EXPECT_TRUE(slow->closed);
    EXPECT_EQ(slow->total, (int64_t)rec.bytes) << "nothing lost to the pauses";
    const int64_t peak = MediaBacklogPeak();
    std::printf("download of %zu bytes: receiver held at most %lld bytes, backlog peak %lld (limit %lld)\n", rec.bytes,
                (long long)maxHeld, (long long)peak, (long long)limit);
    // One read past the limit at most: a small read plus the packet it completes.
    EXPECT_LE(peak, limit + 4096 + 32768 + 64);
    SetMediaBacklogLimit(0);
    XBASIC::DestroyObject(hDev);
    XBASIC::DestroyObject(slow->GetHandle());
    XBASIC::DestroyObject(owner->GetHandle());
    dev.Stop();
}

// A link paused by its receivers costs no turns while it waits, and the release that brings
// the backlog under the limit makes it read again (no retry loop, no lost wake-up).
TEST(NetDownloadBackPressure, PausedLinkWaitsWithoutTurnsAndReadsAgainOnRelease) {
    nettest::VirtualRuntime rt;
    simdevice::Options o;
    o.password = "pw";
    o.recordingSeconds = 20;
    simdevice::SimDevice dev(o);
    ASSERT_EQ(dev.Start(), 0);
    const simdevice::Recording rec = dev.Recordings()[0];
    const int64_t limit = 64 * 1024;
    ASSERT_GT((int64_t)rec.bytes, 4 * limit);
    SetMediaBacklogLimit(limit);

    auto* owner = new nettest::Recorder();
    auto* slow = new SlowReceiver();
    SDevConnectInfo b{};
    strcpy(b.address, "127.0.0.1");
    b.port = dev.Port();
    int hDev = CreateDevice(&b);
    SDevLoginParam lp{};
    strcpy(lp.user, "admin");
    strcpy(lp.password, "pw");
    int seq = MNetSDK::PostMsg(hDev, owner->GetHandle(), ECMD_LOGIN, 0, 8000, nullptr, &lp, sizeof(lp), 0);
    ASSERT_EQ(nettest::WaitAnswer(owner, ECMD_LOGIN, seq).param1, 0);
    SNetMediaControlParam* p = new SNetMediaControlParam();
    p->MediaType = EMEDIA_DOWNLOAD;
    p->Control = EMCTRL_START;
    p->StreamType = 1;
    snprintf(p->FileName, sizeof(p->FileName), "%s", rec.fileName.c_str());
    seq = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, slow->GetHandle(), nettest::kTimeoutMs, nullptr, p, 0);
    ASSERT_EQ(nettest::WaitAnswer(owner, ECMD_MEDIA_CONTROL, seq).param1, 0);

    for (int round = 0; round < 3; round++) {
        // Held: the link reads up to the limit and stops.
        ASSERT_TRUE(nettest::PumpUntil([&] { return slow->heldBytes >= limit; }, 20000)) << "round " << round;
        nettest::PumpFor(30);
        const int64_t held = slow->heldBytes;
        nettest::PumpFor(30);
        EXPECT_EQ(slow->heldBytes, held) << "no reading past the pause";
        XBASIC::RunUntilIdle();
        EXPECT_EQ(XBASIC::GetRunDriver()->QueueSize(), 0u) << "the paused link is parked, not circulating";
        // Let go: the link reads again without anything else happening.
        const int64_t total = slow->total;
        slow->ReleaseUpTo(INT64_MAX);
        ASSERT_TRUE(nettest::PumpUntil([&] { return slow->total > total; }, 20000)) << "round " << round;
    }
    SetMediaBacklogLimit(0);
    XBASIC::DestroyObject(hDev);
    XBASIC::DestroyObject(slow->GetHandle());
    XBASIC::DestroyObject(owner->GetHandle());
    dev.Stop();
}

// A second start on a channel whose link still carries the first stream: the link connects
// again, but media it read before that may still wait in the channel's queue. None of it may
// reach the new receiver: the earlier stream's end mark would end the new download at once,
// as complete, with none of its own data. Media flows again once the new claim is accepted.
TEST(NetChannelReuse, MediaOfTheEarlierStreamNeverReachesTheNextReceiver) {
    nettest::VirtualRuntime rt;
    auto* link = new nettest::Recorder();  // the channel's link: records what it is asked
    auto* owner = new nettest::Recorder();
    auto* first = new nettest::Recorder();
    auto* next = new nettest::Recorder();
    CMediaChannel* channel = new CMediaChannel(link->GetHandle());
    const int ch = channel->GetHandle();
    auto post = [&](int id, int p1, int p3, int seq, XData* body) {
        XBASIC::PostNew(ch, id, p1, 0, p3, nullptr, body, seq, 0, link->GetHandle());
        XBASIC::RunUntilIdle();
    };
    auto media = [&](const char* bytes, int end) {
        post(E_NET_MEDIA_DATA, 0, end, 0, *bytes ? new XData(bytes, (int)strlen(bytes), 1) : nullptr);
    };
    // A start as the network device sends it, then the link's connect and the device's claim answer.
    auto start = [&](int receiver) {
        auto* p = new SNetMediaControlParam();
        p->MediaType = EMEDIA_DOWNLOAD;
        p->Control = EMCTRL_START;
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, receiver, 5000, 0, nullptr, p, 77, 0, owner->GetHandle());
        XBASIC::RunUntilIdle();
        ASSERT_FALSE(link->Of(E_NET_CONNECT).empty());
    };
    auto claimed = [&] {
        post(E_NET_ON_CONNECT, 0, 0, link->Of(E_NET_CONNECT).back().seq, nullptr);
        ASSERT_FALSE(link->Of(E_NET_SEND_PACKET).empty());
        post(E_NET_MEDIA_RSP, 0, 0, link->Of(E_NET_SEND_PACKET).back().seq, nullptr);
    };

    start(first->GetHandle());
    claimed();
    media("aaaa", 0);
    ASSERT_EQ(first->Of(ECMD_MEDIA_DATA).size(), 1u);

    start(next->GetHandle());
    EXPECT_EQ(link->Of(E_NET_CONNECT).size(), 2u) << "the link connects again";
    // Read from the first stream before the link turned to the new connection.
    media("bbbb", 0);
    media("", -1);
    EXPECT_TRUE(next->Of(ECMD_MEDIA_DATA).empty()) << "the first stream's media went to the next receiver";
    claimed();
    EXPECT_EQ(owner->Of(E_NET_CHANNEL_CTRL).size(), 2u) << "both starts were made ready";
    media("cccc", 0);
    media("dddd", -1);
    auto got = next->Of(ECMD_MEDIA_DATA);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, "cccc");
    EXPECT_EQ(got[1].param3, -1);
    EXPECT_EQ(first->Of(ECMD_MEDIA_DATA).size(), 1u);

    XBASIC::DestroyObject(ch);  // destroys its link too
    for (auto* r : {owner, first, next}) XBASIC::DestroyObject(r->GetHandle());
}

// A seek restarts a playback on the same decoder, and the device's answer to the restart may be
// read after the new stream's first media. The playback channel puts 11027 into the receiver's
// queue before each stream it starts for it: behind the old stream's last packet, ahead of the
// new stream's first, so the receiver can drop exactly what came before.
TEST(NetPlaybackChannel, EachStreamIsAnnouncedToItsReceiverAheadOfItsMedia) {
    nettest::VirtualRuntime rt;
    auto* link = new nettest::Recorder();
    auto* owner = new nettest::Recorder();
    auto* decoder = new nettest::Recorder();
    CDownloadMediaChannel* channel = new CDownloadMediaChannel(link->GetHandle());
    const int ch = channel->GetHandle();
    auto post = [&](int id, int p1, int p3, int seq, XData* body) {
        XBASIC::PostNew(ch, id, p1, 0, p3, nullptr, body, seq, 0, link->GetHandle());
        XBASIC::RunUntilIdle();
    };
    auto media = [&](const char* bytes, int end) { post(E_NET_MEDIA_DATA, 2, end, 0, new XData(bytes, 4, 1)); };
    auto control = [&](int control) {
        auto* p = new SNetMediaControlParam();
        p->MediaType = EMEDIA_PLAYBACK;
        p->Control = control;
        p->Channel = 2;
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, decoder->GetHandle(), 5000, 0, nullptr, p, 77, 0, owner->GetHandle());
        XBASIC::RunUntilIdle();
    };
    auto claimed = [&] {
        post(E_NET_ON_CONNECT, 0, 0, link->Of(E_NET_CONNECT).back().seq, nullptr);
        ASSERT_FALSE(link->Of(E_NET_SEND_PACKET).empty());
        post(E_NET_MEDIA_RSP, 0, 0, link->Of(E_NET_SEND_PACKET).back().seq, nullptr);
    };

    control(EMCTRL_START);
    claimed();
    media("aaaa", 0);
    // The seek: the old stream stops, the new one starts on the same receiver.
    control(EMCTRL_STOP);
    control(EMCTRL_START);
    claimed();
    media("bbbb", 0);
    media("cccc", -1);
    std::vector<std::string> order;
    for (const auto& g : decoder->All()) {
        if (g.id == ECMD_STREAM_BEGIN) {
            EXPECT_EQ(g.param1, 2);
            EXPECT_EQ(g.param2, EMEDIA_PLAYBACK);
            order.push_back("begin");
        } else if (g.id == ECMD_MEDIA_DATA) {
            order.push_back(g.body);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "aaaa", "begin", "bbbb", "cccc"}));

    XBASIC::DestroyObject(ch);
    for (auto* r : {owner, decoder}) XBASIC::DestroyObject(r->GetHandle());
}
