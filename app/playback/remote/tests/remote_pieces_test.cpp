// The remote playback screen's pieces on a bare host widget, without the screen: the day
// ruler, the tool bars, the date and channel panel and the picture area.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include "RemoteDatePanel.h"
#include "RemoteDayRuler.h"
#include "RemotePictureArea.h"
#include "RemoteSegments.h"
#include "RemoteToolBars.h"
#include "RemoteVRView.h"
#include "TeskSDK/TeskRecords.h"
#include "shell/AppPaths.h"
#include "shell/AutoResizing.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/PlayerAdapter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

class RemotePiecesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        SetTimerHost(&timers);
        timers.setWallMs(QDateTime(QDate(2017, 3, 7), QTime(12, 0)).toMSecsSinceEpoch());
        ProgressHUD::instance().dismiss();
        host.resize(375, 667);
    }
    void TearDown() override {
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    static void Settle() {
        BackgroundWork::WaitForIdle();
        QCoreApplication::processEvents();
    }
    static QList<VIDEO_CONTENT> Day(int recordedFrom, int recordedTo) {
        QList<VIDEO_CONTENT> d;
        for (int m = 0; m < 1440; m++) d.push_back({m >= recordedFrom && m < recordedTo ? 1 : 0, 60 * m, 60 * m + 60});
        return d;
    }
    QTemporaryDir home;
    ManualTimerHost timers;
    QWidget host;
};

TEST_F(RemotePiecesTest, RulerShowsTheSecondUnderTheMarker) {
    RemoteDayRuler ruler(&host);
    EXPECT_FALSE(ruler.created());
    ruler.create();
    ruler.create();  // once
    ASSERT_TRUE(ruler.created());
    EXPECT_EQ(host.findChildren<QLabel*>(QStringLiteral("labTime")).size(), 1);
    ruler.setDay(Day(600, 660));
    ruler.showSecond(3650);
    EXPECT_EQ(ruler.labTime()->text(), QStringLiteral("01:00:50"));
    // Play reports move it unless the user steers; beyond the day it stays at the edge.
    ruler.followPlay(90000);
    EXPECT_FLOAT_EQ(ruler.add(), 86400);
    ruler.setSliding(true);
    ruler.followPlay(100);
    EXPECT_FLOAT_EQ(ruler.add(), 86400);
    // The unit switch: h, m, s.
    ruler.unitControl()->choose(2);
    EXPECT_EQ(ruler.myType(), 2);
    ruler.unitControl()->choose(0);
    EXPECT_EQ(ruler.myType(), 0);
}

TEST_F(RemotePiecesTest, RulerAsksForTheSeekTwoTicksAfterTheFingerLifts) {
    RemoteDayRuler ruler(&host);
    ruler.create();
    ruler.setDay(Day(600, 660));
    ruler.showSecond(36000);
    QSignalSpy seeks(&ruler, &RemoteDayRuler::seekRequested);
    const double y = ruler.rulerTop() + 20;
    // Above the ruler: no steering.
    ruler.touchBegan(QPointF(100, ruler.rulerTop() - 10));
    ruler.touchEnded(QPointF(50, ruler.rulerTop() - 10));
    EXPECT_FALSE(ruler.ifSliding());
    // Held 0.3 s then dragged 60 points left at one minute a 12 points: 5 minutes later.
    ruler.touchBegan(QPointF(200, y));
    timers.advance(300);
    ruler.touchMoved(QPointF(140, y));
    EXPECT_FLOAT_EQ(ruler.add(), 36300);
    ruler.touchEnded(QPointF(140, y));
    EXPECT_TRUE(ruler.ifSliding());
    // The clock ticks twice while the check waits: the seek goes out.
    ruler.timeAction();
    ruler.timeAction();
    timers.advance(RemoteDayRuler::kSeekCheckMs);
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_EQ(seeks[0][0].toInt(), 36300);
    EXPECT_FALSE(ruler.ifSliding());
    // A newer press during the wait is in charge: no seek from the old one.
    ruler.touchBegan(QPointF(200, y));
    ruler.touchEnded(QPointF(190, y));
    ruler.touchBegan(QPointF(200, y));
    timers.advance(RemoteDayRuler::kSeekCheckMs);
    EXPECT_EQ(seeks.size(), 1);
    ruler.cancelTouch();
}

