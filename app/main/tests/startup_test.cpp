// Start-up, automatic login, life cycle and the advertisement page, on the recording double
// of the C API, in virtual time, on the offscreen platform.
#include <gtest/gtest.h>
#include "list/BallsInTriangleView.h"
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "account/AccountCredentials.h"
#include "main/AppDelegate.h"
#include "main/AppOutput.h"
#include <dlfcn.h>
#include <fcntl.h>
#include "shell/AppLog.h"
#include <unistd.h>
#include <QContextMenuEvent>
#include <QAction>
#include <QPointer>
#include "shell/ActionSheet.h"
#include "alarm/PushWarningViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/BackgroundWork.h"
#include "shell/TableView.h"
#include "main/ZQAdvertisementViewController.h"
#include "shell/AppPaths.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/Language.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/SecretBox.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"
#include "shell/MyNavigationBar.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include <csignal>
#include <exception>
#include "alarm/AlarmViewController.h"
#include "alarm/PeripheralsManagementViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "menu/ConfigPlaceholderViewController.h"
#include "menu/MenuViewController.h"
#include "entry/ConfigScreens.h"
#include "shell/GUI.h"
#include "shell/ScreenRegistry.h"
#include <memory>
#include "shell/UncaughtExceptionHandler.h"

namespace {

// A tap on the device menu's entry (an action's object name); false when it has none.
bool TapEntry(ActionSheet* menu, const char* entry) {
    // A null menu ends the loop before it starts and gives false, so a caller's ASSERT_TRUE
    // reports a sheet that never opened. The search returns straight after the click, because the
    // click may schedule the sheet for deletion and it must not be read further.
    for (int i = 0; menu && i < menu->numberOfButtons(); ++i)
        if (QAction* a = menu->actionAtIndex(i); a && a->objectName() == QLatin1String(entry)) {
            menu->clickButtonAtIndex(i);
            return true;
        }
    return false;
}

// Stands in for the machine's network while a test runs. By default nothing is reachable but the
// loopback interface has its address, and a test changes the two fields before the delegate
// starts.
class FakeNet : public INetworkInfo {
public:
    int reach = NotReachable;
    bool loopback = true;
    QString currentSSID() override { return QString(); }
    std::string routeTable() override { return std::string(); }
    std::vector<uint32_t> ipv4Addresses(const QString& iface) override {
        // The address is in network byte order as a little-endian machine reads it: 0x0100007f
        // lies in memory as 7f 00 00 01, which is 127.0.0.1. Other interfaces have no address.
        if (iface == QLatin1String("lo") && loopback) return {0x0100007f};
        return {};
    }
    int reachability() override { return reach; }
};

class FixedLanguage : public ILanguageSource {
public:
    QStringList langs{QStringLiteral("en-US")};
    QStringList preferredLanguages() override { return langs; }
};

// Builds a device record as the library hands it over. The struct is zeroed and each copy stops
// one byte short of its field, so a long id or name is cut but still ends in a null. The zeroing
// also gives the raw bytes that tests pass on as message data a fixed content.
SDBDeviceInfo Record(const char* id, const char* name) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    return r;
}

// Runs the real delegate against doubles of the C API, timers, network and language, with its
// files in a temporary directory. A test first sets up accounts, network state and scripted
// answers, then launches. The library's answers wait until XMainLoop::RunPending, so the state
// between start and answer can be checked too.
class StartupTest : public ::testing::Test {
protected:
    // The font is fixed once for the suite, because the screenshot comparisons depend on how text
    // is drawn.
    static void SetUpTestSuite() { screenshot::UseFixedFont(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The base path changes before the settings store is reset, so that the store made after
        // this belongs to the temporary directory and not to whatever base was set before.
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        SetNetworkInfo(&net);
        SetLanguageSource(&lang);
        capidouble::Reset();
    }
    void TearDown() override {
        // The delegate goes first, while the timers, network and language it was started with are
        // still installed. Only then are the global pointers to them cleared; they point at
        // members of this fixture and would dangle once the test object is destroyed.
        app.reset();
        // Messages still queued are delivered now that the delegate is gone, so that none reaches
        // the delegate of the next test.
        XMainLoop::RunPending();
        ProgressHUD::destroyInstance();
        ZQAdvertisementViewController::setOpener(nullptr);
        SetLanguageSource(nullptr);
        SetNetworkInfo(nullptr);
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    void Launch() {
        // The assignment builds the new delegate before it destroys the one held until then. Tests
        // that launch in a loop therefore call app.reset() at the end of each round, so that two
        // delegates never overlap.
        app = std::make_unique<AppDelegate>();
        app->didFinishLaunching();
        // One turn of Qt's events only. Scripted library answers are not delivered here, which
        // lets tests look at the screens while a login is still unanswered.
        QCoreApplication::processEvents();
    }
    void StoreAccount(bool autoLogin = true) {
        SettingsStore& s = SettingsStore::standard();
        s.setValue(QStringLiteral("username"), QStringLiteral("demo"));
        s.setValue(QStringLiteral("auto"), autoLogin);
        s.synchronize();
        // The password goes through AccountCredentials and not into the settings, which is where
        // the start-up looks for it; only the user name and the automatic login flag are settings.
        AccountCredentials::setAccountPassword(QStringLiteral("demo"), QStringLiteral("demo-password"));
    }
    // Null as long as the main screen is not installed, for example while the advertisement page
    // shows. LoginShown is then false, since a cast of null gives null.
    QWidget* Top() { return app->menuController ? app->menuController->top() : nullptr; }
    bool LoginShown() { return qobject_cast<UserLoginViewController*>(Top()) != nullptr; }
    // Gives the place of the first call with this name. A call that was not made gives -1, so an
    // order check with it on the right-hand side fails, as no index is below -1.
    int IndexOf(const std::string& name) {
        auto n = capidouble::Names();
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i] == name) return (int)i;
        return -1;
    }

    // The directory and the doubles are declared before the delegate. Members are destroyed in
    // reverse order, so they outlive it even if it was not released earlier.
    QTemporaryDir dir;
    ManualTimerHost timers;
    FakeNet net;
    FixedLanguage lang;
    std::unique_ptr<AppDelegate> app;
};

const QLoggingCategory& ToolkitCategory() {
    // The logging macros call their category argument like a function, so this accessor can be
    // passed to qCWarning directly. The category is static because the macro keeps using the
    // returned reference.
    static const QLoggingCategory category("qt.qpa.offscreen");
    return category;
}

