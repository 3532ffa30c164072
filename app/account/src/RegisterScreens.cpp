/*
 * Takes a new user through registration in three screens: the first has a code sent to a phone
 * number or mail address, the second takes that code, the third takes a user name and password and
 * registers. The account text and the code travel forward in fields set on the next screen before
 * it is presented. A skip key opens the third screen with both fields empty, which makes it
 * register without a code. Answers arrive through AccountAdapter signals, and a successful
 * registration closes the steps and fills in the login screen beneath them.
 */
#include "account/RegisterScreens.h"
#include <QBoxLayout>
#include <QVBoxLayout>
#include "account/AccountRules.h"
#include "account/PasswordForm.h"
#include "account/SDKParser.h"
#include "account/UserInputCell.h"
#include "account/UserLoginViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kDefaultMs = 1000, kFieldMs = 2000, kErrorMs = 3000;
const QColor kBackground(239, 239, 244);

QLabel* MakeErrorLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("errorTipLabel"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(12);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:rgb(200,0,0);"));
    return l;
}

// Sends the code request for the account's way: SMS to a phone number, else e-mail.
void RequestCode(AccountAdapter* adapter, const QString& account) {
    // Whatever is not a mail address goes to the phone channel, an Invalid account too, so both
    // callers turn Invalid away first.
    const bool mail = AccountRules::accountKind(account) == AccountRules::AccountKind::Email;
    adapter->sendRegisterCode(mail ? AccountAdapter::Channel::Email : AccountAdapter::Channel::Phone, account);
}

bool IsRegisterCode(AccountAdapter::CodeKind kind) {
    return kind == AccountAdapter::CodeKind::RegisterPhone || kind == AccountAdapter::CodeKind::RegisterEmail;
}

} // namespace

// ---- step 1 ----

RegisterGetCodeViewController::RegisterGetCodeViewController() {
    setObjectName(QStringLiteral("RegisterGetCodeViewController"));
    // The progress display goes on any codeSent answer, but an answer for another kind of code
    // does not move this step on.
    connect(account(), &AccountAdapter::codeSent, this, [this](AccountAdapter::CodeKind kind, SdkResult r) {
        ProgressHUD::instance().dismiss();
        if (IsRegisterCode(kind)) onCodeSent(r);
    });
}

void RegisterGetCodeViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(kBackground);
    addNavBar("Register_User", [this] { backViewController(); });
    // The error words from 80 points down, the field with its key under them, the skip key
    // under those; 20 points in from either side, as wide as a form gets at the most.
    QVBoxLayout* column = formColumn(80, 20);
    m_error = MakeErrorLabel(this);
    addRow(column, m_error, 40);
    column->addSpacing(Points::pt(5));
    m_phone = makeField("phone_num", "phoneTF");
    m_getCode = makeButton("get_captcha", "getCodeBtn");
    fieldWithKey(column, m_phone, m_getCode, 90, 44);
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCodeBtnClicked(); });
    column->addSpacing(Points::pt(21));
    m_jump = makeButton("Jump_RegCode", "jumpBtn");
    addRow(column, m_jump, 44);
    m_jump->hide();
    connect(m_jump, &QPushButton::clicked, this, [this] { jumpToRegister(); });
}

void RegisterGetCodeViewController::backViewController() { dismissViewController(true); }

void RegisterGetCodeViewController::getCodeBtnClicked() {
    // What an earlier try left on the screen is cleared before the checks, since either of them
    // may return with its own words.
    m_jump->hide();
    m_error->clear();
    const QString account = m_phone->text();
    if (account.isEmpty()) {
        m_error->setText(GUI::GUI_TS("fill_Info"));
        return;
    }
    if (AccountRules::accountKind(account) == AccountRules::AccountKind::Invalid) {
        m_error->setText(GUI::GUI_TS("PhoneOrEmailError"));
        return;
    }
    RequestCode(this->account(), account);
    ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskClear);
}

