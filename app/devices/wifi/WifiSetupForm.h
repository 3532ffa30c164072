#pragma once
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include "wifi/NetworkTools.h"

class QListWidget;

// The history of configured networks as the form shows it, read from disk (off the GUI
// thread: the passwords are looked up in the secret file).
struct WifiHistory {
    bool hasFile = false;
    QList<NetworkTools::Entry> entries;
    static WifiHistory read();
};

// The Wi-Fi tab's form of the local add-device screen: the Wi-Fi box (network, password with
// its show/hide switch, security type and its list), the device password of deep
// configuration, the two preparation steps and the operation button, whose colour says
// whether both steps are done. It holds no configuration flow: the operation button's tap is
// its owner's. Also the texts a configuration sends, built from what the form says.
class QVBoxLayout;

class WifiSetupForm : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kDeepRecordBytes = 284;

    explicit WifiSetupForm(QWidget* parent = nullptr);

    QStringList _arrayWFType;  // the four security-type texts, index = type
    int _selectedNum = 0;      // the security type chosen
    bool _ifAPEnabled = false; // both steps ticked

    // Fills the network and password from the current network and the history of configured
    // networks (a red notice when there is no network).
    void showNetwork(const QString& wifiName, const WifiHistory& history);
    // Deep configuration (the phone is on a device's own network): its button text and colour
    // and the device password field.
    void setDeepMode(bool deep);
    bool deepMode() const { return _ifZQDev; }
    // Longer passwords do not fit the device's field.
    bool passwordTooLong() const;

    void btnS_oneClicked();
    void btnS_twoClicked();
    void refreshOperationButtonWithNumOne(int one, int two);
    void editingDidEnd();
    void btnTPClicked();
    void showWifiTypeList();
    void closeWifiTypeList();
    void selectWifiType(int row);
    void btnBGClicked();

    // The password bytes of a quick configuration (a WEP key typed as hex goes as its bytes).
    static QByteArray quickPasswordBytes(const QString& password, int type);
    // The 284-byte record of a deep configuration.
    static QByteArray deepRecord(const QString& ssid, const QString& password, int type);
    // The address text of a quick configuration: gateway, address, netmask, name servers.
    static QByteArray addressText();

    QLabel* lbWifiName() const { return m_lbWifiName; }
    QLineEdit* txWifiName() const { return m_txWifiName; }
    QLineEdit* txPW() const { return m_txPW; }
    QToolButton* pwToggle() const { return m_pwToggle; }
    QLineEdit* txDevPwd() const { return m_txDevPwd; }
    QPushButton* btnTP() const { return m_btnTP; }
    QListWidget* tbWifiType() const { return m_tbWifiType; }
    QPushButton* btnSOne() const { return m_btnSOne; }
    QPushButton* btnSTwo() const { return m_btnSTwo; }
    QLabel* bgV2() const { return m_bgV2; }
    QLabel* bgV3() const { return m_bgV3; }
    QPushButton* btnOperation() const { return m_btnOperation; }

signals:
    void operationClicked();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildWifiBox(QWidget* content, QVBoxLayout* column);

    bool _ifZQDev = false;
    QLabel* m_lbWifiName = nullptr;
    QLineEdit* m_txWifiName = nullptr;
    QLineEdit* m_txPW = nullptr;
    QToolButton* m_pwToggle = nullptr;
    QLineEdit* m_txDevPwd = nullptr;
    QPushButton* m_btnTP = nullptr;
    QListWidget* m_tbWifiType = nullptr;
    QPushButton *m_btnSOne = nullptr, *m_btnSTwo = nullptr;
    QLabel *m_bgV2 = nullptr, *m_bgV3 = nullptr;
    QPushButton* m_btnOperation = nullptr;
    QWidget* m_bg = nullptr;
};
