// Configuration screens in a real window (Xvfb with a window manager, pictures grabbed from the
// X server's root window) at a small phone's 320x568, a phone's 375x667 and a desktop's
// 1280x800, against the simulated device:
// - reads answered with success but without the values asked, with empty records, impossible
//   (negative) values or lists cut short (the simulated device's reply-fault switch), every read
//   of a screen or one of them: each screen says why it could not read, in the banner under its
//   bar as drawn, with Save off, shows no value (not its starting ones, nor those of the reads
//   that brought theirs), and writes nothing;
// - a device whose login is refused: the banner says the refusal in its lasting words;
// - the encoding screen while its second read is slow: the loading words until it is in;
// - every form laid out for the window in the not-read look, also after a resize (ScreenChecks'
//   FlowFaults);
// - the image screen over a record of three members: Save sends those three with the change
//   and nothing else; a Save that changes nothing sends nothing.
// The grabs are kept in <build>/test-artefacts/realwindow-config-*.png for a look.
#include <gtest/gtest.h>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include "analysis/SmartAnalyticsViewController.h"
#include "binding/ConfigScreen.h"
#include "binding/NotReadBanner.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "form/FormValues.h"
#include "shell/UISwitch.h"
#include "image/ImageSettingViewController.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"
#include "testing/RealWindow.h"
#include "testing/ScreenChecks.h"

using namespace realwindow;
using testing_e2e::LiveDevice;

namespace {

class RealWindowConfig : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        SettingsStore::resetStandard();
    }
    void TearDown() override {
        ProgressHUD::instance().dismiss();
        while (nav && nav->depth() > 1) nav->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        nav.reset();
        live.Stop();
        AppPaths::setBase(QString());
        SettingsStore::resetStandard();
    }
    // The device started (behaviour as given), English texts, and a window of the pass's size.
    void Start(const std::function<void(simdevice::Behaviour&)>& behaviour = nullptr) {
        live.channels = 1;
        ASSERT_TRUE(live.Start(behaviour));
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        id = QString::fromStdString(live.devId);
        const QSize size = GetParam();
        Points::setScreenSize(size.width(), size.height());
        nav = std::make_unique<NavigationStack>();
        nav->setGeometry(QRect(QPoint(100, 60), size));
        nav->setRoot(new QWidget());
        ASSERT_TRUE(ShowAndWait(nav.get()));
    }
    std::string Name(const char* what) const {
        return std::string("config-") + what + "-" + std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    }
    // The screen's banner is up with its key usable (every read answered), grabbed once the X
    // server shows it drawn (its words and key, not an empty strip), the picture kept. The
    // form shows no value: no control says it holds one, and no field draws any text.
    void ExpectBannerDrawn(ConfigScreen* vc, const std::string& name) {
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->notReadBanner() && vc->readAgainButton()->isEnabled(); }, 20000,
                                          "the not-read banner"));
        // The failure's message fades; the banner stays.
        const QRect hud = ProgressHUD::instance().isVisible() ? ScreenRect(&ProgressHUD::instance()) : QRect();
        ProgressHUD::instance().dismiss();
        ASSERT_TRUE(vc->saveButton());
        EXPECT_FALSE(vc->saveButton()->isEnabled());
        const QRect banner = ScreenRect(vc->notReadBanner());
        const QRect window = ScreenRect(nav.get());
        EXPECT_TRUE(window.contains(banner)) << "the banner is inside the window";
        // Nothing of the form lies under the banner.
        for (QWidget* w : vc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == vc->notReadBanner() || w == (QWidget*)vc->navigationBar() || !w->isVisible() || w->isWindow() ||
                ScreenRect(w).top() < ScreenRect(vc->navigationBar()).bottom())
                continue;
            EXPECT_FALSE(ScreenRect(w).intersects(banner)) << "under the banner: " << w->metaObject()->className();
        }
        QImage grab;
        // Drawn, with the message gone from the screen too.
        EXPECT_TRUE(WaitForScreen(
            [&](const QImage& g) {
                return DistinctColours(g, banner, 50) >= 10 && (hud.isEmpty() || ShareNotColour(g, hud, QColor(Qt::black), 24) > 0.97);
            },
            20000, &grab));
        SaveForLook(grab.copy(window), name);
        // Laid out for the window: every label and control in it, none over another.
        const QStringList flow = screenchecks::FlowFaults(vc, nav.get());
        EXPECT_TRUE(flow.isEmpty()) << flow.join(u'\n').toStdString();
        const QStringList shown = FormValues::shown(vc);
        EXPECT_TRUE(shown.isEmpty()) << "values shown:\n" << shown.join(u'\n').toStdString();
        // Inside its row's separator lines.
        for (QLineEdit* f : vc->findChildren<QLineEdit*>())
            if (f->isVisible())
                EXPECT_TRUE(Uniform(grab, ScreenRect(f).adjusted(0, 3, 0, -3), 8)) << "a field draws something: " << f->text().toStdString();
    }
    // The not-read look at the other kind of size and back, scrolled there (the form stays under
    // the banner, no row left behind): the layout faults of each step.
    QStringList ResizedNotReadFaults(ConfigScreen* vc) {
        const QSize size = GetParam(), other = size.width() < 1000 ? QSize(1280, 800) : QSize(320, 568);
        QPointer<ConfigScreen> guard(vc);
        return DriveSizes(nav.get(), {{other}, {other, 1}, {size}}, [&](const SizeStep&) {
            return guard ? screenchecks::FlowFaults(guard, nav.get()) : QStringList{QStringLiteral("the screen went away")};
        });
    }
    // A Save click writes nothing: the reads that "Read again" sends after it reach the device,
    // and no write came before them.
    void ExpectSaveWritesNothing(ConfigScreen* vc) {
        const simdevice::Counters before = live.device->GetCounters();
        Click(ScreenRect(vc->saveButton()).center());
        Click(ScreenRect(vc->readAgainButton()).center());
        ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().configGets > before.configGets; }, 20000,
                                          "the reads sent again after the Save click"));
        EXPECT_EQ(live.device->GetCounters().configSets, before.configSets) << "nothing was written";
    }

    QTemporaryDir home;
    LiveDevice live;
    QString id;
    std::unique_ptr<NavigationStack> nav;
};