// A plain run keeps the application's debug lines off standard error: they go to the log the
// library's output goes to; warnings still reach standard error.
TEST(AppOutputTest, DebugLinesGoToTheLogNotToStandardError) {
    QTemporaryDir dir;
    const QByteArray logPath = (dir.path() + "/sdk-output.txt").toLocal8Bit();
    const QByteArray errPath = (dir.path() + "/stderr.txt").toLocal8Bit();
    FILE* log = std::fopen(logPath.constData(), "w");
    ASSERT_TRUE(log);
    // Whatever is already buffered must leave before the descriptor is swapped, or earlier output
    // would land in the file under test.
    std::fflush(stderr);
    // Keeps the real standard error so that it can be put back at the end. The swap is made on the
    // descriptor itself, so text written by C libraries is caught as well as Qt's messages.
    const int savedErr = ::dup(STDERR_FILENO);
    const int errFd = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errFd, 0);
    ::dup2(errFd, STDERR_FILENO);
    ::close(errFd);
    // From here on the destination depends on category and level: information and debug lines go
    // to the log, as do warnings without a category of the program, while the program's own
    // warnings and critical messages go on to standard error.
    RouteDebugLines(log);
    qInfo().noquote() << QStringLiteral("四画面播放成功～～");
    qDebug().noquote() << QStringLiteral("DEV1 channel[0] record time[1]");
    qCWarning(lcApp).noquote() << QStringLiteral("a warning of the program");
    // What the toolkit says (its platform plugin's notes) is library output.
    qWarning("This plugin does not support setParent!");
    qCWarning(ToolkitCategory).noquote() << QStringLiteral("a toolkit note");
    // This has no category, like the setParent warning above, but must still reach standard error:
    // the level decides here, not the origin.
    qCritical().noquote() << QStringLiteral("a critical message");
    // ALSA's own words about a device it cannot open, as OpenAL Soft's probing makes it say.
    RouteSoundLibraryLines(log);
    // Stays false when the library cannot be loaded, lacks the function or opens the device after
    // all. The ALSA checks at the end are then skipped, so the test also passes on a machine
    // without ALSA.
    bool alsa = false;
    if (void* lib = ::dlopen("libasound.so.2", RTLD_NOW)) {
        using Open = int (*)(void**, const char*, int, int);
        if (auto open = reinterpret_cast<Open>(::dlsym(lib, "snd_pcm_open"))) {
            void* pcm = nullptr;
            // Stream 0 is playback and mode 0 is a plain blocking open. A negative result is
            // ALSA's error code, and on such a failure the library prints its own message, which
            // the routing has to catch.
            alsa = open(&pcm, "tesk_no_such_pcm", 0, 0) < 0;
        }
    }
    // Both routes are taken back before the log is closed below; a message written after that
    // would go to a closed FILE.
    RouteSoundLibraryLines(nullptr);
    RouteDebugLines(nullptr);
    // Text still in the buffer belongs to the test file, so it is flushed before the real standard
    // error comes back.
    std::fflush(stderr);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    std::fclose(log);
    // A file that cannot be opened reads as empty, which fails the checks that expect a text in
    // it.
    auto read = [](const QByteArray& path) {
        QFile f(QString::fromLocal8Bit(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray logged = read(logPath), err = read(errPath);
    EXPECT_TRUE(logged.contains("四画面播放成功～～")) << logged.constData();
    EXPECT_TRUE(logged.contains("record time[1]")) << logged.constData();
    EXPECT_FALSE(err.contains("四画面播放成功～～")) << err.constData();
    EXPECT_FALSE(err.contains("record time")) << err.constData();
    EXPECT_TRUE(err.contains("a warning of the program")) << err.constData();
    EXPECT_TRUE(err.contains("a critical message")) << err.constData();
    EXPECT_FALSE(err.contains("does not support setParent")) << err.constData();
    EXPECT_FALSE(err.contains("a toolkit note")) << err.constData();
    EXPECT_TRUE(logged.contains("This plugin does not support setParent!")) << logged.constData();
    EXPECT_TRUE(logged.contains("a toolkit note")) << logged.constData();
    if (alsa) {
        EXPECT_FALSE(err.contains("ALSA lib")) << err.constData();
        EXPECT_TRUE(logged.contains("ALSA lib")) << logged.constData();
        EXPECT_TRUE(logged.contains("tesk_no_such_pcm")) << logged.constData();
    }
}

TEST_F(StartupTest, InitRecordAndAttributesInOrder) {
    Launch();
    capidouble::Call init = capidouble::Last("TESK_Init");
    EXPECT_EQ(init.args, (std::vector<std::string>{"(null)", "4", "zqshop", "en", "0", "(null)", "0"}));
    auto attrs = capidouble::Calls();
    std::vector<std::vector<std::string>> got;
    // String and integer attributes are gathered into one list in the order of the calls. The
    // comparison below therefore fixes their order across both functions: integer attribute 5 has
    // to come between string attributes 3 and 2.
    for (auto& c : attrs)
        if (c.name == "TESK_SetTeskStrAttr" || c.name == "TESK_SetTeskIntAttr") got.push_back(c.args);
    const std::string docs = (dir.path() + QStringLiteral("/Documents")).toStdString();
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                       {"4", docs + "/UserInfo.db"}, {"3", docs + "/"}, {"5", "0"}, {"2", docs + "/APPConfigs"}}));
    // Order of the whole sequence: init, texts, log client, receiver, attributes, advertisement.
    EXPECT_LT(IndexOf("TESK_Init"), IndexOf("TESK_InitLanguage"));
    // Each comparison shares a name with the next one, so together they fix one unbroken order
    // from the first call to the last.
    EXPECT_LT(IndexOf("TESK_InitLanguage"), IndexOf("Tesk_LogInit"));
    EXPECT_LT(IndexOf("Tesk_LogInit"), IndexOf("TESK_RegisterReceiver"));
    EXPECT_LT(IndexOf("TESK_RegisterReceiver"), IndexOf("TESK_SetTeskStrAttr"));
    EXPECT_LT(IndexOf("TESK_SetTeskStrAttr"), IndexOf("CM_Init"));
    capidouble::Call ad = capidouble::Last("CM_Init");
    EXPECT_EQ(ad.arg(1), "80");
    EXPECT_EQ(ad.arg(2), "/quorvi/");
    EXPECT_EQ(ad.arg(3), "0");
    EXPECT_EQ(ad.arg(4), "1");
    EXPECT_EQ(ad.arg(5), (dir.path() + QStringLiteral("/tmp/advertisement/")).toStdString());
    EXPECT_EQ(ad.arg(6), "375");
    EXPECT_EQ(ad.arg(7), "667");
    EXPECT_EQ(ad.arg(8), "en");
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Library/CachesCacheImage")).isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Library/Caches/NotificationDevice")).isDir());
}

