#include "account/AccountSettingsScreens.h"
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVBoxLayout>
#include "account/AccountCredentials.h"
#include "account/AccountRules.h"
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
#include "shell/UiTimer.h"

namespace {

constexpr int kShortMs = 1000, kFieldMs = 2000;
const char* const kRowKeys[4] = {"AutoLogin", "resetPassword", "bind_email_address", "bind_phoneNumber"};

QString StoredUser() { return SettingsStore::standard().string(QStringLiteral("username")); }

} // namespace

// ---- account privacy ----

ProtectAccountViewController::ProtectAccountViewController() { setObjectName(QStringLiteral("ProtectAccountViewController")); }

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

void ProtectAccountViewController::install() {
    ScreenRegistry::provide<ScreenId::ProtectAccountViewController>();
    // Complete screens nothing in the program opens by itself; reachable through the ScreenRegistry.
    ScreenRegistry::provide<ScreenId::NewRegisterViewController>();
    ScreenRegistry::provide<ScreenId::RegisterViewController>();
}

bool ProtectAccountViewController::isRobotEmail(const QString& email) {
    // The addresses the account service makes up for accounts registered without one.
    static const QRegularExpression re(QStringLiteral("\\A\\w+@user\\.quorvi\\.cloud\\z"));
    return re.match(email).hasMatch();
}

QStringList ProtectAccountViewController::bindingRowKeys(const QByteArray& answer, bool chinese) {
    const QJsonObject data = QJsonDocument::fromJson(answer).object().value(QStringLiteral("data")).toObject();
    const QJsonValue email = data.value(QStringLiteral("email"));
    const QJsonValue phone = data.value(QStringLiteral("mobile_phone"));
    QStringList keys;
    // An empty or non-text address is no address: the account can still bind one.
    const QString mail = email.isString() ? email.toString() : QString();
    if (mail.isEmpty() || isRobotEmail(mail)) keys << QStringLiteral("bind_email_address");
    const QString number = phone.isString() ? phone.toString() : QString();
    if (chinese && number.size() != 11) keys << QStringLiteral("bind_phoneNumber");
    return keys;
}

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
            TESK_SysGetUserInfo(MsgHandle(), user.toUtf8().constData(), pwd.toUtf8().constData(), 0);
    }
    addNavBar("account_privacy", [this] { dismissViewController(false); });
    m_table = new QListWidget(this);
    m_table->setObjectName(QStringLiteral("functionTV"));
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QListWidget{background:white;border:none;}"
                                          "QListWidget::item{border-bottom:1px solid #e0e3e8;color:black;}"
                                          "QListWidget::item:selected{background:white;color:black;}"));
    m_table->setGeometry(Points::rect(0, 64, Points::screenWidth(), 44 * 4));
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        const QString key = it->data(Qt::UserRole).toString();
        selectRow(key.toUtf8().constData());
    });
    reloadData();
}

void ProtectAccountViewController::reloadData() {
    m_table->clear();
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
            m_switch = new QCheckBox(m_table);
            m_switch->setObjectName(QStringLiteral("autoLoginSwitch"));
            m_switch->setChecked(SettingsStore::standard().boolean(QStringLiteral("auto")));
            connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { autoLoginAction(on); });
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

void ProtectAccountViewController::autoLoginAction(bool on) {
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QStringLiteral("auto"), on);
    s.synchronize();
}

QWidget* ProtectAccountViewController::selectRow(const char* key) {
    const QString k = QLatin1String(key);
    AccountScreen* next = nullptr;
    if (k == QLatin1String("resetPassword")) {
        next = new ResetPasswordViewController();
    } else if (k == QLatin1String("bind_email_address") || k == QLatin1String("bind_phoneNumber")) {
        auto* bind = new BindEmailViewController();
        bind->delegate = this;
        bind->bindAccountWay = k == QLatin1String("bind_email_address") ? 0 : 1;
        next = bind;
    }
    if (!next || !infoArray.contains(GUI::GUI_TS(key))) {
        delete next;
        return nullptr;
    }
    next->setPresentingViewController(this);
    presentOrderViewController(next);
    return next;
}

void ProtectAccountViewController::sendIsSuccessBindEmailMessageWithbindAccountWay(int way) {
    infoArray.removeAll(GUI::GUI_TS(way != 0 ? "bind_phoneNumber" : "bind_email_address"));
    reloadData();
}