struct ScreenCase {
    const char* name;
    std::function<ConfigScreen*(QWidget*, const QString&)> open;
};
const ScreenCase kScreens[] = {
    {"image", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openImageSettings(f, id, 0); }},
    {"network", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, id); }},
    {"wifi", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openWifiSettings(f, id, 0); }},
    {"storage", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, id, 0); }},
    {"record", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, id, 0); }},
    {"alarm", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openAlarmSettings(f, id, 0, 1); }},
    {"encode", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, id, 0, 1); }},
};

TEST_P(RealWindowConfig, AnswersWithoutTheirValuesShowTheNotReadBannerWithSaveOff) {
    Start();
    struct Fault {
        const char* name;
        std::function<void(simdevice::Behaviour&)> answers;
        const char* screens; // the screens it is tried on ("" every one)
    };
    const auto fault = [](simdevice::Fault kind) {
        return [kind](simdevice::Behaviour& b) { b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "", {.kind = kind}); };
    };
    // One read of each screen without its member, the others answered (the image screen has
    // one read only).
    const auto oneRead = [](simdevice::Behaviour& b) {
        for (const char* name : {"Camera.Param", "NetWork.NetDNS", "General.General", "ExtRecord", "Detect.LossDetect", "EncodeCapability"})
            b.SetReplyFault(simdevice::ReplyKind::ConfigRead, name, {.kind = simdevice::Fault::Missing});
    };
    // Every read of the device spoiled one way (the reply-fault switch); lists cut short spoil
    // only the screens that read a list (encoding, the address and storage screens).
    const Fault faults[] = {
        {"no-member", fault(simdevice::Fault::Missing), ""},
        {"empty-record", fault(simdevice::Fault::EmptyObject), ""},
        {"negative-values", fault(simdevice::Fault::OutOfRange), ""},
        {"short-list", fault(simdevice::Fault::ShortList), "encode network wifi storage"},
        {"one-read-missing", oneRead, ""},
    };
    for (const Fault& f : faults) {
        for (const ScreenCase& s : kScreens) {
            if (*f.screens && (" " + std::string(f.screens) + " ").find(" " + std::string(s.name) + " ") == std::string::npos) continue;
            SCOPED_TRACE(std::string(f.name) + " " + s.name);
            live.device->UpdateBehaviour([&](simdevice::Behaviour& b) {
                b = simdevice::Behaviour{};
                f.answers(b);
            });
            QPointer<ConfigScreen> vc = s.open(nav->currentWidget(), id);
            ASSERT_TRUE(vc);
            ExpectBannerDrawn(vc, Name((std::string(f.name) + "-" + s.name).c_str()));
            if (std::string(f.name) == "no-member") {
                const QStringList resized = ResizedNotReadFaults(vc);
                EXPECT_TRUE(resized.isEmpty()) << resized.join(u'\n').toStdString();
            }
            // Why it was not read, in the banner's lasting words: the SDK's refusal of the answer.
            auto* banner = qobject_cast<NotReadBanner*>(vc->notReadBanner());
            ASSERT_TRUE(banner);
            const QString why = banner->text().section(u'\n', 0, 0);
            EXPECT_TRUE(why == GUI::GUI_TS("EE_NO_VALUES") || why == GUI::GUI_TS("EE_BAD_VALUES")) << banner->text().toStdString();
            ExpectSaveWritesNothing(vc);
            while (nav->depth() > 1) nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A device whose login is refused: every configuration screen says the refusal in the banner,
// not only that it could not read (the refusal's toast fades).
TEST_P(RealWindowConfig, ARefusedDeviceSaysTheRefusalInTheBanner) {
    Start([](simdevice::Behaviour& b) { b.loginRefuseRet = 203; });
    const QString refusal = QStringLiteral("Wrong password");
    for (const ScreenCase& s : kScreens) {
        SCOPED_TRACE(s.name);
        QPointer<ConfigScreen> vc = s.open(nav->currentWidget(), id);
        ASSERT_TRUE(vc);
        ExpectBannerDrawn(vc, Name((std::string("refused-") + s.name).c_str()));
        auto* banner = qobject_cast<NotReadBanner*>(vc->notReadBanner());
        ASSERT_TRUE(banner);
        EXPECT_TRUE(banner->text().startsWith(refusal)) << banner->text().toStdString();
        while (nav->depth() > 1) nav->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(live.device->GetCounters().configGets, 0) << "nothing is asked of a refused session";
}

// The image screen over a device whose camera record carries three members: the switch moved
// and saved by real clicks sends those three, flip and mirror changed, nothing made up; a Save
// with nothing changed sends nothing.
TEST_P(RealWindowConfig, ImageSaveSendsTheMembersReadWithTheChangeOnly) {
    Start();
    const std::string three = R"({"DayNightColor":"0x00000002","PictureFlip":"0x00000000","PictureMirror":"0x00000000"})";
    live.device->SetConfig("Camera.Param.[0]", three);
    auto open = [&] {
        QPointer<ImageSettingViewController> vc = ConfigScreens::openImageSettings(nav->currentWidget(), id, 0);
        EXPECT_TRUE(LiveDevice::PumpUntil([&] { return vc && vc->canSaved() && vc->saveButton()->isEnabled() && !ProgressHUD::instance().isShown(); },
                                          20000, "the camera values read"));
        return vc;
    };
    QPointer<ImageSettingViewController> vc = open();
    ASSERT_TRUE(vc && vc->canSaved());
    EXPECT_FALSE(vc->switchView()->isOn());
    // Grabbed once the X server no longer shows the loading message (it sits in the window's
    // centre): the form as the user sees it.
    QImage grab;
    const QRect middle = QRect(QPoint(0, 0), QSize(100, 50)).translated(ScreenRect(nav.get()).center() - QPoint(50, 25));
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return ShareNotColour(g, middle, QColor(Qt::black), 24) > 0.97; }, 20000, &grab));
    SaveForLook(grab.copy(ScreenRect(nav.get())), Name("image-three-members"));
    const int sets = live.device->GetCounters().configSets;
    Click(ScreenRect(vc->switchView()).center());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->switchView()->isOn(); }, 10000, "the switch on"));
    Click(ScreenRect(vc->saveButton()).center());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().configSets > sets; }, 20000, "the write"));
    const QJsonObject stored = QJsonDocument::fromJson(QByteArray::fromStdString(live.device->GetConfig("Camera.Param.[0]"))).object();
    EXPECT_EQ(stored, QJsonDocument::fromJson(
                          R"({"DayNightColor":"0x00000002","PictureFlip":"0x00000001","PictureMirror":"0x00000001"})")
                          .object())
        << live.device->GetConfig("Camera.Param.[0]");
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return nav->depth() == 1; }, 20000, "the screen closed after its save"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened again and saved unchanged: nothing goes to the device; the next screen's read
    // reaches it after where a write would have.
    vc = open();
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->switchView()->isOn());
    const simdevice::Counters before = live.device->GetCounters();
    Click(ScreenRect(vc->saveButton()).center());
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return nav->depth() == 1; }, 20000, "the screen closed after its save"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vc = open();
    ASSERT_TRUE(vc);
    EXPECT_GT(live.device->GetCounters().configGets, before.configGets);
    EXPECT_EQ(live.device->GetCounters().configSets, before.configSets) << "a save without a change sent nothing";
}

