// Every screen a user reaches, in the running application's window on a real X server with a
// window manager, at a small phone's, a phone's and a desktop's window size, against the
// simulated device: the application starts as the program starts it, logs in locally with the
// device added by address, and each screen is opened the way a user opens it (the login
// screen's buttons, the side menu, the device list, the device's pop-up and configuration menu,
// the live view's buttons). On each screen:
// - from the widget tree: the title centred and inside the window, no text clipped or elided,
//   nothing outside the window, every named picture loaded and shown, nothing covered, no raw
//   text key (app/testing's ScreenChecks);
// - on the picture grabbed from the X server: the title as drawn (its box found in the title
//   bar's pixels) centred within 4 pixels and inside the window, texts at WCAG AA contrast, and
//   no top-level window but the application's (alerts, sheets and the photo browser included).
// Some screens have checks of their own (message boxes: the title once, texts whole, a real click
// on the button where it is drawn answers; the live view's lower panel and full screen of four
// windows; the video in its own shape; the side menu's width; scroll bars and segments), and
// some are also checked after the window is resized while they are open (what spanned the
// window spans it again).
// The grabs are kept in <build>/test-artefacts/realwindow-screens/<size>/ for a look.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QDialog>
#include <QTabBar>
#include <QThreadPool>
#include <cstdio>
#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>
#include "BaseplayViewController.h"
#include "PlayWindowFisheye.h"
#include "VRFunctionView.h"
#include "VRGLViewController.h"
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "LiveFullScreen.h"
#include "LivePaging.h"
#include "LiveWindowList.h"
#include "LiveTalk.h"
#include "LiveToolBars.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "about/AboutSettingViewController.h"
#include "account/AccountSettingsScreens.h"
#include "account/ForgetPasswordViewController.h"
#include "account/LoginProblemViewController.h"
#include "account/ModifyViewController.h"
#include "account/RegisterForms.h"
#include "account/RegisterScreens.h"
#include "account/UserLoginViewController.h"
#include "add/AddDeviceViewController.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/ManualAddView.h"
#include "add/DeviceInfoView.h"
#include "add/QrReaderViewController.h"
#include <QInputDialog>
#include "alarm/AddManagementViewController.h"
#include "alarm/AlarmInfomationViewController.h"
#include "alarm/AlarmTableView.h"
#include "alarm/FTTBasicView.h"
#include "alarm/FunctionPushViewController.h"
#include "alarm/PeripheralsManagementViewController.h"
#include "alarm/PushWarningCell.h"
#include "alarm/PushWarningViewController.h"
#include "alarm/SelectTimeAndChannelVeiw.h"
#include "alarm/ZQImageViewer.h"
#include "alarm/AlarmViewController.h"
#include "form/AlarmCell.h"
#include "analysis/IntelViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "entry/ConfigScreens.h"
#include "form/NetworkSettingTableViewCell.h"
#include "list/DeviceEditor.h"
#include "list/DeviceListTableViewCell.h"
#include "list/DeviceListViewController.h"
#include "list/SelectDeviceListViewController.h"
#include "main/AppDelegate.h"
#include "main/AppWindow.h"
#include "main/DownloadHook.h"
#include "main/PlaybackHook.h"
#include "main/RemotePlaybackHook.h"
#include "main/ZQAdvertisementViewController.h"
#include "menu/MenuViewController.h"
#include "playback/DownLoadViewController.h"
#include "playback/LocalVideoViewController.h"
#include "playback/NewFileTableViewCell.h"
#include "playback/MJPhotoBrowser.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlaybackChrome.h"
#include "playback/FishEyeVideoVC.h"
#include "playback/SelfMoviePlayViewController.h"
#include "RemoteDatePanel.h"
#include "RemoteDayRuler.h"
#include "RemoteDisplayView.h"
#include "RemotePictureArea.h"
#include "RemoteViewController.h"
#include "VideoCloudViewController.h"
#include "shell/ResultWords.h"
#include "playback/MyPictureVC.h"
#include "shell/ActionSheet.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/HelpViewController.h"
#include "shell/InWindowMessageBox.h"
#include "shell/InWindowOverlays.h"
#include "shell/UIHelpers.h"
#include "shell/Language.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/MediaPlayerModel.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/MyScrollView.h"
#include "shell/PageControl.h"
#include "shell/ProgressHUD.h"
#include "shell/MediaIndex.h"
#include "shell/ZQPaths.h"
#include "shell/PlistFile.h"
#include "shell/QtMainLoopDriver.h"
#include "shell/RenderViewWidget.h"
#include "shell/SettingsStore.h"
#include "shell/StreamSetViewController.h"
#include "shell/TableView.h"
#include "shell/TypeScale.h"
#include "shell/UISwitch.h"
#include "shell/VersionViewController.h"
#include "shell/XYShowAlertView.h"
#include "simdevice/SimDevice.h"
#include <QBuffer>
#include <QDateTime>
#include "cloud/CCloudSettings.h"
#include "cloudsim/CloudSim.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "testing/LocalDeviceAdder.h"
#include "testing/RealWindow.h"
#include "testing/ScreenChecks.h"
#include "testing/Waits.h"

namespace {

using namespace realwindow;

// The device's name holds markup: every screen that shows it must show it as written.
constexpr const char* kDeviceName = "Hof <B> Tor";

// Faults the checks find that are not mended yet, each with what is wrong: printed as "known"
// instead of failing. A pattern matches "<screen>: <fault>"; the list may only get shorter.
struct Known {
    const char* pattern;
    const char* why;
};
const std::vector<Known> kKnownFaults = {};

bool IsKnown(const QString& screen, const QString& fault) {
    const QString line = screen + QStringLiteral(": ") + fault;
    for (const Known& k : kKnownFaults)
        if (QRegularExpression(QString::fromUtf8(k.pattern), QRegularExpression::DotMatchesEverythingOption).match(line).hasMatch()) {
            std::printf("known fault (%s): %s\n", k.why, line.toUtf8().constData());
            return true;
        }
    return false;
}

// The share of a rectangle in the style's greys of a pressed button's panel (lighter greys of
// the screens' own backgrounds and white not counted).
double GreyShare(const QImage& img, const QRect& r0) {
    const QRect r = r0 & img.rect();
    if (r.isEmpty()) return 1;
    long grey = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++) {
            const QRgb p = img.pixel(x, y);
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            if (hi - lo < 12 && lo > 100 && hi < 230) grey++;
        }
    return double(grey) / (double(r.width()) * r.height());
}

// One screen of the walk: how it is opened (null: not reached, said in the output), what it
// waits for (bounded), and how it is left.
// Whether the play view's frame is drawn green (the selected window's colour) in the grab:
// the middle of each of its four edges, on the outer pixel and (but under the clock along
// the top) the one inside it.
// The remote playback screen plays: its player runs and pictures were drawn.
bool RemoteFirstPicture(const RemoteViewController* vc) {
    return vc->handle() != 0 && vc->pictureArea()->disPlayView()->videoSurface()->frames() > 0;
}

bool GreenFrame(const QImage& g, const QRect& r) {
    auto green = [&](int x, int y) {
        if (!g.rect().contains(x, y)) return false;
        const QColor c = g.pixelColor(x, y);
        return c.green() > 170 && c.red() < 120 && c.blue() < 140;
    };
    // The frame is half a point: one pixel on each edge.
    const int cx = r.center().x(), cy = r.center().y();
    return green(cx, r.top()) && green(r.left(), cy) && green(r.right(), cy) && green(cx, r.bottom());
}

struct Screen {
    QString name;
    std::function<QWidget*()> open;
    std::function<bool()> ready = nullptr;
    std::function<void(QWidget*)> close = nullptr;
    int waitMs = 10000;
    // Checks of this screen of its own (faults as lines), at the size and after a resize.
    std::function<QStringList()> extra = nullptr;
    // Resized to another window size while open, checked there, and back.
    bool resize = false;
};

// One pass of a journey: the window's size and the language chosen in the general settings.
struct Pass {
    QSize size;
    const char* language = "en";
};
void PrintTo(const Pass& p, std::ostream* os) { *os << p.size.width() << "x" << p.size.height() << " " << p.language; }

