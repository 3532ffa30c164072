// The Wi-Fi and storage settings screens on the recording double: what is read and shown,
// the address check, what Save writes, and how the saves end.
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include "ScreenFixture.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "network/NetWorkObject.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "storage/StorageSettingViewController.h"
#include "testing/ScreenshotCompare.h"
#include "wifi/WiFiSettingViewController.h"

namespace {

const char* kDev = "192.168.1.80";
// The device writes an address as hexadecimal text with the first octet in the lowest byte: in
// "0x6401A8C0", C0 is 192, A8 is 168, 01 is 1 and 64 is 100. "Enable" is false here on purpose,
// since a save turns it true and so makes this record count as changed.
const std::string kWifi =
    "{\"Auth\":\"WPA2\",\"Channel\":6,\"Enable\":false,\"EncrypType\":\"AES\",\"GateWay\":\"0x0101A8C0\","
    "\"HostIP\":\"0x6401A8C0\",\"KeyType\":1,\"Keys\":\"planted-secret-key\",\"NetType\":\"Infra\",\"SSID\":\"home\","
    "\"Submask\":\"0x00FFFFFF\"}";
const std::string kDNS = "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}";
// The two entries carry opposite "Enable" values, so a screen that took the switch from the wrong
// entry would show it off.
const std::string kDHCP = "[{\"Enable\":true,\"Interface\":\"wlan0\"},{\"Enable\":false,\"Interface\":\"eth0\"}]";

// The model keeps the device's text and converts on the way in and out. A last octet of 101
// becomes 0x65 at the front of the stored text, and an empty input leaves the bare prefix "0x".
TEST(NetworkAddressModel, DottedAndDeviceTexts) {
    NetWorkObject o;
    const QString ip = o.titleArray().at(1);
    o.IP = "0x6401A8C0";
    EXPECT_EQ(o.getValueWithTitle(ip), "192.168.1.100");
    o.setConfigKey(ip, "192.168.1.101");
    EXPECT_EQ(o.IP, "0x6501A8C0");
    o.setConfigKey(ip, "");
    EXPECT_EQ(o.IP, "0x");
}

class WifiTest : public ConfigScreenFixture {
protected:
    // The answers must be in place before the screen opens, because opening it sends the reads;
    // pump() then lets the answers arrive, so callers get a filled screen.
    WiFiSettingViewController* open(const std::string& dhcp = kDHCP) {
        answerReads({{"NetWork.Wifi", {1, kWifi}}, {"NetWork.NetDNS", {1, kDNS}}, {"NetWork.NetDHCP", {1, dhcp}}});
        auto* vc = ConfigScreens::openWifiSettings(nav.currentWidget(), kDev);
        pump();
        return vc;
    }
    // Rows run 0 automatic address, 1 IP, 2 mask, 3 gateway, 4 DNS, 5 spare DNS. The result is
    // null when the row has no cell.
    static QLineEdit* field(WiFiSettingViewController* vc, int row) {
        NetworkSettingTableViewCell* c = vc->getCurrenCellWith(row);
        return c ? c->detailTF() : nullptr;
    }
    // Finds the first recorded write of a configuration by its name in argument 2. With no such
    // write it returns an empty Call, and a second save in the same test would still yield the
    // earlier write.
    static capidouble::Call write(const std::string& name) {
        for (auto& c : capidouble::CallsNamed("TESK_DevSetConfigJson"))
            if (c.arg(2) == name) return c;
        return {};
    }
    static QJsonDocument Text(const capidouble::Call& c) {
        std::string t = c.arg(3);
        // The recorded text may include its terminating NUL. QJsonDocument takes a byte after the
        // value as garbage and would return a null document, so it is dropped before parsing.
        if (!t.empty() && t.back() == '\0') t.pop_back();
        return QJsonDocument::fromJson(QByteArray::fromStdString(t));
    }
};

TEST_F(WifiTest, ReadsThreeConfigurationsAndShowsThem) {
    auto* vc = open();
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    // An ASSERT rather than an EXPECT, because the loop below indexes the three reads.
    ASSERT_EQ(reads.size(), 3u);
    const char* order[] = {"NetWork.Wifi", "NetWork.NetDNS", "NetWork.NetDHCP"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[i].arg(1), kDev);
        EXPECT_EQ(reads[i].arg(2), order[i]);
        EXPECT_EQ(reads[i].arg(3), "0");
        EXPECT_EQ(reads[i].arg(4), "-1");
        EXPECT_EQ(reads[i].arg(5), "15000");
    }
    // Row 0 has a switch in place of a text, hence the null. The mask shows the byte order too:
    // "0x00FFFFFF" has its zero in the highest byte, which is the last octet.
    const char* shown[] = {nullptr, "192.168.1.100", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"};
    const char* keys[] = {"auto_get", "IP_Address", "subMask", "GateWay", "DNS", "SpareAddress"};
    for (int row = 0; row < 6; ++row) {
        NetworkSettingTableViewCell* c = vc->getCurrenCellWith(row);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->titleLab()->text(), GUI::GUI_TS(keys[row]) + u':');
        if (shown[row]) {
            EXPECT_EQ(c->detailTF()->text(), shown[row]) << row;
        }
    }
    // The Wi-Fi record's own "Enable" is false in this data, so an "on" switch can only come from
    // the DHCP list.
    EXPECT_TRUE(vc->autoGetSwitch()->isOn()); // the first entry's "Enable"
    EXPECT_TRUE(field(vc, 0)->isHidden());
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("networkWifi_set"));
}