// The video-analysis rule list whose rules could not be read: the same banner and look, its
// first row ("Smart analytics", then "Show traces") under the banner, not half covered by it.
TEST_P(RealWindowConfig, UnreadAnalysisRulesShowTheSameBanner) {
    Start([](simdevice::Behaviour& b) { b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "Detect.Analyze", {.kind = simdevice::Fault::EmptyObject}); });
    QPointer<SmartAnalyticsViewController> vc = ConfigScreens::openSmartAnalytics(nav->currentWidget(), id, 0);
    ASSERT_TRUE(vc);
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->notReadBanner() && vc->notReadBanner()->isVisible(); }, 20000,
                                      "the rules' not-read banner"));
    const QRect hud = ProgressHUD::instance().isVisible() ? ScreenRect(&ProgressHUD::instance()) : QRect();
    ProgressHUD::instance().dismiss();
    const QRect banner = ScreenRect(vc->notReadBanner());
    EXPECT_EQ(vc->notReadBanner()->text().section(u'\n', 0, 0), GUI::GUI_TS("EE_NO_VALUES"));
    for (int r = 0; r < 2; ++r) {
        ASSERT_TRUE(vc->row(0, r));
        EXPECT_GT(ScreenRect(vc->row(0, r)).top(), banner.bottom()) << "row " << r << " under the banner";
        EXPECT_FALSE(vc->row(0, r)->isEnabled()) << r;
    }
    // No switch's setting nor module's choice shown as the device's.
    EXPECT_TRUE(FormValues::shown(vc).isEmpty()) << FormValues::shown(vc).join(u'\n').toStdString();
    QImage grab;
    EXPECT_TRUE(WaitForScreen(
        [&](const QImage& g) {
            return DistinctColours(g, banner, 50) >= 10 && (hud.isEmpty() || ShareNotColour(g, hud, QColor(Qt::black), 24) > 0.97);
        },
        20000, &grab));
    SaveForLook(grab.copy(ScreenRect(nav.get())), Name("analysis-rules-not-read"));
    EXPECT_EQ(live.device->GetCounters().configSets, 0);
}

