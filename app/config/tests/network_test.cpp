// The network settings screen and the network address model on the recording double: the
// three reads, the rows, the format check, what Save writes, and how the save ends.
#include <QJsonArray>
#include <QLineEdit>
#include <QAction>
#include "shell/ActionSheet.h"
#include <QTest>
#include <map>
#include "ScreenFixture.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "network/NetWorkObject.h"
#include "network/NetworkSettingViewController.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/TableView.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "192.168.1.50";

const std::string kDNS = "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}";
// Two entries, so that a save can show that it switches the first and leaves the second as it was.
const std::string kDHCP = "[{\"Enable\":false,\"Interface\":\"eth0\"},{\"Enable\":false,\"Interface\":\"wlan0\"}]";
// The record mixes things a save must not lose or alter: hex in both cases, an escaped ampersand
// in the host name, and fields that have no row on the screen, such as HttpPort and Extra.
const std::string kCommon =
    "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"HostName\":\"cam&amp;1\",\"HttpPort\":80,"
    "\"MAC\":\"00:12:34:56:78:9a\",\"Submask\":\"0x00FFFFFF\",\"TCPPort\":34567,\"UseHSDownLoad\":false,\"Extra\":7}";

class NetworkTest : public ConfigScreenFixture {
protected:
    // Without scripted answers the three reads stay open after this, which the first test uses to
    // look at the screen before any answer.
    NetworkSettingViewController* open() {
        auto* vc = ConfigScreens::openNetworkSettings(nav.currentWidget(), kDev);
        pump();
        return vc;
    }
    NetworkSettingViewController* openAllRead() {
        answerReads({{"NetWork.NetDNS", {1, kDNS}}, {"NetWork.NetDHCP", {1, kDHCP}}, {"NetWork.NetCommon", {1, kCommon}}});
        return open();
    }
    // Gives the text field of a row, or null when the row has no cell. Row 0 is the switch row;
    // its field exists but is hidden.
    static QLineEdit* field(NetworkSettingViewController* vc, int row) {
        NetworkSettingTableViewCell* c = vc->getCurrenCellWith(row);
        return c ? c->detailTF() : nullptr;
    }
    // Finds the first write of one configuration by its name. When there was none it returns an
    // empty call, so a test can check that nothing was sent by looking for an empty name or
    // argument.
    static capidouble::Call write(const std::string& name) {
        for (auto& c : capidouble::CallsNamed("TESK_DevSetConfigJson"))
            if (c.arg(2) == name) return c;
        return {};
    }
};

