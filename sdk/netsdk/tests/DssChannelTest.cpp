// The cloud-media channel over a scripted playback table, on the zero-worker runtime in
// virtual time: what the network device's media requests of type 4 turn into.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "NetTestUtil.h"
#include "netsdk/CDssChannel.h"
#include "netsdk/CNetDevice.h"
#include "netsdk/DssApi.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"

using namespace MNetSDK;
using nettest::Got;
using nettest::Recorder;

namespace {

struct Call {
    std::string what;
    int handle, arg;
};

// The playback side as the channel sees it: records every call; a start makes a recorder
// object whose handle stands for the playback.
struct FakeDss {
    static FakeDss* self;
    std::vector<Call> calls;
    std::vector<SDssStartParam> starts;
    std::vector<int> playbacks;
    bool refuseStart = false;

    static int Start(int hParent, const SDssStartParam* rec) {
        self->starts.push_back(*rec);
        self->calls.push_back({"start", hParent, 0});
        if (self->refuseStart) return -1;
        int h = (new Recorder())->GetHandle();
        self->playbacks.push_back(h);
        return h;
    }
    static int Stop(int h) { self->calls.push_back({"stop", h, 0}); return 0; }
    static int Pause(int h, int p) { self->calls.push_back({"pause", h, p}); return 0; }
    static int Control(int h, int f) { self->calls.push_back({"control", h, f}); return 0; }
    static void Hls(char* host, int size, int* port) {
        std::snprintf(host, (size_t)size, "hls.cloud.test");
        *port = 18080;
    }
    std::vector<Call> Of(const std::string& w) const {
        std::vector<Call> r;
        for (auto& c : calls)
            if (c.what == w) r.push_back(c);
        return r;
    }
};
FakeDss* FakeDss::self = nullptr;

class DssChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeDss::self = &fake;
        static const SDssApi api = {FakeDss::Start, FakeDss::Stop, FakeDss::Pause, FakeDss::Control, FakeDss::Hls};
        SetDssApi(&api);
        owner = new Recorder();
        rx = new Recorder();
    }
    void TearDown() override {
        XBASIC::DestroyAllObjects();
        SetDssApi(nullptr);
        FakeDss::self = nullptr;
    }
    SNetMediaControlParam* Rec(int control, int channel = 1) {
        auto* p = new SNetMediaControlParam();
        p->MediaType = EMEDIA_CLOUD;
        p->Control = control;
        p->Channel = channel;
        p->StreamType = 1;
        std::snprintf(p->Text, sizeof p->Text, "dsscode01");
        p->Extra1 = 7;
        p->Extra2 = 1;
        return p;
    }
    // A network device reached through the transport relay by serial number (no link is
    // opened until it logs in, and a cloud-media request needs no login).
    int Device(const char* serial) {
        SDevConnectInfo info{};
        info.connectKind = 3;
        std::snprintf(info.address, sizeof info.address, "%s", serial);
        info.port = 34567;
        return CreateDevice(&info);
    }
    int Ask(int dev, int control, int channel = 1) {
        return PostMsgObj(dev, owner->GetHandle(), ECMD_MEDIA_CONTROL, rx->GetHandle(), 8000, nullptr,
                          Rec(control, channel), 0);
    }
    bool Answered(int seq, Got* out = nullptr) {
        for (auto& g : owner->Of(ECMD_MEDIA_CONTROL))
            if (g.param3 == seq) {
                if (out) *out = g;
                return true;
            }
        return false;
    }
    // Direct control of a channel, with the owner standing in for the network device.
    void Control(int ch, int control, int seq, int hUser = 0) {
        XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, rx->GetHandle(), 5000, 0, nullptr, Rec(control), seq, hUser,
                        owner->GetHandle());
        XBASIC::RunUntilIdle();
    }
    nettest::VirtualRuntime rt;
    FakeDss fake;
    Recorder* owner = nullptr;
    Recorder* rx = nullptr;
};