TEST_F(WifiTest, MalformedAddressesAreRefusedBeforeSending) {
    auto* vc = open();
    // Each text breaks one rule: too few or too many parts, an empty part, a letter, a sign, a
    // value above 255, or a part of four digits even though "0004" is only 4. The two masks are
    // well-formed addresses whose one bits are not a single run from the top.
    struct Case {
        int row;
        const char* text;
    } cases[] = {{1, "1.2.3"}, {1, "999.1.1.1"}, {1, "a.b.c.d"}, {1, "1..2.3"}, {1, "1.2.3.4.5"},
                 {1, "-1.2.3.4"}, {4, "1.2.3.0004"}, {2, "255.0.255.0"}, {2, "0.255.255.255"}};
    for (const Case& k : cases) {
        field(vc, k.row)->setText(k.text);
        vc->saveConfig();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << k.text;
        EXPECT_EQ(ProgressHUD::instance().text(), vc->object().titleArray().at(k.row) + GUI::GUI_TS("format_recorrect")) << k.text;
        EXPECT_EQ(vc->errorRow(), k.row);
        // Cleared so that this case's message cannot satisfy the checks of the next one.
        ProgressHUD::instance().dismiss();
        field(vc, k.row)->setText(k.row == 2 ? "255.255.255.0" : "10.0.0.1");
    }
    // Counted once after all the cases, so a single write from any of them fails the test.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(WifiTest, SaveWritesTheThreeAndReportsOnce) {
    answerWrites({{"NetWork.Wifi", 1}, {"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}});
    auto* vc = open();
    field(vc, 1)->setText("192.168.1.101");
    field(vc, 5)->setText("1.1.1.1");
    // The first DHCP entry was read as true, so turning the switch off makes the third record
    // differ. With the spare DNS and the address edited as well, all three records have something
    // to send.
    vc->autoGetSwitch()->setOn(false);
    vc->saveConfig();
    pump();
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 3);
    const QJsonObject w = Text(write("NetWork.Wifi")).object();
    EXPECT_EQ(w.value("HostIP").toString(), "0x6501A8C0");
    // It was read as false and no control was touched for it: saving itself sets the Wi-Fi
    // record's "Enable".
    EXPECT_TRUE(w.value("Enable").toBool());
    EXPECT_EQ(w.value("SSID").toString(), "home");
    EXPECT_EQ(w.value("Keys").toString(), "planted-secret-key");
    EXPECT_EQ(w.value("Auth").toString(), "WPA2");
    EXPECT_EQ(w.value("EncrypType").toString(), "AES");
    EXPECT_EQ(w.value("Channel").toInt(), 6);
    // Argument 5 of a write is the channel, and -1 addresses the device as a whole.
    EXPECT_EQ(write("NetWork.Wifi").arg(5), "-1");
    EXPECT_EQ(Text(write("NetWork.NetDNS")).object().value("SpareAddress").toString(), "0x01010101");
    const QJsonArray d = Text(write("NetWork.NetDHCP")).array();
    // The list goes back at its full length, with the second entry intact, although the switch
    // stands for the first one only.
    ASSERT_EQ(d.size(), 2);
    EXPECT_FALSE(d.at(0).toObject().value("Enable").toBool());
    EXPECT_EQ(d.at(1).toObject().value("Interface").toString(), "eth0");
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    EXPECT_TRUE(onStack(vc)); // stays open
}

TEST_F(WifiTest, APartialFailureIsAFailure) {
    // The DNS write is refused while the Wi-Fi write is taken. The DHCP answer is scripted but not
    // used, as that record stays as it was read.
    answerWrites({{"NetWork.Wifi", 1}, {"NetWork.NetDNS", -11406}, {"NetWork.NetDHCP", 1}});
    auto* vc = open();
    field(vc, 4)->setText("9.9.9.9");
    vc->saveConfig();
    pump();
    // Only the changed records went out; the failed one decides the message.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 2);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
}

TEST_F(WifiTest, UnchangedAndEmptyDhcpAreNotWritten) {
    answerWrites({{"NetWork.Wifi", 1}});
    auto* vc = open("[]");
    EXPECT_FALSE(vc->autoGetSwitch()->isOn());
    vc->autoGetSwitch()->setOn(true); // no entry to carry it
    vc->saveConfig();
    pump();
    // "Enable" of the Wi-Fi record becomes true, so only that record changed.
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    EXPECT_EQ(capidouble::Last("TESK_DevSetConfigJson").arg(2), "NetWork.Wifi");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
}

TEST_F(WifiTest, AConfigurationNotReadIsNotWritten) {
    // Two reads succeed and the DNS read fails. Saving would normally change the Wi-Fi record's
    // "Enable", yet no write at all is expected: one missing record holds back all three.
    answerReads({{"NetWork.Wifi", {1, kWifi}}, {"NetWork.NetDNS", {-11406, ""}}, {"NetWork.NetDHCP", {1, kDHCP}}});
    auto* vc = ConfigScreens::openWifiSettings(nav.currentWidget(), kDev);
    pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown()); // a failed read shows nothing
    EXPECT_EQ(field(vc, 4)->text(), "");
    // Valid addresses are typed so that the save gets past the address check, and the refusal
    // below comes from the missing read and not from an empty field.
    field(vc, 4)->setText("8.8.8.8");
    field(vc, 5)->setText("8.8.4.4");
    vc->saveConfig();
    pump();
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
}

TEST_F(WifiTest, Screenshot) {
    open();
    // A message still on screen would be part of the picture and make it differ from the
    // reference.
    ProgressHUD::instance().dismiss();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/wifi_settings.png")));
}

// ---- storage -------------------------------------------------------------------------------

const std::string kGeneral = "{\"Name\":\"General.General\",\"Ret\":100,\"SessionID\":\"0x0000001A\","
                             "\"General.General\":{\"AutoLogout\":0,\"MachineName\":\"cam\",\"OverWrite\":\"OverWrite\"}}";

class StorageTest : public ConfigScreenFixture {
protected:
    // An empty text leaves that read unanswered, which is not the same as an answer with no
    // content. `storage` is only the inner value and gets wrapped by Reply, while `general` is the
    // whole answer as sent. The default channel 3 makes it easy to see where the channel ends up
    // in a call.
    StorageSettingViewController* open(const std::string& storage, const std::string& general = kGeneral, int channel = 3) {
        // Captures by copy, because the responder stays registered after this function's arguments
        // are gone and may serve later reads.
        capidouble::Respond(5128, [=](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            if (c.arg(2) == "StorageInfo" && !storage.empty())
                return capidouble::Answer{.param1 = 1, .str = "StorageInfo", .data = Reply("StorageInfo", storage)};
            if (c.arg(2) == "General.General" && !general.empty())
                return capidouble::Answer{.param1 = 1, .str = "General.General", .data = general};
            return std::nullopt;
        });
        auto* vc = ConfigScreens::openStorageSettings(nav.currentWidget(), kDev, channel);
        pump();
        return vc;
    }
    // Builds n equal partitions. The sizes are pasted in as raw JSON, so a caller passes 1024 for
    // a number or a quoted "0x200" for a text; n of 0 gives "[]".
    static std::string Partitions(int n, const char* total, const char* remain) {
        std::string s = "[";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + "{\"TotalSpace\":" + total + ",\"RemainSpace\":" + remain + "}";
        return s + "]";
    }
};

TEST_F(StorageTest, FitsTheWindowAtEachSize) {
    open("[{\"Partition\":" + Partitions(1, "\"0x1D1A\"", "1024") + "}]");
    expectFitsAtEachSize();
}

TEST_F(StorageTest, SizesOfTheFirstDisksFirstEightPartitions) {
    // Sizes are in units of which 1024 make one "G": 0x1D1A is 7450, and 7450 / 1024 = 7.28 shows
    // as 7.3G. Ten partitions of 1024 give 8.0G because only eight count, and a second disk of
    // 4096 adds nothing to the first one's 2.0G. An answer without usable sizes shows 0.0G.
    struct Case {
        std::string storage;
        // For the capped sum, 2147483647 / 1024 is just under 2097152 and rounds up to it at one
        // decimal.
        const char *total, *remain;
    } cases[] = {
        {"[{\"Partition\":" + Partitions(1, "\"0x1D1A\"", "1024") + "}]", "7.3G", "1.0G"},
        {"[{\"Partition\":" + Partitions(10, "1024", "\"0x200\"") + "}]", "8.0G", "4.0G"},
        {"[{\"Partition\":" + Partitions(1, "2048", "0") + "},{\"Partition\":" + Partitions(1, "4096", "4096") + "}]", "2.0G", "0.0G"},
        {"[]", "0.0G", "0.0G"},
        {"\"garbage\"", "0.0G", "0.0G"},
        // Eight of a device's largest sizes add up past an int: the sum stops at its top.
        {"[{\"Partition\":" + Partitions(8, "\"0x7FFFFFFF\"", "2147483647") + "}]", "2097152.0G", "2097152.0G"},
    };
    for (const Case& k : cases) {
        // Drops the calls and responders of the previous case, so the count of two reads below
        // holds for each case.
        capidouble::Reset();
        auto* vc = open(k.storage);
        // Both reads for the whole device, the channel as the buffer size.
        const auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
        ASSERT_EQ(reads.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(reads.at(i).arg(2), i == 0 ? "StorageInfo" : "General.General");
            EXPECT_EQ(reads.at(i).arg(3), "3");
            EXPECT_EQ(reads.at(i).arg(4), "-1");
        }
        EXPECT_EQ(vc->totalLabel()->text(), k.total) << k.storage;
        EXPECT_EQ(vc->remainLabel()->text(), k.remain) << k.storage;
        // Leaves the screen, so the next case opens its own from the same starting widget.
        vc->btnBackClicked();
        pump();
    }
    EXPECT_EQ(StorageSettingViewController::GBText(7450), "7.3G");
}

TEST_F(StorageTest, SaveSendsTheKeptObjectWithOnlyOverWriteChanged) {
    auto* vc = open(Partitions(0, "0", "0"));
    EXPECT_TRUE(vc->isCover());
    EXPECT_TRUE(vc->coverSwitch()->isOn());
    vc->coverSwitch()->click();
    EXPECT_FALSE(vc->isCover());
    // Scripts a refusal for the first save. The write itself is recorded as soon as Save is
    // clicked, so it can be checked before pump() brings the answer.
    capidouble::Script(5129, {.param1 = -11406, .str = "General.General"});
    vc->btnSaveClicked();
    const capidouble::Call w = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(w.arg(2), "General.General");
    EXPECT_EQ(w.arg(5), "3"); // the menu's channel
    EXPECT_EQ(w.arg(6), "15000");
    // A line break in the text shows that the record is sent in indented form, not compact.
    EXPECT_NE(w.arg(3).find('\n'), std::string::npos);
    // The expected text is the whole answer as read, with "Name", "Ret" and "SessionID" around the
    // record, and only "OverWrite" replaced.
    QJsonObject want = QJsonDocument::fromJson(QByteArray::fromStdString(kGeneral)).object();
    QJsonObject g = want.value("General.General").toObject();
    g.insert("OverWrite", "StopRecord");
    want.insert("General.General", g);
    EXPECT_EQ(Sent(w).object(), want);
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Failed"));
    EXPECT_TRUE(onStack(vc));
    EXPECT_FALSE(vc->coverSwitch()->isOn()); // the choice stays for another try

    // The same screen saves again without being reopened. This time the device accepts, and only
    // then does the screen leave the stack.
    capidouble::Script(5129, {.param1 = 1, .str = "General.General"});
    vc->btnSaveClicked();
    pump();
    EXPECT_FALSE(onStack(vc));
}

TEST_F(StorageTest, NoSaveWithoutAGoodAnswer) {
    // Three ways to end up without a record: no answer, an answer that is not JSON, and JSON that
    // lacks the "General.General" member. Save must send nothing then, as it would have no device
    // record to build on.
    struct Case {
        std::string general;
    } cases[] = {{""}, {"not json"}, {"{\"Name\":\"General.General\"}"}};
    for (const Case& k : cases) {
        capidouble::Reset();
        auto* vc = open("[]", k.general);
        vc->btnSaveClicked();
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0) << k.general;
        vc->btnBackClicked();
        pump();
    }
    // A value other than the two leaves the switch as it was.
    capidouble::Reset();
    auto* vc = open("[]", "{\"Name\":\"General.General\",\"General.General\":{\"OverWrite\":\"Sometimes\"}}");
    EXPECT_FALSE(vc->coverSwitch()->isOn());
}

