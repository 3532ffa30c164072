// Registration, the login help screen and the password reset on the recording double of the
// C API, in virtual time on the offscreen platform.
#include <gtest/gtest.h>
#include "testing/ScreenChecks.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "account/AccountRules.h"
#include "account/ForgetPasswordViewController.h"
#include "account/LoginEnvironment.h"
#include "account/LoginProblemViewController.h"
#include "account/RegisterScreens.h"
#include "account/UserInputCell.h"
#include "account/UserLoginViewController.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

using Args = std::vector<std::string>;

// Looks up an expected text by its key, so the checks name a key instead of repeating the wording
// of the English table that SetUp loads.
QString T(const char* key) { return GUI::GUI_TS(key); }

// Each test starts with an empty root and the login screen presented above it. Requests go to the
// recording double, whose answers arrive when Answer() runs the main loop, and time moves only
// through timers.advance(), so a two-minute countdown takes no real time.
class RegisterTest : public ::testing::Test {
protected:
    // The order matters: the base directory is set before the settings are reset, and the manual
    // timer host before a screen exists, so a timer a screen starts belongs to the test's clock.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        capidouble::Reset();
        TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QStringLiteral("en"))).constData());
        AppState::instance().reset();
        // The shared environment outlives a test, so a fresh value is assigned over whatever the
        // previous test left in it.
        LoginEnvironment::shared() = LoginEnvironment();
        nav.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        nav.setRoot(new QWidget());
        login = new UserLoginViewController();
        nav.present(login, false);
        // The tests use the login screen's fields and buttons directly, so its view has to exist
        // before the first of them runs.
        login->loadViewIfNeeded();
        QCoreApplication::processEvents();
    }
    // Takes things down from the top: screens first, then queued work and deferred deletions, then
    // the HUD, and only then the timer host and settings they may still use.
    void TearDown() override {
        nav.setRoot(new QWidget());
        QCoreApplication::processEvents();
        // The QPointer is null if replacing the root already destroyed the login screen. It is
        // deleted here only when it is still alive and no parent owns it, which avoids both a leak
        // and a double delete.
        if (login && !login->parent()) delete login.data();
        XMainLoop::RunPending();
        // Called outside a running event loop, processEvents() leaves deleteLater() requests
        // pending, so they are delivered explicitly here while the timer host is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgressHUD::destroyInstance();
        // The host is a member of this fixture; leaving it registered would keep a pointer to a
        // destroyed object after the test.
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    // Gives null when the top screen is of another type, so asserting the result also checks which
    // screen was opened.
    template <class T> T* Top() { return qobject_cast<T*>(nav.top()); }
    // Delivers scripted or hand-delivered answers from the main loop, then lets Qt handle the
    // events they caused. Until this is called, a request stays unanswered and its screen keeps
    // waiting.
    void Answer() {
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
    }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Checks both ends of the display time: for 2000 ms the message must still be there at 1999
    // and gone at 2000. Call it before any time has passed since the message appeared. It moves
    // the shared clock by the full time, so a running countdown moves on as well.
    void ExpectHudError(const QString& text, int ms) {
        ProgressHUD& hud = ProgressHUD::instance();
        EXPECT_EQ(hud.kind(), ProgressHUD::Error);
        EXPECT_EQ(hud.text(), text);
        timers.advance(ms - 1);
        EXPECT_TRUE(hud.isShown()) << text.toStdString();
        timers.advance(1);
        EXPECT_FALSE(hud.isShown()) << text.toStdString();
    }
    // Login -> help -> step 1.
    RegisterGetCodeViewController* OpenStep1() {
        Click(login->problemBtn());
        auto* help = Top<LoginProblemViewController>();
        EXPECT_TRUE(help);
        // ASSERT_TRUE returns without a value and cannot be used in a function that returns a
        // pointer. A failure is therefore recorded with EXPECT_TRUE and null is passed on for the
        // caller to assert.
        if (!help) return nullptr;
        help->selectRow("Register_User");
        return Top<RegisterGetCodeViewController>();
    }
    // Takes the same way through the help screen as OpenStep1 but picks the other row, so the help
    // screen lies between the login screen and the reset screen.
    ForgetPasswordViewController* OpenReset() {
        Click(login->problemBtn());
        auto* help = Top<LoginProblemViewController>();
        EXPECT_TRUE(help);
        if (!help) return nullptr;
        help->selectRow("forget_psd");
        return Top<ForgetPasswordViewController>();
    }
    // Opens step 3 directly, without the two steps before it. Account and code are set before the
    // screen is presented, so they are there when it builds its view; a null account or code
    // stands for a step that was skipped. The login screen is named as the presenter so that a
    // success has somewhere to return to.
    ZQRegisterViewController* Step3(const QString& account, const QString& code) {
        auto* s = new ZQRegisterViewController();
        s->phoneOrEmail = account;
        s->registerCode = code;
        s->setPresentingViewController(login);
        nav.present(s);
        return s;
    }

    // Members are destroyed in reverse order: the stack with its screens goes before the timer
    // host, and the temporary directory goes last.
    QTemporaryDir dir;
    ManualTimerHost timers;
    NavigationStack nav;
    // Becomes null by itself when the stack deletes the screen, which TearDown relies on.
    QPointer<UserLoginViewController> login;
};