class RealWindowScreens : public ::testing::TestWithParam<Pass> {
protected:
    static void SetUpTestSuite() { QtMainLoopDriver::install(); }
    static void TearDownTestSuite() { QtMainLoopDriver::uninstall(); }
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Each pass starts as the program starts, also after another pass in this process (the
        // local login of the last one is not to be taken for a language change's new start).
        testing_e2e::BeginApplication(home.path());
        // In another offered language (as chosen in the general settings) the walk is checked
        // for raw text keys and pictures.
        language = QString::fromLatin1(GetParam().language);
        // "auto": the language left on "Automatic", so the desktop's (LANG of the run) chooses.
        const bool desktops = language == QLatin1String("auto");
        if (desktops) language = CurrentAppLanguage();
        ASSERT_TRUE(OfferedLanguageCodes().contains(language)) << language.toStdString();
        if (!desktops && language != QLatin1String("en")) {
            SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLanguage), language.toLower());
            SettingsStore::standard().synchronize();
        }
        size = GetParam().size;
        const QString group = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).section(u'/', 0, 0);
        artefacts = QStringLiteral(XS_TEST_ARTEFACTS "/realwindow-screens/%1x%2%3/%4")
                        .arg(size.width()).arg(size.height())
                        .arg((language == QLatin1String("en") ? QString() : QStringLiteral("-") + language) +
                                 (desktops ? QStringLiteral("-desktop") : QString()),
                             group);
        QDir().mkpath(artefacts);
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        testing_e2e::EndApplication(app, device.get());
    }

    // The program's start-up, its window at the size of the test, the simulated device in the
    // local list, and the login screen's local login to the device list.
    void Launch() {
        simdevice::Options o;
        o.password = "pw";
        o.rsaBits = 1024;
        o.channels = 4;
        device = std::make_unique<simdevice::SimDevice>(o);
        ASSERT_EQ(device->Start(), 0);
        // Video analysis and wireless alarms: the configuration menu lists their entries.
        simdevice::AnnounceCapabilities(*device, true, true);
        app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        ASSERT_TRUE(app->window);
        window = app->window.get();
        window->resize(size);
        ASSERT_TRUE(ShowAndWait(window));
        ASSERT_TRUE(PumpUntil([&] { return window->size() == size; }, 10000)) << window->width() << "x" << window->height();
        ASSERT_TRUE(adder.Add(device->Port(), kDeviceName));
        devId = adder.id;
    }
    // Launched, then the login screen's local login to the device list.
    void LaunchAndLogIn() {
        Launch();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PumpUntil([&] { return Login() != nullptr; }, 15000, "the login screen")) << "on top: " << TopName();
        Login()->localLoginBtn()->click();
        ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }, 20000, "the device list after the local login"))
            << "on top: " << TopName() << ", " << app->allDevs.size() << " device(s)";
    }
    // What is on top, for a failure's message.
    std::string TopName() {
        QWidget* t = Top();
        return t ? t->metaObject()->className() : "nothing";
    }
    QWidget* Top() { return app->menuController ? app->menuController->top() : nullptr; }
    SideMenuContainer* Menu() { return app->menuController; }
    UserLoginViewController* Login() { return qobject_cast<UserLoginViewController*>(Top()); }
    bool LoggedIn() { return Top() == app->deviceController.data() && !app->allDevs.empty(); }

    // Opens a screen over the one on top, as a screen's button does.
    template <class S> S* Present(S* s) {
        Menu()->present(s, false);
        return s;
    }
    void Dismiss(QWidget* s) {
        if (s && Menu()->contains(s)) Menu()->dismiss(s, false);
        ProgressHUD::instance().dismiss();
    }
    // The device row's pop-up (a right click on the row), one of its entries triggered.
    void DeviceMenuEntry(const char* entry) {
        ActionSheet* menu = ConfigScreens::showDeviceMenu(app->deviceController, devId);
        AddDownloadEntry(menu, app->deviceController, devId);
        AddPlaybackEntry(menu, app->deviceController, devId);
        for (int i = 0; i < menu->numberOfButtons(); ++i)
            if (QAction* a = menu->actionAtIndex(i); a && a->objectName() == QLatin1String(entry)) {
                menu->clickButtonAtIndex(i);
                return;
            }
        menu->clickButtonAtIndex(menu->cancelButtonIndex());
    }
    MenuViewController* DeviceMenu() { return qobject_cast<MenuViewController*>(Top()); }
    // An entry of the device's configuration menu (opened first when not on top).
    QWidget* ConfigEntry(const char* key) {
        if (!DeviceMenu()) {
            DeviceMenuEntry("MenuViewController");
            if (!PumpUntil([&] { return DeviceMenu() && !ProgressHUD::instance().isShown(); }, 15000,
                           "the device's configuration menu, its progress gone")) {
                std::fprintf(stderr, "on top: %s, progress %s\n", TopName().c_str(),
                             ProgressHUD::instance().isShown() ? ProgressHUD::instance().text().toUtf8().constData() : "none");
                return nullptr;
            }
        }
        MenuViewController* menu = DeviceMenu();
        if (!menu->entryKeys().contains(QLatin1String(key))) return nullptr;
        menu->openEntry(QLatin1String(key));
        QWidget* s = Top();
        return s == menu ? nullptr : s;
    }
    bool NoHud() { return !ProgressHUD::instance().isShown(); }

    // The window's picture once it stops changing. Playing video keeps changing: what it covers
    // is left out of the comparison (the rest of the window still has to hold still), so a
    // screen with video settles as soon as one without. After a fixed while the last picture is
    // taken anyway (that is no failure). Each grab paints what is pending first, so the picture
    // and the widget tree the checks read are of the same moment either way.
    QImage Settled() {
        const QRect r = ScreenRect(window);
        QImage last, lastSteady;
        PumpWithin(
            [&] {
                const QImage g = GrabScreen(r);
                if (g.isNull()) return false;
                QImage steady = g.copy(r);
                {
                    QPainter p(&steady);
                    for (RenderViewWidget* v : window->findChildren<RenderViewWidget*>())
                        if (v->isVisible() && !v->visibleRegion().isEmpty())
                            p.fillRect(ScreenRect(v).translated(-r.topLeft()), Qt::black);
                }
                const bool same = !lastSteady.isNull() && steady == lastSteady;
                last = g;
                lastSteady = steady;
                return same;
            },
            3000);
        return last;
    }

    // Every check on the screen shown now (root: the screen, or the overlay on top of it);
    // the faults as lines.
    QStringList Check(const QString& name, int index, QWidget* root) {
        using namespace screenchecks;
        QStringList faults;
        for (int i = 0; i < 5; ++i) {
            XMainLoop::RunPending();
            QCoreApplication::processEvents();
        }
        const QImage grab = Settled();
        const QRect win = ScreenRect(window);
        grabPath = QStringLiteral("%1/%2-%3.png").arg(artefacts).arg(index, 2, 10, QLatin1Char('0')).arg(name);
        grab.copy(win).save(grabPath);
        // Every picture there, no raw text key, no second window, in every language.
        faults << PictureFaults(window) << UnshownPictureFaults(window) << RawKeyFaults(window, language)
               << ForeignTopLevelWindows(window) << MarkupFaults(window) << CalendarLanguageFaults(window);
        if (language != QLatin1String("en")) return faults;
        // Layout and look (of the English texts): nothing clipped or outside the window.
        faults << ClippedFaults(window);
        // What is on top: its title (as laid out and as drawn), nothing of it covered, its
        // texts readable.
        faults << TitleFaults(root) << HiddenFaults(root);
        // Read from the picture: a text changed since the grab (a playing clock, a ruler's
        // time) is drawn in the next one, so a fault is taken only when a later grab shows it
        // too (a few tries, each on a settled picture).
        QStringList drawn = GrabbedTitleFaults(grab, root) + GrabbedContrastFaults(grab, root);
        for (int i = 0; i < 3 && !drawn.isEmpty(); ++i) {
            PumpFor(300);
            const QImage again = Settled();
            drawn = GrabbedTitleFaults(again, root) + GrabbedContrastFaults(again, root);
        }
        faults << drawn;
        return faults;
    }
    // The view on top of what a screen opened: an alert's layer, or the screen.
    static QWidget* OnTop(QWidget* shown) {
        for (QWidget* w = shown; w; w = w->parentWidget())
            if (w->objectName() == QLatin1String("alertLayer")) return w;
        return shown;
    }

    // Opens each screen in turn, checks it and leaves it; a screen not reached is a fault.
    // Every screen presented over the root on the way (a screen a key opens, however the walk
    // got there) and every dialog shown in the window is itself one of the walk's screens: a new
    // screen joins the walk by being reachable, or the walk says it was reached and not walked.
    void Walk(const std::vector<Screen>& screens) {
        int index = 0;
        QSet<QString> reached, walked;
        const QMetaObject::Connection onTop = QObject::connect(Menu(), &NavigationStack::topChanged, Menu(), [&](QWidget* t) {
            if (t && Menu()->depth() > 1) reached.insert(QString::fromLatin1(t->metaObject()->className()));
        });
        auto dialogs = [&](QSet<QString>& into) {
            for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer"), Qt::FindDirectChildrenOnly))
                if (layer->isVisible())
                    for (QDialog* d : layer->findChildren<QDialog*>())
                        if (d->isVisible()) into.insert(d->objectName().isEmpty() ? QString::fromLatin1(d->metaObject()->className()) : d->objectName());
        };
        for (const Screen& s : screens) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(s.name).arg(size.width()).arg(size.height()).toStdString());
            QWidget* shown = s.open();
            if (!shown) {
                ADD_FAILURE() << "screen " << s.name.toStdString() << " not reached";
                continue;
            }
            if (QWidget* t = Top()) walked.insert(QString::fromLatin1(t->metaObject()->className()));
            walked.insert(QString::fromLatin1(shown->metaObject()->className()));
            if (!shown->objectName().isEmpty()) walked.insert(shown->objectName());
            dialogs(walked);
            QPointer<QWidget> guard(shown);
            if (s.ready && !PumpUntil(s.ready, s.waitMs, "the screen ready") && !IsKnown(s.name, QStringLiteral("not ready in time")))
                ADD_FAILURE() << "screen " << s.name.toStdString() << " not ready within " << xs::DeadlineMs(s.waitMs) / 1000.0
                              << " s; on top: " << TopName() << ", progress "
                              << (ProgressHUD::instance().isShown() ? ProgressHUD::instance().text().toStdString() : "none");
            QStringList faults;
            QStringList found = Check(s.name, ++index, OnTop(shown));
            if (s.extra) found << s.extra();
            // Every screen follows the window: the default size's pass drives it through the
            // sizes while it is open; the other passes look at it at their size and scrolled to
            // the end, and resize those that ask for it once, to the other kind of size.
            if (FlowChecked() && guard) {
                QStringList flow = FlowWalkFaults(s, guard, index, FlowPass() ? ResizeSequence() : OpenSizeSteps());
                // Still scrolled to the end: resized so (a list's rows that were out of sight
                // come back laid out for the new width), then back at the start.
                if (!FlowPass() && s.resize && guard) flow << ResizedFaults(s, guard, index);
                if (!FlowPass()) ScrollLists(window, false);
                found << flow;
            } else if (s.resize && guard) {
                found << ResizedFaults(s, guard, index);
            }
            for (const QString& f : found)
                if (!IsKnown(s.name, f)) faults << f;
            EXPECT_TRUE(faults.isEmpty()) << faults.size() << " fault(s) on screen " << s.name.toStdString() << " ("
                                          << grabPath.toStdString() << "):\n"
                                          << faults.join("\n").toStdString();
            dialogs(reached);
            if (s.close) s.close(guard);
            else if (guard) Dismiss(guard);
            PumpFor(50);
            dialogs(reached);
            // Closed means gone: no dimmed layer or card is left over the next screen.
            for (QWidget* layer : window->findChildren<QWidget*>(QStringLiteral("alertLayer")))
                if (layer->isVisible()) {
                    QStringList texts;
                    for (QLabel* l : layer->findChildren<QLabel*>())
                        if (l->isVisible()) texts << l->text();
                    ADD_FAILURE() << "after " << s.name.toStdString() << " an alert stays shown: " << texts.join(" | ").toStdString();
                }
        }
        QObject::disconnect(onTop);
        for (const QString& r : reached)
            if (!walked.contains(r)) ADD_FAILURE() << r.toStdString() << " was reached on the walk but not walked as a screen of its own";
    }

    // The window made another size while the screen is open (a desktop's from a phone's, a
    // phone's from a desktop's): what spanned the window's width spans the new one, every check
    // holds there, and the screen's own checks too; then the window's size again.
    QStringList ResizedFaults(const Screen& s, QWidget* shown, int index) {
        const QSize other = size.width() < 1000 ? QSize(1280, 800) : QSize(375, 667);
        const screenchecks::SpanWatch spans(shown, window);
        screenchecks::LayoutWatch layouts(window);
        layouts.look(OnTop(shown));
        QStringList faults;
        if (!ResizeWindow(other)) return {QStringLiteral("window not resized to %1x%2").arg(other.width()).arg(other.height())};
        QPointer<QWidget> guard(shown);
        QStringList found = spans.faults() + Check(s.name + QStringLiteral("-resized"), index, OnTop(shown));
        if (FlowChecked() && guard) found << screenchecks::FlowFaults(OnTop(guard), window);
        if (s.extra && guard) found << s.extra();
        for (const QString& f : found) faults << QStringLiteral("after a resize to %1x%2: %3").arg(other.width()).arg(other.height()).arg(f);
        if (!ResizeWindow(size)) faults << QStringLiteral("window not resized back");
        else if (guard)
            for (const QString& f : layouts.look(OnTop(guard))) faults << QStringLiteral("back from %1x%2: %3").arg(other.width()).arg(other.height()).arg(f);
        return faults;
    }
    bool ResizeWindow(QSize to) { return realwindow::ResizeWindow(window, to); }
    // Saves a picture on a worker (the pass waits for them at its end).
    static void KeepForLook(const QImage& picture, const QString& path) {
        QThreadPool::globalInstance()->start([picture, path] { picture.save(path); });
    }

    // The passes in English and in Chinese check that every screen follows the window; the
    // default size's drives every screen through the sizes.
    bool FlowChecked() const {
        return (language == QLatin1String("en") || language == QLatin1String("zh_CN") || language == QLatin1String("zh_TW")) &&
               QLatin1String(GetParam().language) != QLatin1String("auto");
    }
    bool FlowPass() const { return FlowChecked() && size == QSize(375, 667); }
    // The other passes: the screen at the size it opened at, and scrolled to the end.
    std::vector<SizeStep> OpenSizeSteps() const { return {{size}, {size, 1}}; }
    // The window driven through the steps while the screen is open (ResizeSequence: lists
    // scrolled to their end at the small size and back at the large one): at each step, from the
    // widget tree, every label and control inside the window or its list's content, no two
    // overlapping, lists' rows as wide as the window, and what spanned the window spanning it.
    // In the default size's pass the pictures at the large size and at the small one at the end
    // are kept, and a screen that asks to be resized (Screen::resize) also has every check and
    // its own at the large size. The window goes back to the pass's size after.
    QStringList FlowWalkFaults(const Screen& s, QWidget* shown, int index, const std::vector<SizeStep>& steps) {
        QPointer<QWidget> guard(shown);
        std::optional<screenchecks::SpanWatch> spans;
        screenchecks::LayoutWatch layouts(window);
        const SizeStep* last = &steps.back();
        QStringList faults = DriveSizes(window, steps, [&](const SizeStep& step) -> QStringList {
            if (!guard) return {QStringLiteral("the screen went away")};
            for (int i = 0; i < 3; ++i) {
                XMainLoop::RunPending();
                QCoreApplication::processEvents();
            }
            QWidget* root = OnTop(guard);
            if (!spans) spans.emplace(root, window);
            QStringList out = screenchecks::FlowFaults(root, window) + spans->faults() + layouts.look(root);
            if (!FlowPass()) return out;
            const bool wide = step.size.width() > 1000 && step.scroll == 0;
            if (wide && s.resize) {
                out << Check(s.name + QStringLiteral("-resized"), index, root);
                if (s.extra && guard) out << s.extra();
            } else if (wide || &step == last) {
                // One grab of the window, packed off the walk's thread: a picture for a look
                // (in English and traditional Chinese), not compared.
                if (language == QLatin1String("en") || language == QLatin1String("zh_TW"))
                    KeepForLook(GrabScreen(ScreenRect(window)).copy(ScreenRect(window)),
                                QStringLiteral("%1/%2-%3-%4.png").arg(artefacts).arg(index, 2, 10, QLatin1Char('0')).arg(s.name, step.name()));
            }
            return out;
        });
        if (!ResizeWindow(size)) faults << QStringLiteral("window not resized back");
        return faults;
    }

    // The box of what a view draws (its text) on a grab: the pixels of its rectangle that
    // differ from the commonest colour there.
    static QRect TextBox(const QImage& grab, const QWidget* w) {
        const QRect r = ScreenRect(w) & grab.rect();
        if (r.isEmpty()) return QRect();
        return DrawnBox(grab, r.adjusted(1, 1, -1, -1), CommonColour(grab, r), 64);
    }
    // The live view's windows of the page in view and the toast, measured on one grab: no two
    // texts (a window's words, its clock, the toast) overlap, a window's words do not lie over
    // its picture, the toast covers no key, and a stopped window shows neither its last
    // picture's clock nor the "+" of an empty window.
    QStringList LiveTextFaults(DisplayViewController* live, const QImage& grab) {
        QStringList out;
        struct Text {
            QString name;
            QRect box;
        };
        std::vector<Text> texts;
        const auto& windows = live->windowList()->windows();
        const int n = live->paging()->perPage(), first = live->windowList()->selected() / n * n;
        for (int i = first; i < first + n && i < (int)windows.size(); ++i) {
            BaseplayViewController* w = windows[(size_t)i];
            DisplayView* v = w->playView();
            if (!v->isVisible()) continue;
            QLabel* words = v->label_Disconnected();
            if (words->isVisible()) {
                const QRect box = TextBox(grab, words);
                texts.push_back({QStringLiteral("window %1's words \"%2\"").arg(i + 1).arg(words->text()), box});
                if (v->image_View()->isVisible() && box.intersects(ScreenRect(v->image_View())))
                    out << QStringLiteral("window %1's words \"%2\" [%3,%4 %5x%6] over its picture %7")
                               .arg(i + 1).arg(words->text()).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                               .arg(v->imageName());
            }
            if (w->timeLab() && w->timeLab()->isVisible() && !w->deviceTime().isEmpty())
                texts.push_back({QStringLiteral("window %1's clock").arg(i + 1), TextBox(grab, w->timeLab())});
            if (w->playStateKey() == QLatin1String(BaseplayViewController::kStateStopped)) {
                if (v->activityView()->isVisible()) out << QStringLiteral("stopped window %1 shows its spinner").arg(i + 1);
                if (w->timeLab() && w->timeLab()->isVisible() && !w->deviceTime().isEmpty())
                    out << QStringLiteral("stopped window %1 shows the clock \"%2\"").arg(i + 1).arg(w->deviceTime());
                if (v->image_View()->isVisible() && v->imageName() == QLatin1String(DisplayView::kIdlePicture))
                    out << QStringLiteral("stopped window %1 shows the \"+\" of an empty window").arg(i + 1);
            }
        }
        ProgressHUD& hud = ProgressHUD::instance();
        if (hud.isShown() && hud.isVisible() && hud.window() == window) {
            const QRect box = TextBox(grab, &hud);
            texts.push_back({QStringLiteral("the toast \"%1\"").arg(QString(hud.text()).replace(u'\n', u' ')), box});
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                if (b->isVisible() && ScreenRect(b).intersects(ScreenRect(&hud)))
                    out << QStringLiteral("the toast \"%1\" over the key %2").arg(hud.text()).arg(screenchecks::Name(b));
        }
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
                if (!texts[a].box.isEmpty() && texts[a].box.intersects(texts[b].box))
                    out << QStringLiteral("%1 [%2,%3 %4x%5] and %6 [%7,%8 %9x%10] overlap")
                               .arg(texts[a].name).arg(texts[a].box.x()).arg(texts[a].box.y()).arg(texts[a].box.width())
                               .arg(texts[a].box.height()).arg(texts[b].name).arg(texts[b].box.x()).arg(texts[b].box.y())
                               .arg(texts[b].box.width()).arg(texts[b].box.height());
        return out;
    }
    // The live view laid out for the window as it is: the paging view and the windows of the
    // page across its width, the tool bar's keys side by side inside it.
    QStringList LiveLayoutFaults(DisplayViewController* live) {
        QStringList out;
        const int W = live->width(), P = live->playAreaH();
        if (live->size() != window->size())
            out << QStringLiteral("live view %1x%2 in a window %3x%4").arg(W).arg(live->height()).arg(window->width()).arg(window->height());
        const QRect sv = live->realPlayScrollView()->geometry();
        if (sv.x() != 0 || sv.width() != W || sv.height() != P)
            out << QStringLiteral("paging view [%1,%2 %3x%4], the window %5 wide with a play area %6 high")
                       .arg(sv.x()).arg(sv.y()).arg(sv.width()).arg(sv.height()).arg(W).arg(P);
        const int n = live->paging()->perPage(), m = n == 4 ? 2 : n == 9 ? 3 : n == 16 ? 4 : 1;
        const int page = live->windowList()->selected() / n;
        const auto& windows = live->windowList()->windows();
        for (int k = 0; k < n && page * n + k < (int)windows.size(); ++k) {
            const DisplayView* v = windows[(size_t)(page * n + k)]->playView();
            const QRect want(k % m * W / m + page * W, k / m * P / m, W / m, P / m);
            if (v->parentWidget() != live->scrollContent() || v->geometry() != want)
                out << QStringLiteral("window %1 at [%2,%3 %4x%5], its cell [%6,%7 %8x%9]").arg(page * n + k + 1).arg(v->x()).arg(v->y())
                           .arg(v->width()).arg(v->height()).arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height());
        }
        QWidget* tools = live->toolBars()->toolView();
        if (tools->width() != W) out << QStringLiteral("tool bar %1 wide in a window %2 wide").arg(tools->width()).arg(W);
        const QList<QPushButton*> keys = tools->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        for (int a = 0; a < keys.size(); ++a) {
            if (!tools->rect().contains(keys[a]->geometry())) out << QStringLiteral("%1 outside the tool bar").arg(screenchecks::Name(keys[a]));
            for (int b = a + 1; b < keys.size(); ++b)
                if (keys[a]->geometry().intersects(keys[b]->geometry()))
                    out << QStringLiteral("%1 and %2 piled on each other").arg(screenchecks::Name(keys[a]), screenchecks::Name(keys[b]));
        }
        return out;
    }
    // The full screen's bar of one window, its stream key and back key inside the window, the
    // bar's keys side by side, each showing its picture at one size.
    QStringList FullScreenBarFaults(DisplayViewController* live) {
        QStringList out;
        LiveToolBars* bars = live->toolBars();
        const QRect win = ScreenRect(window);
        for (QWidget* w : {bars->fsTool(), static_cast<QWidget*>(bars->hdButton()), static_cast<QWidget*>(bars->btnFull())})
            if (!w || !w->isVisible()) out << QStringLiteral("%1 not shown").arg(w ? screenchecks::Name(w) : QStringLiteral("a full-screen key"));
            else if (!win.contains(ScreenRect(w))) {
                const QRect r = ScreenRect(w).translated(-win.topLeft());
                out << QStringLiteral("%1 [%2,%3 %4x%5] outside the window %6x%7").arg(screenchecks::Name(w)).arg(r.x()).arg(r.y())
                           .arg(r.width()).arg(r.height()).arg(window->width()).arg(window->height());
            }
        if (!bars->fsTool()) return out;
        const QList<QPushButton*> keys = bars->fsTool()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        for (int a = 0; a < keys.size(); ++a) {
            if (keys[a]->iconSize() != keys[0]->iconSize())
                out << QStringLiteral("%1's picture %2 wide beside %3's %4").arg(screenchecks::Name(keys[a])).arg(keys[a]->iconSize().width())
                           .arg(screenchecks::Name(keys[0])).arg(keys[0]->iconSize().width());
            for (int b = a + 1; b < keys.size(); ++b)
                if (keys[a]->geometry().intersects(keys[b]->geometry()))
                    out << QStringLiteral("%1 and %2 piled on each other").arg(screenchecks::Name(keys[a]), screenchecks::Name(keys[b]));
        }
        return out;
    }

    // Desktop scroll bars shown on a screen (a phone's lists scroll under the finger without
    // them), and segment controls whose words do not fit their segment ("Main str…").
    QStringList ScrollBarAndSegmentFaults(QWidget* root) {
        QStringList out;
        if (!root) return out;
        for (QScrollBar* b : root->findChildren<QScrollBar*>())
            if (b->isVisible() && b->width() > 0 && b->height() > 0 && b->maximum() > 0)
                out << QStringLiteral("%1 scroll bar shown in %2").arg(b->orientation() == Qt::Horizontal ? "horizontal" : "vertical",
                                                                      screenchecks::Name(b->parentWidget()));
        for (QTabBar* bar : root->findChildren<QTabBar*>()) {
            if (!bar->isVisible()) continue;
            // A form's choice in the values' type at every window size, never a smaller face.
            const int valuePx = Points::pt(TypeScale::points(TypeScale::Role::Value));
            if (QFontInfo(bar->font()).pixelSize() != valuePx)
                out << QStringLiteral("segments in %1 px, the forms' values in %2 px").arg(QFontInfo(bar->font()).pixelSize()).arg(valuePx);
            const QFontMetrics fm(bar->font());
            for (int i = 0; i < bar->count(); ++i)
                if (fm.horizontalAdvance(bar->tabText(i)) > bar->tabRect(i).width() - 8)
                    out << QStringLiteral("segment \"%1\" needs %2 wide, has %3").arg(bar->tabText(i)).arg(fm.horizontalAdvance(bar->tabText(i)))
                               .arg(bar->tabRect(i).width() - 8);
        }
        return out;
    }

    // A message box as the user meets it: inside the window, its title once, its texts whole
    // (wrapped to the card's width, not a word or a character to a line), its buttons' words
    // drawn inside the buttons (on the picture from the X server).
    QStringList MessageBoxFaults(QMessageBox* box) {
        QStringList out;
        if (!box || !box->isVisible()) return {QStringLiteral("message box not shown")};
        QWidget* layer = InWindowOverlays::layerOf(box);
        auto* card = layer ? layer->findChild<InWindowMessageBox*>() : nullptr;
        if (!card) return {QStringLiteral("message box not in the window's message card")};
        const QRect cardRect(card->mapTo(window, QPoint(0, 0)), card->size());
        if (!window->rect().contains(cardRect))
            out << QStringLiteral("message card [%1,%2 %3x%4] outside the window").arg(cardRect.x()).arg(cardRect.y()).arg(cardRect.width()).arg(cardRect.height());
        int titles = 0;
        for (QLabel* l : layer->findChildren<QLabel*>())
            if (l->isVisible() && !box->windowTitle().isEmpty() && l->text() == box->windowTitle()) ++titles;
        if (titles > 1) out << QStringLiteral("title \"%1\" shown %2 times").arg(box->windowTitle()).arg(titles);
        for (QLabel* l : {card->messageLabel(), card->informativeLabel()}) {
            if (!l->isVisible()) continue;
            const QFontMetrics fm(l->font());
            if (l->heightForWidth(l->width()) > l->height() + 1)
                out << QStringLiteral("message \"%1\" cut: needs %2 high, has %3").arg(l->text()).arg(l->heightForWidth(l->width())).arg(l->height());
            // Wrapped to the card: at most a line more than the text's length needs.
            const int lines = l->heightForWidth(l->width()) / std::max(1, fm.lineSpacing());
            const int needed = fm.horizontalAdvance(l->text()) / std::max(1, l->width()) + 1 + (int)l->text().count(u'\n');
            if (l->width() < card->width() / 2 || lines > needed + 1)
                out << QStringLiteral("message \"%1\" %2 wide in a card %3 wide, %4 lines for %5")
                           .arg(l->text()).arg(l->width()).arg(card->width()).arg(lines).arg(needed);
        }
        if (card->buttons().size() != box->buttons().size())
            out << QStringLiteral("%1 buttons shown for %2").arg(card->buttons().size()).arg(box->buttons().size());
        const QImage grab = Settled();
        for (QPushButton* b : card->buttons()) {
            const QRect r = ScreenRect(b);
            if (!b->isVisible() || r.isEmpty()) {
                out << QStringLiteral("button \"%1\" not shown").arg(b->text());
                continue;
            }
            // The words as drawn (the blue text on white) lie in the button's middle (the card's
            // rounded corners and the separator lines left out of the search).
            const QRect drawn = DrawnBox(grab, r.adjusted(12, 2, -12, -4), qRgb(255, 255, 255));
            if (drawn.isEmpty() || std::abs(drawn.center().y() - r.center().y()) > 4 || !r.contains(drawn))
                out << QStringLiteral("button \"%1\" at [%2,%3 %4x%5] drawn at [%6,%7 %8x%9]")
                           .arg(b->text()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                           .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height());
        }
        return out;
    }
    // The message box answered by a real click on its last button where it is drawn.
    void ClickMessageBox(QWidget* shown) {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(shown);
        QWidget* layer = box ? InWindowOverlays::layerOf(box) : nullptr;
        auto* card = layer ? layer->findChild<InWindowMessageBox*>() : nullptr;
        ASSERT_TRUE(card && !card->buttons().isEmpty());
        QPushButton* b = card->buttons().last();
        ASSERT_TRUE(ClickOn(b));
        EXPECT_TRUE(PumpUntil([&] { return !box || !box->isVisible(); }, 10000))
            << "a click on \"" << b->text().toStdString() << "\" where it is drawn did not answer the message box";
    }

    // The About screen as shown: the rows' list starts where the header ends and reaches the
    // window's foot; the rows in sight follow each other from the list's top, with no blank band
    // between the header and the rows (on the grab: the list's top row holds text); scrolled back
    // to its top, the first row shows; every value (the firmware's too) ends at the same right edge.
    QStringList AboutFaults() {
        QStringList out;
        auto* vc = qobject_cast<AboutSettingViewController*>(Top());
        if (!vc) return {QStringLiteral("About not on top")};
        TableView* table = vc->tableView();
        QWidget* header = vc->findChild<QWidget*>(QStringLiteral("headHolder"));
        const QRect t(table->mapTo(window, QPoint(0, 0)), table->size());
        const QRect h(header->mapTo(window, QPoint(0, 0)), header->size());
        if (std::abs(t.top() - h.bottom() - 1) > 1)
            out << QStringLiteral("rows start at y %1, the header ends at %2").arg(t.top()).arg(h.bottom() + 1);
        if (std::abs(t.bottom() - (window->height() - 1)) > 1)
            out << QStringLiteral("rows end at y %1 in a window %2 high").arg(t.bottom() + 1).arg(window->height());
        const QList<TableViewCell*> cells = table->visibleCells();
        int top = INT_MAX;
        for (TableViewCell* c : cells) top = std::min(top, c->mapTo(table->viewport(), QPoint(0, 0)).y());
        if (cells.isEmpty() || top > 1) out << QStringLiteral("first row in sight %1 px below the list's top").arg(cells.isEmpty() ? -1 : top);
        const QImage grab = Settled();
        const QRect firstRow = ScreenRect(table).intersected(QRect(ScreenRect(table).topLeft(), QSize(ScreenRect(table).width(), table->rowHeight() * 2)));
        if (Uniform(grab, firstRow, 8)) out << QStringLiteral("a blank band under the header (nothing drawn in the list's top rows)");
        table->verticalScrollBar()->setValue(0);
        PumpFor(50);
        if (!table->cellForRow(0) || !table->cellForRow(0)->isVisible() ||
            table->cellForRow(0)->mapTo(table->viewport(), QPoint(0, 0)).y() != 0)
            out << QStringLiteral("scrolled to the top, the first row is not shown at the list's top");
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        PumpFor(50);
        int right = -1;
        for (TableViewCell* c : table->visibleCells()) {
            auto* v = c->findChild<QLabel*>(QStringLiteral("detailLabel"));
            if (!v || v->text().isEmpty() || !v->isVisible()) continue;
            const QFontMetrics fm(v->font());
            // Where the value's text ends, as its alignment places it.
            const int end = (v->alignment() & Qt::AlignRight) ? v->contentsRect().right()
                                                              : v->contentsRect().left() + fm.horizontalAdvance(v->text().section(u'\n', 0, 0));
            const int x = v->mapTo(table, QPoint(end, 0)).x();
            if (right < 0) right = x;
            else if (std::abs(x - right) > 2)
                out << QStringLiteral("row %1's value \"%2\" ends at x %3, the others at %4").arg(c->tag()).arg(v->text()).arg(x).arg(right);
        }
        return out;
    }

    // A configuration form's type: its titles (the words that end in a colon, or a line of words
    // and their value: "Pre-record: 5s") in one size and
    // its values (right-aligned texts, fields, drop-down choices) in one size, the same on every
    // form of the walk; each title starts at its row's margin (20 points at most), not indented
    // in a box of its own.
    QStringList FormTypeFaults() {
        QStringList out;
        QWidget* root = Top();
        if (!root) return {QStringLiteral("no screen on top")};
        auto inBar = [](QWidget* w) {
            for (; w; w = w->parentWidget())
                if (qobject_cast<MyNavigationBar*>(w)) return true;
            return false;
        };
        auto same = [&](std::optional<int>& seen, int px, const QString& what) {
            if (!seen) seen = px;
            else if (*seen != px) out << QStringLiteral("%1 in %2 px, the other forms' in %3 px").arg(what).arg(px).arg(*seen);
        };
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (!l->isVisible() || inBar(l)) continue;
            const QString t = l->text();
            const int px = QFontInfo(l->font()).pixelSize();
            if (t.endsWith(u':') || t.endsWith(QChar(0xFF1A)) ||
                (!l->wordWrap() && (t.contains(QStringLiteral(": ")) || t.contains(QChar(0xFF1A))))) {
                same(formTitlePx, px, QStringLiteral("title \"%1\"").arg(t));
                const QRect c = l->contentsRect();
                const int w = std::min(QFontMetrics(l->font()).horizontalAdvance(t), c.width());
                int x = l->x() + c.left();
                if (l->alignment() & Qt::AlignHCenter) x += (c.width() - w) / 2;
                else if (l->alignment() & Qt::AlignRight) x += c.width() - w;
                if (x > Points::pt(20) + 1) out << QStringLiteral("title \"%1\" starts %2 px into its row").arg(t).arg(x);
            } else if (!t.isEmpty() && (l->alignment() & Qt::AlignRight)) {
                same(formValuePx, px, QStringLiteral("value \"%1\"").arg(t));
            }
        }
        for (QLineEdit* e : root->findChildren<QLineEdit*>())
            if (e->isVisible() && !e->text().isEmpty() && (e->alignment() & Qt::AlignRight))
                same(formValuePx, QFontInfo(e->font()).pixelSize(), QStringLiteral("field \"%1\"").arg(e->text()));
        return out;
    }
    std::optional<int> formTitlePx, formValuePx;

    // The alarm settings' pop-up of a row, opened by a real click on the row.
    QWidget* AlarmPopUp(int row) {
        auto* vc = qobject_cast<AlarmViewController*>(Top());
        if (!vc || !vc->tableV()->cellForRow(row)) return nullptr;
        if (!Click(ScreenRect(vc->tableV()->cellForRow(row)).center())) return nullptr;
        PumpUntil([&] { return vc->selectTableV()->isVisible(); }, 10000, "the alarm's pop-up");
        return vc->selectTableV()->isVisible() ? vc->selectTableV() : nullptr;
    }
    // The pop-up as a dialog: over the dimmed window, its title the alarm's, centred, no wider
    // than its rows need (a wide window gives it no more), each row's switch inside it.
    QStringList AlarmPopUpFaults(int row) {
        static const char* const keys[4] = {"Motion_detection", "Video_block", "Video_loss_alarm", "Wireless_alarm"};
        auto* vc = qobject_cast<AlarmViewController*>(Top());
        if (!vc || !vc->selectTableV()->isVisible()) return {QStringLiteral("no alarm pop-up shown")};
        QStringList out;
        QWidget* layer = InWindowOverlays::layerOf(vc->selectTableV());
        if (!layer || layer->geometry() != window->rect()) return {QStringLiteral("the pop-up is not over the dimmed window")};
        auto* title = layer->findChild<QLabel*>(QStringLiteral("alertTitle"));
        if (!title || !title->isVisible() || title->text() != GUI::GUI_TS(keys[row]))
            out << QStringLiteral("pop-up titled \"%1\", not \"%2\"").arg(title ? title->text() : QString(), GUI::GUI_TS(keys[row]));
        QWidget* card = vc->selectTableV()->parentWidget();
        const QRect c = ScreenRect(card), win = ScreenRect(window);
        if (std::abs(c.center().x() - win.center().x()) > 2 || std::abs(c.center().y() - win.center().y()) > 2)
            out << QStringLiteral("pop-up [%1,%2 %3x%4] not centred in the window").arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height());
        int need = 0;
        for (int r = 0; r < 4; ++r) {
            AlarmCell* cell = vc->popupCell(r);
            need = std::max(need, cell->textLabel()->sizeHint().width() + cell->swch()->width() + Points::pt(60));
            if (!c.contains(ScreenRect(cell->swch()))) out << QStringLiteral("row %1's switch outside the pop-up").arg(r);
        }
        if (c.width() > std::max(need, Points::pt(300)) + 40)
            out << QStringLiteral("pop-up %1 wide for rows that need %2").arg(c.width()).arg(need);
        return out;
    }

    // The alarm information's records: one type per role in a record (the name, the other
    // values), a line between records, scrolled without a desktop scroll bar.
    QStringList AlarmRecordFaults() {
        auto* vc = qobject_cast<AlarmInfomationViewController*>(Top());
        if (!vc) return {QStringLiteral("alarm information not on top")};
        QStringList out;
        QSet<int> sizes;
        for (AlarmInfoCell2* c : vc->findChildren<AlarmInfoCell2*>()) {
            if (!c->isVisible()) continue;
            for (const char* name : {"myDate", "myType", "myChNum"})
                if (auto* l = c->findChild<QLabel*>(QLatin1String(name))) sizes.insert(QFontInfo(l->font()).pixelSize());
            if (!c->property("separator").toBool()) out << QStringLiteral("record %1 without its line").arg(screenchecks::Name(c));
        }
        if (sizes.size() != 1) out << QStringLiteral("the values of the records in %1 sizes").arg(sizes.size());
        for (QScrollBar* b : vc->findChildren<QScrollBar*>())
            if (b->isVisible()) out << QStringLiteral("a desktop scroll bar %1 shows").arg(screenchecks::Name(b));
        return out;
    }

    // The peripherals' rows in the one type scale at every window size: the kind in a detail's
    // size, whole (a narrow row gives it a second line), the name in a name's.
    QStringList PeripheralRowFaults() {
        auto* vc = qobject_cast<PeripheralsManagementViewController*>(Top());
        if (!vc) return {QStringLiteral("peripherals not on top")};
        QStringList out;
        const int detail = Points::pt(TypeScale::points(TypeScale::Role::Detail)), name = Points::pt(TypeScale::points(TypeScale::Role::Name));
        for (QLabel* l : vc->findChildren<QLabel*>(QStringLiteral("managentTypeLab"))) {
            if (!l->isVisible()) continue;
            if (QFontInfo(l->font()).pixelSize() != detail)
                out << QStringLiteral("kind \"%1\" in %2 px, not %3").arg(l->text()).arg(QFontInfo(l->font()).pixelSize()).arg(detail);
            if (l->text().contains(QChar(0x2026)) || l->heightForWidth(l->width()) > l->height() + 1)
                out << QStringLiteral("kind \"%1\" cut in its row").arg(l->text());
        }
        for (QLabel* l : vc->findChildren<QLabel*>(QStringLiteral("managentNameLab")))
            if (l->isVisible() && QFontInfo(l->font()).pixelSize() != name)
                out << QStringLiteral("name \"%1\" in %2 px, not %3").arg(l->text()).arg(QFontInfo(l->font()).pixelSize()).arg(name);
        return out;
    }

    // A fisheye window's strip of display modes: along its window's foot, every key shown whole
    // inside the window (and the strip), none over another.
    QStringList FisheyeStripFaults(DisplayViewController* live) {
        if (!live || live->windowList()->windows().empty()) return {QStringLiteral("no live view")};
        QStringList out;
        for (BaseplayViewController* w : live->windowList()->windows()) {
            VRFunctionView* strip = w->playView()->findChild<VRFunctionView*>();
            if (!strip || !strip->isVisible()) continue;
            const QRect view = ScreenRect(w->playView()), along = ScreenRect(strip);
            if (!view.contains(along)) out << QStringLiteral("the strip [%1,%2 %3x%4] leaves its window").arg(along.x()).arg(along.y()).arg(along.width()).arg(along.height());
            for (QPushButton* key : strip->findChildren<QPushButton*>())
                if (key->isVisible() && !(view & along).contains(ScreenRect(key)))
                    out << QStringLiteral("the strip's key %1 [%2,%3 %4x%5] cut at its window's edge").arg(key->objectName()).arg(ScreenRect(key).x())
                               .arg(ScreenRect(key).y()).arg(key->width()).arg(key->height());
        }
        return out;
    }

    // A notice shown in the window (a toast, the alarm banner) over no key, field or title bar
    // of what is under it; its picture kept for a look.
    QStringList NoticeFaults(QWidget* notice, const QString& look) {
        if (!notice || !notice->isVisible()) return {QStringLiteral("the notice for %1 is not shown").arg(look)};
        QStringList out;
        const QRect n = ScreenRect(notice);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || w == notice || notice->isAncestorOf(w) || w->visibleRegion().isEmpty()) continue;
            const auto* b = qobject_cast<QAbstractButton*>(w);
            // A key: a button that shows words or a picture, or a view its screen says is one
            // (a download row's ring).
            const bool key = (b && (!b->text().isEmpty() || !b->icon().isNull() || b->isCheckable() || b->property("imageName").isValid() ||
                                    b->styleSheet().contains(QLatin1String("image")))) ||
                             w->property("noticeKeepClear").toBool();
            if (!key && !qobject_cast<QLineEdit*>(w) && !qobject_cast<MyNavigationBar*>(w)) continue;
            const QRect r = ScreenRect(w);
            if (r.width() * r.height() * 2 >= window->width() * window->height()) continue;  // a backdrop
            if (r.intersects(n))
                out << QStringLiteral("the notice \"%1\" [%2,%3 %4x%5] over %6 [%7,%8 %9x%10]")
                           .arg(look).arg(n.x()).arg(n.y()).arg(n.width()).arg(n.height()).arg(screenchecks::Name(w))
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        // Drawn where it is (not hidden under what the screen raised later), while it shows (a
        // banner goes by itself after two seconds).
        QPointer<QWidget> shown(notice);
        QImage grab;
        const bool drawn = WaitForScreen([&](const QImage& g) { return !shown || !shown->isVisible() || DistinctColours(g, n & ScreenRect(window), 8) >= 3; },
                                         1500, &grab);
        if (!drawn && shown && shown->isVisible())
            out << QStringLiteral("the notice \"%1\" [%2,%3 %4x%5] is not drawn").arg(look).arg(n.x()).arg(n.y()).arg(n.width()).arg(n.height());
        if (language == QLatin1String("en") || language == QLatin1String("zh_TW"))
            KeepForLook(grab.copy(ScreenRect(window)), QStringLiteral("%1/notice-%2-%3x%4.png").arg(artefacts, look).arg(window->width()).arg(window->height()));
        return out;
    }
    // An alarm banner while the screen is open: shown as a notification does, checked where it
    // rests, then tapped away.
    QStringList BannerFaults(const QString& look) {
        XYShowAlertView* banner = XYShowAlertView::shareInstance();
        banner->showAlertViewWithTitle(GUI::GUI_TS("APNS_Notification"), QStringLiteral("Hof <B> Tor: ") + GUI::GUI_TS("Motion_detection"));
        PumpUntil([&] { return banner->bannerY() == banner->restY(); }, 5000, "the banner at rest");
        const QStringList out = NoticeFaults(banner, look + QStringLiteral("-banner"));
        banner->tapActionHappened();
        return out;
    }

    // A Wi-Fi configuration page (a scrolling page of steps and their key): on a phone's window
    // or a larger one its key shows whole, not cut at the window's foot, and under the key the
    // page is white to its foot (no grey band), as drawn.
    QStringList WifiPageFaults(QAbstractScrollArea* page, QPushButton* key) {
        if (!page || !page->isVisible() || !key) return {QStringLiteral("the Wi-Fi page is not shown")};
        QStringList out;
        const QRect k = ScreenRect(key), view = ScreenRect(page->viewport()), win = ScreenRect(window);
        if (window->height() >= 667 && page->verticalScrollBar()->value() == 0 && !(view & win).contains(k))
            out << QStringLiteral("\"%1\" [%2,%3 %4x%5] cut at the foot of the page [%6,%7 %8x%9]").arg(key->text()).arg(k.x()).arg(k.y())
                       .arg(k.width()).arg(k.height()).arg(view.x()).arg(view.y()).arg(view.width()).arg(view.height());
        const QRect below(view.left(), std::max(view.top(), k.bottom() + 8), view.width(), view.bottom() - std::max(view.top(), k.bottom() + 8));
        QColor c;
        if (below.height() > 4 && !(Uniform(Settled(), below, 6, &c) && c.lightness() > 245))
            out << QStringLiteral("under \"%1\" the page is not white to its foot (%2)").arg(key->text(), c.name());
        return out;
    }

    // The log settings laid out for the window as it is: each caption at its row's place from
    // the top and the page's margin, its control just after the captions' column (not carried
    // off to the far side of a wide window), the address fields ending at the right margin,
    // the switches the forms' switch.
    QStringList LogSettingsFaults() {
        auto* page = qobject_cast<ConfigureViewController*>(Top());
        if (!page) return {QStringLiteral("log settings not on top")};
        QStringList out;
        const struct {
            QLabel* caption;
            QWidget* control;
            double top;
        } rows[] = {{page->lab1, page->textfield1, 80}, {page->lab2, page->textfield2, 120}, {page->lab4, page->switch3, 200},
                    {page->lab5, page->switch4, 240}, {page->lab6, page->switch5, 280}};
        // The fields (rows 0 and 1) and the switches (2 to 4) each in one column, just after the
        // widest caption of theirs.
        auto textRight = [](QLabel* l) { return l->x() + l->fontMetrics().horizontalAdvance(l->text()); };
        const int fieldsAfter = std::max(textRight(page->lab1), textRight(page->lab2));
        const int switchesAfter = std::max({textRight(page->lab4), textRight(page->lab5), textRight(page->lab6)});
        for (size_t i = 0; i < std::size(rows); ++i) {
            const auto& r = rows[i];
            const QString name = r.caption->text();
            if (std::abs(r.caption->y() - Points::pt(r.top)) > 1)
                out << QStringLiteral("\"%1\" at y %2, its row at %3").arg(name).arg(r.caption->y()).arg(Points::pt(r.top));
            if (r.caption->x() > Points::pt(30) + 1) out << QStringLiteral("\"%1\" starts %2 px in").arg(name).arg(r.caption->x());
            const int gap = r.control->x() - (i < 2 ? fieldsAfter : switchesAfter);
            if (gap < 0 || gap > Points::pt(20))
                out << QStringLiteral("%1 %2 px after its column's widest caption").arg(screenchecks::Name(r.control)).arg(gap);
            if (std::abs(r.control->geometry().center().y() - r.caption->geometry().center().y()) > 2)
                out << QStringLiteral("%1 not on the line of \"%2\"").arg(screenchecks::Name(r.control), name);
            if (!page->rect().contains(r.control->geometry()))
                out << QStringLiteral("%1 outside the page").arg(screenchecks::Name(r.control));
            if (qobject_cast<QLineEdit*>(r.control) && std::abs(r.control->geometry().right() + 1 - (page->width() - Points::pt(15))) > 2)
                out << QStringLiteral("%1 ends at %2 in a page %3 wide").arg(screenchecks::Name(r.control)).arg(r.control->geometry().right() + 1)
                           .arg(page->width());
        }
        for (UISwitch* sw : {page->switch3, page->switch4, page->switch5})
            if (sw->size() != sw->sizeHint()) out << QStringLiteral("switch %1 is %2x%3").arg(sw->objectName()).arg(sw->width()).arg(sw->height());
        // The forms' type: the captions in the words' size, the fields in the values'.
        const int body = Points::pt(TypeScale::points(TypeScale::Role::Body)), value = Points::pt(TypeScale::points(TypeScale::Role::Value));
        for (QLabel* l : {page->lab1, page->lab2, page->lab3, page->lab4, page->lab5, page->lab6})
            if (QFontInfo(l->font()).pixelSize() != body)
                out << QStringLiteral("caption \"%1\" in %2 px, not %3").arg(l->text()).arg(QFontInfo(l->font()).pixelSize()).arg(body);
        for (QLineEdit* e : {page->textfield1, page->textfield2})
            if (QFontInfo(e->font()).pixelSize() != value)
                out << QStringLiteral("field %1 in %2 px, not %3").arg(e->objectName()).arg(QFontInfo(e->font()).pixelSize()).arg(value);
        return out;
    }
    // The address table of the network and Wi-Fi forms as wide as the window and as high as it
    // was made at every size: no white block under its rows grows with a resize.
    QStringList AddressTableFaults() {
        QWidget* screen = Top();
        TableView* table = nullptr;
        for (const char* name : {"infoTableView", "tableV"})
            if (!table && screen) table = screen->findChild<TableView*>(QLatin1String(name));
        if (!table) return {QStringLiteral("no address table")};
        QStringList out;
        if (table->width() != screen->width())
            out << QStringLiteral("address table %1 wide on a screen %2 wide").arg(table->width()).arg(screen->width());
        const int high = Points::pt(NetworkSettingTableViewCell::kAddressTableHeight);
        if (std::abs(table->height() - high) > 1)
            out << QStringLiteral("address table %1 high (its bottom at %2), made %3 high").arg(table->height())
                       .arg(table->geometry().bottom() + 1).arg(high);
        return out;
    }
    // Each push row's switch is the forms' switch at its size, inside its row.
    QStringList PushSwitchFaults() {
        auto* vc = qobject_cast<FunctionPushViewController*>(Top());
        if (!vc) return {QStringLiteral("push settings not on top")};
        QStringList out;
        const QSize want = UISwitch().sizeHint();
        for (int row = 0; vc->cell(row); ++row) {
            UISwitch* sw = vc->cell(row)->mySwitch();
            if (!sw->isVisible() || sw->size() != want)
                out << QStringLiteral("row %1's switch %2x%3, the forms' %4x%5").arg(row).arg(sw->width()).arg(sw->height()).arg(want.width())
                           .arg(want.height());
            const QRect r(sw->mapTo(vc->cell(row), QPoint(0, 0)), sw->size());
            if (!vc->cell(row)->rect().contains(r)) out << QStringLiteral("row %1's switch outside its row").arg(row);
        }
        return out;
    }

    // The device row's edit sheet, and the edit form from it.
    QWidget* OpenDeviceSheet() {
        DeviceListViewController* list = app->deviceController;
        QPushButton edit;
        edit.setProperty("tag", (int)list->deviceListArr.indexOf(list->GetTableItemInfoBySN(devId)));
        list->editBtnClick(&edit);
        return list->editor()->actionSheet();
    }
    QWidget* OpenDeviceEdit() {
        DeviceListViewController* list = app->deviceController;
        if (!list->editor()->actionSheet()) return nullptr;
        list->editor()->actionSheet()->clickButtonAtIndex(DeviceEditor::kSheetEdit);
        return list->findChild<QWidget*>(QStringLiteral("deviceEditView"));
    }
    // OK (a real click) with the name emptied: the alert speaks the application's language, its
    // title, message and button alike; answered by a real click, then the form cancelled.
    Screen EditorAlertScreen() {
        return {"device-edit-alert", [this]() -> QWidget* {
                    DeviceEditor* editor = app->deviceController->editor();
                    if (!editor->localDeviceNameVal || !editor->editOkButton()) return nullptr;
                    editor->localDeviceNameVal->clear();
                    if (!ClickOn(editor->editOkButton())) return nullptr;
                    PumpUntil([&] { return (alert = ShownAlert(QStringLiteral("GUIAlert"))) != nullptr; }, 10000, "the editor's alert");
                    return alert;
                },
                nullptr,
                [this](QWidget* box) {
                    ClickMessageBox(box);
                    app->deviceController->editor()->cancelAction();
                },
                10000, [this] { return MessageBoxFaults(alert) + EditorAlertFaults(alert); }};
    }
    // The code reader from the local add form's code key, and its picture picker from its key
    // (real clicks): the toolkit's words in the application's language, open on the pictures
    // folder of the user (a home of the test's own that has one).
    Screen CodeReaderScreen() {
        return {"qr-reader", [this]() -> QWidget* {
                    auto* add = qobject_cast<LocalAddDeviceViewController*>(Top());
                    if (!add || !ClickOn(add->infoView()->qrCodeBtn())) return nullptr;
                    PumpUntil([&] { return qobject_cast<QrReaderViewController*>(Top()) != nullptr; }, 10000, "the code reader");
                    return qobject_cast<QrReaderViewController*>(Top());
                },
                nullptr, [](QWidget*) {}};
    }
    Screen PicturePickerScreen() {
        return {"qr-picker", [this]() -> QWidget* {
                    auto* reader = qobject_cast<QrReaderViewController*>(Top());
                    const QString user = home.path() + QStringLiteral("/user");
                    if (!reader || !QDir().mkpath(user + QStringLiteral("/Pictures"))) return nullptr;
                    const QByteArray realHome = qgetenv("HOME");
                    qputenv("HOME", QFile::encodeName(user));
                    if (ClickOn(reader->pictureBtn()))
                        PumpUntil([&] { return reader->picker() && reader->picker()->isVisible(); }, 10000, "the picture picker");
                    qputenv("HOME", realHome);
                    return picker = reader->picker();
                },
                nullptr,
                [this](QWidget*) {
                    if (picker) picker->reject();
                    PumpUntil([&] { return !picker || !picker->isVisible(); }, 5000);
                    if (auto* reader = qobject_cast<QrReaderViewController*>(Top())) Dismiss(reader);
                },
                10000, [this] { return PickerFaults(picker, home.path() + QStringLiteral("/user/Pictures")); }};
    }
    QPointer<QMessageBox> alert;
    QPointer<QFileDialog> picker;

    // The visible message box of that name in the window, or null.
    QMessageBox* ShownAlert(const QString& name) {
        for (QMessageBox* b : window->findChildren<QMessageBox*>(name))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // The words of the application's language, for the alerts built from the bundle's strings:
    // the empty-name alert of the device editor ("Error_Warning", "Info_Error1", "OK").
    struct AlertWords {
        const char* title;
        const char* message;
        const char* button;
    };
    static AlertWords EditorAlertWords(const QString& language) {
        if (language == QLatin1String("zh_CN")) return {"错误", "请填写完整信息", "确定"};
        if (language == QLatin1String("zh_TW")) return {"錯誤", "請填寫完整資訊", "確定"};
        if (language == QLatin1String("ko_KR")) return {"오류", "모든 정보를 입력하세요", "확인"};
        return {"Error", "Please fill in all the information", "OK"};
    }
    // The device editor's alert after OK with the name emptied: in the application's language,
    // title, message and button alike (not the desktop's).
    QStringList EditorAlertFaults(QMessageBox* box) {
        if (!box || !box->isVisible()) return {QStringLiteral("no alert after OK with an empty name")};
        QWidget* layer = InWindowOverlays::layerOf(box);
        auto* card = layer ? layer->findChild<InWindowMessageBox*>() : nullptr;
        if (!card) return {QStringLiteral("the alert is not in the window's card")};
        const AlertWords want = EditorAlertWords(language);
        QStringList out;
        if (box->windowTitle() != QString::fromUtf8(want.title))
            out << QStringLiteral("alert titled \"%1\", not \"%2\"").arg(box->windowTitle(), QString::fromUtf8(want.title));
        if (card->messageLabel()->text() != QString::fromUtf8(want.message))
            out << QStringLiteral("alert says \"%1\", not \"%2\"").arg(card->messageLabel()->text(), QString::fromUtf8(want.message));
        QStringList buttons;
        for (QPushButton* b : card->buttons()) buttons << b->text();
        if (buttons != QStringList{QString::fromUtf8(want.button)})
            out << QStringLiteral("alert's buttons \"%1\", not \"%2\"").arg(buttons.join(u'|'), QString::fromUtf8(want.button));
        return out;
    }
    // The picture picker: its words (the toolkit's) in the application's language, and open on
    // the pictures folder.
    QStringList PickerFaults(QFileDialog* dlg, const QString& pictures) {
        if (!dlg || !dlg->isVisible()) return {QStringLiteral("picture picker not shown")};
        QStringList out;
        if (QDir(dlg->directory()).canonicalPath() != QDir(pictures).canonicalPath())
            out << QStringLiteral("picker opens on %1, not the pictures folder %2").arg(dlg->directory().absolutePath(), pictures);
        // Each word shown inside the window (a picker taller than the window hid its keys).
        QStringList words;
        auto shown = [&](QWidget* w) {
            const bool in = window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
            if (!in) out << QStringLiteral("picker's \"%1\" outside the window").arg(screenchecks::Name(w));
            return in;
        };
        for (const char* name : {"lookInLabel", "fileNameLabel"})
            if (auto* l = dlg->findChild<QLabel*>(QLatin1String(name)); l && l->isVisible() && shown(l)) words << l->text();
        if (auto* box = dlg->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (b->isVisible() && shown(b)) words << b->text();
        if (words.size() != 4) out << QStringLiteral("picker shows %1 of its four words: %2").arg(words.size()).arg(words.join(u'|'));
        // The toolkit's English words (their key letters' "&" left out), or in another language
        // none of two Latin letters (a key letter stays one: "開啟(&O)").
        const QStringList english{QStringLiteral("Look in:"), QStringLiteral("File name:"), QStringLiteral("Open"), QStringLiteral("Cancel")};
        static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString& w : words) {
            const bool inEnglish = english.contains(QString(w).remove(u'&'));
            if (language == QLatin1String("en") ? !inEnglish : latinWord.match(w).hasMatch())
                out << QStringLiteral("picker says \"%1\" in a %2 application").arg(w, language);
        }
        return out;
    }

    QTemporaryDir home;
    QString language;
    QSize size;
    QString artefacts;
    QString grabPath;  // the picture of the latest check
    std::unique_ptr<simdevice::SimDevice> device;
    std::unique_ptr<AppDelegate> app;
    QWidget* window = nullptr;
    testing_e2e::LocalDeviceAdder adder;
    QString devId;
    // The simulated cloud of the alarm screens; outlives the application's end.
    std::unique_ptr<cloudsim::CloudSim> cloud;
    QString cloudConf;

    // The simulated cloud with an account that lists the local device with its alarm push code,
    // three motion alarms of today for it, each with a 4:3 picture; its addresses in a settings
    // file that AlarmCloudSignIn gives the SDK.
    void StartAlarmCloud() {
        cloud = std::make_unique<cloudsim::CloudSim>();
        ASSERT_EQ(cloud->Start(), 0);
        cloudsim::Account a;
        a.user = "viewer";
        a.password = "viewer-password";
        a.userId = "u-viewer";
        cloudsim::Device d;
        d.mac = devId.toStdString();
        d.text = {{"name", kDeviceName}, {"username", "admin"}, {"password", "pw"}, {"ip", "127.0.0.1"},
                  {"port", std::to_string(device->Port())}, {"type", "1"}};
        d.codes = {{"pms", "pms-local-0001"}};
        a.devices = {d};
        cloud->AddAccount(a);
        // Of today whatever the hour: from a minute after midnight, the newest first.
        const QDateTime now = QDateTime::currentDateTime();
        for (int k = 3; k >= 1; --k) {
            const QDateTime at = std::max(now.addSecs(-k * 600), QDateTime(now.date(), QTime(0, 4 - k)));
            cloud->AddAlarm(d.mac, QStringLiteral("\"AlarmID\":\"%1\",\"AlarmEvent\":\"VideoMotion\",\"AlarmTime\":\"%2\","
                                                  "\"Channel\":\"0\",\"Status\":\"Start\"")
                                       .arg(5000 + k)
                                       .arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                       .toStdString());
        }
        QImage pic(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) pic.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 160));
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        pic.save(&b, "JPEG", 90);
        cloud->SetAlarmPicture(jpg.toStdString());
        const std::string https = "127.0.0.1:" + std::to_string(cloud->HttpsPort());
        cloudConf = home.path() + QStringLiteral("/alarm-cloud.conf");
        QFile f(cloudConf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromStdString("CaFile=" + cloud->CaFile() + "\nScheme.MI_SERVER=https\nServer.MI_SERVER=" + https +
                                       "\nServer.CFG_SERVER=127.0.0.1:" + std::to_string(cloud->AddListener("cfg")) +
                                       "\nPort.Push=" + std::to_string(cloud->AddListener("push")) +
                                       "\nPort.AlarmPicture=" + std::to_string(cloud->AddListener("pic")) +
                                       "\nCloud.PushDomain=127.0.0.1\nCloud.AlarmPicDomain=127.0.0.1\n")
                    .toUtf8());
    }
    // The account handed to the cloud client as a cloud login hands it: the push code is then
    // asked of the cloud for the device whose alarms are read.
    void AlarmCloudSignIn() {
        if (!cloud) return;
        CCloudSettings::Instance().LoadFile(cloudConf.toUtf8().constData());
        ZQAccountAPI::IZQAccount::Instance()->SetUserInfo("viewer", "viewer-password", "u-viewer", "127.0.0.1",
                                                          cloud->HttpsPort());
    }
};