// Sizes the device has not given are not shown as sizes ("0.0G"), nor the overwrite choice as
// a choice: not while the reads are out, nor once they failed; the values come with the answers.
TEST_F(StorageTest, ValuesNotReadAreNotShown) {
    auto* vc = open("", "");
    // Both reads went out and neither is answered, so the checks that follow see a screen that is
    // waiting, not one that never asked.
    ASSERT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 2);
    auto nothingShown = [&](const char* when) {
        EXPECT_EQ(vc->totalLabel()->text(), QString()) << when;
        EXPECT_EQ(vc->remainLabel()->text(), QString()) << when;
        // isVisibleTo() asks whether the switch would show if the screen did, so the result does
        // not depend on the window being shown.
        EXPECT_FALSE(vc->coverSwitch()->isVisibleTo(vc)) << when;
    };
    nothingShown("reads out");
    // The reads time out: the screen says so, and still shows no value.
    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, {.param1 = -10005, .str = "StorageInfo"});
    capidouble::Deliver(vc->configAdapter()->receiver(), 5128, 0, {.param1 = -10005, .str = "General.General"});
    pump();
    EXPECT_TRUE(vc->notReadBanner());
    nothingShown("reads failed");
    // Read again with the device answering.
    capidouble::Respond(5128, [](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
        if (c.arg(2) == "StorageInfo")
            return capidouble::Answer{.param1 = 1, .str = "StorageInfo",
                                      .data = Reply("StorageInfo", "[{\"Partition\":" + Partitions(1, "2048", "1024") + "}]")};
        return capidouble::Answer{.param1 = 1, .str = "General.General", .data = kGeneral};
    });
    // The new responder replaces the silent one from open(), so the repeated reads are answered
    // and both the banner and the blanks must go.
    vc->readAgain();
    pump();
    EXPECT_FALSE(vc->notReadBanner());
    EXPECT_EQ(vc->totalLabel()->text(), QStringLiteral("2.0G"));
    EXPECT_EQ(vc->remainLabel()->text(), QStringLiteral("1.0G"));
    EXPECT_TRUE(vc->coverSwitch()->isVisibleTo(vc));
}

