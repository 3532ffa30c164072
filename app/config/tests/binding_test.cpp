// Configuration binding on the recording double: registration, reads into records (renamed
// per channel, GB 18030 answers), failed reads, writes of changed records only, control kinds
// and transfers, and what reaches the log.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include "TeskSDK/TeskRecords.h"
#include "TeskSDK/XMainLoop.h"
#include "binding/ConfigControllerBase.h"
#include "binding/DeviceConfig.h"
#include "form/UICommbox.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"

namespace {

// The record used in most tests here. Its values are hexadecimal texts on the wire, such as "0x1",
// and are read as numbers through ToInt().
class CameraParam : public JObject {
public:
    CameraParam() : JObject(nullptr, "Camera.Param"), PictureFlip(this, "PictureFlip"), PictureMirror(this, "PictureMirror") {}
    JIntHex PictureFlip;
    JIntHex PictureMirror;
};

class General : public JObject {
public:
    General() : JObject(nullptr, "General.General"), MachineName(this, "MachineName"), OverWrite(this, "OverWrite") {}
    JStrObj MachineName;
    JStrObj OverWrite;
};

// Holds values that must not appear in the log, for the logging test below.
class Secrets : public JObject {
public:
    Secrets() : JObject(nullptr, "NetWork.Wifi"), Keys(this, "Keys"), PassWord(this, "PassWord") {}
    JStrObj Keys;
    JStrObj PassWord;
};

// Records each hook with its name and code in order. A null parameter is kept as a null name, so a
// hook without a registration can be recognised.
class Screen : public ConfigControllerBase {
public:
    Screen() { loadViewIfNeeded(); }
    std::vector<std::pair<QString, qint64>> gets, sets;
    int initAutoUI = 0;
    bool overlayOnSave = false;

protected:
    void OnGetConfig(CfgParam* p) override {
        ConfigControllerBase::OnGetConfig(p);
        gets.push_back({p ? p->name : QString(), p ? p->errorCode : 0});
    }
    // With overlayOnSave the screen replaces the "Saving" status itself, as a screen that reports
    // its own success does.
    void OnSetConfig(CfgParam* p) override {
        ConfigControllerBase::OnSetConfig(p);
        sets.push_back({p ? p->name : QString(), p ? p->errorCode : 0});
        if (overlayOnSave && p && p->errorCode > 0) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Save_Success"));
    }
    void OnInitAutoUI(CfgParam*) override { ++initAutoUI; }
};

// Builds a reply in the device's shape: the object's name, then the object under that same name.
// The body must already be valid JSON.
std::string Answer(const std::string& member, const std::string& body) {
    return "{\"Name\":\"" + member + "\",\"" + member + "\":" + body + "}";
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        capidouble::Reset();
        SetTimerHost(&timers);
        ProgressHUD::instance().dismiss();
    }
    // Outstanding deliveries run while the timer host is still set. It is then withdrawn, because
    // it points at a member that ends with this test.
    void TearDown() override {
        XMainLoop::RunPending();
        SetTimerHost(nullptr);
    }
    // Has to be called before the read it answers. A positive param1 means success, a negative one
    // is the error code the screen receives.
    void Answer5128(const std::string& name, const std::string& data, int param1 = 1) {
        capidouble::Script(5128, {.param1 = param1, .str = name, .data = data});
    }
    ManualTimerHost timers;
};