// --- input rules ---

TEST(AccountRulesTest, PasswordNeedsALetterAndADigitAnd8To32Units) {
    // Each refused entry lacks a letter or a digit, is too short, or, like the last one, has both
    // and enough characters but contains a line break. A slash is allowed, but counts as neither
    // letter nor digit.
    const struct {
        const char* pwd;
        bool ok;
    } cases[] = {
        // Letters only, "D" among them: no digit (the shared pattern's digit class took "D" and "/").
        {"abcdefgh", false}, {"12345678", false}, {"ABCDEFGH", false}, {"1///////", false},
        {"ABCEFGHI", false}, {"abcdefg1", true},  {"1234567A", true},
        {"////////", false}, {"abc/1234", true},  {"a1", false},
        {"abcdefg\n1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountRules::isValidPassword(QString::fromUtf8(c.pwd)), c.ok) << c.pwd;
    // One letter and 31 digits make 32 units, the longest password accepted; one digit more makes
    // 33 and is refused.
    EXPECT_TRUE(AccountRules::isValidPassword(QStringLiteral("a") + QString(31, QLatin1Char('1'))));
    EXPECT_FALSE(AccountRules::isValidPassword(QStringLiteral("a") + QString(32, QLatin1Char('1'))));
    // Non-ASCII characters count by UTF-16 units and are allowed beside a letter and a digit.
    EXPECT_TRUE(AccountRules::isValidPassword(QStringLiteral("密码密码密码a1")));
}

TEST(AccountRulesTest, EmailPhoneAndUserName) {
    // The part after the last dot must consist of letters: one is too few, two are enough, 64 are
    // too many, and "c0m" fails for its digit. Earlier labels may contain a hyphen, and the name
    // before the @ a dot or a plus.
    const struct {
        const char* text;
        bool ok;
    } mails[] = {{"a@b.c", false},  {"a@b.co", true},    {"a@b.abcd", true},   {"a@b.abcde", true},
                 {"a@b.abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", false},
                 {"user@shop.online", true}, {"a@b.c.abcde", true}, {"x.y+z@sub.b-c.info", true},
                 {"a@b", false},    {"@b.com", false},   {"a b@c.com", false}, {"a@b.c0m", false}};
    for (const auto& c : mails) EXPECT_EQ(AccountRules::isValidEmail(QLatin1String(c.text)), c.ok) << c.text;
    // The length alone decides; the characters are the server's to judge.
    for (const char* phone : {"13800138000", "abcdefghijk", "1380013800a"})
        EXPECT_TRUE(AccountRules::isPhoneNumber(QLatin1String(phone))) << phone;
    // Eleven characters that take 33 bytes in UTF-8: the length is counted in characters, not
    // bytes.
    EXPECT_TRUE(AccountRules::isPhoneNumber(QStringLiteral("一二三四五六七八九十百")));
    for (const char* bad : {"", "1380013800", "138001380001"})
        EXPECT_FALSE(AccountRules::isPhoneNumber(QLatin1String(bad))) << bad;
    // Letters, digits, underscores and Chinese characters pass. Three characters are too few,
    // sixteen too many, and a hyphen is refused.
    EXPECT_TRUE(AccountRules::isValidUserName(QStringLiteral("user_1")));
    EXPECT_TRUE(AccountRules::isValidUserName(QStringLiteral("张三李四")));
    EXPECT_FALSE(AccountRules::isValidUserName(QStringLiteral("abc")));
    EXPECT_FALSE(AccountRules::isValidUserName(QStringLiteral("a-bcd")));
    EXPECT_FALSE(AccountRules::isValidUserName(QString(16, QLatin1Char('a'))));
    // The old form limits the ending to between two and six letters: six pass, while seven or a
    // single one fail. isValidEmail has no such low upper limit.
    EXPECT_TRUE(AccountRules::isValidEmailOldForm(QStringLiteral("a@b.abcdef")));
    EXPECT_FALSE(AccountRules::isValidEmailOldForm(QStringLiteral("a@b.abcdefg")));
    EXPECT_FALSE(AccountRules::isValidEmailOldForm(QStringLiteral("a@b.c")));
}

// The cell on its own does not react to its toggle. Switching comes from a password form laid over
// the cells, so a cell without one keeps its unselected picture after a tap.
TEST_F(RegisterTest, FreshInputCellShowsItsToggleUnselectedAndATapDoesNothing) {
    UserInputCell cell;
    cell.resize(Points::pt(320), Points::pt(48));
    EXPECT_EQ(Images::shownName(cell.toggleBtn()), QStringLiteral("icon_hide_nor.png"));
    Click(cell.toggleBtn());
    EXPECT_FALSE(cell.toggleSelected());
    EXPECT_EQ(Images::shownName(cell.toggleBtn()), QStringLiteral("icon_hide_nor.png"));
    EXPECT_EQ(cell.objectName(), QStringLiteral("kUserInputCell"));
}

// --- registration ---

TEST_F(RegisterTest, ScriptedRunFromTheLoginScreenRegistersAndFillsTheLoginFields) {
    // Tells the app state which widget is the login screen, so a finished registration can find
    // its way back. The lambda reads the QPointer when called and gives null once the screen is
    // gone.
    AppState::instance().loginController = [this] { return (QWidget*)login.data(); };
    auto* s1 = OpenStep1();
    ASSERT_TRUE(s1);
    s1->phoneTF()->setText(QStringLiteral("new@example.com"));
    // The answer has to be scripted before the click that sends the request. A param1 of 0 means
    // success here, while the negative values in later tests are failures.
    capidouble::Script(5041, {.param1 = 0});
    Click(s1->getCodeBtn());
    // The first recorded argument is the receiver of the screen's own account object. It differs
    // from screen to screen, so the expected value is read at run time.
    EXPECT_EQ(capidouble::Last("TESK_SysSendEmailCode").args, (Args{std::to_string(s1->account()->receiver()), "new@example.com"}));
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    Answer();
    auto* s2 = Top<RegisterInputCodeViewController>();
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->phoneStr, QStringLiteral("new@example.com"));
    s2->codeTF()->setText(QStringLiteral("4711"));
    // Step 3 opens without an Answer() in between: this step sends nothing. The typed code is only
    // carried along and reaches the server with the registration request, as the arguments below
    // show.
    Click(s2->submitCodeBtn());
    auto* s3 = Top<ZQRegisterViewController>();
    ASSERT_TRUE(s3);
    EXPECT_TRUE(s3->userNameTF()->text().isEmpty());  // an e-mail address is no user name
    s3->userNameTF()->setText(QStringLiteral("newuser"));
    s3->pwdTF()->setText(QStringLiteral("secret12"));
    s3->confrimTF()->setText(QStringLiteral("secret12"));
    capidouble::Script(5042, {.param1 = 0});
    Click(s3->registerBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysRegisterByEmail").args,
              (Args{std::to_string(s3->account()->receiver()), "newuser", "secret12", "new@example.com", "4711"}));
    Answer();
    // One success closes step 3, step 2, step 1 and the help screen together.
    EXPECT_EQ(nav.top(), login.data());
    EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("newuser"));
    EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("secret12"));
    EXPECT_EQ(ProgressHUD::instance().text(), T("Register_Success"));
}

