// Configuration screens in a real window (Xvfb with a window manager, pictures grabbed from the
// X server's root window) at a phone's 375x667 against the simulated device, when the device
// answers its reads with success but without the values asked: each screen shows that it could
// not read, in the banner under its bar as drawn, with Save off. The grabs are kept in
// <build>/test-artefacts/realwindow-config-*.png for a look.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include "binding/ConfigScreen.h"
#include "entry/ConfigScreens.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"
#include "testing/RealWindow.h"

using namespace realwindow;
using testing_e2e::LiveDevice;

namespace {

class RealWindowConfig : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        SettingsStore::resetStandard();
    }
    void TearDown() override {
        ProgressHUD::instance().dismiss();
        live.Stop();
        AppPaths::setBase(QString());
        SettingsStore::resetStandard();
    }
    QTemporaryDir home;
    LiveDevice live;
};

TEST_F(RealWindowConfig, AnswersWithoutTheirValuesShowTheNotReadBannerWithSaveOff) {
    live.channels = 1;
    ASSERT_TRUE(live.Start([](simdevice::Behaviour& b) { b.configWithoutValues = true; }));
    TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    const QString id = QString::fromStdString(live.devId);
    Points::setScreenSize(375, 667);
    NavigationStack nav;
    nav.setGeometry(QRect(100, 60, 375, 667));
    nav.setRoot(new QWidget());
    ASSERT_TRUE(ShowAndWait(&nav));

    struct Case {
        const char* name;
        std::function<void(simdevice::Behaviour&)> answers;
        std::function<ConfigScreen*(QWidget*)> open;
    };
    const auto noMember = [](simdevice::Behaviour& b) {
        b.configWithoutValues = true;
        b.configListLimit = -1;
    };
    const auto shortLists = [](simdevice::Behaviour& b) {
        b.configWithoutValues = false;
        b.configListLimit = 0;
    };
    const Case cases[] = {
        {"image", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openImageSettings(f, id, 0); }},
        {"network", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, id); }},
        {"wifi", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openWifiSettings(f, id, 0); }},
        {"storage", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, id, 0); }},
        {"record", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, id, 0); }},
        {"alarm", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openAlarmSettings(f, id, 0, 1); }},
        {"encode", noMember, [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, id, 0, 1); }},
        {"encode-short-list", shortLists,
         [&](QWidget* f) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, id, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live.device->UpdateBehaviour(c.answers);
        QPointer<ConfigScreen> vc = c.open(nav.currentWidget());
        ASSERT_TRUE(vc);
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->notReadBanner() && vc->readAgainButton()->isEnabled(); }, 20000,
                                          "the not-read banner"));
        // The failure's message fades; the banner stays.
        ProgressHUD::instance().dismiss();
        ASSERT_TRUE(vc->saveButton());
        EXPECT_FALSE(vc->saveButton()->isEnabled());
        const QRect banner = ScreenRect(vc->notReadBanner());
        const QRect window = ScreenRect(&nav);
        EXPECT_TRUE(window.contains(banner)) << "the banner is inside the window";
        QImage grab;
        // The banner as the X server shows it: its words and key drawn, not an empty strip.
        EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DistinctColours(g, banner, 50) >= 10; }, 20000, &grab));
        SaveForLook(grab.copy(window), std::string("config-") + c.name);
        const int sets = live.device->GetCounters().configSets;
        Click(ScreenRect(vc->saveButton()).center());
        LiveDevice::PumpFor(200);
        EXPECT_EQ(live.device->GetCounters().configSets, sets) << "nothing was written";
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
