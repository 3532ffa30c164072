#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>
#include "TeskSDK/UIBridge.h"
#include "main/AppWindow.h"
#include "main/PushPlatform.h"
#include "main/RemoteNotifications.h"
#include "main/VersionCompare.h"
#include "main/StartupScreens.h"
#include "shell/AccountAdapter.h"
#include "shell/AppState.h"

// The application delegate: starts the system (SDK, texts, log client, file locations,
// window, advertisement, menu container with the device list, automatic cloud login),
// holds the application-wide state screens reach through shared(), answers the life-cycle
// calls and runs the automatic login's result.
class AppDelegate : public QObject, public ITeskSDKReceiver {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;
    // The process's delegate (null before one exists).
    static AppDelegate* shared();

    bool didFinishLaunching();
    void ayLaunching();
    void configParam();
    void createCacheDirectory();
    void createRemoteNotificationInfoDirectory();
    void setWindowRootViewController();
    void loginAsConfiguration();
    void mergeFile();
    void InitLanguage(const QString& code);
    static QString advertisementCachePath();
    // A route to the account service exists (loopback hosts need only a loopback address).
    bool connectedToNetwork();
    NSDeviceInfoPtr GetDevInfoBySN(const QString& serial);
    // The delegate's own receiver reads nothing: the automatic login answers through account().
    void OnTeskSDKResult(MsgContent*) override {}
    // The automatic login's requests and answers (made at the first login).
    AccountAdapter* account();
    bool handleOpenURL(const QUrl& url);
    QString currentLang() const;

    void applicationWillResignActive();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();

    // The account service's login hosts (";"-joined), the advertisement web host and port:
    // settings of the application configuration file ($TESK_APP_CONF), loopback by default.
    static QString loginHosts();
    static QString adHost();
    static int adPort();

    // Every SDK call and screen change of the start-up, in order (printed when set).
    QStringList events;
    std::function<void(const QString&)> onEvent;
    void logEvent(const QString& e);

    int32_t beginTime = 0;
    int32_t endTime = 0;
    bool isBackGround = false;
    int hMsgHandle = 0;
    AccountAdapter* m_account = nullptr;
    bool checkupState = false;
    uint8_t& isInitSDK = AppState::instance().isInitSDK;
    // Shared with the screens through the shell (AppState).
    bool& isFistLogin = AppState::instance().isFistLogin;
    std::unique_ptr<AppWindow> window;
    QPointer<MenuContainer> menuController;
    QPointer<DeviceListViewController> deviceController;
    QPointer<QWidget> leftController;
    QPointer<UserLoginViewController> loginController;
    QString& curUserName = AppState::instance().curUserName;
    // A screen the command line opened (a debug entry, a local player, the album). While it
    // stands, a login's answer leaves the window as it is.
    QPointer<QWidget> entryScreen;
    // A login's device list arrived: the list becomes the container's root again. A list that
    // is the root already keeps the screens over it, and an entry screen keeps its place: an
    // answer that comes late never takes away what was opened meanwhile.
    void showDeviceListRoot();
    // The automatic login of the start was sent and its answer is not handled yet.
    bool autoLoginPending() const { return m_autoLoginPending; }
    // Set before the launch when the command line gives a device by address: the run is a
    // local one, and a login saved by an earlier run (the cloud's) is not tried.
    bool localDeviceGiven = false;
    QString devToken;
    // Push: the platform (from "PushHost"/"PushPort" unless a test set one before the launch),
    // the handling, and the payload the application was launched with (if any).
    std::unique_ptr<IPushPlatform> pushPlatform;
    std::unique_ptr<RemoteNotifications> push;
    QVariantMap launchNotification;
    // The update check: started only by this operation (no flow of the application runs it).
    void checkAppUpdate();
    std::unique_ptr<VersionCompare> versonCompare;
    QList<NSDeviceInfoPtr>& allDevs = AppState::instance().allDevs;

private:
    bool m_autoLoginPending = false;
    UserLoginViewController* newLoginScreen();
    // What the login screen needs of the application (hosts, flags, the device list).
    void installLoginEnvironment();
    void presentLogin(UserLoginViewController* login);
    void onDeviceList(SdkResult result, const QList<DeviceRecord>& devices);
};