TEST_F(StartupTest, ChineseLanguageGivesZhAndASecondRunKeepsTheReceiverId) {
    // The preferred language must be set before the launch, because it is passed to the library's
    // initialisation. The script and region tags are dropped for that call: zh-Hans-CN becomes zh.
    lang.langs = {QStringLiteral("zh-Hans-CN")};
    Launch();
    EXPECT_EQ(capidouble::Last("TESK_Init").arg(3), "zh");
    EXPECT_NE(capidouble::Last("TESK_InitLanguage").arg(0).find("zh_CN.txt"), std::string::npos);
    int id = app->hMsgHandle;
    EXPECT_GT(id, 0);
    // Runs the start-up step a second time on the same delegate. The count of two below shows that
    // the library really was initialised again, so the unchanged receiver id does not come from an
    // early return.
    app->ayLaunching();
    EXPECT_EQ(app->hMsgHandle, id);
    EXPECT_EQ(capidouble::Count("TESK_Init"), 2);
}

TEST_F(StartupTest, DownloadStateFollowsTheRememberList) {
    const struct {
        // Only a list holding the string YES gives 2. An empty list gives 0, and so does a list
        // with the boolean true, since the text is what counts and not a value that converts to
        // true.
        QVariant list;
        const char* want;
    } cases[] = {
        {QVariantList{QStringLiteral("YES")}, "2"},
        {QVariantList{QStringLiteral("NO")}, "0"},
        {QVariantList{}, "0"},
        {QVariantList{true}, "0"},
    };
    for (const auto& c : cases) {
        // The recorded calls are dropped each round, so that the last attribute call read below
        // can only come from this launch.
        capidouble::Reset();
        PlistFile::write(AppPaths::library() + QStringLiteral("/downloadremember.plist"), c.list);
        Launch();
        EXPECT_EQ(capidouble::Last("TESK_SetTeskIntAttr").args, (std::vector<std::string>{"5", c.want}));
        app.reset();
    }
}

TEST_F(StartupTest, LoginChoiceAtStartUp) {
    const struct {
        const char* name;
        // A login is tried only with stored credentials, automatic login on, no firstlaunch flag
        // and a way to the hosts. The firstlaunch case is the odd one among the runs without a
        // given device: it expects neither a login nor the login screen.
        bool account, autoOn, firstlaunch;
        int reach;
        // Loopback counts as a way to the hosts by itself, because the server list consists of
        // 127.0.0.x addresses. With NotReachable the login is still tried if loopback is true, and
        // the login screen comes up if it is false.
        bool loopback;
        bool wantLogin, wantScreen;
        bool localDevice = false;  // a device given by address on the command line
    } cases[] = {
        {"no credentials", false, true, false, INetworkInfo::ViaWiFi, true, false, true},
        {"firstlaunch", true, true, true, INetworkInfo::ViaWiFi, true, false, false},
        {"auto off", true, false, false, INetworkInfo::ViaWiFi, true, false, true},
        {"no reachability", true, true, false, INetworkInfo::NotReachable, false, false, true},
        {"reachable", true, true, false, INetworkInfo::ViaOther, true, true, false},
        {"loopback hosts only", true, true, false, INetworkInfo::NotReachable, true, true, false},
        // A saved account login is not tried when the run is a local one: the given device
        // logs in by itself.
        {"saved login, device given", true, true, false, INetworkInfo::ViaWiFi, true, false, false, true},
        {"no credentials, device given", false, true, false, INetworkInfo::ViaWiFi, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capidouble::Reset();
        // All rounds share one directory, so user name and password of the previous round are
        // removed first; otherwise the cases without credentials would find those of an earlier
        // case.
        SettingsStore::standard().remove(QStringLiteral("username"));
        SettingsStore::standard().remove(QStringLiteral("password"));
        AccountCredentials::clearAccountPassword();
        if (c.account) StoreAccount(c.autoOn);
        SettingsStore::standard().setValue(QLatin1String(SettingKeys::kFirstLaunch), c.firstlaunch);
        net.reach = c.reach;
        net.loopback = c.loopback;
        app = std::make_unique<AppDelegate>();
        // The flag has to stand between construction and didFinishLaunching, which is why this
        // test does not use Launch().
        app->localDeviceGiven = c.localDevice;
        app->didFinishLaunching();
        QCoreApplication::processEvents();
        EXPECT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), c.wantLogin ? 1 : 0);
        // A local run asks nothing of the account servers.
        if (c.localDevice) {
            EXPECT_EQ(capidouble::Count("TESK_SysInitServer"), 0);
        }
        EXPECT_EQ(LoginShown(), c.wantScreen);
        // The device list is the container's root in every case. The login screen, where one is
        // wanted, lies on top of it and does not replace it.
        EXPECT_EQ(app->menuController->rootViewController(), app->deviceController.data());
        if (c.wantLogin) {
            EXPECT_EQ(capidouble::Last("TESK_SysInitServer").args,
                      (std::vector<std::string>{"127.0.0.1;127.0.0.2;127.0.0.3", "15010"}));
            capidouble::Call login = capidouble::Last("TESK_SysLoginGetDevList");
            EXPECT_EQ(login.args, (std::vector<std::string>{std::to_string(app->account()->receiver()), "demo", "demo-password"}));
            EXPECT_EQ(login.seq, 0);
            EXPECT_EQ(SettingsStore::standard().string(QLatin1String(SettingKeys::kConnectionMode)), QStringLiteral("Remote"));
            // No answer was scripted or delivered, so the first login still counts as running. The
            // test of the failed login sees the same field at 0 once the answer has come.
            EXPECT_EQ(app->isFistLogin, 1);
            EXPECT_EQ(app->deviceController->deviceSource, 0);
        }
        app.reset();
    }
}

