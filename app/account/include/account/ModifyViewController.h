#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "TeskSDK/TeskSDK.h"
#include "account/AccountScreen.h"

class PasswordForm;

// The short password form: user name, old password and the new one twice, sent as they are
// (no password rule) with TESK_SysModifyPwd. Opened from the login help screen.
class ModifyViewController : public AccountScreen {
    Q_OBJECT
public:
    ModifyViewController();
    QLineEdit* txUser() const { return m_user; }
    QLineEdit* txPass1() const { return m_pass[0]; }
    QLineEdit* txPass2() const { return m_pass[1]; }
    QLineEdit* txPass3() const { return m_pass[2]; }
    QLabel* label(int i) const { return i >= 0 && i < 4 ? m_labels[i] : nullptr; }
    QPushButton* confirmBtn() const { return m_confirm; }
    QPushButton* cancelBtn() const { return m_cancel; }
    void btnModifyClicked();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void onChanged(SdkResult r);
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass[3] = {nullptr, nullptr, nullptr};
    QLabel* m_labels[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    PasswordForm* m_form = nullptr;
    // The account and new password of the request in flight.
    QString m_sentUser, m_sentPwd;
};
