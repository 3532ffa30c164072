// The playback screen end to end: the real SDK (through the C API) against the simulated
// device, whose channel 0 holds recordings from 10:00 today (channel 1 none).
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include "playback/PlayBackViewController.h"
#include "playback/PlaybackModel.h"
#include "playback/MyProgressView.h"
#include "playback/ProgressBackView.h"
#include "playback/SearchModel.h"
#include "shell/AppPaths.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/RenderViewWidget.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"
#include "testing/LiveDevice.h"

namespace {

using testing_e2e::LiveDevice;

QStringList AlertTexts() {
    QStringList out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out << box->text() + box->informativeText();
    return out;
}

void CloseAlerts() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

class PlaybackScreenE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        dev.channels = 4;
        ASSERT_TRUE(dev.Start());
        nav = std::make_unique<NavigationStack>();
        nav->resize(375, 667);
        nav->setRoot(new QWidget());
        nav->show();
    }
    void TearDown() override {
        if (vc) vc->navigationBarEventLeft();
        LiveDevice::PumpFor(300);
        nav.reset();
        CloseAlerts();
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        DevPlayInfo::getInstance()->setPlayMode(0);
        dev.Stop();
        AppPaths::setBase(QString());
    }
    void Open(const QList<int>& channels) {
        PlayItemList list;
        for (int ch : channels) list << std::make_shared<PlayItem>(QString::fromStdString(dev.devId), ch);
        DevPlayInfo::getInstance()->setPlayMode(1);
        DevPlayInfo::getInstance()->setPlayArray(list);
        vc = new PlayBackViewController();
        vc->resize(375, 667);
        nav->present(vc, false);
        vc->loadViewIfNeeded();
    }
    PlayBackControl* C(int i) { return vc->displayArray()[i]; }
    // The ruler's middle time (seconds of the day).
    int RulerSecond() { return (int)vc->pBackView()->add(); }

    QTemporaryDir home;
    LiveDevice dev;
    std::unique_ptr<NavigationStack> nav;
    QPointer<PlayBackViewController> vc;
};

TEST_F(PlaybackScreenE2E, PlaysTodayFromTenWithSpeedSeekAndRecording) {
    Open({0});
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return C(0)->basePlay()->Statues() == 2; }, 20000));
    // A local recording during playback lands in the recording index (the day's clips are short:
    // it starts with the first picture).
    vc->toolbarFunctionSelected(5);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->toolBar()->record()->property("selected").toBool(); }, 10000))
        << ProgressHUD::instance().text().toStdString() << " status " << C(0)->basePlay()->Statues() << " rec "
        << C(0)->toolbarControl()->recordMode();
    // Until the clip's next key picture is in the recording (a recording without one is dropped):
    // the MP4 file is made with its first key picture. On a loaded machine playback can run
    // slower than the clock, so the wait is for the file, not for seconds.
    ASSERT_TRUE(LiveDevice::PumpUntil(
        [&] { return !QDir(ZQPaths::getVideoPath()).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty(); },
        20000));
    vc->toolbarFunctionSelected(5);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return !PlistFile::read(ZQPaths::movieFilePath()).toList().isEmpty(); }, 10000))
        << ProgressHUD::instance().text().toStdString() << " rec " << C(0)->toolbarControl()->recordMode() << " "
        << QDir(ZQPaths::getVideoPath()).entryList(QDir::Files).join("|").toStdString();
    const QVariantList list = PlistFile::read(ZQPaths::movieFilePath()).toList();
    ASSERT_EQ(list.size(), 1);
    const QFileInfo file(list[0].toString());
    EXPECT_EQ(file.path(), ZQPaths::getVideoPath());
    EXPECT_TRUE(file.exists());
    EXPECT_GT(file.size(), 0);
    // Speed +1 is taken (the strip and the button show it) and playback goes on.
    vc->SpeedSelect(4);
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return vc->toolBar()->speedBtn()->lab()->text() == "2x"; }, 10000))
        << vc->toolBar()->speedBtn()->lab()->text().toStdString();
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return C(0)->basePlay()->Statues() == 2; }, 10000));
    // A seek on the ruler: the play time follows to the chosen second.
    const auto recs = dev.device->Recordings();
    ASSERT_GE(recs.size(), 2u);
    EXPECT_TRUE(vc->pBackView()->labTime()->text().startsWith("10:00")) << vc->pBackView()->labTime()->text().toStdString();
    struct tm t {};
    const time_t lastBegin = recs.back().begin;
    localtime_r(&lastBegin, &t);
    const int target = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    vc->touchAndSeekToTime(target);
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return RulerSecond() >= target; }, 10000))
        << RulerSecond() << " " << target;
}