// The login screen and what it opens, the account screens, then the local login.
TEST_P(RealWindowScreens, LoginAndAccountScreens) {
    Launch();
    ASSERT_TRUE(PumpUntil([&] { return Login() != nullptr; }, 15000, "the login screen")) << "on top: " << TopName();
    UserLoginViewController* login = Login();
    std::vector<Screen> screens = {
        {"login", [&]() -> QWidget* { return Login(); }, nullptr, [](QWidget*) {}, 10000, nullptr, true},
        {"login-help", [&]() -> QWidget* {
             login->problemBtn()->click();
             return qobject_cast<LoginProblemViewController*>(Top());
         }},
        {"forgot-password", [&]() -> QWidget* { return Present(new ForgetPasswordViewController()); }},
        {"modify-password", [&]() -> QWidget* { return Present(new ModifyViewController()); }},
        {"reset-password", [&]() -> QWidget* { return Present(new ResetPasswordViewController()); }},
        {"register", [&]() -> QWidget* { return Present(new NewRegisterViewController()); }},
        {"register-form", [&]() -> QWidget* { return Present(new RegisterViewController()); }},
        {"register-code", [&]() -> QWidget* { return Present(new RegisterGetCodeViewController()); }},
        {"register-code-input", [&]() -> QWidget* { return Present(new RegisterInputCodeViewController()); }},
        {"register-account", [&]() -> QWidget* { return Present(new ZQRegisterViewController()); }},
        {"bind-mail", [&]() -> QWidget* { return Present(new BindEmailViewController()); }},
        {"privacy", [&]() -> QWidget* { return Present(new ProtectAccountViewController()); }},
    };
    Walk(screens);
    // The local login reaches the device list with the device.
    ASSERT_TRUE(Login());
    Login()->localLoginBtn()->click();
    EXPECT_TRUE(PumpUntil([&] { return LoggedIn(); }, 20000, "the device list after the local login"))
        << "on top: " << TopName() << ", " << app->allDevs.size() << " device(s)";
}

