// The configuration screen scaffold on the recording double: its bar, Save sending the bound
// record, what an answer shows (busy, failure, saved) and what stays of the form; and the
// field tables that bind fixed records to a configuration's JSON.
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstddef>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "binding/ConfigControllerBase.h"
#include "binding/JsonFields.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"

namespace {

const char* kDev = "ABCDEF0123456789";

class General : public JObject {
public:
    General() : JObject(nullptr, "General.General"), OverWrite(this, "OverWrite"), AutoLogout(this, "AutoLogout") {}
    JStrObj OverWrite;
    JIntObj AutoLogout;
};

// A screen as the configuration screens are made: the scaffold's bar, one record bound to a
// switch, Save writing it back; a failed write keeps the form and says so.
class CoverScreen : public ConfigControllerBase {
public:
    General record;
    QPointer<UISwitch> cover;
    int closed = 0;

protected:
    void viewDidLoad() override {
        ConfigControllerBase::viewDidLoad();
        createConfigBar({.titleKey = "Configure_Memory", .onSave = [this] { save(); }, .onBack = [this] { ++closed; }});
        cover = new UISwitch(this);
        // The record has to be registered before GetConfig, which takes no arguments and works on
        // what AddConfig was given.
        AddConfig(CfgParam::initWithName(QString::fromLatin1(kDev), &record, -1, 3));
        showBusy(GUI::GUI_TS("Loading_Cfg2"));
        GetConfig();
    }
    void OnGetConfig(CfgParam* p) override {
        ConfigControllerBase::OnGetConfig(p);
        if (!p) return;
        // An answer can arrive and still lack the one field the switch shows, as with
        // {"AutoLogout":0}; it is then treated like a failed read, since Value() would have
        // nothing from the device behind it.
        if (!p->readOk || !record.OverWrite.IsBound()) {
            showFailure("Get_cfg_failed");
            return;
        }
        endBusy();
        // The match is exact, so any text other than "OverWrite" shows the switch off.
        cover->setOn(QString::fromUtf8(record.OverWrite.Value()) == QLatin1String("OverWrite"));
    }
    void OnSetConfig(CfgParam* p) override {
        ConfigControllerBase::OnSetConfig(p);
        if (!p) return;
        // Only a negative code is a failure; it is put into the message, so -11406 ends the text
        // with " (-11406)". Neither the record nor the switch is rolled back, which lets the user
        // press Save again.
        if (p->errorCode < 0) {
            showFailureText(GUI::GUI_TS("Save_Failed") + QStringLiteral(" (%1)").arg(p->errorCode));
            return;
        }
        showSaved();
    }

private:
    void save() {
        // The same condition that made the read fail also stops the write. Without it, a click
        // after a failed read would send a record the device never supplied.
        if (!record.OverWrite.IsBound()) {
            showFailure("Get_cfg_failed");
            return;
        }
        // The value goes into the bound record before SetConfig, because the write is built from
        // that record and not from the switch.
        record.OverWrite.SetValue(cover->isOn() ? "OverWrite" : "StopRecord");
        showBusy(GUI::GUI_TS("Saving"));
        SetConfig();
    }
};

// The body is pasted in unescaped under the member that "Name" points to, so it must itself be
// valid JSON for the reply to parse.
std::string Reply(const std::string& body) { return "{\"Name\":\"General.General\",\"General.General\":" + body + "}"; }

class ScaffoldTest : public ::testing::Test {
protected:
    // The HUD outlives each test, so a message left by an earlier one would otherwise satisfy or
    // spoil the checks here. The plain root widget gives pushed screens something to sit on and
    // pop() something to return to.
    void SetUp() override {
        capidouble::Reset();
        SetTimerHost(&timers);
        ProgressHUD::instance().dismiss();
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
    }
    // Pending work is run first, while the timer host is still installed. The host is then unset
    // because timers is a member of the fixture and is destroyed soon after this returns.
    void TearDown() override {
        pump();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
    }
    // Alternates between the SDK's main loop and Qt's event queue, so work that one posts to the
    // other is picked up in a later round. Three rounds is a fixed amount, not a wait until both
    // are idle.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            XMainLoop::RunPending();
            QCoreApplication::processEvents();
        }
    }
    // A param1 above zero stands for a successful read and a negative one for a refusal. On return
    // the answer has already been delivered, so callers can check the HUD and the switch directly.
    CoverScreen* open(const std::string& answer, int param1 = 1) {
        capidouble::Script(TeskMsg::EMSG_DEV_GET_CONFIG_JSON, {.param1 = param1, .str = "General.General", .data = answer});
        auto* s = new CoverScreen();
        s->resize(nav.size());
        nav.push(s, false);
        pump();
        return s;
    }
    ManualTimerHost timers;
    NavigationStack nav;
};