void RegisterGetCodeViewController::jumpToRegister() { presentScreen(new ZQRegisterViewController(), true); }

// A failure keeps the user here with the error words and, unless hidesSkip rules the code out, the
// skip key. Success opens step 2 with the account text, which that step needs to ask for another
// code and to hand on to step 3.
void RegisterGetCodeViewController::onCodeSent(SdkResult r) {
    if (!r.ok()) {
        if (!hidesSkip(r.code)) m_jump->show();
        m_error->setText(SDKParser::parseError(r.code));
        return;
    }
    auto* next = new RegisterInputCodeViewController();
    next->phoneStr = m_phone->text();
    presentScreen(next, true);
}

// ---- step 2 ----

RegisterInputCodeViewController::RegisterInputCodeViewController() {
    setObjectName(QStringLiteral("RegisterInputCodeViewController"));
    connect(account(), &AccountAdapter::codeSent, this, [this](AccountAdapter::CodeKind kind, SdkResult r) {
        ProgressHUD::instance().dismiss();
        if (IsRegisterCode(kind)) onCodeSent(r);
    });
}
// Defined here, where UiTimer is a complete type, as destroying the owned countDownTimer requires.
RegisterInputCodeViewController::~RegisterInputCodeViewController() = default;

// The counter is set before the timer that counts it down. countDownFunction uses m_getCode,
// m_jump and m_code, so it must not run until viewDidLoad has made them.
void RegisterInputCodeViewController::initData() {
    sendTime = 120;
    countDownTimer = std::make_unique<UiTimer>(1000, true, [this] { countDownFunction(); });
}

void RegisterInputCodeViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    initData();
    setBackgroundColor(kBackground);
    addNavBar("Register_User", [this] { backViewController(); });
    QVBoxLayout* column = formColumn(80, 20);
    m_error = MakeErrorLabel(this);
    addRow(column, m_error, 40);
    column->addSpacing(Points::pt(5));
    m_code = makeField("hint_captcha", "codeTF");
    m_getCode = makeButton("get_captcha", "getCodeBtn");
    fieldWithKey(column, m_code, m_getCode, 90, 44);
    // Not before the first countdown has run out.
    m_getCode->setEnabled(false);
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCodeBtnClicked(); });
    column->addSpacing(Points::pt(21));
    m_submit = makeButton("next", "submitCodeBtn");
    addRow(column, m_submit, 44);
    connect(m_submit, &QPushButton::clicked, this, [this] { nextToRegister(); });
    // Below the next button, so it is never covered.
    column->addSpacing(Points::pt(16));
    m_jump = makeButton("Jump_RegCode", "jumpBtn");
    addRow(column, m_jump, 44);
    m_jump->hide();
    connect(m_jump, &QPushButton::clicked, this, [this] { jumpToRegister(); });
}

void RegisterInputCodeViewController::backViewController() { dismissViewController(true); }

// One tick of the countdown. Starting from 120, the ticks show 120 down to 1 on the key; the next
// one finds sendTime at 0, turns the key into "send again", enables it and pauses the timer. While
// it counts, each tick hides the skip key again.
void RegisterInputCodeViewController::countDownFunction() {
    if (sendTime >= 1) {
        m_getCode->setText(QStringLiteral("%1%2").arg(sendTime).arg(GUI::GUI_TS("Second")));
        --sendTime;
        m_jump->hide();
        return;
    }
    m_getCode->setText(GUI::GUI_TS("ReGetRegCode"));
    m_getCode->setEnabled(true);
    countDownTimer->pauseTimer();
    // A user who has already typed a code is not offered the way round it.
    if (m_code->text().isEmpty()) m_jump->show();
}

void RegisterInputCodeViewController::getCodeBtnClicked() {
    m_jump->hide();
    m_error->clear();
    // phoneStr comes from step 1, which has checked it; this catches a screen opened without it,
    // which RequestCode would otherwise send to the phone channel.
    if (AccountRules::accountKind(phoneStr) == AccountRules::AccountKind::Invalid) {
        ProgressHUD::instance().showError(GUI::GUI_TS("PhoneOrEmailError"), kDefaultMs);
        return;
    }
    RequestCode(account(), phoneStr);
    ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskClear);
}

