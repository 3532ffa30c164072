/*
 * Shows the login form, sends the entered account to the SDK and finishes the login when the
 * answer arrives. viewDidLoad builds and fills the fields, login() starts the request and puts up
 * a status, and OnTeskSDKResult takes the answer as message 5000. Success stores the account,
 * hands the answer's data on through a notification and dismisses the screen; failure leaves the
 * form in place for another try. The settings store links one run to the next, since it supplies
 * the fields when the screen loads.
 */
#include "main/StartupScreens.h"
#include <QLabel>
#include <QVBoxLayout>
#include <cstring>
#include "main/AppDelegate.h"
#include "shell/ClickPicViewController.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SecretBox.h"
#include "shell/SettingsStore.h"

UserLoginViewController::UserLoginViewController() { setObjectName(QStringLiteral("UserLoginViewController")); }

void UserLoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    m_bar = MyNavigationBar::makeFullBar(this, "Login", nullptr);
    m_bar->btnLeft()->hide();
    auto* body = new QWidget(this);
    body->setGeometry(Points::rect(20, 90, Points::kScreenWidth - 40, 260));
    auto* lay = new QVBoxLayout(body);
    m_user = new QLineEdit(body);
    m_user->setObjectName(QStringLiteral("userField"));
    m_user->setPlaceholderText(GUI::GUI_TS("User_Name"));
    m_password = new QLineEdit(body);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(GUI::GUI_TS("Password"));
    m_auto = new QCheckBox(GUI::GUI_TS("Auto_Login"), body);
    m_auto->setObjectName(QStringLiteral("autoLoginBox"));
    m_login = new QPushButton(GUI::GUI_TS("Login"), body);
    m_login->setObjectName(QStringLiteral("loginButton"));
    lay->addWidget(m_user);
    lay->addWidget(m_password);
    lay->addWidget(m_auto);
    lay->addWidget(m_login);
    lay->addStretch(1);
    connect(m_login, &QPushButton::clicked, this, [this] { login(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { login(); });

    // Filled in with the stored account, or the first time with the one the launcher gives.
    SettingsStore& s = SettingsStore::standard();
    QString user = s.string(QStringLiteral("username"));
    QString pwd = SecretBox::open(s.string(QStringLiteral("password")));
    // Name and password are replaced as a pair, so a stored password is not joined to the
    // launcher's name. Variables that are not set give empty fields.
    if (user.isEmpty()) {
        user = QString::fromLocal8Bit(qgetenv("TESK_APP_FIRST_USER"));
        pwd = QString::fromLocal8Bit(qgetenv("TESK_APP_FIRST_PASSWORD"));
    }
    m_user->setText(user);
    m_password->setText(pwd);
    // Ticked until a choice has been stored; after that a stored false is respected.
    m_auto->setChecked(s.contains(QStringLiteral("auto")) ? s.boolean(QStringLiteral("auto")) : true);
}

void UserLoginViewController::login() {
    if (m_user->text().isEmpty() || m_password->text().isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Login_Error"));
        return;
    }
    AppDelegate* app = AppDelegate::shared();
    // A set isInitSDK means the initialisation is still due: it is done here ahead of the server
    // and login calls, then cleared so a second attempt does not repeat it.
    if (app && app->isInitSDK) {
        TESK_InitNetSDK(0);
        app->isInitSDK = 0;
    }
    const QByteArray hosts = AppDelegate::loginHosts().toUtf8();
    TESK_SysInitServer(hosts.constData(), 15010);
    if (app) {
        app->isFistLogin = 1;
        if (app->deviceController) app->deviceController->deviceSource = 0;
        // Logs m_seq + 1 because the counter is raised only in the request below; with m_seq at 4,
        // both carry 5.
        app->logEvent(QStringLiteral("sdk TESK_SysLoginGetDevList %1 %2 *** %3").arg(MsgHandle()).arg(m_user->text()).arg(m_seq + 1));
    }
    TESK_SysLoginGetDevList(MsgHandle(), m_user->text().toUtf8().constData(), m_password->text().toUtf8().constData(),
                            ++m_seq);
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Login"));
}

void UserLoginViewController::OnTeskSDKResult(MsgContent* msg) {
    BaseViewController::OnTeskSDKResult(msg);
    // Other messages have already been given to the base class above and must not touch the HUD or
    // the stored account.
    if (msg->id != 5000) return;
    ProgressHUD::instance().dismiss();
    AppDelegate* app = AppDelegate::shared();
    if (app) app->logEvent(QStringLiteral("result 5000 %1").arg(msg->param1));
    // A negative value is an error code, so -1 is shown and nothing is stored. Zero counts as
    // success and goes on to the notification like a positive value.
    if (msg->param1 < 0) {
        GUI::ShowNError(msg->param1);
        return;
    }
    // New credentials replace the stored ones only after the login succeeded; the password
    // is kept sealed.
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QStringLiteral("username"), m_user->text());
    s.setValue(QStringLiteral("password"), SecretBox::seal(m_password->text()));
    s.setValue(QStringLiteral("auto"), m_auto->isChecked());
    s.setValue(QLatin1String(SettingKeys::kConnectionMode), QStringLiteral("Remote"));
    s.synchronize();
    if (app) app->curUserName = m_user->text();
    GUI::SendMessag(QLatin1String(Notify::DevListUpdate), msg->pData, msg->param1);
    if (NavigationStack* nav = navigationStack()) nav->dismiss(this, true);
    if (app) app->logEvent(QStringLiteral("screen UserLoginViewController dismissed"));
}