TEST_F(StartupTest, FailedAutomaticLoginShowsTheReasonAndAFreshLoginScreen) {
    const struct {
        int code;
        QString text;
    } cases[] = {
        {-100003, QStringLiteral("Wrong password")},
        {-100001, QStringLiteral("The user does not exist")},
        // Through the error table: the account server's own codes say the same.
        {-200003, QStringLiteral("Wrong password")},
        {-200001, QStringLiteral("The user does not exist")},
        {-99993, QStringLiteral("Connection failed")},
    };
    for (const auto& c : cases) {
        capidouble::Reset();
        StoreAccount();
        net.reach = INetworkInfo::ViaWiFi;
        // Message 5000 answers the login. A negative param1 is an error code, while zero or more
        // is the number of device records that follow in the data.
        capidouble::Script(5000, {.param1 = c.code});
        Launch();
        // The login screen already exists while the login runs, only not shown. The guarded
        // pointer lets the check below prove that this same object appears, and not a second one
        // made for the failure.
        QPointer<UserLoginViewController> first = app->loginController;
        EXPECT_FALSE(LoginShown());
        XMainLoop::RunPending();
        ASSERT_TRUE(LoginShown()) << c.code;
        // The one login screen, cleared of the refused password.
        EXPECT_EQ(Top(), first.data());
        EXPECT_EQ(first->userField()->text(), QStringLiteral("demo"));
        EXPECT_TRUE(first->passwordField()->text().isEmpty());
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), c.text) << c.code;
        // The reason alone: the list's "updating status" veil is not under it, now or when
        // the list shows again.
        EXPECT_EQ(app->isFistLogin, 0);
        // The veil may never have been made. A missing one and a hidden one are both accepted.
        BallsInTriangleView* veil = app->deviceController->ballsInTriangle();
        EXPECT_FALSE(veil && veil->isVisible());
        app.reset();
    }
}

