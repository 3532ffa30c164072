// End to end: registration and password reset screens on the real SDK against the simulated
// cloud's account service, with the codes the service "sent"; each ends with a login.
#include <gtest/gtest.h>
#include <QMessageBox>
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
#include "account/AccountSettingsScreens.h"
#include "account/ForgetPasswordViewController.h"
#include "account/LoginEnvironment.h"
#include "account/LoginProblemViewController.h"
#include "account/ModifyViewController.h"
#include "account/RegisterScreens.h"
#include "account/UserLoginViewController.h"
#include "cloudsim/CloudSim.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/SdkWaits.h"

namespace {

// Receiver for logins made straight through the SDK, without a screen. It keeps the outcome in
// result, which the test polls while the message loop runs. The objects live on the stack and the
// SDK is told of them by registration, so each one is unregistered before its scope ends.
class AutoLogin : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        // Other messages may reach the same receiver; only the device list reply, which answers
        // TESK_SysLoginGetDevList, may end the wait.
        if (m->id == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER) result = m->param1;
    }
    // 1 means no answer yet, and the waits below run until the value differs from 1. The test
    // accepts 0 as success; any other value ends the wait and then fails the comparison.
    int result = 1;
};

// Callers take true to mean that the condition was met within ms milliseconds. With a condition
// that can never hold it serves as a plain pause.
bool RunUntil(const std::function<bool()>& done, int ms) { return testwait::RunUntil(done, ms); }

} // namespace

