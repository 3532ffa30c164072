/*
 * Three account settings screens: a list with the automatic login switch and the ways to change
 * the account, a password change, and the binding of an e-mail address or phone number. The list
 * opens the other two, and the binding screen reports success back through a delegate so that its
 * row disappears. Requests go out through each screen's own account adapter and come back as
 * signals, which the constructors connect before anything is sent. The screens share the stored
 * user name and password: a successful password change updates the stored one, and the binding
 * screen reads both when it loads.
 */
#include "account/AccountSettingsScreens.h"
#include <QBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>
#include "account/AccountCredentials.h"
#include "account/AccountRules.h"
#include "account/PasswordForm.h"
#include "account/RegisterForms.h"
#include "account/SDKParser.h"
#include "account/UserInputCell.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UISwitch.h"
#include "shell/UiTimer.h"

namespace {

// How long messages stay up, in milliseconds: the longer time is for problems found in the
// password form, the shorter for the other messages.
constexpr int kShortMs = 1000, kFieldMs = 2000;
// The text keys of all rows the list can show. A key missing here would leave its row without a
// key, and a tap on it would open nothing.
const char* const kRowKeys[4] = {"AutoLogin", "resetPassword", "bind_email_address", "bind_phoneNumber"};

QString StoredUser() { return SettingsStore::standard().string(QStringLiteral("username")); }

} // namespace

// ---- account privacy ----

ProtectAccountViewController::ProtectAccountViewController() {
    setObjectName(QStringLiteral("ProtectAccountViewController"));
    // Connected before viewDidLoad sends the request, so the answer finds its receiver.
    connect(account(), &AccountAdapter::userInfoLoaded, this, &ProtectAccountViewController::onUserInfo);
}

template <>
void ScreenRegistry::provide<ScreenId::ProtectAccountViewController>() {
    ScreenRegistry::registerScreen(ScreenId::ProtectAccountViewController, [] { return new ProtectAccountViewController(); });
}

template <>
void ScreenRegistry::provide<ScreenId::NewRegisterViewController>() {
    ScreenRegistry::registerScreen(ScreenId::NewRegisterViewController, [] { return new NewRegisterViewController(); });
}

template <>
void ScreenRegistry::provide<ScreenId::RegisterViewController>() {
    ScreenRegistry::registerScreen(ScreenId::RegisterViewController, [] { return new RegisterViewController(); });
}

// Registers this screen and the two single-screen registration forms with the factories above;
// each factory makes a new screen per call.
void ProtectAccountViewController::install() {
    ScreenRegistry::provide<ScreenId::ProtectAccountViewController>();
    // Complete screens nothing in the program opens by itself; reachable through the ScreenRegistry.
    ScreenRegistry::provide<ScreenId::NewRegisterViewController>();
    ScreenRegistry::provide<ScreenId::RegisterViewController>();
}

// The whole address must match, and the part before the @ may hold only letters, digits and
// underscores. An empty address does not match, which is why bindingRowKeys tests for it
// separately.
bool ProtectAccountViewController::isRobotEmail(const QString& email) {
    // The addresses the account service makes up for accounts registered without one.
    static const QRegularExpression re(QStringLiteral("\\A\\w+@user\\.quorvi\\.cloud\\z"));
    return re.match(email).hasMatch();
}

// An answer that cannot be read counts as a default UserInfo, so the rows follow from its values
// rather than from an error.
QStringList ProtectAccountViewController::bindingRowKeys(const QByteArray& answer, bool chinese) {
    return bindingRowKeys(UserInfo::fromJson(answer).value_or(UserInfo{}), chinese);
}

QStringList ProtectAccountViewController::bindingRowKeys(const UserInfo& info, bool chinese) {
    QStringList keys;
    // An empty address is no address: the account can still bind one.
    if (info.email.isEmpty() || isRobotEmail(info.email)) keys << QStringLiteral("bind_email_address");
    // Only a phone of exactly 11 characters counts as bound. In Chinese an empty phone therefore
    // offers the row; in other languages the row is not offered at all.
    if (chinese && info.phone.size() != 11) keys << QStringLiteral("bind_phoneNumber");
    return keys;
}