// Both cases get the same reply for "Camera.Param.[2]". Asked for channel 2, the name is reduced
// to the plain one and the record binds. Asked with -1, the name is left alone, so nothing binds
// and the code becomes EE_NO_VALUES although the answer reported 1.
TEST_F(BindingTest, ChannelReadIsRenamedToThePlainName) {
    struct Case {
        int channel;
        int flip;
        bool bound;
        int code;  // a device-wide read answered with channel 2's member brought nothing asked
    } cases[] = {{2, 1, true, 1}, {-1, 0, false, EE_NO_VALUES}};
    for (const Case& c : cases) {
        capidouble::Reset();
        Screen s;
        CameraParam rec;
        s.AddConfig(std::make_shared<CfgParam>("Camera.Param", "127.0.0.1:34567", c.channel, &rec, true, false));
        Answer5128("Camera.Param", Answer("Camera.Param.[2]", "{\"PictureFlip\":\"0x00000001\"}"));
        s.GetConfig("Camera.Param");
        XMainLoop::RunPending();
        auto call = capidouble::Last("TESK_DevGetConfigJson");
        EXPECT_EQ(call.arg(0), std::to_string(s.configAdapter()->receiver()));
        EXPECT_EQ(call.arg(1), "127.0.0.1:34567");
        // The request uses the plain name, and the channel goes out as argument 4. The suffix
        // appears in the reply alone.
        EXPECT_EQ(call.arg(2), "Camera.Param");
        EXPECT_EQ(call.arg(3), "0");
        EXPECT_EQ(call.arg(4), std::to_string(c.channel));
        EXPECT_EQ(call.arg(5), "15000");
        EXPECT_EQ(call.seq, 0);
        EXPECT_EQ(rec.PictureFlip.ToInt(), c.flip) << c.channel;
        EXPECT_EQ(rec.IsBound(), c.bound) << c.channel;
        ASSERT_EQ(s.gets.size(), 1u);
        EXPECT_EQ(s.gets[0].second, c.code);
    }
}

TEST_F(BindingTest, SecondRegistrationOfANameIsIgnored) {
    Screen s;
    CameraParam first, second;
    s.AddConfig(std::make_shared<CfgParam>("Camera.Param", "dev", -1, &first, true, false));
    // Same name with another record. The first registration must win, or the record already bound
    // to the screen would no longer be filled.
    auto dup = std::make_shared<CfgParam>("Camera.Param", "dev", -1, &second, true, false);
    s.AddConfig(dup);
    s.AddConfig(nullptr);
    EXPECT_EQ(s.nGetCfgCount(), 1);
    EXPECT_EQ(s.nSetCfgCount(), 1);
    EXPECT_EQ(s.GetConfigParam("Camera.Param")->cfg, &first);
    Answer5128("Camera.Param", Answer("Camera.Param", "{\"PictureFlip\":\"0x1\"}"));
    s.GetConfig();
    XMainLoop::RunPending();
    // Reading everything sends one request per registered name, so the ignored duplicate and the
    // null cause none.
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
    EXPECT_EQ(first.PictureFlip.ToInt(), 1);
    EXPECT_FALSE(second.IsBound());
    // The rejected parameter is never filled: its kept text stays null.
    EXPECT_TRUE(dup->cfgTmp.isNull());
}

TEST_F(BindingTest, Gb18030AnswerIsDecodedAndParsed) {
    Screen s;
    General rec;
    s.AddConfig(std::make_shared<CfgParam>("General.General", "dev", -1, &rec, true, false));
    // "设备" in GB 18030: not valid UTF-8.
    const std::string gb = "\xC9\xE8\xB1\xB8";
    // The four raw bytes sit inside otherwise plain JSON, so the whole reply has to be decoded
    // before it can be parsed.
    Answer5128("General.General", Answer("General.General", "{\"MachineName\":\"" + gb + "\",\"OverWrite\":\"x\"}"));
    s.GetConfig("General.General");
    XMainLoop::RunPending();
    // The member hands out UTF-8, while the kept text is a QString. Both are checked, since both
    // come from the decoded reply.
    EXPECT_EQ(QString::fromUtf8(rec.MachineName.Value()), QString::fromUtf8("设备"));
    EXPECT_TRUE(s.GetConfigParam("General.General")->cfgTmp.contains(QString::fromUtf8("设备")));
}