// A slow phone or link reads the device's answer to the seek's restart after the media of the
// new position (all of it, for a short recording): the window still plays from the chosen
// second and does not stay "opening".
TEST_F(PlaybackScreenE2E, ASeekAnsweredLateStillPlaysFromTheChosenSecond) {
    Open({0});
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return C(0)->basePlay()->Statues() == 2; }, 20000));
    const auto recs = dev.device->Recordings();
    ASSERT_GE(recs.size(), 2u);
    dev.device->UpdateBehaviour([](simdevice::Behaviour& b) {
        b.replyDelayMs = 2000;
        b.delayOnlyMsgId = 1420;
    });
    struct tm t {};
    const time_t lastBegin = recs.back().begin;
    localtime_r(&lastBegin, &t);
    const int target = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    vc->touchAndSeekToTime(target);
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return RulerSecond() >= target; }, 15000))
        << RulerSecond() << " " << target << " status " << C(0)->basePlay()->Statues();
}

// Four windows, three of whose channels have no recording that day (the device records channel
// 0 only): one alert names the three windows, with one OK, not one alert each. Window 1 stays
// selected and plays, and the ruler shows its day whichever window's search answered last. An
// empty day: one alert names all four, and the ruler shows that day empty.
TEST_F(PlaybackScreenE2E, ChannelWithoutRecordingsAndAnEmptyDay) {
    Open({0, 1, 2, 3});
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return C(0)->basePlay()->Statues() == 2; }, 20000));
    auto recorded = [&] {
        int minutes = 0;
        for (const VIDEO_CONTENT& v : vc->pBackView()->MPView()->dataArray()) minutes += v.type != 0;
        return minutes;
    };
    auto searched = [&](int i) { return C(i)->searchModel()->searchMode() != SearchModel::Searching; };
    const QString three = GUI::GUI_TS("Channels_Video_Not_Found").arg(QStringLiteral("2, 3, 4"));
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return searched(1) && searched(2) && searched(3) && AlertTexts().contains(three); },
                                      15000))
        << AlertTexts().join("|").toStdString() << " / " << ProgressHUD::instance().text().toStdString();
    EXPECT_EQ(AlertTexts().size(), 1) << AlertTexts().join("|").toStdString();
    EXPECT_EQ(vc->nSelectIndex(), 0);
    EXPECT_EQ(C(0)->basePlay()->Statues(), 2);
    EXPECT_GT(recorded(), 0) << "the ruler shows another window's empty day";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(C(i)->basePlay()->playStateKey(), "Play_State_No_Record") << i;
    CloseAlerts();
    // Selecting an empty window shows its (empty) day; back on window 1, its day again.
    vc->singleTapAction(2);
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return recorded() == 0; }, 10000)) << recorded();
    vc->singleTapAction(0);
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return recorded() > 0; }, 10000));
    CloseAlerts();
    // Yesterday holds nothing: one alert names every window.
    vc->navigationBarEventRight();
    vc->dateView()->setDate(QDateTime::currentDateTime().addDays(-1));
    vc->dateView()->dateSelectVIewShow();
    vc->dateView()->confirmSelectedAction();
    const QString all = GUI::GUI_TS("Channels_Video_Not_Found").arg(QStringLiteral("1, 2, 3, 4"));
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return AlertTexts().contains(all); }, 15000)) << AlertTexts().join("|").toStdString();
    EXPECT_EQ(AlertTexts().size(), 1) << AlertTexts().join("|").toStdString();
    EXPECT_NE(C(0)->basePlay()->Statues(), 2);
    EXPECT_EQ(recorded(), 0);
}