// A touch taken away before it lifts (cancelled, or the screen went away under the finger)
// ends its slide: play reports move the ruler again and the screen's clock counts toward the
// next seek check. A touch above the ruler, or one that already lifted, is left as it was.
TEST_F(RemotePiecesTest, ACancelledTouchEndsItsSlide) {
    enum Before { Pressed, Dragged, PressedAbove, Lifted };
    const struct { Before before; bool slidingAfter; } cases[] = {
        {Pressed, false}, {Dragged, false}, {PressedAbove, false}, {Lifted, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.before));
        RemoteDayRuler ruler(&host);
        ruler.create();
        ruler.setDay(Day(600, 660));
        ruler.showSecond(36000);
        QSignalSpy seeks(&ruler, &RemoteDayRuler::seekRequested);
        const double y = ruler.rulerTop() + 20;
        ruler.touchBegan(QPointF(200, k.before == PressedAbove ? ruler.rulerTop() - 10 : y));
        if (k.before == Dragged || k.before == Lifted) {
            timers.advance(300);
            ruler.touchMoved(QPointF(140, y));
        }
        if (k.before == Lifted) ruler.touchEnded(QPointF(140, y));
        ruler.cancelTouch();
        EXPECT_EQ(ruler.ifSliding(), k.slidingAfter);
        ruler.timeAction();
        ruler.timeAction();
        EXPECT_EQ(ruler.countNum(), 2);
        ruler.followPlay(40000);
        if (k.slidingAfter) {
            // The lifted finger's seek still goes to the second it chose.
            EXPECT_FLOAT_EQ(ruler.add(), 36300);
            timers.advance(RemoteDayRuler::kSeekCheckMs);
            ASSERT_EQ(seeks.size(), 1);
            EXPECT_EQ(seeks[0][0].toInt(), 36300);
            ruler.followPlay(40000);
        } else {
            timers.advance(RemoteDayRuler::kSeekCheckMs);
            EXPECT_EQ(seeks.size(), 0);
        }
        EXPECT_FLOAT_EQ(ruler.add(), 40000);
        EXPECT_EQ(ruler.labTime()->text(), QStringLiteral("11:06:40"));
    }
}

TEST_F(RemotePiecesTest, ToolBarsShowTheAnswers) {
    RemoteToolBars bars(&host, false);
    QSignalSpy speeds(&bars, &RemoteToolBars::speedChosen);
    QSignalSpy pauses(&bars, &RemoteToolBars::pauseTapped);
    bars.btn_Play()->click();
    bars.btnTPlay()->click();
    EXPECT_EQ(pauses.size(), 2);
    // The speed list: a choice asks for its level; a refusal puts the list back.
    bars.btnQuickPutClick();
    EXPECT_FALSE(bars.segControl()->isHidden());
    bars.segControl()->choose(5);
    ASSERT_EQ(speeds.size(), 1);
    EXPECT_EQ(speeds[0][0].toInt(), 2);
    bars.speedAnswered(2);
    EXPECT_EQ(bars.segIndex(), 5);
    bars.segControl()->choose(0);
    bars.speedAnswered(-99999);
    EXPECT_EQ(bars.segControl()->selectedSegmentIndex(), 5);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Speed_Change_Failed"));
    // Sound flips both bars.
    EXPECT_TRUE(bars.toggleSound());
    EXPECT_TRUE(bars.btn_Voice()->isChecked());
    EXPECT_TRUE(bars.full_VoiceBtn()->isChecked());
    EXPECT_FALSE(bars.toggleSound());
}

