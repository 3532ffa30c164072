// End to end through the real SDK against a simulated device of five channels: the live view
// opens four to a page, plays channels 0-3, a swipe claims channel 4 and pauses 0-3, and
// leaving closes every media link. Prints the longest GUI-thread stall of the first open.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include "DisplayViewController.h"
#include "LivePaging.h"
#include "LiveWindowList.h"
#include "LiveStreams.h"
#include "LiveDeviceRecords.h"
#include "LiveTalk.h"
#include "TestHome.h"
#include "shell/DevPlayInfo.h"
#include "shell/PlistFile.h"
#include "shell/TeskMsgListener.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "Microphone.h"
#include "Recode.h"
#include "TalkView.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/MyScrollView.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;

// Runs the whole live screen against a simulated device and checks what arrives there or lands on
// disk. Each test fills the shared DevPlayInfo with a play list before it builds the screen, then
// alternates input with pumping the event loop until a condition holds. Input comes as mouse
// events or direct calls of the screen's click methods; results come from the windows, the
// device's received messages and counters, and the lists of saved files. Paths, settings and the
// play list are process-wide, so SetUp moves the base path to a temporary folder and TearDown puts
// paths and settings back.
class ScreenE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        live.channels = 5;
        ASSERT_TRUE(live.Start());
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    }
    void TearDown() override {
        // The screen goes first, while the device still runs and the paths still lead into the
        // temporary folder. TearDown also runs after a failed ASSERT, so a test that ended early
        // is closed here as well. The folder itself goes later, with the fixture's members.
        screen.reset();
        MediaPlayerModel::resetCacheForTests();
        live.Stop();
        ProgressHUD::instance().dismiss();
        AppPaths::setBase(QString());
        SettingsStore::resetStandard();
    }
    // Needs a built screen and an index within its windows; neither is checked here.
    bool playing(int i) { return screen->windowList()->windows()[i]->Statues() == BaseplayViewController::Playing; }
    QTemporaryDir dir;
    LiveDevice live;
    std::unique_ptr<DisplayViewController> screen;
};

TEST_F(ScreenE2E, PlaysAPageSwipesToTheNextAndClosesEveryLinkOnLeaving) {
    // The main stream is asked for, so the screen consults the (empty) LAN table.
    SettingsStore::standard().setValue("mainStream", 1);
    PlayItemList items;
    // All five entries name the same device and differ only in the channel, 0 to 4.
    for (int c = 0; c < 5; c++) items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), c));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);

    qint64 longest = 0;
    QElapsedTimer t;
    // The first measure spans building, loading and showing the screen in one piece. The loop
    // below then restarts the clock before each pump and keeps the maximum: an opening of 120 ms
    // followed by pumps of 5 and 180 ms gives 180. That is why it pumps by itself instead of
    // calling PumpUntil.
    t.start();
    screen = std::make_unique<DisplayViewController>();
    screen->resize(375, 667);
    screen->loadViewIfNeeded();
    screen->show();
    longest = t.elapsed();
    EXPECT_EQ(screen->paging()->model(), 1);
    auto firstPagePlays = [&] { return playing(0) && playing(1) && playing(2) && playing(3); };
    const auto end = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(20));
    while (!firstPagePlays() && std::chrono::steady_clock::now() < end) {
        t.restart();
        LiveDevice::Pump();
        longest = std::max(longest, t.elapsed());
    }
    std::printf("live view: longest GUI-thread stall of the first open: %lld ms\n", (long long)longest);
    ASSERT_TRUE(firstPagePlays()) << "the first page's windows playing: " << playing(0) << playing(1) << playing(2) << playing(3)
                                  << " after " << xs::DeadlineMs(20000) / 1000 << " s";
    EXPECT_EQ(screen->windowList()->windows()[4]->getRealPlayModel()->player(), 0);  // not claimed yet
    // Lets the outstanding stream checks run out, so that the swipe starts from a settled screen.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return screen->streams()->pendingChecks() == 0; }, 20000));

    // Empties the device's log, so the claims read below do not include those from opening the
    // first page.
    live.device->ClearReceived();
    QWidget* vp = screen->realPlayScrollView()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 100));
    // Twelve moves of 20 pixels, from 280 down to 60, carry the page 240 pixels left on a screen
    // 375 wide.
    for (int x = 280; x >= 60; x -= 20) QTest::mouseMove(vp, QPoint(x, 100));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 100));
    // Read without pumping in between: the selection has to move with the release itself, while
    // the playing of channel 4 may take time.
    EXPECT_EQ(screen->windowList()->selected(), 4);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return playing(4); }, 15000));
    bool claimed4 = false;
    // The channel counts whether it stands in the parsed field or in the body, with or without
    // spaces around the colon. A bare 4 is enough to search for, since the device has only
    // channels 0 to 4.
    for (const auto& p : live.device->Received(1413))
        if (p.channel == 4 || p.body.find("\"Channel\" : 4") != std::string::npos ||
            p.body.find("\"Channel\":4") != std::string::npos)
            claimed4 = true;
    EXPECT_TRUE(claimed4) << live.device->Received(1413).size() << " claims";
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(screen->windowList()->windows()[i]->getRealPlayModel()->status(), MediaPlayerModel::StatusPaused) << i;

    // Pausing keeps a window's link open: four paused windows, one playing and the command link
    // make 6.
    const int before = live.device->GetCounters().openConnections;
    EXPECT_GE(before, 6);  // the command link and five media links
    screen->backAction();
    // The media links close while events are pumped, so the count is polled; one connection may
    // remain.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().openConnections <= 1; }, 10000))
        << live.device->GetCounters().openConnections << " links open";
    screen->hide();
}

