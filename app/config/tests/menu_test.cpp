// The device configuration menu on the recording double: entries and how the device's
// answers change them, the gates, and what each entry opens (by key, through the registry for
// other areas' screens).
#include <QFile>
#include <QLabel>
#include "ScreenFixture.h"
#include "about/AboutSettingViewController.h"
#include "alarm/AlarmViewController.h"
#include "entry/ConfigScreens.h"
#include "image/ImageSettingViewController.h"
#include "menu/ConfigPlaceholderViewController.h"
#include "menu/MenuViewController.h"
#include "network/NetworkSettingViewController.h"
#include "record/RecordSettingViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/ScreenRegistry.h"
#include "shell/TableView.h"
#include "testing/ScreenshotCompare.h"

namespace {

// The device the menu is opened for. The tests look for this same string in the screens opened
// from it, in the download fields and in the playback list, so one value shows that the device is
// handed on unchanged.
const char* kDev = "ABCDEF0123456789";

// The tests share one pattern: script or deliver the device's answers, open the menu on the
// fixture's navigation stack, pump the events, then look at the entries, the overlay and the top
// of the stack.
class MenuTest : public ConfigScreenFixture {
protected:
    // The registry is reached through static calls, so a factory left in it would outlast its
    // test. The factories here capture locals of the test body by reference (made, downloadFields)
    // and must be gone before anything else could call them. The base's own clean-up runs last.
    void TearDown() override {
        for (ScreenId id : {ScreenId::DownLoadViewController, ScreenId::PlayBackViewController,
                            ScreenId::StorageSettingViewController, ScreenId::PeripheralsManagementViewController})
            ScreenRegistry::registerScreen(id, nullptr);
        ConfigScreenFixture::TearDown();
    }
    // Answers: SystemInfo, SystemFunction (the menu's), SystemFunction (the capability read's).
    MenuViewController* open(int channel, int videoIn, const std::string& fn433 = "false", bool analyze = false,
                             bool fish = false) {
        // Answers are scripted before the menu opens, because opening it is what sends the reads.
        // The param1 of 1 marks an answer as a success; the failing answers in these tests carry a
        // negative one.
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo",
                                  .data = Reply("SystemInfo", "{\"VideoInChannel\":" + std::to_string(videoIn) + "}")});
        // The value of fn433 goes into the JSON as it stands, without added quotes. A caller can
        // therefore choose the JSON type as well: true is a boolean, 1 a number, and "0x1" passed
        // with its own quotes a string.
        const std::string fn = Reply("SystemFunction", "{\"AlarmFunction\":{\"Consumer433Alarm\":" + fn433 +
                                                           ",\"NewVideoAnalyze\":" + (analyze ? "true" : "false") + "}}");
        capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction", .data = fn});
        // The same answer is scripted twice because two separate reads ask for "SystemFunction".
        // With only one, the second read would be left without its answer.
        capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction", .data = fn});
        auto* vc = ConfigScreens::openDeviceMenu(nav.currentWidget(), kDev, channel, 4, fish);
        pump();
        pump();
        return vc;
    }
    QStringList keys(MenuViewController* vc) { return vc->entryKeys(); }
};

// Configure_Encoding and Video_Analyze are not in this list: they join only when the device's
// answers call for them. Positions here are the base for the row numbers in later tests, for
// example Configure_Alarm at 3 and Remote_View at 7.
const QStringList kInitial{"network_set",     "networkWifi_set",        "Configure_Video", "Configure_Alarm",
                           "Configure_Image", "Configure_Memory",       "Peripherals_Management",
                           "Remote_View",     "Change_DEVPassword",     "Download",        "About_Quorvi"};

