// The video-analysis controller on the recording double, in virtual time: reading into the
// flat model, coordinate conversion, writing drawn points, saving and the save answers.
#include <QJsonArray>
#include <limits>
#include <QJsonObject>
#include "AnalyzeFixture.h"
#include "ScreenFixture.h"
#include "analysis/InterInterfaceControl.h"
#include "shell/GUI.h"

namespace {

// Keeps each answer in order, so a test can tell no call (empty) from exactly one good read
// ({true}).
struct Delegate : InterInterfaceControlDelegate {
    void InterInterfaceControlGetResultDelegate(bool ok) override { results.push_back(ok); }
    std::vector<bool> results;
};

class AnalysisControl : public ConfigScreenFixture {
protected:
    // The screen width is static state shared by all controllers, so it is set before the
    // controller exists and put back to 0 in TearDown. With 320, one screen unit is 8194 / 320 =
    // 25.60625 device units.
    void SetUp() override {
        ConfigScreenFixture::SetUp();
        InterInterfaceControl::setMainScreenWidth(320);
        ctl = std::make_unique<InterInterfaceControl>();
        ctl->devID = QStringLiteral("dev1");
        ctl->channelNum = 2;
        ctl->delegate = &delegate;
    }
    // The controller goes first, while the width and the base fixture it was used with are still
    // in place.
    void TearDown() override {
        ctl.reset();
        InterInterfaceControl::setMainScreenWidth(0);
        ConfigScreenFixture::TearDown();
    }
    // Scripts the answer before asking, then pumps so that it reaches the controller. A negative
    // param1 stands for a failed read; the body is wrapped as a reply for channel 2, the channel
    // set in SetUp.
    void Read(const std::string& body = AnalyzeBody(), int param1 = 1) {
        capidouble::Script(5128, {.param1 = param1, .str = "Detect.Analyze", .data = AnalyzeReply(2, body)});
        ctl->getAnalyzeData();
        pump();
    }
    // Returns the JSON handed to the device call. It expects exactly one save on record, so a test
    // that saves again must reset the double first. It does not pump, so the progress message of
    // the running save is still up when it returns.
    QJsonObject SaveAndSent() {
        ctl->saveAnalyzeConfig();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
        return QJsonDocument::fromJson(QByteArray::fromStdString(capidouble::Last("TESK_DevSetConfigJson").arg(3))).object();
    }
    // Walks down nested objects by key. A missing key or a value that is not an object gives an
    // empty object, so the walk goes on without a crash.
    static QJsonObject At(QJsonObject o, std::initializer_list<const char*> path) {
        for (const char* k : path) o = o.value(QLatin1String(k)).toObject();
        return o;
    }
    static QList<QPointF> Pts(std::initializer_list<QPointF> l) { return QList<QPointF>(l); }
    // The text is compared in its translated form, because the HUD holds the result of the lookup
    // and not the key.
    bool hudShows(ProgressHUD::Kind k, const char* key) {
        return ProgressHUD::instance().isShown() && ProgressHUD::instance().kind() == k &&
               ProgressHUD::instance().text() == GUI::GUI_TS(key);
    }