// The code is not verified here, just required not to be empty. It goes along to step 3 and is
// sent with the registration itself.
void RegisterInputCodeViewController::nextToRegister() {
    if (m_code->text().isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("hint_captcha"), kDefaultMs);
        return;
    }
    auto* next = new ZQRegisterViewController();
    // Both fields are set before the screen is presented, because its tbSettings reads
    // phoneOrEmail once, when it builds the table.
    next->registerCode = m_code->text();
    next->phoneOrEmail = phoneStr;
    presentScreen(next, true);
}

// Nothing is handed over, neither account nor code, and that is how step 3 knows to register the
// extended way.
void RegisterInputCodeViewController::jumpToRegister() { presentScreen(new ZQRegisterViewController(), true); }

// The answer to a repeated request. A failure offers the skip key at once, whatever the error
// code, unlike step 1 which asks hidesSkip.
void RegisterInputCodeViewController::onCodeSent(SdkResult r) {
    if (!r.ok()) {
        m_jump->show();
        m_error->setText(SDKParser::parseError(r.code));
        return;
    }
    // The countdown starts again at once; the button stays usable.
    sendTime = 120;
    // The timer was paused, not destroyed, when the last countdown ended, so the same one serves
    // again; sendTime must be back at 120 first or the next tick would end the countdown.
    countDownTimer->resumeTimer();
}

// ---- step 3 ----

ZQRegisterViewController::ZQRegisterViewController() {
    setObjectName(QStringLiteral("ZQRegisterViewController"));
    // The answer to any registration request. One of the Plain way takes down the progress display
    // and does nothing more; the others show an error and stay here, or go on to onRegistered.
    connect(account(), &AccountAdapter::registered, this, [this](AccountAdapter::RegisterWay way, SdkResult r) {
        ProgressHUD& hud = ProgressHUD::instance();
        hud.dismiss();
        if (way == AccountAdapter::RegisterWay::Plain) return;
        if (!r.ok()) {
            hud.showError(SDKParser::parseError(r.code), kErrorMs);
            return;
        }
        hud.showSuccess(GUI::GUI_TS("Register_Success"));
        onRegistered();
    });
}

// Builds the three rows on the first call and returns the same table afterwards, so phoneOrEmail
// has to be set before anything asks for a row.
QWidget* ZQRegisterViewController::tbSettings() {
    if (m_table) return m_table;
    static const PasswordForm::Row rows[3] = {{"UserName", "UserInputTip", "userNameTF"},
                                              {"Password1", "PwdInputTip", "pwdTF"},
                                              {"Confirm_Password", "PwdInputTip2", "confrimTF"}};
    m_table = PasswordForm::makeCellTable(this, 6, rows, m_cells);
    // makeCellTable has to fill m_cells first. A phone number is offered as the user name; text
    // with an "@" leaves the row empty, and after a skip there is nothing to offer.
    if (!phoneOrEmail.contains(QLatin1Char('@'))) m_cells[0]->inputTextField()->setText(phoneOrEmail);
    m_form = PasswordForm::overCells(m_cells, false, PasswordForm::Words{.empty = "fill_Info"}, this);
    return m_table;
}

// Goes through tbSettings, so the rows can be asked for before the view has loaded. A row outside
// 0 to 2 gives null; the three accessors below use fixed rows and need no check.
UserInputCell* ZQRegisterViewController::cell(int row) {
    tbSettings();
    return row >= 0 && row < 3 ? m_cells[row] : nullptr;
}
QLineEdit* ZQRegisterViewController::userNameTF() { return cell(0)->inputTextField(); }
QLineEdit* ZQRegisterViewController::pwdTF() { return cell(1)->inputTextField(); }
QLineEdit* ZQRegisterViewController::confrimTF() { return cell(2)->inputTextField(); }

void ZQRegisterViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(kBackground);
    addNavBar("Register_User", [this] { backViewController(); });
    // The three input rows 10 points in from either side, the key under them 20 in.
    QVBoxLayout* column = formColumn(80, 10);
    addRow(column, tbSettings(), 3 * UserInputCell::kRowHeight);
    column->addSpacing(Points::pt(30));
    m_register = makeButton("Register_User", "registerBtn");
    m_register->setFixedHeight(Points::pt(44));
    m_register->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* keyLine = new QHBoxLayout();
    keyLine->setContentsMargins(Points::pt(10), 0, Points::pt(10), 0);
    keyLine->addWidget(m_register);
    column->addLayout(keyLine);
    connect(m_register, &QPushButton::clicked, this, [this] { registerBtnClicked(); });
}

void ZQRegisterViewController::backViewController() { dismissViewController(true); }

void ZQRegisterViewController::showPassword() {
    // m_form exists only once the table has been built.
    tbSettings();
    m_form->toggleShown();
}

// Checks run from the simplest to the most particular: anything empty, then the user name's form,
// then what the password form still objects to. The first failure is shown and nothing is sent.
void ZQRegisterViewController::registerBtnClicked() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString user = userNameTF()->text(), pwd = m_form->password();
    if (user.isEmpty() || m_form->problem() == PasswordForm::Problem::Empty)
        return hud.showError(GUI::GUI_TS("fill_Info"), kFieldMs);
    if (!AccountRules::isValidUserName(user)) return hud.showError(GUI::GUI_TS("illegal_username"), kFieldMs);
    if (const char* problem = m_form->problemKey()) return hud.showError(GUI::GUI_TS(problem), kFieldMs);
    // Text with "@" registers by mail, a phone number with a code by phone, and anything else, as
    // after a skip, the extended way with the app's name. Mind the order of the last two
    // arguments: mail passes account then code, phone passes code then account.
    if (phoneOrEmail.contains(QLatin1Char('@'))) account()->registerByEmail(user, pwd, phoneOrEmail, registerCode);
    else if (!phoneOrEmail.isEmpty() && !registerCode.isEmpty()) account()->registerByPhone(user, pwd, registerCode, phoneOrEmail);
    else account()->registerExtended(user, pwd, appDisplayName());
    hud.showStatus(QString(), ProgressHUD::MaskClear);
}

// Two screens matter here: found, the login screen in the presenting chain, and login, the one
// whose fields are filled, which is the lent one if there is one.
void ZQRegisterViewController::onRegistered() {
    // The login screen the delegate lends, else the one found down the chain.
    UserLoginViewController* login = nullptr;
    if (auto& lend = AppState::instance().loginController) login = qobject_cast<UserLoginViewController*>(lend());
    // Follow the presenting chain down to a login screen; close what it presented.
    QWidget* above = this;
    QWidget* found = nullptr;
    // Leaves above at the last screen before the login screen. From step 3 over step 2 over step 1
    // over login, above ends as step 1, so dismissing it takes the later steps with it. A screen
    // that is no AccountScreen ends the walk.
    for (QWidget* w = this; w;) {
        if (qobject_cast<UserLoginViewController*>(w)) {
            found = w;
            break;
        }
        above = w;
        auto* screen = qobject_cast<AccountScreen*>(w);
        w = screen ? screen->presentingViewController() : nullptr;
    }
    // With no login screen in the chain nothing is closed and nothing is filled in, even if one
    // was lent.
    if (!found) return;
    if (!login) login = qobject_cast<UserLoginViewController*>(found);
    // Copied before the dismissal, so that nothing after it has to touch this screen's own
    // widgets.
    const QString user = userNameTF()->text(), pwd = pwdTF()->text();
    if (NavigationStack* nav = NavigationStack::of(above)) nav->dismiss(above, true);
    login->userNameTF()->setText(user);
    login->userPwdTF()->setText(pwd);
}