// Follows the screen from its three open reads to the filled rows. The configurations are asked
// for in a fixed order, but the answers may come in another.
TEST_F(NetworkTest, ReadsThreeConfigurationsAndShowsThem) {
    auto* vc = open();
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 3u);
    const char* order[] = {"NetWork.NetDNS", "NetWork.NetDHCP", "NetWork.NetCommon"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[i].arg(0), std::to_string(vc->configAdapter()->receiver()));
        EXPECT_EQ(reads[i].arg(1), kDev);
        EXPECT_EQ(reads[i].arg(2), order[i]);
        EXPECT_EQ(reads[i].arg(3), "1024");
        EXPECT_EQ(reads[i].arg(4), "-1");
        EXPECT_EQ(reads[i].arg(5), "0");
    }
    EXPECT_EQ(vc->infoTableView()->numberOfRows(), 6);
    // One entry for each read still open. The map is empty again once all three answers are in.
    EXPECT_EQ(vc->cfgDic().size(), 3);
    // Until the DHCP answer the switch shows no setting; address rows are empty.
    EXPECT_FALSE(vc->autoGetSwitch()->showsValue());
    EXPECT_EQ(field(vc, 1)->text(), "");
    EXPECT_TRUE(field(vc, 0)->isHidden());

    const int me = vc->configAdapter()->receiver();
    // Delivered in the reverse of the order in which they were asked for, so each answer has to be
    // matched by its name and not by its turn.
    capidouble::Deliver(me, 5128, 0, {.param1 = 1, .str = "NetWork.NetCommon", .data = Reply("NetWork.NetCommon", kCommon)});
    capidouble::Deliver(me, 5128, 0, {.param1 = 1, .str = "NetWork.NetDHCP", .data = Reply("NetWork.NetDHCP", kDHCP)});
    capidouble::Deliver(me, 5128, 0, {.param1 = 1, .str = "NetWork.NetDNS", .data = Reply("NetWork.NetDNS", kDNS)});
    pump();
    EXPECT_TRUE(vc->cfgDic().isEmpty());
    // Row 0 has no text to compare, since it holds the switch. The others are the hex values
    // turned into dotted form: 0x0a01a8c0 read from the right is c0, a8, 01, 0a, that is 192, 168,
    // 1 and 10.
    const char* shown[] = {nullptr, "192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"};
    const char* keys[] = {"auto_get", "IP_Address", "subMask", "GateWay", "DNS", "SpareAddress"};
    for (int row = 0; row < 6; ++row) {
        NetworkSettingTableViewCell* c = vc->getCurrenCellWith(row);
        ASSERT_TRUE(c);
        // Labels end in a colon, as on every form.
        EXPECT_EQ(c->titleLab()->text(), GUI::GUI_TS(keys[row]) + u':') << row;
        if (shown[row]) {
            EXPECT_EQ(c->detailTF()->text(), shown[row]) << row;
        }
    }
    EXPECT_FALSE(vc->autoGetSwitch()->isOn());
    EXPECT_TRUE(vc->autoGetSwitch()->showsValue());
    EXPECT_EQ(vc->titleDic().value("auto_get"), "false");
    EXPECT_EQ(vc->titleDic().value("IP_Address"), "0x0a01a8c0"); // the device's text
    // The escaped ampersand is decoded while reading. A later comparison with the device's record
    // has to allow for that, or the name would count as a change.
    EXPECT_STREQ(vc->netCommon().HostName.Value(), "cam&1");
    // A row takes input once it is selected.
    EXPECT_TRUE(field(vc, 2)->testAttribute(Qt::WA_TransparentForMouseEvents));
    vc->infoTableView()->tapRow(2);
    EXPECT_FALSE(field(vc, 2)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// An address the device's answer did not carry shows an empty row, as before its answer.
TEST_F(NetworkTest, AnAddressTheAnswerLacksShowsEmpty) {
    // GateWay is left out here and SpareAddress in the DNS answer, which are rows 3 and 5. The
    // fields that did come are still shown, so a partial answer does not empty the whole form.
    const std::string common = "{\"HostIP\":\"0x0a01a8c0\",\"Submask\":\"0x00FFFFFF\",\"TCPPort\":34567}";
    answerReads({{"NetWork.NetDNS", {1, "{\"Address\":\"0x08080808\"}"}}, {"NetWork.NetDHCP", {1, kDHCP}}, {"NetWork.NetCommon", {1, common}}});
    auto* vc = open();
    EXPECT_EQ(field(vc, 1)->text(), "192.168.1.10");
    for (int row : {3, 5}) {
        EXPECT_EQ(field(vc, row)->text(), "") << row;
        EXPECT_EQ(field(vc, row)->placeholderText(), "") << row;
    }
}

TEST_F(NetworkTest, SaveWritesWhatChangedAndClosesHalfASecondLater) {
    answerWrites({{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}});
    auto* vc = openAllRead();
    // Rows 1 and 3 belong to the same record, so the two edits lead to one write of
    // NetWork.NetCommon. The switch adds the write of NetWork.NetDHCP.
    field(vc, 1)->setText("10.0.0.1");
    field(vc, 3)->setText("10.0.0.254");
    QTest::mouseClick(vc->autoGetSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vc->autoGetSwitch()->isOn());
    QTest::mouseClick(vc->saveButton(), Qt::LeftButton);

    // The DNS servers did not change: not sent, taken as they are.
    auto writes = capidouble::CallsNamed("TESK_DevSetConfigJson");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].arg(2), "NetWork.NetDHCP");
    EXPECT_EQ(writes[1].arg(2), "NetWork.NetCommon");
    for (auto& w : writes) {
        EXPECT_EQ(w.arg(5), "-1");
        EXPECT_EQ(w.arg(6), "0");
    }
    QJsonObject common = Sent(writes[1]).object();
    EXPECT_EQ(common.value("HostIP").toString(), "0x0100000A");
    // The last part goes into the highest byte: 10, 0, 0, 254 is 0A, 00, 00, FE, and written from
    // the right that gives 0xFE00000A.
    EXPECT_EQ(common.value("GateWay").toString(), "0xFE00000A");
    EXPECT_EQ(common.value("Submask").toString(), "0x00FFFFFF");
    // The record is sent whole, so fields without a row have to come back with the values that
    // were read, even one like Extra that this form has no use for.
    EXPECT_EQ(common.value("HttpPort").toInt(), 80);
    EXPECT_EQ(common.value("Extra").toInt(), 7);
    EXPECT_EQ(common.value("HostName").toString(), "cam&1");
    QJsonArray dhcp = Sent(writes[0]).array();
    ASSERT_EQ(dhcp.size(), 2);
    // The switch goes into the first entry only. The second keeps its Enable value and its
    // interface, and the list keeps its length.
    EXPECT_TRUE(dhcp[0].toObject().value("Enable").toBool());
    EXPECT_FALSE(dhcp[1].toObject().value("Enable").toBool());
    EXPECT_EQ(dhcp[1].toObject().value("Interface").toString(), "wlan0");

    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    // The two steps pin the delay from both sides: at 499 ms the screen is still there, at 500 ms
    // it is gone and the overlay with it.
    timers.advance(499);
    EXPECT_TRUE(onStack(vc));
    timers.advance(1);
    EXPECT_FALSE(onStack(vc));
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

