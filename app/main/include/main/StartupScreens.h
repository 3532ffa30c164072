#pragma once
// The least device-list and login screens that start-up needs, until the device-list and
// account areas bring the real ones (then only this header and its source change).
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;

// One device of the list: its record, as the device list keeps it.
class NSDeviceInfo {
public:
    explicit NSDeviceInfo(const SDBDeviceInfo& rec) : m_rec(rec) {}
    SDBDeviceInfo* getUserData() { return &m_rec; }
    QString deviceId() const;
    QString name() const;

private:
    SDBDeviceInfo m_rec;
};

class DeviceListViewController : public BaseViewController {
    Q_OBJECT
public:
    DeviceListViewController();
    int deviceSource = 0;  // 0 cloud, 1 local login
    QListWidget* deviceListTV() const { return m_table; }
    QPushButton* logButton() const { return m_log; }
    void reloadData();

protected:
    void viewDidLoad() override;

private:
    MyNavigationBar* m_bar = nullptr;
    QListWidget* m_table = nullptr;
    QPushButton* m_log = nullptr;
};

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
