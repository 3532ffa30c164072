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
//   and nothing else; a Save that changes nothing sends nothing;
// - a device writing every number as a JSON number, a decimal text, a "0x" text or a mix:
//   every screen reads and shows its values, a Save that changes nothing sends nothing, and a
//   Save after one change (encode, record, network, storage) sends every member the user did not
//   touch as the device wrote it, the changed one in the device's form too;
// - a device spelling its numbers other ways the readers take ("+25", " 25", "25 ", "25ab",
//   switches as false/true) and one writing its texts in GB 18030: encoding, recording, storage,
//   network and the device information of the about screen show the values the device holds.
// The grabs are kept in <build>/test-artefacts/realwindow-config-*.png for a look.
#include <gtest/gtest.h>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include "about/AboutSettingViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "binding/ConfigScreen.h"
#include "binding/NotReadBanner.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "form/FormValues.h"
#include "shell/UISwitch.h"
#include "image/ImageSettingViewController.h"
#include "encode/PictureSettingViewController.h"
#include "form/NetworkSettingTableViewCell.h"
#include "form/UISlider.h"
#include "network/NetworkSettingViewController.h"
#include "record/RecordSettingViewController.h"
#include "storage/StorageSettingViewController.h"
#include <cjson/cJSON.h>
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/HudMessages.h"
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
        // The banner as tall as its words: none cut, its key where the next tap finds it.
        if (auto* words = vc->notReadBanner()->findChild<QLabel*>(QStringLiteral("notReadLabel")))
            EXPECT_GE(words->height(), words->heightForWidth(words->width())) << "words cut: " << words->text().toStdString();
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
        ASSERT_TRUE(ClickOn(vc->saveButton()));
        ASSERT_TRUE(ClickOn(vc->readAgainButton()));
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
            // The refusal's words, then the member they concern in brackets when the SDK names one.
            EXPECT_TRUE(why.startsWith(GUI::GUI_TS("EE_NO_VALUES")) || why.startsWith(GUI::GUI_TS("EE_BAD_VALUES")))
                << banner->text().toStdString();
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
    ASSERT_TRUE(ClickOn(vc->switchView()));
    ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc->switchView()->isOn(); }, 10000, "the switch on"));
    ASSERT_TRUE(ClickOn(vc->saveButton()));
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
    ASSERT_TRUE(ClickOn(vc->saveButton()));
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

// Values that each hold their kind but contradict each other: free space above the disk's,
// a mask that is no mask with the broadcast address as gateway, a gateway outside the subnet.
// The screens showing them show the not-read look instead, with Save off, and write nothing.
TEST_P(RealWindowConfig, ValuesThatContradictEachOtherAreNotShownAsRead) {
    Start();
    struct Case {
        const char* name;
        const char* config;
        const char* record;
        const char* screen;
    } cases[] = {
        {"free-above-total", "StorageInfo",
         R"([{"PartNumber":1,"PlysicalNo":0,"Partition":[{"DirverType":0,"IsCurrent":true,"RemainSpace":"0x7FFFFFFF","TotalSpace":"0x00000000"}]}])",
         "storage"},
        {"mask-no-mask", "NetWork.NetCommon",
         R"({"GateWay":"0xFFFFFFFF","HostIP":"0x0100007F","HostName":"SimDevice","HttpPort":80,"MAC":"00:12:34:56:78:9a","Submask":"0x78563412","TCPPort":34567})",
         "network"},
        {"gateway-off-subnet", "NetWork.Wifi",
         R"({"Auth":"WPA2","Channel":6,"Enable":false,"EncrypType":"AES","GateWay":"0x0102A8C0","HostIP":"0x0A01A8C0","KeyType":1,"Keys":"k","NetType":"Infra","SSID":"SimNet","Submask":"0x00FFFFFF"})",
         "wifi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = live.device->GetConfig(c.config);
        live.device->SetConfig(c.config, c.record);
        const ScreenCase* s = nullptr;
        for (const ScreenCase& k : kScreens)
            if (std::string(k.name) == c.screen) s = &k;
        ASSERT_TRUE(s);
        QPointer<ConfigScreen> vc = s->open(nav->currentWidget(), id);
        ASSERT_TRUE(vc);
        ExpectBannerDrawn(vc, Name(c.name));
        auto* banner = qobject_cast<NotReadBanner*>(vc->notReadBanner());
        ASSERT_TRUE(banner);
        EXPECT_TRUE(banner->text().section(u'\n', 0, 0).startsWith(GUI::GUI_TS("EE_BAD_VALUES"))) << banner->text().toStdString();
        ExpectSaveWritesNothing(vc);
        EXPECT_EQ(live.device->GetConfig(c.config), c.record) << "never written back";
        while (nav->depth() > 1) nav->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        live.device->SetConfig(c.config, kept);
    }
}

// A device's record as that device, writing its numbers in `form`, sends it.
QJsonValue AsSent(const std::string& name, const std::string& text, simdevice::NumberForm form) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", name.c_str());
    cJSON_AddItemToObject(o, name.c_str(), cJSON_Parse(text.c_str()));
    simdevice::WriteNumbers(o, form, 7);
    char* t = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(o, name.c_str()));
    const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + (t ? t : "null") + "]").array().at(0);
    cJSON_free(t);
    cJSON_Delete(o);
    return v;
}

