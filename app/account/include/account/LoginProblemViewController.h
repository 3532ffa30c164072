#pragma once
#include <QListWidget>
#include <QPointer>
#include "account/AccountScreen.h"
#include "account/ForgetPasswordViewController.h"

class UserInfoDelegate;

// The login screen's help: registration of a new account and the reset of a forgotten
// password; hands the user name and new password of a reset back to the login screen.
class LoginProblemViewController : public AccountScreen, public ForgetPasswordVCUpdateUserNameAndPasswordDelegate {
    Q_OBJECT
public:
    LoginProblemViewController();
    // Non-owning: the login screen, which sets it before presenting this screen.
    UserInfoDelegate* delegate = nullptr;
    QListWidget* solveProblemTV() const { return m_table; }
    // Acts as a tap on the row with that text key ("Register_User", "forget_psd").
    void selectRow(const char* key);
    void updateUserName(const QString& user, const QString& password) override;
    void dimissCurrenViewController() override;
    void backAction();

protected:
    void viewDidLoad() override;

private:
    void rowSelected(int row);
    QListWidget* m_table = nullptr;
};