TEST_F(StartupTest, SuccessfulAutomaticLoginPostsTheListThenReloadsTheDeviceList) {
    StoreAccount();
    net.reach = INetworkInfo::ViaWiFi;
    SDBDeviceInfo recs[2] = {Record("0123456789abcdef", "Door"), Record("127.0.0.1:34567", "Yard")};
    // The string is built with an explicit length because the records are full of null bytes;
    // without it the data would end at the first one. Param1 says how many records the bytes hold,
    // here 2.
    capidouble::Script(5000, {.param1 = 2, .data = std::string((const char*)recs, sizeof recs)});
    std::vector<std::string> seen;
    // Ties the observer to this test. The callback writes to local variables, so it must not
    // outlive them.
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::DevListUpdate), &owner, [&](const NSMessage* m) {
        // Synchronous: the records are readable during the post, and the list not yet reloaded.
        auto* r = static_cast<const SDBDeviceInfo*>(m->obj);
        for (int i = 0; i < m->param1; ++i) seen.push_back(r[i].Devmac);
    });
    Launch();
    XMainLoop::RunPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"0123456789abcdef", "127.0.0.1:34567"}));
    ASSERT_EQ(app->allDevs.size(), 2u);
    EXPECT_EQ(app->GetDevInfoBySN(QStringLiteral("127.0.0.1:34567"))->name(), QStringLiteral("Yard"));
    EXPECT_EQ(app->GetDevInfoBySN(QStringLiteral("127.0.0.1")), nullptr);
    EXPECT_EQ(app->GetDevInfoBySN(QString()), nullptr);
    EXPECT_EQ(Top(), app->deviceController.data());
    EXPECT_EQ(app->deviceController->model()->rowCount(), 2);
    // The event list records the library's result with its message number and param1, then the
    // reload. Comparing the two positions proves that the list was reloaded because of the answer
    // and not before it.
    int result = app->events.indexOf(QStringLiteral("result 5000 2"));
    int reload = app->events.indexOf(QStringLiteral("screen DeviceListViewController reloaded"));
    EXPECT_GE(result, 0);
    EXPECT_GT(reload, result);
    EXPECT_TRUE(screenshot::MatchesReference(app->window.get(), QStringLiteral(XS_REFERENCE_DIR "/devicelist.png")));
    // The list's menu button opens the side menu; its settings entry leads to the log
    // screens (three taps on the icon, with the diagnostic screens on).
    SettingsStore::standard().setValue(QLatin1String(SettingKeys::kLogScreens), true);
    QTest::mouseClick(app->deviceController->navigationBar()->btnLeft(), Qt::LeftButton);
    auto* left = qobject_cast<LeftViewController*>(app->menuController->leftViewController());
    ASSERT_TRUE(left && left->isVisible());
    // The settings entry is the last row of the side menu, and the device list, tapped further
    // down, is row 0.
    left->myTableView()->tapRow(left->cellNum() - 1);
    auto* settings = qobject_cast<LocalConfigureViewController*>(app->menuController->rootViewController());
    ASSERT_TRUE(settings);
    for (int i = 0; i < 3; ++i) QTest::mouseClick(settings->IconIView(), Qt::LeftButton);
    EXPECT_EQ(Top(), ClickPicViewController::Instance());
    app->menuController->dismiss(ClickPicViewController::Instance());
    // Back to the same device list.
    QTest::mouseClick(settings->navigationBar()->btnLeft(), Qt::LeftButton);
    left->myTableView()->tapRow(0);
    EXPECT_EQ(app->menuController->rootViewController(), app->deviceController.data());
    // A right click on a device row offers that device's configuration screens.
    TableViewCell* row = app->deviceController->deviceListTV()->cellForRow(1);
    ASSERT_TRUE(row);
    // The event goes straight to the device list's controller, not through the row, so the row's
    // centre is turned into a global point and then into the controller's own coordinates. Row 1
    // is the second record, which the device id of the opened screen confirms.
    const QPoint at = row->mapToGlobal(row->rect().center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, app->deviceController->mapFromGlobal(at), at);
    QCoreApplication::sendEvent(app->deviceController.data(), &click);
    // The menu is a sheet inside the application's window, not a window of its own.
    QPointer<ActionSheet> menu = app->window->findChild<ActionSheet*>(QStringLiteral("deviceConfigMenu"));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isWindow());
    EXPECT_TRUE(menu->isVisible());
    ASSERT_TRUE(TapEntry(menu, "network_set"));
    // A deletion that was put off is not carried out by an ordinary turn of the events here, as no
    // event loop is running. It is delivered by hand, after which the guarded pointer has to be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu);
    auto* screen = qobject_cast<NetworkSettingViewController*>(Top());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->devID(), QStringLiteral("127.0.0.1:34567"));
    app->menuController->dismiss(screen);
    // The same menu opens the device's alarm messages.
    QCoreApplication::sendEvent(app->deviceController.data(), &click);
    // The first sheet has been deleted, so the search by name can only find the one the second
    // click opened.
    menu = app->window->findChild<ActionSheet*>(QStringLiteral("deviceConfigMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(TapEntry(menu, "alarmMessages"));
    auto* list = qobject_cast<PushWarningViewController*>(Top());
    ASSERT_TRUE(list);
    app->menuController->dismiss(list);
}

// The automatic login answers after the start: what was opened meanwhile stays. A screen over
// the list (a player, a debug entry's screen) is not closed, and a screen the command line made
// the container's root keeps its place; another root gives way to the list. Each way, the
// list is filled and reloaded.
TEST_F(StartupTest, AutomaticLoginAnswerLeavesWhatWasOpenedMeanwhile) {
    // Three places a screen can have when the answer arrives: presented over the list, made the
    // root and known to the delegate as its entry screen, or made the root without the delegate
    // knowing it.
    enum Opened { OverTheList, EntryAsRoot, OtherRoot };
    for (Opened opened : {OverTheList, EntryAsRoot, OtherRoot}) {
        capidouble::Reset();
        StoreAccount();
        net.reach = INetworkInfo::ViaWiFi;
        SDBDeviceInfo recs[2] = {Record("0123456789abcdef", "Door"), Record("127.0.0.1:34567", "Yard")};
        capidouble::Script(5000, {.param1 = 2, .data = std::string((const char*)recs, sizeof recs)});
        Launch();
        ASSERT_TRUE(app->allDevs.empty()) << "the answer comes later";
        // Guarded, because the delegate may close the screen when the answer comes. The check
        // below then fails instead of touching a deleted widget.
        QPointer<QWidget> screen = new QWidget();
        if (opened == OverTheList) {
            app->menuController->present(screen, false);
        } else {
            // This one field is the only difference between a root that stays and a root that
            // gives way to the list.
            if (opened == EntryAsRoot) app->entryScreen = screen.data();
            app->menuController->setRootViewController(screen, false);
        }
        XMainLoop::RunPending();
        ASSERT_EQ(app->allDevs.size(), 2u) << opened;
        EXPECT_EQ(app->deviceController->model()->rowCount(), 2) << opened;
        EXPECT_GE(app->events.indexOf(QStringLiteral("screen DeviceListViewController reloaded")), 0) << opened;
        if (opened == OtherRoot) {
            EXPECT_EQ(app->menuController->rootViewController(), app->deviceController.data());
        } else {
            ASSERT_TRUE(screen) << opened;
            EXPECT_EQ(Top(), screen.data()) << opened;
        }
        app.reset();
    }
}

TEST_F(StartupTest, LogoutFromTheSideMenuPresentsTheLoginAgain) {
    StoreAccount();
    net.reach = INetworkInfo::ViaWiFi;
    // An account without devices is still a successful login: param1 is 0 and not negative, so no
    // login screen appears until the logout.
    capidouble::Script(5000, {.param1 = 0});
    Launch();
    XMainLoop::RunPending();
    ASSERT_FALSE(LoginShown());
    app->menuController->showLeftViewController(false);
    auto* left = qobject_cast<LeftViewController*>(app->menuController->leftViewController());
    ASSERT_TRUE(left);
    QTest::mouseClick(left->logoutButton(), Qt::LeftButton);
    // Waiting comes before the turn of events: the worker has to be finished before what it hands
    // back to the GUI thread can be processed.
    BackgroundWork::WaitForIdle();  // the network layer stops on a worker
    QCoreApplication::processEvents();
    EXPECT_EQ(capidouble::Count("TESK_UnInitNetSDK"), 1);
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(app->isInitSDK, 1);
}

TEST_F(StartupTest, LoginScreenStoresTheUserInTheClearAndThePasswordApart) {
    Launch();
    ASSERT_TRUE(LoginShown());
    auto* login = static_cast<UserLoginViewController*>(Top());
    EXPECT_TRUE(screenshot::MatchesReference(app->window.get(), QStringLiteral(XS_REFERENCE_DIR "/login.png")));
    login->userField()->setText(QStringLiteral("demo"));
    login->passwordField()->setText(QStringLiteral("s3cret-pw"));
    SDBDeviceInfo rec = Record("0123456789abcdef", "Door");
    capidouble::Script(5000, {.param1 = 1, .data = std::string((const char*)&rec, sizeof rec)});
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    // The typed password goes to the library unchanged, and at the click, before any answer is
    // delivered.
    EXPECT_EQ(capidouble::Last("TESK_SysLoginGetDevList").arg(2), "s3cret-pw");
    XMainLoop::RunPending();
    QCoreApplication::processEvents();
    EXPECT_FALSE(LoginShown());
    EXPECT_EQ(app->allDevs.size(), 1u);
    // Drops the store held in memory, so the checks that follow read what was really saved and not
    // values that were merely set.
    SettingsStore::resetStandard();
    SettingsStore& s = SettingsStore::standard();
    EXPECT_EQ(s.string(QStringLiteral("username")), QStringLiteral("demo"));
    EXPECT_FALSE(s.contains(QStringLiteral("password")));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("demo")), QStringLiteral("s3cret-pw"));
    // Reads the settings file as raw bytes too, because a password kept under some other key would
    // pass the check of the password key alone.
    QFile f(s.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("s3cret-pw"));
}

TEST_F(StartupTest, AStoredPasswordLeavesTheSettingsAtStartUp) {
    // Prepares settings with a password in plain text and saves them before the launch. The
    // start-up has to move it: gone from the settings, yet found again under the same user name.
    SettingsStore::standard().setValue(QStringLiteral("username"), QStringLiteral("demo"));
    SettingsStore::standard().setValue(QStringLiteral("password"), QStringLiteral("old-clear"));
    SettingsStore::standard().synchronize();
    Launch();
    EXPECT_FALSE(SettingsStore::standard().contains(QStringLiteral("password")));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("demo")), QStringLiteral("old-clear"));
}

