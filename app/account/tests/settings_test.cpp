// Account privacy, password change, binding and the two single-screen registration forms on
// the recording double of the C API, in virtual time on the offscreen platform.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <climits>
#include <QAbstractButton>
#include "account/RegisterScreens.h"
#include "account/ForgetPasswordViewController.h"
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "account/AccountCredentials.h"
#include "account/AccountSettingsScreens.h"
#include "account/LoginProblemViewController.h"
#include "account/ModifyViewController.h"
#include "account/RegisterForms.h"
#include "account/UserInputCell.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UISwitch.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

using Args = std::vector<std::string>;
// Looks a key up in the table that SetUp loaded. Expected texts go through the same look-up as the
// screens, so a test pins which message is shown and not its English wording.
QString T(const char* key) { return GUI::GUI_TS(key); }

// The account requests recorded (text look-ups left out).
std::vector<std::string> SysCalls() {
    // The prefix test is rfind with position 0, which can match at index 0 only, so a name that
    // merely contains TESK_Sys further on is left out. An empty result is how the tests state that
    // a local check stopped the request.
    std::vector<std::string> out;
    for (const auto& c : capidouble::Calls())
        if (c.name.rfind("TESK_Sys", 0) == 0) out.push_back(c.name);
    return out;
}

// Writes both callbacks into one list, so a test can compare their order as well as their
// arguments. The registration test relies on this: the new name and password must arrive before
// the dismissal.
class Forwarder : public updateUserNameAndPasswordDelegate {
public:
    std::vector<std::string> calls;
    void updateUserName(const QString& u, const QString& p) override {
        calls.push_back("update " + u.toStdString() + " " + p.toStdString());
    }
    void dimissCurrenViewController() override { calls.push_back("dismissed"); }
};

// Keeps one entry for each success message. An empty list shows that the delegate was not told,
// and comparing with {0} proves one single call that carried way 0.
class BindWatcher : public successBindEmailDelegate {
public:
    std::vector<int> ways;
    void sendIsSuccessBindEmailMessageWithbindAccountWay(int way) override { ways.push_back(way); }
};

// Gives each test an empty settings directory, a clock that moves only by advance(), a fresh
// recording of the C API and a navigation stack with a blank root. Much of what the screens read
// is process-wide, so SetUp puts it in a known state and TearDown takes the fixture's own objects
// out of it again.
class AccountSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The base path must point into the temporary directory before the store is reset, so that
        // the next use of the standard store works on this test's own files.
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        capidouble::Reset();
        // T() and the screens need this table. The tests that store another language setting leave
        // the loaded table alone, so their row titles are still compared in one language.
        TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QStringLiteral("en"))).constData());
        AppState::instance().reset();
        // Kind 3 is one of the two kinds for which the privacy screen shows the password row and
        // asks for the user data. A test that needs another kind sets it before it builds the
        // screen.
        LoginShowControl::getInstance().setLoginType(3);
        nav.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        nav.setRoot(new QWidget());
    }
    void TearDown() override {
        // Changing the root comes first, so that whatever the screens still have queued is run
        // below while the timer host, the settings and the temporary directory are in place.
        nav.setRoot(new QWidget());
        QCoreApplication::processEvents();
        XMainLoop::RunPending();
        // Deferred deletes are asked for by name because processEvents does not deliver them by
        // itself when no event loop is running. Without this, screens released with deleteLater
        // would live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgressHUD::destroyInstance();
        // The host is a member of this fixture, so the global pointer has to be cleared before the
        // fixture is destroyed. The HUD goes first, while its timers still have a host.
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
        LoginShowControl::getInstance().setLoginType(0);
    }
    // Stores the name under the settings key and the password through AccountCredentials; the
    // screens take both from there for their requests. A test that skips this call runs as if
    // nobody were logged in, which the phone binding test uses on purpose.
    void StoreAccount(const QString& user, const QString& pwd) {
        SettingsStore::standard().setValue(QStringLiteral("username"), user);
        SettingsStore::standard().synchronize();
        AccountCredentials::setAccountPassword(user, pwd);
    }
    // Runs one round of answers. Scripted and delivered answers wait in the main loop until this
    // call, so a test can look at the state between a request and its answer. A request sent from
    // within an answer needs a second round.
    void Answer() {
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Pins the display time to the millisecond: for 2000 the message must still be there at 1999
    // and be gone at 2000. The clock really moves by ms, so a countdown running at the same time
    // moves too. Passing the HUD's own text as the expected one leaves just the kind and the
    // duration checked.
    void ExpectHudError(const QString& text, int ms) {
        ProgressHUD& hud = ProgressHUD::instance();
        EXPECT_EQ(hud.kind(), ProgressHUD::Error);
        EXPECT_EQ(hud.text(), text);
        timers.advance(ms - 1);
        EXPECT_TRUE(hud.isShown()) << text.toStdString();
        timers.advance(1);
        EXPECT_FALSE(hud.isShown()) << text.toStdString();
    }
    // Shows the screen and lets the queued events run, then hands back the same pointer with its
    // concrete type. Anything a screen reads while its view loads, such as bindAccountWay, has to
    // be set before this call.
    template <class S> S* Present(S* s) {
        nav.present(s);
        QCoreApplication::processEvents();
        return s;
    }

    QTemporaryDir dir;
    ManualTimerHost timers;
    // Declared last and therefore destroyed first, while the timer host and the temporary
    // directory still exist.
    NavigationStack nav;
};

