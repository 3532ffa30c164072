// Configuration screens whose values could not be read, on the recording double: each says so
// for as long as it is open (not only in a message that fades), shows no value as read, saves
// nothing, and "Read again" sends the read once more and, when it succeeds, shows the values.
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include "ScreenFixture.h"
#include "alarm/AlarmViewController.h"
#include "binding/NotReadBanner.h"
#include "record/RecordSettingViewController.h"
#include "shell/ResultWords.h"
#include "wifi/WiFiSettingViewController.h"
#include "TeskSDK/TeskRecords.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/GUI.h"
#include "shell/TableView.h"
#include "storage/StorageSettingViewController.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "192.168.1.70";

// How a read went wrong: an answered code, and the reply's bytes as sent (none: no text;
// "%s" stands for the name asked).
struct Failure {
    const char* what;
    int param1;
    std::string raw;
    // The code whose words the banner says why in: the refusal's own, or what was wrong with
    // the answer (a reply no one can read, an answer without the values).
    int why;
    // The answer's text when it is not the name asked: a device whose login failed refuses
    // every request with the login's own words.
    const char* answerText = nullptr;
};
const Failure kFailures[] = {
    {"unreadable reply (EE_BAD_REPLY)", -99974, "", EE_BAD_REPLY},
    {"time-out", -10005, "", -10005},
    {"refused (no right)", -11300, "", -11300},
    {"bytes that are no text", 1, "{\"Name\":\"X\",\"X\":\"\xff\xfe\xc0\xaf\"}", EE_BAD_REPLY},
    {"a text that is not JSON", 1, "not a configuration", EE_BAD_REPLY},
    {"success without the values asked", 1, "{\"Name\":\"%s\",\"Ret\":100,\"SessionID\":\"0x0000000b\"}", EE_NO_VALUES},
    {"success with a null member", 1, "{\"Name\":\"%s\",\"Ret\":100,\"%s\":null}", EE_NO_VALUES},
    {"success with another configuration's member", 1, "{\"Name\":\"General.Location\",\"Ret\":100,\"General.Location\":{}}",
     EE_NO_VALUES},
    {"login reply unreadable: refused in the login's words", -99974, "", EE_BAD_REPLY, "Login:-99974;DevId:192.168.1.70;NetType:0"},
};

std::string Named(std::string raw, const std::string& name) {
    for (size_t at; (at = raw.find("%s")) != std::string::npos;) raw.replace(at, 2, name);
    return raw;
}

