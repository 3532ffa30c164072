#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "account/AccountScreen.h"

class UISwitch;
class PasswordForm;
class UiTimer;
class UserInputCell;

// Told by the binding screen after a successful binding (0 e-mail, 1 phone).
class successBindEmailDelegate {
public:
    virtual ~successBindEmailDelegate() {}
    virtual void sendIsSuccessBindEmailMessageWithbindAccountWay(int way) = 0;
};

// The account screen of the settings: automatic login, and for a cloud account the password
// change and the binding of an e-mail address or phone number.
class ProtectAccountViewController : public AccountScreen, public successBindEmailDelegate {
    Q_OBJECT
public:
    ProtectAccountViewController();
    // Registers the screen (and the other account screens the shell opens by class name).
    static void install();
    // The shown row texts, in order.
    QStringList infoArray;
    QListWidget* functionTV() const { return m_table; }
    UISwitch* autoLoginSwitch() const { return m_switch; }
    // Acts as a tap on the row with that text key.
    QWidget* selectRow(const char* key);
    void autoLoginAction(bool on);
    static bool isRobotEmail(const QString& email);
    // The text keys of the binding rows a user-data answer (5049 text) asks for; chinese:
    // the application language is "zh_CN".
    static QStringList bindingRowKeys(const QByteArray& answer, bool chinese);
    static QStringList bindingRowKeys(const UserInfo& info, bool chinese);
    void sendIsSuccessBindEmailMessageWithbindAccountWay(int way) override;

protected:
    void viewDidLoad() override;

private:
    void reloadData();
    void onUserInfo(SdkResult result, const UserInfo& info);
    QListWidget* m_table = nullptr;
    UISwitch* m_switch = nullptr;
};

// Password change of the logged-in cloud account: old password, new one twice.
class ResetPasswordViewController : public AccountScreen {
    Q_OBJECT
public:
    ResetPasswordViewController();
    QWidget* tbSettings();
    UserInputCell* cell(int row);
    QLineEdit* oldPasswordTF();
    QLineEdit* currentPasswordTF();
    QLineEdit* confrimTF();
    QPushButton* updataBtn() const { return m_submit; }
    void updataBtnClicked();
    void showPassword();

protected:
    void viewDidLoad() override;

private:
    void onChanged(SdkResult r);
    QWidget* m_table = nullptr;
    UserInputCell* m_cells[3] = {nullptr, nullptr, nullptr};
    PasswordForm* m_form = nullptr;
    QPushButton* m_submit = nullptr;
    // The account and new password of the request in flight (stored on success).
    QString m_user, m_newPwd;
};

// Binds an e-mail address (way 0) or a phone number (way 1) to the logged-in account.
class BindEmailViewController : public AccountScreen {
    Q_OBJECT
public:
    BindEmailViewController();
    ~BindEmailViewController() override;
    int bindAccountWay = 0;
    successBindEmailDelegate* delegate = nullptr;  // non-owning
    bool isGetCoding = false;
    int getCodeTime = 120;
    QLineEdit* emailTF() const { return m_email; }
    QLineEdit* codeTF() const { return m_code; }
    QPushButton* getCodeBtn() const { return m_getCode; }
    QPushButton* bindEmailBtn() const { return m_bind; }
    void getCodeBtnClick();
    void showGetCodeInfo();
    void bindEmailBtnClick();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void endCountDown(const char* titleKey);
    AccountAdapter::Channel channel() const;
    void onCodeSent(SdkResult r);
    void onBound(SdkResult r);
    bool haveCredentials();
    QString userName, password;
    bool m_closed = false;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_getCode = nullptr;
    QPushButton* m_bind = nullptr;
    std::unique_ptr<UiTimer> countDown;
};