TEST_F(ScaffoldTest, TheBarHasTheTitleSaveAndBack) {
    CoverScreen* s = open(Reply("{\"OverWrite\":\"OverWrite\",\"AutoLogout\":0}"));
    ASSERT_TRUE(s->navigationBar());
    EXPECT_EQ(s->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Configure_Memory"));
    ASSERT_TRUE(s->saveButton());
    EXPECT_EQ(s->saveButton()->text(), GUI::GUI_TS("Save"));
    // One Save key on every configuration screen: the bar's 18-point words.
    EXPECT_EQ(s->saveButton()->font().pixelSize(), Points::pt(18));
    // This screen's onBack only counts and does not pop, so s can still be read after the click.
    QTest::mouseClick(s->navigationBar()->btnLeft(), Qt::LeftButton);
    EXPECT_EQ(s->closed, 1);
}

TEST_F(ScaffoldTest, SaveSendsTheBoundRecordAndAnErrorKeepsTheForm) {
    CoverScreen* s = open(Reply("{\"OverWrite\":\"OverWrite\",\"AutoLogout\":7,\"Extra\":[1]}"));
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(s->cover->isOn());
    s->cover->setOn(false);

    capidouble::Script(TeskMsg::EMSG_DEV_SET_CONFIG_JSON, {.param1 = -11406, .str = "General.General"});
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // Checked before pump(): the C call is made within the click itself, while its answer is still
    // waiting. That is also why the HUD is still at Status below.
    const capidouble::Call w = capidouble::Last("TESK_DevSetConfigJson");
    ASSERT_EQ(w.name, "TESK_DevSetConfigJson");
    EXPECT_EQ(w.arg(0), std::to_string(s->configAdapter()->receiver()));
    EXPECT_EQ(w.arg(1), kDev);
    EXPECT_EQ(w.arg(2), "General.General");
    // The record's own member, changed in place; what the screen does not know goes back.
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(w.arg(3))).object();
    EXPECT_EQ(sent.value("OverWrite").toString(), "StopRecord");
    // AutoLogout is declared in the record but never set by the screen, so 7 must come back
    // exactly as it was read.
    EXPECT_EQ(sent.value("AutoLogout").toInt(), 7);
    EXPECT_TRUE(sent.value("Extra").isArray());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);

    // The scripted -11406 is delivered here and turns the busy message into the error.
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed") + " (-11406)");
    EXPECT_TRUE(nav.contains(s));
    EXPECT_FALSE(s->cover->isOn()); // the user's choice stays for another try
    EXPECT_STREQ(s->record.OverWrite.Value(), "StopRecord");

    capidouble::Script(TeskMsg::EMSG_DEV_SET_CONFIG_JSON, {.param1 = 1, .str = "General.General"});
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    pump();
    // The double was not reset after the first attempt, so the count covers the refused write and
    // this retry.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
}

TEST_F(ScaffoldTest, UnusableReadsSayWhyAndWriteNothing) {
    const struct {
        const char* why;
        std::string data;
        int param1;
    } cases[] = {
        {"refused", "", -10005},
        {"not JSON", "{\"Name\":", 1},
        {"member missing", "{\"Name\":\"General.General\"}", 1},
        {"member of another name", "{\"Name\":\"Other\",\"Other\":{\"OverWrite\":\"OverWrite\"}}", 1},
        {"field missing", Reply("{\"AutoLogout\":0}"), 1},
    };
    for (const auto& c : cases) {
        // Clears the previous case's script and call log, so the count of writes below belongs to
        // this case alone.
        capidouble::Reset();
        CoverScreen* s = open(c.data, c.param1);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.why;
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed")) << c.why;
        QTest::mouseClick(s->saveButton(), Qt::LeftButton);
        pump();
        // Nothing read is nothing written: the device's settings stay as they are.
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << c.why;
        nav.pop();
        // Every case expects the same error text, so a message left standing would let the next
        // case pass without its own failure.
        ProgressHUD::instance().dismiss();
    }
}

TEST_F(ScaffoldTest, AnUnreachableDeviceEndsTheBindingScreensWaitWithAFailure) {
    // Here the call itself returns -1, as opposed to an accepted request whose answer carries an
    // error. The screen must still leave its busy state.
    capidouble::SetReturn("TESK_DevGetConfigJson", -1);
    CoverScreen* s = open("");
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    nav.pop();
    ProgressHUD::instance().dismiss();

    // Removes the forced -1 so that this read succeeds; only the write fails in the second half.
    capidouble::Reset();
    s = open(Reply("{\"OverWrite\":\"OverWrite\"}"));
    ASSERT_FALSE(ProgressHUD::instance().isShown());
    s->cover->setOn(false);
    capidouble::SetReturn("TESK_DevSetConfigJson", -1);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status); // ended on a later turn
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed") + " (-1)");
    EXPECT_TRUE(nav.contains(s));
}