TEST_F(StartupTest, BecomingActiveAgainAfterLongerThan21Seconds) {
    const struct {
        int seconds;
        int source;
        bool overlay, notice;
    } cases[] = {{22, 0, true, true}, {21, 0, false, true}, {60, 1, false, false}};
    // The limit is exclusive: 22 s away brings the overlay, exactly 21 s does not, though the
    // notice is still posted. With device source 1 neither happens, even after 60 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Launch();
        app->deviceController->deviceSource = c.source;
        int active = 0;
        QObject owner;
        NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::AppWillBecomeActive), &owner,
                                                        [&](const NSMessage*) { ++active; });
        // The launch writes events as well; clearing them leaves only those of the return to the
        // foreground.
        app->events.clear();
        app->applicationWillResignActive();
        timers.advance(c.seconds * 1000);
        app->applicationDidBecomeActive();
        EXPECT_EQ(app->events.contains(QStringLiteral("overlay Activating...")), c.overlay);
        EXPECT_EQ(active, c.notice ? 1 : 0);
        // The overlay is no longer shown when the call returns, so the check that it appeared has
        // to use the event list and not the overlay itself.
        EXPECT_FALSE(ProgressHUD::instance().isShown());
        app.reset();
    }
}

class AdvertisementTest : public StartupTest {
protected:
    // The library's cached picture and its link are set before the launch, because the start-up
    // decides from them whether the page comes first. The picture is a real file, saved in the
    // temporary directory.
    void LaunchWithPicture(const QString& link = QString()) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        picture = dir.path() + QStringLiteral("/ad.png");
        img.save(picture);
        capidouble::SetText("CM_GetADImage", picture.toStdString());
        capidouble::SetText("CM_GetADUrl", link.toStdString());
        Launch();
    }
    ZQAdvertisementViewController* Page() {
        // Null once the window's root is another screen, such as the main one, so it also tells
        // whether the page is still up.
        return qobject_cast<ZQAdvertisementViewController*>(app->window->rootViewController());
    }
    QString picture;
};

TEST_F(AdvertisementTest, NoCachedPictureInstallsTheMainScreenAtOnce) {
    Launch();
    EXPECT_EQ(Page(), nullptr);
    EXPECT_TRUE(app->menuController);
    // No countdown may be left running when there is no page to count down on.
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(AdvertisementTest, CountsDownFromSixAndHandsOverOneSecondAfterOne) {
    LaunchWithPicture();
    ZQAdvertisementViewController* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(app->menuController);
    EXPECT_EQ(page->adImageView()->property("imageName").toString(), picture);
    // The button is 110 wide and starts at x = 375 - 120 = 255, so it ends at 365 and leaves 10 to
    // the right edge of the 375 wide window.
    EXPECT_EQ(page->closeBtn()->geometry(), QRect(375 - 120, 60, 110, 32));
    QStringList titles{page->closeBtn()->text()};
    // Five ticks take the caption from 6 to 1, at 5000 ms of virtual time. The sixth second shows
    // no new caption; it ends the page.
    for (int i = 0; i < 5; ++i) {
        timers.advance(1000);
        titles << page->closeBtn()->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Skip 6s"), QStringLiteral("Skip 5s"), QStringLiteral("Skip 4s"),
                                   QStringLiteral("Skip 3s"), QStringLiteral("Skip 2s"), QStringLiteral("Skip 1s")}));
    EXPECT_TRUE(screenshot::MatchesReference(app->window.get(), QStringLiteral(XS_REFERENCE_DIR "/advertisement.png")));
    // Together with the five ticks this makes 5999 ms, one short of the handover; the next
    // millisecond completes 6000.
    timers.advance(999);
    EXPECT_FALSE(app->menuController);
    timers.advance(1);
    EXPECT_TRUE(app->menuController);
    EXPECT_EQ(app->window->rootViewController(), app->menuController.data());
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(AdvertisementTest, PressingAtThreeSecondsInstallsTheMainScreenAndStopsTheCountdown) {
    LaunchWithPicture();
    timers.advance(3000);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->closeBtn()->text(), QStringLiteral("Skip 3s"));
    QTest::mouseClick(Page()->closeBtn(), Qt::LeftButton);
    EXPECT_TRUE(app->menuController);
    EXPECT_EQ(timers.pending(), 0u);
    QPointer<MenuContainer> menu = app->menuController;
    // Far beyond the moment the countdown would have ended. A timer that survived the press would
    // install a second main screen here, and the container would no longer be the same object.
    timers.advance(10000);
    EXPECT_EQ(app->menuController, menu);  // installed once
}

TEST_F(AdvertisementTest, OnlyWebLinksAreOpened) {
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"", false},
        {"https://ads.cloud.test/offer?id=1", true},
        {"http://ads.cloud.test/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"quorviApp://x", false},
        {"https://", false},
        {"; rm -rf ~", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        capidouble::Reset();
        QStringList opened;
        // Takes the place of the real opener, so no browser starts. It is set anew each round
        // because it refers to that round's list.
        ZQAdvertisementViewController::setOpener([&](const QUrl& u) {
            opened << u.toString();
            return true;
        });
        LaunchWithPicture(QString::fromUtf8(c.link));
        ASSERT_NE(Page(), nullptr);
        Page()->tappedAdImage();
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
        EXPECT_NE(Page(), nullptr);  // the countdown goes on
        app.reset();
    }
}

TEST_F(StartupTest, MergeFileMovesNonEmptyEarlierIndexListsAndDeletesThem) {
    PlistFile::write(ZQPaths::resetMovieFilePath(), QVariantList{QStringLiteral("a.mp4")});
    // An empty earlier list must not be moved: it would overwrite the list with kept.jpg that is
    // already in place. Its file is deleted all the same.
    PlistFile::write(ZQPaths::resetPictureFilePath(), QVariantList{});
    PlistFile::write(ZQPaths::pictureFilePath(), QVariantList{QStringLiteral("kept.jpg")});
    // The move runs on a worker; the screens are told on the GUI thread once it is done.
    int told = 0;
    QVariant movedWhenTold;
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::IndexListsMoved), &listener, [&](const NSMessage*) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        // Reads the target inside the callback, which proves that the file was complete when the
        // screens were told, not just at the end of the test.
        movedWhenTold = PlistFile::read(ZQPaths::movieFilePath());
        ++told;
    });
    // Not Launch(): its turn of the event loop may already deliver a move that ended at once.
    app = std::make_unique<AppDelegate>();
    app->didFinishLaunching();
    EXPECT_EQ(told, 0);
    // The worker is waited for first, then one turn of events delivers the notice it left for the
    // GUI thread. In the other order the notice could still be missing when it is counted.
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(movedWhenTold.toList(), (QVariantList{QStringLiteral("a.mp4")}));
    EXPECT_EQ(PlistFile::read(ZQPaths::movieFilePath()).toList(), (QVariantList{QStringLiteral("a.mp4")}));
    EXPECT_EQ(PlistFile::read(ZQPaths::pictureFilePath()).toList(), (QVariantList{QStringLiteral("kept.jpg")}));
    EXPECT_FALSE(QFile::exists(ZQPaths::resetMovieFilePath()));
    EXPECT_FALSE(QFile::exists(ZQPaths::resetPictureFilePath()));
}

