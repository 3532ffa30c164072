// The rule editor and the analysis rule list on the recording double, in virtual time.
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include "shell/PlayerAdapter.h"
#include "AnalyzeFixture.h"
#include "ScreenFixture.h"
#include "analysis/IntelViewController.h"
#include "analysis/InterInterfaceControl.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "binding/NotReadBanner.h"
#include "shell/ResultWords.h"
#include "TeskSDK/TeskRecords.h"
#include <QPushButton>
#include "form/ExpansionTableViewCell.h"
#include "shell/UISwitch.h"
#include "shell/Images.h"
#include <QTest>
#include "shell/GUI.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"

namespace {

// Shared ground for the editor and list tests: a phone-sized window, a controller filled from a
// scripted reply, and helpers that pick the written JSON out of the recorded calls.
class AnalysisScreens : public ConfigScreenFixture {
protected:
    // The screen width is static state of InterInterfaceControl and takes part in turning screen
    // points into device points, so it is set to the window's 320 before a controller reads
    // anything.
    void SetUp() override {
        ConfigScreenFixture::SetUp();
        nav.resize(320, 568);
        InterInterfaceControl::setMainScreenWidth(320);
    }
    // The controller goes first, while the base fixture it was used with is still up. The static
    // width returns to 0 so that the next test does not inherit 320.
    void TearDown() override {
        ctl.reset();
        ConfigScreenFixture::TearDown();
        InterInterfaceControl::setMainScreenWidth(0);
    }
    // The answer has to be scripted before the request goes out, and pump() then delivers it. The
    // reply is built for the controller's own channel, since the object in it is named by channel.
    void ReadInto(InterInterfaceControl& c, const std::string& body = AnalyzeBody()) {
        capidouble::Script(5128, {.param1 = 1, .str = "Detect.Analyze", .data = AnalyzeReply(c.channelNum, body)});
        c.getAnalyzeData();
        pump();
    }
    void MakeControl(const std::string& body = AnalyzeBody()) {
        ctl = std::make_unique<InterInterfaceControl>();
        ctl->devID = QStringLiteral("dev1");
        ctl->channelNum = 2;
        ReadInto(*ctl, body);
    }
    // Needs MakeControl() first, as the editor is handed ctl. The draw type is set before the
    // controller because the handover uses it to choose which rule to activate.
    IntelViewController* OpenEditor(int drawType) {
        auto* vc = new IntelViewController();
        vc->setDrawType(drawType);
        vc->setDevID(QStringLiteral("dev1"));
        vc->setChannelNum(2);
        vc->setInterfaceControl(ctl.get());
        vc->resize(nav.size());
        vc->loadViewIfNeeded();
        nav.present(vc);
        pump();
        return vc;
    }
    // A missing key yields an empty object instead of a failure, so a wrong path shows up as
    // default values in the checks that follow.
    static QJsonObject At(QJsonObject o, std::initializer_list<const char*> path) {
        for (const char* k : path) o = o.value(QLatin1String(k)).toObject();
        return o;
    }
    // Argument 3 of the write is the JSON text. It is the bare object, without the name wrapped
    // around it in a reply, so paths start at "RuleConfig".
    static QJsonObject Sent() {
        return QJsonDocument::fromJson(QByteArray::fromStdString(capidouble::Last("TESK_DevSetConfigJson").arg(3)))
            .object();
    }
    static QJsonObject Wire(const QJsonObject& sent) {
        return At(sent, {"RuleConfig", "PEARule", "TripWireRule"}).value("TripWire").toArray().at(0).toObject();
    }
    // The overlay must be up, of the right kind and with the translated text. An overlay that was
    // dismissed does not count even if its last text matches.
    static bool HudShows(ProgressHUD::Kind k, const char* key) {
        return ProgressHUD::instance().isShown() && ProgressHUD::instance().kind() == k &&
               ProgressHUD::instance().text() == GUI::GUI_TS(key);
    }
    // The editor gets this as a raw pointer, so it has to outlive an open editor's use of it.
    std::unique_ptr<InterInterfaceControl> ctl;
};

TEST_F(AnalysisScreens, HandingOverTheControllerActivatesTheRuleKindOnACopy) {
    MakeControl();
    // Draw types 0 and 1 choose between tripwire and perimeter in module 0, types 2 and 3 between
    // abandoned and stolen items in module 1. The pair of the other module keeps what was read:
    // for type 3 tripwire and perimeter both stay true.
    struct Case {
        int drawType, module;
        bool trip, perim, aband, stolen;
    } cases[] = {{0, 0, true, false, true, false},
                 {1, 0, false, true, true, false},
                 {2, 1, true, true, true, false},
                 {3, 1, true, true, false, true}};
    for (const Case& c : cases) {
        IntelViewController vc;
        vc.setDrawType(c.drawType);
        // No row expects module 2, so a matching module type can only come from the handover and
        // not from what was there before.
        ctl->intelData.ModuleType = 2;
        vc.setInterfaceControl(ctl.get());
        const IntelData& d = vc.intelData();
        EXPECT_EQ(d.ModuleType, c.module) << c.drawType;
        EXPECT_EQ(d.TripWireEnable, c.trip) << c.drawType;
        EXPECT_EQ(d.PerimeterEnable, c.perim) << c.drawType;
        EXPECT_EQ(d.AbandumEnable, c.aband) << c.drawType;
        EXPECT_EQ(d.StolenEnable, c.stolen) << c.drawType;
        EXPECT_EQ(ctl->intelData.ModuleType, 2);  // the controller's settings are untouched
    }
}

TEST_F(AnalysisScreens, EditorPlaysLiveAndBackStopsUnlessTheOverlayShows) {
    MakeControl();
    IntelViewController* vc = OpenEditor(1);
    const capidouble::Call play = capidouble::Last("TESK_MediaStartRealPlay");
    // The player's receiver is passed as the first argument, which is how the answer delivered
    // below finds its way back to this editor's player.
    EXPECT_EQ(play.arg(0), std::to_string(vc->playerAdapter()->receiver()));
    EXPECT_EQ(play.arg(1), "dev1");
    EXPECT_EQ(play.arg(2), "2");
    EXPECT_EQ(play.arg(3), "0");
    EXPECT_EQ(play.seq, 0);
    EXPECT_TRUE(vc->spinning());
    EXPECT_TRUE(vc->placeholder()->isHidden());
    // A negative param1 reports that playing failed. The spinner must end and the placeholder,
    // hidden while the start was pending, must come up.
    capidouble::Deliver(vc->playerAdapter()->receiver(), 5501, 0, {.param1 = -11301});
    pump();
    EXPECT_FALSE(vc->placeholder()->isHidden());
    EXPECT_FALSE(vc->spinning());
    // The loaded perimeter is the device's rule in square points.
    EXPECT_EQ(vc->superView()->control().pointArray.size(), 4u);
    // The handle is read while the editor is open, because the stop call is checked after the
    // editor has left the stack.
    const int handle = vc->playHandle();
    // While an overlay is up, going back is refused: the depth stays 2 and the video is not
    // stopped. After dismiss() the same call leaves the screen and stops this handle.
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Saving"), ProgressHUD::MaskBlack);
    vc->backAction();
    pump();
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(capidouble::Count("TESK_MediaStop"), 0);
    ProgressHUD::instance().dismiss();
    vc->backAction();
    pump();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(0), std::to_string(handle));
    EXPECT_EQ(capidouble::Last("TESK_MediaStop").arg(1), "0");
}