TEST_F(MenuTest, InitialEntriesAndReads) {
    // No answers yet: the eleven entries in order.
    auto* vc = ConfigScreens::openDeviceMenu(nav.currentWidget(), kDev, 0, 4, false);
    // Nothing was scripted, so this turn only sends the reads. They stay open, which is why the
    // overlay checked below still shows the loading text.
    pump();
    EXPECT_EQ(keys(vc), kInitial);
    EXPECT_EQ(vc->tableView()->numberOfRows(), 11);
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].arg(2), "SystemInfo");
    EXPECT_EQ(reads[1].arg(2), "SystemFunction");
    EXPECT_EQ(reads[2].arg(2), "SystemFunction"); // the capability read
    // Only the menu's own two reads are checked for these arguments; the loop stops before the
    // capability read, whose arguments beyond the name are left open.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reads[i].arg(4), "-1");
        EXPECT_EQ(reads[i].arg(5), "15000");
    }
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Loading_Cfg2"));
    // The cell carries the entry's key as a property beside the translated label. The key does not
    // change with the language, the label does.
    TableViewCell* c = vc->tableView()->cellForRow(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->property("entryKey").toString(), "network_set");
    EXPECT_EQ(c->findChild<QLabel*>("textLabel")->text(), GUI::GUI_TS("network_set"));
}

// Two independent conditions add entries to the eleven. Encoding comes first in the list when the
// channel, counted from 0, is below the device's VideoInChannel; analysis comes when
// NewVideoAnalyze is true.
TEST_F(MenuTest, EncodingAndAnalysisEntries) {
    // Traced for the last case: channel 0 is below 4, so encoding takes row 0 and moves the rest
    // down by one. Configure_Alarm goes from 3 to 4, analysis is put in at 4, and 11 + 1 + 1 gives
    // 13 rows. Channel 4 with 4 inputs is the first one past the limit and gets no encoding entry.
    struct Case {
        int channel;
        int videoIn;
        bool analyze;
        int encodeAt;   // -1: absent
        int analyzeAt;  // -1: absent
        int rows;
    } cases[] = {
        {0, 4, false, 0, -1, 12},
        {4, 4, false, -1, -1, 11},
        {4, 4, true, -1, 3, 12},
        {0, 4, true, 0, 4, 13},
    };
    for (const Case& k : cases) {
        capidouble::Reset();
        auto* vc = open(k.channel, k.videoIn, "false", k.analyze);
        EXPECT_EQ(keys(vc).indexOf("Configure_Encoding"), k.encodeAt) << k.channel << k.analyze;
        EXPECT_EQ(keys(vc).indexOf("Video_Analyze"), k.analyzeAt) << k.channel << k.analyze;
        EXPECT_EQ(vc->tableView()->numberOfRows(), k.rows);
        if (k.analyzeAt >= 0) {
            // The analysis entry stands directly before the alarm entry, whether or not encoding
            // has moved both down.
            EXPECT_EQ(keys(vc)[k.analyzeAt + 1], "Configure_Alarm");
        }
        EXPECT_FALSE(ProgressHUD::instance().isShown());
        // A second capability answer lists nothing twice.
        vc->CapabilityControlGetResult();
        EXPECT_EQ(keys(vc).count("Video_Analyze"), k.analyze ? 1 : 0);
        // The menu is closed so that the next case opens its own from the root screen and not on
        // top of this one.
        nav.dismiss(vc);
    }
}