// Builds the list with what is known at once: the switch, and the password row for login kinds 0
// and 3. The binding rows come later, when onUserInfo has the service's answer. For other login
// kinds nothing is asked, and the list stays at the switch alone.
void ProtectAccountViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(QColor(239, 239, 244));
    const QString user = StoredUser();
    const QString pwd = AccountCredentials::accountPassword(user);
    const int kind = LoginShowControl::getInstance().getLoginType();
    infoArray = QStringList{GUI::GUI_TS("AutoLogin")};
    if (kind == 0 || kind == 3) {
        infoArray << GUI::GUI_TS("resetPassword");
        // Without stored credentials the service cannot answer; nothing is sent.
        if (!user.isEmpty() && !pwd.isEmpty())
            account()->getUserInfo(user, pwd);
    }
    addNavBar("account_privacy", [this] { dismissViewController(false); });
    m_table = new QListWidget(this);
    m_table->setObjectName(QStringLiteral("functionTV"));
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QListWidget{background:white;border:none;}"
                                          "QListWidget::item{border-bottom:1px solid #e0e3e8;color:black;padding-left:15px;}"
                                          "QListWidget::item:selected{background:white;color:black;}"));
    // Room for the four possible rows of 44 points, 176 in all, so the hidden scroll bar is not
    // missed.
    m_table->setGeometry(Points::rect(0, 64, Points::screenWidth(), 44 * 4));
    // The row's text is translated, so the tap works from the key that reloadData stored with the
    // item.
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        const QString key = it->data(Qt::UserRole).toString();
        selectRow(key.toUtf8().constData());
    });
    reloadData();
}

// Rebuilds all rows from infoArray. That list holds translated texts, so each text is compared
// with the translations of kRowKeys to find its key again; should two keys translate alike, the
// later one wins.
void ProtectAccountViewController::reloadData() {
    m_table->clear();
    // Clearing the list also does away with the row widget that holds the switch, so the old
    // pointer must go too.
    m_switch = nullptr;
    for (const QString& text : infoArray) {
        QString key;
        for (const char* k : kRowKeys)
            if (GUI::GUI_TS(k) == text) key = QLatin1String(k);
        auto* item = new QListWidgetItem(m_table);
        item->setData(Qt::UserRole, key);
        item->setSizeHint(QSize(0, Points::pt(44)));
        if (key == QLatin1String("AutoLogin")) {
            item->setText(text);
            m_switch = new UISwitch(m_table);
            m_switch->setObjectName(QStringLiteral("autoLoginSwitch"));
            // Set before the signal is connected, so filling the list does not write the setting
            // back.
            m_switch->setChecked(SettingsStore::standard().boolean(QStringLiteral("auto")));
            connect(m_switch, &UISwitch::toggled, this, [this](bool on) { autoLoginAction(on); });
            // The holder fills the row and its stretch pushes the switch to the right, 16 points
            // from the edge.
            auto* holder = new QWidget(m_table);
            auto* lay = new QHBoxLayout(holder);
            lay->setContentsMargins(0, 0, Points::pt(16), 0);
            lay->addStretch(1);
            lay->addWidget(m_switch);
            m_table->setItemWidget(item, holder);
        } else {
            item->setText(text + QStringLiteral("  ›"));
        }
    }
}

// Written through at once, so the choice does not wait for a later save.
void ProtectAccountViewController::autoLoginAction(bool on) {
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QStringLiteral("auto"), on);
    s.synchronize();
}

// Opens the screen behind a row and returns it, or null when there is none. The AutoLogin row has
// no screen, since its switch does the work.
QWidget* ProtectAccountViewController::selectRow(const char* key) {
    const QString k = QLatin1String(key);
    AccountScreen* next = nullptr;
    if (k == QLatin1String("resetPassword")) {
        next = new ResetPasswordViewController();
    } else if (k == QLatin1String("bind_email_address") || k == QLatin1String("bind_phoneNumber")) {
        auto* bind = new BindEmailViewController();
        // The binding screen keeps a plain pointer to this one, so this screen must outlive it.
        bind->delegate = this;
        // Set before the screen is presented, because its viewDidLoad picks the title and the hint
        // by it.
        bind->bindAccountWay = k == QLatin1String("bind_email_address") ? 0 : 1;
        next = bind;
    }
    // A key whose row is not in the list now, such as an address already bound, opens nothing. The
    // screen made for it has not been presented yet, so it is deleted here.
    if (!next || !infoArray.contains(GUI::GUI_TS(key))) {
        delete next;
        return nullptr;
    }
    next->setPresentingViewController(this);
    presentOrderViewController(next);
    return next;
}