// The start-up gone before the move ended (the application quits at once): the move still
// completes on its worker, and nobody is told.
TEST_F(StartupTest, MergeFileOfAGoneStartUpTellsNobody) {
    PlistFile::write(ZQPaths::resetPictureFilePath(), QVariantList{QStringLiteral("a.jpg")});
    int told = 0;
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::IndexListsMoved), &listener,
                                                   [&](const NSMessage*) { ++told; });
    // Gone before the event loop turns (Launch() turns it, and a quick move would be told).
    app = std::make_unique<AppDelegate>();
    app->didFinishLaunching();
    app.reset();
    // The worker goes on without the delegate, so the test waits for it before it looks at the
    // files. The turn of events after that gives a stray notice the chance to show up.
    BackgroundWork::WaitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(PlistFile::read(ZQPaths::pictureFilePath()).toList(), (QVariantList{QStringLiteral("a.jpg")}));
    EXPECT_FALSE(QFile::exists(ZQPaths::resetPictureFilePath()));
}

TEST_F(StartupTest, OnlyTheAppSchemeIsTakenAsOwnUrl) {
    Launch();
    // QUrl turns a scheme into lower case, so the comparison has to accept quorviapp for the
    // mixed-case spelling given here.
    EXPECT_TRUE(app->handleOpenURL(QUrl(QStringLiteral("quorviApp://open"))));
    EXPECT_FALSE(app->handleOpenURL(QUrl(QStringLiteral("https://x.test"))));
}

TEST_F(StartupTest, LogSettingsCaptionsFitTheirText) {
    ConfigureViewController conf;
    conf.show();
    int fields = 0;
    for (QLabel* l : conf.findChildren<QLabel*>()) {
        if (l->text().isEmpty()) continue;
        // Measures the width the text needs in the label's own font. A wider text would be cut off
        // at the label's edge.
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        EXPECT_LE(need, l->width()) << l->text().toStdString();
        for (QWidget* w : conf.findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<UISwitch*>(w)) continue;
            // Geometries are relative to the parent, so only widgets with the same parent can be
            // compared.
            if (w->parentWidget() != l->parentWidget()) continue;
            // Uses the width of the text and not of the label: a field may lie over the empty end
            // of a label, but not over its words.
            QRect text(l->geometry().topLeft(), QSize(need, l->height()));
            if (w->geometry().intersects(text)) {
                ++fields;
                ADD_FAILURE() << l->text().toStdString() << " is covered by " << w->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(fields, 0);
    EXPECT_TRUE(screenshot::MatchesReference(&conf, QStringLiteral(XS_REFERENCE_DIR "/logsettings.png")));
}


// The application's own registrations (as tesk_app makes them at start-up), then the device's
// configuration menu opened by name as a live window opens it.
class AppScreensTest : public StartupTest {
protected:
    void TearDown() override {
        // A launch installs handlers for the whole process. They are removed here so that a crash
        // in a later test is not caught by them, and so that the crash handler test finds the
        // default state.
        UninstallUncaughtExceptionHandler();
        StartupTest::TearDown();
    }
    static void Pump() {
        // An answer from the library can lead to another request, whose answer only arrives in a
        // later round. Four rounds cover such chains, for instance SystemInfo followed by
        // SystemFunction, and the fixed number keeps a repeating timer from holding the test.
        for (int i = 0; i < 4; ++i) {
            XMainLoop::RunPending();
            QCoreApplication::processEvents();
        }
    }
    static std::string Reply(const std::string& name, const std::string& body) {
        // The device's JSON carries its name twice, as a value and as the key of the body:
        // SystemInfo with body {} gives {"Name":"SystemInfo","SystemInfo":{}}.
        return "{\"Name\":\"" + name + "\",\"" + name + "\":" + body + "}";
    }
    // The menu over the device list, with the device's answers: SystemInfo, then SystemFunction
    // for the menu and for its capability reader.
    MenuViewController* OpenMenu(const std::string& alarmFunction) {
        // The answers are queued before the menu is made, in the order in which they will be asked
        // for.
        capidouble::Script(5128, {.param1 = 1, .str = "SystemInfo", .data = Reply("SystemInfo", "{\"VideoInChannel\":1}")});
        const std::string fn = Reply("SystemFunction", "{\"AlarmFunction\":" + alarmFunction + "}");
        capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction", .data = fn});
        capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction", .data = fn});
        QWidget* w = ScreenRegistry::make(ScreenId::MenuViewController,
                                          {{QStringLiteral("devID"), QStringLiteral("127.0.0.1:34567")},
                                           {QStringLiteral("channelNum"), 0},
                                           {QStringLiteral("totalCNum"), 1}});
        auto* menu = qobject_cast<MenuViewController*>(w);
        // A null result reaches the caller, whose ASSERT_TRUE can stop the test; from a function
        // with a return value that assertion could not be made.
        if (!menu) return nullptr;
        menu->resize(app->menuController->size());
        app->menuController->present(menu, false);
        Pump();
        return menu;
    }
    // Taps the menu row showing key, as the user does.
    void Tap(MenuViewController* menu, const char* key) {
        const int row = (int)menu->entryKeys().indexOf(QLatin1String(key));
        // An unknown key gives row -1. The assertion then leaves only this function and not the
        // calling test, so callers check the screen they expect right after the tap.
        ASSERT_GE(row, 0) << key;
        menu->tableView()->tapRow(row);
        Pump();
    }
};

// Every screen one area opens from another has its maker once the program has started, and
// the maker makes the screen its id names.
TEST_F(AppScreensTest, EveryScreenIdHasAMakerOfThatScreen) {
    Launch();
    ScreenRegistry::provideAll();  // as tesk_app does before the delegate (linked here too)
    for (ScreenId id : ScreenRegistry::missing()) ADD_FAILURE() << "no maker: " << screenName(id);
    const QVariantMap fields{{QStringLiteral("devID"), QStringLiteral("127.0.0.1:34567")},
                             {QStringLiteral("channelNum"), 0}};
    // The ids are consecutive from 0, so counting up to kScreenCount visits each one without a
    // list to maintain here.
    for (std::size_t i = 0; i < kScreenCount; ++i) {
        const auto id = static_cast<ScreenId>(i);
        std::unique_ptr<QWidget> w(ScreenRegistry::make(id, fields));
        ASSERT_TRUE(w) << screenName(id);
        // Compares the exact class name. A placeholder or a subclass returned by the maker would
        // be a valid widget but fails here.
        EXPECT_STREQ(w->metaObject()->className(), screenName(id));
    }
}

TEST_F(AppScreensTest, MenuVideoAnalysisOpensTheRuleList) {
    Launch();
    MenuViewController* menu = OpenMenu("{\"NewVideoAnalyze\":true}");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->entryKeys().contains(QStringLiteral("Video_Analyze")));
    Tap(menu, "Video_Analyze");
    auto* rules = qobject_cast<SmartAnalyticsViewController*>(Top());
    // On failure the message names the class of the screen that came up instead, or says that
    // there was none.
    ASSERT_TRUE(rules) << (Top() ? Top()->metaObject()->className() : "nothing");
    EXPECT_EQ(rules->devID(), QStringLiteral("127.0.0.1:34567"));
    EXPECT_EQ(rules->channelNum(), 0);
    EXPECT_FALSE(qobject_cast<ConfigPlaceholderViewController*>(Top()));
}

TEST_F(AppScreensTest, PeripheralsAndTheWirelessSensorAlarmFollowOneCapability) {
    struct Case {
        const char* alarmFunction;
        // A device that leaves the capability out counts as one that reports 0, as the third case
        // shows.
        bool wireless;
    } cases[] = {{"{\"Consumer433Alarm\":1}", true}, {"{\"Consumer433Alarm\":0}", false}, {"{}", false}};
    Launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alarmFunction);
        MenuViewController* menu = OpenMenu(c.alarmFunction);
        ASSERT_TRUE(menu);
        // Clears any message left from opening the menu, so that the text checked later can only
        // come from the tap.
        ProgressHUD::instance().dismiss();
        // The peripheral list: the device's paired peripherals, or the refusal.
        capidouble::Script(5128, {.param1 = 1, .str = "Consumer.AddedAlarmDev",
                                  .data = "{\"Consumer.AddedAlarmDev\":{\"ConsumerAlarmDevList\":[{\"DevName\":\"Front\","
                                          "\"DevID\":\"0x0001\",\"DevType\":\"\xe9\x97\xa8\xe7\xa3\x81\"}]}}"});
        Tap(menu, "Peripherals_Management");
        auto* list = qobject_cast<PeripheralsManagementViewController*>(Top());
        if (c.wireless) {
            ASSERT_TRUE(list);
            EXPECT_EQ(list->detailArray(), QStringList{QStringLiteral("Front")});
            app->menuController->dismiss(list, false);
        } else {
            EXPECT_FALSE(list);
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Wireless"));
        }
        ProgressHUD::instance().dismiss();
        // The alarm screen's wireless sensor row: its pop-up, or the same refusal.
        ASSERT_EQ(Top(), menu);
        Tap(menu, "Configure_Alarm");
        auto* alarm = qobject_cast<AlarmViewController*>(Top());
        ASSERT_TRUE(alarm);
        EXPECT_EQ(alarm->support433Alarm(), c.wireless);
        ProgressHUD::instance().dismiss();
        // Row 3 is the wireless sensor row. Without the capability the tap must leave the pop-up
        // hidden and show the refusal instead.
        alarm->tableV()->tapRow(3);
        EXPECT_EQ(alarm->selectTableV()->isVisible(), c.wireless);
        if (!c.wireless) {
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_Support_Wireless"));
        }
        ProgressHUD::instance().dismiss();
        // The screens are closed from the top down, so the next round starts from the device list
        // again.
        app->menuController->dismiss(alarm, false);
        app->menuController->dismiss(menu, false);
        Pump();
    }
}

