#pragma once
// The least login screen that start-up needs, until the account area brings the real one;
// the device list is the devices area's.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "list/DeviceListViewController.h"
#include "shell/BaseViewController.h"
#include "shell/NSDeviceInfo.h"

class MyNavigationBar;

class UserLoginViewController : public BaseViewController {
    Q_OBJECT
public:
    UserLoginViewController();
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* loginButton() const { return m_login; }
    QCheckBox* autoLoginBox() const { return m_auto; }
    void login();
    void OnTeskSDKResult(MsgContent* msg) override;

protected:
    void viewDidLoad() override;

private:
    MyNavigationBar* m_bar = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_auto = nullptr;
    QPushButton* m_login = nullptr;
    int m_seq = 0;
};