TEST_F(RemotePiecesTest, CaptureAnswersFillTheIndexesAndAFullDiskEndsTheRecording) {
    RemoteToolBars bars(&host, true);
    bars.snapshotAnswered(SdkResult{-1}, QStringLiteral("/p/a.jpg"));
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_image_failed"));
    bars.snapshotAnswered(SdkResult{0}, QStringLiteral("/p/a.jpg"));
    // The index is written off the GUI thread; the user hears once it is listed.
    Settle();
    EXPECT_EQ(PlistFile::readList(ZQPaths::pictureFilePath()), QVariantList{QStringLiteral("/p/a.jpg")});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_image_success_ios"));
    bars.recordStartAnswered(SdkResult{EE_NO_SPACE});
    EXPECT_FALSE(bars.recording());
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Record_Not_Saved_No_Space"));
    bars.recordStartAnswered(SdkResult{0});
    EXPECT_TRUE(bars.recording());
    bars.recordStopAnswered(SdkResult{-1}, QString());  // another failure: still recording
    EXPECT_TRUE(bars.recording());
    bars.recordStopAnswered(SdkResult{EE_NO_SPACE}, QString());
    EXPECT_FALSE(bars.recording());
    bars.recordStartAnswered(SdkResult{0});
    bars.recordStopAnswered(SdkResult{0}, QStringLiteral("/v/b.mp4"));
    EXPECT_FALSE(bars.recording());
    Settle();
    EXPECT_EQ(PlistFile::readList(ZQPaths::movieFilePath()), QVariantList{QStringLiteral("/v/b.mp4")});
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Catch_Video_success"));
}

TEST_F(RemotePiecesTest, DatePanelChoosesADayAndAChannel) {
    RemoteDatePanel panel(&host, 3, 1);
    QSignalSpy chosen(&panel, &RemoteDatePanel::chosen);
    EXPECT_TRUE(panel.ifAlertHiden());
    panel.toggle(1);
    EXPECT_FALSE(panel.ifAlertHiden());
    EXPECT_EQ(panel.datePicker()->maximumDate(), QDate(2017, 3, 7));
    panel.btnChannelClicled();
    EXPECT_EQ(panel.tvChannel()->count(), 3);
    panel.selectChannelRow(7);  // no such channel
    panel.selectChannelRow(2);
    EXPECT_TRUE(panel.tvChannel()->isHidden());
    panel.datePicker()->setSelectedDate(QDate(2017, 3, 5));
    panel.confirmSelectedAction();
    EXPECT_TRUE(panel.ifAlertHiden());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toDate(), QDate(2017, 3, 5));
    EXPECT_EQ(chosen[0][1].toInt(), 2);
    EXPECT_TRUE(panel.btnChannel()->text().endsWith(QStringLiteral(":3")));
    // Cancel closes without a choice.
    panel.toggle(2);
    panel.cancelAction();
    EXPECT_TRUE(panel.ifAlertHiden());
    EXPECT_EQ(chosen.size(), 1);
}