TEST_F(DssChannelTest, DeviceRequestStreamsThroughThePlayback) {
    int dev = Device("sn0001");
    ASSERT_GT(dev, 0);
    XBASIC::SetStrAttr(dev, EATTR_CLOUD_TEXT, "extra");
    int seq = Ask(dev, EMCTRL_START);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_FALSE(Answered(seq)) << "a start is answered with the connection result";
    const SDssStartParam& s = fake.starts[0];
    EXPECT_STREQ(s.hlsDomain, "hls.cloud.test");
    EXPECT_EQ(s.hlsPort, 18080);
    EXPECT_STREQ(s.serial, "sn0001");
    EXPECT_STREQ(s.authCode, "dsscode01");
    EXPECT_EQ(s.channel, 1);
    EXPECT_EQ(s.stream, 1);
    EXPECT_EQ(s.reserved, 0);
    int ch = fake.calls[0].handle;
    EXPECT_EQ(s.hParent, ch);
    EXPECT_EQ(s.resultId, 20011);
    EXPECT_EQ(s.hData, rx->GetHandle());
    EXPECT_EQ(s.dataId1, 101);
    EXPECT_EQ(s.dataId2, 102);
    EXPECT_EQ(s.seq, 0);
    EXPECT_EQ(s.level, 7);
    EXPECT_EQ(s.levelStream, 1);
    auto* chan = nettest::Object<CDssChannel>(ch);
    ASSERT_NE(chan, nullptr);
    EXPECT_EQ(chan->DssState(), CDssChannel::DSS_STARTING);
    EXPECT_EQ(XBASIC::GetIntAttr(ch, EATTR_STREAM_TYPE), 1);
    SZString text;
    XBASIC::GetStrAttr(ch, EATTR_CLOUD_TEXT, text);
    EXPECT_STREQ(text.c_str(), "extra");

    // Connected: the session's start gets 0.
    const int playback = fake.playbacks[0];
    XBASIC::PostNew(ch, 20011, 0, 0, 0, nullptr, nullptr, 0, 0, playback);
    XBASIC::RunUntilIdle();
    Got a;
    ASSERT_TRUE(Answered(seq, &a));
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(chan->DssState(), CDssChannel::DSS_CONNECTED);

    // Data the playback hands to the channel goes on to the receiver as media of type 4.
    XBASIC::PostNew(ch, E_NET_MEDIA_DATA, 5, 0, 0, nullptr, new XData("abcde", 5), 0, 0, playback);
    XBASIC::RunUntilIdle();
    auto data = rx->Of(ECMD_MEDIA_DATA);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].param2, EMEDIA_CLOUD);
    EXPECT_EQ(data[0].sender, ch);
    EXPECT_EQ(data[0].body, "abcde");
    EXPECT_EQ(chan->DssState(), CDssChannel::DSS_DATA);
    XBASIC::PostNew(ch, E_NET_MEDIA_DATA, -1, 0, 0, nullptr, nullptr, 0, 0, playback);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(chan->DssState(), CDssChannel::DSS_IDLE) << "the last data ends the flow";

    // Pause, continue: answered 0, passed on with their flags; 8 and 9 unanswered.
    int p = Ask(dev, EMCTRL_PAUSE);
    int c = Ask(dev, EMCTRL_CONTINUE);
    Ask(dev, 8);
    Ask(dev, 9);
    XBASIC::RunUntilIdle();
    ASSERT_TRUE(Answered(p, &a));
    EXPECT_EQ(a.param1, 0);
    ASSERT_TRUE(Answered(c, &a));
    EXPECT_EQ(a.param1, 0);
    auto pauses = fake.Of("pause");
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].handle, playback);
    EXPECT_EQ(pauses[0].arg, 1);
    EXPECT_EQ(pauses[1].arg, 0);
    auto controls = fake.Of("control");
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].arg, 1);
    EXPECT_EQ(controls[1].arg, 0);

    // Stop: answered at once, the playback stopped and forgotten.
    int stop = Ask(dev, EMCTRL_STOP);
    XBASIC::RunUntilIdle();
    ASSERT_TRUE(Answered(stop, &a));
    EXPECT_EQ(a.param1, 0);
    ASSERT_EQ(fake.Of("stop").size(), 1u);
    EXPECT_EQ(fake.Of("stop")[0].handle, playback);
    EXPECT_EQ(chan->DssHandle(), 0);

    // The same channel number reuses the channel; another number gets its own.
    Ask(dev, EMCTRL_START);
    Ask(dev, EMCTRL_START, 2);
    XBASIC::RunUntilIdle();
    ASSERT_EQ(fake.starts.size(), 3u);
    EXPECT_EQ(fake.calls[fake.calls.size() - 2].handle, ch);
    EXPECT_NE(fake.calls.back().handle, ch);

    // The device's end ends its channels, and with them the running playbacks.
    fake.calls.clear();
    XBASIC::DestroyObject(dev);
    XBASIC::RunUntilIdle();
    EXPECT_EQ(fake.Of("stop").size(), 2u);
}