// A save that changes nothing sends nothing (the device's own text, "cam&amp;1" read as
// "cam&1", is no change either) and ends as saved; an address changed goes in upper case, the
// others of its record as the device wrote them.
TEST_F(NetworkTest, UnchangedAddressesAreNotSent) {
    answerWrites({{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}});
    auto* vc = openAllRead();
    vc->saveConfig();
    // Nothing is sent, yet the save still ends as a success after the next turn, so the user sees
    // the same result as with a real write.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    timers.advance(500);
    EXPECT_FALSE(onStack(vc));

    vc = openAllRead();
    field(vc, 3)->setText("192.168.1.254");
    vc->saveConfig();
    // The first save sent nothing, so the running count of 1 belongs to this save alone. Only the
    // record with the gateway goes out.
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    const QJsonObject common = Sent(write("NetWork.NetCommon")).object();
    EXPECT_EQ(common.value("GateWay").toString(), "0xFE01A8C0");
    // The lower-case hex stays as it was read. Only the edited address is formed anew, in upper
    // case.
    EXPECT_EQ(common.value("HostIP").toString(), "0x0a01a8c0");
    EXPECT_EQ(common.value("HostName").toString(), "cam&1");
}

// An address needs exactly four parts, each a plain number from 0 to 255. The cases break this one
// way at a time: too few or too many parts, an empty part, letters, a sign, a space at the end,
// too many digits, and 256 and 300 as values out of range.
TEST_F(NetworkTest, RowsThatAreNotAddressesStopTheSave) {
    struct Case {
        int row;
        const char* text;
        const char* key;
    } cases[] = {{1, "1.2.3", "IP_Address"},  {1, "1.2.3.4.5", "IP_Address"}, {1, "300.1.1.1", "IP_Address"},
                 {1, "1..2.3", "IP_Address"}, {1, "", "IP_Address"},          {2, "a.b.c.d", "subMask"},
                 {3, "1.2.3.-4", "GateWay"},  {4, "1.2.3.4 ", "DNS"},         {5, "0001.2.3.4", "SpareAddress"},
                 {5, "1.2.3.256", "SpareAddress"}};
    auto* vc = openAllRead();
    for (const Case& c : cases) {
        ProgressHUD::instance().dismiss();
        // The other rows get a valid address, so the row under test is the only one that can stop
        // the save. Those values differ from what was read, so a save that got through would show
        // up as a write.
        for (int row = 1; row < 6; ++row) field(vc, row)->setText(row == c.row ? c.text : "10.0.0.1");
        vc->saveConfig();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << c.text;
        // The row number doubles as the error code, which ties the message to the row that caused
        // it.
        EXPECT_EQ(vc->errorInfo(), c.row) << c.text;
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), QString(c.key) + GUI::GUI_TS("format_recorrect")) << c.text;
    }
    // The first bad row is the one reported.
    field(vc, 2)->setText("1");
    field(vc, 4)->setText("1");
    vc->saveConfig();
    EXPECT_EQ(vc->errorInfo(), 2);
    EXPECT_TRUE(onStack(vc));
}

