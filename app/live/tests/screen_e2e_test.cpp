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
#include "TestHome.h"
#include "shell/DevPlayInfo.h"
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/MyScrollView.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;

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
        screen.reset();
        MediaPlayerModel::resetCacheForTests();
        live.Stop();
        ProgressHUD::instance().dismiss();
        AppPaths::setBase(QString());
        SettingsStore::resetStandard();
    }
    bool playing(int i) { return screen->displayArray()[i]->Statues() == BaseplayViewController::Playing; }
    QTemporaryDir dir;
    LiveDevice live;
    std::unique_ptr<DisplayViewController> screen;
};

TEST_F(ScreenE2E, PlaysAPageSwipesToTheNextAndClosesEveryLinkOnLeaving) {
    // The main stream is asked for, so the screen consults the (empty) LAN table.
    SettingsStore::standard().setValue("mainStream", 1);
    PlayItemList items;
    for (int c = 0; c < 5; c++) items.append(std::make_shared<PlayItem>(QString::fromStdString(live.devId), c));
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);

    qint64 longest = 0;
    QElapsedTimer t;
    t.start();
    screen = std::make_unique<DisplayViewController>();
    screen->resize(375, 667);
    screen->loadViewIfNeeded();
    screen->show();
    longest = t.elapsed();
    EXPECT_EQ(screen->csModel(), 1);
    auto firstPagePlays = [&] { return playing(0) && playing(1) && playing(2) && playing(3); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!firstPagePlays() && std::chrono::steady_clock::now() < end) {
        t.restart();
        LiveDevice::Pump();
        longest = std::max(longest, t.elapsed());
    }
    std::printf("live view: longest GUI-thread stall of the first open: %lld ms\n", (long long)longest);
    ASSERT_TRUE(firstPagePlays());
    EXPECT_EQ(screen->displayArray()[4]->getRealPlayModel()->player(), 0);  // not claimed yet
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return screen->pendingStreamChecks() == 0; }, 5000));

    live.device->ClearReceived();
    QWidget* vp = screen->realPlayScrollView()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 100));
    for (int x = 280; x >= 60; x -= 20) QTest::mouseMove(vp, QPoint(x, 100));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 100));
    EXPECT_EQ(screen->nSelectIndex(), 4);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return playing(4); }, 15000));
    bool claimed4 = false;
    for (const auto& p : live.device->Received(1413))
        if (p.channel == 4 || p.body.find("\"Channel\" : 4") != std::string::npos ||
            p.body.find("\"Channel\":4") != std::string::npos)
            claimed4 = true;
    EXPECT_TRUE(claimed4) << live.device->Received(1413).size() << " claims";
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(screen->displayArray()[i]->getRealPlayModel()->status(), MediaPlayerModel::StatusPaused) << i;

    const int before = live.device->GetCounters().openConnections;
    EXPECT_GE(before, 6);  // the command link and five media links
    screen->backAction();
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
    ASSERT_EQ(got.size(), 2u);
    for (const auto& b : got) {
        EXPECT_NE(b.find("OPPTZControl"), std::string::npos) << b;
        EXPECT_NE(b.find("DirectionUp"), std::string::npos) << b;
    }
    EXPECT_NE(got[0].find("65535"), std::string::npos) << got[0];  // start
    EXPECT_NE(got[1].find("-1"), std::string::npos) << got[1];     // stop

    // A fast drag across the whole picture: the head stops shortly after the lift.
    live.device->ClearReceived();
    DisplayView* v = screen->displayArray()[0]->playView();
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(360, 150));
    QTest::mouseMove(v, QPoint(340, 150));
    QTest::mouseMove(v, QPoint(150, 150));
    QTest::mouseMove(v, QPoint(2, 150));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(2, 150));
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] {
            auto b = ptz();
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

} // namespace
