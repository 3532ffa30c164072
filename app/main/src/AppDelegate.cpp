#include "main/AppDelegate.h"
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "ZQAccountAPI/CMApi.h"
#include "account/AccountCredentials.h"
#include "account/AccountSettingsScreens.h"
#include "alarm/FunctionPushViewController.h"
#include "account/LoginEnvironment.h"
#include "account/SDKParser.h"
#include <QAction>
#include "shell/ActionSheet.h"
#include "shell/PlainLabels.h"
#include <QPointer>
#include "alarm/AlarmScreens.h"
#include "entry/ConfigScreens.h"
#include "shell/BackgroundWork.h"
#include "shell/StoreNoticeAlert.h"
#include "shell/TableView.h"
#include "main/LiveViewHook.h"
#include "main/PlaybackHook.h"
#include "main/DownloadHook.h"
#include "main/ZQAdvertisementViewController.h"
#include "add/AddDeviceViewController.h"
#include "add/LocalAddDeviceViewController.h"
#include "shell/AppPaths.h"
#include "shell/ClickPicViewController.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/LeftViewController.h"
#include "shell/ShareService.h"
#include "shell/Language.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SecretBox.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "shell/ScreenRegistry.h"
#include "shell/UncaughtExceptionHandler.h"
#include "playback/LocalVideoViewController.h"
#include "playback/MyPictureVC.h"

namespace {

AppDelegate* g_shared = nullptr;

constexpr int kAccountPort = 15010;
// SDK attributes the start-up sets, in this order.
constexpr int kAttrUserDb = 4, kAttrUpdatePath = 3, kAttrDownloadState = 5, kAttrConfigPath = 2;

QSettings& AppConf() {
    static QSettings* s = new QSettings(QString::fromLocal8Bit(qgetenv("TESK_APP_CONF")), QSettings::IniFormat);
    return *s;
}

QString Key(const char* k) { return QLatin1String(k); }

void CopyText(char* dst, size_t size, const QByteArray& src) {
    std::memset(dst, 0, size);
    std::strncpy(dst, src.constData(), size - 1);
}

// Opens the configuration screens' pop-up for the device row under a context-menu event.
class DeviceConfigMenuFilter : public QObject {
public:
    explicit DeviceConfigMenuFilter(DeviceListViewController* list) : QObject(list), m_list(list) {}
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu || obj != m_list) return false;
        const QPoint global = static_cast<QContextMenuEvent*>(e)->globalPos();
        TableView* table = m_list->deviceListTV();
        for (int row = 0; table && row < table->numberOfRows(); ++row) {
            TableViewCell* cell = table->cellForRow(row);
            if (!cell || !cell->rect().contains(cell->mapFromGlobal(global))) continue;
            TableItemInfoPtr item = m_list->GetTableItemInfoAt(row);
            if (!item || !item->devInfo) return false;
            ActionSheet* menu = ConfigScreens::showDeviceMenu(m_list, item->devInfo->devId());
            // The device's alarm messages (the alarm area opens them on the bus).
            QAction* alarms = menu->addAction(GUI::GUI_TS("Push_Settings"));
            alarms->setObjectName(QStringLiteral("alarmMessages"));
            const QString serial = item->devInfo->devId();
            QPointer<QWidget> origin(m_list);
            QObject::connect(alarms, &QAction::triggered, menu, [origin, serial] {
                if (origin) AlarmScreens::openAlarmList(origin, serial);
            });
            AddDownloadEntry(menu, m_list, item->devInfo->devId());
            AddPlaybackEntry(menu, m_list, item->devInfo->devId());
            return true;
        }
        return false;
    }

private:
    DeviceListViewController* m_list;
};

bool IsLoopbackHost(const QString& host) {
    if (host == QLatin1String("localhost")) return true;
    return host == QLatin1String("::1") || host.startsWith(QLatin1String("127."));
}

} // namespace

AppDelegate::AppDelegate() {
    setObjectName(QStringLiteral("AppDelegate"));
    g_shared = this;
}