// The side menu and the screens of the shell: settings, general, stream, version, help; an
// alert and the language sheet inside the window.
TEST_P(RealWindowScreens, MenuAndSettings) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    auto* left = qobject_cast<LeftViewController*>(Menu()->leftViewController());
    ASSERT_TRUE(left);
    GeneralViewController* general = nullptr;
    QPointer<QMessageBox> alert;
    std::vector<Screen> screens = {
        {"side-menu", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             return left;
         },
         nullptr, [&](QWidget*) { Menu()->hideLeftViewController(false); }, 10000,
         // On a wide window the menu keeps a phone's width; the dim strip closes it.
         [&]() -> QStringList {
             const int menuW = Menu()->closeArea()->x();
             if (window->width() > 600 && menuW > window->width() / 2)
                 return {QStringLiteral("side menu %1 wide in a window %2 wide").arg(menuW).arg(window->width())};
             return {};
         }},
        {"settings", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             left->myTableView()->tapRow(left->cellNum() - 1);
             return qobject_cast<LocalConfigureViewController*>(Menu()->rootViewController());
         },
         nullptr, [](QWidget*) {}},
        // The diagnostic log screens (shown with their setting on): three clicks on the settings'
        // picture open the viewer, its "Set up" the log settings.
        {"log-viewer", [&]() -> QWidget* {
             SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLogScreens), true);
             auto* settings = qobject_cast<LocalConfigureViewController*>(Menu()->rootViewController());
             if (!settings) return nullptr;
             // Each click once the picture can take it, and only once the last one was taken.
             for (int i = 0; i < 3; ++i)
                 if (!ClickOn(settings->IconIView())) return nullptr;
             PumpUntil([&] { return Top() == ClickPicViewController::Instance(); }, 10000, "the log viewer");
             return Top() == ClickPicViewController::Instance() ? Top() : nullptr;
         },
         nullptr, [](QWidget*) {}, 10000, nullptr, true},
        {"log-settings", [&]() -> QWidget* {
             auto* set = ClickPicViewController::Instance()->findChild<QPushButton*>(QStringLiteral("configButton"));
             if (!set || !ClickOn(set)) return nullptr;
             PumpUntil([&] { return qobject_cast<ConfigureViewController*>(Top()) != nullptr; }, 10000, "the log settings");
             return qobject_cast<ConfigureViewController*>(Top());
         },
         nullptr, [&](QWidget* s) {
             Dismiss(s);
             Dismiss(ClickPicViewController::Instance());
             // Built for this pass's size and language: the next pass makes its own.
             ClickPicViewController::DestroyInstance();
         },
         // Its rows where they belong at the window's size, also after a resize while it is open.
         10000, [&] { return LogSettingsFaults(); }, true},
        {"general", [&]() -> QWidget* { return general = Present(new GeneralViewController()); }, nullptr, [](QWidget*) {}},
        {"language-sheet", [&]() -> QWidget* {
             general->functionTableV()->tapRow(2);
             return general->sheet();
         },
         nullptr, [&](QWidget*) {
             if (ActionSheet* sheet = general->sheet()) sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
             Dismiss(general);
         }},
        {"stream", [&]() -> QWidget* { return Present(new StreamSetViewController()); }},
        {"alert", [&]() -> QWidget* {
             auto* box = new QMessageBox(QMessageBox::NoIcon, GUI::GUI_TS("Warm_prompt"), GUI::GUI_TS("Clean_caches2"),
                                         QMessageBox::NoButton, Top());
             box->addButton(GUI::GUI_TS("Cancel"), QMessageBox::RejectRole);
             box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->open();
             return alert = box;
         },
         nullptr, [&](QWidget* box) { ClickMessageBox(box); }, 10000, [&] { return MessageBoxFaults(alert); }, true},
        // The language change's notice (the one-button alert of the shell's helpers, a title and
        // a long message).
        {"alert-notice", [&]() -> QWidget* {
             return alert = UIHelpers::showAlertWithTitle(
                        GUI::GUI_TS("Warm_prompt"),
                        GUI::GUI_TS("If you change your current language, you need to close and reopen push switches, to ensure the proper push language"),
                        GUI::GUI_TS("OK"));
         },
         nullptr, [&](QWidget* box) { ClickMessageBox(box); }, 10000, [&] { return MessageBoxFaults(alert); }, true},
        {"version", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             left->versionButton()->click();
             return qobject_cast<VersionViewController*>(Top());
         },
         nullptr, [&](QWidget*) { Menu()->pop(); }},
        {"help", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             left->helpButton()->click();
             return qobject_cast<HelpViewController*>(Top());
         },
         nullptr, [&](QWidget*) { Menu()->pop(); }},
        {"local-recordings", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             left->myTableView()->tapRow(1);
             return qobject_cast<LocalVideoViewController*>(Menu()->rootViewController());
         },
         nullptr, [](QWidget*) {}, 10000, [&] { return ScrollBarAndSegmentFaults(Menu()->rootViewController()); }},
        {"local-album", [&]() -> QWidget* {
             Menu()->showLeftViewController(false);
             left->myTableView()->tapRow(2);
             return qobject_cast<MyPictureVC*>(Menu()->rootViewController());
         },
         nullptr, [](QWidget*) {}},
    };
    Walk(screens);
}