TEST_F(ScreenE2E, PtzKeysAndADragReachTheDeviceAndEveryMovementStops) {
    PlayItemList items;
    items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), 0));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
    screen = std::make_unique<DisplayViewController>();
    screen->resize(375, 667);
    screen->loadViewIfNeeded();
    screen->show();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return playing(0); }, 20000));

    // Reads the device's log anew on every call, so a wait sees it grow. The bodies keep their
    // order, on which the checks of first and last below rest.
    auto ptz = [&] {
        std::vector<std::string> v;
        for (const auto& p : live.device->Received(1400)) v.push_back(p.body);
        return v;
    };
    live.device->ClearReceived();
    auto* up = screen->findChild<QPushButton*>(QStringLiteral("ptzUp"));
    ASSERT_NE(up, nullptr);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return ptz().size() >= 2; }, 10000)) << ptz().size();
    auto got = ptz();
    // Exactly two, so a repeated start or stop seen by now fails, and got[0] and got[1] exist for
    // the checks below.
    ASSERT_EQ(got.size(), 2u);
    for (const auto& b : got) {
        EXPECT_NE(b.find("OPPTZControl"), std::string::npos) << b;
        EXPECT_NE(b.find("DirectionUp"), std::string::npos) << b;
    }
    EXPECT_NE(got[0].find("65535"), std::string::npos) << got[0];  // start
    EXPECT_NE(got[1].find("-1"), std::string::npos) << got[1];     // stop

    // A fast drag across the whole picture: the head stops shortly after the lift.
    live.device->ClearReceived();
    DisplayView* v = screen->windowList()->windows()[0]->playView();
    // The finger goes left from 360 to 2, and a drag turns the head against its direction, hence
    // DirectionRight below. The stop comes from a timer in real time here, so the wait must
    // outlast it.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(360, 150));
    QTest::mouseMove(v, QPoint(340, 150));
    QTest::mouseMove(v, QPoint(150, 150));
    QTest::mouseMove(v, QPoint(2, 150));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(2, 150));
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] {
            auto b = ptz();
            // The empty check comes first because back() needs an element; the wait ends once the
            // newest command is a stop.
            return !b.empty() && b.back().find("-1") != std::string::npos;
        },
        8000))
        << ptz().size() << " PTZ commands";
    got = ptz();
    EXPECT_NE(got.front().find("DirectionRight"), std::string::npos) << got.front();
    EXPECT_NE(got.back().find("DirectionRight"), std::string::npos) << got.back();
    screen->backAction();
    screen->hide();
}