AppDelegate::~AppDelegate() {
    if (hMsgHandle > 0) TESK_UnRegisterReceiver(hMsgHandle);
    // The login screen outlives its dismissals without a parent: it is ours to delete.
    if (loginController && !loginController->parent()) delete loginController.data();
    window.reset();
    if (g_shared == this) g_shared = nullptr;
}

AppDelegate* AppDelegate::shared() { return g_shared; }

void AppDelegate::logEvent(const QString& e) {
    events << e;
    if (onEvent) onEvent(e);
}

QString AppDelegate::loginHosts() {
    return AppConf().value(QStringLiteral("LoginHosts"), QStringLiteral("127.0.0.1;127.0.0.2;127.0.0.3")).toString();
}
QString AppDelegate::adHost() { return AppConf().value(QStringLiteral("AdHost"), QStringLiteral("127.0.0.1")).toString(); }
int AppDelegate::adPort() { return AppConf().value(QStringLiteral("AdPort"), 80).toInt(); }

QString AppDelegate::currentLang() const { return CurrentAppLanguage(); }

bool AppDelegate::didFinishLaunching() {
    ayLaunching();
    // After the log set-up (in ayLaunching), once per launch: an uncaught failure asks, reports
    // through the SDK's crash log and ends; a crash signal's report reaches it at the next start.
    InstallUncaughtExceptionHandler(TESK_CrashLog);
    logEvent(QStringLiteral("crash handler installed"));
    // Registration runs once per launch, not again when a language change reruns ayLaunching.
    if (!pushPlatform)
        pushPlatform = RemoteNotifications::configuredPlatform(
            AppConf().value(QStringLiteral("PushHost"), QStringLiteral("127.0.0.1")).toString(),
            AppConf().value(QStringLiteral("PushPort"), 0).toInt());
    push = std::make_unique<RemoteNotifications>(devToken, pushPlatform.get());
    push->createCacheDirectory = [this] { createCacheDirectory(); };
    push->canRemoteNotification(true, launchNotification);
    return true;
}

void AppDelegate::ayLaunching() {
    // The desktop has no audio session to prepare: sound output opens with the first player.
    allDevs.clear();
    isInitSDK = 0;
    isFistLogin = 0;
    const QString code = CurrentAppLanguage();
    SInitParam init;
    std::memset(&init, 0, sizeof init);
    init.appType = 4;
    CopyText(init.source, sizeof init.source, "zqshop");
    const QByteArray lang = code.contains(QLatin1String("zh")) ? "zh" : "en";
    CopyText(init.language, sizeof init.language, lang);
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    logEvent(QStringLiteral("sdk TESK_Init {4, zqshop, %1} no server").arg(QLatin1String(lang)));
    allDevs.clear();
    InitLanguage(code);
    int logResult = ClickPicViewController::Instance()->initLogServer();
    logEvent(QStringLiteral("sdk Tesk_LogInit -> %1").arg(logResult));
    if (hMsgHandle <= 0) hMsgHandle = TESK_RegisterReceiver(this);
    logEvent(QStringLiteral("sdk TESK_RegisterReceiver -> %1").arg(hMsgHandle));
    configParam();
    // The sharing component's application key is a configuration value, never built in.
    ShareService::instance().registerApp(AppConf().value(QStringLiteral("ShareAppKey")).toString());
    createCacheDirectory();
    createRemoteNotificationInfoDirectory();

    // A new window replaces the old one (a language change runs all of this again).
    auto old = std::move(window);
    window = std::make_unique<AppWindow>();
    window->setWindowTitle(GUI::GUI_TS("App_Title"));
    // Alerts, sheets and overlays show inside this window.
    InWindowOverlays::install(window.get());
    PlainLabels::install();
    window->show();
    if (old) old->hide();
    old.reset();
    logEvent(QStringLiteral("screen window"));

    SCMInitParam ad;
    CM_InitDefaultParam(&ad);
    CopyText(ad.host, sizeof ad.host, adHost().toUtf8());
    ad.port = adPort();
    CopyText(ad.url, sizeof ad.url, "/quorvi/");
    ad.videoAD = 0;
    ad.imageAD = 1;
    CopyText(ad.cacheFolder, sizeof ad.cacheFolder, advertisementCachePath().toUtf8());
    const int scale = (int)Points::scale();
    ad.viewWidth = (int)(scale * Points::screenWidth());
    ad.viewHeight = (int)(scale * Points::screenHeight());
    CopyText(ad.language, sizeof ad.language, code.toUtf8());
    CM_Init(&ad);
    CM_Update();
    const QString image = QString::fromUtf8(CM_GetADImage());
    const QString link = QString::fromUtf8(CM_GetADUrl());
    logEvent(QStringLiteral("sdk CM_Init, CM_Update, CM_GetADImage \"%1\"").arg(image));
    if (!image.isEmpty()) {
        auto* page = new ZQAdvertisementViewController();
        page->adImagePath = image;
        page->adUrl = link;
        QPointer<AppDelegate> self(this);
        page->onClose = [self] {
            if (self) self->setWindowRootViewController();
        };
        window->setRootViewController(page);
        logEvent(QStringLiteral("screen ZQAdvertisementViewController"));
    } else {
        setWindowRootViewController();
    }
    mergeFile();
    // What damaged stores lost (settings, sealed passwords), told once the window is up.
    if (!StoreNotice::pending().isEmpty()) logEvent(QStringLiteral("stores damaged: %1").arg(StoreNotice::pending().join(QLatin1Char(' '))));
    StoreNotice::showPending();
}

