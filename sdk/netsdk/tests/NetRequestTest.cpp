/*
 * Checks what a logged-in network device sends for each kind of request and how it answers:
 * refusals, PTZ time-outs, snapshots, subscriptions and firmware uploads. Tests post through the
 * fixture's helpers and match replies by request sequence, pumping real time for socket traffic
 * and running the virtual clock for timers. The simulated device's counters and its list of
 * received packets show what went over the wire, which a reply alone cannot. The firmware tests
 * add a temporary image file around the same set-up and tear-down.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include "NetPeerFixture.h"

using namespace MNetSDK;
using nettest::Got;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

using NetRequestTest = nettest::NetPeerTest;

// Requests that need the login are answered 15 before it (and after a logout).
TEST_F(NetRequestTest, RequestsNeedTheLogin) {
    // The fixture has already logged in, so the login is taken away first. Its reply is awaited,
    // since a request posted earlier could still find the session open.
    int out = Request(ECMD_LOGOUT, 0, nullptr, 0, 3000);
    ASSERT_EQ(Answer(ECMD_LOGOUT, out).param1, 0);
    // Zeroed, but of the right size: a wrong size has its own answer, ENET_NO_DATA, and would hide
    // the one tested here.
    SPTZControlBlock ptz{};
    STransComSubscribe trans{};
    SUpDataSubscribe up{};
    SDevUpgradeBlock upgrade{};
    struct Case {
        int id;
        const void* data;
        int len;
    };
    const Case cases[] = {
        {ECMD_ALARM_GUARD, nullptr, 0},     {ECMD_ALARM_UNGUARD, nullptr, 0},
        {ECMD_SNAP, nullptr, 0},            {ECMD_PTZ_CONTROL, &ptz, sizeof(ptz)},
        {ECMD_UPLOAD_SUBSCRIBE, &up, sizeof(up)}, {ECMD_TRANS_SUBSCRIBE, &trans, sizeof(trans)},
        {ECMD_TRANS_DATA, "ab", 2},        {EDEV_CMD_UPGRADE_CONTROL, &upgrade, sizeof(upgrade)},
        {ECMD_MEDIA_DATA, "ab", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Answer(c.id, Request(c.id, 1, c.data, c.len)).param1, ENET_NOT_LOGIN);
    }
    // A refused media control carries the requester's key (param1) in param2 like its other
    // replies: the session finds its download or playback by it and drops it.
    for (int control : {EMCTRL_START, EMCTRL_STOP}) {
        SCOPED_TRACE(control);
        for (int type : {EMEDIA_LIVE, EMEDIA_DOWNLOAD, EMEDIA_PLAYBACK}) {
            Got a = Answer(ECMD_MEDIA_CONTROL, Media(type, control, 0, rx->GetHandle()));
            EXPECT_EQ(a.param1, ENET_NOT_LOGIN);
            EXPECT_EQ(a.param2, rx->GetHandle()) << "media " << type;
        }
    }
}

// The login is in place here, so the size of the record decides. Both 15 and 17 bytes are refused
// for PTZ, which shows that a longer record is not simply cut to fit.
TEST_F(NetRequestTest, RecordsOfTheWrongSizeAreRefused) {
    // As long as the longest case, 17, so that no length reads past the end.
    unsigned char bytes[17] = {};
    const struct {
        int id;
        int len;
    } cases[] = {{ECMD_PTZ_CONTROL, 15}, {ECMD_PTZ_CONTROL, 17}, {ECMD_PTZ_CONTROL, 0},
                 {ECMD_UPLOAD_SUBSCRIBE, 11}, {ECMD_TRANS_SUBSCRIBE, 16},
                 {EDEV_CMD_UPGRADE_CONTROL, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.len));
        // For length 0 the pointer is null as well.
        EXPECT_EQ(Answer(c.id, Request(c.id, 1, c.len ? bytes : nullptr, c.len)).param1, ENET_NO_DATA);
    }
    // A media control with no block at all. 77 is just a key here, and it differs from the
    // time-out of 1000 so that a mix-up of the two would show in param2.
    int none = PostMsgObj(hDev, owner->GetHandle(), ECMD_MEDIA_CONTROL, 77, 1000, nullptr, nullptr, 0);
    Got refused = Answer(ECMD_MEDIA_CONTROL, none);
    EXPECT_EQ(refused.param1, ENET_NO_DATA);
    EXPECT_EQ(refused.param2, 77);  // the requester's key, not the time-out
    // The refused records did not reach the device.
    EXPECT_EQ(dev->GetCounters().ptzCommands, 0);
}

TEST_F(NetRequestTest, PtzIsSentAndUnansweredPtzTimesOutOnce) {
    SPTZControlBlock ptz{};
    ptz.command = 0;
    ptz.channel = 0;
    ptz.speed = 4;
    Got a = Answer(ECMD_PTZ_CONTROL, Request(ECMD_PTZ_CONTROL, 0, &ptz, sizeof(ptz)));
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(dev->GetCounters().ptzCommands, 1);

    // The device still receives packets but stops replying, so the next command can end only by
    // its time-out.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.silent = true; });
    int seq = Request(ECMD_PTZ_CONTROL, 0, &ptz, sizeof(ptz), 2000);
    // The count is 2 because the answered command above sent the first one. The packet has to
    // arrive before the clock moves, or the time-out might be seen without the request having been
    // sent.
    ASSERT_TRUE(PumpUntil([&] { return dev->Received(1400).size() == 2; }));
    // 2600 ms takes the virtual clock past the 2000 ms time-out of this request.
    XBASIC::RunFor(2600);
    EXPECT_EQ(Answer(ECMD_PTZ_CONTROL, seq).param1, ENET_TIMEOUT);
    // More time for a second, unwanted answer to appear. The count below filters by sequence
    // because the owner also holds the reply to the first command.
    XBASIC::RunFor(3000);
    PumpFor(20);
    int answers = 0;
    for (auto& g : owner->Of(ECMD_PTZ_CONTROL)) answers += g.param3 == seq;
    EXPECT_EQ(answers, 1);
}

TEST_F(NetRequestTest, SnapshotSuspendsKeepAliveUntilItsReply) {
    XBASIC::RunFor(10);
    // One keep-alive goes out right after the login; this count of 1 is the base for the check
    // below.
    ASSERT_TRUE(PumpUntil([&] { return dev->Received(1006).size() == 1; }));
    // Holds back just the reply to the snapshot request. The delay is real time on the device's
    // side, so 45 virtual seconds can pass below while the snapshot is still open.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.delayOnlyMsgId = 1560;
        b.replyDelayMs = 400;
    });
    // The time-out of 60000 ms outlasts the 45000 ms run below, so the snapshot cannot expire
    // first.
    int seq = Request(ECMD_SNAP, 0, nullptr, 0, 60000);
    ASSERT_TRUE(PumpUntil([&] { return dev->Received(1560).size() == 1; }));
    XBASIC::RunFor(45000);  // past a keep-alive and the dead-link time
    PumpFor(20);
    EXPECT_EQ(dev->Received(1006).size(), 1u) << "no keep-alive while the snapshot runs";
    Got a = Answer(ECMD_SNAP, seq);
    EXPECT_EQ(a.param1, 0);
    const auto jpeg = dev->SnapshotJpeg();
    EXPECT_TRUE(a.body == std::string(jpeg.begin(), jpeg.end())) << "the picture is the reply body";
    EXPECT_TRUE(owner->Of(ECMD_LINK_LOST).empty());
    // With the snapshot answered, 20010 ms of virtual time has to bring the next keep-alive.
    XBASIC::RunFor(20010);
    ASSERT_TRUE(PumpUntil([&] { return dev->Received(1006).size() >= 2; }));
}

TEST_F(NetRequestTest, AlarmGuardDeliversReportsUntilUnguarded) {
    // Param1 names the object that gets the reports, so they arrive at rx while the reply to the
    // request itself goes to the owner.
    EXPECT_EQ(Answer(ECMD_ALARM_GUARD, Request(ECMD_ALARM_GUARD, rx->GetHandle(), nullptr, 0)).param1, 0);
    EXPECT_EQ(dev->GetCounters().alarmGuards, 1);
    ASSERT_EQ(dev->PushAlarm("{\"Name\":\"AlarmInfo\",\"AlarmInfo\":{\"Event\":\"VideoMotion\"}}"), 1);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(EDEV_CMD_ALARM).empty(); }));
    EXPECT_NE(rx->Of(EDEV_CMD_ALARM)[0].body.find("VideoMotion"), std::string::npos);

    EXPECT_EQ(Answer(ECMD_ALARM_UNGUARD, Request(ECMD_ALARM_UNGUARD, 0, nullptr, 0)).param1, 0);
    dev->PushAlarm("", true);
    // A fixed pump, because nothing should come: the count has to stay at the one report from
    // before.
    PumpFor(100);
    EXPECT_EQ(rx->Of(EDEV_CMD_ALARM).size(), 1u);
}

TEST_F(NetRequestTest, SerialPortDataReachesItsSubscriber) {
    // The last field is the receiver of the port's data. The subscription comes before the write
    // so that the echoed bytes have somewhere to go.
    STransComSubscribe sub{0, 0, rx->GetHandle()};
    EXPECT_EQ(Answer(ECMD_TRANS_SUBSCRIBE, Request(ECMD_TRANS_SUBSCRIBE, 0, &sub, sizeof(sub))).param1, 0);
    EXPECT_EQ(Answer(ECMD_TRANS_DATA, Request(ECMD_TRANS_DATA, 0, "hello", 5)).param1, 0);
    ASSERT_TRUE(PumpUntil([&] { return !rx->Of(EDEV_CMD_ON_TRANSCOM_DATA).empty(); }));
    Got d = rx->Of(EDEV_CMD_ON_TRANSCOM_DATA)[0];
    EXPECT_EQ(d.body, "hello");
    EXPECT_EQ(d.param1, 1);
    EXPECT_EQ(d.param2, 0);

    // The same block with stop set ends the subscription.
    sub.stop = 1;
    EXPECT_EQ(Answer(ECMD_TRANS_SUBSCRIBE, Request(ECMD_TRANS_SUBSCRIBE, 0, &sub, sizeof(sub))).param1, 0);
    // Data without bytes cannot be sent and is answered at once.
    EXPECT_EQ(Answer(ECMD_TRANS_DATA, Request(ECMD_TRANS_DATA, 0, nullptr, 0)).param1, ENET_NO_DATA);
}

TEST_F(NetRequestTest, UploadedDataGoesToTheSubscriberOfItsType) {
    // Subscribes to type 2. 4242 is a plain marker and not a handle: it comes back as hUser in the
    // data messages, which go to the owner.
    SUpDataSubscribe sub{0, 2, 4242};
    EXPECT_EQ(Answer(ECMD_UPLOAD_SUBSCRIBE, Request(ECMD_UPLOAD_SUBSCRIBE, 0, &sub, sizeof(sub))).param1, 0);
    ASSERT_EQ(dev->Received(1610).size(), 1u);
    auto report = [&](int type) {
        // Posted straight to the device object instead of coming from the simulated device, so the
        // test can choose the type.
        XBASIC::PostNew(hDev, E_NET_UPLOAD_DATA, 0, type, 0, nullptr, new XData("data", 4), 0, 0, -1);
        PumpFor(20);
    };
    report(2);
    report(3);  // nobody subscribed
    auto got = owner->Of(ECMD_UPLOAD_DATA);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].param2, 2);
    EXPECT_EQ(got[0].hUser, 4242);
    EXPECT_EQ(got[0].body, "data");

    sub.stop = 1;
    EXPECT_EQ(Answer(ECMD_UPLOAD_SUBSCRIBE, Request(ECMD_UPLOAD_SUBSCRIBE, 0, &sub, sizeof(sub))).param1, 0);
    ASSERT_EQ(dev->Received(1612).size(), 1u);
    // After the stop, data of type 2 is dropped as well, and the count stays at 1.
    report(2);
    EXPECT_EQ(owner->Of(ECMD_UPLOAD_DATA).size(), 1u);
}

// ---- firmware ----

class FirmwareTest : public nettest::NetPeerTest {
protected:
    // The base set-up runs first, so the device is logged in before the image file is made.
    void SetUp() override {
        nettest::NetPeerTest::SetUp();
        // A writable array, because mkstemp puts the real name in place of the X characters; the
        // path is copied after that.
        char tmpl[] = "/tmp/netsdk_fw_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        path = tmpl;
        // Exactly two chunks of 32768 bytes. The chunk sizes and the progress values expected
        // below depend on this length.
        std::string bytes(65536, '\0');
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        close(fd);
    }
    void TearDown() override {
        unlink(path.c_str());
        nettest::NetPeerTest::TearDown();
    }
    // A start of 1 begins an upgrade and 0 aborts it. Returns the sequence to pass to Answer.
    int Upgrade(int mode, int start, const std::string& file) {
        SDevUpgradeBlock b{};
        b.mode = mode;
        snprintf(b.fileName, sizeof(b.fileName), "%s", file.c_str());
        return Request(EDEV_CMD_UPGRADE_CONTROL, start, &b, sizeof(b));
    }
    int Running() { return XBASIC::GetIntAttr(hDev, EATTR_UPGRADE_RUNNING); }
    std::string path;
};

TEST_F(FirmwareTest, FileGoesInChunksPacedByProgress) {
    // Slow chunk replies leave room to see the pacing and a second request (slower still where
    // the machine is: the look at one chunk in flight must come before the reply).
    dev->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.delayOnlyMsgId = 1522;
        b.replyDelayMs = xs::DeadlineMs(150);
    });
    Got a = Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path));
    EXPECT_EQ(a.param1, 0);
    EXPECT_EQ(Running(), 1);
    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().upgradeChunks == 1; }));
    // These 50 ms lie inside the time the first chunk's reply is held back, so a second chunk
    // showing up now would mean the upload did not wait for it.
    PumpFor(50);
    EXPECT_EQ(dev->GetCounters().upgradeChunks, 1) << "one chunk in flight";
    // The refused second request leaves the running upload alone, which goes on to complete below.
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path)).param1, ENET_UPGRADE_BUSY);

    ASSERT_TRUE(PumpUntil([&] { return dev->GetCounters().upgradesCompleted == 1; }));
    auto chunks = dev->Received(1522);
    ASSERT_EQ(chunks.size(), 3u);
    // 65536 bytes make two full chunks, numbered 0 and 1, and then an empty chunk 2 whose end flag
    // closes the file.
    const uint32_t sizes[] = {32768, 32768, 0};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(chunks[i].seq, i);
        EXPECT_EQ(chunks[i].bodyLength, sizes[i]);
        EXPECT_EQ(chunks[i].endFlag, i == 2 ? 1 : 0);
    }
    EXPECT_EQ(dev->GetCounters().upgradeBytes, 65536);
    // Completion at the device comes before the last report reaches the owner, so that report,
    // phase 1 at 100, is awaited separately.
    ASSERT_TRUE(PumpUntil([&] {
        auto p = owner->Of(ECMD_UPGRADE_PROCESS);
        return !p.empty() && p.back().param2 == 1 && p.back().param3 == 100;
    }));
    // In these reports param1 is the error, param2 the phase and param3 the per cent.
    auto progress = owner->Of(ECMD_UPGRADE_PROCESS);
    EXPECT_EQ(progress[0].param2, 0);
    EXPECT_EQ(progress[0].param3, 100) << "both chunks were sent when the second was acknowledged";
    bool sawHalf = false;
    for (auto& p : progress) {
        EXPECT_EQ(p.param1, 0);
        sawHalf |= p.param2 == 1 && p.param3 == 50;
    }
    EXPECT_TRUE(sawHalf) << "\"Ret\" 150 is phase 1 at 50";
    EXPECT_EQ(Running(), 0);
    // The keep-alive resumes.
    const size_t before = dev->Received(1006).size();
    XBASIC::RunFor(20010);
    ASSERT_TRUE(PumpUntil([&] { return dev->Received(1006).size() > before; }));
}

TEST_F(FirmwareTest, RequestOutcomes) {
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path + ".missing")).param1, ENET_FILE_MISSING);
    // Nothing is running at this point, and both aborts are still answered with 0.
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(1, 0, "")).param1, 0);
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(2, 0, "")).param1, 0);
    PumpFor(30);
    EXPECT_EQ(dev->GetCounters().upgradeRequests, 0) << "aborts of modes 1 and 2 send nothing";

    // Now the device itself turns the start down. The session must not stay marked as running, or
    // later upgrades would be answered as busy.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.upgradeRet = 106; });
    Got refused = Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path));
    EXPECT_NE(refused.param1, 0);
    EXPECT_EQ(Running(), 0);
}

TEST_F(FirmwareTest, RefusedChunkAndLostLinkEndTheUpload) {
    // Chunks count from 0, so this refuses the second one; that is why the device ends up with 2
    // chunks and not the closing third.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) { b.upgradeRefuseChunk = 1; });
    // The start still succeeds. The refusal comes later, as a progress report with a non-zero
    // param1.
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path)).param1, 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& p : owner->Of(ECMD_UPGRADE_PROCESS))
            if (p.param1 != 0) return true;
        return false;
    }));
    PumpFor(50);
    EXPECT_EQ(dev->GetCounters().upgradeChunks, 2) << "nothing after the refused chunk";
    EXPECT_EQ(Running(), 0);
    // A new upgrade may start.
    dev->UpdateBehaviour([](simdevice::Behaviour& b) {
        // No chunk has the number -1, so none is refused now. The delayed replies keep the upload
        // open long enough for the links to be dropped in the middle of it.
        b.upgradeRefuseChunk = -1;
        b.delayOnlyMsgId = 1522;
        b.replyDelayMs = 300;
    });
    EXPECT_EQ(Answer(EDEV_CMD_UPGRADE_CONTROL, Upgrade(0, 1, path)).param1, 0);
    EXPECT_EQ(Running(), 1);
    dev->DropLinks();
    // The session learns of the drop through its socket, in real time, so its state is awaited
    // before looking at the upgrade flag.
    ASSERT_TRUE(PumpUntil([&] { return XBASIC::GetIntAttr(hDev, EATTR_LOGIN_STATE) == ELOGIN_LINK_LOST; }));
    EXPECT_EQ(Running(), 0);
}

}  // namespace
