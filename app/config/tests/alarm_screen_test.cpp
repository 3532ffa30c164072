// The alarm settings screen on the recording double: reads and writes with their channels,
// the linkage pop-up and the channel bits, what Save writes and when the screen closes.
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include "ScreenFixture.h"
#include "alarm/AlarmViewController.h"
#include "entry/ConfigScreens.h"
#include "form/AlarmCell.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/MyNavigationBar.h"
#include "shell/TableView.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "ABCDEF0123456789";

std::string Body(bool enable, const std::string& extra = "") {
    return std::string("{\"Enable\":") + (enable ? "true" : "false") +
           ",\"Level\":3,\"Foo\":1,\"EventHandler\":{\"RecordMask\":\"0x00000001\",\"SnapShotMask\":\"0x0\","
           "\"RecordEnable\":false,\"SnapEnable\":false,\"MessageEnable\":true,\"AlarmInfo\":\"x\"" +
           extra + "}}";
}

class AlarmScreenTest : public ConfigScreenFixture {
protected:
    // Opens the screen with every read answered (the channel's names; the sensor one too with
    // wireless support).
    AlarmViewController* open(int channel, bool wireless, bool answer = true, bool motionOn = true) {
        if (answer) {
            const std::string ch = ".[" + std::to_string(channel) + "]";
            capidouble::Script(5128, {.param1 = 1, .str = "Detect.MotionDetect", .data = Reply("Detect.MotionDetect" + ch, Body(motionOn))});
            capidouble::Script(5128, {.param1 = 1, .str = "Detect.BlindDetect", .data = Reply("Detect.BlindDetect" + ch, Body(false))});
            capidouble::Script(5128, {.param1 = 1, .str = "Detect.LossDetect", .data = Reply("Detect.LossDetect" + ch, Body(true))});
            if (wireless)
                capidouble::Script(5128, {.param1 = 1, .str = "Consumer.ConsSensorAlarm",
                                          .data = Reply("Consumer.ConsSensorAlarm", Body(true))});
        }
        auto* vc = ConfigScreens::openAlarmSettings(nav.currentWidget(), kDev, channel, 4, wireless);
        pump();
        return vc;
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    static std::map<std::string, QJsonObject> writes() {
        std::map<std::string, QJsonObject> m;
        for (const auto& c : capidouble::CallsNamed("TESK_DevSetConfigJson")) m[c.arg(2)] = Sent(c).object();
        return m;
    }
    static void answerWrite(AlarmViewController* vc, const char* name, int param1) {
        capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = param1, .str = name});
        pump();
    }
};

TEST_F(AlarmScreenTest, ThreeReadsAndWritesOnTheChannel) {
    auto* vc = open(2, false, false);
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 3u);
    const char* names[] = {"Detect.MotionDetect", "Detect.BlindDetect", "Detect.LossDetect"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[i].arg(2), names[i]);
        EXPECT_EQ(reads[i].arg(3), "0");
        EXPECT_EQ(reads[i].arg(4), "2");
        EXPECT_EQ(reads[i].arg(5), "15000");
    }
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_alarm_cfg"));
    for (const char* n : names) {
        const std::string full = std::string(n) + ".[2]";
        capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, {.param1 = 1, .str = n, .data = Reply(full, Body(true))});
    }
    pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(vc->swch()->isOn());

    click(vc->swch()); // video loss off
    // And motion's recording off in its pop-up.
    vc->showSelectTableView(0);
    click(vc->popupCell(1)->swch());
    click(vc->okButton());
    vc->saveChange();
    // Only what changed goes out; blind detection, unchanged, is taken as it is.
    auto sets = capidouble::CallsNamed("TESK_DevSetConfigJson");
    ASSERT_EQ(sets.size(), 2u);
    const char* changed[] = {"Detect.MotionDetect", "Detect.LossDetect"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sets[i].arg(2), changed[i]);
        EXPECT_EQ(sets[i].arg(5), "2");
        EXPECT_EQ(sets[i].arg(6), "15000");
    }
    auto w = writes();
    EXPECT_FALSE(w["Detect.LossDetect"].value("Enable").toBool());
    EXPECT_EQ(w["Detect.MotionDetect"].value("Foo").toInt(), 1);
    EXPECT_EQ(w["Detect.MotionDetect"].value("EventHandler").toObject().value("AlarmInfo").toString(), "x");
    EXPECT_TRUE(w["Detect.MotionDetect"].value("EventHandler").toObject().value("RecordEnable").toBool(false));
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Set_alarm_cfg"));

    // The loss answer alone does not close: every write must be taken.
    answerWrite(vc, "Detect.LossDetect", 1);
    EXPECT_TRUE(onStack(vc));
    answerWrite(vc, "Detect.MotionDetect", 1);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_FALSE(onStack(vc));
}