// The screen is the window: the drawing square and the chooser under it stay inside it at a
// small phone's size and after a resize to a desktop window, the square centred; the figure
// keeps its points in the conversion's square.
TEST_F(AnalysisScreens, EditorFollowsTheWindow) {
    MakeControl();
    IntelViewController* vc = OpenEditor(1);
    // The points are taken before the first resize and compared at each size, so a rescaling that
    // adds up over several resizes would show too.
    const auto pointsBefore = vc->superView()->control().pointArray;
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        SCOPED_TRACE(size.width());
        nav.resize(size);
        vc->resize(size);
        pump();
        const QRect square = vc->superView()->parentWidget()->geometry();
        EXPECT_EQ(square.width(), square.height());
        EXPECT_EQ(square.top(), 74);
        // QRect::center() rounds down: a square from 0 to 319 has its centre at 159 while half of
        // 320 is 160, hence the tolerance of one.
        EXPECT_LE(std::abs(square.center().x() - size.width() / 2), 1);
        EXPECT_EQ(vc->superView()->size(), square.size());
        const QRect chooser = vc->alarmView()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 means the chooser
        // starts directly under the square, with neither gap nor overlap.
        EXPECT_EQ(chooser.top(), square.bottom() + 1);
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(chooser));
        // The button's geometry is relative to the chooser, so it is moved by the chooser's corner
        // before the two rectangles are compared.
        EXPECT_TRUE(chooser.contains(vc->alarmView()->completeBtn()->geometry().translated(chooser.topLeft())));
        EXPECT_EQ(vc->superView()->control().pointArray, pointsBefore);
    }
    // A phone's window keeps the whole width for the square.
    EXPECT_EQ(vc->superView()->width(), 375);
}

