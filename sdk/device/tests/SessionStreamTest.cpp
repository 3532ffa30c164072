// Live streams, reconnection and the wake-up server exchange.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "SessionFixture.h"
#include "base/XConnectsUnderWay.h"
#include "base/XLogClient.h"
#include "WakeupStandIn.h"
#include "simdevice/SimDevice.h"

using namespace devtest;

namespace {

// A cloud side that knows a wake-up server and an authorisation code.
class WakeCloud : public FakeCloud {
public:
    std::string GetServerInfo(const char*, int* port, int kind) override {
        if (port) *port = kind == 8 ? wakePort : 0;
        return kind == 8 ? "127.0.0.1" : "";
    }
    std::string GetOrApplyAuthCode(const char*, int kind) override { return kind == 7 ? code : ""; }
    int wakePort = 0;
    std::string code = "code1234";
};

class StreamTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        simdevice::Options o;
        o.password = "pw";
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        id = "127.0.0.1:" + std::to_string(device->Port());
        SDBDeviceInfo r = Record(id.c_str(), "door", "admin", "pw");
        dc->AddDevInfo(&r);
        player = new Recorder();
    }
    void TearDown() override {
        XBASIC::DestroyObject(player->GetHandle());
        SessionTest::TearDown();
        device->Stop();
    }
    // The player asks for channel 0, main stream; its own handle receives the data.
    void RealPlay(int h) {
        int32_t rec[2] = {0, 0};
        auto* d = new XData(rec, sizeof(rec), 1);
        XBASIC::PostNew(h, 4002, player->GetHandle(), 0, 0, nullptr, d, 77, 0, player->GetHandle(), d->data);
    }
    size_t Media() { return player->Of(11006).size(); }
    // A playback's span from..to in local time, as the player hands it to the session.
    static XData* Span(time_t from, time_t to) {
        H264_DVR_FINDINFO q;
        std::memset(&q, 0, sizeof q);
        auto six = [](time_t t, SDVRTime6& o) {
            struct tm lt;
            localtime_r(&t, &lt);
            o = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
        };
        six(from, q.startTime);
        six(to, q.endTime);
        return new XData(&q, sizeof q, 1);
    }
    // The "Action" of each media command with this id that the device received, in order.
    std::vector<std::string> Actions(int msgId) {
        std::vector<std::string> out;
        for (const auto& p : device->Received(msgId)) {
            const size_t at = p.body.find("\"Action\"");
            const size_t open = at == std::string::npos ? at : p.body.find('"', p.body.find(':', at));
            if (open == std::string::npos) continue;
            out.push_back(p.body.substr(open + 1, p.body.find('"', open + 1) - open - 1));
        }
        return out;
    }
    // Waits for pred while the session's timers run: virtual time moves on in steps of 100 ms,
    // each only while no exchange with the device is under way (no connect on its thread, the
    // device quiet still after a pass took what it sent), so a slow machine never lets virtual
    // time run ahead of an exchange and time it out.
    bool PumpTicking(const std::function<bool()>& pred) {
        auto settled = [&] { return XBASIC::ConnectsUnderWay() == 0 && device->Quiet(); };
        return PumpUntil([&] {
            if (pred()) return true;
            if (settled()) {
                XBASIC::RunUntilIdle();
                if (settled()) XBASIC::RunFor(100);
            }
            return pred();
        }, 20000);
    }

    std::unique_ptr<simdevice::SimDevice> device;
    std::string id;
    Recorder* player = nullptr;
};

} // namespace

TEST_F(StreamTest, LiveStreamFromTheDeviceReachesTheReceiver) {
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return !player->Of(4022).empty(); }, 10000));
    auto a = player->Of(4022)[0];
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(a.param3, 2); // direct link
    EXPECT_EQ(a.seq, 77);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 10; }, 10000));
    EXPECT_EQ(s->RealPlayCount(), 1u);
    EXPECT_TRUE(s->RealPlayOpened(player->GetHandle()));
    EXPECT_EQ(player->Of(4093).size(), 1u); // buffering hint for a direct, non-LAN link
    // Stop: answered, and the table entry goes.
    XBASIC::PostNew(h, 4003, 0, 0, 0, nullptr, nullptr, 78, 0, player->GetHandle());
    // The network device paces stops and confirms them after the link closed (virtual time).
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(4023).empty(); }));
    EXPECT_EQ(player->Of(4023)[0].seq, 78);
    EXPECT_EQ(s->RealPlayCount(), 0u);
}

