// Replies no reader can take as sent (an escaped NUL, bytes that are not UTF-8, nesting ten
// thousand deep) against the real SDK and the simulated device: the C API answers an error
// code, never "ok", and every configuration screen says it could not read its configuration.
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <map>
#include "E2EFixture.h"
#include "alarm/AlarmViewController.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "image/ImageSettingViewController.h"
#include "menu/MenuViewController.h"
#include "network/NetworkSettingViewController.h"
#include "record/RecordSettingViewController.h"
#include "shell/MyNavigationBar.h"
#include "shell/ProgressHUD.h"
#include "testing/HudMessages.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"

namespace {

// A reply to the read of `name` with a "Ret" of success and an unreadable body of kind k.
std::string Hostile(const std::string& name, int k) {
    const std::string head = "{\"Name\":\"" + name + "\",\"Ret\":100,\"" + name + "\":";
    switch (k % 3) {
    case 0: return head + "{\"Enable\":true,\"Text\":\"ab\\u0000cd\"}}";
    case 1: return head + "{\"Enable\":true,\"Text\":\"\xff\xfe\xc0\xaf\"}}";
    default: return head + std::string(10000, '[') + std::string(10000, ']') + "}";
    }
}

class UnreadableE2E : public ConfigScreensE2E {};

TEST_F(UnreadableE2E, CApiAnswersAnErrorForEveryUnreadableReply) {
    StartDevice([](simdevice::SimDevice& d) {
        for (int k = 0; k < 3; k++) d.SetRawConfigReply("Test.Hostile" + std::to_string(k), Hostile("Test.Hostile" + std::to_string(k), k));
        d.SetConfig("Test.Fine", "{\"Enable\":true}");
    });
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const ConfigRead r = ReadConfig(("Test.Hostile" + std::to_string(k)).c_str());
        EXPECT_LT(r.param1, 0) << "an unreadable reply is no success (and an answer came)";
        EXPECT_NE(r.param1, -1) << "an answer came";
    }
    const ConfigRead fine = ReadConfig("Test.Fine");
    EXPECT_GT(fine.param1, 0);
    EXPECT_NE(fine.text.find("\"Enable\""), std::string::npos);
}