// Where two values differ ("A.B", "[0].Enable").
void Differ(const QJsonValue& a, const QJsonValue& b, const QString& at, QStringList& out) {
    if (a.isObject() && b.isObject()) {
        QStringList keys = a.toObject().keys() + b.toObject().keys();
        keys.removeDuplicates();
        for (const QString& k : keys) Differ(a.toObject().value(k), b.toObject().value(k), at.isEmpty() ? k : at + "." + k, out);
    } else if (a.isArray() && b.isArray()) {
        for (qsizetype i = 0; i < std::max(a.toArray().size(), b.toArray().size()); ++i)
            Differ(a.toArray().at(i), b.toArray().at(i), at + QStringLiteral("[%1]").arg(i), out);
    } else if (a != b) {
        out << at + ": " + QString::fromUtf8(QJsonDocument(QJsonArray{a, b}).toJson(QJsonDocument::Compact));
    }
}

const simdevice::NumberForm kForms[] = {simdevice::NumberForm::Number, simdevice::NumberForm::Decimal, simdevice::NumberForm::Hex,
                                        simdevice::NumberForm::Mix};

// Every screen against a device writing its numbers in each form: the values read and shown
// (Save on, no banner, the form's controls showing values), and a Save that changes nothing
// sends nothing.
// What the screens write by their own rules even when the user changes nothing: the Wi-Fi
// screen turns the interface on, and with both streams recording the record screen makes the
// selected one record ("Manual") and the other not ("Close"). A device already so.
void AsTheScreensWrite(simdevice::SimDevice& d) {
    std::string wifi = d.GetConfig("NetWork.Wifi");
    wifi.replace(wifi.find("\"Enable\":false"), 14, "\"Enable\":true");
    d.SetConfig("NetWork.Wifi", wifi);
    std::string rec = d.GetConfig("Record.[0]");
    rec.replace(rec.find("\"ConfigRecord\""), 14, "\"Manual\"");
    d.SetConfig("Record.[0]", rec);
}

TEST_P(RealWindowConfig, EveryScreenReadsEveryNumberForm) {
    Start();
    AsTheScreensWrite(*live.device);
    for (simdevice::NumberForm form : kForms) {
        live.device->UpdateBehaviour([&](simdevice::Behaviour& b) {
            b.numberForm = form;
            b.numberSeed = 7;
        });
        for (const ScreenCase& s : kScreens) {
            SCOPED_TRACE(std::string(simdevice::NumberFormName(form)) + " " + s.name);
            QPointer<ConfigScreen> vc = s.open(nav->currentWidget(), id);
            ASSERT_TRUE(vc);
            ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc && vc->valuesRead() && vc->saveButton()->isEnabled() && !ProgressHUD::instance().isShown(); },
                                              20000, "the values read"));
            EXPECT_FALSE(vc->notReadBanner() && vc->notReadBanner()->isVisible());
            EXPECT_FALSE(FormValues::shown(vc).isEmpty()) << "values shown";
            QImage grab;
            const QRect middle = QRect(QPoint(0, 0), QSize(100, 50)).translated(ScreenRect(nav.get()).center() - QPoint(50, 25));
            EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return ShareNotColour(g, middle, QColor(Qt::black), 24) > 0.97; }, 20000, &grab));
            SaveForLook(grab.copy(ScreenRect(nav.get())), Name((std::string(simdevice::NumberFormName(form)) + "-" + s.name).c_str()));
            const int sets = live.device->GetCounters().configSets;
            const int gets = live.device->GetCounters().configGets;
            testwait::HudMessages said;
            ASSERT_TRUE(ClickOn(vc->saveButton()));
            // Taken as saved: the screen closes, or says so (the encode and Wi-Fi screens stay).
            const QString saved = GUI::GUI_TS("Save_Success");
            ASSERT_TRUE(LiveDevice::PumpUntil(
                [&] { return nav->depth() == 1 || said.said(ProgressHUD::Success) || said.said(ProgressHUD::Status, saved); }, 20000,
                "the save taken"))
                << said.all();
            while (nav->depth() > 1) nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ProgressHUD::instance().dismiss();
            // The next screen's reads reach the device after where a write would have.
            vc = s.open(nav->currentWidget(), id);
            ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().configGets > gets && vc && vc->valuesRead(); }, 20000,
                                              "the next read"));
            EXPECT_EQ(live.device->GetCounters().configSets, sets) << "a save without a change sent nothing";
            while (nav->depth() > 1) nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ProgressHUD::instance().dismiss();
        }
    }
}