void AppDelegate::InitLanguage(const QString& code) {
    // A language without a table of its own reads English.
    const QString path = LanguageTableFile(code);
    int r = TESK_InitLanguage(QFile::encodeName(path).constData());
    logEvent(QStringLiteral("sdk TESK_InitLanguage %1 -> %2").arg(QFileInfo(path).fileName()).arg(r));
    // The toolkit's own words (the picture picker's, the edit menus') in the same language.
    InstallToolkitTranslations(code);
}

void AppDelegate::configParam() {
    const QVariant list = PlistFile::read(AppPaths::library() + QStringLiteral("/downloadremember.plist"));
    const QVariantList items = list.toList();
    const int state = (!items.isEmpty() && items.first().typeId() == QMetaType::QString &&
                       items.first().toString() == QLatin1String("YES"))
                          ? 2
                          : 0;
    const QString docs = GUI::GetDocumentPath();
    const QByteArray userDb = QFile::encodeName(docs + QStringLiteral("/UserInfo.db"));
    const QByteArray update = QFile::encodeName(docs + QStringLiteral("/"));
    const QByteArray config = QFile::encodeName(docs + QStringLiteral("/APPConfigs"));
    TESK_SetTeskStrAttr(kAttrUserDb, userDb.constData());
    TESK_SetTeskStrAttr(kAttrUpdatePath, update.constData());
    TESK_SetTeskIntAttr(kAttrDownloadState, state);
    TESK_SetTeskStrAttr(kAttrConfigPath, config.constData());
    logEvent(QStringLiteral("sdk attributes str4 %1, str3 %2, int5 %3, str2 %4")
                 .arg(QFile::decodeName(userDb), QFile::decodeName(update))
                 .arg(state)
                 .arg(QFile::decodeName(config)));
    // The sharing and WeChat SDKs are not part of this build: nothing to configure.
}

void AppDelegate::createCacheDirectory() {
    // Beside the caches folder, not inside it: every user of the thumbnail cache forms it so.
    PlistFile::MakePath(AppPaths::caches() + QStringLiteral("CacheImage"));
}

void AppDelegate::createRemoteNotificationInfoDirectory() {
    PlistFile::MakePath(AppPaths::caches() + QStringLiteral("/NotificationDevice"));
}