TEST_F(DssChannelTest, ConnectionResultsAreMappedForTheDevice) {
    struct Case {
        int result, expected;
    } cases[] = {{-1, 13}, {-2, 41}, {-3, 42}, {-4, 43}, {-5, 44}, {-6, 45}, {-7, 35},
                 {-8, 15}, {-9, 46}, {5, -1}, {-10, -1}, {-100000, -1}};
    int ch = (new CDssChannel())->GetHandle();
    int seq = 500;
    for (const Case& c : cases) {
        owner->Clear();
        Control(ch, EMCTRL_START, ++seq);
        int playback = fake.playbacks.back();
        XBASIC::PostNew(ch, 20011, c.result, 0, 0, nullptr, nullptr, 0, 0, playback);
        XBASIC::RunUntilIdle();
        auto got = owner->Of(E_NET_MEDIA_RSP);
        ASSERT_EQ(got.size(), 1u) << c.result;
        EXPECT_EQ(got[0].param1, c.expected) << c.result;
        EXPECT_EQ(got[0].seq, seq);
        EXPECT_EQ(got[0].hUser, 0);
        EXPECT_EQ(got[0].sender, ch);
        EXPECT_EQ(nettest::Object<CDssChannel>(ch)->DssState(), CDssChannel::DSS_IDLE);
        EXPECT_EQ(CDssChannel::MapResult(c.result), c.expected);
    }
}

TEST_F(DssChannelTest, AnswersWithoutAPlayback) {
    int ch = (new CDssChannel())->GetHandle();
    // Pause, continue and stop before any start: answered 0 with their own sequence and
    // hUser; nothing reaches the playback side.
    Control(ch, EMCTRL_PAUSE, 11, 901);
    Control(ch, EMCTRL_CONTINUE, 12, 902);
    Control(ch, EMCTRL_STOP, 13, 903);
    auto got = owner->Of(E_NET_MEDIA_RSP);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(got[i].param1, 0);
        EXPECT_EQ(got[i].seq, 11 + i);
        EXPECT_EQ(got[i].hUser, 901 + i);
    }
    EXPECT_TRUE(fake.calls.empty());

    // A start that the playback side refuses is answered as a failed connect.
    fake.refuseStart = true;
    owner->Clear();
    Control(ch, EMCTRL_START, 20);
    got = owner->Of(E_NET_MEDIA_RSP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, ENET_CONNECT_FAILED);
    EXPECT_EQ(got[0].seq, 20);

    // Without the cloud layer installed, likewise.
    SetDssApi(nullptr);
    owner->Clear();
    Control(ch, EMCTRL_START, 21);
    got = owner->Of(E_NET_MEDIA_RSP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, ENET_CONNECT_FAILED);
}

TEST_F(DssChannelTest, PauseBeforeTheResultKeepsTheStartsAnswer) {
    int ch = (new CDssChannel())->GetHandle();
    Control(ch, EMCTRL_START, 40);
    Control(ch, EMCTRL_PAUSE, 41, 7);
    Control(ch, 8, 42);
    int first = fake.playbacks.back();
    XBASIC::PostNew(ch, 20011, 0, 0, 0, nullptr, nullptr, 0, 0, first);
    XBASIC::RunUntilIdle();
    auto got = owner->Of(E_NET_MEDIA_RSP);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].seq, 41);
    EXPECT_EQ(got[1].seq, 40) << "the connection result answers the start";

    // A second start replaces the playback; a late result of the first one is ignored.
    owner->Clear();
    Control(ch, EMCTRL_START, 50);
    ASSERT_EQ(fake.Of("stop").size(), 1u);
    EXPECT_EQ(fake.Of("stop")[0].handle, first);
    XBASIC::PostNew(ch, 20011, -8, 0, 0, nullptr, nullptr, 0, 0, first);
    XBASIC::RunUntilIdle();
    EXPECT_TRUE(owner->Of(E_NET_MEDIA_RSP).empty());
    XBASIC::PostNew(ch, 20011, -8, 0, 0, nullptr, nullptr, 0, 0, fake.playbacks.back());
    XBASIC::RunUntilIdle();
    got = owner->Of(E_NET_MEDIA_RSP);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param1, 15);
    EXPECT_EQ(got[0].seq, 50);

    // Data for a receiver that is gone is dropped without harm.
    int gone = (new Recorder())->GetHandle();
    XBASIC::DestroyObject(gone);
    XBASIC::PostNew(ch, E_NET_CHANNEL_CTRL, gone, 5000, 0, nullptr, Rec(EMCTRL_START), 60, 0, owner->GetHandle());
    XBASIC::PostNew(ch, E_NET_MEDIA_DATA, 3, 0, 0, nullptr, new XData("xyz", 3), 0, 0, fake.playbacks.back());
    XBASIC::RunUntilIdle();
    EXPECT_EQ(nettest::Object<CDssChannel>(ch)->DssState(), CDssChannel::DSS_DATA);
}

} // namespace
