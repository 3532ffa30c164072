#pragma once
#include <QPointer>
#include <QString>
#include "shell/BaseViewController.h"

class MyNavigationBar;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the login password of the user this application logs in to a device with. The
// device decides whether the typed old password is right: the request carries its hash, not
// the stored hash read from "Users". After the change the device record keeps the new
// password, so the application's own reconnects go on working. No password, hash or request
// text is logged; request buffers are wiped after sending.
class SetPasswordViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 15000;
    // The device's answer to a change whose old password was wrong.
    static constexpr int kWrongPassword = -11301;

    explicit SetPasswordViewController(QWidget* parent = nullptr);
    ~SetPasswordViewController() override;

    void setDevID(const QString& id) { m_devID = id; }
    QString devID() const { return m_devID; }

    void btnSaveClicked();
    void btnBackClicked();
    void done();
    void cancel();
    void OnTeskSDKResult(MsgContent* msg) override;

    // The user whose password changes: the device record's login name ("admin" without one).
    QString loginUser() const;

    QLineEdit* oldPwdTF() const { return m_fields[0]; }
    QLineEdit* newPwdTF() const { return m_fields[1]; }
    QLineEdit* confirmPwdTF() const { return m_fields[2]; }
    QLabel* fieldLabel(int i) const { return i >= 0 && i < 3 ? m_labels[i] : nullptr; }
    QPushButton* saveButton() const { return m_saveBtn; }
    MyNavigationBar* navigationBar() const { return m_bar; }

protected:
    void viewDidLoad() override;

private:
    void createNavgationbar();
    void createView();
    void requestUsers();
    void onUsers(MsgContent* msg);
    void sendChange();
    void onChanged(MsgContent* msg);
    void storeNewPassword();
    void endEditing();

    QString m_devID;
    QLineEdit* m_fields[3] = {};
    QLabel* m_labels[3] = {};
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_saveBtn = nullptr;
    bool m_closing = false;
};