// One channel of the simulated device, open and playing.
class CaptureE2E : public ScreenE2E {
protected:
    // Sets the play list before building the screen, and returns with window 0 playing. A failed
    // ASSERT leaves only this helper, not the calling test.
    void openOne() {
        PlayItemList items;
        items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), 0));
        DevPlayInfo::getInstance()->setPlayMode(0);
        DevPlayInfo::getInstance()->setPlayArray(items);
        screen = std::make_unique<DisplayViewController>();
        screen->resize(375, 667);
        screen->loadViewIfNeeded();
        screen->show();
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return playing(0); }, 20000));
    }
    // Gives the entries of a plist in their order, here the paths of saved files. A value that is
    // not a list gives an empty result, so waits can poll it before anything was saved.
    static QStringList listed(const QString& plist) {
        QStringList r;
        for (const QVariant& v : PlistFile::read(plist).toList()) r << v.toString();
        return r;
    }
};

TEST_F(CaptureE2E, ASnapshotIsAJpegAndFlipReachesTheDevice) {
    openOne();
    screen->btnCaptureClicked();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !listed(ZQPaths::pictureFilePath()).isEmpty(); }, 10000));
    const QString shot = listed(ZQPaths::pictureFilePath()).front();
    QImage img;
    ASSERT_TRUE(img.load(shot, "JPEG")) << shot.toStdString();
    EXPECT_GT(img.width(), 0);

    // A camera whose record carries three members: the flip sends those three with flip and
    // mirror turned, nothing made up for the others.
    live.device->SetConfig("Camera.Param.[0]", R"({"DayNightColor":"0x00000002","PictureFlip":"0x00000000","PictureMirror":"0x00000000"})");
    // The first press fetches the camera values, the second flips them on the device.
    screen->btnReversalClicked();
    // Kept in a variable because the waits below use its constData() pointer again and again.
    const QByteArray dev = QByteArray::fromStdString(live.devId);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return screen->records()->getDevCameraParamInfo(dev.constData()) != nullptr; }, 10000));
    // Copied as a number before the second press; the wait reads the record afresh and compares it
    // with this copy.
    const uint32_t before = screen->records()->getDevCameraParamInfo(dev.constData())->PictureFlip;
    screen->btnReversalClicked();
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] { return screen->records()->getDevCameraParamInfo(dev.constData())->PictureFlip != before; }, 10000));
    EXPECT_EQ(before, 0u);
    const std::string stored = live.device->GetConfig("Camera.Param.[0]");
    // Compared as JSON objects, so spacing and the order of members do not matter, while an added
    // or missing member fails.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(stored)).object(),
              QJsonDocument::fromJson(R"({"DayNightColor":"0x00000002","PictureFlip":"0x00000001","PictureMirror":"0x00000001"})").object())
        << stored;
    screen->backAction();
    screen->hide();
}