// Step 1 decides by the form of the account alone: eleven characters go by SMS, a valid e-mail
// address by mail, and anything else is refused before a request is made.
TEST_F(RegisterTest, Step1ChecksTheAccountAndPicksTheWay) {
    auto* s1 = OpenStep1();
    ASSERT_TRUE(s1);
    const struct {
        const char* account;
        const char* error;  // null: sent
        const char* entry;
    } cases[] = {
        {"", "fill_Info", nullptr},
        {"1380013800", "PhoneOrEmailError", nullptr},
        {"138001380001", "PhoneOrEmailError", nullptr},
        {"a@b.c", "PhoneOrEmailError", nullptr},
        {"a@b.abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", "PhoneOrEmailError", nullptr},  // an ending of 64 letters
        {"13800138000", nullptr, "TESK_SysSendPhoneCode"},
        {"abcdefghijk", nullptr, "TESK_SysSendPhoneCode"},  // eleven characters make a phone number
        {"a@b.abcd", nullptr, "TESK_SysSendEmailCode"},
        {"user@shop.online", nullptr, "TESK_SysSendEmailCode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        // Clears the calls recorded for the previous case; otherwise neither the empty check nor
        // the count of exactly one would hold.
        capidouble::Reset();
        s1->phoneTF()->setText(QLatin1String(c.account));
        Click(s1->getCodeBtn());
        if (c.error) {
            EXPECT_TRUE(capidouble::Calls().empty());
            EXPECT_EQ(s1->errorTipLabel()->text(), T(c.error));
        } else {
            // Asserted rather than expected, because the next line reads the first element.
            ASSERT_EQ(capidouble::Calls().size(), 1u);
            EXPECT_EQ(capidouble::Calls()[0].name, c.entry);
            // The first accepted account follows a refused one, so this also shows that sending
            // clears the old error text.
            EXPECT_TRUE(s1->errorTipLabel()->text().isEmpty());
        }
        // No answer is scripted in this loop, so the HUD is taken down by hand before the next
        // case.
        ProgressHUD::instance().dismiss();
    }
    // The last case went by e-mail, so no SMS request has been recorded since the last reset, and
    // Last() gives empty arguments for such an entry.
    EXPECT_EQ(capidouble::Last("TESK_SysSendPhoneCode").args, Args{});  // reset above
}

TEST_F(RegisterTest, Step1SmsRequestAndTheSkipButtonAfterAFailure) {
    auto* s1 = OpenStep1();
    ASSERT_TRUE(s1);
    // The failure code decides whether the user may go on without a code: the first two leave the
    // skip button hidden, the other two show it.
    const struct {
        int code;
        bool skip;
    } cases[] = {{-213108, false}, {-210004, false}, {-99993, true}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        capidouble::Reset();
        s1->phoneTF()->setText(QStringLiteral("13800138000"));
        capidouble::Script(5010, {.param1 = c.code});
        Click(s1->getCodeBtn());
        // The double negation means that the skip button is hidden. In the fourth round it is
        // still showing from the third, so this also checks that a new request hides it before the
        // answer arrives.
        EXPECT_FALSE(s1->jumpBtn()->isHidden() == false);
        EXPECT_EQ(capidouble::Last("TESK_SysSendPhoneCode").args, (Args{std::to_string(s1->account()->receiver()), "", "13800138000"}));
        Answer();
        EXPECT_FALSE(ProgressHUD::instance().isShown());
        EXPECT_EQ(s1->jumpBtn()->isHidden() == false, c.skip);
        EXPECT_FALSE(s1->errorTipLabel()->text().isEmpty());
        EXPECT_EQ(nav.top(), s1);
    }
    // The last case left the skip button showing, which is why it can be clicked here.
    Click(s1->jumpBtn());
    auto* s3 = Top<ZQRegisterViewController>();
    ASSERT_TRUE(s3);
    // Skipping drops the number although it is still in the field of step 1. A null account tells
    // step 3 that nothing was confirmed, so no user name is proposed either.
    EXPECT_TRUE(s3->phoneOrEmail.isNull());
    EXPECT_TRUE(s3->userNameTF()->text().isEmpty());
}

TEST_F(RegisterTest, Step2CountsDownThenAllowsAnotherRequest) {
    auto* s1 = OpenStep1();
    ASSERT_TRUE(s1);
    s1->phoneTF()->setText(QStringLiteral("13800138000"));
    capidouble::Script(5010, {.param1 = 0});
    Click(s1->getCodeBtn());
    s1->phoneTF()->setText(QStringLiteral("13900139000"));  // the text when the answer comes goes on
    Answer();
    auto* s2 = Top<RegisterInputCodeViewController>();
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->phoneStr, QStringLiteral("13900139000"));
    EXPECT_FALSE(s2->getCodeBtn()->isEnabled());
    const QString sec = T("Second");
    // The first tick shows 120 and the 120th shows 1, hence 121 - t. It takes one more second, the
    // 121st, to free the button. The asserts stop the loop at the first wrong second instead of
    // reporting all that follow.
    for (int t = 1; t <= 120; ++t) {
        timers.advance(1000);
        ASSERT_EQ(s2->getCodeBtn()->text(), QString::number(121 - t) + sec) << t;
        ASSERT_FALSE(s2->getCodeBtn()->isEnabled());
        ASSERT_FALSE(s2->jumpBtn()->isHidden() == false);
    }
    capidouble::Reset();
    Click(s2->getCodeBtn());
    EXPECT_TRUE(capidouble::Calls().empty());  // disabled
    timers.advance(1000);
    EXPECT_EQ(s2->getCodeBtn()->text(), T("ReGetRegCode"));
    EXPECT_TRUE(s2->getCodeBtn()->isEnabled());
    // The skip button appears with the end of the countdown because the code field is still empty;
    // the next test types a code first and it stays hidden.
    EXPECT_TRUE(s2->jumpBtn()->isHidden() == false);  // no code typed
    timers.advance(5000);
    EXPECT_EQ(s2->getCodeBtn()->text(), T("ReGetRegCode"));  // paused
    // Asked again: the countdown starts at once at 120, the button stays usable.
    capidouble::Script(5010, {.param1 = 0});
    Click(s2->getCodeBtn());
    EXPECT_FALSE(s2->jumpBtn()->isHidden() == false);
    EXPECT_EQ(capidouble::Last("TESK_SysSendPhoneCode").arg(2), "13900139000");
    Answer();
    // Moves no time, only fires what is already due. The repeated countdown shows 120 this way,
    // whereas the first one needed a full second to get there.
    timers.advance(0);
    EXPECT_EQ(s2->getCodeBtn()->text(), QStringLiteral("120") + sec);
    EXPECT_TRUE(s2->getCodeBtn()->isEnabled());
    // A failed repeated request shows the skip button and the reason.
    capidouble::Script(5010, {.param1 = -99993});
    // The button stayed enabled after the repeated request, so a further one can be sent while the
    // countdown is running.
    Click(s2->getCodeBtn());
    Answer();
    EXPECT_TRUE(s2->jumpBtn()->isHidden() == false);
    EXPECT_FALSE(s2->errorTipLabel()->text().isEmpty());
    // Next without a code is refused; with one it opens step 3 with the phone number proposed.
    Click(s2->submitCodeBtn());
    ExpectHudError(T("hint_captcha"), 1000);
    s2->codeTF()->setText(QStringLiteral("9876"));
    Click(s2->submitCodeBtn());
    auto* s3 = Top<ZQRegisterViewController>();
    ASSERT_TRUE(s3);
    EXPECT_EQ(s3->registerCode, QStringLiteral("9876"));
    // A phone number is proposed as the user name; the scripted run above shows that an e-mail
    // address is not.
    EXPECT_EQ(s3->userNameTF()->text(), QStringLiteral("13900139000"));
}