// --- privacy ---

TEST_F(AccountSettingsTest, PrivacyRowsFollowTheLoginKindAndTheUserData) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("pw-1234a"));
    // These two kinds get the auto-login row alone and send no account request, although an
    // account is stored. Kinds 0 and 3, further down, get the password row and ask for the user
    // data.
    for (int kind : {1, 2}) {
        capidouble::Reset();
        LoginShowControl::getInstance().setLoginType(kind);
        auto* p = Present(new ProtectAccountViewController());
        EXPECT_EQ(p->infoArray, QStringList{T("AutoLogin")}) << kind;
        EXPECT_TRUE(SysCalls().empty()) << kind;
        nav.dismiss(p);
    }
    // The email row is expected when the address is absent, empty or unreadable, and also for the
    // one in the third case, which is well formed but counts as not bound. The phone row is
    // expected under zh_cn only, when the number is absent or has ten digits instead of eleven.
    // With both missing, email comes before phone.
    const struct {
        const char* lang;  // stored language setting
        const char* answer;
        QStringList extra;
    } cases[] = {
        {"english", R"({"data":{"email":"a@b.co","mobile_phone":"13800138000"}})", {}},
        {"english", R"({"data":{"mobile_phone":""}})", {T("bind_email_address")}},
        {"english", R"({"data":{"email":"u123@user.quorvi.cloud"}})", {T("bind_email_address")}},
        {"english", R"({"data":{"email":""}})", {T("bind_email_address")}},
        {"english", "not json", {T("bind_email_address")}},
        {"zh_cn", R"({"data":{"email":"a@b.co","mobile_phone":"1380013800"}})", {T("bind_phoneNumber")}},
        {"zh_cn", R"({"data":{"email":"a@b.co","mobile_phone":"13800138000"}})", {}},
        {"zh_cn", R"({"data":{}})", {T("bind_email_address"), T("bind_phoneNumber")}},
    };
    for (int kind : {0, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.lang) + " " + c.answer);
            capidouble::Reset();
            LoginShowControl::getInstance().setLoginType(kind);
            SettingsStore::standard().setValue(QStringLiteral("Language_String"), QLatin1String(c.lang));
            // The answer is scripted before the screen exists because the request goes out while
            // the screen is being presented; the check of its arguments right after Present
            // depends on that.
            capidouble::Script(5049, {.param1 = 0, .str = c.answer});
            auto* p = Present(new ProtectAccountViewController());
            // The first argument is the receiver handle written as a number. It is the same handle
            // to which the tests address their delivered answers, so a wrong one would send the
            // answer elsewhere.
            EXPECT_EQ(capidouble::Last("TESK_SysGetUserInfo").args, (Args{std::to_string(p->account()->receiver()), "alice", "pw-1234a"}));
            // Checked before the answer is run: the two fixed rows are there at once, and the
            // answer only adds rows behind them.
            EXPECT_EQ(p->infoArray, (QStringList{T("AutoLogin"), T("resetPassword")}));
            Answer();
            EXPECT_EQ(p->infoArray, (QStringList{T("AutoLogin"), T("resetPassword")} + c.extra));
            EXPECT_EQ(p->functionTV()->count(), p->infoArray.size());
            nav.dismiss(p);
        }
    }
    // A refused request leaves the two rows.
    capidouble::Script(5049, {.param1 = -1});
    auto* p = Present(new ProtectAccountViewController());
    Answer();
    EXPECT_EQ(p->infoArray, (QStringList{T("AutoLogin"), T("resetPassword")}));
}