// One long scenario whose sections build on each other, so their order matters. The account carol
// goes from first-pass1 to second-pass2; dave goes from dave-pass1 through dave-pass2 and
// dave-pass3 to dave-pass4, and each section types the password the one before it left behind.
TEST(AccountScreensEndToEnd, RegisterResetBindAndChangePasswordAgainstTheSimulatedCloud) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The base path moves to the temporary directory before the settings and the application state
    // are reset, so that what they look up through AppPaths from here on belongs to this test.
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();

    // Declared outside the inner block, so the simulator outlives the screens and is still running
    // when TESK_UnInit is called at the end.
    cloudsim::CloudSim sim;
    ASSERT_EQ(sim.Start(), 0);
    const std::string cloudConf = home.filePath("cloud.conf").toStdString();
    std::ofstream(cloudConf) << "CaFile=" << sim.CaFile() << "\n"
                             << "Scheme.MI_SERVER=https\nServer.MI_SERVER=127.0.0.1:" << sim.HttpsPort() << "\n"
                             << "Scheme.VANTOR=https\nServer.VANTOR=127.0.0.1:" << sim.HttpsPort() << "\n";
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    // Both variables are set before TESK_Init. The final 1 replaces a value already present in the
    // environment, so a setting from the surrounding shell does not win.
    setenv("TESK_CLOUD_CONF", cloudConf.c_str(), 1);
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);

    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QStringLiteral("en"))).constData());
    // The network check is replaced by a constant yes, so the result does not depend on the
    // machine's connection. The host below matches the address written to the cloud configuration.
    LoginEnvironment::shared().connectedToNetwork = [] { return true; };
    LoginEnvironment::shared().accountHosts = QStringLiteral("127.0.0.1");
    {
        // The stack lives in this block, so it is destroyed before the SDK is shut down below.
        NavigationStack nav;
        nav.setRoot(new QWidget());
        // One login screen serves the whole test: the sections present it again and read the
        // fields that other screens filled in. It survives being dismissed, so the pointer stays
        // valid until the delete at the end of the block.
        auto* login = new UserLoginViewController();
        nav.present(login, false);
        login->loadViewIfNeeded();
        // The lambda holds the raw pointer, so it must not be called once login has been deleted.
        AppState::instance().loginController = [login] { return (QWidget*)login; };
        // -1 means that no device list notification has come since the last reset; the observer
        // below overwrites it with param1. The waits look for a value of 0 or more, and 0 is the
        // expected result.
        int listed = -1;
        QObject owner;
        NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::DevListUpdate), &owner,
                                                        [&](const NSMessage* m) { listed = m->param1; });
        auto top = [&] { return nav.top(); };

        // Registration: login -> help -> code by e-mail -> the issued code -> name and password.
        QTest::mouseClick(login->problemBtn(), Qt::LeftButton);
        // qobject_cast gives null when another kind of screen is on top, so the assertion after
        // each such cast also checks that the navigation went where it should.
        auto* help = qobject_cast<LoginProblemViewController*>(top());
        ASSERT_TRUE(help);
        help->selectRow("Register_User");
        auto* s1 = qobject_cast<RegisterGetCodeViewController*>(top());
        ASSERT_TRUE(s1);
        s1->phoneTF()->setText(QStringLiteral("carol@example.com"));
        QTest::mouseClick(s1->getCodeBtn(), Qt::LeftButton);
        // Either outcome ends the wait: the next screen, or an error text on this one. A refusal
        // is thus reported at once with its text, instead of after the full 15 seconds.
        ASSERT_TRUE(RunUntil([&] { return qobject_cast<RegisterInputCodeViewController*>(top()) || !s1->errorTipLabel()->text().isEmpty(); }, 15000));
        auto* s2 = qobject_cast<RegisterInputCodeViewController*>(top());
        ASSERT_TRUE(s2) << s1->errorTipLabel()->text().toStdString();
        // The simulator stands in for the mailbox: the code is looked up by the address it was
        // issued for.
        const std::string code = sim.VerificationCode("carol@example.com");
        ASSERT_FALSE(code.empty());
        s2->codeTF()->setText(QString::fromStdString(code));
        QTest::mouseClick(s2->submitCodeBtn(), Qt::LeftButton);
        // There is no wait here: the click itself must bring up the name and password screen
        // before it returns.
        auto* s3 = qobject_cast<ZQRegisterViewController*>(top());
        ASSERT_TRUE(s3);
        s3->userNameTF()->setText(QStringLiteral("carol"));
        s3->pwdTF()->setText(QStringLiteral("first-pass1"));
        s3->confrimTF()->setText(QStringLiteral("first-pass1"));
        QTest::mouseClick(s3->registerBtn(), Qt::LeftButton);
        // The wait also ends on an error HUD, so it does not tell success from failure. The
        // comparison after it does, and prints the HUD text as the reason.
        ASSERT_TRUE(RunUntil([&] { return top() == login || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), login) << ProgressHUD::instance().text().toStdString();
        // Registration hands the new name and password to the login screen, which is why the login
        // click below needs no typing.
        EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("carol"));
        EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("first-pass1"));
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return listed >= 0 || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        EXPECT_EQ(listed, 0) << ProgressHUD::instance().text().toStdString();

        // Reset: back on the login screen, help -> forgot password by e-mail.
        listed = -1;
        nav.present(login, false);
        QApplication::processEvents();
        // Emptied so that the password found here after the reset can only have been put there by
        // the reset.
        login->userPwdTF()->clear();
        QTest::mouseClick(login->problemBtn(), Qt::LeftButton);
        help = qobject_cast<LoginProblemViewController*>(top());
        ASSERT_TRUE(help);
        help->selectRow("forget_psd");
        auto* r = qobject_cast<ForgetPasswordViewController*>(top());
        ASSERT_TRUE(r);
        r->emailTF()->setText(QStringLiteral("carol@example.com"));
        QTest::mouseClick(r->getCodeBtn(), Qt::LeftButton);
        // The wait ends as soon as no HUD is shown, so it counts on the click putting one up
        // before it returns.
        ASSERT_TRUE(RunUntil([&] { return !ProgressHUD::instance().isShown(); }, 15000));
        const std::string resetCode = sim.VerificationCode("carol@example.com");
        ASSERT_FALSE(resetCode.empty());
        r->codeTF()->setText(QString::fromStdString(resetCode));
        QTest::mouseClick(r->checkCodeBtn(), Qt::LeftButton);
        // confirmBtn() is null until the code has been accepted, so a non-null button marks the
        // second step of the screen, where the new password is entered.
        ASSERT_TRUE(RunUntil([&] { return r->confirmBtn() || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_TRUE(r->confirmBtn()) << ProgressHUD::instance().text().toStdString();
        // Only the end of the label is compared, which leaves room for a caption before the name.
        EXPECT_TRUE(r->userNameLabel()->text().endsWith(QStringLiteral("carol")));
        r->NewPasswordTF()->setText(QStringLiteral("second-pass2"));
        r->comfirmPasswordTF()->setText(QStringLiteral("second-pass2"));
        QTest::mouseClick(r->confirmBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return top() == login || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), login) << ProgressHUD::instance().text().toStdString();
        EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("carol"));
        EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("second-pass2"));
        // The service resets only with the code it checked: the request carried it.
        EXPECT_EQ(sim.Count("app:reset_pwd"), 1);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return listed >= 0 || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        EXPECT_EQ(listed, 0) << ProgressHUD::instance().text().toStdString();

        // A second account without an e-mail address: privacy offers the binding.
        cloudsim::Account dave;
        dave.user = "dave";
        dave.password = "dave-pass1";
        dave.userId = "u-dave";
        // The phone number is used again further down, where the reset code is requested for it.
        // The e-mail field is left unset, which is what makes the binding row appear.
        dave.phone = "13800138000";
        sim.AddAccount(dave);
        listed = -1;
        nav.present(login, false);
        QApplication::processEvents();
        login->userNameTF()->setText(QStringLiteral("dave"));
        login->userPwdTF()->setText(QStringLiteral("dave-pass1"));
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return listed >= 0; }, 15000));
        auto* privacy = new ProtectAccountViewController();
        nav.present(privacy);
        // infoArray holds the translated row texts while selectRow takes the key, so the same row
        // is named in two ways.
        const QString bindRow = GUI::GUI_TS("bind_email_address");
        ASSERT_TRUE(RunUntil([&] { return privacy->infoArray.contains(bindRow); }, 15000));
        auto* bind = qobject_cast<BindEmailViewController*>(privacy->selectRow("bind_email_address"));
        ASSERT_TRUE(bind);
        QApplication::processEvents();
        ASSERT_EQ(top(), bind);
        bind->emailTF()->setText(QStringLiteral("dave@example.com"));
        QTest::mouseClick(bind->getCodeBtn(), Qt::LeftButton);
        // This screen marks a pending code request with its own flag, so the flag is watched here
        // instead of the HUD.
        ASSERT_TRUE(RunUntil([&] { return !bind->isGetCoding; }, 15000));
        const std::string bindCode = sim.VerificationCode("dave@example.com");
        ASSERT_FALSE(bindCode.empty());
        bind->codeTF()->setText(QString::fromStdString(bindCode));
        QTest::mouseClick(bind->bindEmailBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return top() == privacy || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), privacy) << ProgressHUD::instance().text().toStdString();
        // The row must go from the screen that is already open; the section below repeats the
        // check on a newly made one.
        EXPECT_FALSE(privacy->infoArray.contains(bindRow));
        nav.dismiss(privacy);
        // Shown again: the service now knows the address.
        // Counted before the screen shows: its request may be answered at once.
        const int before = sim.Count("app:get_user_info");
        privacy = new ProtectAccountViewController();
        nav.present(privacy);
        // A higher count shows only that the request reached the simulator, not that the screen
        // has handled the answer.
        ASSERT_TRUE(RunUntil([&] { return sim.Count("app:get_user_info") > before; }, 15000));
        // The condition never holds, so this simply runs the loop for 300 ms to let the answer
        // arrive. Checked earlier, the missing row might only mean that the list had not been
        // filled yet.
        RunUntil([] { return false; }, 300);
        EXPECT_FALSE(privacy->infoArray.contains(bindRow));

        // Password change: the stored password follows, and the next automatic login works.
        auto* change = qobject_cast<ResetPasswordViewController*>(privacy->selectRow("resetPassword"));
        ASSERT_TRUE(change);
        QApplication::processEvents();
        change->oldPasswordTF()->setText(QStringLiteral("dave-pass1"));
        change->currentPasswordTF()->setText(QStringLiteral("dave-pass2"));
        change->confrimTF()->setText(QStringLiteral("dave-pass2"));
        QTest::mouseClick(change->updataBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return top() == privacy || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), privacy) << ProgressHUD::instance().text().toStdString();
        // The store is reset before reading, so the name and password are fetched afresh, much as
        // they would be at the next start. The name read here is also the key for the password
        // lookup.
        SettingsStore::resetStandard();
        const QString user = SettingsStore::standard().string(QStringLiteral("username"));
        EXPECT_EQ(user, QStringLiteral("dave"));
        const QString pwd = AccountCredentials::accountPassword(user);
        EXPECT_EQ(pwd, QStringLiteral("dave-pass2"));
        AutoLogin again;
        const int id = TESK_RegisterReceiver(&again);
        // The byte arrays made by toUtf8 are temporaries, so the pointers passed here are valid
        // only until the call returns.
        TESK_SysLoginGetDevList(id, user.toUtf8().constData(), pwd.toUtf8().constData(), 0);
        EXPECT_TRUE(RunUntil([&] { return again.result != 1; }, 15000));
        EXPECT_EQ(again.result, 0);
        TESK_UnRegisterReceiver(id);

        // A reset by phone: the code goes by SMS, the reset carries the checked code.
        nav.setRoot(new QWidget());
        nav.present(login, false);
        QApplication::processEvents();
        QTest::mouseClick(login->problemBtn(), Qt::LeftButton);
        help = qobject_cast<LoginProblemViewController*>(top());
        ASSERT_TRUE(help);
        help->selectRow("forget_psd");
        // The variables help and r are reused, so both must be fetched again from the top; their
        // old values point to the screens of the first reset.
        r = qobject_cast<ForgetPasswordViewController*>(top());
        ASSERT_TRUE(r);
        // The same field takes an e-mail address or a phone number, and the simulator files the
        // code under whichever was entered.
        r->emailTF()->setText(QStringLiteral("13800138000"));
        QTest::mouseClick(r->getCodeBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return !ProgressHUD::instance().isShown(); }, 15000));
        const std::string smsCode = sim.VerificationCode("13800138000");
        ASSERT_FALSE(smsCode.empty());
        r->codeTF()->setText(QString::fromStdString(smsCode));
        QTest::mouseClick(r->checkCodeBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return r->confirmBtn() || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_TRUE(r->confirmBtn()) << ProgressHUD::instance().text().toStdString();
        r->NewPasswordTF()->setText(QStringLiteral("dave-pass3"));
        r->comfirmPasswordTF()->setText(QStringLiteral("dave-pass3"));
        QTest::mouseClick(r->confirmBtn(), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return top() == login || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), login) << ProgressHUD::instance().text().toStdString();
        EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("dave"));
        // Cleared right before the click, so that only a notification from this login can end the
        // wait.
        listed = -1;
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_TRUE(RunUntil([&] { return listed >= 0 || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        EXPECT_EQ(listed, 0) << ProgressHUD::instance().text().toStdString();

        // The short password form (no screen of the application opens it; shown here over the
        // login help): user name, old and new password; the next login takes the new one.
        nav.setRoot(new QWidget());
        nav.present(login, false);
        QApplication::processEvents();
        QTest::mouseClick(login->problemBtn(), Qt::LeftButton);
        help = qobject_cast<LoginProblemViewController*>(top());
        ASSERT_TRUE(help);
        auto* modify = new ModifyViewController();
        nav.present(modify, false);
        QApplication::processEvents();
        ASSERT_EQ(top(), modify);
        modify->txUser()->setText(QStringLiteral("dave"));
        // dave-pass3 is the password set by the phone reset above. The new one goes into both of
        // the following fields.
        modify->txPass1()->setText(QStringLiteral("dave-pass3"));
        modify->txPass2()->setText(QStringLiteral("dave-pass4"));
        modify->txPass3()->setText(QStringLiteral("dave-pass4"));
        // The difference is checked because edits made earlier in the run may already be counted:
        // if the count stood at 1, it must now be 2. A second request from one click would fail as
        // well.
        const int modifies = sim.Count("app:edit_pwd");
        QTest::mouseClick(modify->confirmBtn(), Qt::LeftButton);
        // Success returns to the help screen, not to login, because the form was presented on top
        // of the help.
        ASSERT_TRUE(RunUntil([&] { return top() == help || ProgressHUD::instance().kind() == ProgressHUD::Error; }, 15000));
        ASSERT_EQ(top(), help) << ProgressHUD::instance().text().toStdString();
        EXPECT_EQ(sim.Count("app:edit_pwd"), modifies + 1);
        // The success is said in an alert, which the user closes.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
        AutoLogin changed;
        const int cid = TESK_RegisterReceiver(&changed);
        // Logging in through the SDK tests the password held by the service, without relying on
        // what the login fields contain.
        TESK_SysLoginGetDevList(cid, "dave", "dave-pass4", 0);
        EXPECT_TRUE(RunUntil([&] { return changed.result != 1; }, 15000));
        EXPECT_EQ(changed.result, 0);
        TESK_UnRegisterReceiver(cid);

        // The login screen has to leave the stack before it is deleted, or the stack would be left
        // holding a dangling pointer. Events already queued are run in between.
        nav.setRoot(new QWidget());
        QApplication::processEvents();
        delete login;  // kept alive past its dismissal: ours now
    }
    // The teardown starts once the block has destroyed the stack and the observer's owner. The
    // simulator goes last, when the function returns.
    ProgressHUD::destroyInstance();
    AppState::instance().reset();
    TESK_UnInit(0);
    // The environment is shared by the whole process, so assigning a default one keeps the
    // constant network check and the local host out of tests that run later.
    LoginEnvironment::shared() = LoginEnvironment();
    AppPaths::setBase(QString());
}
