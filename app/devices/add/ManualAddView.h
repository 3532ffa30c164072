#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include "TeskSDK/TeskSDK.h"
#include "add/QrReaderViewController.h"

// What the manual add form asks of its owner; every operation is optional.
class ManualAddViewProtocol {
public:
    virtual ~ManualAddViewProtocol() {}
    virtual void searchDevice() {}
    virtual void addDevice(SDBDeviceInfo) {}
    virtual void cannelView() {}
};

// The form that adds a device by hand: name, serial number or address (typed or read from a
// code), port, and under "Advanced" the user name and password. OK checks the entries, makes
// the add record and hands it to the owner, which sends it. No SDK call of its own.
class ManualAddView : public QWidget, public QrReaderDelegate {
    Q_OBJECT
public:
    static constexpr double kFieldHeight = 40, kGap = 10, kTop = 20;
    // "Advanced" opens and closes in this time, in steps of the frame time.
    static constexpr int kAdvancedMs = 1000, kAdvancedFrameMs = 40;

    explicit ManualAddView(QWidget* parent = nullptr);
    ~ManualAddView() override;

    int loginModel = 1;  // 2 in local mode
    ManualAddViewProtocol* delegate = nullptr;  // not owned
    std::function<void(QWidget*)> skipToViewController;

    QLineEdit* deviceNameTextField() const { return m_name; }
    QLineEdit* numberTextField() const { return m_number; }
    QLineEdit* protTextField() const { return m_port; }
    QLineEdit* userTextField() const { return m_user; }
    QLineEdit* passwordTextField() const { return m_pwd; }
    QToolButton* passwordToggle() const { return m_pwdToggle; }
    QWidget* advancedView() const { return m_advanced; }
    QPushButton* advancedCheck() const { return m_advCheck; }
    QPushButton* confirmBtn() const { return m_confirm; }
    QPushButton* cancelBtn() const { return m_cancel; }
    QPushButton* searchBtn() const { return m_search; }
    QPushButton* QRCodeBtn() const { return m_qr; }
    QrReaderViewController* reader() const { return m_reader; }

    void confirmBtnClicked();
    void advancedClicked();
    void btnQRCodeClicked();

    // The add record of the entries, or the key of the error to show.
    struct Built {
        const char* errorKey = nullptr;
        QString errorWords;  // AddDeviceRecord::Built's: an error whose text takes values
        SDBDeviceInfo rec{};
        QString words() const;
    };
    static Built buildRecord(const QString& name, const QString& number, const QString& user, const QString& pwd,
                             const QString& port);

    void imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController* reader,
                                                            const QStringList& symbols) override;
    void imagePickerControllerDidCancel(QrReaderViewController* reader) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLineEdit* makeField(const char* name, const char* picture);
    void layoutRows();
    void stepAdvanced(int run);

    QLineEdit *m_name, *m_number, *m_port, *m_user, *m_pwd;
    QToolButton* m_pwdToggle;
    QWidget* m_advanced;
    QPushButton* m_advCheck;
    QPushButton *m_confirm, *m_cancel, *m_search, *m_qr;
    QPointer<QrReaderViewController> m_reader;
    // How far "Advanced" is open (0 closed, 1 open), and its way there.
    double m_advOpen = 0, m_advFrom = 0, m_advTo = 0;
    int64_t m_advStart = 0;
    int m_advRun = 0;
};