TEST_F(AccountSettingsTest, PrivacySwitchStoresAutoAtOnceAndBindingRemovesItsRow) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("pw-1234a"));
    SettingsStore::standard().setValue(QStringLiteral("auto"), true);
    capidouble::Script(5049, {.param1 = 0, .str = R"({"data":{}})"});
    auto* p = Present(new ProtectAccountViewController());
    Answer();
    ASSERT_TRUE(p->autoLoginSwitch());
    EXPECT_TRUE(p->autoLoginSwitch()->isChecked());
    p->autoLoginSwitch()->setChecked(false);
    // Dropping the store object makes the next read come from what was saved. Without it the check
    // would pass on a value held only in memory.
    SettingsStore::resetStandard();
    EXPECT_FALSE(SettingsStore::standard().boolean(QStringLiteral("auto")));
    p->autoLoginSwitch()->setChecked(true);
    SettingsStore::resetStandard();
    EXPECT_TRUE(SettingsStore::standard().boolean(QStringLiteral("auto")));
    // Rows are chosen by their untranslated key. The result is the screen that the row opened, or
    // something that fails the cast, hence the assertion before it is used.
    auto* bind = qobject_cast<BindEmailViewController*>(p->selectRow("bind_email_address"));
    ASSERT_TRUE(bind);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.top(), bind);
    EXPECT_EQ(bind->bindAccountWay, 0);
    // Calls the delegate method directly, as the binding screen does after a success. Way 0 stands
    // for email, so the email row goes and the two fixed rows stay.
    p->sendIsSuccessBindEmailMessageWithbindAccountWay(0);
    EXPECT_EQ(p->infoArray, (QStringList{T("AutoLogin"), T("resetPassword")}));
    // The shell opens the screen by class name.
    ProtectAccountViewController::install();
    // The test owns the screen made here, since it is not presented on the stack, and so deletes
    // it itself.
    QWidget* made = ScreenRegistry::make(ScreenId::ProtectAccountViewController);
    EXPECT_TRUE(qobject_cast<ProtectAccountViewController*>(made));
    delete made;
}

// --- password change ---