void AppDelegate::checkAppUpdate() {
    // Asynchronous on the GUI thread: the check never blocks it, so it needs no queue of its own.
    versonCompare = std::make_unique<VersionCompare>(VersionCompare::configuredService());
    VersionCompare* vc = versonCompare.get();
    vc->choiseISUpdateApp = [vc] { vc->presentOffer(); };
    vc->update();
}

QString AppDelegate::advertisementCachePath() {
    // The phone's temporary folder is the application's own "tmp" here.
    QString p = AppPaths::base() + QStringLiteral("/tmp/advertisement/");
    PlistFile::MakePath(p);
    return p;
}

template <>
void ScreenRegistry::provide<ScreenId::LocalVideoViewController>() {
    ScreenRegistry::registerScreen(ScreenId::LocalVideoViewController, [] { return new LocalVideoViewController(); });
}

template <>
void ScreenRegistry::provide<ScreenId::MyPictureVC>() {
    ScreenRegistry::registerScreen(ScreenId::MyPictureVC, [] { return new MyPictureVC(); });
}

void AppDelegate::setWindowRootViewController() {
    if (!window) return;
    auto* menu = new MenuContainer();
    auto* devices = new DeviceListViewController();
    // Loaded now: the automatic login's list may arrive before the list is first shown.
    devices->loadViewIfNeeded();
    InstallLiveViewHook(devices);
    InstallPlaybackHook();
    // The side menu: the list's menu button and the settings' back button open it.
    auto* left = new LeftViewController();
    menu->setLeftViewController(left);
    menu->keepRootAlive(devices);
    DeviceListViewController::showMenuHook() = [] {
        if (SideMenuContainer* m = SideMenuContainer::current()) m->showLeftViewController(true);
    };
    AppState& shared = AppState::instance();
    shared.menuController = menu;
    shared.deviceController = devices;
    shared.loginController = []() -> QWidget* {
        AppDelegate* app = AppDelegate::shared();
        if (!app) return nullptr;
        // A login screen that finished its login is gone: logout brings a fresh one.
        if (!app->loginController && app->menuController) {
            UserLoginViewController* fresh = app->newLoginScreen();
            fresh->setParent(app->menuController);
            fresh->hide();
            app->loginController = fresh;
        }
        return app->loginController.data();
    };
    shared.ayLaunching = [] {
        if (AppDelegate* app = AppDelegate::shared()) app->ayLaunching();
    };
    AddDeviceViewController::install();  // the list's add button: the two-page add screen
    AlarmScreens::install();  // the peripheral list the configuration menu opens through the ScreenRegistry
    ConfigScreens::install(); // the configuration menu a live window opens through the ScreenRegistry
    InstallDownloadScreen();  // the download screen the configuration menu opens through the ScreenRegistry
    ProtectAccountViewController::install();  // the settings' account privacy row
    FunctionPushViewController::install();  // the side menu's push row
    // The side menu's local recordings and local snapshots.
    ScreenRegistry::provide<ScreenId::LocalVideoViewController>();
    ScreenRegistry::provide<ScreenId::MyPictureVC>();
    {
        QPointer<AppDelegate> self(this);
        PushEnvironment::shared().deviceToken = [self] { return self ? self->devToken : QString(); };
    }
    // One login screen for the process; a rebuilt window (language change) takes it over.
    UserLoginViewController* login = loginController ? loginController.data() : newLoginScreen();
    // Until the device's configuration menu comes: a right click (a long press on the phone)
    // on a device row lists the configuration screens of that device.
    devices->installEventFilter(new DeviceConfigMenuFilter(devices));
    login->setParent(menu);
    login->hide();
    installLoginEnvironment();
    menuController = menu;
    deviceController = devices;
    loginController = login;
    leftController = left;
    menu->setRootViewController(devices);
    window->setRootViewController(menu);
    logEvent(QStringLiteral("screen MenuContainer root DeviceListViewController"));
    loginAsConfiguration();
}