TEST_F(AlarmScreenTest, SensorAlarmOnTheWholeDevice) {
    auto* vc = open(1, true);
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[3].arg(2), "Consumer.ConsSensorAlarm");
    EXPECT_EQ(reads[3].arg(4), "-1");
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(vc->configs().perif.bEnable);
    // The sensor alarm switched off in its pop-up.
    vc->showSelectTableView(3);
    click(vc->popupCell(0)->swch());
    click(vc->okButton());
    vc->saveChange();
    auto sets = capidouble::CallsNamed("TESK_DevSetConfigJson");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].arg(2), "Consumer.ConsSensorAlarm");
    EXPECT_EQ(sets[0].arg(5), "-1");
    EXPECT_EQ(writes()["Consumer.ConsSensorAlarm"].keys(), (QStringList{"Enable", "EventHandler", "Foo", "Level"}));
    EXPECT_FALSE(writes()["Consumer.ConsSensorAlarm"].value("Enable").toBool(true));
    // The three unchanged ones are taken on the next turn; the screen waits for the sensor's.
    pump();
    EXPECT_TRUE(onStack(vc));
    answerWrite(vc, "Consumer.ConsSensorAlarm", 1);
    EXPECT_FALSE(onStack(vc));
}

TEST_F(AlarmScreenTest, FirstWriteFailureIsShownAndTheScreenStays) {
    auto* vc = open(0, false);
    // Every alarm changed: all three go out.
    click(vc->swch());
    for (int row : {0, 1}) {
        vc->showSelectTableView(row);
        click(vc->popupCell(0)->swch());
        click(vc->okButton());
    }
    vc->saveChange();
    answerWrite(vc, "Detect.MotionDetect", -11406);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    answerWrite(vc, "Detect.BlindDetect", 1);
    answerWrite(vc, "Detect.LossDetect", 1);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_TRUE(onStack(vc));
    // Saving again is possible once the answers are in: the one the device did not take goes
    // out again, the two it took are no change any more.
    timers.advance(3000);
    vc->saveChange();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 4);
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(2), "Detect.MotionDetect");
}