TEST_F(StorageTest, Screenshot) {
    auto* vc = open("[{\"Partition\":" + Partitions(1, "\"0x1D1A\"", "\"0x0400\"") + "}]");
    ProgressHUD::instance().dismiss();
    // The texts are checked ahead of the picture, so a wrong size is reported as a value and not
    // just as differing pixels.
    EXPECT_EQ(vc->totalLabel()->text(), QStringLiteral("7.3G"));
    EXPECT_EQ(vc->remainLabel()->text(), QStringLiteral("1.0G"));
    EXPECT_TRUE(vc->findChild<QPushButton*>(QStringLiteral("saveButton"))->isVisibleTo(vc));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/storage_settings.png")));
}

// The picture comparison sees each control go: the screen built with it hidden fails, and the
// failure names the region.
TEST_F(StorageTest, ScreenshotWithAControlHiddenFails) {
    // `hidden` lists the object names to hide and `region` the name the comparison must report.
    // The last case hides both capacity captions but expects the first one to be named.
    const struct {
        std::vector<const char*> hidden;
        const char* region;
    } cases[] = {{{"saveButton"}, "saveButton"},
                 {{"titleLabel"}, "titleLabel"},
                 {{"Total_Capacity", "Residual_Capacity"}, "Total_Capacity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        auto* vc = open("[{\"Partition\":" + Partitions(1, "\"0x1D1A\"", "\"0x0400\"") + "}]");
        ProgressHUD::instance().dismiss();
        for (const char* name : c.hidden) {
            QWidget* w = vc->findChild<QWidget*>(QLatin1String(name));
            // Stops here if a control was renamed, since the next line would use a null pointer.
            ASSERT_NE(w, nullptr) << name;
            w->hide();
        }
        EXPECT_TRUE(screenshot::DiffersFromReference(&nav, QStringLiteral(XS_REFERENCES "/storage_settings.png"),
                                                     QLatin1String(c.region)));
        // Closes the altered screen; the next case builds a new one in which only its own controls
        // are hidden.
        vc->btnBackClicked();
        pump();
    }
}

} // namespace