TEST_F(BindingTest, FailedReadKeepsTextAndStopsSavingForGood) {
    Screen s;
    CameraParam rec;
    auto p = std::make_shared<CfgParam>("Camera.Param", "dev", -1, &rec, true, false);
    s.AddConfig(p);
    Answer5128("Camera.Param", Answer("Camera.Param", "{\"PictureFlip\":\"0x1\"}"));
    s.GetConfig("Camera.Param");
    XMainLoop::RunPending();
    // Kept to show that the later failure does not replace the last good text.
    const QString good = p->cfgTmp;
    ASSERT_FALSE(good.isNull());
    EXPECT_TRUE(s.canSave());

    Answer5128("Camera.Param", "", -1);
    s.GetConfig("Camera.Param");
    XMainLoop::RunPending();
    ASSERT_EQ(s.gets.size(), 2u);
    EXPECT_EQ(s.gets[1].second, -1);
    EXPECT_EQ(p->cfgTmp, good);
    // One failed read is enough to block saving, even though an earlier one succeeded and its text
    // is still there.
    EXPECT_FALSE(s.canSave());
    // The record of a failed read is not written.
    capidouble::Reset();
    // The refusal is told to the user and nothing is sent, so old values cannot overwrite newer
    // ones on the device.
    s.SetConfig("Camera.Param");
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));

    // A good read afterwards sets the parameter's own code to 1 again but does not lift the block:
    // canSave() stays false for this screen.
    Answer5128("Camera.Param", Answer("Camera.Param", "{\"PictureFlip\":\"0x0\"}"));
    s.GetConfig("Camera.Param");
    XMainLoop::RunPending();
    EXPECT_EQ(p->errorCode, 1);
    EXPECT_FALSE(s.canSave());
}

TEST_F(BindingTest, AnswerWithoutDataRunsNoHookAndUnknownNamesRunWithNone) {
    Screen s;
    CameraParam rec;
    s.AddConfig(std::make_shared<CfgParam>("Camera.Param", "dev", -1, &rec, true, false));
    // Reported as a success but with no data: there is nothing to parse, so OnGetConfig is not
    // called.
    Answer5128("Camera.Param", "");
    s.GetConfig("Camera.Param");
    XMainLoop::RunPending();
    EXPECT_TRUE(s.gets.empty());
    // Answers for a name that was never registered do reach the hooks, with a null parameter.
    // Overrides must therefore check the pointer before using it.
    capidouble::Deliver(s.configAdapter()->receiver(), 5128, 0, {.param1 = 1, .str = "Other.Name", .data = "{}"});
    capidouble::Deliver(s.configAdapter()->receiver(), 5129, 0, {.param1 = 1, .str = "Other.Name"});
    XMainLoop::RunPending();
    ASSERT_EQ(s.gets.size(), 1u);
    EXPECT_TRUE(s.gets[0].first.isNull());
    ASSERT_EQ(s.sets.size(), 1u);
}

TEST_F(BindingTest, WriteNeedsARegistrationAndAText) {
    Screen s;
    CameraParam rec;
    s.AddConfig(std::make_shared<CfgParam>("Camera.Param", "dev", -1, &rec, true, false));
    struct Case {
        const char* name;
    } cases[] = {{"Not.Registered"}, {"Camera.Param"}}; // the second never had a read
    for (const Case& c : cases) {
        // A status is put up first, so the check shows that the error replaces it and the user is
        // not left with "Saving".
        ProgressHUD::instance().showStatus(GUI::GUI_TS("Saving"));
        s.SetConfig(c.name);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.name;
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Json_Parse_F")) << c.name;
    }
    // Neither case sends a write, and the missing text is not fetched by a read behind the
    // caller's back.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 0);
}

TEST_F(BindingTest, ChangedRecordIsWrittenUnchangedCompletesAtOnce) {
    Screen s;
    s.overlayOnSave = true;
    CameraParam rec;
    auto p = std::make_shared<CfgParam>("Camera.Param", "dev", 0, &rec, true, false);
    s.AddConfig(p);
    // Channel 0 is a real channel, so its reply carries the suffix ".[0]" and is renamed like that
    // of channel 2. Only -1 stands for the whole device.
    Answer5128("Camera.Param", Answer("Camera.Param.[0]", "{\"PictureFlip\":\"0x00000000\",\"PictureMirror\":\"0x0\"}"));
    s.GetConfig("Camera.Param");
    XMainLoop::RunPending();

    // Unchanged: nothing goes out, the save completes with success on a later turn (as an
    // answer would) and the overlay ends.
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Saving"));
    s.SetConfig();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    EXPECT_TRUE(s.sets.empty()) << "not inside the call that asked";
    // The completion waits in Qt's event queue, as no answer from the device is involved. Callers
    // can rely on the hook never running inside SetConfig().
    QCoreApplication::processEvents();
    ASSERT_EQ(s.sets.size(), 1u);
    EXPECT_GT(s.sets[0].second, 0);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);

    // Changed through a bound switch: the record's print goes out.
    UISwitch sw;
    auto list = std::make_shared<UJObjectList>();
    // Ties the switch to the member. No transfer is called by hand below: the new state has to be
    // in the record by the time SetConfig() prints it.
    list->append(UJObject::init(&sw, &rec.PictureFlip));
    p->setAutoUJ(list);
    sw.setOn(true);
    // Scripted before the save, so the answer is ready when the write goes out.
    capidouble::Script(5129, {.param1 = 1, .str = "Camera.Param"});
    s.SetConfig("Camera.Param");
    auto call = capidouble::Last("TESK_DevSetConfigJson");
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    const std::string json = call.arg(3);
    // The print is formatted, so white space is taken out before the search. The device sent eight
    // digits, but a written value has no padding: "0x1".
    std::string compact;
    for (char ch : json)
        if (!isspace((unsigned char)ch)) compact += ch;
    EXPECT_NE(compact.find("\"PictureFlip\":\"0x1\""), std::string::npos) << json;
    // The length passed along must be that of the text in bytes, or the receiver would cut it
    // short or read past it.
    EXPECT_EQ(call.arg(4), std::to_string(json.size()));
    EXPECT_EQ(call.arg(5), "0");
    EXPECT_EQ(call.arg(6), "15000");
    XMainLoop::RunPending();
    ASSERT_EQ(s.sets.size(), 2u);
    EXPECT_EQ(s.sets[1].second, 1);
}

