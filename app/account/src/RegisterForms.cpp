#include "account/RegisterForms.h"
#include <QLabel>
#include <QMessageBox>
#include "account/AccountRules.h"
#include "account/SDKParser.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kLongMs = 3000;

// The error text of a code, looked up once more as a text key (a text that is no key stays).
QString ErrorAsKey(int code) {
    const QString t = SDKParser::parseError(code);
    return GUI::GUI_TS(t.toUtf8().constData());
}

} // namespace

// ---- new form ----

NewRegisterViewController::NewRegisterViewController() { setObjectName(QStringLiteral("NewRegisterViewController")); }
NewRegisterViewController::~NewRegisterViewController() = default;

int NewRegisterViewController::userNameBytes(const QString& name) {
    const QByteArray b = name.toUtf8();
    return (int)std::min<qsizetype>(b.size(), 31);
}

void NewRegisterViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(Qt::white);
    auto* bar = MyNavigationBar::makeCompactBar(this, "Register_User", 200, 25, [this] { dismissViewController(true); });
    bar->setObjectName(QStringLiteral("navBar"));
    const double w = Points::screenWidth();
    static const char* const holders[5] = {"UserName", "Password", "Confirm_Password", "Email", "code"};
    static const char* const names[5] = {"userNameTF", "passwordTF", "confirmPasswordTF", "emailTF", "codeTF"};
    for (int i = 0; i < 5; ++i) {
        QLineEdit* f = makeField(holders[i], names[i]);
        f->setProperty("tag", kUserTag + i);
        const double fw = i == 4 ? (w - 80) - 110 : w - 80;
        f->setGeometry(Points::rect(40, 80 + i * 50, fw, 40));
        if (i == 1 || i == 2) f->setEchoMode(QLineEdit::Password);
        connect(f, &QLineEdit::editingFinished, this, [this, f] { checkEmailForrmat(f); });
        m_fields[i] = f;
    }
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("pwdToggleBtn"));
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setGeometry(Points::rect(w - 70, 140, 20, 20));
    Images::setBackground(m_toggle, QStringLiteral("icon_hide_nor.png"));
    m_toggle->setStyleSheet(QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
    connect(m_toggle, &QPushButton::clicked, this, [this] { showPassword(); });
    m_getCode = makeButton("get_captcha", "getCodeBtn");
    m_getCode->setGeometry(Points::rect(w - 140, 280, 100, 40));
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCode(); });
    m_register = makeButton("Register_User", "confirmRegisteBtn");
    m_register->setGeometry(Points::rect(40, 340, w - 80, 40));
    connect(m_register, &QPushButton::clicked, this, [this] { registeNewUser(); });
}

void NewRegisterViewController::mousePressEvent(QMouseEvent* e) {
    if (QWidget* f = focusWidget()) f->clearFocus();
    AccountScreen::mousePressEvent(e);
}

void NewRegisterViewController::showPassword() {
    const bool show = passwordTF()->echoMode() == QLineEdit::Password;
    passwordTF()->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    confirmPasswordTF()->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    Images::setBackground(m_toggle, show ? QStringLiteral("icon_hide_sel.png") : QStringLiteral("icon_hide_nor.png"));
    m_toggle->setProperty("selected", show);
}

void NewRegisterViewController::checkEmailForrmat(QLineEdit* field) {
    if (!field) return;
    ProgressHUD& hud = ProgressHUD::instance();
    const int tag = field->property("tag").toInt();
    if (tag == kUserTag) {
        const QString name = field->text();
        const int n = userNameBytes(name);
        if (n < 4 || n > 15 || !AccountRules::isValidUserName(name)) hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    } else if (tag == kConfirmTag) {
        if (passwordTF()->text() != confirmPasswordTF()->text()) hud.showError(GUI::GUI_TS("Password_not_same"), kLongMs);
    }
}