TEST_F(AnalysisScreens, SaveChecksPointsAndOrdersTheTripwire) {
    MakeControl();
    IntelViewController* vc = OpenEditor(0);
    // A reference into the open editor: points assigned here stand for what the user has drawn,
    // and a save may change their order.
    DrawControl& c = vc->superView()->control();
    // One point: refused here.
    c.pointArray = {QPointF(10, 10)};
    vc->save();
    EXPECT_TRUE(HudShows(ProgressHUD::Error, "Parameter_Error"));
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    ProgressHUD::instance().dismiss();
    struct Case {
        int scene;
        QPointF p0, p1;
        bool reversed;
    } cases[] = {
        // Each saves another line than the one before (the same line again is no change and
        // sends nothing).
        {101, QPointF(40, 160), QPointF(280, 160), true},    // normal down, arrow up: reversed
        {102, QPointF(280, 160), QPointF(40, 160), true},
        {101, QPointF(280, 160), QPointF(40, 160), false},   // normal up: as drawn
        {103, QPointF(280, 160), QPointF(40, 160), false},   // two-way: as drawn
    };
    for (const Case& k : cases) {
        // Clears the recorded calls, so the count of 1 below belongs to this case alone.
        capidouble::Reset();
        vc->selectScenarios(k.scene);
        c.pointArray = {k.p0, k.p1};
        vc->save();
        ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1) << k.scene;
        const QJsonObject wire = Wire(Sent());
        // The expected start is the point drawn last when the line had to be turned. In the first
        // case (40,160) to (280,160) points down but 101 wants up, so the line sent starts at x
        // 280.
        const QPoint start = InterInterfaceControl::screenToDevice(k.reversed ? k.p1 : k.p0);
        EXPECT_EQ(At(wire, {"Line", "StartPt"}).value("x").toInt(), start.x()) << k.scene << " " << k.p0.x();
        EXPECT_EQ(wire.value("IsDoubleDir").toInt(), k.scene == 103 ? 1 : 0);
        // The save also turns the points held by the editor, so afterwards their normal agrees
        // with the chosen direction. A two-way line has no such agreement, as 103 is no normal's
        // value.
        EXPECT_EQ(SuperView::normalDirection(c.pointArray[0], c.pointArray[1]) == k.scene, k.scene != 103);
        // Answers the write so that this save is finished, and its overlay removed, before the
        // next case begins.
        capidouble::Deliver(ctl->configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = "Detect.Analyze"});
        pump();
        ProgressHUD::instance().dismiss();
    }
}

TEST_F(AnalysisScreens, RefusedConversionStopsTheSave) {
    MakeControl();
    // Remembered because the editor activates its rule on its own copy. A save that fails must
    // leave the controller's module and flags as they were.
    const int moduleBefore = ctl->intelData.ModuleType;
    IntelViewController* vc = OpenEditor(3);  // stolen: needs 4 points
    // Three points for a rule that needs four: the conversion refuses them, so the error is shown
    // and nothing is written.
    vc->superView()->control().pointArray = {QPointF(10, 10), QPointF(100, 10), QPointF(100, 100)};
    vc->save();
    EXPECT_TRUE(HudShows(ProgressHUD::Error, "Json_Parse_F"));
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    EXPECT_EQ(ctl->intelData.ModuleType, moduleBefore);
    EXPECT_FALSE(ctl->intelData.StolenEnable);
}

TEST_F(AnalysisScreens, ReopenedTripwireKeepsItsDirection) {
    // A one-way line left to right: its normal points down (102).
    MakeControl(AnalyzeBody(
        R"([{"ForbiddenDir":0,"IsDoubleDir":0,"Line":{"EndPt":{"x":8194,"y":4097},"StartPt":{"x":0,"y":4097}},"Valid":1}])"));
    IntelViewController* vc = OpenEditor(0);
    // The direction is worked out from the stored order of the end points. Were it not restored,
    // saving without a touch could swap start and end and so reverse the rule on the device.
    EXPECT_EQ(vc->superView()->control().dPoint.type, 102);
    vc->save();
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    const QJsonObject wire = Wire(Sent());
    EXPECT_EQ(At(wire, {"Line", "StartPt"}).value("x").toInt(), 0);
    EXPECT_EQ(At(wire, {"Line", "EndPt"}).value("x").toInt(), 8194);
}