// The device list, its channels, sheet and edit form, the add screens (each tab), the
// playback picker, and the live view: split 1 and 4, full screen, the PTZ bar, the talk panel.
TEST_P(RealWindowScreens, DevicesAndLiveView) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    DeviceListViewController* list = app->deviceController;
    QPointer<DisplayViewController> live;
    QPointer<MyPictureVC> album;
    const QSize other = size.width() < 1000 ? QSize(1280, 800) : QSize(375, 667);
    QStringList oneFaults, offlineFaults;
    // A drag over the lower panel's empty top strip, a third of the window wide (direction -1:
    // to the left); true when the page changed by one.
    auto swipeMenu = [&](int direction) {
        CycleScrollView* menu = live->toolBars()->menuView();
        const int before = live->toolBars()->pageControl()->currentPage();
        const QRect r = ScreenRect(menu);
        const int y = r.top() + 6, span = r.width() / 3;
        const QPoint from(r.center().x() - direction * span / 2, y);
        Press(from);
        for (int i = 1; i <= 6; ++i) {
            MoveTo(from + QPoint(direction * span * i / 6, 0));
            PumpFor(20);
        }
        Release(from + QPoint(direction * span, 0));
        return PumpUntil([&] { return live->toolBars()->pageControl()->currentPage() == (before - direction + 3) % 3; }, 5000);
    };
    auto deviceRow = [&] { return list->GetTableItemInfoBySN(devId); };
    auto ptzKey = [&](const char* name) -> QPushButton* {
        return live && live->toolBars()->ptzPad() ? live->toolBars()->ptzPad()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    };
    auto padKey = [&]() -> QPushButton* {
        return live && live->toolBars()->flPTZTool() ? live->toolBars()->flPTZTool()->findChild<QPushButton*>(QStringLiteral("flUp")) : nullptr;
    };
    // Online, and the list's "updating" overlay gone.
    auto online = [&] {
        TableItemInfoPtr r = deviceRow();
        QWidget* busy = list->findChild<QWidget*>(QStringLiteral("ballsInTriangle"));
        return r && r->devInfo && r->devInfo->state() == NSDeviceInfo::StateOnline && !(busy && busy->isVisible());
    };
    // A fisheye window plays into its dewarped view: its own video surface may never get a
    // picture of its own (the fisheye report can come before the first picture).
    auto playingFisheye = [&] {
        if (!live || live->windowList()->windows().empty()) return false;
        BaseplayViewController* w = live->windowList()->windows()[0];
        return w->Statues() == 2 && w->softV() && w->softV()->isVisible();
    };
    auto playing = [&](int n) {
        if (!live || (int)live->windowList()->windows().size() < n) return false;
        for (int i = 0; i < n; ++i)
            if (live->windowList()->windows()[i]->Statues() != 2 || !PicturesShown(*live->windowList()->windows()[i]))
                return false;
        return true;
    };
    // The live view's lower panel: the menu carousel and each of its pages as wide as the
    // window, every key of a page inside it (the PTZ pad whole).
    auto lowerPanelFaults = [&]() -> QStringList {
        QStringList out;
        if (!live) return out;
        LiveToolBars* bars = live->toolBars();
        CycleScrollView* carousel = bars->menuView();
        if (carousel->width() != live->width())
            out << QStringLiteral("menu carousel %1 wide in a screen %2 wide").arg(carousel->width()).arg(live->width());
        for (QWidget* page : {bars->getFirstView(), bars->getSecondView(), bars->getLastView()}) {
            if (page->size() != carousel->size())
                out << QStringLiteral("%1 is %2x%3, its carousel %4x%5").arg(page->objectName()).arg(page->width()).arg(page->height())
                           .arg(carousel->width()).arg(carousel->height());
            for (QWidget* key : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!key->isHidden() && !page->rect().contains(key->geometry()))
                    out << QStringLiteral("%1 [%2,%3 %4x%5] reaches out of %6 (%7x%8)").arg(screenchecks::Name(key)).arg(key->x()).arg(key->y())
                               .arg(key->width()).arg(key->height()).arg(page->objectName()).arg(page->width()).arg(page->height());
        }
        return out;
    };
    // The video in its own shape inside its window (not stretched to the window's): the
    // picture's rectangle has the video's proportions, and beside it the window is black.
    auto videoShapeFaults = [&]() -> QStringList {
        RenderViewWidget* v = live->windowList()->windows()[0]->playView()->videoSurface();
        if (!PumpUntil([&] { return v->videoSize().isValid(); }, 10000)) return {QStringLiteral("the video's size never known")};
        const QSize video = v->videoSize();
        const QRect r = v->pictureRect();
        QStringList out;
        const double shown = double(r.width()) / r.height(), own = double(video.width()) / video.height();
        if (std::abs(shown - own) > 0.02 * own)
            out << QStringLiteral("video %1x%2 shown %3x%4").arg(video.width()).arg(video.height()).arg(r.width()).arg(r.height());
        const QImage grab = Settled();
        const QRect all = ScreenRect(v), pic = r.translated(all.topLeft());
        QColor bar;
        for (const QRect& side : {QRect(all.left(), all.top(), pic.left() - all.left(), all.height()),
                                  QRect(all.left(), pic.bottom() + 1, all.width(), all.bottom() - pic.bottom())})
            if (side.width() > 6 && side.height() > 6 && !(Uniform(grab, side.adjusted(2, 2, -2, -2), 24, &bar) && bar.lightness() < 40))
                out << QStringLiteral("beside the picture [%1,%2 %3x%4] not black").arg(side.x()).arg(side.y()).arg(side.width()).arg(side.height());
        return out;
    };
    // The full screen of split 4: the selected window's page, its four windows each in its
    // quarter of the background and each drawn (video, or an empty window's border and "+"),
    // none a flat slab.
    auto fullScreenFaults = [&]() -> QStringList {
        QStringList out;
        const QWidget* bg = live ? live->fullScreen()->background() : nullptr;
        if (!bg || !bg->isVisible()) return {QStringLiteral("full screen not shown")};
        const auto& windows = live->windowList()->windows();
        const int first = live->windowList()->selected() / 4 * 4;
        // Each window's first picture is awaited (bounded); a slab left at the end is a fault.
        auto anyFlat = [&](const QImage& g) {
            for (int i = first; i < first + 4 && i < (int)windows.size(); ++i)
                if (Uniform(g, ScreenRect(windows[(size_t)i]->playView()).adjusted(3, 3, -3, -3), 8)) return true;
            return false;
        };
        QImage grab = Settled();
        if (anyFlat(grab)) WaitForScreen([&](const QImage& g) { return !anyFlat(g); }, 10000, &grab);
        for (int i = first; i < first + 4 && i < (int)windows.size(); ++i) {
            const QWidget* v = windows[(size_t)i]->playView();
            const QRect cell((i - first) % 2 * bg->width() / 2, (i - first) / 2 * bg->height() / 2, bg->width() / 2, bg->height() / 2);
            if (!v->isVisible() || v->parentWidget() != bg) {
                out << QStringLiteral("window %1 not shown on the full screen").arg(i + 1);
                continue;
            }
            const QRect g = v->geometry();
            if (std::abs(g.x() - cell.x()) > 2 || std::abs(g.y() - cell.y()) > 2 || std::abs(g.width() - cell.width()) > 2 ||
                std::abs(g.height() - cell.height()) > 2)
                out << QStringLiteral("window %1 at [%2,%3 %4x%5], its quarter [%6,%7 %8x%9]").arg(i + 1).arg(g.x()).arg(g.y())
                           .arg(g.width()).arg(g.height()).arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height());
            QColor flat;
            if (Uniform(grab, ScreenRect(v).adjusted(3, 3, -3, -3), 8, &flat))
                out << QStringLiteral("window %1 drawn as a flat %2 slab").arg(i + 1).arg(flat.name());
        }
        return out;
    };
    std::vector<Screen> screens = {
        {"device-list", [&]() -> QWidget* { return list; }, online, [](QWidget*) {}, 15000},
        // A real right click on the device's row: its menu opens as a sheet inside the window
        // (checked: no second window). Before it, the row's name as drawn: whole, markup and all.
        {"device-row-menu", [&]() -> QWidget* {
             const int row = (int)list->deviceListArr.indexOf(deviceRow());
             auto* cell = qobject_cast<DeviceListTableViewCell*>(list->deviceListTV()->cellForRow(row));
             if (!cell) return nullptr;
             QLabel* name = cell->deviceNameLb();
             EXPECT_EQ(name->text(), QString::fromUtf8(kDeviceName));
             const QImage g = GrabScreen();
             const QRect at = ScreenRect(name) & ScreenRect(window);
             const int drawn = DrawnBox(g, at, CommonColour(g, at)).width();
             const int written = QFontMetrics(name->font()).horizontalAdvance(name->text());
             EXPECT_NEAR(drawn, written, 6) << "the name \"" << kDeviceName << "\" is drawn " << drawn << " wide, written " << written;
             RightClick(ScreenRect(cell).center());
             ActionSheet* sheet = nullptr;
             PumpUntil([&] {
                 sheet = window->findChild<ActionSheet*>(QStringLiteral("deviceConfigMenu"));
                 return sheet && sheet->isVisible();
             }, 10000);
             return sheet;
         },
         nullptr, [&](QWidget* s) {
             // Cancelled by a real click where its button is drawn.
             auto* sheet = qobject_cast<ActionSheet*>(s);
             if (!sheet) return;
             QPointer<ActionSheet> guard(sheet);
             ClickOn(sheet->buttonAtIndex(sheet->cancelButtonIndex()));
             EXPECT_TRUE(PumpUntil([&] { return !guard || !guard->isVisible(); }, 10000)) << "the menu's cancel did not close it";
         }},
        {"device-channels", [&]() -> QWidget* {
             list->onSelectedDeviceItem(deviceRow(), true, 2);
             return list;
         },
         [&] { return list->deviceListArr.size() > app->allDevs.size() && NoHud() && online(); }, [](QWidget*) {}},
        {"device-sheet", [&]() -> QWidget* { return OpenDeviceSheet(); }, nullptr, [](QWidget*) {}},
        {"device-edit", [&]() -> QWidget* { return OpenDeviceEdit(); },
         nullptr, [](QWidget*) {}, 10000,
         // The form's own bar in the list's place (no menu or add key over an edit), its title
         // drawn in it; OK and Cancel keys side by side inside the window; again after a resize.
         [&]() -> QStringList {
             QStringList out;
             auto* bar = qobject_cast<MyNavigationBar*>(list->editor()->editBar());
             if (!bar || !bar->isVisible()) return {QStringLiteral("the form has no bar of its own")};
             if (list->navigationBar()->isVisible()) out << QStringLiteral("the list's bar (menu and add keys) shows over the form");
             if (bar->titleLabel()->text() != GUI::GUI_TS("Edit")) out << QStringLiteral("form bar titled \"%1\"").arg(bar->titleLabel()->text());
             if (bar->width() != window->width()) out << QStringLiteral("form bar %1 wide in a window %2 wide").arg(bar->width()).arg(window->width());
             const QImage grab = Settled();
             if (DrawnBox(grab, ScreenRect(bar->titleLabel()), CommonColour(grab, ScreenRect(bar))).isEmpty())
                 out << QStringLiteral("no title drawn in the form's bar");
             QPushButton* ok = list->editor()->editOkButton();
             QPushButton* cancel = list->editor()->editCancelButton();
             const QRect okR = ScreenRect(ok), cancelR = ScreenRect(cancel), win = ScreenRect(window);
             if (okR.intersects(cancelR) || !win.contains(okR) || !win.contains(cancelR))
                 out << QStringLiteral("OK [%1,%2 %3x%4] and Cancel [%5,%6 %7x%8] overlap or leave the window")
                            .arg(okR.x()).arg(okR.y()).arg(okR.width()).arg(okR.height())
                            .arg(cancelR.x()).arg(cancelR.y()).arg(cancelR.width()).arg(cancelR.height());
             // A key, not a bare word: OK is filled (most of it not the form's white).
             if (ShareNotColour(grab, okR.adjusted(3, 3, -3, -3), Qt::white) < 0.5) out << QStringLiteral("OK drawn as a bare word");
             if (std::abs(okR.center().x() + cancelR.center().x() - 2 * win.center().x()) > ok->width())
                 out << QStringLiteral("OK and Cancel not around the window's middle");
             // The list's word that a device is reached directly, said while the form is open:
             // in free space, over neither OK nor Cancel nor the form's bar.
             ProgressHUD::instance().showSuccess(GUI::GUI_TS("IP_Success"), 60000);
             PumpFor(50);
             out << NoticeFaults(&ProgressHUD::instance(), QStringLiteral("device-edit-toast"));
             ProgressHUD::instance().dismiss();
             return out;
         },
         true},
        EditorAlertScreen(),
        {"add-device", [&]() -> QWidget* {
             list->findChild<QPushButton*>(QStringLiteral("btnRight"))->click();
             return qobject_cast<AddDeviceViewController*>(Top());
         },
         nullptr, [](QWidget*) {}},
        // "Advanced" opened (a second's fade and move): the login fields shown, the row under
        // them and the keys under the row, at each size and after a resize.
        {"add-device-advanced", [&]() -> QWidget* {
             auto* add = qobject_cast<AddDeviceViewController*>(Top());
             if (add) add->manualAddView()->advancedClicked();
             return add;
         },
         [&] {
             auto* add = qobject_cast<AddDeviceViewController*>(Top());
             return add && add->manualAddView()->passwordTextField()->isVisible() &&
                    !add->manualAddView()->passwordTextField()->graphicsEffect();
         },
         [](QWidget*) {}, 10000,
         [&]() -> QStringList {
             auto* add = qobject_cast<AddDeviceViewController*>(Top());
             if (!add) return {QStringLiteral("the add screen is gone")};
             ManualAddView* form = add->manualAddView();
             QStringList out;
             if (!form->userTextField()->isVisible() || !form->passwordTextField()->isVisible())
                 out << QStringLiteral("the login fields are not shown");
             const QRect user = ScreenRect(form->userTextField()), pwd = ScreenRect(form->passwordTextField());
             const QRect row = ScreenRect(form->advancedView()), ok = ScreenRect(form->confirmBtn());
             const QRect search = ScreenRect(form->searchBtn());
             if (user.intersects(pwd) || pwd.top() < user.bottom()) out << QStringLiteral("the password field is not under the user field");
             if (row.top() < pwd.bottom()) out << QStringLiteral("\"Advanced\" is not under the password field");
             if (ok.top() < row.bottom()) out << QStringLiteral("OK is not under \"Advanced\"");
             if (search.top() < ok.bottom()) out << QStringLiteral("Search is not under OK");
             return out;
         },
         true},
        {"add-device-wifi", [&]() -> QWidget* {
             auto* add = qobject_cast<AddDeviceViewController*>(Top());
             if (add) add->choiseView(1);
             return add;
         },
         nullptr, nullptr, 10000, [&]() -> QStringList {
             auto* add = qobject_cast<AddDeviceViewController*>(Top());
             return add ? WifiPageFaults(add->wifiConfigView(), add->wifiConfigView()->btnOperation()) : QStringList{QStringLiteral("no add screen")};
         }},
        {"local-add-address", [&]() -> QWidget* { return Present(new LocalAddDeviceViewController()); }, nullptr, [](QWidget*) {}},
        CodeReaderScreen(),
        PicturePickerScreen(),
        {"local-add-wifi", [&]() -> QWidget* {
             auto* add = qobject_cast<LocalAddDeviceViewController*>(Top());
             if (add) add->btnTwoClicked();
             return add;
         },
         nullptr, nullptr, 10000, [&]() -> QStringList {
             auto* add = qobject_cast<LocalAddDeviceViewController*>(Top());
             return add ? WifiPageFaults(add->fastCfgView(), add->fastCfgView()->btnOperation()) : QStringList{QStringLiteral("no add screen")};
         }},
        {"playback-picker", [&]() -> QWidget* {
             DevPlayInfo::getInstance()->setPlayMode(1);
             DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
             return Present(new SelectDeviceListViewController());
         },
         nullptr, [&](QWidget* s) {
             Dismiss(s);
             DevPlayInfo::getInstance()->setPlayMode(0);
         }},
        {"live-split1", [&]() -> QWidget* {
             DevPlayInfo::getInstance()->setPlayMode(0);
             DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
             live = Present(new DisplayViewController());
             return live;
         },
         [&] { return playing(1); }, [&](QWidget*) {}, 20000, videoShapeFaults},
        {"live-split4", [&]() -> QWidget* {
             live->paging()->splitClicked(4);
             return live;
         },
         [&] { return playing(1); },
         // The selected window (the first) is framed green on the screen; the others are not.
         [&](QWidget*) {
             const auto& windows = live->windowList()->windows();
             ASSERT_GE(windows.size(), 4u);
             const int sel = live->windowList()->selected();
             QImage g;
             EXPECT_TRUE(WaitForScreen(
                 [&](const QImage& img) {
                     if (!GreenFrame(img, ScreenRect(windows[(size_t)sel]->playView()))) return false;
                     for (int i = 0; i < 4; ++i)
                         if (i != sel && GreenFrame(img, ScreenRect(windows[(size_t)i]->playView()))) return false;
                     return true;
                 },
                 10000, &g))
                 << SaveForLook(g, QStringLiteral("live-selected-%1x%2").arg(size.width()).arg(size.height()).toStdString());
         },
         20000, lowerPanelFaults, true},
        // A real swipe across the lower panel, right to left, shows its next page (at every
        // window size); one back shows the first again.
        {"live-menu-swipe", [&]() -> QWidget* {
             if (!swipeMenu(-1)) ADD_FAILURE() << "a swipe to the left left the lower panel on page "
                                               << live->toolBars()->pageControl()->currentPage();
             return live;
         },
         [&] { return live->toolBars()->pageControl()->currentPage() == 1; },
         [&](QWidget*) {
             if (!swipeMenu(+1)) ADD_FAILURE() << "a swipe to the right left the lower panel on page "
                                               << live->toolBars()->pageControl()->currentPage();
         }},
        // Full screen of one window: its bar's keys and the floating PTZ pad as pictures; the
        // pad's up key held by a real press shows its held picture (its darker blue).
        {"live-ptz-pad-held", [&]() -> QWidget* {
             live->paging()->splitClicked(1);
             live->rightAction();
             LiveToolBars* bars = live->toolBars();
             if (!PumpUntil([&] { return bars->fsTool() && bars->fsTool()->isVisible() && bars->btnflPTZ()->isVisible(); }, 10000)) {
                 ADD_FAILURE() << "the full screen's bar: " << (bars->fsTool() && bars->fsTool()->isVisible() ? "shown" : "hidden");
                 return nullptr;
             }
             ClickOn(bars->btnflPTZ());
             if (!PumpUntil([&] { return bars->flPTZTool() && bars->flPTZTool()->isVisible(); }, 10000)) {
                 const QRect r = ScreenRect(bars->btnflPTZ());
                 ADD_FAILURE() << "the PTZ key at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                               << " opened no pad; bar " << (bars->fsTool()->isVisible() ? "shown" : "hidden") << " at "
                               << bars->fsTool()->x() << "," << bars->fsTool()->y() << " in "
                               << (bars->fsTool()->parentWidget() ? bars->fsTool()->parentWidget()->objectName().toStdString() : "-") << " "
                               << (bars->fsTool()->parentWidget() ? bars->fsTool()->parentWidget()->width() : 0) << "x"
                               << (bars->fsTool()->parentWidget() ? bars->fsTool()->parentWidget()->height() : 0) << ", live "
                               << live->width() << "x" << live->height() << ", window at " << ScreenRect(window).x() << "," << ScreenRect(window).y();
                 return nullptr;
             }
             if (QPushButton* up = padKey()) Press(ScreenRect(up).center());
             return live;
         },
         [&] {
             QPushButton* up = padKey();
             if (!up || !up->isDown()) return false;
             QRect picture(QPoint(), up->iconSize());
             picture.moveCenter(ScreenRect(up).center());
             return ShareNotColour(GrabScreen(), picture, QColor(0x0B, 0x5F, 0xA8), 24) < 0.6;
         },
         [&](QWidget*) {
             QPushButton* up = padKey();
             if (up) Release(ScreenRect(up).center());
             PumpUntil([&] { return !up || !up->isDown(); }, 5000);
             live->btnFullClicked();
             live->paging()->splitClicked(4);
         },
         20000},
        // The PTZ page with its up key held by a real press: the pad shows the way, no grey
        // panel over it.
        {"live-ptz", [&]() -> QWidget* {
             // A swipe to the menu's second page.
             CycleScrollView* pages = live->toolBars()->menuView();
             pages->setContentOffsetX(2 * pages->width());
             pages->scrollViewDidEndDecelerating();
             if (QPushButton* up = ptzKey("ptzUp"); up && PumpUntil([&] { return up->isVisible(); }, 10000))
                 Press(ScreenRect(up).center());
             return live;
         },
         [&] {
             QPushButton* up = ptzKey("ptzUp");
             return up && up->isDown() && GreyShare(GrabScreen(), ScreenRect(up)) < 0.1;
         },
         [&](QWidget*) {
             QPushButton* up = ptzKey("ptzUp");
             if (up) Release(ScreenRect(up).center());
             PumpUntil([&] { return !up || !up->isDown(); }, 5000);
             CycleScrollView* pages = live->toolBars()->menuView();
             pages->setContentOffsetX(0);
             pages->scrollViewDidEndDecelerating();
         },
         10000, lowerPanelFaults, true},
        {"live-talk", [&]() -> QWidget* {
             live->talk()->btnTalkClicked();
             return live;
         },
         nullptr, [&](QWidget*) { live->talk()->closeTalk(); }},
        {"live-snapshot", [&]() -> QWidget* {
             live->btnCaptureClicked();
             return live;
         },
         // Saved (listed in the snapshot index) or refused with its reason.
         [&] {
             const BaseplayViewController* w = live->windowList()->windows()[(size_t)live->windowList()->selected()];
             return !PlistFile::read(ZQPaths::pictureFilePath()).toList().isEmpty() || w->lastSnapResult() < 0;
         },
         [](QWidget*) {}},
        // Full screen entered at the window's size, the window resized, full screen left: the
        // live view is laid out for the new size (it stayed laid out for the old one).
        {"live-fullscreen-resized", [&]() -> QWidget* {
             live->rightAction();
             if (!ResizeWindow(other)) ADD_FAILURE() << "window not resized in full screen";
             live->btnFullClicked();
             return live;
         },
         [&] { return !live->fullScreen()->on(); },
         [&](QWidget*) {
             ResizeWindow(size);
             for (const QString& f : LiveLayoutFaults(live)) ADD_FAILURE() << "back at the window's size: " << f.toStdString();
         },
         10000, [&] { return LiveLayoutFaults(live) + lowerPanelFaults(); }},
        // The same with one window: in the full screen after the resize its bar, stream key and
        // back key lie inside the window, the bar's keys side by side with pictures of one size;
        // the PTZ key opens and closes its pad at each real press.
        {"live-fullscreen-one-resized", [&]() -> QWidget* {
             live->paging()->splitClicked(1);
             live->rightAction();
             if (!ResizeWindow(other)) ADD_FAILURE() << "window not resized in full screen";
             oneFaults = FullScreenBarFaults(live);
             LiveToolBars* bars = live->toolBars();
             if (bars->btnflPTZ() && bars->btnflPTZ()->isVisible())
                 for (int press = 1; press <= 3; ++press) {
                     bars->showFullScreenBar();
                     ClickOn(bars->btnflPTZ());
                     const bool shown = press % 2 == 1;
                     if (!PumpUntil([&] { return bars->flPTZTool() && bars->flPTZTool()->isVisible() == shown; }, 5000))
                         oneFaults << QStringLiteral("PTZ key press %1: the pad %2").arg(press).arg(shown ? "not shown" : "not hidden");
                 }
             const QImage g = Settled();
             g.copy(ScreenRect(window)).save(QStringLiteral("%1/live-fullscreen-one-at-%2x%3.png").arg(artefacts).arg(other.width()).arg(other.height()));
             if (bars->flPTZTool()) bars->flPTZTool()->hide();
             live->btnFullClicked();
             return live;
         },
         [&] { return !live->fullScreen()->on(); },
         [&](QWidget*) {
             ResizeWindow(size);
             live->paging()->splitClicked(4);
         },
         10000, [&] { return oneFaults + LiveLayoutFaults(live); }},
        // The device drops its links: the windows say so, and the toast naming the channels
        // lies over none of their words, clocks or keys (measured while the toast shows).
        {"live-offline", [&]() -> QWidget* {
             // The device stays away (new links closed at once) until the picture is taken: a
             // device back before the GUI thread looks leaves no words to check.
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = true; });
             device->DropLinks();
             QImage g;
             const bool seen = PumpUntil(
                 [&] {
                     bool lost = false;
                     for (BaseplayViewController* w : live->windowList()->windows())
                         lost = lost || w->playStateKey() == QLatin1String(BaseplayViewController::kStateDisconnected);
                     if (!lost || !ProgressHUD::instance().isShown()) return false;
                     PumpFor(100);  // the toast joins the channels reported together
                     g = GrabScreen();
                     return ProgressHUD::instance().isShown();
                 },
                 20000, "a window's words that the device disconnected, and the toast");
             offlineFaults = seen ? LiveTextFaults(live, g) : QStringList{QStringLiteral("no toast and words of a lost device")};
             if (seen && !ProgressHUD::instance().text().contains(u'\n'))
                 offlineFaults << QStringLiteral("the toast \"%1\" has no line break after the channels").arg(ProgressHUD::instance().text());
             if (!g.isNull()) g.copy(ScreenRect(window)).save(QStringLiteral("%1/live-offline-toast.png").arg(artefacts));
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.sleeping = false; });
             return live;
         },
         nullptr, [](QWidget*) {}, 10000, [&] { return offlineFaults; }},
        // The selected window stopped: it says so, without the clock of its last picture or the
        // "+" of an empty window, its words not over its picture (text boxes on the grab).
        {"live-stopped", [&]() -> QWidget* {
             // Playing again after the dropped links first.
             PumpUntil([&] { return playing(1); }, 30000, "the window playing again after the dropped links");
             live->btnStopClicked();
             return live;
         },
         // Stopped, and its last picture's clock taken away (a clock still there once the wait
         // gives up is a fault of LiveTextFaults too).
         [&] {
             BaseplayViewController* w = live->windowList()->windows()[0];
             return w->playStateKey() == QLatin1String(BaseplayViewController::kStateStopped) &&
                    (!w->timeLab() || !w->timeLab()->isVisible() || w->deviceTime().isEmpty());
         },
         [](QWidget*) {}, 10000, [&] { return LiveTextFaults(live, Settled()); }},
        {"live-fullscreen", [&]() -> QWidget* {
             live->rightAction();
             return live;
         },
         // The page fills the window as it is (not turned): the background covers the screen,
         // which fills the window, and the selected window takes its cell of the page's two by
         // two grid (split 4).
         [&] {
             const QWidget* bg = live->fullScreen()->background();
             const QWidget* v = live->windowList()->windows()[(size_t)live->windowList()->selected()]->playView();
             return bg && bg->isVisible() && bg->geometry() == live->rect() && live->size() == window->size() &&
                    v->isVisible() && v->parentWidget() == bg && v->width() >= bg->width() / 2 - 2 &&
                    v->height() >= bg->height() / 2 - 2;
         },
         [&](QWidget*) {
             live->btnFullClicked();
             live->backAction();
         },
         10000, fullScreenFaults},
        // A fisheye camera in the live view: its dewarped picture with the panel of display modes
        // along the window's foot (its key pressed), resized while open.
        {"live-fisheye", [&]() -> QWidget* {
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.fisheyeLens = 1; });
             DevPlayInfo::getInstance()->setPlayMode(0);
             DevPlayInfo::getInstance()->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, 0)});
             live = Present(new DisplayViewController());
             live->paging()->splitClicked(1);
             BaseplayViewController* w = nullptr;
             if (!PumpUntil(
                     [&] {
                         if (live->windowList()->windows().empty()) return false;
                         w = live->windowList()->windows()[0];
                         return w->softV() && w->softV()->isVisible() && w->fisheye() && w->fisheye()->VRFunction();
                     },
                     20000, "the fisheye view and its key"))
                 return nullptr;
             w->fisheye()->ShowVRFunctionView();
             return live;
         },
         playingFisheye, [](QWidget*) {}, 20000, [&] { return FisheyeStripFaults(live); }, true},
        // The same camera in a window of a four-way split: the strip's keys inside the window,
        // none cut at its right edge.
        {"live-fisheye-split4", [&]() -> QWidget* {
             live->paging()->splitClicked(4);
             BaseplayViewController* w = live->windowList()->windows()[0];
             if (!w->fisheye() || !w->fisheye()->VRFunction()) return nullptr;
             w->fisheye()->ShowVRFunctionView();
             return live;
         },
         playingFisheye,
         [&](QWidget*) {
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.fisheyeLens = 0; });
             live->backAction();
         },
         20000, [&] { return FisheyeStripFaults(live); }, true},
        // The snapshot in the local album, opened in the photo browser (a view of the window).
        {"photo-browser", [&]() -> QWidget* {
             album = Present(new MyPictureVC());
             album->getData();
             if (!PumpUntil([&] { return !album->cells().empty(); }, 10000, "the snapshot in the local album")) return nullptr;
             album->tapItem(int(album->cells().size()) - 1);
             return album->browser();
         },
         nullptr, [&](QWidget*) {
             if (MJPhotoBrowser* b = album->browser()) {
                 b->photoViewSingleTap(nullptr);
                 b->photoViewDidEndZoom(nullptr);
             }
             Dismiss(album);
         }},
    };
    Walk(screens);
}