TEST_F(AlarmScreenTest, ReadFailuresEndTheOverlayAndAreNotWritten) {
    struct Case {
        const char* what;
        capidouble::Answer motion;
    } cases[] = {
        {"device error", {.param1 = -10005, .str = "Detect.MotionDetect"}},
        {"no data", {.param1 = 1, .str = "Detect.MotionDetect"}},
        {"not json", {.param1 = 1, .str = "Detect.MotionDetect", .data = "{oops"}},
        {"no linkage", {.param1 = 1, .str = "Detect.MotionDetect", .data = "{\"Name\":\"Detect.MotionDetect.[0]\",\"Detect.MotionDetect.[0]\":{}}"}},
    };
    for (auto& c : cases) {
        capidouble::Reset();
        capidouble::Script(5128, {.param1 = 1, .str = "Detect.BlindDetect", .data = Reply("Detect.BlindDetect.[0]", Body(false))});
        capidouble::Script(5128, {.param1 = 1, .str = "Detect.LossDetect", .data = Reply("Detect.LossDetect.[0]", Body(true))});
        auto* vc = ConfigScreens::openAlarmSettings(nav.currentWidget(), kDev, 0, 1, false);
        pump();
        // The motion answer comes last.
        capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, c.motion);
        pump();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.what;
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed")) << c.what;
        timers.advance(3000);
        EXPECT_FALSE(ProgressHUD::instance().isShown()) << c.what;
        // Save is off while a read failed; the records read are still changed by the user.
        EXPECT_FALSE(vc->saveButton()->isEnabled()) << c.what;
        vc->swch()->setOn(false);
        vc->saveChange();
        auto w = writes();
        EXPECT_EQ(w.size(), 1u) << c.what;
        EXPECT_TRUE(w.count("Detect.LossDetect")) << c.what;
        EXPECT_FALSE(w.count("Detect.MotionDetect")) << c.what;
        nav.dismiss(vc);
        ProgressHUD::instance().dismiss();
    }
    // Nothing read: Save writes nothing at all.
    capidouble::Reset();
    capidouble::SetReturn("TESK_DevGetConfigJson", -1);
    auto* vc = ConfigScreens::openAlarmSettings(nav.currentWidget(), kDev, 0, 1, false);
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    vc->saveChange();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(AlarmScreenTest, ChannelBitsOfThePopUp) {
    struct Case {
        int channel;
        int row;      // main-list row: 0 motion, 3 sensor
        bool videoOn; // "Alarm_video" after the taps
        uint32_t record;
        uint32_t snap;
        bool recordEditable;
    } cases[] = {
        {3, 0, true, 0x9, 0x8, true},   // bit 3 set, bit 0 kept
        {0, 0, false, 0x0, 0x1, true},  // off clears only bit 0
        {33, 0, true, 0x1, 0x0, false}, // no bit of another channel
        {3, 3, true, 0x1, 0x8, false},  // sensor: the video row is not stored
    };
    for (const Case& c : cases) {
        capidouble::Reset();
        auto* vc = open(c.channel, true);
        vc->tableV()->tapRow(c.row);
        ASSERT_TRUE(vc->selectTableV()->isVisible());
        UISwitch* video = vc->popupCell(1)->swch();
        UISwitch* snap = vc->popupCell(2)->swch();
        EXPECT_EQ(video->isEnabled(), c.recordEditable) << c.channel;
        EXPECT_EQ(snap->isEnabled(), c.channel < 32) << c.channel;
        if (video->isEnabled()) video->setOn(c.videoOn);
        snap->setOn(true);
        click(vc->okButton());
        EXPECT_FALSE(vc->selectTableV()->isVisible());
        const SDK_EventHandler& ev = c.row == 0 ? vc->configs().mt.hEvent : vc->configs().perif.hEvent;
        EXPECT_EQ(ev.dwRecord, c.record) << c.channel << " row " << c.row;
        EXPECT_EQ(ev.dwSnapShot, c.snap) << c.channel << " row " << c.row;
        if (c.row == 3) {
            EXPECT_FALSE(ev.bRecordEn);
        }
        nav.dismiss(vc);
    }
}

TEST_F(AlarmScreenTest, PopUpCommitAndDiscard) {
    auto* vc = open(0, false, true, false);
    vc->tableV()->tapRow(0);
    EXPECT_EQ(vc->tableID(), 1);
    // The alarm is off: its linkage rows are covered until the switch goes on.
    EXPECT_TRUE(vc->popupCell(1)->coverVeiw()->isVisible());
    click(vc->popupCell(0)->swch());
    EXPECT_FALSE(vc->popupCell(1)->coverVeiw()->isVisible());
    vc->popupCell(3)->swch()->setOn(false);
    // Tapping outside the rows discards.
    QWidget* body = vc->findChild<QWidget*>("alarmBody");
    ASSERT_TRUE(body);
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(body->width() / 2, body->height() - 5));
    EXPECT_FALSE(vc->selectTableV()->isVisible());
    EXPECT_FALSE(vc->configs().mt.bEnable);
    EXPECT_TRUE(vc->configs().mt.hEvent.bMessage);

    // Save with the pop-up open commits it first.
    vc->tableV()->tapRow(0);
    EXPECT_FALSE(vc->popupCell(0)->swch()->isOn());
    click(vc->popupCell(0)->swch());
    vc->popupCell(3)->swch()->setOn(false);
    click(vc->saveButton());
    const QJsonObject mt = writes()["Detect.MotionDetect"];
    EXPECT_TRUE(mt.value("Enable").toBool());
    EXPECT_FALSE(mt.value("EventHandler").toObject().value("MessageEnable").toBool());

    // The video-loss row only hides the pop-up; the sensor row without support says so.
    ProgressHUD::instance().dismiss();
    vc->tableV()->tapRow(1);
    EXPECT_EQ(vc->tableID(), 2);
    vc->tableV()->tapRow(2);
    EXPECT_FALSE(vc->selectTableV()->isVisible());
    vc->tableV()->tapRow(3);
    EXPECT_FALSE(vc->selectTableV()->isVisible());
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Wireless"));
    timers.advance(1000);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