void NewRegisterViewController::getCode() {
    if (recivingCode) return;
    ProgressHUD& hud = ProgressHUD::instance();
    const QString user = userNameTF()->text(), mail = emailTF()->text();
    if (user.isEmpty() || mail.isEmpty()) return hud.showError(GUI::GUI_TS("Info_Error1"), kLongMs);
    const int n = userNameBytes(user);
    if (n < 4 || n > 15) return hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    if (passwordTF()->text() != confirmPasswordTF()->text()) return hud.showError(GUI::GUI_TS("Password_not_same"), kLongMs);
    if (!AccountRules::isValidEmail(mail)) return hud.showError(GUI::GUI_TS("Invalid_Email"), kLongMs);
    TESK_SysCheckUserName(MsgHandle(), user.toUtf8().constData(), reqSeqNum++);
}

void NewRegisterViewController::getEmailCode() {
    ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskClear);
    TESK_SysSendEmailCode(MsgHandle(), emailTF()->text().toUtf8().constData(), reqSeqNum++);
}

void NewRegisterViewController::myTimeCount() {
    m_getCode->setText(QString::number(continueTime) + QStringLiteral("s"));
    --continueTime;
    if (continueTime < 1) getCodeBtnResign();
}

void NewRegisterViewController::getCodeBtnResign() {
    myTimer.reset();  // safe inside its own tick
    m_getCode->setText(GUI::GUI_TS("get_captcha"));
    recivingCode = false;
}

void NewRegisterViewController::registeNewUser() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString user = userNameTF()->text(), pwd = passwordTF()->text(), confirm = confirmPasswordTF()->text();
    const QString mail = emailTF()->text(), code = codeTF()->text();
    if (user.isEmpty() || pwd.isEmpty() || confirm.isEmpty() || mail.isEmpty() || code.isEmpty())
        return hud.showError(GUI::GUI_TS("fill_Info"), kLongMs);
    if (!AccountRules::isValidUserName(user)) return hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    if (pwd != confirm) return hud.showError(GUI::GUI_TS("Password_not_same"), kLongMs);
    if (!AccountRules::isValidPassword(pwd)) return hud.showError(GUI::GUI_TS("edit_pwd_error5"), kLongMs);
    hud.showStatus(QString(), ProgressHUD::MaskClear);
    TESK_SysRegisterByEmail(MsgHandle(), user.toUtf8().constData(), pwd.toUtf8().constData(), mail.toUtf8().constData(),
                            code.toUtf8().constData(), reqSeqNum++);
}

void NewRegisterViewController::OnTeskSDKResult(MsgContent* msg) {
    AccountScreen::OnTeskSDKResult(msg);
    if (!msg) return;
    ProgressHUD& hud = ProgressHUD::instance();
    switch (msg->id) {
    case 5046:
        hud.dismiss();
        if (msg->param1 < 0) hud.showError(ErrorAsKey(msg->param1), kLongMs);
        else getEmailCode();
        break;
    case 5041:
        hud.dismiss();
        if (msg->param1 < 0) {
            hud.showError(SDKParser::parseError(msg->param1), kLongMs);
            getCodeBtnResign();
            break;
        }
        myTimer = std::make_unique<UiTimer>(1000, true, [this] { myTimeCount(); });
        continueTime = 120;
        recivingCode = true;
        break;
    case 5042: {
        hud.dismiss();
        if (msg->param1 < 0) {
            hud.showError(ErrorAsKey(msg->param1), kLongMs);
            break;
        }
        hud.showSuccess(GUI::GUI_TS("Register_Success"));
        if (updateDelegate) updateDelegate->updateUserName(userNameTF()->text(), passwordTF()->text());
        auto* later = delegate;
        dismissViewController(false);
        if (later) later->dimissCurrenViewController();
        break;
    }
    default:
        break;
    }
}

// ---- older form ----

RegisterViewController::RegisterViewController() { setObjectName(QStringLiteral("RegisterViewController")); }

void RegisterViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(Qt::white);
    auto* bar = MyNavigationBar::makeCompactBar(this, "Register_User", 200, 25, [this] { dismissViewController(true); });
    bar->setObjectName(QStringLiteral("navBar"));
    const double w = Points::screenWidth(), h = Points::screenHeight();
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(Points::rect((w - 320) / 2, (h - 240) / 2, 320, 240));
    const double labelW = LanguageTools::checkSystemCurrentLaguageIsChinese() ? 75 : 100;
    static const char* const labels[4] = {"UserName", "Password", "Confirm_Password", "Email"};
    static const char* const names[4] = {"txUser", "txPass1", "txPass2", "txEmail"};
    QLineEdit* fields[4];
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(GUI::GUI_TS(labels[i]), panel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        l->setGeometry(Points::rect(0, 20 + i * 40, labelW, 30));
        auto* e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(names[i]));
        e->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid rgb(100,164,230);background:white;color:black;}"));
        e->setGeometry(Points::rect(labelW + 10, 20 + i * 40, 185, 30));
        if (i == 1 || i == 2) e->setEchoMode(QLineEdit::Password);
        connect(e, &QLineEdit::returnPressed, e, [e] { e->clearFocus(); });
        fields[i] = e;
    }
    _txUser = fields[0];
    _txPass1 = fields[1];
    _txPass2 = fields[2];
    _txEmail = fields[3];
    m_confirm = makeButton("Register_User", "confirmBtn");
    m_confirm->setParent(panel);
    m_confirm->setGeometry(Points::rect(40, 190, 110, 36));
    connect(m_confirm, &QPushButton::clicked, this, [this] { btnConfirmClicked(); });
    m_cancel = makeButton("Cancel", "cancelBtn");
    m_cancel->setParent(panel);
    m_cancel->setGeometry(Points::rect(170, 190, 110, 36));
    connect(m_cancel, &QPushButton::clicked, this, [this] { btnCancelClicked(); });
}

void RegisterViewController::mousePressEvent(QMouseEvent* e) {
    for (QLineEdit* f : {_txUser, _txPass1, _txPass2, _txEmail}) f->clearFocus();
    AccountScreen::mousePressEvent(e);
}

void RegisterViewController::alert(const char* msgKey, const char* titleKey) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, titleKey ? GUI::GUI_TS(titleKey) : QString(), GUI::GUI_TS(msgKey),
                                QMessageBox::NoButton, window());  // outlives the form's closing
    box->setObjectName(QStringLiteral("registerAlert"));
    box->setProperty("messageKey", QLatin1String(msgKey));
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_alert = box;
}

void RegisterViewController::btnConfirmClicked() {
    const QString user = _txUser->text(), mail = _txEmail->text();
    if (user.isEmpty() || mail.isEmpty()) return alert("Info_Error1", "Error_Warning");
    if (user.contains(QLatin1Char(' '))) return alert("Info_Error2", "Error_Warning");
    if (!AccountRules::isValidEmailOldForm(mail)) return alert("Invalid_Email", nullptr);
    if (_txPass2->text() != _txPass1->text()) return alert("Password_not_same", nullptr);
    // An account without a password cannot log in.
    if (_txPass1->text().isEmpty()) return alert("Password_empty", nullptr);
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Register_user"));
    TESK_SysRegisterUser(MsgHandle(), user.toUtf8().constData(), _txPass1->text().toUtf8().constData(),
                         mail.toUtf8().constData(), 0);
}

void RegisterViewController::btnCancelClicked() { dismissViewController(true); }

void RegisterViewController::OnTeskSDKResult(MsgContent* msg) {
    AccountScreen::OnTeskSDKResult(msg);
    if (!msg || msg->id != 5001) return;
    ProgressHUD::instance().dismiss();
    if (msg->param1 == -214206) return alert("User_Exsit", "Register_Failed");
    if (msg->param1 < 0) return alert("Register_failed_check", "Register_Failed");
    alert("Register_Success", nullptr);
    dismissViewController(true);
}
