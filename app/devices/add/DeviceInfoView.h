#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

// What the form tells its owner. Every operation is optional: the default does nothing.
class DeviceInfoViewDelegate {
public:
    virtual ~DeviceInfoViewDelegate() {}
    virtual void getSerialBySkilQRCode() {}
    virtual void sureAddDevice() {}
    virtual void cancelAddDevice() {}
    virtual void searchDevice() {}
};

// The input form of the local add-device screen: device name, login user and password, and
// either a serial number (with a QR button) or an address or domain with a port. The "DDNS"
// check button switches between the two. The form only arranges its controls and reports
// its four action controls to the delegate; the owner reads and fills the fields.
class DeviceInfoView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFieldWidth = 260, kFieldHeight = 36, kGap = 10, kTop = 20;
    static constexpr int kAddressTag = 150;

    explicit DeviceInfoView(QWidget* parent = nullptr);

    QLineEdit* deviceNameTF();
    QLineEdit* assignNameTF();
    QLineEdit* passwordTF();
    QLineEdit* devIPTF();
    QLineEdit* portTF();
    QPushButton* DDNSBtn();
    QLabel* stateVI();
    QPushButton* sureBtn();
    QPushButton* cancelBtn();
    QPushButton* searchBtn();
    QToolButton* qrCodeBtn() { devIPTF(); return m_qrBtn; }
    QToolButton* passwordToggle() { passwordTF(); return m_pwdToggle; }

    bool isDevID() const { return m_isDevID; }
    // Stores the flag, then switches the mode from it: YES leaves serial mode, NO address
    // mode; either way the name, address and port fields are emptied.
    void setIsDevID(bool isDevID);
    // Serial mode: the DDNS button not selected.
    bool isAddressMode() const { return m_ddnsSelected; }

    DeviceInfoViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DeviceInfoViewDelegate* d) { m_delegate = d; }  // not owned

    // The control actions (also what a tap runs).
    void btnQRCodeClicked();
    void sureBtnClick();
    void cannelBtnClick();
    void searchBtnClick();
    void showDDNSInfo();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void configSubView();
    void layoutRows();
    QLineEdit* makeField(const char* name);

    QLineEdit *m_name = nullptr, *m_user = nullptr, *m_pwd = nullptr, *m_addr = nullptr, *m_port = nullptr;
    QPushButton *m_ddns = nullptr, *m_sure = nullptr, *m_cancel = nullptr, *m_search = nullptr;
    QLabel* m_stateVI = nullptr;
    QLabel* m_ddnsLabel = nullptr;
    QToolButton* m_qrBtn = nullptr;
    QToolButton* m_pwdToggle = nullptr;
    bool m_ddnsSelected = false;
    bool m_isDevID = false;
    DeviceInfoViewDelegate* m_delegate = nullptr;
};
