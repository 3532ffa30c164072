#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "account/AccountScreen.h"

class PasswordForm;
class UiTimer;
class UserInputCell;

// Registration in three screens presented one over the other: the account (phone number or
// e-mail address) and a code request; the code; the user name and password. The last one
// closes everything above the login screen on success and fills the login fields.

// Step 1: the account and the code request.
class RegisterGetCodeViewController : public AccountScreen {
    Q_OBJECT
public:
    RegisterGetCodeViewController();
    QLineEdit* phoneTF() const { return m_phone; }
    QPushButton* getCodeBtn() const { return m_getCode; }
    QLabel* errorTipLabel() const { return m_error; }
    QPushButton* jumpBtn() const { return m_jump; }
    void getCodeBtnClicked();
    void jumpToRegister();
    void backViewController();
    // Codes after which the skip button stays hidden.
    static bool hidesSkip(int code) { return code == -213108 || code == -210004; }

protected:
    void viewDidLoad() override;

private:
    void onCodeSent(SdkResult r);
    QLineEdit* m_phone = nullptr;
    QPushButton* m_getCode = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_jump = nullptr;
};

// Step 2: the code, with a 120-second countdown before it can be asked for again.
class RegisterInputCodeViewController : public AccountScreen {
    Q_OBJECT
public:
    RegisterInputCodeViewController();
    ~RegisterInputCodeViewController() override;
    QString phoneStr;
    qint64 sendTime = 120;
    QLineEdit* codeTF() const { return m_code; }
    QPushButton* getCodeBtn() const { return m_getCode; }
    QLabel* errorTipLabel() const { return m_error; }
    QPushButton* submitCodeBtn() const { return m_submit; }
    QPushButton* jumpBtn() const { return m_jump; }
    void countDownFunction();
    void getCodeBtnClicked();
    void nextToRegister();
    void jumpToRegister();
    void backViewController();

protected:
    void viewDidLoad() override;

private:
    void initData();
    void onCodeSent(SdkResult r);
    QLineEdit* m_code = nullptr;
    QPushButton* m_getCode = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_jump = nullptr;
    std::unique_ptr<UiTimer> countDownTimer;
};

// Step 3: user name and password; registers by e-mail and code, by phone and code, or
// without a code.
class ZQRegisterViewController : public AccountScreen {
    Q_OBJECT
public:
    ZQRegisterViewController();
    // Null when opened by a skip button.
    QString phoneOrEmail;
    QString registerCode;
    QWidget* tbSettings();
    QLineEdit* userNameTF();
    QLineEdit* pwdTF();
    QLineEdit* confrimTF();
    UserInputCell* cell(int row);
    QPushButton* registerBtn() const { return m_register; }
    void registerBtnClicked();
    void showPassword();
    void backViewController();

protected:
    void viewDidLoad() override;

private:
    void onRegistered();
    QWidget* m_table = nullptr;
    UserInputCell* m_cells[3] = {nullptr, nullptr, nullptr};
    PasswordForm* m_form = nullptr;
    QPushButton* m_register = nullptr;
};