// The device's configuration menu and each of its screens, the playback and download screens
// from the row's pop-up, the alarm screens.
TEST_P(RealWindowScreens, ConfigurationPlaybackAndAlarms) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    DeviceListViewController* list = app->deviceController;
    ASSERT_TRUE(PumpUntil(
        [&] {
            TableItemInfoPtr r = list->GetTableItemInfoBySN(devId);
            return r && r->devInfo && r->devInfo->state() == NSDeviceInfo::StateOnline;
        },
        15000, "the simulated device online in the list"))
        << "row " << (list->GetTableItemInfoBySN(devId) ? "listed" : "missing");
    StartAlarmCloud();
    if (HasFatalFailure()) return;
    auto entry = [&](const char* key) { return [this, key]() -> QWidget* { return ConfigEntry(key); }; };
    QPointer<PeripheralsManagementViewController> peripherals;
    QPointer<PushWarningViewController> alarmList;
    QPointer<SmartAnalyticsViewController> analysis;
    QPointer<ZQImageViewer> viewer;
    QPointer<RemoteViewController> remote;
    std::vector<Screen> screens = {
        // Resized while open (in the passes of the other sizes, scrolled to its end first).
        {"device-menu", [&]() -> QWidget* {
             DeviceMenuEntry("MenuViewController");
             return DeviceMenu();
         },
         [&] { return NoHud(); }, [](QWidget*) {}, 10000, nullptr, true},
        {"config-encoding", entry("Configure_Encoding"), [&] { return NoHud(); }, nullptr, 10000,
         [&] { return ScrollBarAndSegmentFaults(Top()) + FormTypeFaults(); }},
        // Resized while open: the address table keeps its height (no white block grows under it).
        {"config-network", entry("network_set"), [&] { return NoHud(); }, nullptr, 10000,
         [&] { return FormTypeFaults() + AddressTableFaults(); }, true},
        {"config-wifi", entry("networkWifi_set"), [&] { return NoHud(); }, nullptr, 10000,
         [&] { return FormTypeFaults() + AddressTableFaults(); }, true},
        {"config-recording", entry("Configure_Video"), [&] { return NoHud(); }, nullptr, 10000,
         [&] { return ScrollBarAndSegmentFaults(Top()) + FormTypeFaults(); }},
        {"config-alarm", entry("Configure_Alarm"), [&] { return NoHud(); }, [](QWidget*) {}},
        // Its pop-ups, opened by a real click on their rows: dialogs over the dimmed page, titled,
        // centred and as wide as their rows need at every size; the first closed by a tap on the
        // page beside it, the second by its OK (real clicks).
        {"config-alarm-motion", [&]() -> QWidget* { return AlarmPopUp(0); }, nullptr,
         [&](QWidget* d) {
             if (QWidget* layer = d ? InWindowOverlays::layerOf(qobject_cast<QDialog*>(d)) : nullptr) Click(ScreenRect(layer).topLeft() + QPoint(4, 4));
             PumpUntil([&] { return !d || !d->isVisible(); }, 5000, "the pop-up closed by a tap beside it");
         },
         10000, [&] { return AlarmPopUpFaults(0); }, true},
        {"config-alarm-wireless", [&]() -> QWidget* { return AlarmPopUp(3); }, nullptr,
         [&](QWidget* d) {
             if (auto* vc = qobject_cast<AlarmViewController*>(Top())) Click(ScreenRect(vc->okButton()).center());
             PumpUntil([&] { return !d || !d->isVisible(); }, 5000, "the pop-up closed by its OK");
             Dismiss(Top());
         },
         10000, [&] { return AlarmPopUpFaults(3); }, true},
        {"config-image", entry("Configure_Image"), [&] { return NoHud(); }, nullptr, 10000, [&] { return FormTypeFaults(); }},
        {"config-storage", entry("Configure_Memory"), [&] { return NoHud(); }, nullptr, 10000, [&] { return FormTypeFaults(); }},
        {"config-password", entry("Change_DEVPassword"), [&] { return NoHud(); }},
        {"config-about", entry("About_Quorvi"), [&] {
             auto* vc = qobject_cast<AboutSettingViewController*>(Top());
             return vc && vc->detailArray().size() >= 7;
         },
         nullptr, 10000, nullptr, true},
        // Scrolled to its last row, then the window made the next size: the rows follow the
        // header with no band between them, the first row shows once the list is back at its top,
        // the firmware value sits against the right edge like the others.
        {"config-about-scrolled", [&]() -> QWidget* {
             auto* vc = qobject_cast<AboutSettingViewController*>(ConfigEntry("About_Quorvi"));
             if (!vc || !PumpUntil([&] { return vc->detailArray().size() >= 7 && NoHud(); }, 10000)) return nullptr;
             QScrollBar* bar = vc->tableView()->verticalScrollBar();
             bar->setValue(bar->maximum());
             PumpFor(50);
             const QSize next = size.width() == 320 ? QSize(375, 667) : size.width() == 375 ? QSize(1280, 800) : QSize(320, 568);
             if (!ResizeWindow(next)) return nullptr;
             return vc;
         },
         nullptr, [&](QWidget* s) {
             ResizeWindow(size);
             Dismiss(s);
         },
         10000, [&] { return AboutFaults(); }},
        {"video-analysis", [&]() -> QWidget* { return analysis = qobject_cast<SmartAnalyticsViewController*>(ConfigEntry("Video_Analyze")); },
         [&] { return analysis && (analysis->bExpandPEA() || analysis->bExpandOSC() || analysis->bExpandAVD()); },
         [](QWidget*) {}},
        // The rule editor of the first area rule, over the channel's live picture.
        {"rule-editor", [&]() -> QWidget* {
             analysis->didSelectRow(1, 1);
             QPointer<QWidget> editor = analysis->editor().data();
             if (!editor || !PumpUntil([&] { return Top() == editor.data(); }, 5000, "the rule editor on top")) return nullptr;
             return editor;
         },
         [&] { return NoHud(); }, [&](QWidget* editor) {
             Dismiss(editor);
             Dismiss(analysis);
         }},
        {"peripherals", [&]() -> QWidget* { return peripherals = qobject_cast<PeripheralsManagementViewController*>(ConfigEntry("Peripherals_Management")); },
         [&] { return peripherals && !peripherals->detailArray().isEmpty(); }, [](QWidget*) {}, 10000, [&] { return PeripheralRowFaults(); }},
        // A row tapped: the rename dialog over the dimmed window, titled, an empty field and no
        // message; closed unanswered.
        {"peripherals-rename", [&]() -> QWidget* {
             if (!peripherals) return nullptr;
             peripherals->tableView()->tapRow(0);
             return peripherals->renameDialog();
         },
         nullptr,
         [&](QWidget* d) {
             if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
             PumpUntil([&] { return !peripherals || !peripherals->renameDialog(); }, 5000, "the rename dialog closed");
         },
         10000,
         [&]() -> QStringList {
             QInputDialog* d = peripherals ? peripherals->renameDialog() : nullptr;
             if (!d || !d->isVisible()) return {QStringLiteral("no rename dialog shown")};
             QWidget* layer = InWindowOverlays::layerOf(d);
             if (!layer || layer->geometry() != window->rect()) return {QStringLiteral("the rename dialog is not over the dimmed window")};
             QStringList out;
             const QString title = GUI::GUI_TS("Modify_the_peripherals_name");
             for (QLabel* l : layer->findChildren<QLabel*>()) {
                 if (!l->isVisible() || l->text().isEmpty()) continue;
                 if (l->objectName() != QLatin1String("alertTitle") || l->text() != title)
                     out << QStringLiteral("the rename dialog shows \"%1\"").arg(l->text());
             }
             auto* heading = layer->findChild<QLabel*>(QStringLiteral("alertTitle"));
             if (!heading || !heading->isVisible()) out << QStringLiteral("the rename dialog has no title");
             auto* field = d->findChild<QLineEdit*>();
             if (!field || !field->isVisible() || !field->text().isEmpty()) out << QStringLiteral("no empty name field");
             return out;
         }},
        {"add-peripheral", [&]() -> QWidget* {
             peripherals->addManagement();
             return qobject_cast<AddManagementViewController*>(Top());
         },
         nullptr, [](QWidget*) {}},
        // A kind chosen: its hint page over the pairing screen, with the wait indicator going.
        {"pairing-hint", [&]() -> QWidget* {
             auto* pairing = qobject_cast<AddManagementViewController*>(Top());
             if (!pairing) return nullptr;
             pairing->addmanagement(3);
             return pairing->controlView();
         },
         nullptr, [&](QWidget*) {
             auto* pairing = qobject_cast<AddManagementViewController*>(Top());
             Dismiss(pairing);
             Dismiss(peripherals);
         }},
        // The device answers the peripherals' read with a reply cut half-way: the list says why
        // under its bar, with the key that reads again (it showed nothing, as if there were no
        // peripherals).
        {"peripherals-not-read", [&]() -> QWidget* {
             simdevice::ReplyFault cut;
             cut.kind = simdevice::Fault::NotJson;
             device->UpdateBehaviour([&](simdevice::Behaviour& b) {
                 b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "Consumer.AddedAlarmDev", cut);
             });
             return peripherals = qobject_cast<PeripheralsManagementViewController*>(ConfigEntry("Peripherals_Management"));
         },
         [&] { return peripherals && peripherals->notReadBanner()->isVisible(); },
         [&](QWidget* s) {
             device->UpdateBehaviour([](simdevice::Behaviour& b) {
                 b.SetReplyFault(simdevice::ReplyKind::ConfigRead, "Consumer.AddedAlarmDev", simdevice::ReplyFault{});
             });
             Dismiss(s);
         },
         10000,
         [&]() -> QStringList {
             if (!peripherals || !peripherals->notReadBanner()->isVisible()) return {QStringLiteral("the failed read says nothing")};
             if (peripherals->notReadLabel()->text().isEmpty()) return {QStringLiteral("the failed read's strip has no words")};
             return {};
         }},
        {"remote-playback", entry("Remote_View"), [&] { return NoHud(); }, nullptr, 15000},
        // The day played from the device's own recordings on the remote playback screen (as
        // the program's --remote-playback opens it), resized while open.
        {"remote-day", [&]() -> QWidget* { return remote = OpenRemotePlayback(Top(), 0, devId, 0); },
         [&] { return remote && RemoteFirstPicture(remote) && NoHud(); }, [](QWidget*) {}, 15000, nullptr, true},
        // Its day and channel panel over it, the channel list open.
        {"remote-date-panel", [&]() -> QWidget* {
             if (!remote) return nullptr;
             remote->btnDateClicked();
             remote->datePanel()->btnChannelClicled();
             return remote->datePanel()->alertView();
         },
         nullptr, [&](QWidget*) {
             if (remote) remote->datePanel()->cancelAction();
         }},
        // A seek the device refuses: why, over the still picture.
        {"remote-refused-seek", [&]() -> QWidget* {
             if (!remote) return nullptr;
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.mediaStartRet = 102; });
             emit remote->ruler()->seekRequested(std::clamp((int)remote->ruler()->add() + 5, 0, 86399));
             return remote;
         },
         [&] { return remote && !remote->pictureArea()->disPlayView()->words().isEmpty() && NoHud(); },
         [&](QWidget* s) {
             device->UpdateBehaviour([](simdevice::Behaviour& b) { b.mediaStartRet = 100; });
             Dismiss(s);
         },
         10000,
         [&]() -> QStringList {
             if (!remote) return {QStringLiteral("no remote playback screen")};
             const QString words = remote->pictureArea()->disPlayView()->words();
             if (words != ResultWords::of(-400009)) return {QStringLiteral("a refused seek says \"%1\"").arg(words)};
             if (!remote->pictureArea()->disPlayView()->placeholderShown()) return {QStringLiteral("no still picture after a refused seek")};
             return {};
         }},
        // The cloud video list: the account's devices with their pictures and names.
        {"cloud-videos", [&]() -> QWidget* { return OpenCloudVideos(Top()); }, [&] { return NoHud(); }, nullptr, 10000, nullptr, true},
        // An alarm banner arrives while it is open: it rests clear of the title bar, its back key
        // and every key (at each size, and again after the resize).
        {"download", entry("Download"), [&] { return NoHud(); }, nullptr, 15000, [&] { return BannerFaults(QStringLiteral("download")); }, true},
        // A file of the list downloaded: the word that it finished over its row's done mark.
        {"download-finished", [&]() -> QWidget* {
             auto* vc = qobject_cast<DownLoadViewController*>(ConfigEntry("Download"));
             if (!vc || !PumpUntil([&] { return vc->fileTableView()->cellForRow(0) && NoHud(); }, 15000)) return nullptr;
             qobject_cast<NewFileTableViewCell*>(vc->fileTableView()->cellForRow(0))->progressView()->tap();
             return vc;
         },
         [&] { return ProgressHUD::instance().kind() == ProgressHUD::Success; }, nullptr, 30000},
        // The time-span tab: the day's hours to choose a span from.
        {"download-time-span", [&]() -> QWidget* {
             auto* vc = qobject_cast<DownLoadViewController*>(ConfigEntry("Download"));
             if (!vc || !PumpUntil([&] { return NoHud(); }, 15000)) return nullptr;
             vc->selectedTimeListAction();
             return vc;
         },
         [&] { return NoHud(); }},
        // To the time-span tab and back: the files not yet downloaded are listed again.
        // The downloaded file played in the local movie player (as a row of the local
        // recordings opens it), resized while open.
        {"local-movie-player", [&]() -> QWidget* {
             const QStringList movies = MediaIndex::read(ZQPaths::movieFilePath());
             if (movies.isEmpty()) return nullptr;
             auto* player = new SelfMoviePlayViewController();
             player->setPath(movies.last());
             player->setMoviePath(movies);
             player->setCurrentPlayVideoNum(int(movies.size()) - 1);
             return Present(player);
         },
         [&] {
             auto* player = qobject_cast<SelfMoviePlayViewController*>(Top());
             return player && player->totalTimeLabel() && player->totalTimeLabel()->text() != QLatin1String("00:00:00") && NoHud();
         },
         nullptr, 10000, nullptr, true},
        // A fisheye snapshot in the local fisheye player, resized while open.
        {"local-fisheye-snapshot", [&]() -> QWidget* {
             const QString file = home.path() + QStringLiteral("/fisheye-snapshot.jpg");
             QImage picture(1280, 960, QImage::Format_RGB32);
             picture.fill(QColor(30, 30, 30));
             QPainter p(&picture);
             p.setBrush(QColor(120, 160, 200));
             p.drawEllipse(QPoint(640, 480), 200, 200);  // clear of the bar, whose title is measured on the grab
             p.end();
             if (!picture.save(file, "JPG")) return nullptr;
             auto* player = new FishEyeVideoVC();
             player->setFileName(file);
             player->setFisheyephotoOrvideo(FishEyeVideoVC::ModeSnapshot);
             return Present(player);
         },
         [&] { return NoHud(); }, nullptr, 10000, nullptr, true},
        // The start-up advertisement over the window (a picture the advertisement server would
        // have cached), resized while open.
        {"advertisement", [&]() -> QWidget* {
             const QString file = home.path() + QStringLiteral("/advertisement.png");
             QImage picture(750, 1334, QImage::Format_RGB32);
             picture.fill(Qt::white);
             QPainter p(&picture);
             p.fillRect(QRect(0, 900, 750, 434), QColor(240, 120, 40));
             p.end();
             if (!picture.save(file, "PNG")) return nullptr;
             auto* page = new ZQAdvertisementViewController();
             page->adImagePath = file;
             Present(page);
             // The count-down would end it halfway through the walk.
             page->tick = 600;
             return page;
         },
         nullptr, nullptr, 10000, nullptr, true},
        // The download's day picker (its day key pressed): a calendar as every other.
        {"download-day-picker", [&]() -> QWidget* {
             auto* vc = qobject_cast<DownLoadViewController*>(ConfigEntry("Download"));
             if (!vc || !PumpUntil([&] { return NoHud(); }, 15000)) return nullptr;
             vc->choiseDayTime();
             return vc->dayPicker()->overlay();
         },
         nullptr, [&](QWidget*) {
             if (auto* vc = qobject_cast<DownLoadViewController*>(Top())) {
                 vc->dayPicker()->toolBarCanelClick();
                 Dismiss(vc);
             }
         }},
        {"download-files-again", [&]() -> QWidget* {
             auto* vc = qobject_cast<DownLoadViewController*>(ConfigEntry("Download"));
             if (!vc || !PumpUntil([&] { return vc->fileTableView()->cellForRow(0) && NoHud(); }, 15000)) return nullptr;
             vc->selectedTimeListAction();
             PumpFor(300);
             vc->selectedFileListAction();
             return vc;
         },
         [&] {
             auto* vc = qobject_cast<DownLoadViewController*>(Top());
             return vc && NoHud() && vc->fileTableView()->numberOfRows() > 0 && vc->fileTableView()->isVisible();
         }},
        {"playback", [&]() -> QWidget* {
             if (DeviceMenu()) Dismiss(DeviceMenu());
             DeviceMenuEntry("Record_Playback");
             return Top() == list ? nullptr : Top();
         },
         [&] { return NoHud(); }, nullptr, 15000,
         // The window count beside the title answers a real click like the title (four windows,
         // then one); the tool bar's keys show pictures as large as the keys, also after the sound
         // key's picture is set again (as a change of day does).
         [&]() -> QStringList {
             QStringList out;
             auto* pb = qobject_cast<PlayBackViewController*>(Top());
             if (!pb || !pb->navBar() || !pb->navBar()->titleImageV()) return {QStringLiteral("no playback screen with its window count")};
             for (const int want : {4, 1}) {
                 ClickOn(pb->navBar()->titleImageV());
                 if (!PumpUntil([&] { return pb->SC_NUMBER() == want; }, 5000))
                     out << QStringLiteral("a click on the window count left %1 window(s), not %2").arg(pb->SC_NUMBER()).arg(want);
             }
             // The window count stands apart from the title's last letter, as drawn.
             {
                 const QImage g = Settled();
                 const QRect bar = ScreenRect(pb->navBar());
                 const QRgb barColour = CommonColour(g, bar);
                 const QRect iconRect = ScreenRect(pb->navBar()->titleImageV()) & bar;
                 const QRect title = DrawnBox(g, ScreenRect(pb->navBar()->titleLabel()) & bar, barColour, 64, {iconRect});
                 const QRect icon = DrawnBox(g, iconRect, barColour);
                 if (title.isEmpty() || icon.isEmpty()) out << QStringLiteral("title or window count not drawn");
                 else if (icon.left() - title.right() - 1 < 4)
                     out << QStringLiteral("the window count drawn %1 px from the title's last letter").arg(icon.left() - title.right() - 1);
             }
             pb->toolBar()->setUpdate(2, true);
             pb->toolBar()->setUpdate(2, false);
             // Each picture as large as its key (the record key is a smaller one).
             for (int tag : {1, 2, 4, 5})
                 if (QAbstractButton* b = pb->toolBar()->button(tag); b->iconSize() != b->size())
                     out << QStringLiteral("tool key %1's picture %2 wide on a key %3 wide").arg(tag).arg(b->iconSize().width()).arg(b->width());
             return out + BannerFaults(QStringLiteral("playback"));
         }},
        // The playback's day picker (the bar's day pressed).
        {"playback-day-picker", [&]() -> QWidget* {
             if (DeviceMenu()) Dismiss(DeviceMenu());
             DeviceMenuEntry("Record_Playback");
             auto* pb = qobject_cast<PlayBackViewController*>(Top());
             if (!pb || !PumpUntil([&] { return NoHud(); }, 15000)) return nullptr;
             pb->navigationBarEventRight();
             return pb->dateView();
         },
         nullptr, [&](QWidget*) {
             if (auto* pb = qobject_cast<PlayBackViewController*>(Top())) {
                 pb->dateView()->cancelAction();
                 Dismiss(pb);
             }
         }},
        {"push-settings", [&]() -> QWidget* { return Present(new FunctionPushViewController()); }, [&] { return NoHud(); }, nullptr,
         10000, [&] { return PushSwitchFaults(); }},
        // The device's alarms read from the cloud with the push code of the signed-in account:
        // rows with their thumbnails, no words of a failure.
        {"alarm-list", [&]() -> QWidget* {
             AlarmCloudSignIn();
             auto* vc = new PushWarningViewController();
             vc->setDevSerial(devId);
             return alarmList = qobject_cast<PushWarningViewController*>(Present(vc));
         },
         [&] {
             if (!alarmList || !NoHud()) return false;
             // A failure's words end the wait too; the checks below name them.
             if (alarmList->emptyLabel() && alarmList->emptyLabel()->isVisible()) return true;
             if (alarmList->tableViewData().empty()) return false;
             for (const auto& [row, w] : alarmList->tableView()->visibleCells())
                 if (auto* c = qobject_cast<PushWarningCell*>(w); c && row == 0)
                     return c->pushImageView()->property("imageName").toString().endsWith(QStringLiteral(".jpg"));
             return false;
         },
         [](QWidget*) {}, 15000,
         // The day and channel bar hidden, the rows down to the window's foot.
         [&]() -> QStringList {
             if (!alarmList) return {QStringLiteral("no alarm list")};
             QStringList out;
             if (const QLabel* e = alarmList->emptyLabel(); e && e->isVisible())
                 out << QStringLiteral("the list says \"%1\"").arg(e->text());
             if (ProgressHUD::instance().kind() == ProgressHUD::Error)
                 out << QStringLiteral("the list's message says \"%1\"").arg(ProgressHUD::instance().text());
             if (!alarmList->pictureFailure().isEmpty())
                 out << QStringLiteral("the thumbnails: \"%1\"").arg(alarmList->pictureFailure());
             if (alarmList->tableViewData().size() != 3)
                 out << QStringLiteral("%1 alarm row(s) of the device's 3").arg(alarmList->tableViewData().size());
             else if (alarmList->tableView()->visibleCells().empty())
                 out << QStringLiteral("no alarm row shown");
             if (alarmList->selectedTimeAndChannel()->isVisible()) out << QStringLiteral("the day and channel bar is shown");
             const QWidget* table = alarmList->tableView();
             const int foot = table->mapTo(window, QPoint(0, table->height())).y();
             if (foot != window->height())
                 out << QStringLiteral("the rows end at %1 in a window %2 high").arg(foot).arg(window->height());
             return out;
         },
         true},
        // The day and channel picker over the list (its bar's day tapped).
        {"alarm-date-picker", [&]() -> QWidget* {
             if (!alarmList || !alarmList->selectedTimeAndChannel()) return nullptr;
             alarmList->selectedTimeAndChannel()->selectDate();
             return alarmList->selectedTimeAndChannel()->datePicker();
         },
         nullptr, [&](QWidget*) {
             if (alarmList && alarmList->selectedTimeAndChannel()->datePicker()) alarmList->selectedTimeAndChannel()->showSelectedView();
         }},
        // The alarm picture viewer over the list (a 4:3 picture of a row), resized while open:
        // it fills the window at each size (it stayed a block of the first size in a corner).
        {"alarm-picture-viewer", [&]() -> QWidget* {
             if (!alarmList) return nullptr;
             auto* row = new QLabel(alarmList);
             row->setObjectName(QStringLiteral("alarmRowPicture"));
             QPixmap pic(160, 120);
             pic.fill(QColor(90, 140, 200));
             row->setPixmap(pic);
             row->setGeometry(10, 100, 80, 60);
             viewer = new ZQImageViewer(alarmList);
             // A picture not downloaded: the viewer shows its placeholder in the row picture's shape.
             viewer->showWithImageViews({row}, row, QStringLiteral("not-downloaded"));
             return viewer;
         },
         nullptr,
         [&](QWidget*) {
             if (viewer) viewer->tappedScrollView();
         },
         10000,
         [&]() -> QStringList {
             QStringList out;
             if (!viewer || !viewer->isVisible()) return {QStringLiteral("viewer not shown")};
             if (viewer->geometry() != window->rect())
                 out << QStringLiteral("viewer [%1,%2 %3x%4] in a window %5x%6").arg(viewer->x()).arg(viewer->y()).arg(viewer->width())
                            .arg(viewer->height()).arg(window->width()).arg(window->height());
             const QRect pic(viewer->alarmImageView()->mapTo(window, QPoint(0, 0)), viewer->alarmImageView()->size());
             const int fitW = std::min(window->width(), window->height() * 4 / 3);
             if (std::abs(pic.width() - fitW) > 2 || std::abs(pic.center().x() - window->width() / 2) > 2 ||
                 std::abs(pic.center().y() - window->height() / 2) > 2)
                 out << QStringLiteral("picture [%1,%2 %3x%4] not fitted to the window %5x%6").arg(pic.x()).arg(pic.y()).arg(pic.width())
                            .arg(pic.height()).arg(window->width()).arg(window->height());
             const QRect save(viewer->saveBtn()->mapTo(window, QPoint(0, 0)), viewer->saveBtn()->size());
             if (save != QRect(20, window->height() - 60, 30, 30))
                 out << QStringLiteral("save key at [%1,%2] in a window %3x%4").arg(save.x()).arg(save.y()).arg(window->width()).arg(window->height());
             return out;
         },
         true},
        // The list's bar button: its alarms as cards.
        {"alarm-information", [&]() -> QWidget* {
             if (!alarmList) return nullptr;
             alarmList->alarmInformationButton()->click();
             return qobject_cast<AlarmInfomationViewController*>(Top());
         },
         nullptr, [&](QWidget* s) {
             Dismiss(s);
             Dismiss(alarmList);
         }},
        // The alarm information screen with its records (the sample the screen holds): each
        // record in the one type scale, records apart by their lines, no desktop scroll bar.
        {"alarm-information-records", [&]() -> QWidget* { return Present(new AlarmInfomationViewController()); }, nullptr, nullptr,
         10000, [&] { return AlarmRecordFaults(); }},

    };
    Walk(screens);
}