// ---- the list ----

class RuleList : public AnalysisScreens {
protected:
    // The list reads when it is presented, so the reply must be scripted before Present() is
    // called.
    SmartAnalyticsViewController* OpenList(const std::string& body = AnalyzeBody()) {
        capidouble::Script(5128, {.param1 = 1, .str = "Detect.Analyze", .data = AnalyzeReply(2, body)});
        return Present();
    }
    // The list of channel 2, its reads answered as scripted.
    SmartAnalyticsViewController* Present() {
        auto* vc = new SmartAnalyticsViewController();
        vc->setDevID(QStringLiteral("dev1"));
        vc->setChannelNum(2);
        vc->resize(nav.size());
        vc->loadViewIfNeeded();
        nav.present(vc);
        pump();
        // Removes an overlay left by the read, since one that is still up would affect what the
        // tests do and check next.
        ProgressHUD::instance().dismiss();
        return vc;
    }
};

TEST_F(RuleList, ItemCareReadExpandsAndMarksItsRule) {
    std::string body = AnalyzeBody();
    // 14 is the length of "ModuleType":0 with its quotes. Module 1 makes item care the section
    // that opens after the read.
    body.replace(body.find(R"("ModuleType":0)"), 14, R"("ModuleType":1)");
    SmartAnalyticsViewController* vc = OpenList(body);
    EXPECT_TRUE(vc->bExpandOSC());
    EXPECT_FALSE(vc->bExpandPEA());
    EXPECT_FALSE(vc->bExpandAVD());
    // An expanded section has its header and two rules, a collapsed one just the header. Rule rows
    // therefore start at 1.
    EXPECT_EQ(vc->numberOfRowsInSection(2), 3);
    EXPECT_EQ(vc->numberOfRowsInSection(1), 1);
    // The body has the abandoned-item rule on and the stolen-item rule off, so the first rule row
    // carries the check.
    EXPECT_TRUE(vc->rowChecked(2, 1));
    ASSERT_TRUE(vc->row(2, 1));
    EXPECT_EQ(vc->row(2, 1)->objectName(), QStringLiteral("Items_stay"));
    EXPECT_TRUE(vc->analyzeSwitch()->isOn());
}

// Rules never read stay out of reach: the list says so under its bar for as long as it is open,
// sends nothing for a tap or a switch, and "Read again" brings the device's rules.
TEST_F(RuleList, UnreadRulesSaySoUntilReadAgain) {
    const struct {
        const char* what;
        // A negative value is the error code of the answer itself. With 1 the answer counts as
        // delivered and the fault lies in the raw bytes.
        int param1;
        std::string raw;
    } failures[] = {
        {"unreadable reply", -99974, ""},
        {"time-out", -10005, ""},
        {"refused", -11300, ""},
        {"bytes that are no text", 1, "{\"Name\":\"Detect.Analyze\",\"X\":\"\xff\xfe\xc0\xaf\"}"},
        {"a text that is no configuration", 1, "not a configuration"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        capidouble::Reset();
        bool proper = false;
        // The flag is captured by reference, so setting it later changes what the same responder
        // gives to the second read. The name asked for is echoed back, as a device would.
        capidouble::Respond(5128, [&](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            capidouble::Answer a{.param1 = proper ? 1 : f.param1, .str = c.arg(2)};
            if (proper) a.data = AnalyzeReply(2);
            else if (f.param1 >= 0) a.data = f.raw;
            return a;
        });
        SmartAnalyticsViewController* vc = Present();
        // Half a minute of virtual time passes, so a message that hides itself after a while would
        // fail the check below.
        timers.advance(30000);
        pump();
        ASSERT_TRUE(vc->notReadBanner());
        EXPECT_TRUE(vc->notReadBanner()->isVisible()) << "still said after 30 s";
        // The look of every configuration screen: the list under the banner (its first row not
        // half under it), out of reach, no switch showing a setting; why, in the banner's words.
        const QStringList faults = NotReadLookFaults(vc, vc->notReadBanner());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        // The banner's first line is the reason. A negative code is worded as it is, while the two
        // delivered but useless replies are reported as EE_BAD_REPLY.
        EXPECT_EQ(vc->notReadBanner()->text().section(u'\n', 0, 0),
                  ResultWords::of(f.param1 < 0 ? f.param1 : EE_BAD_REPLY));
        EXPECT_FALSE(vc->valuesRead());
        // The ways to change or save a rule are tried in turn. One that got through would
        // overwrite the device's rules with the screen's starting values.
        vc->expandBtnClicked(103);
        vc->didSelectRow(3, 2);
        vc->AnalyzeValueChange(1, true);
        vc->saveAnalyzeConfig(1);
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << "nothing the screen started with is written";

        // Has to be set before the click, as the click sends the read that is to succeed.
        proper = true;
        vc->notReadBanner()->readAgainButton()->click();
        pump();
        ProgressHUD::instance().dismiss();
        EXPECT_TRUE(vc->valuesRead());
        EXPECT_FALSE(vc->notReadBanner()->isVisible());
        EXPECT_TRUE(vc->analyzeSwitch()->isOn()) << "the device's rules shown";
        // The same two taps that were ignored above now cause exactly one write.
        vc->expandBtnClicked(103);
        vc->didSelectRow(3, 2);
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1) << "read: a choice is saved";
        // The list leaves the stack before the next failure presents a new one.
        nav.dismiss(vc);
        pump();
    }
}