// A Save after one change against a device writing "0x" texts (and the mix): the record the
// device stores (it keeps what it is sent) is the one it sent, every member as it wrote it,
// except the one changed, which holds its new value in the device's form.
TEST_P(RealWindowConfig, AChangedSaveKeepsTheDevicesForm) {
    Start();
    AsTheScreensWrite(*live.device);
    struct Change {
        const char* screen;
        const char* stored;  // the device's record the save goes into
        const char* asked;   // the name its answer carries (a channel's read: "<name>.[0]")
        std::function<ConfigScreen*(QWidget*, const QString&)> open;
        std::function<void(ConfigScreen*)> change;
        QString member;       // the member the change writes
        QJsonValue value;     // its new value as the device writes it in "0x" texts
        int entry = -1;       // the channel's entry of a device-wide list
    };
    const Change changes[] = {
        {"encode", "Simplify.Encode", "Simplify.Encode", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, id, 0, 1); },
         [](ConfigScreen* vc) { QTest::mouseClick(static_cast<PictureSettingViewController*>(vc)->mainVoiceSwitch(), Qt::LeftButton); },
         "MainFormat.AudioEnable", false, 0},
        {"record", "Record.[0]", "Record.[0]", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, id, 0); },
         [](ConfigScreen* vc) {
             UISlider* pre = static_cast<RecordSettingViewController*>(vc)->timeSlider();
             pre->setValue(pre->value() == 6 ? 7 : 6);
         },
         "PreRecord", "0x00000006"},
        {"network", "NetWork.NetCommon", "NetWork.NetCommon", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, id); },
         [](ConfigScreen* vc) {
             QLineEdit* ip = static_cast<NetworkSettingViewController*>(vc)->getCurrenCellWith(1)->detailTF();
             // The row takes the tap (its body is over the field) and gives the field the focus.
             Click(ScreenRect(ip).center());
             const QString next = ip->text() == QLatin1String("127.0.0.2") ? QStringLiteral("127.0.0.3") : QStringLiteral("127.0.0.2");
             ip->selectAll();
             QTest::keyClicks(ip, next);
         },
         "HostIP", "0x0200007F"},
        {"storage", "General.General", "General.General", [](QWidget* f, const QString& id) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, id, 0); },
         [](ConfigScreen* vc) { QTest::mouseClick(static_cast<StorageSettingViewController*>(vc)->coverSwitch(), Qt::LeftButton); }, "OverWrite",
         "StopRecord"},
    };
    for (simdevice::NumberForm form : {simdevice::NumberForm::Hex, simdevice::NumberForm::Mix}) {
        live.device->UpdateBehaviour([&](simdevice::Behaviour& b) {
            b.numberForm = form;
            b.numberSeed = 7;
        });
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(simdevice::NumberFormName(form)) + " " + c.screen);
            QJsonValue sent = AsSent(c.asked, live.device->GetConfig(c.stored), form);
            if (c.entry >= 0) sent = sent.toArray().at(c.entry);
            QPointer<ConfigScreen> vc = c.open(nav->currentWidget(), id);
            ASSERT_TRUE(vc);
            ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc && vc->valuesRead() && vc->saveButton()->isEnabled() && !ProgressHUD::instance().isShown(); },
                                              20000, "the values read"));
            c.change(vc);
            QImage grab;
            EXPECT_TRUE(WaitForScreen([&](const QImage&) { return true; }, 2000, &grab));
            SaveForLook(grab.copy(ScreenRect(nav.get())), Name((std::string("changed-") + simdevice::NumberFormName(form) + "-" + c.screen).c_str()));
            const int sets = live.device->GetCounters().configSets;
            ASSERT_TRUE(ClickOn(vc->saveButton()));
            ASSERT_TRUE(LiveDevice::PumpUntil([&] { return live.device->GetCounters().configSets > sets; }, 20000, "the write taken"));
            while (nav->depth() > 1) nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ProgressHUD::instance().dismiss();
            QJsonValue stored = QJsonDocument::fromJson(QByteArray::fromStdString("[" + live.device->GetConfig(c.stored) + "]")).array().at(0);
            if (c.entry >= 0) stored = stored.toArray().at(c.entry);
            QStringList differ;
            Differ(sent, stored, QString(), differ);
            ASSERT_EQ(differ.size(), 1) << differ.join(u'\n').toStdString();
            EXPECT_TRUE(differ[0].startsWith(c.member + ":")) << differ[0].toStdString();
            if (form == simdevice::NumberForm::Hex) {
                QJsonValue now = stored;
                for (const QString& k : c.member.split(u'.')) now = now.toObject().value(k);
                EXPECT_EQ(now, c.value) << differ[0].toStdString();
            }
        }
    }
}