// Called by the binding screen after a success. Way 0 removes the e-mail row, any other value the
// phone row.
void ProtectAccountViewController::sendIsSuccessBindEmailMessageWithbindAccountWay(int way) {
    infoArray.removeAll(GUI::GUI_TS(way != 0 ? "bind_phoneNumber" : "bind_email_address"));
    reloadData();
}

void ProtectAccountViewController::onUserInfo(SdkResult result, const UserInfo& info) {
    // An unreadable reply tells of no address: the rows to bind one are offered.
    if (!result.ok() && result.code != AccountAdapter::kBadAnswer) return;
    // Rows are appended without a look at what is there already, so this counts on a single answer
    // to the one request of viewDidLoad.
    for (const QString& key : bindingRowKeys(info, CurrentAppLanguage() == QLatin1String("zh_CN")))
        infoArray << GUI::GUI_TS(key.toUtf8().constData());
    reloadData();
}

// ---- password change ----

ResetPasswordViewController::ResetPasswordViewController() {
    setObjectName(QStringLiteral("ResetPasswordViewController"));
    // The signal serves several kinds of password change; only the answer to an edit concerns this
    // screen.
    connect(account(), &AccountAdapter::passwordChanged, this, [this](AccountAdapter::PasswordChange kind, SdkResult r) {
        if (kind == AccountAdapter::PasswordChange::Edit) onChanged(r);
    });
}

// Builds the table and the form over its cells at the first call and returns the same table
// afterwards. The accessors go through it, so they also work before viewDidLoad.
QWidget* ResetPasswordViewController::tbSettings() {
    if (m_table) return m_table;
    static const PasswordForm::Row rows[3] = {{"Old_Password", "Old_Password", "oldPasswordTF"},
                                              {"New_Password", "PwdInputTip", "currentPasswordTF"},
                                              {"Confirm_new_password", "PwdInputTip2", "confrimTF"}};
    m_table = PasswordForm::makeCellTable(this, 4, rows, m_cells);
    m_form = PasswordForm::overCells(m_cells, true, PasswordForm::Words{}, this);
    return m_table;
}

// Rows are 0 for the old password, 1 for the new one and 2 for its confirmation; any other number
// gives null.
UserInputCell* ResetPasswordViewController::cell(int row) {
    tbSettings();
    return row >= 0 && row < 3 ? m_cells[row] : nullptr;
}
QLineEdit* ResetPasswordViewController::oldPasswordTF() { return cell(0)->inputTextField(); }
QLineEdit* ResetPasswordViewController::currentPasswordTF() { return cell(1)->inputTextField(); }
QLineEdit* ResetPasswordViewController::confrimTF() { return cell(2)->inputTextField(); }

void ResetPasswordViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(QColor(239, 239, 244));
    addNavBar("resetPassword", [this] { dismissViewController(true); });
    // The three input rows 10 points in from either side, the key under them 20 in.
    QVBoxLayout* column = formColumn(80, 10);
    // Three rows of 48 points, 144 in all.
    addRow(column, tbSettings(), 3 * UserInputCell::kRowHeight);
    column->addSpacing(Points::pt(30));
    m_submit = makeButton("submit", "updataBtn");
    m_submit->setFixedHeight(Points::pt(40));
    m_submit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* keyLine = new QHBoxLayout();
    keyLine->setContentsMargins(Points::pt(10), 0, Points::pt(10), 0);
    keyLine->addWidget(m_submit);
    column->addLayout(keyLine);
    connect(m_submit, &QPushButton::clicked, this, [this] { updataBtnClicked(); });
}

void ResetPasswordViewController::showPassword() {
    // Makes sure that m_form exists before it is used.
    tbSettings();
    m_form->toggleShown();
}

// Sends the change only when the form finds no problem. The form names a problem by its text key
// and returns null when there is none.
void ResetPasswordViewController::updataBtnClicked() {
    ProgressHUD& hud = ProgressHUD::instance();
    tbSettings();
    if (const char* problem = m_form->problemKey()) return hud.showError(GUI::GUI_TS(problem), kFieldMs);
    const QString oldPwd = m_form->oldPassword(), pwd = m_form->password();
    // The name of the current login comes first; the stored name stands in when that is empty.
    m_user = AppState::instance().curUserName;
    if (m_user.isEmpty()) m_user = StoredUser();
    // Name and new password are kept until the answer, because onChanged needs them to update the
    // stored password.
    m_newPwd = pwd;
    account()->editPassword(m_user, oldPwd, pwd);
}