TEST_F(BindingTest, WriteWithoutReadWhenNotRead) {
    Screen s;
    CameraParam rec;
    // Filled by hand instead of by a read, so the record is bound and has something to print.
    rec.Parse(Answer("Camera.Param", "{\"PictureFlip\":\"0x0\"}").c_str());
    // The name comes from the record, and mode 2 registers it for writing without reading. The
    // write must then go through although no read ever took place.
    auto p = CfgParam::initWithName("dev", &rec, -1, 2);
    EXPECT_EQ(p->name, "Camera.Param");
    EXPECT_FALSE(p->isGet);
    s.AddConfig(p);
    EXPECT_EQ(s.nGetCfgCount(), 0);
    s.GetConfig();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 0);
    s.SetConfig("Camera.Param");
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(5), "-1");
}

TEST_F(BindingTest, ControlKinds) {
    QLabel label;
    UISwitch sw;
    UICommbox withInts(QRect(0, 0, 100, 30));
    withInts.setIntValues(QList<int>{1, 2});
    UICommbox byText(QRect(0, 0, 100, 30));
    UISlider slider;
    QLineEdit field;
    // A combo box counts as kind 4 once it has integer values and as kind 3 without them, so the
    // values must be set before the kind is determined. Other controls, and null, give 0.
    struct Case {
        QWidget* w;
        int kind;
    } cases[] = {{&label, 1}, {&sw, 2}, {&withInts, 4}, {&byText, 3}, {&slider, 5}, {&field, 0}, {nullptr, 0}};
    for (const Case& c : cases) EXPECT_EQ(UJObject::getUIType(c.w), c.kind);
    // A kind given outright is used as it is: this field would be 0 by detection.
    auto explicitKind = UJObject::init(&field, 2, nullptr, 16);
    EXPECT_EQ(explicitKind->type(), 2);
    EXPECT_EQ(explicitKind->intValueType(), 16);
    // The number type 16 is kept, whereas 10 is stored as 0.
    EXPECT_EQ(UJObject::init(&field, 0, nullptr, 10)->intValueType(), 0);
    EXPECT_EQ(explicitKind->UpdateToUI(), -1); // no member
    CfgParam none;
    // Without a list the transfer reports -1, while an empty list is a success with nothing to do.
    EXPECT_EQ(none.UpdateToUI(), -1);
    none.setAutoUJ(std::make_shared<UJObjectList>());
    EXPECT_EQ(none.UpdateToJson(), 0);
}