// The gate takes more than one JSON form of the flag, but not every number other than zero: 1 and
// "0x1" open the screen, while 2 is refused just like 0, false and null. A change to how the flag
// is parsed has to keep that difference.
TEST_F(MenuTest, WirelessGate) {
    struct Case {
        const char* value;
        bool opens;
    } cases[] = {{"true", true}, {"1", true}, {"\"0x1\"", true}, {"0", false}, {"false", false},
                 {"\"0x0\"", false}, {"2", false}, {"null", false}};
    int made = 0;
    // A plain widget stands in for the other area's screen. The counter tells whether the menu
    // asked the registry for it, without depending on what the real screen does.
    ScreenRegistry::registerScreen(ScreenId::PeripheralsManagementViewController, [&made] {
        ++made;
        return new QWidget();
    });
    for (const Case& c : cases) {
        capidouble::Reset();
        ProgressHUD::instance().dismiss();
        auto* vc = open(0, 1, c.value);
        // The counter runs on through all cases, so each one compares with the value just before
        // its own tap.
        const int before = made;
        vc->openEntry("Peripherals_Management");
        EXPECT_EQ(made - before, c.opens ? 1 : 0) << c.value;
        if (!c.opens) {
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Wireless")) << c.value;
            // The refusal is a passing message: it has to be gone by the time the fixture's clock
            // has moved on 1000 ms, without any tap.
            timers.advance(1000);
            EXPECT_FALSE(ProgressHUD::instance().isShown());
        }
        while (nav.depth() > 1) nav.pop();
    }
}

// Tapped before the device's functions are read, the peripherals and the alarm settings wait
// for them and then open (or say the device has none); a read that fails says it failed. The
// device is never said to have no wireless peripherals when nothing was read.
TEST_F(MenuTest, WirelessEntriesWaitForTheFunctionsRead) {
    int made = 0;
    ScreenRegistry::registerScreen(ScreenId::PeripheralsManagementViewController, [&made] {
        ++made;
        return new QWidget();
    });
    // Each row is one tap made too early and the answer that follows it. The peripherals have
    // three outcomes: supported, not supported, and read failed. The alarm settings are tried only
    // with a supported device and with a failed read.
    const struct {
        const char* entry;
        int param1;      // the answer to "SystemFunction"
        const char* fn;  // its Consumer433Alarm
        bool opens;
        const char* words;  // what the overlay says after the answer (null: nothing)
    } cases[] = {
        {"Peripherals_Management", 1, "1", true, nullptr},
        {"Peripherals_Management", 1, "0", false, "No_Support_Wireless"},
        {"Peripherals_Management", -10005, "1", false, "Get_cfg_failed"},
        {"Configure_Alarm", 1, "1", true, nullptr},
        {"Configure_Alarm", -10005, "1", false, "Get_cfg_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " " << c.param1 << " " << c.fn);
        capidouble::Reset();
        ProgressHUD::instance().dismiss();
        made = 0;
        auto* vc = ConfigScreens::openDeviceMenu(nav.currentWidget(), kDev, 0, 4, false);
        // With nothing scripted the functions read is still open when the entry is tapped, which
        // is the state this test needs.
        pump();
        vc->openEntry(c.entry);
        pump();
        EXPECT_EQ(nav.top(), vc);
        EXPECT_EQ(made, 0);
        EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Wireless"));
        // The tap neither opens a screen nor gives a refusal; the loading text stays up until the
        // answer decides.
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Loading_Cfg2"));
        // The answers are delivered by hand to the menu's receiver, SystemInfo first. The waiting
        // entry depends on the SystemFunction answer that follows; a failed one carries no data.
        capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0,
                            {.param1 = 1, .str = "SystemInfo", .data = Reply("SystemInfo", "{\"VideoInChannel\":4}")});
        capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0,
                            {.param1 = c.param1, .str = "SystemFunction",
                             .data = c.param1 < 0 ? std::string() : Reply("SystemFunction", std::string("{\"AlarmFunction\":{\"Consumer433Alarm\":") + c.fn + "}}")});
        pump();
        const bool opened = std::string(c.entry) == "Peripherals_Management" ? made == 1 : qobject_cast<AlarmViewController*>(nav.top()) != nullptr;
        EXPECT_EQ(opened, c.opens);
        if (c.words) EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(c.words));
        while (nav.depth() > 1) nav.pop();
    }
}