// The player's pauses go to the front of the session's queue, so a resume can arrive before the
// pause it ends: numbered, the session keeps the one asked last. The device is told to go on and
// not to pause; nor is the stream paused again when it is asked again (its media gone).
TEST_F(StreamTest, PausesThatOvertookEachOtherLeaveTheLiveStreamAsAskedLast) {
    int h = dc->GetDevice(id.c_str());
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 5; }, 10000));
    auto actions = [&] { return Actions(1410); };
    auto pause = [&](int flag, int number) {
        XBASIC::PostNew(h, 4004, player->GetHandle(), flag, number, nullptr, nullptr, 0, 0, player->GetHandle());
    };
    // Paused (1), then resumed (2); the resume came first.
    pause(1, 1);
    ASSERT_TRUE(PumpUntil([&] { return actions().size() == 2; }, 10000));
    pause(0, 3);
    pause(1, 2);
    ASSERT_TRUE(PumpUntil([&] { return actions().size() >= 3; }, 10000));
    // Asked again as after a closed media link; a resume after it marks the end of what the
    // session sends for it.
    XBASIC::PostNew(h, 5523, 1, 0, 0, nullptr, nullptr, 0, 0, player->GetHandle());
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(5514).empty(); }));
    pause(0, 4);
    ASSERT_TRUE(PumpUntil([&] { return actions().size() >= 5 && actions().back() == "Continue"; }, 10000))
        << ::testing::PrintToString(actions());
    EXPECT_EQ(actions(), (std::vector<std::string>{"Start", "Pause", "Continue", "Start", "Continue"}));
}

// The record player's holds and runs of the transfer go to the front of the session's queue, so
// one asked later can come first: numbered (the sequence), the session sends none older than the
// last it sent, and the device is left as the player asked last; unnumbered ones all go out.
TEST_F(StreamTest, HoldsAndRunsThatOvertookEachOtherLeaveThePlaybackAsAskedLast) {
    const int h = dc->GetDevice(id.c_str());
    const simdevice::Recording rec = device->Recordings().back();
    struct Hold {
        int run, number;
    };
    struct Case {
        const char* name;
        std::vector<Hold> arrive;
        std::vector<std::string> device;
    } cases[] = {
        {"hold then run, in order", {{0, 1}, {1, 2}}, {"Pause", "Continue"}},
        {"hold then run, the run first", {{1, 2}, {0, 1}}, {"Continue"}},
        {"run then hold, the hold first", {{0, 2}, {1, 1}}, {"Pause"}},
        {"three, the last asked first", {{1, 3}, {0, 2}, {0, 1}}, {"Continue"}},
        {"the same number twice", {{0, 3}, {1, 3}}, {"Pause"}},
        {"unnumbered after numbered", {{0, 5}, {1, 0}}, {"Pause", "Continue"}},
        {"numbered after unnumbered", {{1, 0}, {0, 1}}, {"Continue", "Pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A player of its own for each case: a playback the session has not seen yet.
        Recorder* p = new Recorder();
        Recorder* decoder = new Recorder();
        const size_t before = Actions(1420).size();
        XData* d = Span(rec.begin, rec.end);
        XBASIC::PostNew(h, 4006, decoder->GetHandle(), 0, 0, nullptr, d, 5, 0, p->GetHandle(), d->data);
        // Virtual time stands still while the start's exchange is under way: the last case's stop
        // was answered, so the network device does not hold the start back for its timer.
        ASSERT_TRUE(PumpUntil([&] { return !p->Of(4022).empty(); }, 10000));
        ASSERT_EQ(p->Of(4022)[0].param1, 0);
        for (const Hold& x : c.arrive)
            XBASIC::PostNew(h, 4045, x.run, 4008, 3, nullptr, nullptr, x.number, 0, p->GetHandle());
        // The stop goes out behind them: what the device got before it is the case's.
        XBASIC::PostNew(h, 4008, 0, 0, 0, nullptr, nullptr, 6, 0, p->GetHandle());
        ASSERT_TRUE(PumpUntil([&] { return Actions(1420).size() > before && Actions(1420).back() == "Stop"; }, 10000))
            << ::testing::PrintToString(Actions(1420));
        const std::vector<std::string> all = Actions(1420);
        ASSERT_EQ(all[before], "Start");
        EXPECT_EQ(std::vector<std::string>(all.begin() + before + 1, all.end() - 1), c.device);
        // The next case starts on the same channel once this stop is answered (the device answers
        // on the command link, in real time): a start sent while a stop is still unanswered waits
        // for a retry timer of the network device, and virtual time stands still here.
        ASSERT_TRUE(PumpUntil([&] { return !p->Of(4023).empty(); }, 10000));
        EXPECT_EQ(p->Of(4023)[0].seq, 6);
        XBASIC::DestroyObject(decoder->GetHandle());
        XBASIC::DestroyObject(p->GetHandle());
    }
}

// A live start parked for the login goes to the device alone; the session's own SystemInfo
// and SystemFunction requests of that login follow with the next tick (virtual time).
TEST_F(StreamTest, AParkedLiveStartGoesOutBeforeTheSessionsOwnRequests) {
    int h = dc->GetDevice(id.c_str());
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 1 && !player->Of(4022).empty(); }, 10000));
    EXPECT_EQ(player->Of(4022)[0].param1, 0);
    PumpFor(100);
    EXPECT_TRUE(device->Received(1020).empty());
    EXPECT_TRUE(device->Received(1360).empty());
    XBASIC::RunFor(1000);
    ASSERT_TRUE(PumpUntil([&] { return !device->Received(1020).empty() && !device->Received(1360).empty(); }, 10000))
        << "SystemInfo and SystemFunction still fetched after the login";
    int start = -1, info = -1, i = 0;
    for (const auto& p : device->Received()) {
        if (p.msgId == 1410 && start < 0) start = i;
        if (p.msgId == 1020 && info < 0) info = i;
        i++;
    }
    ASSERT_GE(start, 0);
    EXPECT_LT(start, info);
}