// The encoding screen of a device slow to give its encoder's capability (the second read): until
// it is in, the screen says it is loading, in the words every screen uses, its form shows no
// value and Save is off (it showed an empty form with Save off and no word of why).
TEST_P(RealWindowConfig, EncodingSaysItIsLoadingUntilTheCapabilityIsIn) {
    Start([](simdevice::Behaviour& b) {
        b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "EncodeCapability", {.kind = simdevice::Fault::Slow, .ms = 60000});
    });
    const int before = live.device->GetCounters().configGets;
    QPointer<ConfigScreen> vc = static_cast<ConfigScreen*>(ConfigScreens::openEncodeSettings(nav->currentWidget(), id, 0, 1));
    ASSERT_TRUE(vc);
    // Both reads at the device: the encoding answered, the capability on its way.
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().configGets >= before + 2; }, 20000,
                                      "the capability's read at the device"));
    LiveDevice::PumpFor(300);
    ProgressHUD& hud = ProgressHUD::instance();
    EXPECT_TRUE(hud.isShown());
    EXPECT_EQ(hud.kind(), ProgressHUD::Status);
    EXPECT_EQ(hud.text(), GUI::GUI_TS("Loading_Cfg2"));
    EXPECT_FALSE(vc->saveButton()->isEnabled());
    EXPECT_FALSE(vc->notReadBanner());
    EXPECT_TRUE(FormValues::shown(vc).isEmpty()) << FormValues::shown(vc).join(u'\n').toStdString();
    // As drawn: the loading words over the form.
    QImage grab;
    EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return DistinctColours(g, ScreenRect(&hud), 50) >= 5; }, 20000, &grab));
    SaveForLook(grab.copy(ScreenRect(nav.get())), Name("encode-capability-slow"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealWindowConfig, ::testing::Values(QSize(320, 568), QSize(375, 667), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& i) {
                             return std::to_string(i.param.width()) + "x" + std::to_string(i.param.height());
                         });

} // namespace