TEST_F(ScaffoldTest, RequestsThatCannotGoOutSayWhyAtOnce) {
    capidouble::SetReturn("TESK_DevGetConfigJson", -1);
    // The using declarations make the two methods callable from the test. There is no pump()
    // anywhere in this test, so the failures must be shown before the calls return.
    struct Probe : ConfigScreen {
        using ConfigScreen::readConfig;
        using ConfigScreen::writeConfig;
    } probe;
    EXPECT_FALSE(probe.readConfig(QString::fromLatin1(kDev), QStringLiteral("General.General"), -1));
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    capidouble::SetReturn("TESK_DevSetConfigJson", -1);
    EXPECT_FALSE(probe.writeConfig(QString::fromLatin1(kDev), QStringLiteral("General.General"), "{}", -1));
    // The kind is already Error from the failed read, so the text is what shows that the write
    // reported its own failure.
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    // A text is sent with its terminating NUL unless asked otherwise.
    capidouble::SetReturn("TESK_DevSetConfigJson", 0);
    EXPECT_TRUE(probe.writeConfig(QString::fromLatin1(kDev), QStringLiteral("A"), "{}", 2));
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(4), "3");
    // "{}" is two bytes: the default ending sends a length of 3, Ending::None a length of 2.
    EXPECT_TRUE(probe.writeConfig(QString::fromLatin1(kDev), QStringLiteral("A"), "{}", 2, ConfigAdapter::Ending::None));
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(4), "2");
}

// The defaults show whether read() touched a field: for {} level goes from -1 to 0, while gain
// keeps 42 because its group is absent.
struct Rec {
    int32_t level = -1;
    uint32_t flags = 0;
    bool on = false;
    int32_t gain = 42;
};
// Each row gives the enclosing object (nullptr for the top level), the key, the kind and the
// offset. The kind must agree with the member's C++ type, since an offset carries no type, and Rec
// must stay standard-layout for offsetof.
constexpr JsonField kRecFieldList[] = {
    {nullptr, "Level", JsonField::Int, offsetof(Rec, level)},
    {nullptr, "Flags", JsonField::Hex, offsetof(Rec, flags)},
    {nullptr, "On", JsonField::Bool, offsetof(Rec, on)},
    {"Gain", "Value", JsonField::Int, offsetof(Rec, gain)},
};
constexpr JsonFields kRecFields{kRecFieldList};

// Text that does not parse gives an empty object, so a typo in a case would behave like {}.
QJsonObject Obj(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Numeric text is accepted ("-12" gives -12), 1e30 is clamped to INT32_MAX, and values that cannot
// be used become 0 or false. Gain differs by its group: an empty object gives 0, but a missing
// group or one that is not an object leaves the member alone.
TEST(JsonFields, ReadsNumbersAndTextsAndNeverFailsOnAnOddValue) {
    const struct {
        const char* json;
        int32_t level;
        uint32_t flags;
        bool on;
        int32_t gain;
    } cases[] = {
        {"{\"Level\":5,\"Flags\":\"0x0000000a\",\"On\":true,\"Gain\":{\"Value\":9}}", 5, 10, true, 9},
        {"{\"Level\":\"-12\",\"Flags\":17,\"On\":1,\"Gain\":{}}", -12, 17, true, 0},
        {"{\"Level\":[1],\"Flags\":\"zz\",\"On\":\"0x0\",\"Gain\":[1]}", 0, 0, false, 42}, // the group kept
        {"{\"Level\":1e30,\"Flags\":\"0xFFFFFFFF\",\"On\":null}", INT32_MAX, 0xFFFFFFFFu, false, 42},
        {"{\"Level\":\"+12\",\"Flags\":\" 0x1\",\"On\":\"1ab\"}", 12, 0, true, 42},
        {"{}", 0, 0, false, 42},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so the defaults are back in place and no value carries
        // over.
        Rec r;
        kRecFields.read(Obj(c.json), r);
        EXPECT_EQ(r.level, c.level) << c.json;
        EXPECT_EQ(r.flags, c.flags) << c.json;
        EXPECT_EQ(r.on, c.on) << c.json;
        EXPECT_EQ(r.gain, c.gain) << c.json;
    }
}

TEST(JsonFields, WritesEveryFieldOverTheKeptObject) {
    Rec r{-3, 0xabc, true, 7};
    const QJsonObject o = kRecFields.write(r, Obj("{\"Level\":1,\"Style\":\"x\",\"Gain\":{\"Mode\":2}}"));
    EXPECT_EQ(o.value("Level").toInt(), -3);
    EXPECT_EQ(o.value("Flags").toString(), "0x00000abc"); // added: the device left it out
    EXPECT_EQ(o.value("On"), QJsonValue(true));
    EXPECT_EQ(o.value("Style").toString(), "x");
    EXPECT_EQ(o.value("Gain").toObject().value("Value").toInt(), 7);
    EXPECT_EQ(o.value("Gain").toObject().value("Mode").toInt(), 2);
    // Level, Flags, On, Gain and Style: Flags and On were added, and nothing in the kept object
    // was dropped.
    EXPECT_EQ(o.size(), 5);
}

} // namespace