TEST_F(AccountSettingsTest, PasswordChangeChecksAndStoresTheNewPassword) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("oldpass11"));
    AppState::instance().curUserName = QStringLiteral("alice");
    auto* r = Present(new ResetPasswordViewController());
    EXPECT_EQ(r->oldPasswordTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(r->currentPasswordTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(r->confrimTF()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(r->cell(0)->toggleBtn()->isHidden());
    // The toggles of the two new-password rows work as one: a click on the first uncovers both
    // fields and also marks the second as selected, and a click on the second covers both again.
    // The old password stays masked throughout and has no visible toggle.
    Click(r->cell(1)->toggleBtn());
    EXPECT_EQ(r->currentPasswordTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(r->confrimTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(r->oldPasswordTF()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(r->cell(2)->toggleSelected());
    Click(r->cell(2)->toggleBtn());
    EXPECT_EQ(r->currentPasswordTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(r->confrimTF()->echoMode(), QLineEdit::Password);

    // Each row isolates one check. Two empty new passwords are equal, so they get past the
    // comparison and are caught as empty; eight digits match their confirmation and are caught by
    // the password rule, which the mix of letters and digits in newpass22 satisfies.
    const struct {
        const char* oldPwd;
        const char* pwd;
        const char* confirm;
        const char* error;
    } refused[] = {
        {"oldpass11", "newpass11", "newpass12", "Password_not_same"},
        {"oldpass11", "", "", "Password_empty"},
        {"", "newpass11", "newpass11", "Password_empty"},
        {"oldpass11", "12345678", "12345678", "edit_pwd_error5"},
        {"old", "12345678", "12345678", "edit_pwd_error5"},  // also when the old one fails the rule
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        capidouble::Reset();
        r->oldPasswordTF()->setText(QLatin1String(c.oldPwd));
        r->currentPasswordTF()->setText(QLatin1String(c.pwd));
        r->confrimTF()->setText(QLatin1String(c.confirm));
        Click(r->updataBtn());
        EXPECT_TRUE(SysCalls().empty());
        // A local refusal stays for 2000 ms, while the service's refusal further down is shown for
        // 1000 ms.
        ExpectHudError(T(c.error), 2000);
    }
    r->oldPasswordTF()->setText(QStringLiteral("oldpass11"));
    r->currentPasswordTF()->setText(QStringLiteral("newpass22"));
    r->confrimTF()->setText(QStringLiteral("newpass22"));
    capidouble::Script(5013, {.param1 = -1});
    Click(r->updataBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysEditPwd").args, (Args{std::to_string(r->account()->receiver()), "alice", "oldpass11", "newpass22"}));
    Answer();
    EXPECT_EQ(nav.top(), r);
    ExpectHudError(ProgressHUD::instance().text(), 1000);
    // A refusal must leave the stored password alone; otherwise later requests would be sent with
    // one that the service did not accept.
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QStringLiteral("oldpass11"));
    capidouble::Script(5013, {.param1 = 0});
    // The fields are not filled in again: after a refusal the form keeps its input, and a second
    // click sends the same change.
    Click(r->updataBtn());
    Answer();
    EXPECT_NE(nav.top(), r);
    EXPECT_EQ(ProgressHUD::instance().text(), T("Modify_pwd_success"));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QStringLiteral("newpass22"));
}

// --- binding ---

TEST_F(AccountSettingsTest, BindingCountdownAndRequests) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("pw-1234a"));
    BindWatcher watcher;
    auto* b = new BindEmailViewController();
    b->bindAccountWay = 0;
    b->delegate = &watcher;
    Present(b);
    EXPECT_EQ(b->emailTF()->placeholderText(), T("Please_enter_your_email_address"));
    // The address is tested first, even during a countdown.
    b->emailTF()->setText(QStringLiteral("a@b.c"));
    Click(b->getCodeBtn());
    EXPECT_TRUE(SysCalls().empty());
    ExpectHudError(T("error_email_formatter"), 1000);
    b->emailTF()->setText(QStringLiteral("alice@example.com"));
    Click(b->getCodeBtn());
    // The countdown shows 119 at the click itself, not a second later, so after 1000 ms it reads
    // 118. A click in between must not send a second request, hence the count of 1 below.
    EXPECT_EQ(b->getCodeBtn()->text(), QStringLiteral("119"));
    EXPECT_EQ(capidouble::Last("TESK_SysSendBindingEmailCode").args,
              (Args{std::to_string(b->account()->receiver()), "alice@example.com", "alice", "pw-1234a"}));
    Click(b->getCodeBtn());
    EXPECT_EQ(capidouble::Count("TESK_SysSendBindingEmailCode"), 1);
    timers.advance(1000);
    EXPECT_EQ(b->getCodeBtn()->text(), QStringLiteral("118"));
    // Any answer ends the countdown; a new tap sends at once.
    capidouble::Deliver(b->account()->receiver(), 5054, 0, {.param1 = -1});
    Answer();
    EXPECT_FALSE(b->isGetCoding);
    EXPECT_EQ(b->getCodeBtn()->text(), T("get_captcha"));
    ExpectHudError(ProgressHUD::instance().text(), 1000);
    Click(b->getCodeBtn());
    EXPECT_EQ(capidouble::Count("TESK_SysSendBindingEmailCode"), 2);
    capidouble::Deliver(b->account()->receiver(), 5054, 0, {.param1 = 0});
    Answer();
    EXPECT_EQ(ProgressHUD::instance().text(), T("get_code_success"));
    // Without an answer the countdown runs out after 119 s.
    Click(b->getCodeBtn());
    // From 119 at the click, 118 seconds bring the text to 1 and one more ends it. The final text
    // is ReGetRegCode, unlike the get_captcha that an answer leaves, so the two endings can be
    // told apart.
    timers.advance(118000);
    EXPECT_EQ(b->getCodeBtn()->text(), QStringLiteral("1"));
    timers.advance(1000);
    EXPECT_EQ(b->getCodeBtn()->text(), T("ReGetRegCode"));
    EXPECT_FALSE(b->isGetCoding);
    // Binding: an empty code first, then the address.
    capidouble::Reset();
    // Both fields are wrong here, the address malformed and the code empty. The complaint about
    // the code therefore proves which check runs first; filling in the code then brings up the
    // address error.
    b->emailTF()->setText(QStringLiteral("bad"));
    Click(b->bindEmailBtn());
    ExpectHudError(T("forget_code_null"), 1000);
    b->codeTF()->setText(QStringLiteral("321"));
    Click(b->bindEmailBtn());
    ExpectHudError(T("error_email_formatter"), 1000);
    EXPECT_TRUE(SysCalls().empty());
    b->emailTF()->setText(QStringLiteral("alice@example.com"));
    capidouble::Script(5055, {.param1 = -1});
    Click(b->bindEmailBtn());
    // Checked before Answer(), while the request is still waiting: this mask belongs to the
    // pending state.
    EXPECT_EQ(ProgressHUD::instance().maskType(), ProgressHUD::MaskBlack);
    EXPECT_EQ(capidouble::Last("TESK_SysBindingEmail").args,
              (Args{std::to_string(b->account()->receiver()), "alice", "pw-1234a", "alice@example.com", "321"}));
    Answer();
    EXPECT_EQ(nav.top(), b);
    EXPECT_TRUE(watcher.ways.empty());
    capidouble::Script(5055, {.param1 = 0});
    Click(b->bindEmailBtn());
    Answer();
    EXPECT_NE(nav.top(), b);
    EXPECT_EQ(watcher.ways, std::vector<int>{0});
}

TEST_F(AccountSettingsTest, PhoneBindingAndMissingCredentials) {
    BindWatcher watcher;
    auto* b = new BindEmailViewController();
    b->bindAccountWay = 1;
    b->delegate = &watcher;
    Present(b);
    b->emailTF()->setText(QStringLiteral("13800138000"));
    Click(b->getCodeBtn());
    Click(b->bindEmailBtn());
    EXPECT_TRUE(SysCalls().empty());  // nobody logged in: nothing sent
    EXPECT_EQ(ProgressHUD::instance().text(), T("Please_login_first"));
    EXPECT_FALSE(b->isGetCoding);
    nav.dismiss(b);
    StoreAccount(QStringLiteral("bob"), QStringLiteral("pw-9999b"));
    // This screen is shown with the way still unset and gets it too late, so it is dismissed
    // without any check. The next one sets the way first and then shows the phone placeholder.
    b = Present(new BindEmailViewController());
    b->bindAccountWay = 1;  // read when the view loads: set before
    nav.dismiss(b);
    b = new BindEmailViewController();
    b->bindAccountWay = 1;
    b->delegate = &watcher;
    Present(b);
    EXPECT_EQ(b->emailTF()->placeholderText(), T("enter_phoneNum"));
    b->emailTF()->setText(QStringLiteral("1380013800"));
    Click(b->getCodeBtn());
    ExpectHudError(T("EE_ACCOUNT_PHONE_FORMAT_NOT_CORRECT"), 1000);
    b->emailTF()->setText(QStringLiteral("13800138000"));
    Click(b->getCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysSendBindingPhoneCode").args,
              (Args{std::to_string(b->account()->receiver()), "13800138000", "bob", "pw-9999b"}));
    // The scripted answer is a success, which would normally tell the delegate. It stays queued
    // while the back button is clicked, and is run only afterwards, so an empty list shows that
    // leaving the screen cut the delegate off.
    capidouble::Script(5051, {.param1 = 0});
    Click(b->bindEmailBtn());  // an empty code goes: the service decides
    EXPECT_EQ(capidouble::Last("TESK_SysBindingPhone").args,
              (Args{std::to_string(b->account()->receiver()), "bob", "pw-9999b", "13800138000", ""}));
    // The back button never tells the delegate, even when the answer comes after it.
    Click(b->leftBtn());
    Answer();
    EXPECT_TRUE(watcher.ways.empty());
}

// --- registration forms ---

TEST_F(AccountSettingsTest, NewRegisterFormNameCheckThenCodeThenRegister) {
    auto* f = Present(new NewRegisterViewController());
    Forwarder fw;
    // One recorder serves as both delegates, so their calls land in a single list in the order
    // they were made.
    f->updateDelegate = &fw;
    f->delegate = &fw;
    EXPECT_EQ(f->passwordTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->confirmPasswordTF()->echoMode(), QLineEdit::Password);
    Click(f->pwdToggleBtn());
    EXPECT_EQ(f->passwordTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f->confirmPasswordTF()->echoMode(), QLineEdit::Normal);
    // Name length in bytes: five CJK characters (15 bytes) pass, six (18) do not.
    f->userNameTF()->setText(QStringLiteral("张三李四王"));
    f->checkEmailForrmat(f->userNameTF());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    f->userNameTF()->setText(QStringLiteral("张三李四王五"));
    f->checkEmailForrmat(f->userNameTF());
    ExpectHudError(T("illegal_username"), 3000);
    f->emailTF()->setText(QStringLiteral("x@example.com"));
    // This button starts a chain: the local name check, then the name request answered by 5046,
    // then the email code request answered by 5041. The steps below stop it at each link in turn,
    // and the countdown starts only when the last one succeeds.
    Click(f->getCodeBtn());
    EXPECT_TRUE(SysCalls().empty());
    ExpectHudError(T("illegal_username"), 3000);
    f->userNameTF()->setText(QStringLiteral("张三李四王"));
    // A refused name check stops before any code is sent.
    capidouble::Script(5046, {.param1 = -1});
    Click(f->getCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysCheckUserName").args, (Args{std::to_string(f->account()->receiver()), "张三李四王"}));
    Answer();
    EXPECT_EQ(capidouble::Count("TESK_SysSendEmailCode"), 0);
    EXPECT_FALSE(f->recivingCode);
    ProgressHUD::instance().dismiss();
    // A code request error leaves the button usable.
    capidouble::Script(5046, {.param1 = 0});
    capidouble::Script(5041, {.param1 = -1});
    Click(f->getCodeBtn());
    // Two rounds are needed: the first runs the answer to the name check, which sends the code
    // request, and the second runs the answer to that.
    Answer();
    Answer();
    EXPECT_EQ(capidouble::Last("TESK_SysSendEmailCode").arg(1), "x@example.com");
    EXPECT_FALSE(f->recivingCode);
    EXPECT_EQ(f->getCodeBtn()->text(), T("get_captcha"));
    ProgressHUD::instance().dismiss();
    capidouble::Script(5046, {.param1 = 0});
    capidouble::Script(5041, {.param1 = 0});
    Click(f->getCodeBtn());
    Answer();
    Answer();
    EXPECT_TRUE(f->recivingCode);
    // The first tick shows 120s, so this countdown lasts 120 ticks: 1000 ms here and 119000 ms
    // below bring back the normal text.
    timers.advance(1000);
    EXPECT_EQ(f->getCodeBtn()->text(), QStringLiteral("120s"));
    // Compared with a count taken just before, since the earlier clicks have already recorded name
    // checks.
    const int checks = capidouble::Count("TESK_SysCheckUserName");
    Click(f->getCodeBtn());  // during the countdown: nothing
    EXPECT_EQ(capidouble::Count("TESK_SysCheckUserName"), checks);
    timers.advance(119000);
    EXPECT_EQ(f->getCodeBtn()->text(), T("get_captcha"));
    // Registering.
    f->passwordTF()->setText(QStringLiteral("abcdefg1"));
    f->confirmPasswordTF()->setText(QStringLiteral("abcdefg1"));
    Click(f->confirmRegisteBtn());
    ExpectHudError(T("fill_Info"), 3000);  // no code
    f->codeTF()->setText(QStringLiteral("42"));
    capidouble::Script(5042, {.param1 = 0});
    Click(f->confirmRegisteBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysRegisterByEmail").args,
              (Args{std::to_string(f->account()->receiver()), "张三李四王", "abcdefg1", "x@example.com", "42"}));
    Answer();
    // The new name and password are handed over before the form reports that it is gone, and each
    // call is made once.
    EXPECT_EQ(fw.calls, (std::vector<std::string>{"update 张三李四王 abcdefg1", "dismissed"}));
    EXPECT_NE(nav.top(), f);
}

TEST_F(AccountSettingsTest, OldRegisterFormChecksAndAnswers) {
    auto* f = Present(new RegisterViewController());
    EXPECT_EQ(f->txPass1()->echoMode(), QLineEdit::Password);
    // The rows follow the order of the checks: user name, address, equal passwords, then empty
    // ones. The last part of the address may have two to six letters at least as far as the rows
    // show: one and seven are refused, two and six pass. Only the last row is sent, which leaves
    // the form waiting for the answers delivered after the loop.
    const struct {
        const char* user;
        const char* mail;
        const char* p1;
        const char* p2;
        const char* message;  // null: sent
    } cases[] = {
        {"", "a@b.co", "x", "x", "Info_Error1"},
        {"a b", "a@b.co", "x", "x", "Info_Error2"},
        {"ab", "a@b.c", "x", "x", "Invalid_Email"},
        {"ab", "a@b.abcdefg", "x", "x", "Invalid_Email"},
        {"ab", "a@b.co", "x", "y", "Password_not_same"},
        {"ab", "a@b.co", "", "", "Password_empty"},
        {"ab", "a@b.abcdef", "x", "x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + std::string(" ") + c.mail);
        capidouble::Reset();
        f->txUser()->setText(QString::fromUtf8(c.user));
        f->txEmail()->setText(QLatin1String(c.mail));
        f->txPass1()->setText(QLatin1String(c.p1));
        f->txPass2()->setText(QLatin1String(c.p2));
        Click(f->confirmBtn());
        if (c.message) {
            EXPECT_TRUE(SysCalls().empty());
            ASSERT_TRUE(f->lastAlert());
            EXPECT_EQ(f->lastAlert()->text(), T(c.message));
            // Closes this row's alert and lets the events run below, so that it is out of the way
            // before the next row is tried.
            f->lastAlert()->close();
        } else {
            EXPECT_EQ(capidouble::Last("TESK_SysRegisterUser").args, (Args{std::to_string(f->account()->receiver()), "ab", "x", "a@b.abcdef"}));
        }
        QCoreApplication::processEvents();
    }
    // One code has a text of its own, for a user name that is taken; -1 gets the general failure
    // text. Both leave the form open, which is why the same form can still receive the 0 that
    // closes it.
    capidouble::Deliver(f->account()->receiver(), 5001, 0, {.param1 = -214206});
    Answer();
    ASSERT_TRUE(f->lastAlert());
    EXPECT_EQ(f->lastAlert()->text(), T("User_Exsit"));
    EXPECT_EQ(f->lastAlert()->windowTitle(), T("Register_Failed"));
    f->lastAlert()->close();
    capidouble::Deliver(f->account()->receiver(), 5001, 0, {.param1 = -1});
    Answer();
    EXPECT_EQ(f->lastAlert()->text(), T("Register_failed_check"));
    f->lastAlert()->close();
    capidouble::Deliver(f->account()->receiver(), 5001, 0, {.param1 = 0});
    Answer();
    EXPECT_NE(nav.top(), f);
}

TEST_F(AccountSettingsTest, ScreenPictures) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("pw-1234a"));
    // The stack is really shown for the pictures, which compare the whole stack and not a single
    // screen.
    nav.show();
    capidouble::Script(5049, {.param1 = 0, .str = R"({"data":{}})"});
    auto* p = Present(new ProtectAccountViewController());
    Answer();
    EXPECT_EQ(p->functionTV()->count(), 3);
    // XS_ACCOUNT_REFERENCES must be defined by the build as a string literal, because it is joined
    // to the file name by literal concatenation.
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/privacy.png")));
    auto* r = Present(new ResetPasswordViewController());
    r->oldPasswordTF()->setText(QStringLiteral("secret"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/password_change.png")));
}


// The short password form: its checks in order (each shown as an error, nothing sent), the
// request as typed (no password rule), and the answer.
TEST_F(AccountSettingsTest, ModifyFormChecksSendsAndAnswers) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("old-pw"));
    auto* f = Present(new ModifyViewController());
    EXPECT_EQ(f->txPass1()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->txPass2()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->txPass3()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->txUser()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f->label(3)->text(), T("New_Password"));
    // The fourth row gives a new password without a confirmation and expects the empty error, so
    // emptiness is tested before equality; only two filled, different entries reach the mismatch
    // error.
    const struct {
        const char *user, *old, *pwd, *confirm, *error;
    } refused[] = {
        {"", "a", "b", "b", "UserNameEmpty"},
        {"alice", "", "b", "b", "Password_empty"},
        {"alice", "a", "", "", "Password_empty"},
        {"alice", "a", "b", "", "Password_empty"},
        {"alice", "a", "b", "c", "Confirm_New_Password_Error"},
    };
    for (const auto& c : refused) {
        f->txUser()->setText(QString::fromUtf8(c.user));
        f->txPass1()->setText(QString::fromUtf8(c.old));
        f->txPass2()->setText(QString::fromUtf8(c.pwd));
        f->txPass3()->setText(QString::fromUtf8(c.confirm));
        Click(f->confirmBtn());
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.error;
        EXPECT_EQ(ProgressHUD::instance().text(), T(c.error));
        // The calls are not reset between rows, so the count covers the earlier rows as well: a
        // single request sent by any of them would fail here.
        EXPECT_EQ(capidouble::Count("TESK_SysModifyPwd"), 0) << c.error;
        ProgressHUD::instance().dismiss();
    }
    // Eight digits only: the account rule is not this form's business.
    f->txUser()->setText(QStringLiteral("alice"));
    f->txPass1()->setText(QStringLiteral("old-pw"));
    f->txPass2()->setText(QStringLiteral("12345678"));
    f->txPass3()->setText(QStringLiteral("12345678"));
    Click(f->confirmBtn());
    EXPECT_EQ(ProgressHUD::instance().text(), T("Password_changing"));
    EXPECT_EQ(capidouble::Last("TESK_SysModifyPwd").args,
              (Args{std::to_string(f->account()->receiver()), "alice", "old-pw", "12345678"}));
    // Refused: the code's text; the form stays.
    capidouble::Deliver(f->account()->receiver(), 5003, 0, {.param1 = -213630});
    Answer();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(nav.top(), f);
    // Another answer id changes nothing.
    capidouble::Deliver(f->account()->receiver(), 5013, 0, {.param1 = 0});
    Answer();
    EXPECT_EQ(nav.top(), f);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GetErrorStr(-213630));  // the shell's code table
    Click(f->confirmBtn());
    capidouble::Deliver(f->account()->receiver(), 5003, 0, {.param1 = 0});
    Answer();
    // Success is said in an alert with one key, and the form closes.
    QMessageBox* said = nullptr;
    // The alert is looked for among the application's top-level windows, by its text and by being
    // visible, so that a closed or unrelated box is not taken for it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == T("Modify_pwd_success"))
            said = box;
    ASSERT_TRUE(said);
    EXPECT_EQ(said->buttons().size(), 1);
    said->close();
    EXPECT_NE(nav.top(), f);
    // The stored account follows its new password.
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QStringLiteral("12345678"));
}

// The login help lists registration and the reset of a forgotten password, nothing else: the
// short password form is not one of its rows, and a tap on its key opens nothing.
TEST_F(AccountSettingsTest, LoginHelpListsItsTwoRowsAndTheShortFormCancelCloses) {
    nav.show();
    auto* help = Present(new LoginProblemViewController());
    ASSERT_EQ(help->solveProblemTV()->count(), 2);
    EXPECT_EQ(help->solveProblemTV()->item(0)->data(Qt::UserRole).toString(), "Register_User");
    EXPECT_EQ(help->solveProblemTV()->item(1)->data(Qt::UserRole).toString(), "forget_psd");
    // The key is passed straight to selectRow because there is no such row to tap. A key that is
    // not listed must leave the help screen on top.
    help->selectRow("Modify_pwd");
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.top(), help);
    auto* f = Present(new ModifyViewController());
    f->txUser()->setText(QStringLiteral("alice"));
    f->txPass1()->setText(QStringLiteral("secret"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/password_modify.png")));
    Click(f->cancelBtn());
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.top(), help);
    EXPECT_EQ(capidouble::Count("TESK_SysModifyPwd"), 0);
}

// Every account form follows the window in any order of sizes: back at a size it had, each
// field, key and word is where it was (the forgotten-password form kept the width a field had
// at 320 after the window grew again), and on a desktop's window the form is a column no wider
// than a form gets, centred under the bar (its key was carried off to the far edge).
TEST_F(AccountSettingsTest, EveryFormFollowsTheWindowInAnyOrder) {
    StoreAccount(QStringLiteral("alice"), QStringLiteral("pw-1234a"));
    nav.show();
    const struct {
        const char* name;
        // Builds a new screen at each call. The lambdas return different classes, and
        // std::function turns each result into the common AccountScreen pointer.
        std::function<AccountScreen*()> make;
    } forms[] = {
        {"forgotten password", [] { return new ForgetPasswordViewController(); }},
        {"forgotten password, second step", [] { return new ForgetPasswordViewController(); }},
        {"registration, code", [] { return new RegisterGetCodeViewController(); }},
        {"registration, code typed", [] { return new RegisterInputCodeViewController(); }},
        {"registration, account", [] { return new ZQRegisterViewController(); }},
        {"registration form", [] { return new NewRegisterViewController(); }},
        {"password change", [] { return new ResetPasswordViewController(); }},
        {"binding", [] { return new BindEmailViewController(); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        nav.resize(375, 667);
        AccountScreen* screen = Present(form.make());
        // Both forgotten-password entries build the same class. The word "second" in the name is
        // what moves one of them to its next step, so renaming that entry would silently test the
        // first step twice.
        if (auto* f = qobject_cast<ForgetPasswordViewController*>(screen); f && std::string(form.name).find("second") != std::string::npos)
            f->gotoNext();
        QCoreApplication::processEvents();
        // Maps each visible field, button and label to its rectangle in the stack's coordinates,
        // so that a shift of a containing widget shows up too. What sits in the navigation bar,
        // directly or one level deeper, is left out. The grandparent test needs the screen itself
        // to have a parent, so this may run only after Present.
        auto parts = [&] {
            std::map<QWidget*, QRect> out;
            for (QWidget* w : screen->findChildren<QWidget*>())
                if (w->isVisible() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) &&
                    !w->parentWidget()->inherits("MyNavigationBar") && !w->parentWidget()->parentWidget()->inherits("MyNavigationBar"))
                    out[w] = QRect(w->mapTo(&nav, QPoint(0, 0)), w->size());
            return out;
        };
        std::map<int, std::map<QWidget*, QRect>> seen;
        // 375 comes back after the smaller size and 320 after the desktop size, so each is reached
        // both from below and from above or from the start. Layout code that only ever shrinks or
        // only ever grows a field fails on one of them.
        for (QSize size : {QSize(375, 667), QSize(320, 568), QSize(375, 667), QSize(1280, 800), QSize(320, 568)}) {
            nav.resize(size);
            QCoreApplication::processEvents();
            const auto now = parts();
            // emplace keeps the first picture taken at a width and reports fresh as false on a
            // return, so every later visit is compared with the first. A widget visible on only
            // one of the two visits is skipped.
            auto [it, fresh] = seen.emplace(size.width(), now);
            if (!fresh)
                for (const auto& [w, r] : it->second)
                    if (now.count(w)) EXPECT_EQ(now.at(w), r) << w->objectName().toStdString() << " at " << size.width();
            if (size.width() != 1280) continue;
            int left = INT_MAX, right = INT_MIN;
            for (const auto& [w, r] : now)
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    left = std::min(left, r.left());
                    right = std::max(right, r.right());
                }
            // QRect::right() is the last pixel inside, one less than left plus width, hence the +
            // 1 for the real width. Labels are not part of this extent, just fields and buttons.
            EXPECT_LE(right - left + 1, Points::pt(AccountScreen::kFormWidth));
            // For a centred column left and right + 1 add up to the window's width: one of 400
            // pixels runs from 440 to 839, and 440 + 839 + 1 is 1280. The allowed 4 in the sum is
            // a shift of 2 pixels.
            EXPECT_LE(std::abs(left + right + 1 - 1280), 4) << left << ".." << right;
        }
        nav.resize(375, 667);
        nav.dismiss(screen);
        QCoreApplication::processEvents();
    }
}

} // namespace