TEST_F(MenuTest, EntriesOpenTheirScreens) {
    QVariantMap downloadFields;
    ScreenRegistry::registerScreenWithFields(ScreenId::DownLoadViewController, [&](const QVariantMap& f) -> QWidget* {
        downloadFields = f;
        auto* w = new QWidget();
        w->setObjectName("download");
        return w;
    });
    // The arguments are chosen so that every entry in the table can open: channel 2 is below the 4
    // video inputs, which brings the encoding entry, and the wireless flag is set. The device is a
    // fisheye one for the check at the end.
    auto* vc = open(2, 4, "1", false, true);
    struct Case {
        const char* key;
        const char* opened; // class or object name on top
    } cases[] = {
        {"network_set", "NetworkSettingViewController"},   {"Configure_Video", "RecordSettingViewController"},
        {"Configure_Alarm", "AlarmViewController"},         {"About_Quorvi", "AboutSettingViewController"},
        {"Configure_Memory", "ConfigPlaceholderViewController"}, {"Change_DEVPassword", "ConfigPlaceholderViewController"},
        {"networkWifi_set", "ConfigPlaceholderViewController"},   {"Configure_Encoding", "ConfigPlaceholderViewController"},
        {"Download", "download"},
    };
    for (const Case& c : cases) {
        vc->openEntry(c.key);
        // This has to be fatal. If an entry opened nothing, the menu would still be on top, the
        // dismiss at the end of the loop would close it, and the next round would go on using it.
        ASSERT_NE(nav.top(), vc) << c.key;
        EXPECT_EQ(nav.top()->objectName(), c.opened) << c.key;
        // Four entries share the placeholder class, so the class name alone does not show which
        // one was opened. The key it was given does.
        if (auto* p = qobject_cast<ConfigPlaceholderViewController*>(nav.top())) {
            EXPECT_EQ(p->entryKey(), c.key);
        }
        if (auto* a = qobject_cast<AlarmViewController*>(nav.top())) {
            EXPECT_EQ(a->channelNum(), 2);
            EXPECT_EQ(a->totalCNum(), 4);
            // This comes from the "1" in the scripted functions answer, so it shows that the menu
            // hands on what it read from the device.
            EXPECT_TRUE(a->support433Alarm());
        }
        if (auto* r = qobject_cast<RecordSettingViewController*>(nav.top())) {
            EXPECT_EQ(r->myDevID(), kDev);
        }
        if (auto* n = qobject_cast<NetworkSettingViewController*>(nav.top())) {
            EXPECT_EQ(n->devID(), kDev);
            EXPECT_EQ(n->channelNum(), 2) << "the network screen gets the menu's channel";
        }
        if (auto* a = qobject_cast<AboutSettingViewController*>(nav.top())) {
            EXPECT_EQ(a->devSerialNum(), kDev);
        }
        nav.dismiss(nav.top());
        ProgressHUD::instance().dismiss();
    }
    EXPECT_EQ(downloadFields.value("deviceMac").toString(), kDev);
    EXPECT_EQ(downloadFields.value("channelNum").toInt(), 2);
    EXPECT_TRUE(downloadFields.value("isFish").toBool());

    // A fisheye device: no image settings.
    vc->openEntry("Configure_Image");
    // The refused entry leaves the menu on top and puts its reason on the overlay.
    EXPECT_EQ(nav.top(), vc);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Fish"));
}