TEST_F(AlarmScreenTest, BackWaitsForTheOverlay) {
    auto* vc = open(0, false, false);
    click(vc->navigationBar()->btnLeft());
    EXPECT_TRUE(onStack(vc));
    ProgressHUD::instance().dismiss();
    click(vc->navigationBar()->btnLeft());
    EXPECT_FALSE(onStack(vc));
}

// The pop-up is a dialog in the window: over the dimmed page, titled with the alarm it edits,
// centred, as wide as its rows need; a tap on the page beside it closes it unanswered. The
// rows of the list have their lines and their ">" in one column.
TEST_F(AlarmScreenTest, PopUpIsADialogOverTheDimmedPage) {
    InWindowOverlays::install(&nav);
    auto* vc = open(0, true);
    // Made with its screen, the pop-up shows nothing until a row opens it.
    for (QWidget* layer : nav.findChildren<QWidget*>(QStringLiteral("alertLayer"))) EXPECT_FALSE(layer->isVisible());
    QList<int> marks;
    for (int row : {0, 1, 3}) {
        auto* more = vc->tableV()->cellForRow(row)->findChild<QLabel*>(QStringLiteral("disclosure"));
        ASSERT_TRUE(more && more->isVisible()) << row;
        marks << more->mapTo(&nav, QPoint(more->width(), 0)).x();
    }
    EXPECT_EQ(marks, QList<int>({marks[0], marks[0], marks[0]}));
    EXPECT_FALSE(vc->tableV()->cellForRow(2)->findChild<QLabel*>(QStringLiteral("disclosure"))->isVisible());
    for (int row : {0, 3}) {
        vc->tableV()->tapRow(row);
        pump();
        QWidget* layer = InWindowOverlays::layerOf(vc->selectTableV());
        ASSERT_TRUE(layer && layer->isVisible()) << row;
        EXPECT_EQ(layer->geometry(), nav.rect());
        auto* title = layer->findChild<QLabel*>(QStringLiteral("alertTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), GUI::GUI_TS(row == 0 ? "Motion_detection" : "Wireless_alarm"));
        QWidget* card = vc->selectTableV()->parentWidget();
        const QRect c(card->mapTo(&nav, QPoint(0, 0)), card->size());
        EXPECT_LE(std::abs(c.center().x() - nav.rect().center().x()), 1);
        EXPECT_LE(std::abs(c.center().y() - nav.rect().center().y()), 1);
        EXPECT_LT(c.width(), nav.width());
        for (int r = 0; r < 4; ++r) {
            const QRect sw(vc->popupCell(r)->swch()->mapTo(card, QPoint(0, 0)), vc->popupCell(r)->swch()->size());
            EXPECT_TRUE(card->rect().contains(sw)) << "row " << r << "'s switch outside the card";
        }
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        pump();
        EXPECT_FALSE(vc->selectTableV()->isVisible());
        EXPECT_FALSE(layer->isVisible());
    }
    // As wide as the rows need on a wide window too, not the window's width.
    nav.resize(1280, 800);
    vc->tableV()->tapRow(1);
    pump();
    EXPECT_LT(vc->selectTableV()->parentWidget()->width(), 500);
    click(vc->okButton());
    EXPECT_FALSE(vc->selectTableV()->isVisible());
    nav.resize(375, 667);
    InWindowOverlays::install(nullptr);
}

TEST_F(AlarmScreenTest, Screenshot) {
    InWindowOverlays::install(&nav);
    auto* vc = open(0, true);
    vc->tableV()->tapRow(0);
    pump();
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Configure_Alarm"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/alarm_settings.png")));
    InWindowOverlays::install(nullptr);
}

} // namespace
