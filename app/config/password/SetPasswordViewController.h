#pragma once
#include <QPointer>
#include <QString>
#include "binding/ConfigScreen.h"

class DeviceListAdapter;
class QLabel;
class QLineEdit;

// Changes the login password of the user this application logs in to a device with. The
// device decides whether the typed old password is right: the request carries its hash, not
// the stored hash read from "Users". After the change the device record keeps the new
// password, so the application's own reconnects go on working. No password, hash or request
// text is logged; request buffers are wiped after sending.
class SetPasswordViewController : public ConfigScreen {
    Q_OBJECT
public:
    // The device's answer to a change whose old password was wrong.
    static constexpr int kWrongPassword = -11301;

    explicit SetPasswordViewController(QWidget* parent = nullptr);
    ~SetPasswordViewController() override;

    void btnSaveClicked();
    void btnBackClicked();
    void done();
    void cancel();

    // The user whose password changes: the device record's login name ("admin" without one).
    QString loginUser() const;

    QLineEdit* oldPwdTF() const { return m_fields[0]; }
    QLineEdit* newPwdTF() const { return m_fields[1]; }
    QLineEdit* confirmPwdTF() const { return m_fields[2]; }
    QLabel* fieldLabel(int i) const { return i >= 0 && i < 3 ? m_labels[i] : nullptr; }

protected:
    void viewDidLoad() override;
    void onConfigRead(const ConfigAnswer& answer) override;
    void onConfigWritten(const QString& name, SdkResult result) override;

private:
    void createView();
    void requestUsers();
    void onUsers(const ConfigAnswer& answer);
    void sendChange();
    void onChanged(SdkResult result);
    void storeNewPassword();
    void endEditing();
    // True (and said) when the new password is longer than the device record keeps.
    bool refuseLongPassword();

    QLineEdit* m_fields[3] = {};
    QLabel* m_labels[3] = {};
    bool m_closing = false;
    DeviceListAdapter* m_devices; // the device record changed with the new password
};