// Without a live start waiting, the login asks at once.
TEST_F(StreamTest, ALoginWithoutAWaitingStartAsksForSystemInfoAtOnce) {
    int h = dc->GetDevice(id.c_str());
    XBASIC::PostNew(h, 5128, 0, 0, 0, "NetWork.NetCommon", nullptr, 9, 0, player->GetHandle());
    ASSERT_TRUE(PumpUntil([&] { return !device->Received(1020).empty() && !device->Received(1042).empty(); }, 10000));
    EXPECT_TRUE(device->Received(1410).empty());
}

TEST_F(StreamTest, ADroppedLinkIsReportedAndTheStreamComesBackAfterReLogin) {
    int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = ObjectOf<CDeviceV2>(h);
    RealPlay(h);
    ASSERT_TRUE(PumpUntil([&] { return Media() >= 5; }, 10000));
    device->DropLinks();
    ASSERT_TRUE(PumpUntil([&] { return !player->Of(5513).empty(); }, 10000));
    EXPECT_FALSE(s->LoggedIn());
    EXPECT_EQ(s->RealPlayCount(), 1u); // kept, to be re-opened
    // The next tick logs in again and re-opens the stream.
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(5514).empty(); }));
    EXPECT_TRUE(s->LoggedIn());
    const size_t before = Media();
    ASSERT_TRUE(PumpUntil([&] { return Media() >= before + 5; }, 10000));
    EXPECT_EQ(device->GetCounters().logins, 2);
}