UserLoginViewController* AppDelegate::newLoginScreen() { return new UserLoginViewController(); }

void AppDelegate::installLoginEnvironment() {
    LoginEnvironment& env = LoginEnvironment::shared();
    env.accountHosts = loginHosts();
    QPointer<AppDelegate> self(this);
    env.connectedToNetwork = [self] { return self ? self->connectedToNetwork() : false; };
    env.takeInitSDK = [self] {
        if (!self || !self->isInitSDK) return false;
        self->isInitSDK = 0;
        return true;
    };
    env.setDeviceSource = [self](int source) {
        if (self && self->deviceController) self->deviceController->deviceSource = source;
    };
    env.deviceSource = [self] { return self && self->deviceController ? self->deviceController->deviceSource : 0; };
    env.showDeviceList = [self] {
        if (!self || !self->menuController || !self->deviceController) return;
        self->menuController->setRootViewController(self->deviceController);
        self->logEvent(QStringLiteral("screen DeviceListViewController root"));
    };
}

void AppDelegate::presentLogin(UserLoginViewController* login) {
    if (!menuController || !login) return;
    menuController->present(login, false);
    logEvent(QStringLiteral("screen UserLoginViewController presented"));
}

bool AppDelegate::connectedToNetwork() {
    INetworkInfo* net = NetworkInfo();
    if (net->reachability() != INetworkInfo::NotReachable) return true;
    // Hosts on this machine need no default route, only a loopback address.
    const QStringList hosts = loginHosts().split(u';', Qt::SkipEmptyParts);
    if (hosts.isEmpty()) return false;
    for (const QString& h : hosts)
        if (!IsLoopbackHost(h.trimmed())) return false;
    return !net->ipv4Addresses(QStringLiteral("lo")).empty();
}

void AppDelegate::loginAsConfiguration() {
    SettingsStore& s = SettingsStore::standard();
    // An earlier version kept the password in the settings: it moves to the credential file.
    AccountCredentials::migrateFromSettings();
    const QString user = s.string(QStringLiteral("username"));
    const QString pwd = AccountCredentials::accountPassword(user);
    if (s.boolean(Key(SettingKeys::kFirstLaunch))) {
        logEvent(QStringLiteral("login none (firstlaunch)"));
        return;
    }
    // The device given on the command line makes its own local login once it is added; a new
    // start (language change) logs in locally again below.
    if (localDeviceGiven && curUserName != QLatin1String("Local")) {
        logEvent(QStringLiteral("login none (device given by address)"));
        return;
    }
    if (!localDeviceGiven && !user.isEmpty() && !pwd.isEmpty() && s.boolean(QStringLiteral("auto")) && connectedToNetwork()) {
        // On the GUI thread: the entry points only post, and the screen state stays on it.
        const QByteArray hosts = loginHosts().toUtf8();
        TESK_SysInitServer(hosts.constData(), kAccountPort);
        logEvent(QStringLiteral("sdk TESK_SysInitServer %1 %2").arg(QString::fromUtf8(hosts)).arg(kAccountPort));
        if (deviceController) deviceController->deviceSource = 0;
        account()->loginGetDevList(user, pwd);
        m_autoLoginPending = true;
        logEvent(QStringLiteral("sdk TESK_SysLoginGetDevList %1 %2 *** 0").arg(account()->receiver()).arg(user));
        s.setValue(Key(SettingKeys::kConnectionMode), QStringLiteral("Remote"));
        s.synchronize();
        isFistLogin = 1;
        return;
    }
    presentLogin(loginController);
    // Started again (a language change) while logged in locally: the local list comes back the
    // way the login screen's local login brings it; nothing of the cloud is asked for.
    if (curUserName == QLatin1String("Local") && loginController) {
        logEvent(QStringLiteral("login local again"));
        loginController->loginTypeWithLocalLogin();
    }
}

AccountAdapter* AppDelegate::account() {
    if (!m_account) {
        m_account = new AccountAdapter(this);
        connect(m_account, &AccountAdapter::deviceListLoaded, this, &AppDelegate::onDeviceList);
    }
    return m_account;
}