TEST_F(RemotePiecesTest, PictureAreaRoutesByTheInformationFrames) {
    RemotePictureArea area(&host);
    using Route = RemotePictureArea::Route;
    struct Case {
        const char* what;
        int kind;
        QByteArray data;
        Route want;
    };
    QByteArray lens(32, '\0');
    lens[9] = 1;
    QByteArray dewarp(9, '\0');
    dewarp[8] = 10;
    QByteArray raw(9, '\0');
    raw[8] = 12;
    const Case cases[] = {
        {"a lens record", 4, lens, Route::ToFisheye},
        {"a short lens record", 4, lens.left(31), Route::Unchanged},
        {"the device dewarps", 3, dewarp, Route::ToView},
        {"the device does not dewarp", 3, raw, Route::ToFisheye},
        {"a short dewarp record", 3, dewarp.left(8), Route::Unchanged},
        {"another kind", 5, lens, Route::Unchanged},
    };
    for (const Case& c : cases) EXPECT_EQ(area.infoFrame(InfoFrame{c.kind, 0, c.data}), c.want) << c.what;
    area.showIn(true);
    EXPECT_TRUE(area.fisheyeShown());
    EXPECT_TRUE(area.backview()->isHidden());
    // Only whole pictures of even size are queued.
    area.picture(YuvPicture{64, 48, QByteArray(64 * 48 * 3 / 2, 'y')});
    area.picture(YuvPicture{63, 48, QByteArray(64 * 48 * 3 / 2, 'y')});
    area.picture(YuvPicture{64, 48, QByteArray(64 * 48, 'y')});
    EXPECT_EQ(area.SoftVR()->queued(), 1u);
    area.showPlayText(QStringLiteral("2017-03-07 10:00:00;x"));
    ASSERT_TRUE(area.timeLabel());
    EXPECT_EQ(area.timeLabel()->text(), QStringLiteral("2017-03-07 10:00:00"));
    // Full screen and back: the floating tool bar goes with the picture.
    QWidget fsTool(&host);
    fsTool.setFixedSize(Points::pt(210), Points::pt(40));
    area.showMainViewPlay(1, &fsTool);
    EXPECT_TRUE(area.fullScreen());
    EXPECT_EQ(area.SoftVR()->parentWidget()->objectName(), QStringLiteral("backgroundView"));
    area.backToRealPlayView(&fsTool);
    EXPECT_FALSE(area.fullScreen());
    EXPECT_EQ(area.SoftVR()->parentWidget(), area.slot());
    EXPECT_TRUE(area.fisheyeShown());
    EXPECT_TRUE(fsTool.isHidden());
}

// Either picture in full screen fills the screen at any size, the floating tool bar centred at
// its foot, and goes back to fill its place; what the full screen covers is hidden meanwhile.
TEST_F(RemotePiecesTest, FullScreenFillsTheScreenAtAnySize) {
    for (const bool fisheye : {false, true}) {
        SCOPED_TRACE(fisheye ? "fisheye view" : "play surface");
        QWidget screen;
        screen.resize(375, 667);
        auto* column = new QVBoxLayout(&screen);
        column->setContentsMargins(0, 66, 0, 0);
        RemotePictureArea area(&screen);
        column->addWidget(area.slot());
        auto* below = new QPushButton(QStringLiteral("below"), &screen);
        column->addWidget(below);
        QWidget fsTool(&screen);
        fsTool.setFixedSize(Points::pt(210), Points::pt(40));
        screen.show();
        AutoResizing::install(&screen);  // as the navigation stack does for every screen
        area.showIn(fisheye);
        QWidget* picture = fisheye ? (QWidget*)area.SoftVR() : (QWidget*)area.disPlayView();
        for (int round = 0; round < 2; round++) {
            area.showMainViewPlay(round + 1, &fsTool);
            for (const QSize size : {QSize(375, 667), QSize(1280, 800), QSize(320, 568)}) {
                screen.resize(size);
                QApplication::processEvents();
                EXPECT_EQ(QRect(picture->mapTo(&screen, QPoint(0, 0)), picture->size()), screen.rect()) << size.width();
                const QRect tool(fsTool.mapTo(&screen, QPoint(0, 0)), fsTool.size());
                EXPECT_LE(std::abs(tool.center().x() - screen.width() / 2), 1) << size.width();
                EXPECT_LE(std::abs(tool.center().y() - (screen.height() - Points::pt(40))), 1) << size.width();
                EXPECT_FALSE(fsTool.isHidden());
                EXPECT_TRUE(below->isHidden()) << "covered by the full screen";
            }
            area.backToRealPlayView(&fsTool);
            screen.resize(375, 667);
            QApplication::processEvents();
            EXPECT_FALSE(below->isHidden());
            EXPECT_EQ(area.fisheyeShown(), fisheye);
            EXPECT_EQ(QRect(picture->mapTo(&screen, QPoint(0, 0)), picture->size()), area.slot()->geometry());
            EXPECT_FALSE(picture->isHidden());
        }
    }
}

} // namespace