TEST_F(CaptureE2E, ARecordingAcrossOneRollGivesTwoListedFiles) {
    openOne();
    // The roll's minute passes in virtual time; the media keeps flowing in real time.
    ManualTimerHost clock;
    // Installed only after openOne(), so the screen opened and began to play on the usual timers.
    SetTimerHost(&clock);
    // Takes the clock out again on every way out, also when an ASSERT returns early. It is
    // declared after the clock and so is destroyed before it, which keeps the timers from pointing
    // at a dead object.
    struct Restore {
        ~Restore() { SetTimerHost(nullptr); }
    } restore;
    screen->btnRecordClicked();
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] { return screen->windowList()->entries()[0].value("IFRecording").toString() == "YES"; }, 10000));
    // Each segment gets a few seconds of pictures (a segment without a key frame is dropped).
    LiveDevice::PumpFor(3000);
    // Ends the first segment, which then appears in the list, while the recording goes on into a
    // second. The wait after it is not asserted; the count of two at the end decides.
    clock.advance(60000);
    LiveDevice::PumpUntil([&] { return listed(ZQPaths::movieFilePath()).size() == 1; }, 5000);
    LiveDevice::PumpFor(3000);
    // The second press ends the recording, and with it the second segment.
    screen->btnRecordClicked();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return listed(ZQPaths::movieFilePath()).size() == 2; }, 10000))
        << listed(ZQPaths::movieFilePath()).join(",").toStdString();
    // Each segment plays as a local file: a first picture comes.
    struct Player : TeskMsgListener {
        std::vector<std::pair<int, int>> got;  // id, param1
        void OnTeskSDKResult(MsgContent* m) override { got.emplace_back(m->id, m->param1); }
        bool has(int id, int p1) const {
            for (auto& g : got)
                if (g.first == id && g.second == p1) return true;
            return false;
        }
    };
    for (const QString& f : listed(ZQPaths::movieFilePath())) {
        // A new listener for each file, so a result from the first cannot pass for the second.
        Player rx;
        const int h = TESK_MediaPlayLocalFile(rx.msgHandle(), QFile::encodeName(f).constData(), nullptr, 1);
        ASSERT_GT(h, 0) << f.toStdString();
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return rx.has(5517, 0); }, 10000)) << f.toStdString();
        TESK_MediaStop(h, 0);
        // Gives results still on their way time to arrive while rx exists; it is destroyed at the
        // end of this round.
        LiveDevice::PumpFor(100);
    }
    for (const QString& f : listed(ZQPaths::movieFilePath())) {
        QFile file(f);
        if (!file.exists()) std::printf("in the folder: %s\n", QDir(ZQPaths::getVideoPath()).entryList().join(",").toUtf8().constData());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        EXPECT_GT(file.size(), 1000) << f.toStdString();
        // An MP4 file names its ftyp box right at the start, after a size of four bytes, so the
        // first 64 bytes are enough.
        EXPECT_TRUE(file.read(64).contains("ftyp")) << f.toStdString();
    }
    // Leaving the screen runs on real timers again; the guard's later call only repeats this.
    SetTimerHost(nullptr);
    screen->backAction();
    screen->hide();
}

TEST_F(CaptureE2E, FiveSecondsOfTalkReachTheDevice) {
    // Set before the screen opens, so that the talk takes its sound from the fake and needs no
    // real microphone.
    SetMicrophoneFactory([] { return std::make_unique<FakeMicrophone>(); });
    openOne();
    screen->talk()->btnTalkClicked();
    LiveDevice::PumpUntil([&] { return !screen->talk()->isCloseTalkView(); }, 2000);
    ASSERT_NE(screen->talk()->talkView(), nullptr);
    // Speech is sent while the button is held, so the time between press and release sets its
    // length.
    QTest::mousePress(screen->talk()->talkView()->talkButton(), Qt::LeftButton);
    LiveDevice::PumpFor(5000);
    QTest::mouseRelease(screen->talk()->talkView()->talkButton(), Qt::LeftButton);
    // The recorder is gone once the talk has wound down, so the counters are read only after that.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return screen->talk()->audioRecode() == nullptr; }, 20000));
    const auto c = live.device->GetCounters();
    // 5 s of 8 kHz speech: about 125 buffers; G.711 halves the 80000 bytes of PCM.
    EXPECT_GE(c.talkPackets, 80) << c.talkBytes;
    // The floors leave room for a slow run: 80 of about 125 packets is 64 percent, and 25000 of
    // 40000 bytes is 62.5 percent.
    EXPECT_GE(c.talkBytes, 25000);
    bool paused = false;
    for (const auto& p : live.device->Received(1430))
        if (p.body.find("PauseUpload") != std::string::npos) paused = true;
    EXPECT_TRUE(paused);
    screen->backAction();
    screen->hide();
    // The factory outlives the test and TearDown does not touch it, so it is taken back here.
    SetMicrophoneFactory(nullptr);
}

} // namespace