// A playback that was sought: a device that ends the session (its media link first, or its
// command link first) cuts it; the session tells the player itself (not its decoder, the data
// receiver of the seek's stream) that the link was lost and, after the re-login, that it is
// back, and the player's new request from the second it had reached goes out on the new session.
TEST_F(StreamTest, ASoughtPlaybackIsToldOfTheCutAndOfTheReLoginInEitherOrder) {
    using Order = simdevice::Behaviour::CloseOrder;
    const int h = dc->GetDevice(id.c_str());
    Recorder* decoder = new Recorder();
    const simdevice::Recording rec = device->Recordings().back();
    auto span = [&](time_t from) { return Span(from, rec.end + 3600); };
    auto post = [&](int msgId, time_t from) {
        XData* d = span(from);
        const int p2 = msgId == 4050 ? decoder->GetHandle() : 0;
        XBASIC::PostNew(h, msgId, decoder->GetHandle(), p2, 0, nullptr, d, 5, 0, player->GetHandle(), d->data);
    };
    auto startedAt = [&](time_t t, uint32_t notSession) {
        struct tm lt;
        localtime_r(&t, &lt);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                      lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        for (const auto& p : device->Received(1420))
            if (p.sessionId != notSession && p.body.find("\"Start\"") != std::string::npos &&
                p.body.find(text) != std::string::npos)
                return true;
        return false;
    };
    post(4006, rec.begin);
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(4022).empty(); }));
    ASSERT_EQ(player->Of(4022)[0].param1, 0);
    for (Order order : {Order::MediaFirst, Order::CommandFirst}) {
        SCOPED_TRACE(order == Order::MediaFirst ? "media first" : "command first");
        const size_t lost = player->Of(5513).size(), back = player->Of(5514).size(), sought = player->Of(4051).size();
        post(4050, rec.begin + 1);
        ASSERT_TRUE(PumpTicking([&] { return player->Of(4051).size() > sought; }));
        ASSERT_EQ(player->Of(4051).back().param1, 0);
        const uint32_t session = device->Received(1420).back().sessionId;
        device->UpdateBehaviour([order](simdevice::Behaviour& b) {
            b.closeSessionOrder = order;
            b.closeSessionGapMs = 300;
        });
        device->EndSessions();
        ASSERT_TRUE(PumpTicking([&] { return player->Of(5513).size() > lost; }));
        EXPECT_TRUE(decoder->Of(5513).empty());
        ASSERT_TRUE(PumpTicking([&] { return player->Of(5514).size() > back; })) << "the re-login does not tell the player";
        EXPECT_TRUE(decoder->Of(5514).empty());
        // The player asks again from where its picture was.
        post(4050, rec.begin + 2);
        ASSERT_TRUE(PumpTicking([&] { return startedAt(rec.begin + 2, session); }))
            << "the request from the second reached did not go out on the new session";
    }
    XBASIC::DestroyObject(decoder->GetHandle());
}

// A playback whose stop was asked (its player played it to its end, or closes) is no playback
// to open again when the link goes before the device answers the stop: its player hears nothing
// of the loss, and the session does not keep logging in for it.
TEST_F(StreamTest, APlaybackBeingStoppedWantsNothingOfALostLink) {
    const int h = dc->GetDevice(id.c_str());
    CDeviceV2* s = Session(id.c_str());
    ASSERT_NE(s, nullptr);
    Recorder* decoder = new Recorder();
    const simdevice::Recording rec = device->Recordings().back();
    auto* d = Span(rec.begin, rec.end);
    XBASIC::PostNew(h, 4006, decoder->GetHandle(), 0, 0, nullptr, d, 5, 0, player->GetHandle(), d->data);
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(4022).empty(); }));
    ASSERT_EQ(player->Of(4022)[0].param1, 0);
    // The stop goes out; the device closes the link on it, unanswered, and takes no new one.
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.dropOnMsgId = 1420;
        b.sleeping = true;
    });
    XBASIC::PostNew(h, 4008, 0, 0, 0, nullptr, nullptr, 6, 0, player->GetHandle());
    ASSERT_TRUE(PumpTicking([&] { return !s->LoggedIn(); }));
    EXPECT_TRUE(PumpTicking([&] { return !s->KeepConnecting(); })) << "the session keeps logging in for a stopped playback";
    EXPECT_TRUE(player->Of(5513).empty()) << "the stopped playback's player was told of the loss";
    XBASIC::DestroyObject(decoder->GetHandle());
}