TEST_F(RegisterTest, Step2CountdownEndingWithACodeTypedKeepsSkipHidden) {
    // Built without step 1, so that it can hold an account step 1 would have refused.
    auto* s2 = new RegisterInputCodeViewController();
    s2->phoneStr = QStringLiteral("bad");
    nav.present(s2);
    s2->codeTF()->setText(QStringLiteral("1"));
    // A single jump over the 120 shown seconds and the tick that ends the countdown.
    timers.advance(121000);
    EXPECT_EQ(s2->getCodeBtn()->text(), T("ReGetRegCode"));
    EXPECT_FALSE(s2->jumpBtn()->isHidden() == false);
    capidouble::Reset();
    Click(s2->getCodeBtn());
    // The account is checked again before a repeated request, so "bad" reaches the HUD and not the
    // server.
    EXPECT_TRUE(capidouble::Calls().empty());
    ExpectHudError(T("PhoneOrEmailError"), 1000);
}

TEST_F(RegisterTest, Step3ChecksInOrderAndChoosesTheRequest) {
    auto* s3 = Step3(QStringLiteral("13800138000"), QStringLiteral("1234"));
    // The empty check comes first: an empty name would also break the name rule, and an empty
    // password also differs from its confirmation, yet both report fill_Info. In the mismatch case
    // both passwords satisfy the rule, so only their difference can be reported.
    const struct {
        const char* user;
        const char* pwd;
        const char* confirm;
        const char* error;
    } refused[] = {
        {"", "abcdefg1", "abcdefg1", "fill_Info"},
        {"user1", "", "abcdefg1", "fill_Info"},
        {"user1", "abcdefg1", "", "fill_Info"},
        {"ab", "abcdefg1", "abcdefg1", "illegal_username"},
        {"user1", "abcdefg1", "abcdefg2", "Password_not_same"},
        {"user1", "abcdefgh", "abcdefgh", "edit_pwd_error5"},
        {"user1", "12345678", "12345678", "edit_pwd_error5"},
        {"user1", "ABCDEFGH", "ABCDEFGH", "edit_pwd_error5"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        capidouble::Reset();
        s3->userNameTF()->setText(QString::fromUtf8(c.user));
        s3->pwdTF()->setText(QLatin1String(c.pwd));
        s3->confrimTF()->setText(QLatin1String(c.confirm));
        Click(s3->registerBtn());
        EXPECT_TRUE(capidouble::Calls().empty());
        ExpectHudError(T(c.error), 2000);
        // A refusal leaves the password in its field, so the user can correct it instead of typing
        // it again.
        EXPECT_EQ(s3->pwdTF()->text(), QLatin1String(c.pwd));
    }
    // One letter and 32 digits make 33 characters, one more than the rule allows, though a letter
    // and a digit are both present.
    const QString over = QStringLiteral("a") + QString(32, QLatin1Char('1'));
    s3->userNameTF()->setText(QStringLiteral("user1"));
    s3->pwdTF()->setText(over);
    s3->confrimTF()->setText(over);
    Click(s3->registerBtn());
    ExpectHudError(T("edit_pwd_error5"), 2000);

    // The request depends on what was confirmed. An account with a code registers by mail or by
    // phone. Without a code the plain registration is used, and the phone number is not passed on
    // even when one is known, so its last two arguments are empty.
    const struct {
        const char* account;  // null: opened by a skip button
        const char* code;
        const char* entry;
        Args args;
    } ways[] = {
        {"a@b.co", "11", "TESK_SysRegisterByEmail", {"user1", "abcdefg1", "a@b.co", "11"}},
        {"13800138000", "22", "TESK_SysUserRegisterByPhone", {"user1", "abcdefg1", "22", "13800138000"}},
        {"13800138000", nullptr, "TESK_SysRegisterUserExtend", {"user1", "abcdefg1", "Quorvi", "", ""}},
        {nullptr, nullptr, "TESK_SysRegisterUserExtend", {"user1", "abcdefg1", "Quorvi", "", ""}},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.entry);
        // A null entry in the table becomes a null QString, the same state a skip button leaves
        // behind.
        auto* s = Step3(w.account ? QLatin1String(w.account) : QString(), w.code ? QLatin1String(w.code) : QString());
        capidouble::Reset();
        s->userNameTF()->setText(QStringLiteral("user1"));
        s->pwdTF()->setText(QStringLiteral("abcdefg1"));
        s->confrimTF()->setText(QStringLiteral("abcdefg1"));
        Click(s->registerBtn());
        ASSERT_EQ(capidouble::Calls().size(), 1u);
        // Nothing is scripted for these requests. The copy keeps the answer id, with which the
        // refusal is then delivered by hand to exactly this request.
        capidouble::Call call = capidouble::Calls()[0];
        EXPECT_EQ(call.name, w.entry);
        Args want{std::to_string(s->account()->receiver())};
        want.insert(want.end(), w.args.begin(), w.args.end());
        EXPECT_EQ(call.args, want);
        // Sequence numbers start at 0 for each screen's account object, and every round opens a
        // new screen.
        EXPECT_EQ(call.seq, 0);
        // A refusal keeps the screen and shows the reason 3 s.
        capidouble::Deliver(s->account()->receiver(), call.answerId, 0, {.param1 = -1});
        Answer();
        EXPECT_EQ(nav.top(), s);
        // The text for this code carries the number itself: the unknown-error text followed by
        // "[-1]". Server refusals stay for three seconds, the screen's own checks for two.
        ExpectHudError(T("Unknown_Error") + QStringLiteral("[-1]"), 3000);
    }
}