void ProtectAccountViewController::OnTeskSDKResult(MsgContent* msg) {
    AccountScreen::OnTeskSDKResult(msg);
    if (!msg || msg->id != 5049 || msg->param1 < 0) return;
    for (const QString& key : bindingRowKeys(QByteArray(msg->str ? msg->str : ""), CurrentAppLanguage() == QLatin1String("zh_CN")))
        infoArray << GUI::GUI_TS(key.toUtf8().constData());
    reloadData();
}

// ---- password change ----

ResetPasswordViewController::ResetPasswordViewController() { setObjectName(QStringLiteral("ResetPasswordViewController")); }

QWidget* ResetPasswordViewController::tbSettings() {
    if (m_table) return m_table;
    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("tbSettings"));
    m_table->setAttribute(Qt::WA_StyledBackground);
    m_table->setStyleSheet(QStringLiteral("#tbSettings{background:white;border-radius:4px;}"));
    auto* lay = new QVBoxLayout(m_table);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    static const char* const titles[3] = {"Old_Password", "New_Password", "Confirm_new_password"};
    static const char* const tips[3] = {"Old_Password", "PwdInputTip", "PwdInputTip2"};
    static const char* const names[3] = {"oldPasswordTF", "currentPasswordTF", "confrimTF"};
    for (int row = 0; row < 3; ++row) {
        auto* c = new UserInputCell(m_table);
        c->setFixedHeight(Points::pt(UserInputCell::kRowHeight));
        c->customTitle()->setText(GUI::GUI_TS(titles[row]));
        QLineEdit* f = c->inputTextField();
        f->setObjectName(QLatin1String(names[row]));
        f->setPlaceholderText(GUI::GUI_TS(tips[row]));
        QFont pf = f->font();
        pf.setPointSize(12);
        f->setFont(pf);
        // Every password field hides its text; the old one has no eye button.
        f->setEchoMode(QLineEdit::Password);
        if (row == 0) c->toggleBtn()->hide();
        else connect(c->toggleBtn(), &QPushButton::clicked, this, [this] { showPassword(); });
        m_cells[row] = c;
        lay->addWidget(c);
    }
    return m_table;
}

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
    const double w = Points::screenWidth();
    tbSettings()->setGeometry(Points::rect(10, 80, w - 20, 3 * UserInputCell::kRowHeight));
    m_submit = makeButton("submit", "updataBtn");
    m_submit->setGeometry(Points::rect(20, 80 + 3 * UserInputCell::kRowHeight + 30, w - 40, 40));
    connect(m_submit, &QPushButton::clicked, this, [this] { updataBtnClicked(); });
}

void ResetPasswordViewController::showPassword() {
    const bool show = currentPasswordTF()->echoMode() == QLineEdit::Password;
    currentPasswordTF()->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    confrimTF()->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    cell(1)->setToggleSelected(!cell(1)->toggleSelected());
    cell(2)->setToggleSelected(!cell(2)->toggleSelected());
}

void ResetPasswordViewController::updataBtnClicked() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString oldPwd = oldPasswordTF()->text(), pwd = currentPasswordTF()->text(), confirm = confrimTF()->text();
    if (pwd != confirm) return hud.showError(GUI::GUI_TS("Password_not_same"), kFieldMs);
    if (pwd.isEmpty() || oldPwd.isEmpty()) return hud.showError(GUI::GUI_TS("Password_empty"), kFieldMs);
    // The new password must meet the rule, whatever the old one is.
    if (!AccountRules::isValidPassword(pwd)) return hud.showError(GUI::GUI_TS("edit_pwd_error5"), kFieldMs);
    m_user = AppState::instance().curUserName;
    if (m_user.isEmpty()) m_user = StoredUser();
    m_newPwd = pwd;
    TESK_SysEditPwd(MsgHandle(), m_user.toUtf8().constData(), oldPwd.toUtf8().constData(), pwd.toUtf8().constData(), 0);
}

void ResetPasswordViewController::OnTeskSDKResult(MsgContent* msg) {
    AccountScreen::OnTeskSDKResult(msg);
    if (!msg || msg->id != 5013) return;
    ProgressHUD& hud = ProgressHUD::instance();
    if (msg->param1 < 0) {
        hud.showError(SDKParser::parseError(msg->param1), kShortMs);
        return;
    }
    // The stored password follows, so the next automatic login and the binding screen use it.
    if (!m_user.isEmpty() && m_user == StoredUser()) AccountCredentials::setAccountPassword(m_user, m_newPwd);
    hud.showSuccess(GUI::GUI_TS("Modify_pwd_success"), kShortMs);
    dismissViewController(true);
}

// ---- binding ----