TEST_F(BindingTest, TransfersByKind) {
    class Rec : public JObject {
    public:
        Rec() : JObject(nullptr, "R"), Level(this, "Level"), Mode(this, "Mode"), Text(this, "Text"), Hex(this, "Hex") {}
        JIntObj Level;
        JStrObj Mode;
        JStrObj Text;
        JIntHex Hex;
    } rec;
    rec.Parse("{\"R\":{\"Level\":3,\"Mode\":\"Night\",\"Text\":\"cam\",\"Hex\":\"0x5\"}}");
    UISlider slider;
    // The range is set before the transfers so that 3, and later 7.9, lie inside it.
    slider.setMaximumValue(100);
    UICommbox byText(QRect(0, 0, 100, 30));
    // The shown texts and the values are parallel lists: the index chosen in one picks the entry
    // of the other.
    byText.setShowArray({"Day", "Night"});
    byText.setStrvalues(QStringList{"Day", "Night"});
    UICommbox byInt(QRect(0, 0, 100, 30));
    byInt.setShowArray({"one", "two"});
    byInt.setIntValues(QList<int>{1, 2});
    QLabel label;
    auto s = UJObject::init(&slider, &rec.Level);
    auto t = UJObject::init(&byText, &rec.Mode);
    auto i = UJObject::init(&byInt, &rec.Hex);
    auto l = UJObject::init(&label, &rec.Text);
    for (auto* u : {s.get(), t.get(), i.get(), l.get()}) EXPECT_EQ(u->UpdateToUI(), 0);
    EXPECT_DOUBLE_EQ(slider.value(), 3.0);
    EXPECT_EQ(byText.nSelectedIndex(), 1);
    EXPECT_EQ(byInt.nSelectedIndex(), 0); // 5 is not among the values: the first entry
    EXPECT_EQ(byInt.textField()->text(), "one");
    EXPECT_EQ(label.text(), "cam");

    // The slider's value is cut, not rounded, on its way into an integer member: 7.9 becomes 7.
    slider.setValue(7.9);
    byText.Select(0);
    // Entry 1 has the value 2, which the hexadecimal member stores as the text "0x2".
    byInt.Select(1);
    label.setText("porch");
    for (auto* u : {s.get(), t.get(), i.get(), l.get()}) EXPECT_EQ(u->UpdateToJson(), 0);
    EXPECT_EQ(rec.Level.Value(), 7);
    EXPECT_STREQ(rec.Mode.Value(), "Day");
    // The base class's Value() is named so that the stored text is compared and not the number.
    EXPECT_STREQ(rec.Hex.JStrObj::Value(), "0x2");
    EXPECT_STREQ(rec.Text.Value(), "porch");
    // Runs what the controls may have pending on the timers while they still exist.
    timers.advance(100);
}

TEST_F(BindingTest, ReadLogsNoConfigurationText) {
    // Static because the message handler is a plain function pointer and its lambda cannot capture
    // a local. It is cleared as it outlives a single run of the test.
    static QStringList lines;
    lines.clear();
    // Debug output of this category is switched on, since the check is about what would be logged
    // at the most talkative setting.
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.config.binding.debug=true"));
    auto old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines << m; });
    Screen s;
    Secrets rec;
    s.AddConfig(std::make_shared<CfgParam>("NetWork.Wifi", "dev", -1, &rec, true, false));
    Answer5128("NetWork.Wifi", Answer("NetWork.Wifi", "{\"Keys\":\"k3y-s3cr3t\",\"PassWord\":\"hunter2\"}"));
    s.GetConfig("NetWork.Wifi");
    XMainLoop::RunPending();
    // The former handler comes back before the checks, so that their own output is not collected
    // into the list being checked.
    qInstallMessageHandler(old);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_STREQ(rec.PassWord.Value(), "hunter2");
    // Without this the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains("hunter2")) << l.toStdString();
        EXPECT_FALSE(l.contains("k3y")) << l.toStdString();
    }
    EXPECT_TRUE(lines.join('\n').contains("NetWork.Wifi"));
}

TEST(DeviceConfigTest, TakesTheRecordsName) {
    CameraParam rec;
    // Mode 1 is the counterpart of mode 2 above: it marks the record for reading and not for
    // writing.
    DeviceConfig d = DeviceConfig::initWith("dev", 3, 1, &rec);
    EXPECT_EQ(d.name, "Camera.Param");
    EXPECT_EQ(d.channel, 3);
    EXPECT_TRUE(d.isGet);
    EXPECT_FALSE(d.isSet);
    // A default-made object has fixed starting values, and the device name is compared exactly as
    // the code spells it.
    EXPECT_EQ(DeviceConfig().devId, "Unknow");
    EXPECT_EQ(DeviceConfig().nBinary, 1024);
}

} // namespace