TEST_F(RegisterTest, Step3PasswordRowsAreHiddenAndToggleTogether) {
    auto* s3 = Step3(QString(), QString());
    EXPECT_EQ(s3->pwdTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s3->confrimTF()->echoMode(), QLineEdit::Password);
    // Asks whether the toggle would be visible if the screen were, so the check does not depend on
    // the stack being shown. The user name row has nothing to hide.
    EXPECT_FALSE(s3->cell(0)->toggleBtn()->isVisibleTo(s3));
    // Switched on from the third row and off again from the second: both toggles work on one
    // shared state, and each click updates both fields and both pictures.
    Click(s3->cell(2)->toggleBtn());
    EXPECT_EQ(s3->pwdTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(s3->confrimTF()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(s3->cell(1)->toggleSelected());
    EXPECT_EQ(Images::shownName(s3->cell(1)->toggleBtn()), QStringLiteral("icon_hide_sel.png"));
    Click(s3->cell(1)->toggleBtn());
    EXPECT_EQ(s3->pwdTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s3->confrimTF()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(s3->cell(2)->toggleSelected());
    EXPECT_EQ(s3->cell(0)->customTitle()->text(), T("UserName"));
}

TEST_F(RegisterTest, Step3SuccessWithoutALoginScreenBelowClosesNothing) {
    // Unlike Step3(), this names no presenting screen, and the test sets no loginController. The
    // success is still announced, but the screen stays open and the login fields are not filled,
    // although a login screen lies in the stack.
    auto* s3 = new ZQRegisterViewController();
    nav.present(s3);
    s3->userNameTF()->setText(QStringLiteral("user1"));
    s3->pwdTF()->setText(QStringLiteral("abcdefg1"));
    s3->confrimTF()->setText(QStringLiteral("abcdefg1"));
    capidouble::Script(5058, {.param1 = 0});
    Click(s3->registerBtn());
    Answer();
    EXPECT_EQ(nav.top(), s3);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_TRUE(login->userPwdTF()->text().isEmpty());
}

// --- password reset ---

TEST_F(RegisterTest, ResetByPhoneEndsOnTheLoginScreenWithTheNewPassword) {
    auto* r = OpenReset();
    ASSERT_TRUE(r);
    // A successful reset removes the help screen, so it is held by a pointer that becomes null if
    // the screen is deleted.
    QPointer<LoginProblemViewController> help = qobject_cast<LoginProblemViewController*>(r->presentingViewController());
    ASSERT_TRUE(help);
    r->emailTF()->setText(QStringLiteral("13800138000"));
    capidouble::Script(5014, {.param1 = 0});
    Click(r->getCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysForgetPwd").args, (Args{std::to_string(r->account()->receiver()), "13800138000"}));
    // The requests of one reset are numbered 0, 1 and 2 in the order they are sent: code, check,
    // new password.
    EXPECT_EQ(capidouble::Last("TESK_SysForgetPwd").seq, 0);
    // Remembers how the code was requested, 1 for phone and 0 for e-mail. The check and the final
    // change use the matching pair of requests.
    EXPECT_EQ(r->getCodeWay, 1);
    Answer();
    EXPECT_TRUE(r->isReceivingCode);  // success leaves the countdown running
    r->codeTF()->setText(QStringLiteral("5555"));
    // The answer to the check names the user the account belongs to. The user typed only a phone
    // number, so this name is what the second step displays and what the login screen receives at
    // the end.
    capidouble::Script(5015, {.param1 = 0, .str = "phoneuser"});
    Click(r->checkCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysResetPwdCheck").args, (Args{std::to_string(r->account()->receiver()), "13800138000", "5555"}));
    EXPECT_EQ(capidouble::Last("TESK_SysResetPwdCheck").seq, 1);
    Answer();
    ASSERT_TRUE(r->userNameLabel());
    EXPECT_EQ(r->userNameLabel()->text(), T("UserName") + QStringLiteral("：phoneuser"));
    EXPECT_EQ(r->NewPasswordTF()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(r->comfirmPasswordTF()->echoMode(), QLineEdit::Password);
    // This screen has one toggle for both password fields, unlike the register form with one in
    // each row.
    Click(r->pwdToggleBtn());
    EXPECT_EQ(r->NewPasswordTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(r->comfirmPasswordTF()->echoMode(), QLineEdit::Normal);
    r->codeTF()->setText(QStringLiteral("0000"));  // edited after the check: the checked one goes
    r->NewPasswordTF()->setText(QStringLiteral("newpass99"));
    r->comfirmPasswordTF()->setText(QStringLiteral("newpass99"));
    capidouble::Script(5016, {.param1 = 0});
    Click(r->confirmBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysResetPwdByCode").args,
              (Args{std::to_string(r->account()->receiver()), "13800138000", "newpass99", "5555"}));
    EXPECT_EQ(capidouble::Last("TESK_SysResetPwdByCode").seq, 2);
    Answer();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.top(), login.data());
    EXPECT_FALSE(nav.contains(help));
    EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("phoneuser"));
    EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("newpass99"));
    EXPECT_EQ(ProgressHUD::instance().text(), T("Reset_S"));
}

TEST_F(RegisterTest, ResetCountdownAndErrors) {
    auto* r = OpenReset();
    ASSERT_TRUE(r);
    // Account errors, nothing sent.
    const struct {
        const char* account;
        const char* error;
    } bad[] = {{"1380013800", "PhoneOrEmailError"}, {"138001380001", "PhoneOrEmailError"}, {"a@b.c", "error_email_formatter"}};
    for (const auto& c : bad) {
        capidouble::Reset();
        r->emailTF()->setText(QLatin1String(c.account));
        Click(r->getCodeBtn());
        EXPECT_TRUE(capidouble::Calls().empty()) << c.account;
        ExpectHudError(T(c.error), 1000);
    }
    // Verifying before any request: the e-mail way with whatever the field holds.
    r->codeTF()->setText(QStringLiteral("12"));
    capidouble::Reset();
    Click(r->checkCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysCheckCodeForEmail").args, (Args{std::to_string(r->account()->receiver()), "a@b.c", "12"}));
    ProgressHUD::instance().dismiss();
    // An empty code is the one thing refused before a check is sent.
    r->codeTF()->clear();
    Click(r->checkCodeBtn());
    ExpectHudError(T("hint_captcha"), 1000);
    // The countdown: 120s a second after the request, "get_captcha" at 120 s.
    r->emailTF()->setText(QStringLiteral("me@example.org"));
    capidouble::Reset();
    Click(r->getCodeBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysSendEmailForCode").arg(1), "me@example.org");
    EXPECT_EQ(r->getCodeWay, 0);
    // With a tick each second the label shows 121 minus the seconds passed: 120 after one second
    // and 2 after 119. At 120 seconds the countdown ends without showing 1, so it is a second
    // shorter than the one in step 2 of the registration.
    timers.advance(1000);
    EXPECT_EQ(r->getCodeBtn()->text(), QStringLiteral("120s"));
    // This account would be refused with an error if it were looked at, which makes a click that
    // is ignored during the countdown distinguishable from one that is checked.
    r->emailTF()->setText(QStringLiteral("x"));
    capidouble::Reset();
    Click(r->getCodeBtn());  // during the countdown: nothing, not even a check
    EXPECT_TRUE(capidouble::Calls().empty());
    EXPECT_NE(ProgressHUD::instance().kind(), ProgressHUD::Error);
    timers.advance(118000);
    EXPECT_EQ(r->getCodeBtn()->text(), QStringLiteral("2s"));
    timers.advance(1000);
    EXPECT_EQ(r->getCodeBtn()->text(), T("get_captcha"));
    EXPECT_FALSE(r->isReceivingCode);
    // The timer itself must have stopped, not just the label changed; otherwise it would go on
    // ticking behind a usable button.
    EXPECT_FALSE(r->timerRunning());
    // An error answer to the code request ends the countdown at once.
    r->emailTF()->setText(QStringLiteral("me@example.org"));
    capidouble::Script(5043, {.param1 = -99993});
    Click(r->getCodeBtn());
    Answer();
    EXPECT_FALSE(r->isReceivingCode);
    EXPECT_EQ(r->getCodeBtn()->text(), T("get_captcha"));
    ExpectHudError(T("EE_NET_FAILED"), 3000);
    // A refused check ends it too and keeps the first step.
    capidouble::Script(5043, {.param1 = 0});
    // The failed request ended the countdown, so the button sends again at once.
    Click(r->getCodeBtn());
    Answer();
    r->codeTF()->setText(QStringLiteral("1"));
    capidouble::Script(5044, {.param1 = -1});
    Click(r->checkCodeBtn());
    Answer();
    EXPECT_FALSE(r->isReceivingCode);
    // The user name label belongs to the second step and exists only after an accepted check, so
    // its absence together with the remaining check button shows that the screen did not move on.
    EXPECT_FALSE(r->userNameLabel());
    EXPECT_TRUE(r->checkCodeBtn());
}

TEST_F(RegisterTest, ResetPasswordChecksAndRefusal) {
    auto* r = OpenReset();
    ASSERT_TRUE(r);
    r->emailTF()->setText(QStringLiteral("me@example.org"));
    r->codeTF()->setText(QStringLiteral("77"));
    capidouble::Script(5044, {.param1 = 0, .str = "mailuser"});
    // No code was requested first. The check then goes the e-mail way, which is enough to reach
    // the second step.
    Click(r->checkCodeBtn());
    Answer();
    ASSERT_TRUE(r->confirmBtn());
    // In the first two cases the passwords also differ, yet the message is the one for empty
    // input: empty is tested before mismatch, and mismatch before the rule. The last pair has 33
    // characters each.
    const struct {
        QString pwd, confirm;
        const char* error;
    } cases[] = {
        {QString(), QStringLiteral("abcdefg1"), "Please input password"},
        {QStringLiteral("abcdefg1"), QString(), "Please input password"},
        {QStringLiteral("abcdefg1"), QStringLiteral("abcdefg2"), "Password_not_same"},
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), "edit_pwd_error5"},
        {QStringLiteral("12345678"), QStringLiteral("12345678"), "edit_pwd_error5"},
        {QStringLiteral("a") + QString(32, QLatin1Char('1')), QStringLiteral("a") + QString(32, QLatin1Char('1')), "edit_pwd_error5"},
    };
    for (const auto& c : cases) {
        capidouble::Reset();
        r->NewPasswordTF()->setText(c.pwd);
        r->comfirmPasswordTF()->setText(c.confirm);
        Click(r->confirmBtn());
        EXPECT_TRUE(capidouble::Calls().empty()) << c.error;
        ExpectHudError(T(c.error), 1000);
    }
    r->NewPasswordTF()->setText(QStringLiteral("abcdefg1"));
    r->comfirmPasswordTF()->setText(QStringLiteral("abcdefg1"));
    capidouble::Script(5045, {.param1 = -1});
    Click(r->confirmBtn());
    EXPECT_EQ(capidouble::Last("TESK_SysPswChangeByEmailCode").args,
              (Args{std::to_string(r->account()->receiver()), "me@example.org", "abcdefg1", "77"}));
    Answer();
    // A refused change keeps the second step open with its fields, so the same button can send
    // again below.
    EXPECT_EQ(nav.top(), r);
    ExpectHudError(ProgressHUD::instance().text(), 3000);
    // Without delegates a success only closes the screen.
    r->updateDelegate = nullptr;
    r->delegate = nullptr;
    capidouble::Script(5045, {.param1 = 0});
    Click(r->confirmBtn());
    Answer();
    // Closing goes back one screen, to the help screen. Returning to the login screen and filling
    // its fields is the delegates' part.
    EXPECT_TRUE(qobject_cast<LoginProblemViewController*>(nav.top()));
    EXPECT_TRUE(login->userPwdTF()->text().isEmpty());
}

// The login screen, the problems list, registration and the password reset at a small phone's,
// a phone's and a desktop's window size: titles centred, no text or placeholder cut, nothing
// outside the window, every picture there.
TEST_F(RegisterTest, ScreensFitTheWindowAtEachSize) {
    // The stack is shown because the checks look at the geometry of laid-out, visible widgets.
    nav.show();
    auto check = [&](const char* screen) {
        for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
            // The screen size is set before the stack is resized, so that whatever the resize lays
            // out again already sees the new size; Answer() then lets pending layout work finish
            // before it is inspected.
            Points::setScreenSize(size.width(), size.height());
            nav.resize(size);
            Answer();
            // Collects the faults of the whole stack in one list, so a failure names all of them
            // for a screen and size at once.
            const QStringList faults = screenchecks::AllLayoutFaults(&nav);
            EXPECT_TRUE(faults.isEmpty()) << screen << " at " << size.width() << "x" << size.height() << ":\n"
                                          << faults.join("\n").toStdString();
        }
    };
    check("login");
    Click(login->problemBtn());
    check("problems");
    nav.pop();
    ASSERT_TRUE(OpenStep1());
    check("register step 1");
    // Takes off step 1 only; the problems list is still in the stack when OpenReset() runs.
    nav.pop();
    ASSERT_TRUE(OpenReset());
    check("reset password");
    Step3(QStringLiteral("a@b.cd"), QStringLiteral("1234"));
    check("register step 3");
}

TEST_F(RegisterTest, ScreenPictures) {
    nav.show();
    auto* s1 = OpenStep1();
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->getCodeBtn()->text(), T("get_captcha"));
    EXPECT_EQ(s1->phoneTF()->placeholderText(), T("phone_num"));
    auto* s3 = new ZQRegisterViewController();
    s3->setPresentingViewController(s1);
    nav.present(s3);
    s3->userNameTF()->setText(QStringLiteral("newuser"));
    // The confirmation stays empty, so the picture covers filled rows and an unfilled one.
    s3->pwdTF()->setText(QStringLiteral("abcdefg1"));
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    // The directory macro must expand to a string literal, because it is joined with the file name
    // at compile time.
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/register.png")));
}

} // namespace