void AppDelegate::onDeviceList(SdkResult result, const QList<DeviceRecord>& devices) {
    logEvent(QStringLiteral("result 5000 %1").arg(result.code));
    ProgressHUD::instance().dismiss();
    if (result.ok()) {
        std::vector<SDBDeviceInfo> records = AccountAdapter::packed(devices);
        GUI::SendMessag(QLatin1String(Notify::DevListUpdate), records.empty() ? nullptr : records.data(), (int)records.size());
        QPointer<AppDelegate> self(this);
        XMainLoop::Post([self] {
            if (!self) return;
            self->m_autoLoginPending = false;
            if (!self->menuController || !self->deviceController) return;
            self->showDeviceListRoot();
            self->deviceController->reloadData();
            self->logEvent(QStringLiteral("screen DeviceListViewController reloaded"));
        });
        return;
    }
    // Nothing of the list is updated: no "updating status" veil under the reason.
    m_autoLoginPending = false;
    isFistLogin = 0;
    if (deviceController) deviceController->endStatusUpdate();
    // The one login screen, cleared, comes back.
    UserLoginViewController* fresh = loginController ? loginController.data() : newLoginScreen();
    fresh->resetFields();
    const int code = result.code;
    if (code == -100001) ProgressHUD::instance().showError(GUI::GUI_TS("User_not_exist"));
    else if (code == -100003) ProgressHUD::instance().showError(GUI::GUI_TS("Invalid_Password"));
    else ProgressHUD::instance().showError(SDKParser::parseError(code));
    logEvent(QStringLiteral("overlay %1").arg(ProgressHUD::instance().text()));
    if (menuController) fresh->setParent(menuController);
    loginController = fresh;
    presentLogin(fresh);
}

void AppDelegate::showDeviceListRoot() {
    if (!menuController || !deviceController) return;
    if (entryScreen || menuController->rootViewController() == deviceController) return;
    menuController->setRootViewController(deviceController);
}

NSDeviceInfoPtr AppDelegate::GetDevInfoBySN(const QString& serial) {
    if (serial.isNull()) return nullptr;
    return AppState::instance().GetDevInfoBySN(serial);
}

bool AppDelegate::handleOpenURL(const QUrl& url) { return url.scheme().compare(QLatin1String("quorviApp"), Qt::CaseInsensitive) == 0; }

void AppDelegate::applicationWillResignActive() {
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::AppWillBecomeInactive));
    isBackGround = true;
    beginTime = (int32_t)(TimerHost()->wallMs() / 1000);
    logEvent(QStringLiteral("resign active"));
}

void AppDelegate::applicationWillEnterForeground() {
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::ConfigViewShouldRefresh));
}

void AppDelegate::applicationDidBecomeActive() {
    if (deviceController && deviceController->deviceSource == 1) return;
    if (!isBackGround) return;
    endTime = (int32_t)(TimerHost()->wallMs() / 1000);
    if (endTime - beginTime > 21) {
        ProgressHUD::instance().showStatus(GUI::GUI_TS("Activting..."));
        logEvent(QStringLiteral("overlay %1").arg(ProgressHUD::instance().text()));
        ProgressHUD::instance().dismiss();
    }
    isBackGround = false;
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::AppWillBecomeActive));
    logEvent(QStringLiteral("became active after %1 s").arg(endTime - beginTime));
}

void AppDelegate::mergeFile() {
    // Off the GUI thread, ordered with the galleries' own index reads and saves by their lock;
    // the screens hear when it is done. Not awaited at exit: an earlier list not yet moved
    // stays where it is and moves at the next start.
    const auto moves = ZQPaths::indexListMoves();
    BackgroundWork::Run(this, [moves] { ZQPaths::migrateIndexLists(moves); },
                        [] { NotificationCenter::defaultCenter().post(QLatin1String(Notify::IndexListsMoved)); });
}