    Delegate delegate;
    std::unique_ptr<InterInterfaceControl> ctl;
};

// One factor serves both axes: 4097 * 320 / 8194 = 160 whether it is x or y, so the device's
// square range maps to a square as wide as the screen.
TEST_F(AnalysisControl, CoordinatesScaleBothAxesByTheScreenWidth) {
    struct Case {
        int x, y;
        QPointF screen;
    } toScreen[] = {{4097, 8194, {160, 320}}, {0, 0, {0, 0}}, {8194, 4097, {320, 160}}};
    for (const Case& c : toScreen) EXPECT_EQ(InterInterfaceControl::deviceToScreen(c.x, c.y), c.screen) << c.x << "," << c.y;
    // The way back cuts the fraction toward zero: 100 * 25.60625 = 2560.625 gives 2560, 319.99
    // gives 8193 and -0.01 gives 0. Negative points are not clamped to the picture, but a value
    // too large for int stops at the int maximum and NaN becomes 0.
    struct Back {
        QPointF screen;
        QPoint device;
    } toDevice[] = {{{100, 100}, {2560, 2560}}, {{320, 320}, {8194, 8194}}, {{0.03, 319.99}, {0, 8193}}, {{160, 0}, {4097, 0}},
                      {{-100, -0.01}, {-2560, 0}}, {{1e12, qQNaN()}, {std::numeric_limits<int>::max(), 0}}};
    for (const Back& c : toDevice)
        EXPECT_EQ(InterInterfaceControl::screenToDevice(c.screen), c.device) << c.screen.x() << "," << c.screen.y();
}

TEST_F(AnalysisControl, ReadAsksOnceForTheChannelAndFillsTheModel) {
    Read();
    ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    const capidouble::Call c = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(c.arg(1), "dev1");
    EXPECT_EQ(c.arg(2), "Detect.Analyze");
    EXPECT_EQ(c.arg(3), "0");
    EXPECT_EQ(c.arg(4), "2");
    EXPECT_EQ(c.arg(5), "15000");
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    ASSERT_EQ(delegate.results, std::vector<bool>{true});

    // A reference, so the checks after the second read below see the new contents.
    const IntelData& d = ctl->intelData;
    EXPECT_TRUE(d.AnalyzeEnable);
    EXPECT_EQ(d.ModuleType, 0);
    EXPECT_EQ(d.PeaLevel, 4);
    EXPECT_TRUE(d.PeaShowRule && d.PeaShowTrace && d.PerimeterEnable && d.TripWireEnable && d.IsDoubleDir);
    EXPECT_EQ(d.DirectionLimit, 2);
    EXPECT_EQ(d.OscLevel, 2);
    EXPECT_TRUE(d.OscShowRule);
    EXPECT_FALSE(d.OscShowTrace);
    EXPECT_TRUE(d.AbandumEnable);
    EXPECT_FALSE(d.StolenEnable);
    EXPECT_TRUE(d.ChangeEnable && d.InterfereEnable);
    EXPECT_FALSE(d.FreezeEnable || d.NosignalEnable);
    // "PointNum" 5 over four points gives four; "PointNu" 4 over six gives four.
    ASSERT_TRUE(d.PerimeterArray && d.TripWireArray && d.AbandumArray && d.StolenArray);
    EXPECT_EQ(*d.PerimeterArray, Pts({{0, 0}, {320, 0}, {320, 320}, {0, 320}}));
    EXPECT_EQ(*d.TripWireArray, Pts({{0, 160}, {320, 160}}));
    EXPECT_EQ(*d.AbandumArray, Pts({{0, 0}, {160, 0}, {160, 160}, {0, 160}}));
    // The object in the reply carries three points here; the list is as long as what was sent and
    // is not filled up to four.
    EXPECT_EQ(d.StolenArray->size(), 3);
    // A type with no list of its own gives an empty list.
    EXPECT_TRUE(ctl->getAnalyzePointArray(7).isEmpty());

    // A second read keeps the first registration and replaces the lists.
    const IntelData::PointList before = d.TripWireArray;
    Read();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
    // The copy held in "before" keeps the old list alive, so a new list cannot land on the same
    // address and the pointers differ only if the list was really replaced.
    EXPECT_NE(d.TripWireArray, before);
}

TEST_F(AnalysisControl, FailedReadKeepsTheModelAndTellsNoOne) {
    // A good read would set ModuleType to 0, so a 7 that survives shows that the failed answer was
    // not applied.
    ctl->intelData.ModuleType = 7;
    Read(AnalyzeBody(), -1);
    EXPECT_TRUE(hudShows(ProgressHUD::Error, "Get_cfg_failed"));
    EXPECT_TRUE(delegate.results.empty());
    EXPECT_EQ(ctl->intelData.ModuleType, 7);
    // The lists stay null until a read succeeds, so users of the model must check the pointer
    // before the contents.
    EXPECT_FALSE(ctl->intelData.TripWireArray);
}

TEST_F(AnalysisControl, EmptyTripWireArrayGivesNoLineAndKeepsDirection) {
    // With no tripwire in the reply there is no direction to read, so the value set here has to
    // survive.
    ctl->intelData.IsDoubleDir = true;
    std::string body = AnalyzeBody("[]");
    Read(body);
    // An empty reply still creates the list: null means never read, empty means read with no line.
    ASSERT_TRUE(ctl->intelData.TripWireArray);
    EXPECT_TRUE(ctl->intelData.TripWireArray->isEmpty());
    EXPECT_TRUE(ctl->intelData.IsDoubleDir);
    // Nothing to write the line into.
    ctl->intelData.TripWireArray = std::make_shared<QList<QPointF>>(Pts({{1, 1}, {2, 2}}));
    // Two points are enough for a line, so the refusal comes from the record having no tripwire
    // entry; the write does not add one.
    EXPECT_FALSE(ctl->setAnalyzePointArrayWithType(0));
    EXPECT_TRUE(hudShows(ProgressHUD::Error, "Json_Parse_F"));
}

TEST_F(AnalysisControl, PointWritesNeedEnoughPointsAndCountWhatWasWritten) {
    const QList<QPointF> two = Pts({{100, 100}, {200, 40}}), three = Pts({{100, 100}, {200, 40}, {300, 300}});
    const QList<QPointF> four = Pts({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    const QList<QPointF> six = Pts({{10, 10}, {20, 10}, {30, 10}, {30, 20}, {20, 20}, {10, 20}});
    // The line (kind 0) takes two points and refuses three. The perimeter (kind 1) needs at least
    // three, and kind 2 refuses three but takes four. Areas store at most four points, so six
    // drawn points are written as four and the count says 4, not 6. Kind 9 matches no list and is
    // refused.
    struct Case {
        int kind;
        QList<QPointF> pts;
        bool ok;
        int count; // the count item after the write (-1: none for the line)
    } cases[] = {
        {0, three, false, -1}, {0, two, true, -1},  {1, two, false, 5},  {1, three, true, 3},
        {1, six, true, 4},     {2, three, false, 4}, {2, four, true, 4}, {3, four, true, 4},
        {3, six, true, 4},     {9, four, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " points " << c.pts.size());
        // Each case starts from a freshly read record, so points and counts written by the case
        // before cannot leak in.
        Read();
        // Clears what earlier steps left on screen, so a message seen later comes from the write
        // itself.
        ProgressHUD::instance().dismiss();
        IntelData& d = ctl->intelData;
        // No write stores -1, so this value shows whether PeaPointNu was touched.
        d.PeaPointNu = -1;
        auto list = std::make_shared<QList<QPointF>>(c.pts);
        (c.kind == 0 ? d.TripWireArray : c.kind == 1 ? d.PerimeterArray : c.kind == 2 ? d.AbandumArray : d.StolenArray) = list;
        // The whole record as text: a refused write must change nothing in it, not even part of
        // the points.
        const std::string before = ctl->Analyze.ToString();
        EXPECT_EQ(ctl->setAnalyzePointArrayWithType(c.kind), c.ok);
        if (!c.ok) {
            EXPECT_EQ(ctl->Analyze.ToString(), before);
            EXPECT_EQ(d.PeaPointNu, -1);
            // The message is checked for the four known kinds only; for kind 9 the test looks just
            // at the result, the record and PeaPointNu.
            if (c.kind <= 3) {
                EXPECT_TRUE(hudShows(ProgressHUD::Error, "Json_Parse_F"));
                // In virtual time the message is up at 999 ms and gone at exactly 1000 ms.
                timers.advance(999);
                EXPECT_TRUE(ProgressHUD::instance().isShown());
                timers.advance(1);
                EXPECT_FALSE(ProgressHUD::instance().isShown());
            }
        } else {
            EXPECT_FALSE(ProgressHUD::instance().isShown());
        }
        auto& r = ctl->Analyze.mRuleConfig;
        if (c.kind == 0 && c.ok) {
            auto& line = r.mPEARule.mTripWireRule.TripWire[0].mLine;
            // Start (100, 100) gives 2560.625, cut to 2560; end (200, 40) gives 5121.25 and
            // 1024.25, cut to 5121 and 1024.
            EXPECT_EQ(QPoint(line.mStartPt.x.Value(), line.mStartPt.y.Value()), QPoint(2560, 2560));
            EXPECT_EQ(QPoint(line.mEndPt.x.Value(), line.mEndPt.y.Value()), QPoint(5121, 1024));
        }
        if (c.kind == 1) {
            auto& b = r.mPEARule.mPerimeterRule.mLimitPara.mBoundary;
            // After a refusal the count is still the 5 that was read, even though the reply holds
            // only four points.
            EXPECT_EQ(b.PointNum.Value(), c.count);
            if (c.ok) {
                EXPECT_EQ(d.PeaPointNu, c.count);
                // Index 2 is the last point of the three-point case, so this shows that the write
                // reaches the end of the list.
                EXPECT_EQ(b.Points[2].x.Value(), InterInterfaceControl::screenToDevice(c.pts[2]).x());
            }
        }
        if (c.kind == 2 || c.kind == 3) {
            auto& rule = c.kind == 2 ? r.mOSCRule.mAbandumRule.SpclRgs : r.mOSCRule.mStolenRule.SpclRgs;
            const int sent = c.kind == 2 ? 4 : 3;
            // A refused write leaves the number the read brought; an accepted one stores the
            // number of points written.
            EXPECT_EQ(rule[0].mOscRg.PointNu.Value(), c.ok ? c.count : sent);
            if (c.ok) {
                EXPECT_EQ(d.PeaPointNu, c.count);
                // Index 3 is the last point kept, also when six were drawn: y = 20 gives 512.125,
                // cut to 512.
                EXPECT_EQ(rule[0].mOscRg.Points[3].y.Value(), InterInterfaceControl::screenToDevice(c.pts[3]).y());
            }
        }
    }
}

TEST_F(AnalysisControl, SaveWritesTheModelBackAndKeepsTheRest) {
    Read();
    IntelData& d = ctl->intelData;
    d.AnalyzeEnable = false;
    d.ModuleType = 1;
    d.PeaShowRule = false;
    d.OscShowRule = false;
    // The levels are changed in the model on purpose to show that a save does not send them: 4 and
    // 2 from the read go out below.
    d.PeaLevel = 99;
    d.OscLevel = 98;
    d.IsDoubleDir = false;
    d.DirectionLimit = 1;
    d.StolenEnable = true;
    d.FreezeEnable = true;
    // Nothing is pumped after this save, so the checks that follow see the "Saving" state before
    // any answer.
    const QJsonObject sent = SaveAndSent();
    EXPECT_TRUE(hudShows(ProgressHUD::Status, "Saving"));
    EXPECT_EQ(ProgressHUD::instance().maskType(), 3);
    const capidouble::Call c = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(c.arg(2), "Detect.Analyze");
    EXPECT_EQ(c.arg(5), "2");
    EXPECT_EQ(c.arg(6), "15000");

    EXPECT_EQ(sent.value("Enable"), QJsonValue(false));
    // Switching analysis off sends both the top-level Enable and the handler's RecordEnable as
    // false.
    EXPECT_EQ(At(sent, {"EventHandler"}).value("RecordEnable"), QJsonValue(false));
    EXPECT_EQ(sent.value("ModuleType").toInt(), 1);
    const QJsonObject pea = At(sent, {"RuleConfig", "PEARule"});
    EXPECT_EQ(pea.value("ShowRule").toInt(), 0);
    // ShowTrack goes out as 0 along with ShowRule, although PeaShowTrace was read as true and is
    // not changed here.
    EXPECT_EQ(pea.value("ShowTrack").toInt(), 0);
    EXPECT_EQ(pea.value("Level").toInt(), 4);
    EXPECT_EQ(At(pea, {"PerimeterRule", "LimitPara"}).value("DirectionLimit").toInt(), 1);
    const QJsonObject wire = At(pea, {"TripWireRule"}).value("TripWire").toArray().at(0).toObject();
    EXPECT_EQ(wire.value("IsDoubleDir").toInt(), 0);
    const QJsonObject osc = At(sent, {"RuleConfig", "OSCRule"});
    EXPECT_EQ(osc.value("ShowTrack").toInt(), 0);
    EXPECT_EQ(osc.value("Level").toInt(), 2);
    EXPECT_EQ(osc.value("StolenEnable").toInt(), 1);
    EXPECT_EQ(At(sent, {"RuleConfig", "AVDRule"}).value("FreezeEnable").toInt(), 1);
    // What no screen edits goes back as it came.
    QJsonObject expected = QJsonDocument::fromJson(QByteArray::fromStdString(AnalyzeBody())).object();
    // The show switches also mark the first tripwire and each object rule's first region set
    // (read as valid) not valid.
    EXPECT_EQ(wire.value("Valid").toInt(), 0);
    for (const char* rule : {"AbandumRule", "NoParkingRule", "StolenRule"})
        EXPECT_EQ(At(osc, {rule}).value("SpclRgs").toArray().at(0).toObject().value("Valid").toInt(), 0) << rule;
    // Only the first region set follows the switch; its regions keep their own "Valid".
    EXPECT_EQ(At(At(osc, {"StolenRule"}).value("SpclRgs").toArray().at(0).toObject(), {"OscRg"}).value("Valid").toInt(), 1);
    // Whole JSON values are compared, so a change at any depth inside them would show.
    EXPECT_EQ(At(sent, {"EventHandler"}).value("PtzLink"), At(expected, {"EventHandler"}).value("PtzLink"));
    EXPECT_EQ(At(sent, {"EventHandler"}).value("ExtraKey"), QJsonValue("kept"));
    EXPECT_EQ(At(sent, {"RuleConfig"}).value("CPCRule"), At(expected, {"RuleConfig"}).value("CPCRule"));

    // Each switch on its own: turned back on, it marks its own rules valid again.
    struct Show {
        bool pea, osc;
    } shows[] = {{true, false}, {false, true}, {true, true}};
    for (const Show& sh : shows) {
        SCOPED_TRACE(testing::Message() << "pea " << sh.pea << " osc " << sh.osc);
        d.PeaShowRule = sh.pea;
        d.OscShowRule = sh.osc;
        // Clears the recorded calls so that SaveAndSent counts one save again. The controller
        // keeps the record it read, so no new read is needed.
        capidouble::Reset();
        const QJsonObject again = SaveAndSent();
        const QJsonObject againPea = At(again, {"RuleConfig", "PEARule"});
        const QJsonObject againOsc = At(again, {"RuleConfig", "OSCRule"});
        // The bool is compared as a number: true expects 1, false expects 0.
        EXPECT_EQ(At(againPea, {"TripWireRule"}).value("TripWire").toArray().at(0).toObject().value("Valid").toInt(), sh.pea);
        for (const char* rule : {"AbandumRule", "NoParkingRule", "StolenRule"})
            EXPECT_EQ(At(againOsc, {rule}).value("SpclRgs").toArray().at(0).toObject().value("Valid").toInt(), sh.osc) << rule;
    }
}

TEST_F(AnalysisControl, SaveAnswersShowTheirOutcome) {
    // The sign alone does not decide the outcome: -11401 is a success that asks to wait for a
    // reboot, 0 is a failure like -1, and 1 is a plain success. A shownMs of -1 means the display
    // time is not checked.
    struct Case {
        int answer;
        ProgressHUD::Kind kind;
        const char* key;
        int shownMs;
    } cases[] = {{-11401, ProgressHUD::Success, "Configure_success_wait_reboot", 2000},
                 {0, ProgressHUD::Error, "Save_Failed", -1},
                 {-1, ProgressHUD::Error, "Save_Failed", -1},
                 {1, ProgressHUD::Success, "Save_Success", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        capidouble::Reset();
        Read();
        // The read just above set ModuleType back to 0, so the flip gives 1 in every round.
        ctl->intelData.ModuleType ^= 1; // a change, so the record is sent
        capidouble::Script(5129, {.param1 = c.answer, .str = "Detect.Analyze"});
        ctl->saveAnalyzeConfig();
        pump();
        EXPECT_TRUE(hudShows(c.kind, c.key));
        if (c.shownMs > 0) {
            // Still up at 1999 ms, gone at 2000 ms.
            timers.advance(c.shownMs - 1);
            EXPECT_TRUE(ProgressHUD::instance().isShown());
            timers.advance(1);
            EXPECT_FALSE(ProgressHUD::instance().isShown());
        }
        // Messages without a checked display time may still be up here and must not carry over
        // into the next round.
        ProgressHUD::instance().dismiss();
        EXPECT_TRUE(delegate.results.size() >= 1);
    }
}

// With no record read there is nothing to write the model into, so the save makes no device call
// at all.
TEST_F(AnalysisControl, SaveBeforeAnyReadSendsNothing) {
    ctl->saveAnalyzeConfig();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

} // namespace