TEST_F(NetworkTest, DhcpSwitchOnlyTouchesTheFirstEntry) {
    answerReads({{"NetWork.NetDNS", {1, kDNS}}, {"NetWork.NetDHCP", {1, "[]"}}, {"NetWork.NetCommon", {1, kCommon}}});
    auto* vc = open();
    EXPECT_FALSE(vc->autoGetSwitch()->showsValue()); // no entry: no setting to show
    // Sets the switch by hand although the device gave no setting for it, so the save runs with a
    // switch value that has no entry to go into.
    vc->autoGetSwitch()->setOn(false);
    vc->saveConfig();
    // No entry to change: the list is not written (nor made up).
    EXPECT_EQ(write("NetWork.NetDHCP").arg(2), "");
}

TEST_F(NetworkTest, AnyFailedWriteReportsFailureAndTheScreenStays) {
    // The middle one of the three writes is refused while those on either side succeed, so the
    // result must not depend on the last answer alone.
    answerWrites({{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", -11406}, {"NetWork.NetCommon", 1}});
    auto* vc = openAllRead();
    // A change in each of the three.
    field(vc, 1)->setText("10.0.0.1");
    field(vc, 4)->setText("1.1.1.1");
    QTest::mouseClick(vc->autoGetSwitch(), Qt::LeftButton);
    vc->saveConfig();
    EXPECT_TRUE(vc->isSaving());
    // Called while the first save is still waiting for its answers. It must not send the three
    // records a second time, hence the count of 3 and not 6.
    vc->saveConfig(); // one save at a time
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 3);
    pump();
    EXPECT_FALSE(vc->isSaving());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    // Ten times the delay after which a good save closes the screen; a failed one must not have
    // started that timer.
    timers.advance(5000);
    EXPECT_TRUE(onStack(vc));
    // A later save sends again the one the device did not take; the two it took are no change.
    answerWrites({{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}});
    vc->saveConfig();
    // The three writes of the first save plus one. The records the device accepted now count as
    // its current state, so they no longer differ from the form.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 4);
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(2), "NetWork.NetDHCP");
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    // Late or foreign write answers change nothing.
    capidouble::Deliver(vc->configAdapter()->receiver(), 5129, 0, {.param1 = -1, .str = "NetWork.NetDNS"});
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    timers.advance(500);
    EXPECT_FALSE(onStack(vc));
}

// A write answered with a reply the SDK could not read (junk, "ERROR 500") stored nothing: Save
// does not close as a success, and says why, whichever of the three it was.
TEST_F(NetworkTest, AnUnreadableWriteAnswerKeepsTheScreenAndSaysWhy) {
    for (const char* name : {"NetWork.NetDNS", "NetWork.NetCommon"}) {
        SCOPED_TRACE(name);
        capidouble::Reset();
        ProgressHUD::instance().dismiss();
        std::map<std::string, int> writes = {{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}};
        // This result has its own message, unlike the refusal in the previous test, which ends in
        // the general Save_Failed.
        writes[name] = -99974;
        answerWrites(writes);
        auto* vc = openAllRead();
        // One edit in each of the two records under test, so that the write with the unreadable
        // answer is really sent in both rounds.
        field(vc, 1)->setText("10.0.0.1");
        field(vc, 4)->setText("1.1.1.1");
        vc->saveConfig();
        pump();
        EXPECT_FALSE(vc->isSaving());
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("EE_BAD_REPLY"));
        // Makes sure that the text table has words for this message and does not just give back
        // the key.
        EXPECT_NE(GUI::GUI_TS("EE_BAD_REPLY"), QStringLiteral("EE_BAD_REPLY"));
        timers.advance(5000);
        EXPECT_TRUE(onStack(vc));
        nav.dismiss(vc);
    }
}

