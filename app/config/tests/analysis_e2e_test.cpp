// The video-analysis controller end to end: a "Detect.Analyze" seeded in the simulated
// device is read through the real SDK, a tripwire is moved and saved, and a fresh read shows
// the new line with every other member as it was.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "AnalyzeFixture.h"
#include "E2EFixture.h"
#include "analysis/IntelViewController.h"
#include "analysis/InterInterfaceControl.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "testing/HudMessages.h"

namespace {

// Counts good reads only, so a failed one does not end the wait in Read; that wait then runs out
// and fails the test.
struct Delegate : InterInterfaceControlDelegate {
    void InterInterfaceControlGetResultDelegate(bool ok) override { got += ok ? 1 : 0; }
    int got = 0;
};

class AnalysisE2E : public ConfigE2E {
protected:
    // The device is not started here, because each test first seeds it through StartDevice.
    void SetUp() override { InterInterfaceControl::setMainScreenWidth(320); }
    void TearDown() override {
        ProgressHUD::instance().dismiss();
        InterInterfaceControl::setMainScreenWidth(0);
        ConfigE2E::TearDown();
    }
    // Call it after StartDevice, which the device id depends on. Each call builds a new
    // controller, so its model can hold only what came from the device. The controller keeps a
    // plain pointer to the delegate, so the tests declare the delegate first and it outlives the
    // controller.
    std::unique_ptr<InterInterfaceControl> Read(Delegate& d) {
        auto ctl = std::make_unique<InterInterfaceControl>();
        ctl->devID = QString::fromStdString(devId);
        ctl->channelNum = 0;
        ctl->delegate = &d;
        ctl->getAnalyzeData();
        EXPECT_TRUE(WaitFor([&] { return d.got > 0; }));
        return ctl;
    }
    // Text that does not parse as an object gives an empty object, not an error.
    static QJsonObject Obj(const std::string& s) { return QJsonDocument::fromJson(QByteArray::fromStdString(s)).object(); }
};

TEST_F(AnalysisE2E, TripWireSavedAndReadBackWithTheRestIntact) {
    // The "[0]" in the key is the channel that Read asks for.
    StartDevice([](simdevice::SimDevice& d) { d.SetConfig("Detect.Analyze.[0]", AnalyzeBody()); });
    Delegate first;
    auto ctl = Read(first);
    ASSERT_TRUE(ctl->intelData.TripWireArray);
    EXPECT_EQ(*ctl->intelData.TripWireArray, QList<QPointF>({{0, 160}, {320, 160}}));

    ctl->intelData.TripWireArray = std::make_shared<QList<QPointF>>(QList<QPointF>{{100, 100}, {200, 40}});
    // Converts the screen points and puts them into the record; replacing the list alone changes
    // only the model.
    ASSERT_TRUE(ctl->setAnalyzePointArrayWithType(0));
    // Starts listening before the save, so a message that comes and goes quickly is still caught.
    testwait::HudMessages hud;
    ctl->saveAnalyzeConfig();
    ASSERT_TRUE(WaitFor([&] { return hud.said(ProgressHUD::Success, GUI::GUI_TS("Save_Success")); }, 30000, "the saved message"))
        << "said:\n" << hud.all();

    Delegate second;
    auto again = Read(second);
    ASSERT_TRUE(again->intelData.TripWireArray);
    ASSERT_EQ(again->intelData.TripWireArray->size(), 2);
    // The stored 2560 reads back as about 99.98, not 100, so the points are compared in device
    // units. Converting again must give the same integers, or a line would creep with each save.
    EXPECT_EQ(InterInterfaceControl::screenToDevice(again->intelData.TripWireArray->at(0)), QPoint(2560, 2560));
    EXPECT_EQ(InterInterfaceControl::screenToDevice(again->intelData.TripWireArray->at(1)), QPoint(5121, 1024));

    // Apart from the line, the stored object is the seeded one.
    QJsonObject stored = Obj(device->GetConfig("Detect.Analyze.[0]"));
    QJsonObject seeded = Obj(AnalyzeBody());
    // Nested JSON objects are copies, so each level has to be put back into its parent, from the
    // inside out, for the removal to reach the outer object. The whole TripWire list is dropped.
    auto dropLine = [](QJsonObject& o) {
        QJsonObject rc = o["RuleConfig"].toObject(), pea = rc["PEARule"].toObject(), tw = pea["TripWireRule"].toObject();
        tw.remove("TripWire");
        pea["TripWireRule"] = tw;
        rc["PEARule"] = pea;
        o["RuleConfig"] = rc;
    };
    // Catches a missing or unreadable stored configuration before the lookups below, which would
    // just yield 0 for absent members.
    ASSERT_FALSE(stored.isEmpty());
    // The line is looked up before dropLine removes it. Going through QJsonValue makes the lookups
    // read-only, so a missing key is not inserted into the object.
    const QJsonObject line = QJsonValue(stored)["RuleConfig"]["PEARule"]["TripWireRule"]["TripWire"][0]["Line"].toObject();
    EXPECT_EQ(line["StartPt"]["x"].toInt(), 2560);
    EXPECT_EQ(line["StartPt"]["y"].toInt(), 2560);
    EXPECT_EQ(line["EndPt"]["x"].toInt(), 5121);
    EXPECT_EQ(line["EndPt"]["y"].toInt(), 1024);
    dropLine(stored);
    dropLine(seeded);
    // Object equality ignores the order of keys, so only members and values count.
    EXPECT_EQ(stored, seeded);
}


// The rule editor over the simulated device's live picture: an area drawn from a scene's
// default figure is saved and reads back with the drawn points in device coordinates.
TEST_F(AnalysisE2E, EditorPlaysLiveAndSavesAnAreaRule) {
    StartDevice([](simdevice::SimDevice& d) { d.SetConfig("Detect.Analyze.[0]", AnalyzeBody()); });
    Delegate first;
    auto ctl = Read(first);
    IntelViewController vc;
    // Type, device, channel and controller are all set before the view loads. The editor gets a
    // plain pointer to the controller, which is declared earlier and so outlives it.
    vc.setDrawType(1);
    vc.setDevID(QString::fromStdString(devId));
    vc.setChannelNum(0);
    vc.setInterfaceControl(ctl.get());
    vc.resize(320, 568);
    vc.show();
    vc.loadViewIfNeeded();
    ASSERT_NE(vc.playHandle(), 0);
    // Playback starts asynchronously; the placeholder is checked only once the spinner has
    // stopped.
    ASSERT_TRUE(WaitFor([&] { return !vc.spinning(); }));
    EXPECT_TRUE(vc.placeholder()->isHidden());  // the live picture plays
    vc.selectScenarios(202);
    // A copy taken before the save, so the comparison does not depend on what the editor does with
    // its points afterwards.
    const DrawControl::Points drawn = vc.superView()->control().pointArray;
    // An area with fewer than three points would be refused on saving.
    ASSERT_GE(drawn.size(), 3u);
    testwait::HudMessages hud;
    vc.save();
    ASSERT_TRUE(WaitFor([&] { return hud.said(ProgressHUD::Success, GUI::GUI_TS("Save_Success")); }, 30000, "the saved message"))
        << "said:\n" << hud.all();
    Delegate second;
    auto again = Read(second);
    ASSERT_TRUE(again->intelData.PerimeterArray);
    // The write keeps at most four points, so the sizes can match only for a figure of three or
    // four.
    ASSERT_EQ((size_t)again->intelData.PerimeterArray->size(), drawn.size());
    const QJsonArray pts = QJsonValue(Obj(device->GetConfig("Detect.Analyze.[0]")))["RuleConfig"]["PEARule"]
                               ["PerimeterRule"]["LimitPara"]["Boundary"]["Points"].toArray();
    // Compares the device's stored numbers directly, with the drawn points converted by the same
    // function, so both sides are cut to integers in the same way.
    for (size_t i = 0; i < drawn.size(); i++) {
        const QPoint want = InterInterfaceControl::screenToDevice(drawn[i]);
        EXPECT_EQ(pts.at((int)i)["x"].toInt(), want.x()) << i;
        EXPECT_EQ(pts.at((int)i)["y"].toInt(), want.y()) << i;
    }
    // The seeded configuration has both rules on; saving an area leaves the perimeter on and turns
    // the tripwire off.
    EXPECT_TRUE(again->intelData.PerimeterEnable);
    EXPECT_FALSE(again->intelData.TripWireEnable);
}

} // namespace
