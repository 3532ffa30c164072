#pragma once
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "account/AccountScreen.h"
#include "account/ForgetPasswordViewController.h"

#include <QMessageBox>
class PasswordForm;
class UiTimer;

// Two single-screen registration forms beside the three-step one. Nothing in the program
// opens them by itself (they are registered by class name).

// User name, passwords, e-mail and code: the name is checked, then a code is mailed, then
// the account is registered by e-mail and code.
class NewRegisterViewController : public AccountScreen {
    Q_OBJECT
public:
    enum { kUserTag = 101, kPasswordTag = 102, kConfirmTag = 103, kEmailTag = 104, kCodeTag = 105 };
    NewRegisterViewController();
    ~NewRegisterViewController() override;
    bool recivingCode = false;
    qint64 continueTime = 0;
    int reqSeqNum = 0;
    updateUserNameAndPasswordDelegate* updateDelegate = nullptr;  // non-owning
    updateUserNameAndPasswordDelegate* delegate = nullptr;        // non-owning
    QLineEdit* userNameTF() const { return m_fields[0]; }
    QLineEdit* passwordTF() const { return m_fields[1]; }
    QLineEdit* confirmPasswordTF() const { return m_fields[2]; }
    QLineEdit* emailTF() const { return m_fields[3]; }
    QLineEdit* codeTF() const { return m_fields[4]; }
    QPushButton* getCodeBtn() const { return m_getCode; }
    QPushButton* confirmRegisteBtn() const { return m_register; }
    QPushButton* pwdToggleBtn() const { return m_toggle; }
    // The end-of-editing check of the field with that tag.
    void checkEmailForrmat(QLineEdit* field);
    void getCode();
    void myTimeCount();
    void getCodeBtnResign();
    void registeNewUser();
    // UTF-8 bytes of the first 31 bytes' worth of the name (the length test).
    static int userNameBytes(const QString& name);

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void getEmailCode();
    void onRegistered(SdkResult r);
    QLineEdit* m_fields[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QPushButton* m_getCode = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_toggle = nullptr;
    PasswordForm* m_form = nullptr;
    std::unique_ptr<UiTimer> myTimer;
};

// The older form: user name, password twice and e-mail; registers without a code.
class RegisterViewController : public AccountScreen {
    Q_OBJECT
public:
    RegisterViewController();
    QLineEdit* txUser() const { return _txUser; }
    QLineEdit* txPass1() const { return _txPass1; }
    QLineEdit* txPass2() const { return _txPass2; }
    QLineEdit* txEmail() const { return _txEmail; }
    QPushButton* confirmBtn() const { return m_confirm; }
    QPushButton* cancelBtn() const { return m_cancel; }
    // The last alert shown (null when none is open).
    QMessageBox* lastAlert() const { return m_alert; }
    void btnConfirmClicked();
    void btnCancelClicked();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void alert(const char* msgKey, const char* titleKey);
    void onRegistered(SdkResult r);
    QLineEdit* _txUser = nullptr;
    QLineEdit* _txPass1 = nullptr;
    QLineEdit* _txPass2 = nullptr;
    QLineEdit* _txEmail = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    PasswordForm* m_form = nullptr;
    QPointer<QMessageBox> m_alert;
};