// A refusal shows its text and leaves the screen open with the stored password untouched. On
// success the stored password is replaced only if it belongs to the user whose password was
// changed, so another account's entry is not overwritten.
void ResetPasswordViewController::onChanged(SdkResult r) {
    ProgressHUD& hud = ProgressHUD::instance();
    if (!r.ok()) {
        hud.showError(SDKParser::parseError(r.code), kShortMs);
        return;
    }
    // The stored password follows, so the next automatic login and the binding screen use it.
    if (!m_user.isEmpty() && m_user == StoredUser()) AccountCredentials::setAccountPassword(m_user, m_newPwd);
    hud.showSuccess(GUI::GUI_TS("Modify_pwd_success"), kShortMs);
    dismissViewController(true);
}

// ---- binding ----

BindEmailViewController::BindEmailViewController() {
    setObjectName(QStringLiteral("BindEmailViewController"));
    // Codes are sent for other purposes too, so only the two binding kinds are let through.
    connect(account(), &AccountAdapter::codeSent, this, [this](AccountAdapter::CodeKind kind, SdkResult r) {
        if (kind == AccountAdapter::CodeKind::BindPhone || kind == AccountAdapter::CodeKind::BindEmail) onCodeSent(r);
    });
    connect(account(), &AccountAdapter::bound, this, [this](AccountAdapter::Channel, SdkResult r) { onBound(r); });
}
// Defined here, where UiTimer is a complete type, as the countdown's unique_ptr needs for deleting
// it.
BindEmailViewController::~BindEmailViewController() = default;

void BindEmailViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    // Name and password are read once, here, and go with both the code request and the binding.
    userName = StoredUser();
    password = AccountCredentials::accountPassword(userName);
    setBackgroundColor(QColor(238, 239, 241));
    const char* title = bindAccountWay == 0 ? "email_address_bind" : "bind_phoneNumber";
    addNavBar(title, [this] {
        m_closed = true;  // an answer still on its way tells nobody
        dismissViewController(false);
    });
    // The address 80 points down, the code with its key under it, the bind key under those;
    // 20 points in from either side, as wide as a form gets at the most.
    QVBoxLayout* column = formColumn(80, 20);
    m_email = makeField(bindAccountWay == 0 ? "Please_enter_your_email_address" : "enter_phoneNum", "emailTF");
    m_email->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_email->setTextMargins(Points::pt(10), 0, 0, 0);
    addRow(column, m_email, 44);
    column->addSpacing(Points::pt(16));
    m_code = makeField("hint_captcha", "codeTF");
    m_code->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_code->setTextMargins(Points::pt(10), 0, 0, 0);
    // The code field takes what the button leaves, up to the button's edge: its hint, the
    // longest of the form's, reads whole at 320 wide only without a gap between the two.
    m_getCode = new QPushButton(GUI::GUI_TS("get_captcha"), this);
    m_getCode->setObjectName(QStringLiteral("getCodeBtn"));
    m_getCode->setStyleSheet(QStringLiteral("QPushButton{color:#444;background:#e4e6ea;border:1px solid #b0b4ba;border-radius:5px;font-size:12pt;}"));
    fieldWithKey(column, m_code, m_getCode, 90, 44, 0);
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCodeBtnClick(); });
    column->addSpacing(Points::pt(26));
    m_bind = makeButton(title, "bindEmailBtn");
    addRow(column, m_bind, 44);
    connect(m_bind, &QPushButton::clicked, this, [this] { bindEmailBtnClick(); });
}

// A press that reaches the screen itself takes the focus from both fields.
void BindEmailViewController::mousePressEvent(QMouseEvent* e) {
    m_email->clearFocus();
    m_code->clearFocus();
    AccountScreen::mousePressEvent(e);
}

// Shows the message itself, so a caller only has to return when this is false.
bool BindEmailViewController::haveCredentials() {
    if (!userName.isEmpty() && !password.isEmpty()) return true;
    ProgressHUD::instance().showError(GUI::GUI_TS("Please_login_first"), kShortMs);
    return false;
}