BindEmailViewController::BindEmailViewController() { setObjectName(QStringLiteral("BindEmailViewController")); }
BindEmailViewController::~BindEmailViewController() = default;

void BindEmailViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    userName = StoredUser();
    password = AccountCredentials::accountPassword(userName);
    setBackgroundColor(QColor(238, 239, 241));
    const char* title = bindAccountWay == 0 ? "email_address_bind" : "bind_phoneNumber";
    addNavBar(title, [this] {
        m_closed = true;  // an answer still on its way tells nobody
        dismissViewController(false);
    });
    const double w = Points::screenWidth();
    m_email = makeField(bindAccountWay == 0 ? "Please_enter_your_email_address" : "enter_phoneNum", "emailTF");
    m_email->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_email->setTextMargins(Points::pt(10), 0, 0, 0);
    m_email->setGeometry(Points::rect(20, 80, w - 40, 44));
    m_code = makeField("hint_captcha", "codeTF");
    m_code->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_code->setTextMargins(Points::pt(10), 0, 0, 0);
    m_code->setGeometry(Points::rect(20, 140, w - 150, 44));
    m_getCode = new QPushButton(GUI::GUI_TS("get_captcha"), this);
    m_getCode->setObjectName(QStringLiteral("getCodeBtn"));
    m_getCode->setStyleSheet(QStringLiteral("QPushButton{color:#444;background:#e4e6ea;border:1px solid #b0b4ba;border-radius:5px;font-size:12pt;}"));
    m_getCode->setGeometry(Points::rect(w - 120, 140, 100, 44));
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCodeBtnClick(); });
    m_bind = makeButton(title, "bindEmailBtn");
    m_bind->setGeometry(Points::rect(20, 210, w - 40, 44));
    connect(m_bind, &QPushButton::clicked, this, [this] { bindEmailBtnClick(); });
}

void BindEmailViewController::mousePressEvent(QMouseEvent* e) {
    m_email->clearFocus();
    m_code->clearFocus();
    AccountScreen::mousePressEvent(e);
}

bool BindEmailViewController::haveCredentials() {
    if (!userName.isEmpty() && !password.isEmpty()) return true;
    ProgressHUD::instance().showError(GUI::GUI_TS("Please_login_first"), kShortMs);
    return false;
}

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
    countDown = std::make_unique<UiTimer>(1000, true, [this] { showGetCodeInfo(); });
    showGetCodeInfo();  // the first tick at the tap
    const QByteArray t = target.toUtf8(), u = userName.toUtf8(), p = password.toUtf8();
    if (bindAccountWay == 1) TESK_SysSendBindingPhoneCode(MsgHandle(), t.constData(), u.constData(), p.constData(), 0);
    else TESK_SysSendBindingEmailCode(MsgHandle(), t.constData(), u.constData(), p.constData(), 0);
}

void BindEmailViewController::showGetCodeInfo() {
    --getCodeTime;
    if (getCodeTime > 0) {
        m_getCode->setText(QString::number(getCodeTime));
        return;
    }
    endCountDown("ReGetRegCode");
}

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
    hud.showStatus(QString(), ProgressHUD::MaskBlack);
    const QByteArray t = target.toUtf8(), c = code.toUtf8(), u = userName.toUtf8(), p = password.toUtf8();
    if (bindAccountWay == 1) TESK_SysBindingPhone(MsgHandle(), u.constData(), p.constData(), t.constData(), c.constData(), 0);
    else TESK_SysBindingEmail(MsgHandle(), u.constData(), p.constData(), t.constData(), c.constData(), 0);
}

void BindEmailViewController::OnTeskSDKResult(MsgContent* msg) {
    AccountScreen::OnTeskSDKResult(msg);
    if (!msg || m_closed) return;
    ProgressHUD& hud = ProgressHUD::instance();
    switch (msg->id) {
    case 5050:
    case 5054:
        endCountDown("get_captcha");
        if (msg->param1 < 0) hud.showError(SDKParser::parseError(msg->param1), kShortMs);
        else hud.showSuccess(GUI::GUI_TS("get_code_success"), kShortMs);
        break;
    case 5051:
    case 5055: {
        hud.dismiss();
        if (msg->param1 < 0) {
            hud.showError(SDKParser::parseError(msg->param1), kShortMs);
            break;
        }
        hud.showSuccess(GUI::GUI_TS("bindingSuccess"), kShortMs);
        successBindEmailDelegate* d = delegate;
        const int way = bindAccountWay;
        dismissViewController(true);
        if (d) d->sendIsSuccessBindEmailMessageWithbindAccountWay(way);
        break;
    }
    default:
        break;
    }
}