TEST_F(AppScreensTest, DeviceRowPopUpAlarmEntryFollowsTheWirelessCapability) {
    Launch();
    for (bool wireless : {true, false}) {
        SCOPED_TRACE(wireless);
        capidouble::Script(5128, {.param1 = 1, .str = "SystemFunction",
                                  .data = Reply("SystemFunction", std::string("{\"AlarmFunction\":{\"Consumer433Alarm\":") +
                                                                      (wireless ? "1" : "0") + "}}")});
        // Opened from a device row, the alarm entry skips the configuration menu, so a single
        // SystemFunction answer is enough here.
        ActionSheet* popup = ConfigScreens::showDeviceMenu(app->deviceController, QStringLiteral("127.0.0.1:34567"));
        ASSERT_TRUE(TapEntry(popup, "Configure_Alarm"));
        Pump();
        auto* screen = qobject_cast<AlarmViewController*>(Top());
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->support433Alarm(), wireless);
        app->menuController->dismiss(screen, false);
        ProgressHUD::instance().dismiss();
        Pump();
    }
}

TEST_F(AppScreensTest, LaunchInstallsTheCrashHandler) {
    std::terminate_handler before = std::get_terminate();
    struct sigaction sa;
    // With a null new action the call only reads the current handler and changes nothing.
    ASSERT_EQ(sigaction(SIGILL, nullptr, &sa), 0);
    const bool defaultBefore = sa.sa_handler == SIG_DFL;
    Launch();
    EXPECT_NE(std::get_terminate(), before);
    ASSERT_EQ(sigaction(SIGILL, nullptr, &sa), 0);
    EXPECT_NE(sa.sa_handler, SIG_DFL);
    // Without this, a handler left by an earlier test would satisfy the check above even if the
    // launch installed none.
    EXPECT_TRUE(defaultBefore);
    // A report an earlier run's crash left behind reaches the SDK's crash log at this start.
    app.reset();
    UninstallUncaughtExceptionHandler();
    // Writes the report by hand where a crash would have left it, as the test process cannot crash
    // and go on.
    QFile pending(PendingCrashReportPath());
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    pending.write("type : signal 11\n");
    pending.close();
    // Forgets the calls of the first launch, so the single crash log call counted below belongs to
    // the second.
    capidouble::Reset();
    Launch();
    EXPECT_EQ(capidouble::Count("TESK_CrashLog"), 1);
    // The report is removed once handed over; if it stayed, every later start would send it again.
    EXPECT_FALSE(QFile::exists(PendingCrashReportPath()));
}

}  // namespace
