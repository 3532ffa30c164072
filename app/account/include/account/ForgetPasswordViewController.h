#pragma once
class QVBoxLayout;
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include "TeskSDK/TeskSDK.h"
#include "account/AccountScreen.h"

class PasswordForm;
class UiTimer;

// Told the user name and the new password after a successful reset, then that the reset
// screen has closed.
class ForgetPasswordVCUpdateUserNameAndPasswordDelegate {
public:
    virtual ~ForgetPasswordVCUpdateUserNameAndPasswordDelegate() {}
    virtual void updateUserName(const QString& user, const QString& password) = 0;
    virtual void dimissCurrenViewController() = 0;
};
// The same two calls, as the registration form names them.
using updateUserNameAndPasswordDelegate = ForgetPasswordVCUpdateUserNameAndPasswordDelegate;

// A forgotten password: a code to the account's phone or e-mail, the code checked, then the
// new password. Both steps sit on one panel; the second appears when the code is accepted.
class ForgetPasswordViewController : public AccountScreen {
    Q_OBJECT
public:
    ForgetPasswordViewController();
    ~ForgetPasswordViewController() override;

    // 0 e-mail, 1 phone.
    int getCodeWay = 0;
    bool isReceivingCode = false;
    qint64 continueTime = 0;
    int reqSeqNum = 0;
    QString userNameStr;
    // Non-owning; the opener outlives the screen or clears them.
    ForgetPasswordVCUpdateUserNameAndPasswordDelegate* updateDelegate = nullptr;
    ForgetPasswordVCUpdateUserNameAndPasswordDelegate* delegate = nullptr;

    QWidget* bgView() const { return m_bg; }
    QLineEdit* emailTF() const { return m_email; }
    QLineEdit* codeTF() const { return m_code; }
    QPushButton* getCodeBtn() const { return m_getCode; }
    QPushButton* checkCodeBtn() const { return m_check; }
    QLabel* userNameLabel() const { return m_userName; }
    QLineEdit* NewPasswordTF() const { return m_newPwd; }
    QLineEdit* comfirmPasswordTF() const { return m_confirmPwd; }
    QPushButton* confirmBtn() const { return m_confirm; }
    QPushButton* pwdToggleBtn() const { return m_toggle; }
    bool timerRunning() const { return (bool)myTimer; }

    void getCode();
    void myTimeCount();
    void getCodeBtnResign();
    void checkCode();
    void gotoNext();
    void confirmResetPassword();
    void showPassword();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void initParameter();
    void addModifyPasswordVeiw();
    int nextSeq() { return reqSeqNum++; }
    AccountAdapter::Channel channel() const;
    void onCodeSent(SdkResult r);
    void onCodeChecked(SdkResult r, const QString& user);
    void onReset(SdkResult r);
    QWidget* m_bg = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_getCode = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_userName = nullptr;
    QLineEdit* m_newPwd = nullptr;
    QLineEdit* m_confirmPwd = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_toggle = nullptr;
    PasswordForm* m_form = nullptr;
    std::unique_ptr<UiTimer> myTimer;
    // The code of the check in flight, and the one the service accepted: the reset carries it.
    QString m_checkingCode, m_verifiedCode;
    bool m_raised = false;
};
