#pragma once
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include "add/DeviceInfoView.h"
#include "add/DeviceInfomation.h"
#include "add/QrReaderViewController.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;

// The screen that adds a device to the list from the phone's side: by serial number, IP
// address or host name, typed or read from a QR code. It builds the add record from the
// form, sends TESK_SysAdd_Device and, on success, tells the list through "NFOnAddDev" and
// closes itself 1.5 s later. The device list presents it from its add button.
class LocalAddDeviceViewController : public BaseViewController, public DeviceInfoViewDelegate, public QrReaderDelegate {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 44, kTabHeight = 35, kFormTop = 50;
    static constexpr int kCloseDelayMs = 1500;
    static constexpr int kTimeSyncTimeoutMs = 15000;

    explicit LocalAddDeviceViewController(QWidget* parent = nullptr);
    ~LocalAddDeviceViewController() override;

    // Makes the device list's add button open this screen.
    static void install();

    // Screen state (read by the tests and by the Wi-Fi and search parts).
    bool _fSelected = true;
    bool _ifOpenReader = false;
    bool _ifAPModel = false;
    bool _ifZQDev = false;
    bool _isAddOnce = false;
    QList<DeviceInfomation> _arrayAP;
    QList<DeviceInfomation> resultArray;
    QList<bool> stateArray;
    QString _wifiName;

    DeviceInfoView* infoView() const { return m_infoView; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* btnOne() const { return m_btnOne; }
    QPushButton* btnTwo() const { return m_btnTwo; }
    QWidget* fastCfgView() const { return m_fastCfgView; }
    QPushButton* btnOperation() const { return m_btnOperation; }
    QWidget* searchView() const { return m_searchView; }
    QrReaderViewController* reader() const { return m_reader; }

    // Form delegate operations.
    void getSerialBySkilQRCode() override;
    void sureAddDevice() override;
    void cancelAddDevice() override;
    void searchDevice() override;
    // Reader delegate operations.
    void imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController* reader,
                                                            const QStringList& symbols) override;
    void imagePickerControllerDidCancel(QrReaderViewController* reader) override;

    // YES when camera access is refused (the alert is then shown).
    bool getAuthorizationStatus();
    void btnOneClicked();
    void btnTwoClicked();
    void backAction();
    // Sets the device's clock to this machine's local time.
    void onTimeSyn(const QString& serial);
    void myDo();
    void judgeIfZQDev();
    void prepareNetworkData();
    // What OK runs while the Wi-Fi tab shows: the Wi-Fi configuration's start.
    virtual void btnOperationClicked();

    void OnTeskSDKResult(MsgContent* msg) override;

    // The parse of an SDK error code into its text ("errorPList.plist", else "Unknown_Error[code]").
    static QString parseError(int code);

signals:
    void refreshed();  // myDo ran
    void closed();     // the delayed close after a successful add ran

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void createNavigationBar();
    void createInputTextField();
    void createFastCfgView();
    void layoutViews();
    void onAddResult(MsgContent* msg);
    void onQuickConfigResult(MsgContent* msg);
    void onSearchResult(MsgContent* msg);

    MyNavigationBar* m_navBar = nullptr;
    QPushButton* m_bgBtn = nullptr;
    QPushButton* m_btnOne = nullptr;
    QPushButton* m_btnTwo = nullptr;
    DeviceInfoView* m_infoView = nullptr;
    QWidget* m_fastCfgView = nullptr;
    QPushButton* m_btnOperation = nullptr;
    QWidget* m_searchView = nullptr;
    QPointer<QrReaderViewController> m_reader;
};