// The encoding screen of a device slow to give its encoder's capability (the second read): until
// it is in, the screen says it is loading, in the words every screen uses, its form shows no
// value and Save is off (it showed an empty form with Save off and no word of why).
// Every screen that shows device values against a device spelling its numbers as "+25", " 25",
// "25 ", "25ab" or its switches as false/true, and against one writing GB 18030: each shows what
// the device holds (its record compared, not only that something is shown), and its picture is
// kept ("config-spelled-<spelling>-<screen>-<size>").
TEST_P(RealWindowConfig, EveryScreenShowsTheDevicesValuesInEverySpelling) {
    Start();
    // What the device holds, as it keeps it.
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(live.device->GetConfig("Record.[0]"))).object();
    const QJsonObject encode =
        QJsonDocument::fromJson(QByteArray::fromStdString(live.device->GetConfig("Simplify.Encode"))).array().at(0).toObject();
    const QJsonObject system = QJsonDocument::fromJson(QByteArray::fromStdString(live.device->GetConfig("SystemInfo"))).object();
    const QJsonObject disk = QJsonDocument::fromJson(QByteArray::fromStdString(live.device->GetConfig("StorageInfo")))
                                 .array().at(0).toObject().value(QLatin1String("Partition")).toArray().at(0).toObject();
    const auto hex = [](const QJsonValue& v) { return (int)v.toString().mid(2).toUInt(nullptr, 16); };
    struct Spelled {
        const char* name;
        std::vector<simdevice::SpellingRule> rules;
        bool gb18030;
    };
    using Sp = simdevice::Spelling;
    const Spelled spellings[] = {{"plus", {{Sp::Plus}}, false},       {"blank-before", {{Sp::BlankBefore}}, false},
                                 {"blank-after", {{Sp::BlankAfter}}, false}, {"tail", {{Sp::Tail}}, false},
                                 {"boolean", {{Sp::Boolean}}, false}, {"gb18030", {}, true}};
    struct Shown {
        const char* name;
        std::function<ConfigScreen*(QWidget*, const QString&)> open;
        std::function<void(ConfigScreen*)> check;
    };
    const Shown screens[] = {
        {"encode", [](QWidget* f, const QString& d) { return (ConfigScreen*)ConfigScreens::openEncodeSettings(f, d, 0, 1); },
         [&](ConfigScreen* vc) {
             const SDK_VIDEO_FORMAT& main = static_cast<PictureSettingViewController*>(vc)->channelCfg().dstMainFmt.vfFormat;
             const QJsonObject video = encode.value(QLatin1String("MainFormat")).toObject().value(QLatin1String("Video")).toObject();
             EXPECT_EQ(main.nFPS, video.value(QLatin1String("FPS")).toInt());
             EXPECT_EQ(main.nBitRate, video.value(QLatin1String("BitRate")).toInt());
             EXPECT_TRUE(FormValues::shown(vc).join(u'\n').contains(QString::number(video.value(QLatin1String("FPS")).toInt())))
                 << FormValues::shown(vc).join(u'\n').toStdString();
         }},
        {"record", [](QWidget* f, const QString& d) { return (ConfigScreen*)ConfigScreens::openRecordSettings(f, d, 0); },
         [&](ConfigScreen* vc) {
             auto* r = static_cast<RecordSettingViewController*>(vc);
             EXPECT_EQ(r->mainStreamCfg().iPreRecord, record.value(QLatin1String("PreRecord")).toInt());
             EXPECT_EQ(r->mainStreamCfg().iPacketLength, record.value(QLatin1String("PacketLength")).toInt());
             EXPECT_TRUE(r->timeLab()->text().contains(QString::number(record.value(QLatin1String("PreRecord")).toInt())))
                 << r->timeLab()->text().toStdString();
             EXPECT_TRUE(r->lengthLab()->text().contains(QString::number(record.value(QLatin1String("PacketLength")).toInt())))
                 << r->lengthLab()->text().toStdString();
         }},
        {"storage", [](QWidget* f, const QString& d) { return (ConfigScreen*)ConfigScreens::openStorageSettings(f, d, 0); },
         [&](ConfigScreen* vc) {
             auto* st = static_cast<StorageSettingViewController*>(vc);
             EXPECT_EQ(st->totalLabel()->text(), StorageSettingViewController::GBText(hex(disk.value(QLatin1String("TotalSpace")))));
             EXPECT_EQ(st->remainLabel()->text(), StorageSettingViewController::GBText(hex(disk.value(QLatin1String("RemainSpace")))));
         }},
        {"network", [](QWidget* f, const QString& d) { return (ConfigScreen*)ConfigScreens::openNetworkSettings(f, d); },
         [&](ConfigScreen* vc) {
             // The device's addresses (127.0.0.1 on 255.0.0.0 via 127.0.0.254, name servers
             // 127.0.0.1 and 127.0.0.2) in the fields; its ports spelled another way did not stop
             // the read.
             const QString all = FormValues::shown(vc).join(u'\n');
             for (const char* a : {"127.0.0.1", "255.0.0.0", "127.0.0.254", "127.0.0.2"})
                 EXPECT_TRUE(all.contains(QLatin1String(a))) << a << "\n" << all.toStdString();
         }},
        {"about", [](QWidget* f, const QString& d) { return (ConfigScreen*)ConfigScreens::openAboutSettings(f, d); },
         [&](ConfigScreen* vc) {
             const QStringList& shown = static_cast<AboutSettingViewController*>(vc)->detailArray();
             for (const char* key : {"SerialNo", "SoftWareVersion", "HardWare", "BuildTime"})
                 EXPECT_TRUE(shown.contains(system.value(QLatin1String(key)).toString())) << key << "\n" << shown.join(u'\n').toStdString();
             EXPECT_TRUE(shown.contains(AboutSettingViewController::getRunTime(hex(system.value(QLatin1String("DeviceRunTime"))))))
                 << shown.join(u'\n').toStdString();
         }},
    };
    for (const Spelled& sp : spellings) {
        live.device->UpdateBehaviour([&](simdevice::Behaviour& b) {
            b.spellings = sp.rules;
            b.gb18030 = sp.gb18030;
        });
        // A name in Chinese, so the GB 18030 answers hold bytes UTF-8 does not (the storage
        // screen reads the record it is in).
        if (sp.gb18030) simdevice::NameDevice(*live.device, "\xe7\x9b\x91\xe6\x8e\xa7\xe4\xb8\x80\xe5\x8f\xb7");
        for (const Shown& s : screens) {
            SCOPED_TRACE(std::string(sp.name) + " " + s.name);
            QPointer<ConfigScreen> vc = s.open(nav->currentWidget(), id);
            ASSERT_TRUE(vc);
            ASSERT_TRUE(LiveDevice::PumpUntil([&] { return vc && vc->valuesRead() && !ProgressHUD::instance().isShown(); }, 20000,
                                              "the values read"));
            EXPECT_FALSE(vc->notReadBanner() && vc->notReadBanner()->isVisible()) << vc->notReadWhy().join(u'\n').toStdString();
            s.check(vc);
            QImage grab;
            const QRect middle = QRect(QPoint(0, 0), QSize(100, 50)).translated(ScreenRect(nav.get()).center() - QPoint(50, 25));
            EXPECT_TRUE(WaitForScreen([&](const QImage& g) { return ShareNotColour(g, middle, QColor(Qt::black), 24) > 0.97; }, 20000, &grab));
            SaveForLook(grab.copy(ScreenRect(nav.get())), Name((std::string("spelled-") + sp.name + "-" + s.name).c_str()));
            while (nav->depth() > 1) nav->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ProgressHUD::instance().dismiss();
        }
    }
}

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
    ProgressHUD& hud = ProgressHUD::instance();
    EXPECT_TRUE(LiveDevice::PumpUntil([&] { return hud.isShown() && hud.kind() == ProgressHUD::Status; }, 20000,
                                      "the loading words"));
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