// The ruler marks whole minutes (the day search's minute map: 10:00 to 10:03 for three
// recordings of 4 s at 10:00:00, 10:01:04 and 10:02:08); where a marked minute holds seconds
// without a recording, the window says what the player finds there: a seek into a gap plays
// from the next recording, the end of the last one is said as the end of the recording (again
// after a seek back), and a seek beyond it says nothing is recorded there over no picture.
TEST_F(PlaybackScreenE2E, WhereAMarkedMinuteHoldsNoRecordingTheWindowSaysWhatThePlayerFinds) {
    Open({0});
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return C(0)->basePlay()->Statues() == 2; }, 20000));
    const auto recs = dev.device->Recordings();
    ASSERT_EQ(recs.size(), 3u);
    auto second = [](time_t t) {
        struct tm tm {};
        localtime_r(&t, &tm);
        return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    };
    const int firstEnd = second(recs[0].end), secondBegin = second(recs[1].begin);
    const int lastBegin = second(recs[2].begin), lastEnd = second(recs[2].end);
    // Whole minutes marked, from the first recording's minute to the last one's.
    const std::vector<VIDEO_CONTENT>& minutes = vc->pBackView()->MPView()->dataArray();
    ASSERT_EQ(minutes.size(), 1440u);
    for (int m = second(recs[0].begin) / 60; m <= lastEnd / 60; ++m) EXPECT_NE(minutes[(size_t)m].type, 0) << m;
    EXPECT_EQ(minutes[(size_t)(lastEnd / 60 + 1)].type, 0);
    PlayBackWindow* w = C(0)->basePlay();
    RenderViewWidget* surface = w->playView()->videoSurface();
    const QString ended = QString::fromLatin1(PlayBackWindow::kStateEnded);
    const QString nothing = QString::fromLatin1(PlayBackWindow::kStateNoRecord);

    // A gap inside the first marked minute: the next recording plays, with its pictures.
    const int gap = firstEnd + 20;
    ASSERT_LT(gap, secondBegin);
    ASSERT_EQ(gap / 60, second(recs[0].begin) / 60);
    vc->touchAndSeekToTime(gap);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return RulerSecond() >= secondBegin && w->Statues() == 2 && surface->hasPicture(); },
                                      15000))
        << RulerSecond() << " " << w->playStateKey().toStdString() << " picture " << surface->hasPicture();

    // The end of the last recording, inside its marked minute: said as such, no later second.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return w->playStateKey() == ended; }, 30000)) << w->playStateKey().toStdString();
    EXPECT_LE(RulerSecond(), lastEnd);
    EXPECT_EQ(w->Statues(), 0);

    // Beyond it in the same marked minute: nothing recorded there, over no picture.
    const int beyond = lastEnd + 20;
    ASSERT_EQ(beyond / 60, lastEnd / 60);
    vc->touchAndSeekToTime(beyond);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return w->playStateKey() == nothing; }, 15000)) << w->playStateKey().toStdString();
    EXPECT_FALSE(surface->hasPicture());
    EXPECT_FALSE(w->playView()->image_View()->isHidden());

    // Back into the last minute's gap before its recording: it plays from there, its picture
    // back, and its end is said again.
    const int beforeLast = lastBegin - 20;
    ASSERT_GE(beforeLast, second(recs[1].end));
    const uint64_t framesBefore = surface->frames();
    vc->touchAndSeekToTime(beforeLast);
    // A new picture shown (the surface takes the newest one the player presented).
    ASSERT_TRUE(LiveDevice::PumpUntil([&] {
        surface->picture();
        return RulerSecond() >= lastBegin && surface->hasPicture() && surface->frames() > framesBefore;
    }, 15000)) << RulerSecond() << " " << w->playStateKey().toStdString() << " frames " << surface->frames() << " of " << framesBefore;
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return w->playStateKey() == ended; }, 30000)) << w->playStateKey().toStdString();
}

}  // namespace