TEST_F(RuleList, VideoDiagnosisChoiceSetsOneCheckAndSaves) {
    SmartAnalyticsViewController* vc = OpenList();
    // Section 3 is expanded first so that its row 2 exists as a rule row.
    vc->expandBtnClicked(103);
    vc->didSelectRow(3, 2);  // "Signal_loss_detection"
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    const capidouble::Call c = capidouble::Last("TESK_DevSetConfigJson");
    // The name is written without a channel suffix. The channel travels separately, as argument 5.
    EXPECT_EQ(c.arg(2), "Detect.Analyze");
    EXPECT_EQ(c.arg(5), "2");
    const QJsonObject avd = At(Sent(), {"RuleConfig", "AVDRule"});
    // The diagnosis rules exclude each other: choosing one sets its flag to 1 and clears the rest
    // checked here.
    EXPECT_EQ(avd.value("InterfereEnable").toInt(), 1);
    EXPECT_EQ(avd.value("ChangeEnable").toInt(), 0);
    EXPECT_EQ(avd.value("FreezeEnable").toInt(), 0);
    EXPECT_EQ(avd.value("NosignalEnable").toInt(), 0);
    EXPECT_TRUE(vc->rowChecked(3, 2));
}

TEST_F(RuleList, LeavingTheEditorUnsavedChangesNothingTheListSends) {
    SmartAnalyticsViewController* vc = OpenList();
    vc->expandBtnClicked(102);
    vc->didSelectRow(2, 2);  // stolen items: the editor opens with draw type 3
    ASSERT_TRUE(vc->editor());
    EXPECT_EQ(vc->editor()->drawType(), 3);
    // Together with the opening itself this changes the editor's copy: module 1, stolen items on,
    // another scenario. None of it was saved.
    vc->editor()->selectScenarios(301);
    vc->editor()->backAction();
    pump();
    EXPECT_EQ(nav.depth(), 2);  // back on the list
    // A choice in another section makes the list write the whole record, which would reveal
    // anything the editor had left behind in the shared settings.
    vc->didSelectRow(3, 1);
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    const QJsonObject sent = Sent();
    // Still 0 although the item care section was expanded: expanding alone does not choose a
    // module.
    EXPECT_EQ(sent.value("ModuleType").toInt(), 0);
    const QJsonObject osc = At(sent, {"RuleConfig", "OSCRule"});
    EXPECT_EQ(osc.value("AbandumEnable").toInt(), 1);
    EXPECT_EQ(osc.value("StolenEnable").toInt(), 0);
}