std::string Encode() {
    auto stream = [](const char* res, int fps) {
        return QJsonObject{{"AudioEnable", true},
                           {"VideoEnable", true},
                           {"Video", QJsonObject{{"BitRate", 1024}, {"BitRateControl", "VBR"}, {"Compression", "H.264"},
                                                 {"FPS", fps}, {"GOP", 2}, {"Quality", 4}, {"Resolution", res}}}};
    };
    const QJsonArray list{QJsonObject{{"MainFormat", stream("1080P", 20)}, {"ExtraFormat", stream("D1", 10)}}};
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

std::string Capability() {
    QJsonArray ex;
    for (int i = 0; i < 19; ++i) ex.append("0x19");
    return QJsonDocument(QJsonObject{{"MaxEncodePowerPerChannel", QJsonArray{10000000}},
                                     {"ImageSizePerChannel", QJsonArray{"0x4809"}},
                                     {"ExImageSizePerChannelEx", QJsonArray{ex}}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// One screen: how it opens, the device's proper answers, the widget its values are in, and
// what it shows once they are read.
struct Screen {
    const char* what;
    std::function<ConfigScreen*(QWidget*)> open;
    std::map<std::string, std::string> answers;
    std::function<QWidget*(ConfigScreen*)> values;
    std::function<void(ConfigScreen*)> expectShown;
};

const Screen kScreens[] = {
    {"image",
     [](QWidget* from) { return (ConfigScreen*)ConfigScreens::openImageSettings(from, kDev, 0); },
     {{"Camera.Param", "{\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000001\",\"ElecLevel\":50}"}},
     [](ConfigScreen* s) { return (QWidget*)static_cast<ImageSettingViewController*>(s)->switchView(); },
     [](ConfigScreen* s) {
         auto* vc = static_cast<ImageSettingViewController*>(s);
         EXPECT_TRUE(vc->switchView()->isOn());
         EXPECT_EQ(vc->cameraCfg().elecLevel, 50);
     }},
    {"network",
     [](QWidget* from) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(from, kDev); },
     {{"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
      {"NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"eth0\"}]"},
      {"NetWork.NetCommon", "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"Submask\":\"0x00FFFFFF\"}"}},
     [](ConfigScreen* s) { return (QWidget*)static_cast<NetworkSettingViewController*>(s)->infoTableView(); },
     [](ConfigScreen* s) {
         auto* vc = static_cast<NetworkSettingViewController*>(s);
         ASSERT_TRUE(vc->getCurrenCellWith(1));
         EXPECT_EQ(vc->getCurrenCellWith(1)->detailTF()->text(), "192.168.1.10");
         EXPECT_FALSE(vc->autoGetSwitch()->isOn());
     }},
    {"encode",
     [](QWidget* from) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(from, kDev, 0, 1); },
     {{"Simplify.Encode", Encode()}, {"EncodeCapability", Capability()}},
     [](ConfigScreen* s) {
         return (QWidget*)static_cast<PictureSettingViewController*>(s)->rowButton(PictureSettingViewController::kMainRes);
     },
     [](ConfigScreen* s) {
         auto* vc = static_cast<PictureSettingViewController*>(s);
         EXPECT_EQ(vc->valueLabel(PictureSettingViewController::kMainRes)->text(), "1080P");
         EXPECT_TRUE(vc->canSetting());
         EXPECT_TRUE(vc->capabilityArrived());
     }},
    {"storage",
     [](QWidget* from) { return (ConfigScreen*)ConfigScreens::openStorageSettings(from, kDev, 0); },
     {{"StorageInfo", "[{\"Partition\":[{\"TotalSpace\":2048,\"RemainSpace\":1024}]}]"},
      {"General.General", "{\"OverWrite\":\"OverWrite\",\"MachineName\":\"cam\"}"}},
     [](ConfigScreen* s) { return (QWidget*)static_cast<StorageSettingViewController*>(s)->totalLabel(); },
     [](ConfigScreen* s) {
         auto* vc = static_cast<StorageSettingViewController*>(s);
         EXPECT_EQ(vc->totalLabel()->text(), StorageSettingViewController::GBText(2048));
         EXPECT_TRUE(vc->coverSwitch()->isVisible());
         EXPECT_TRUE(vc->coverSwitch()->isOn());
     }},
};

// The banner while it is shown, and its key, as a user finds them.
QFrame* Banner(ConfigScreen* vc) {
    auto* b = vc->findChild<QFrame*>("notReadBanner");
    return b && b->isVisible() ? b : nullptr;
}
QPushButton* ReadAgain(ConfigScreen* vc) { return vc->findChild<QPushButton*>("readAgainButton"); }

class NotReadTest : public ConfigScreenFixture {
protected:
    // Reads of the screen's names fail with f until `proper` is set; then they are answered.
    void answer(const Screen& s, const Failure& f) {
        capidouble::Respond(5128, [this, &s, &f](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = s.answers.find(c.arg(2));
            if (it == s.answers.end()) return std::nullopt;
            capidouble::Answer a{.param1 = f.param1, .str = f.answerText && !proper ? f.answerText : c.arg(2)};
            if (proper) {
                a.param1 = 1;
                a.data = Reply(c.arg(2), it->second);
            } else if (f.param1 >= 0) {
                a.data = Named(f.raw, c.arg(2));
            }
            return a;
        });
    }
    static int writes() { return (int)capidouble::CallsNamed("TESK_DevSetConfigJson").size(); }
    static int reads() { return (int)capidouble::CallsNamed("TESK_DevGetConfigJson").size(); }

    bool proper = false;
};

TEST_F(NotReadTest, SaysNotReadUntilReadAgainBringsTheValues) {
    for (const Screen& s : kScreens) {
        for (const Failure& f : kFailures) {
            SCOPED_TRACE(std::string(s.what) + ", " + f.what);
            capidouble::Reset();
            proper = false;
            answer(s, f);
            capidouble::Respond(5129, [](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
                return capidouble::Answer{.param1 = 0, .str = c.arg(2)};
            });
            ConfigScreen* vc = s.open(nav.currentWidget());
            pump();

            // Long after any message has faded, the screen still says it.
            timers.advance(30000);
            pump();
            QFrame* banner = Banner(vc);
            ASSERT_TRUE(banner);
            EXPECT_TRUE(banner->isVisible());
            // Why, in the lasting words, over what it means.
            auto* words = qobject_cast<NotReadBanner*>(banner);
            ASSERT_TRUE(words);
            EXPECT_EQ(words->text(), ResultWords::of(f.why) + "\n" + GUI::GUI_TS("Config_Not_Read"));
            EXPECT_TRUE(banner->findChild<QLabel*>("notReadLabel")->text().contains(ResultWords::of(f.why).toHtmlEscaped()));
            EXPECT_TRUE(NotReadLookFaults(vc, banner).isEmpty()) << NotReadLookFaults(vc, banner).join("\n").toStdString();
            ASSERT_TRUE(ReadAgain(vc));
            EXPECT_EQ(ReadAgain(vc)->text(), GUI::GUI_TS("Config_Read_Again"));
            EXPECT_TRUE(ReadAgain(vc)->isEnabled());
            // Values it started with are not offered as the device's, nor saved.
            EXPECT_FALSE(s.values(vc)->isEnabled());
            // The form moves down under the banner: its first row is not hidden by it.
            const int valuesTop = s.values(vc)->mapTo(vc, QPoint(0, 0)).y();
            EXPECT_GT(valuesTop, banner->geometry().bottom()) << "the banner covers the values";
            for (QWidget* w : vc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (w == banner || !w->isVisible() || w->geometry().top() <= banner->geometry().top()) continue;
                EXPECT_FALSE(w->geometry().intersects(banner->geometry())) << w->metaObject()->className();
            }
            ASSERT_TRUE(vc->saveButton());
            EXPECT_FALSE(vc->saveButton()->isEnabled());
            emit vc->saveButton()->clicked();
            pump();
            EXPECT_EQ(writes(), 0);

            // The device answers properly now.
            proper = true;
            const int before = reads();
            QTest::mouseClick(ReadAgain(vc), Qt::LeftButton);
            pump();
            EXPECT_GT(reads(), before);
            EXPECT_FALSE(Banner(vc));
            EXPECT_LT(s.values(vc)->mapTo(vc, QPoint(0, 0)).y(), valuesTop) << "the form goes back up";
            EXPECT_TRUE(s.values(vc)->isEnabled());
            s.expectShown(vc);
            EXPECT_FALSE(ProgressHUD::instance().kind() == ProgressHUD::Status) << "the reading overlay ends";
            EXPECT_TRUE(vc->saveButton()->isEnabled());
            // Saved as read: nothing changed, nothing sent, and the save ends as taken.
            QTest::mouseClick(vc->saveButton(), Qt::LeftButton);
            pump();
            EXPECT_EQ(writes(), 0);
            EXPECT_NE(ProgressHUD::instance().kind(), ProgressHUD::Error) << ProgressHUD::instance().text().toStdString();

            ProgressHUD::instance().dismiss();
            while (nav.depth() > 1) nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A read that fails again keeps the banner, and its key can be used once more.
TEST_F(NotReadTest, AFailedReadAgainKeepsSayingIt) {
    const Screen& s = kScreens[0];
    answer(s, kFailures[0]);
    ConfigScreen* vc = s.open(nav.currentWidget());
    pump();
    ASSERT_TRUE(Banner(vc));
    QTest::mouseClick(ReadAgain(vc), Qt::LeftButton);
    pump();
    ASSERT_TRUE(Banner(vc));
    EXPECT_TRUE(ReadAgain(vc)->isEnabled());
    EXPECT_FALSE(s.values(vc)->isEnabled());
    EXPECT_EQ(reads(), 2);
    proper = true;
    QTest::mouseClick(ReadAgain(vc), Qt::LeftButton);
    pump();
    EXPECT_FALSE(Banner(vc));
    EXPECT_EQ(reads(), 3);
}

// Reads still in flight may fail too: the key waits for them, then reads again only those
// that failed.
TEST_F(NotReadTest, TheKeyWaitsForReadsInFlight) {
    const Screen& s = kScreens[1];
    capidouble::Respond(5128, [](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
        if (c.arg(2) != "NetWork.NetDNS") return std::nullopt;
        return capidouble::Answer{.param1 = -10005, .str = c.arg(2)};
    });
    ConfigScreen* vc = s.open(nav.currentWidget());
    pump();
    ASSERT_TRUE(Banner(vc));
    ASSERT_TRUE(ReadAgain(vc));
    EXPECT_FALSE(ReadAgain(vc)->isEnabled());
    emit ReadAgain(vc)->clicked();
    pump();
    EXPECT_EQ(reads(), 3);
    const int receiver = vc->configAdapter()->receiver();
    capidouble::Deliver(receiver, 5128, 0,
                        {.param1 = 1, .str = "NetWork.NetDHCP", .data = Reply("NetWork.NetDHCP", s.answers.at("NetWork.NetDHCP"))});
    capidouble::Deliver(receiver, 5128, 0, {.param1 = -99974, .str = "NetWork.NetCommon"});
    pump();
    EXPECT_TRUE(ReadAgain(vc)->isEnabled());
    proper = true;
    answer(s, kFailures[0]);
    QTest::mouseClick(ReadAgain(vc), Qt::LeftButton);
    pump();
    std::vector<std::string> again;
    for (const auto& c : capidouble::CallsNamed("TESK_DevGetConfigJson")) again.push_back(c.arg(2));
    ASSERT_EQ(again.size(), 5u);
    std::sort(again.begin() + 3, again.end());
    EXPECT_EQ(again[3], "NetWork.NetCommon");
    EXPECT_EQ(again[4], "NetWork.NetDNS");
    EXPECT_FALSE(Banner(vc));
    s.expectShown(vc);
}

// The encoding list is the whole device's, one entry per channel: a list that does not reach the
// screen's channel brought none of its values, however well it answered.
TEST_F(NotReadTest, AnEncodingListShortOfTheChannelIsNotRead) {
    const QJsonArray one = QJsonDocument::fromJson(QByteArray::fromStdString(Encode())).array();
    struct Case {
        const char* what;
        int channel;
        QJsonArray list;
        bool read;
    } cases[] = {
        {"empty list, channel 0", 0, QJsonArray{}, false},
        {"one entry, channel 1", 1, one, false},
        {"an entry that is not a list", 0, QJsonArray(), false},
        {"one entry, channel 0", 0, one, true},
        {"two entries, channel 1", 1, QJsonArray{one.at(0), one.at(0)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capidouble::Reset();
        const std::string list = std::string(c.what).find("not a list") != std::string::npos
                                     ? QJsonDocument(one.at(0).toObject()).toJson(QJsonDocument::Compact).toStdString()
                                     : QJsonDocument(c.list).toJson(QJsonDocument::Compact).toStdString();
        answerReads({{"Simplify.Encode", {1, list}}, {"EncodeCapability", {1, Capability()}}});
        answerWrites({{"Simplify.Encode", 0}});
        auto* vc = ConfigScreens::openEncodeSettings(nav.currentWidget(), kDev, c.channel, 2);
        pump();
        EXPECT_EQ(Banner(vc) != nullptr, !c.read);
        EXPECT_EQ(vc->saveButton()->isEnabled(), c.read);
        EXPECT_EQ(vc->rowButton(PictureSettingViewController::kMainRes)->isEnabled(), c.read);
        if (c.read) EXPECT_EQ(vc->valueLabel(PictureSettingViewController::kMainRes)->text(), "1080P");
        QTest::mouseClick(vc->saveButton(), Qt::LeftButton);
        pump();
        if (!c.read) EXPECT_EQ(writes(), 0);
        ProgressHUD::instance().dismiss();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A device that cannot be reached at all: no answer comes, and the screen says so at once.
TEST_F(NotReadTest, ARequestThatCannotGoOutIsNotRead) {
    capidouble::SetReturn("TESK_DevGetConfigJson", -1);
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.what);
        ConfigScreen* vc = s.open(nav.currentWidget());
        pump();
        ASSERT_TRUE(Banner(vc));
        EXPECT_FALSE(vc->saveButton()->isEnabled());
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The not-read look is one on every configuration screen: the form under the banner, out of
// reach, its words grey, no switch showing a setting (also one whose own read brought values,
// while another read of the screen failed), and the banner says why.
TEST_F(NotReadTest, TheLookIsTheSameOnEveryScreen) {
    struct LookScreen {
        const char* what;
        std::function<ConfigScreen*(QWidget*)> open;
        std::map<std::string, int> reads; // answered with this code (1: the proper answer below)
        std::map<std::string, std::string> answers;
    };
    const LookScreen screens[] = {
        {"image", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openImageSettings(f, kDev, 0); }, {{"Camera.Param", -10005}}, {}},
        {"network", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, kDev); },
         {{"NetWork.NetDNS", -10005}, {"NetWork.NetDHCP", -10005}, {"NetWork.NetCommon", -10005}}, {}},
        {"network, the switch's own read brought values", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, kDev); },
         {{"NetWork.NetDNS", -10005}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}},
         {{"NetWork.NetDHCP", "[{\"Enable\":true,\"Interface\":\"eth0\"}]"},
          {"NetWork.NetCommon", "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"Submask\":\"0x00FFFFFF\"}"}}},
        {"wifi", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openWifiSettings(f, kDev, 0); },
         {{"NetWork.Wifi", -10005}, {"NetWork.NetDNS", -10005}, {"NetWork.NetDHCP", -10005}}, {}},
        {"encode", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, kDev, 0, 1); },
         {{"Simplify.Encode", -10005}}, {}},
        {"storage", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, kDev, 0); },
         {{"StorageInfo", -10005}, {"General.General", -10005}}, {}},
        {"storage, its switch's own read brought values", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, kDev, 0); },
         {{"StorageInfo", -10005}, {"General.General", 1}}, {{"General.General", "{\"OverWrite\":\"OverWrite\"}"}}},
        {"record", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, kDev, 0); },
         {{"SupportExtRecord", -10005}}, {}},
        {"record, the main stream's record read and not the sub stream's",
         [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, kDev, 0); },
         {{"SupportExtRecord", 1}, {"Record", 1}, {"ExtRecord", -10005}},
         {{"SupportExtRecord", "{\"AbilityPram\":2}"}, {"Record", "{\"PreRecord\":5,\"PacketLength\":60}"}}},
        {"encode, the encoding read and not the capability",
         [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, kDev, 0, 1); },
         {{"Simplify.Encode", 1}, {"EncodeCapability", -10005}}, {{"Simplify.Encode", Encode()}}},
        {"wifi, the addresses read and not the network",
         [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openWifiSettings(f, kDev, 0); },
         {{"NetWork.Wifi", -10005}, {"NetWork.NetDNS", 1}, {"NetWork.NetDHCP", 1}},
         {{"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"wlan0\"}]"}}},
        {"network, the addresses read and not the names' servers",
         [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, kDev); },
         {{"NetWork.NetDNS", -10005}, {"NetWork.NetDHCP", 1}, {"NetWork.NetCommon", 1}},
         {{"NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"eth0\"}]"},
          {"NetWork.NetCommon", "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"Submask\":\"0x00FFFFFF\"}"}}},
        {"storage, the sizes read and not the overwrite",
         [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, kDev, 0); },
         {{"StorageInfo", 1}, {"General.General", -10005}},
         {{"StorageInfo", "[{\"Partition\":[{\"TotalSpace\":2048,\"RemainSpace\":1024}]}]"}}},
        {"alarm", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openAlarmSettings(f, kDev, 0, 1); },
         {{"Detect.MotionDetect", -10005}, {"Detect.BlindDetect", -10005}, {"Detect.LossDetect", -10005}}, {}},
    };
    for (const LookScreen& s : screens) {
        SCOPED_TRACE(s.what);
        capidouble::Reset();
        capidouble::Respond(5128, [&s](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = s.reads.find(c.arg(2));
            if (it == s.reads.end()) return std::nullopt;
            capidouble::Answer a{.param1 = it->second, .str = c.arg(2)};
            if (it->second >= 0) a.data = Reply(c.arg(2), s.answers.at(c.arg(2)));
            return a;
        });
        ConfigScreen* vc = s.open(nav.currentWidget());
        pump();
        QFrame* banner = Banner(vc);
        ASSERT_TRUE(banner);
        EXPECT_EQ(qobject_cast<NotReadBanner*>(banner)->text(), ResultWords::of(-10005) + "\n" + GUI::GUI_TS("Config_Not_Read"));
        const QStringList faults = NotReadLookFaults(vc, banner);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        ProgressHUD::instance().dismiss();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// No value is shown until the reads bring them: while they are on their way every screen's
// form shows none (not its starting values), and once they came it shows the device's.
TEST_F(NotReadTest, NoValueIsShownWhileTheReadsAreOnTheirWay) {
    const std::string week = "[[\"0 00:00:00-24:00:00\"]]";
    struct ReadScreen {
        const char* what;
        std::function<ConfigScreen*(QWidget*)> open;
        std::map<std::string, std::string> answers;
    };
    const ReadScreen screens[] = {
        {"image", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openImageSettings(f, kDev, 0); },
         {{"Camera.Param", "{\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000001\"}"}}},
        {"network", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, kDev); }, kScreens[1].answers},
        {"wifi", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openWifiSettings(f, kDev, 0); },
         {{"NetWork.Wifi", "{\"Enable\":true,\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x6401A8C0\",\"Submask\":\"0x00FFFFFF\"}"},
          {"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"wlan0\"}]"}}},
        {"encode", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, kDev, 0, 1); }, kScreens[2].answers},
        {"storage", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, kDev, 0); }, kScreens[3].answers},
        {"record", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, kDev, 0); },
         {{"SupportExtRecord", "{\"AbilityPram\":2}"},
          {"Record", "{\"PreRecord\":5,\"PacketLength\":60}"},
          {"ExtRecord", "{\"PreRecord\":4,\"PacketLength\":30}"}}},
        {"alarm", [](QWidget* f) { return (ConfigScreen*)ConfigScreens::openAlarmSettings(f, kDev, 0, 1); },
         {{"Detect.MotionDetect", "{\"Enable\":true,\"EventHandler\":{\"RecordEnable\":true,\"TimeSection\":" + week + "}}"},
          {"Detect.BlindDetect", "{\"Enable\":false,\"EventHandler\":{\"RecordEnable\":true}}"},
          {"Detect.LossDetect", "{\"Enable\":true,\"EventHandler\":{\"RecordEnable\":true}}"}}},
    };
    for (const ReadScreen& s : screens) {
        SCOPED_TRACE(s.what);
        capidouble::Reset();
        ConfigScreen* vc = s.open(nav.currentWidget());
        pump();
        EXPECT_FALSE(Banner(vc));
        // Answered one by one, later reads asked once earlier ones came (the record screen
        // asks for the streams its device records): none shows until the last came.
        size_t answered = 0;
        for (;;) {
            const auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
            if (answered == reads.size()) break;
            for (; answered < reads.size(); ++answered) {
                const QStringList shown = ValuesShown(vc);
                EXPECT_TRUE(shown.isEmpty()) << "before the answer to " << reads[answered].arg(2) << ":\n"
                                             << shown.join("\n").toStdString();
                const capidouble::Call& c = reads[answered];
                auto it = s.answers.find(c.arg(2));
                ASSERT_NE(it, s.answers.end()) << c.arg(2);
                const int channel = std::stoi(c.arg(4));
                const std::string member = channel >= 0 ? c.arg(2) + ".[" + std::to_string(channel) + "]" : c.arg(2);
                capidouble::Deliver(std::stoi(c.arg(0)), 5128, c.seq, {.param1 = 1, .str = c.arg(2), .data = Reply(member, it->second)});
                pump();
            }
        }
        EXPECT_TRUE(vc->valuesRead());
        EXPECT_FALSE(ValuesShown(vc).isEmpty()) << "the device's values shown once read";
        ProgressHUD::instance().dismiss();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A refused login explains the rest: its words come first, each kind once.
TEST_F(NotReadTest, TheBannerSaysEachReasonOnceARefusedLoginFirst) {
    capidouble::Respond(5128, [](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
        const int code = c.arg(2) == "NetWork.NetCommon" ? -11301 : -10005;
        return capidouble::Answer{.param1 = code, .str = c.arg(2)};
    });
    ConfigScreen* vc = ConfigScreens::openNetworkSettings(nav.currentWidget(), kDev);
    pump();
    ASSERT_TRUE(Banner(vc));
    EXPECT_EQ(vc->notReadWhy(), (QStringList{ResultWords::of(-11301), ResultWords::of(-10005)}));
}

// Each read refused for a reason of its own, the later ones while the banner is up already: the
// banner is at once as tall as its words (none cut) and its key stays where it is drawn, so a
// tap there reaches it (not the banner under a key that moves down at the next turn).
TEST_F(NotReadTest, TheBannerTakesEachNewReasonInPlace) {
    const int codes[] = {EE_BAD_VALUES, -10005, -11300, EE_NO_VALUES};
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.what);
        std::map<std::string, int> code;
        for (const auto& [name, body] : s.answers) code[name] = codes[code.size() % std::size(codes)];
        capidouble::Respond(5128, [&code](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = code.find(c.arg(2));
            if (it == code.end()) return std::nullopt;
            return capidouble::Answer{.param1 = it->second, .str = c.arg(2)};
        });
        ConfigScreen* vc = s.open(nav.currentWidget());
        QCoreApplication::processEvents();
        // The answers only, not the toolkit's turns after them.
        XMainLoop::RunPending();
        ASSERT_TRUE(Banner(vc));
        auto* label = vc->findChild<QLabel*>("notReadLabel");
        ASSERT_TRUE(label);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "words cut: " << label->text().toStdString();
        const QRect key(ReadAgain(vc)->mapTo(&nav, QPoint(0, 0)), ReadAgain(vc)->size());
        pump();
        EXPECT_EQ(QRect(ReadAgain(vc)->mapTo(&nav, QPoint(0, 0)), ReadAgain(vc)->size()), key);
        ProgressHUD::instance().dismiss();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The banner at each window size, and as it looks.
TEST_F(NotReadTest, BannerLayoutAndScreenshot) {
    answer(kScreens[0], kFailures[0]);
    ConfigScreen* vc = kScreens[0].open(nav.currentWidget());
    pump();
    ASSERT_TRUE(Banner(vc));
    expectFitsAtEachSize();
    ProgressHUD::instance().dismiss();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/image_settings_not_read.png")));
}

} // namespace