TEST_F(MenuTest, RemoteViewFillsThePlaybackList) {
    int made = 0;
    ScreenRegistry::registerScreen(ScreenId::PlayBackViewController, [&made] {
        ++made;
        auto* w = new QWidget();
        w->setObjectName("playback");
        return w;
    });
    auto* vc = open(3, 4);
    // The row is looked up and not written as a number, because the answers move it: channel 3 is
    // below 4, so encoding is put in front and Remote_View stands at 8 instead of 7.
    vc->tableView()->tapRow(keys(vc).indexOf("Remote_View"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(nav.top()->objectName(), "playback");
    // The playback screen gets its channel through this shared object and not through fields of
    // the registry: the menu leaves one entry with the device and the channel in it, and sets the
    // play mode to 1.
    DevPlayInfo* info = DevPlayInfo::getInstance();
    EXPECT_EQ(info->PlayMode(), 1);
    ASSERT_EQ(info->getPlayCount(), 1);
    EXPECT_EQ(info->getDeviceSN(0), kDev);
    EXPECT_EQ(info->getChannelNum(0), 3);
    // The object is shared by the whole process, so the mode is put back for the tests that
    // follow.
    info->setPlayMode(0);
}

// Three bad answers, two results. Text that is not JSON and a success without data are reported,
// but the menu stays; a negative result on the functions read is reported and also closes it.
TEST_F(MenuTest, FailedAndUnreadableAnswers) {
    capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = "not json"});
    auto* vc = ConfigScreens::openDeviceMenu(nav.currentWidget(), kDev, 0, 1, false);
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("EE_DVR_OPT_CONFIG_PARSE_ERROR"));
    EXPECT_TRUE(onStack(vc));
    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, {.param1 = 1, .str = "SystemFunction"});
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    EXPECT_TRUE(onStack(vc));
    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, {.param1 = -10005, .str = "SystemFunction"});
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    EXPECT_FALSE(onStack(vc));
}

TEST_F(MenuTest, EqualTextsStillOpenTheirOwnScreens) {
    // A text table in which both network entries read the same.
    const QString file = dir.path() + "/same.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("network_set=Network\nnetworkWifi_set=Network\nMenu=Menu\nMain_Menu=Main menu\n");
    f.close();
    // This replaces the text table for the whole process, not just for this menu. The file is
    // closed first so that its contents are on disk when the table is loaded.
    TESK_InitLanguage(file.toUtf8().constData());
    // Channel 1 with 1 video input is past the limit, so no encoding entry is put in front and the
    // two network entries stay at rows 0 and 1, where the taps below expect them.
    auto* vc = open(1, 1);
    // The bar's title is the text of "Menu" (the side menu's heading is "Main_Menu").
    auto* title = vc->findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Menu");
    ASSERT_EQ(vc->entryTexts()[0], vc->entryTexts()[1]);
    vc->tableView()->tapRow(1);
    EXPECT_EQ(nav.top()->objectName(), "ConfigPlaceholderViewController"); // the Wi-Fi entry
    nav.dismiss(nav.top());
    vc->tableView()->tapRow(0);
    EXPECT_EQ(nav.top()->objectName(), "NetworkSettingViewController");
    // The English table is loaded again because later tests in the same process compare with its
    // texts.
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
}

TEST_F(MenuTest, Screenshot) {
    // The English table with fixed texts for the entries other screens bring, so the picture
    // does not change when their texts arrive.
    QFile en(LanguageTableFile(QStringLiteral("en")));
    ASSERT_TRUE(en.open(QIODevice::ReadOnly));
    QByteArray table;
    const QList<QByteArray> fixed{"Configure_Encoding", "networkWifi_set", "Configure_Memory", "Change_DEVPassword"};
    // The part before the equals sign is the key. Lines with one of the four fixed keys are
    // dropped and replaced below, so each of them is in the table once, whatever the real file
    // says.
    for (const QByteArray& line : en.readAll().split('\n'))
        if (!fixed.contains(line.split('=').value(0))) table += line + '\n';
    table += "Configure_Encoding=Encoding\nnetworkWifi_set=Wi-Fi\nConfigure_Memory=Storage\nChange_DEVPassword=Password\n";
    const QString file = dir.path() + "/menu_en.txt";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(table);
    out.close();
    TESK_InitLanguage(file.toUtf8().constData());
    auto* vc = open(0, 4, "true", true);
    // The eleven entries plus encoding and analysis. A wrong row count is reported here on its
    // own, before it turns up as a difference in the picture.
    EXPECT_EQ(vc->tableView()->numberOfRows(), 13);
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/device_menu.png")));
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
}

} // namespace