// A seek asked while the stop of the playback that played to its end is still unanswered (a
// user who drags the ruler right after the end, a slow link): the stop's answer does not take the
// playback away, so the seek is answered, here with the device's refusal of a second without a
// recording, and the player is not left waiting for ever.
TEST_F(StreamTest, ASeekRightAfterTheStopIsAnswered) {
    const int h = dc->GetDevice(id.c_str());
    Recorder* decoder = new Recorder();
    const simdevice::Recording rec = device->Recordings().back();
    auto span = [&](time_t from) { return Span(from, rec.end + 3600); };
    XData* d = span(rec.begin);
    XBASIC::PostNew(h, 4006, decoder->GetHandle(), 0, 0, nullptr, d, 5, 0, player->GetHandle(), d->data);
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(4022).empty(); }));
    ASSERT_EQ(player->Of(4022)[0].param1, 0);
    // The device answers its playback commands late: the stop's answer comes after the seek went.
    device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.replyDelayMs = 500;
        b.delayOnlyMsgId = 1420;
    });
    XBASIC::PostNew(h, 4008, 0, 0, 0, nullptr, nullptr, 6, 0, player->GetHandle());
    d = span(rec.end + 20);
    XBASIC::PostNew(h, 4050, decoder->GetHandle(), decoder->GetHandle(), 0, nullptr, d, 7, 0, player->GetHandle(), d->data);
    ASSERT_TRUE(PumpTicking([&] { return !player->Of(4051).empty(); })) << "the seek was never answered";
    EXPECT_LT(player->Of(4051).back().param1, 0);
    XBASIC::DestroyObject(decoder->GetHandle());
}

TEST_F(StreamTest, WakeupServerExchange) {
    WakeCloud wc;
    SetDeviceCloud(&wc);
    struct Case {
        const char* name;
        std::string answer;
        bool closeEarly;
        int wantResult;
        int wantRetNum;
    } cases[] = {
        {"accepted", "{\"RetNum\":0}XXEE", false, 0, 0},
        {"refused", "{\"RetNum\":3}XXEE", false, -100000, 3},
        {"closed before the end mark", "", true, -99988, -99994},
    };
    CDeviceV2* s = Session("0123456789abcdef");
    auto* rcv = new Recorder();
    int seq = 7;
    // The exchange's log lines, printed: the authorisation code must not be among them.
    const int logFlags = XBASIC::GetLogFlags();
    XBASIC::SetLogFlags(XBASIC::ELOG_FLAG_PRINT);
    testing::internal::CaptureStdout();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WakeupStandIn server(c.answer, c.closeEarly);
        wc.wakePort = server.Port();
        ASSERT_EQ(s->SendMsgToWakeupServer(rcv->GetHandle(), -1, "0123456789abcdef", 4103, "MSG_CLIENT_WAKEUP_REQ",
                                           seq, -1),
                  0);
        ASSERT_TRUE(PumpUntil([&] { return rcv->Of(4103).size() == (size_t)(seq - 6); }, 15000));
        auto a = rcv->Of(4103).back();
        EXPECT_EQ(a.param1, c.wantResult);
        EXPECT_EQ(a.param2, c.wantRetNum);
        EXPECT_EQ(a.seq, seq);
        auto req = server.Requests();
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0], "{\"SerialNumber\":\"0123456789abcdef\",\"MsgType\":\"MSG_CLIENT_WAKEUP_REQ\","
                          "\"AuthCode\":\"code1234\",\"CSeq\":\"" + std::to_string(seq) + "\"}XXEE");
        seq++;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    XBASIC::SetLogFlags(logFlags);
    EXPECT_NE(printed.find("-->Send OK"), std::string::npos);
    EXPECT_NE(printed.find("\"AuthCode\":\t\"***\""), std::string::npos) << printed;
    EXPECT_EQ(printed.find("code1234"), std::string::npos) << printed;
    // No authorisation code: nothing is sent.
    wc.code = "";
    WakeupStandIn server("{\"RetNum\":0}XXEE");
    wc.wakePort = server.Port();
    EXPECT_EQ(s->SendMsgToWakeupServer(rcv->GetHandle(), -1, "0123456789abcdef", 4103, "MSG_CLIENT_WAKEUP_REQ", 1, -1),
              -201121);
    PumpFor(100);
    EXPECT_TRUE(server.Requests().empty());
    XBASIC::DestroyObject(rcv->GetHandle());
    SetDeviceCloud(&cloud);
}
