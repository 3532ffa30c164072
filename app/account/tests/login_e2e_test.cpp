// End to end: the login screen on the real SDK against the simulated cloud. The right
// password brings the account's devices, a wrong one the reason in words, and the stored
// credentials log in again as the automatic login at the next start does.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "account/AccountCredentials.h"
#include "account/LoginEnvironment.h"
#include "account/UserLoginViewController.h"
#include "cloudsim/CloudSim.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "testing/HudMessages.h"
#include "shell/SettingsStore.h"
#include "testing/SdkWaits.h"

namespace {

bool RunUntil(const std::function<bool()>& done, int ms) { return testwait::RunUntil(done, ms); }

// Receives the SDK's answers without a login screen. The result starts at 1, which neither the two
// devices on the account nor a negative error code gives, so a change away from 1 means that the
// answer has arrived.
class AutoLogin : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER) result = m->param1;
    }
    int result = 1;
};

} // namespace

TEST(LoginEndToEnd, RightPasswordListsTheDevicesWrongOneSaysSoStoredOnesLogInAgain) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();

    cloudsim::CloudSim sim;
    ASSERT_EQ(sim.Start(), 0);
    cloudsim::Account a;
    a.user = "alice@example.com";
    a.password = "secret-1";
    a.userId = "u1";
    // Two devices go on the account, so both the login through the screen and the later one with
    // the stored credentials must answer with 2.
    for (const char* mac : {"a1b2c3d4e5f60001", "a1b2c3d4e5f60002"}) {
        cloudsim::Device d;
        d.mac = mac;
        d.text = {{"name", std::string("cam ") + mac}, {"username", "admin"}, {"password", "pw"},
                  {"ip", "127.0.0.1"}, {"port", "1"}, {"type", "1"}};
        a.devices.push_back(d);
    }
    sim.AddAccount(a);
    const std::string cloudConf = home.filePath("cloud.conf").toStdString();
    // Both server names lead to the simulator's HTTPS port on the loopback address. The stream is
    // a temporary, closed at the end of its statement, so the file is complete on disk before its
    // path is handed over.
    std::ofstream(cloudConf) << "CaFile=" << sim.CaFile() << "\n"
                             << "Scheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:" << sim.HttpsPort() << "\n"
                             << "Scheme.VANTOR=https\nServer.VANTOR=127.0.0.1:" << sim.HttpsPort() << "\n";
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_CLOUD_CONF", cloudConf.c_str(), 1);
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);

    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QStringLiteral("en"))).constData());
    LoginEnvironment::shared().connectedToNetwork = [] { return true; };
    LoginEnvironment::shared().accountHosts = QStringLiteral("127.0.0.1");
    {
        NavigationStack nav;
        nav.setRoot(new QWidget());
        auto* login = new UserLoginViewController();
        nav.present(login, false);
        login->loadViewIfNeeded();

        // -1 stands for no list posted. 0 would already be a list without devices, so it cannot
        // serve as the start value.
        int listed = -1;
        QObject owner;
        NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::DevListUpdate), &owner,
                                                        [&](const NSMessage* m) { listed = m->param1; });

        login->userNameTF()->setText(QStringLiteral("alice@example.com"));
        login->userPwdTF()->setText(QStringLiteral("wrong"));
        testwait::HudMessages hud;
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return hud.said(ProgressHUD::Error); }, 15000)) << "said:\n" << hud.all();
        EXPECT_TRUE(hud.said(ProgressHUD::Error, QStringLiteral("Wrong password"))) << "said:\n" << hud.all();
        EXPECT_EQ(nav.top(), login);
        // A refused login must not post a device list, so the observer has not run and the start
        // value is still there.
        EXPECT_EQ(listed, -1);

        login->userPwdTF()->setText(QStringLiteral("secret-1"));
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        // The wait ends on a list of whatever length and the count is checked afterwards. A list
        // of 1 therefore fails at once with its number instead of using up the 15 seconds.
        EXPECT_TRUE(RunUntil([&] { return listed >= 0; }, 15000));
        EXPECT_EQ(listed, 2);
        // Events still queued are run before the stack is checked, so that a dismissal waiting
        // among them is counted.
        QApplication::processEvents();
        EXPECT_NE(nav.top(), login);
        delete login;  // kept alive past its dismissal: ours now
    }
    // The next start: the stored name and the password from the credential file.
    SettingsStore::resetStandard();
    const QString user = SettingsStore::standard().string(QStringLiteral("username"));
    EXPECT_EQ(user, QStringLiteral("alice@example.com"));
    // The login stores the name in the settings but the password only in the credential file, so
    // the settings must not hold that key.
    EXPECT_FALSE(SettingsStore::standard().contains(QStringLiteral("password")));
    const QString pwd = AccountCredentials::accountPassword(user);
    EXPECT_EQ(pwd, QStringLiteral("secret-1"));
    AutoLogin again;
    int id = TESK_RegisterReceiver(&again);
    // The request goes straight to the SDK with what was read back from storage. A name or
    // password changed on its way through the files would be refused by the simulator.
    TESK_SysLoginGetDevList(id, user.toUtf8().constData(), pwd.toUtf8().constData(), 0);
    EXPECT_TRUE(RunUntil([&] { return again.result != 1; }, 15000));
    EXPECT_EQ(again.result, 2);
    // The SDK was given the address of an object on this stack, so it is unregistered before that
    // object goes out of scope.
    TESK_UnRegisterReceiver(id);
    ProgressHUD::destroyInstance();
    TESK_UnInit(0);
    // A default environment replaces the shared one, which drops the network check and the host
    // list set above, so that they do not reach the next test in this process.
    LoginEnvironment::shared() = LoginEnvironment();
    AppPaths::setBase(QString());
}