// Each screen over the names it reads, all of them unreadable: each says so.
TEST_F(UnreadableE2E, EveryScreenSaysItCouldNotRead) {
    const std::vector<std::string> names = {
        "Camera.Param", "NetWork.NetCommon", "NetWork.NetDNS", "NetWork.NetDHCP", "NetWork.Wifi", "StorageInfo",
        "General.General", "Record", "ExtRecord", "Detect.MotionDetect", "Detect.BlindDetect", "Detect.LossDetect",
        "Simplify.Encode", "EncodeCapability", "SystemFunction"};
    StartDevice([&](simdevice::SimDevice& d) {
        for (size_t i = 0; i < names.size(); i++) d.SetRawConfigReply(names[i], Hostile(names[i], (int)i));
    });
    const QString id = QString::fromStdString(devId);
    std::vector<SettingsScreen> screens = SettingsScreens(id);
    screens.push_back({"menu", [&](QWidget* from) { return (QWidget*)ConfigScreens::openDeviceMenu(from, id, 0, 1); }});
    for (const SettingsScreen& s : screens) {
        SCOPED_TRACE(s.name);
        ProgressHUD::instance().dismiss();
        testwait::HudMessages hud;
        const int before = (int)device->GetCounters().configGets;
        QPointer<QWidget> vc = s.open(nav.currentWidget());
        ASSERT_TRUE(vc);
        // The screen's reads reach the device, then a failure is said, with words.
        EXPECT_TRUE(WaitFor([&] { return device->GetCounters().configGets > before && hud.said(ProgressHUD::Error); }, 30000,
                            "the failure's message"))
            << "said:\n" << hud.all();
        EXPECT_FALSE(hud.said(ProgressHUD::Error, QStringLiteral(""))) << "said:\n" << hud.all();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The screen says it could not read: its banner is up, and the banner's key can be used (every
// read has answered).
bool SaysNotRead(ConfigScreen* vc) { return vc->notReadBanner() && vc->readAgainButton()->isEnabled(); }

// The image, network and encode screens after replies nobody can read: each says it could
// not read, for as long as that holds, saves nothing; once the device answers properly,
// "Read again" shows its values.
TEST_F(UnreadableE2E, NotReadUntilReadAgainBringsTheDevicesValues) {
    StartDevice();
    const QString id = QString::fromStdString(devId);
    struct Screen {
        const char* name;
        std::vector<std::string> reads;
        std::function<ConfigScreen*(QWidget*)> open;
        std::function<bool(ConfigScreen*)> shown; // the device's values are on the screen
    };
    const Screen screens[] = {
        {"image", {"Camera.Param"},
         [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openImageSettings(from, id, 0); },
         [](ConfigScreen* s) { return static_cast<ImageSettingViewController*>(s)->canSaved(); }},
        {"network", {"NetWork.NetCommon", "NetWork.NetDNS", "NetWork.NetDHCP"},
         [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(from, id); },
         [](ConfigScreen* s) {
             auto* vc = static_cast<NetworkSettingViewController*>(s);
             return vc->wasRead("NetWork.NetCommon") && vc->wasRead("NetWork.NetDNS") && vc->wasRead("NetWork.NetDHCP");
         }},
        {"encode", {"Simplify.Encode", "EncodeCapability"},
         [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(from, id, 0, 1); },
         [](ConfigScreen* s) {
             auto* vc = static_cast<PictureSettingViewController*>(s);
             return vc->capabilityArrived() && vc->canSetting();
         }},
    };
    // Nesting ten thousand deep, then bytes that are not UTF-8.
    for (const int kind : {2, 1}) {
        for (const Screen& s : screens) {
            SCOPED_TRACE(std::string(s.name) + (kind == 2 ? ", deep nesting" : ", not UTF-8"));
            for (const std::string& n : s.reads) device->SetRawConfigReply(n, Hostile(n, kind));
            ProgressHUD::instance().dismiss();
            const int sets = (int)device->GetCounters().configSets;
            QPointer<ConfigScreen> vc = s.open(nav.currentWidget());
            ASSERT_TRUE(vc);
            // Every read has answered once the key can be used.
            ASSERT_TRUE(WaitFor([&] { return SaysNotRead(vc); })) << "the screen says it could not read";
            QPushButton* again = vc->readAgainButton();
            EXPECT_FALSE(s.shown(vc));
            EXPECT_FALSE(vc->saveButton()->isEnabled());
            emit vc->saveButton()->clicked();
            // Still said once the failure's message has gone (the screen tests wait it out).
            ProgressHUD::instance().dismiss();
            QCoreApplication::processEvents();
            EXPECT_TRUE(vc->notReadBanner());

            for (const std::string& n : s.reads) device->SetRawConfigReply(n, "");
            QTest::mouseClick(again, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return vc->notReadBanner() == nullptr && s.shown(vc); }))
                << "banner " << (vc->notReadBanner() != nullptr);
            EXPECT_TRUE(vc->saveButton()->isEnabled());
            EXPECT_EQ((int)device->GetCounters().configSets, sets) << "nothing was written";
            while (nav.depth() > 1) nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Answers of success that do not bring the values asked ("Ret" 100 with only "Name" and
// "SessionID"; a per-channel list short of the channel): every configuration screen says it
// could not read, its rows are out of reach and Save is off and writes nothing; once the
// device sends its values, "Read again" brings them.
TEST_F(UnreadableE2E, AnswersWithoutTheirValuesAreNotReadOnEveryScreen) {
    StartDevice();
    const QString id = QString::fromStdString(devId);
    struct Case {
        const char* name;
        std::function<void(simdevice::Behaviour&)> without;
        std::function<ConfigScreen*(QWidget*)> open;
    };
    const auto noMember = [](simdevice::Behaviour& b) { b.configWithoutValues = true; };
    const auto emptyLists = [](simdevice::Behaviour& b) { b.configListLimit = 0; };
    const Case cases[] = {
        {"image", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openImageSettings(from, id, 0); }},
        {"network", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(from, id); }},
        {"wifi", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openWifiSettings(from, id, 0); }},
        {"storage", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openStorageSettings(from, id, 0); }},
        {"record", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openRecordSettings(from, id, 0); }},
        {"alarm", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openAlarmSettings(from, id, 0, 1); }},
        {"encode", noMember, [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(from, id, 0, 1); }},
        {"encode, list short of the channel", emptyLists,
         [&](QWidget* from) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(from, id, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->UpdateBehaviour(c.without);
        ProgressHUD::instance().dismiss();
        const int sets = (int)device->GetCounters().configSets;
        QPointer<ConfigScreen> vc = c.open(nav.currentWidget());
        ASSERT_TRUE(vc);
        ASSERT_TRUE(WaitFor([&] { return SaysNotRead(vc); })) << "the screen says it could not read";
        QPushButton* again = vc->readAgainButton();
        ASSERT_TRUE(vc->saveButton());
        EXPECT_FALSE(vc->saveButton()->isEnabled());
        // Every row under the banner is out of reach, and none is hidden behind it.
        const QRect banner = vc->notReadBanner()->geometry();
        const int barTop = vc->navigationBar()->geometry().top();
        for (QWidget* w : vc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == vc->notReadBanner() || w == (QWidget*)vc->navigationBar() || w == &ProgressHUD::instance() || !w->isVisible() ||
                w->geometry().top() <= barTop)
                continue;
            EXPECT_FALSE(w->geometry().intersects(banner)) << "covered: " << w->metaObject()->className() << " "
                                                           << w->objectName().toStdString();
        }
        for (QWidget* w : vc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == vc->notReadBanner() || !w->isVisible() || w->geometry().top() <= banner.top() || w->isWindow()) continue;
            EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        // A write the click sent would reach the device before the reads "Read again" sends
        // after it: once those have brought the values, the count of writes says it all.
        emit vc->saveButton()->clicked();

        device->UpdateBehaviour([](simdevice::Behaviour& b) {
            b.configWithoutValues = false;
            b.configListLimit = -1;
        });
        QTest::mouseClick(again, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return vc->notReadBanner() == nullptr && vc->saveButton()->isEnabled(); }))
            << "banner " << (vc->notReadBanner() != nullptr);
        EXPECT_EQ((int)device->GetCounters().configSets, sets) << "nothing was written";
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