// Checks the format first, then whether a code request is still running, then the credentials. A
// tap during the countdown is ignored without a message.
void BindEmailViewController::getCodeBtnClick() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString target = m_email->text();
    if (bindAccountWay == 1 && !AccountRules::isPhoneNumber(target))
        return hud.showError(GUI::GUI_TS("EE_ACCOUNT_PHONE_FORMAT_NOT_CORRECT"), kShortMs);
    if (bindAccountWay == 0 && !AccountRules::isValidEmail(target))
        return hud.showError(GUI::GUI_TS("error_email_formatter"), kShortMs);
    if (isGetCoding) return;
    if (!haveCredentials()) return;
    isGetCoding = true;
    // Started before the request goes out, so an answer finds a running countdown to end.
    countDown = std::make_unique<UiTimer>(1000, true, [this] { showGetCodeInfo(); });
    showGetCodeInfo();  // the first tick at the tap
    account()->sendBindCode(channel(), target, userName, password);
}

// One tick. Counting from 120, the tick at the tap shows 119 and each further second one less; the
// tick that reaches 0 comes 119 seconds after the tap and frees the button under its "ask again"
// title.
void BindEmailViewController::showGetCodeInfo() {
    --getCodeTime;
    if (getCodeTime > 0) {
        m_getCode->setText(QString::number(getCodeTime));
        return;
    }
    endCountDown("ReGetRegCode");
}

// Puts the count, the flag and the timer back together, so the next tap starts afresh from 120.
// Both the last tick and the answer to the code request end here, with different button titles.
void BindEmailViewController::endCountDown(const char* titleKey) {
    getCodeTime = 120;
    isGetCoding = false;
    countDown.reset();  // safe inside its own tick
    m_getCode->setText(GUI::GUI_TS(titleKey));
}

void BindEmailViewController::bindEmailBtnClick() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString target = m_email->text(), code = m_code->text();
    if (bindAccountWay == 1) {
        if (!AccountRules::isPhoneNumber(target))
            return hud.showError(GUI::GUI_TS("EE_ACCOUNT_PHONE_FORMAT_NOT_CORRECT"), kShortMs);
    } else {
        if (code.isEmpty()) return hud.showError(GUI::GUI_TS("forget_code_null"), kShortMs);
        if (!AccountRules::isValidEmail(target)) return hud.showError(GUI::GUI_TS("error_email_formatter"), kShortMs);
    }
    if (!haveCredentials()) return;
    // The black mask stays over the screen while the request runs; onBound takes it down.
    hud.showStatus(QString(), ProgressHUD::MaskBlack);
    account()->bind(channel(), userName, password, target, code);
}

// Only way 1 means the phone; every other value goes by e-mail.
AccountAdapter::Channel BindEmailViewController::channel() const {
    return bindAccountWay == 1 ? AccountAdapter::Channel::Phone : AccountAdapter::Channel::Email;
}

void BindEmailViewController::onCodeSent(SdkResult r) {
    if (m_closed) return;  // an answer still on its way tells nobody
    ProgressHUD& hud = ProgressHUD::instance();
    // The countdown covers the wait for the answer: a success and a failure both end it and give
    // the button its first title back.
    endCountDown("get_captcha");
    if (!r.ok()) hud.showError(SDKParser::parseError(r.code), kShortMs);
    else hud.showSuccess(GUI::GUI_TS("get_code_success"), kShortMs);
}

void BindEmailViewController::onBound(SdkResult r) {
    if (m_closed) return;
    ProgressHUD& hud = ProgressHUD::instance();
    // The waiting mask goes first, before either result is shown.
    hud.dismiss();
    // After a refusal the screen stays open with its fields as typed, for another try.
    if (!r.ok()) {
        hud.showError(SDKParser::parseError(r.code), kShortMs);
        return;
    }
    hud.showSuccess(GUI::GUI_TS("bindingSuccess"), kShortMs);
    // Delegate and way are copied out because dismissing may end this screen's life; after that
    // call no member is touched. The delegate is told last and may be null.
    successBindEmailDelegate* d = delegate;
    const int way = bindAccountWay;
    dismissViewController(true);
    if (d) d->sendIsSuccessBindEmailMessageWithbindAccountWay(way);
}
