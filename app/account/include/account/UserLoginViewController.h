#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "TeskSDK/TeskSDK.h"
#include "shell/AccountAdapter.h"
#include "shell/BaseViewController.h"

class LoginProblemViewController;

// Filled in by the help and registration screens.
class UserInfoDelegate {
public:
    virtual ~UserInfoDelegate() {}
    virtual void sendUserInfoByself(QObject* sender, const QString& user, const QString& password) = 0;
};

// The login screen: cloud account, local device file, or a device's own access point. One
// instance for the process (kept alive across dismissals); every way ends with the device
// list's answer, which is posted as "NFDevListUpdate" before the screen closes.
class UserLoginViewController : public BaseViewController, public UserInfoDelegate {
    Q_OBJECT
public:
    enum { kLocalTag = 100, kAPTag = 101 };
    // The access point's fixed device address.
    static constexpr const char* kAPDeviceId = "192.168.10.1:34567";
    static constexpr int kAPPort = 34567;
    static constexpr int kAccountPort = 15010;

    UserLoginViewController();

    QLineEdit* userNameTF();
    QLineEdit* userPwdTF();
    QPushButton* loginBtn();
    QPushButton* problemBtn();
    QPushButton* localLoginBtn();
    QPushButton* APLoginBtn();
    QLabel* logoIV();
    QLabel* loginBackIV();
    QLabel* otherLoginLb();
    // The names the program's walk uses.
    QLineEdit* userField() { return userNameTF(); }
    QLineEdit* passwordField() { return userPwdTF(); }
    QPushButton* loginButton() { return loginBtn(); }

    void cloudLoginBtnClick();
    // By the sender's "tag": 100 local, 101 access point.
    void loginBtnClick(QObject* sender);
    void loginTypeWithLocalLogin();
    void loginTypeWithAPLogin();
    // The screen's requests and their answers.
    AccountAdapter* account() const { return m_account; }
    // The access point's device is added through the device list's adapter.
    DeviceListAdapter* devices() const { return m_devices; }
    void sendUserInfoByself(QObject* sender, const QString& user, const QString& password) override;
    // The help screen (registration, forgotten password), presented over this one.
    LoginProblemViewController* showLoginHelp();
    // Back to what a fresh screen shows (stored user name, no password), for showing again
    // after a refused automatic login.
    void resetFields();

    bool connectedToNetwork() const;
    // The access point's device file in the documents folder: the network name reduced to a
    // safe file name; empty when no safe name stays inside the folder.
    static QString apDeviceFilePath(const QString& ssid);
    // The record of the device at the access point (300 bytes, zero-filled first).
    static SDBDeviceInfo apDeviceRecord(const QString& ssid, const QString& password);
    // 14 points in Chinese, 10 otherwise (the labels of the two bottom buttons).
    static int bottomLabelPointSize(const QString& languageSetting);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* e) override;
    void viewWillDisappear() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The form and the other logins placed from the screen's size.
    void layoutViews();
    void initNetSDK();
    void startLogin(int kind);
    QPushButton* makeBottomButton(int tag, const char* icon, const char* textKey);
    void onDeviceList(SdkResult result, const QList<DeviceRecord>& devices);
    void onDeviceAdded(SdkResult result, const DeviceRecord& device);

    QLineEdit* m_user = nullptr;
    QLineEdit* m_pwd = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_problem = nullptr;
    QPushButton* m_local = nullptr;
    QPushButton* m_ap = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_back = nullptr;
    QWidget* m_line = nullptr;
    QLabel* m_other = nullptr;
    AccountAdapter* m_account = nullptr;
    DeviceListAdapter* m_devices = nullptr;
    QString localLanguage;
    // The kind of the login in flight (3 cloud, 2 local, 1 access point; 0 none).
    int m_pendingKind = 0;
};