// Alerts built from the bundle's strings and the toolkit's picture picker speak the application's
// language whatever the desktop's: run on a traditional Chinese desktop with the language left
// on "Automatic" (its own ctest entry), at the three sizes. (The walks above check the same with
// each language chosen in the application on an English desktop.)
TEST_P(RealWindowScreens, AlertAndPickerOnTheDesktopsLanguage) {
    LaunchAndLogIn();
    if (HasFatalFailure()) return;
    std::vector<Screen> screens = {
        {"device-sheet", [&]() -> QWidget* { return OpenDeviceSheet(); }, nullptr, [](QWidget*) {}},
        {"device-edit", [&]() -> QWidget* { return OpenDeviceEdit(); }, nullptr, [](QWidget*) {}},
        EditorAlertScreen(),
        {"local-add-address", [&]() -> QWidget* { return Present(new LocalAddDeviceViewController()); }, nullptr, [](QWidget*) {}},
        CodeReaderScreen(),
        PicturePickerScreen(),
    };
    Walk(screens);
}

// Each group runs its passes in one program (one X server, one encoded clip): the sizes in one
// ctest entry, the other languages in another.
INSTANTIATE_TEST_SUITE_P(Sizes, RealWindowScreens, ::testing::Values(Pass{QSize(320, 568)}, Pass{QSize(375, 667)}, Pass{QSize(1280, 800)}),
                         [](const ::testing::TestParamInfo<Pass>& i) {
                             return "W" + std::to_string(i.param.size.width()) + "x" + std::to_string(i.param.size.height());
                         });
INSTANTIATE_TEST_SUITE_P(Desktop, RealWindowScreens,
                         ::testing::Values(Pass{QSize(320, 568), "auto"}, Pass{QSize(375, 667), "auto"}, Pass{QSize(1280, 800), "auto"}),
                         [](const ::testing::TestParamInfo<Pass>& i) {
                             return "W" + std::to_string(i.param.size.width()) + "x" + std::to_string(i.param.size.height());
                         });
INSTANTIATE_TEST_SUITE_P(Languages, RealWindowScreens,
                         ::testing::Values(Pass{QSize(375, 667), "zh_CN"}, Pass{QSize(375, 667), "zh_TW"}, Pass{QSize(375, 667), "ko_KR"}),
                         [](const ::testing::TestParamInfo<Pass>& i) { return std::string(i.param.language); });

} // namespace