TEST_F(RuleList, TraceSwitchSetsOnlyTheShowFlags) {
    SmartAnalyticsViewController* vc = OpenList();
    ASSERT_TRUE(vc->traceSwitch());
    // Switched on and then off, so the flags are checked after the switch has been worked in both
    // directions. The rules themselves stay enabled and nothing is written.
    vc->traceSwitch()->setOn(true);
    vc->traceSwitch()->setOn(false);
    const IntelData& d = vc->control()->intelData;
    EXPECT_FALSE(d.PeaShowTrace);
    EXPECT_FALSE(d.OscShowTrace);
    EXPECT_FALSE(d.PeaShowRule);
    EXPECT_FALSE(d.OscShowRule);
    EXPECT_TRUE(d.TripWireEnable);
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(RuleList, HeaderTapChoosesTheModuleAndExpandingOneClosesTheOther) {
    SmartAnalyticsViewController* vc = OpenList();
    EXPECT_TRUE(vc->bExpandPEA());
    vc->expandBtnClicked(102);
    EXPECT_TRUE(vc->bExpandOSC());
    EXPECT_FALSE(vc->bExpandPEA());
    // A header tap does two things at once: it toggles the section, here closing it, and makes its
    // module the current one. The choice stays local, as no write follows.
    vc->didSelectRow(2, 0);  // the expanded header: collapses, module item care
    EXPECT_FALSE(vc->bExpandOSC());
    EXPECT_EQ(vc->control()->intelData.ModuleType, 1);
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

// Each module's header is the expandable check row: its text, a tick exactly while its section
// is expanded, the expand button as its accessory; the button expands, a tap on the row
// chooses the module.
TEST_F(RuleList, HeadersAreExpandableCheckRows) {
    SmartAnalyticsViewController* vc = OpenList();  // module 0: perimeter alarms expanded
    // Sections with a header count from 1, so the entry at 0 is a filler.
    const char* keys[] = {nullptr, "Perimeter_alert", "Item_care", "Video_diagnosis"};
    // Gives null when the row is missing or of another class. The cell is looked up at each use,
    // so none is held across a reload of the list.
    auto header = [&](int s) { return qobject_cast<ExpansionTableViewCell*>(vc->row(s, 0)); };
    // Reads the tick pictures of the three headers in order, with "none" for a missing one, so a
    // single comparison shows that exactly one section is marked.
    auto ticks = [&] {
        std::vector<std::string> shown;
        for (int s = 1; s <= 3; ++s) shown.push_back(header(s) ? Images::shownName(header(s)->selectBtn()).toStdString() : "none");
        return shown;
    };
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        ExpansionTableViewCell* h = header(s);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->reuseIdentifier(), "ExpansionTableViewCell");
        EXPECT_EQ(h->textLab()->text(), GUI::GUI_TS(keys[s]));
        // The tags 101 to 103 are the numbers expandBtnClicked() takes, which ties each button to
        // its section.
        EXPECT_EQ(h->ExpansionBtn()->property("tag").toInt(), 100 + s);
        EXPECT_EQ(h->ExpansionBtn()->parentWidget(), h->accessoryView());
        EXPECT_EQ(Images::shownName(h->ExpansionBtn()), "alarm_down.png");
        EXPECT_TRUE(h->ExpansionBtn()->isVisibleTo(vc));
        EXPECT_TRUE(h->selectBtn()->isVisibleTo(vc));
    }
    EXPECT_EQ(ticks(), (std::vector<std::string>{"ic_hook.png", "ic_unselected.png", "ic_unselected.png"}));
    // The expand button of item care expands it and closes the perimeter section.
    header(2)->ExpansionBtn()->click();
    pump();
    EXPECT_TRUE(vc->bExpandOSC());
    EXPECT_FALSE(vc->bExpandPEA());
    EXPECT_EQ(vc->numberOfRowsInSection(2), 3);
    EXPECT_EQ(ticks(), (std::vector<std::string>{"ic_unselected.png", "ic_hook.png", "ic_unselected.png"}));
    // A tap on the video-diagnosis row (on its text) expands it and chooses its module.
    QTest::mouseClick(header(3)->textLab(), Qt::LeftButton);
    pump();
    EXPECT_TRUE(vc->bExpandAVD());
    EXPECT_EQ(vc->control()->intelData.ModuleType, 2);
    EXPECT_EQ(ticks(), (std::vector<std::string>{"ic_unselected.png", "ic_unselected.png", "ic_hook.png"}));
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(RuleList, Screenshots) {
    // Text must look the same on each machine, so the font is fixed before the first screen is
    // drawn.
    screenshot::UseFixedFont();
    OpenList();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/analysis_rule_list.png")));
    // The list has a controller of its own. The editor opened next to it here gets this separate
    // one, filled by a fresh read.
    ctl = std::make_unique<InterInterfaceControl>();
    ctl->devID = QStringLiteral("dev1");
    ctl->channelNum = 2;
    ReadInto(*ctl);
    // An overlay left by the read would otherwise end up in the editor's picture.
    ProgressHUD::instance().dismiss();
    OpenEditor(1);
    // The shape buttons show their pictures (they were empty white boxes).
    const QStringList faults = screenchecks::UnshownPictureFaults(&nav) + screenchecks::PictureFaults(&nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/analysis_rule_editor.png")));
}

}  // namespace