// A record that was not read has no contents to merge the form into, so it must not be written,
// whether its read failed or was never answered. The other two are still saved, but the save as a
// whole counts as failed.
TEST_F(NetworkTest, ConfigurationNotReadIsNotWritten) {
    struct Case {
        const char* name;
        int param1; // 0: never answered
    } cases[] = {{"NetWork.NetDNS", -10005}, {"NetWork.NetCommon", 0}, {"NetWork.NetDHCP", -99987}};
    for (const Case& c : cases) {
        capidouble::Reset();
        std::map<std::string, std::pair<int, std::string>> reads = {
            {"NetWork.NetDNS", {1, kDNS}}, {"NetWork.NetDHCP", {1, kDHCP}}, {"NetWork.NetCommon", {1, kCommon}}};
        // A 0 removes the scripted answer, so that read stays open; any other value replaces it
        // with a failure without data.
        if (c.param1) reads[c.name] = {c.param1, ""};
        else reads.erase(c.name);
        answerReads(reads);
        answerWrites({{"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}});
        auto* vc = open();
        if (c.param1) {
            EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.name;
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
        }
        EXPECT_FALSE(vc->wasRead(c.name));
        // Valid addresses in every row let the save pass the format check even where the missing
        // read left rows empty. They also change the DNS and the common record.
        for (int row = 1; row < 6; ++row) field(vc, row)->setText("10.1.2.3");
        // Turning the switch over changes the DHCP record as well. All three would now be written,
        // so the count of 2 below is exactly the three less the one that was not read.
        vc->autoGetSwitch()->setOn(!vc->autoGetSwitch()->isOn());
        vc->saveConfig();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2) << c.name;
        EXPECT_TRUE(write(c.name).name.empty()) << c.name;
        pump();
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed")) << c.name;
        // Longer than the 500 ms of a good save, to show that the two accepted writes do not close
        // the screen.
        timers.advance(1000);
        EXPECT_TRUE(onStack(vc));
        nav.dismiss(vc);
    }
}

TEST_F(NetworkTest, UnreachableDeviceEndsTheSave) {
    // Here the call itself returns a failure and no answer follows. The save has to count that
    // write as finished at once, or it would wait for it without end.
    capidouble::SetReturn("TESK_DevSetConfigJson", -1);
    auto* vc = openAllRead();
    field(vc, 1)->setText("10.0.0.1");
    vc->saveConfig();
    pump(); // the two unchanged ones are taken on the next turn
    EXPECT_FALSE(vc->isSaving());
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    QTest::mouseClick(vc->navigationBar()->btnLeft(), Qt::LeftButton); // Back works at any time
    EXPECT_FALSE(onStack(vc));
}

TEST_F(NetworkTest, Screenshot) {
    auto* vc = openAllRead();
    // The loading or error overlay is not part of what this picture is about, so it is taken down
    // before the comparison.
    ProgressHUD::instance().dismiss();
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("network_set"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/network_settings.png")));
}

TEST_F(NetworkTest, DeviceMenuOpensBothScreens) {
    const char* entries[] = {"Configure_Image", "network_set"};
    for (const char* entry : entries) {
        ActionSheet* menu = ConfigScreens::showDeviceMenu(nav.currentWidget(), kDev);
        // Inside the window of the screen it opened from.
        EXPECT_EQ(menu->parentWidget(), nav.currentWidget()->window());
        int index = -1;
        // The button is found by the object name of its action, which holds the entry's key. Its
        // position and its translated text may change without breaking the search.
        for (int i = 0; i < menu->numberOfButtons(); ++i)
            if (menu->actionAtIndex(i) && menu->actionAtIndex(i)->objectName() == QLatin1String(entry)) index = i;
        ASSERT_GE(index, 0) << entry;
        EXPECT_EQ(menu->buttonAtIndex(index)->text(), GUI::GUI_TS(entry));
        menu->clickButtonAtIndex(index);
        pump();
        EXPECT_EQ(nav.depth(), 2) << entry;
        EXPECT_EQ(capidouble::Last("TESK_DevGetConfigJson").arg(1), kDev);
        // Back to the root screen, so that the depth of 2 in the next round again means that
        // exactly one screen was opened.
        nav.pop();
    }
    EXPECT_TRUE(ConfigScreens::openImageSettings(nullptr, kDev) == nullptr); // no stack: nothing opens
}

// ---- the address model ----

TEST(NetWorkObjectTest, ValuesByRowTitle) {
    // These tests run without the screen fixture, so the text table is loaded here. The model
    // finds its values by the translated row title, and the titles below come from the same table.
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    NetWorkObject o;
    ASSERT_EQ(o.titleArray().size(), 6);
    EXPECT_EQ(o.titleArray()[1], GUI::GUI_TS("IP_Address"));
    o.IP = "0x0A01A8C0";
    o.GateWay = "0x0101A8C0";
    // The bare prefix without digits stands for no address; it reads back as a null string, as
    // does a field that was not set at all.
    o.preDNS = "0x";
    EXPECT_EQ(o.getValueWithTitle(GUI::GUI_TS("IP_Address")), "192.168.1.10");
    EXPECT_EQ(o.getValueWithTitle(GUI::GUI_TS("GateWay")), "192.168.1.1");
    // "0" is the answer for the switch row while it is off and also for an unknown title, whereas
    // an address row without a value gives a null string. Callers have to keep the two apart.
    EXPECT_EQ(o.getValueWithTitle(GUI::GUI_TS("auto_get")), "0");
    EXPECT_EQ(o.getValueWithTitle("no such row"), "0");
    EXPECT_TRUE(o.getValueWithTitle(GUI::GUI_TS("subMask")).isNull()); // none yet
    EXPECT_TRUE(o.getValueWithTitle(GUI::GUI_TS("SpareAddress")).isNull());

    o.setConfigKey(GUI::GUI_TS("GateWay"), "10.0.0.1");
    EXPECT_EQ(o.GateWay, "0x0100000A");
    o.setConfigKey(GUI::GUI_TS("DNS"), "");
    EXPECT_EQ(o.DNS, "0x");
    // What is not an address is never written as digits the device would misread.
    for (const char* bad : {"300.1.1.1", "1.2.3", "a.b.c.d", "1..2.3", "1.2.3.4.5"}) {
        // A valid address is set first in each round, so the "0x" afterwards shows that the bad
        // text cleared the old value and did not simply leave an earlier "0x" in place.
        o.setConfigKey(GUI::GUI_TS("DNS"), "10.0.0.2");
        o.setConfigKey(GUI::GUI_TS("DNS"), bad);
        EXPECT_EQ(o.DNS, "0x") << bad;
    }
    // Neither the switch row nor an unknown title takes an address. The checks below show that no
    // other field was changed by mistake.
    o.setConfigKey(GUI::GUI_TS("auto_get"), "1.2.3.4");
    o.setConfigKey("no such row", "1.2.3.4");
    EXPECT_EQ(o.IP, "0x0A01A8C0");
    EXPECT_EQ(o.Submask, "");
    EXPECT_FALSE(o.automatic);
    EXPECT_TRUE(o.tranModel());
}

TEST(NetWorkObjectTest, EqualTitlesAndShortTitleLists) {
    NetWorkObject o;
    // Titles stand for fields by their position: 1 is the IP and 3 the gateway. With the same
    // title at both, setting a value reaches both fields, while reading stops at the first.
    o.setTitleArray({"auto", "same", "mask", "same", "dns", "spare"});
    o.setConfigKey("same", "1.2.3.4");
    EXPECT_EQ(o.IP, "0x04030201");
    EXPECT_EQ(o.GateWay, "0x04030201");
    // The two fields are made different, since otherwise the read below could not show which of
    // them it came from.
    o.GateWay = "0x08080808";
    EXPECT_EQ(o.getValueWithTitle("same"), "1.2.3.4"); // the first one's value

    // With fewer than six titles the positions are not used at all. "b" stands at 1, where the IP
    // would be, yet reading gives "0" and setting leaves the IP as it was.
    o.setTitleArray({"a", "b", "c"});
    EXPECT_EQ(o.getValueWithTitle("b"), "0");
    o.setConfigKey("b", "9.9.9.9");
    EXPECT_EQ(o.IP, "0x04030201");
}

} // namespace
