#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include "add/DeviceInfoView.h"
#include "add/DeviceInfomation.h"
#include "add/FoundDeviceRadar.h"
#include "add/LanSearchList.h"
#include "add/QrReaderViewController.h"
#include "shell/DeviceListAdapter.h"
#include "wifi/WifiSetupForm.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;
class QMessageBox;
class UiTimer;

// The screen that adds a device to the list from the phone's side: by serial number, IP
// address or host name, typed or read from a QR code. It builds the add record from the
// form, sends TESK_SysAdd_Device and, on success, tells the list through "NFOnAddDev" and
// closes itself 1.5 s later. The device list presents it from its add button.
class LocalAddDeviceViewController : public BaseViewController, public DeviceInfoViewDelegate, public QrReaderDelegate {
    Q_OBJECT
public:
    // The device list's bar: blue from the window's top edge, its keys and title in the lower 44.
    static constexpr double kBarHeight = 64, kBarTop = 20, kTabHeight = 35, kFormTop = 50, kFastCfgTop = 119;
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
    QList<DeviceInfomation> _arrayAP;  // the devices a Wi-Fi configuration found
    QString _wifiName;

    // Wi-Fi configuration state.
    bool _configing = false;
    int _myATime = 0;
    int64_t cfgNum = 0;
    // The network facts the last quick configuration sent (tests read them; never logged).
    QByteArray lastNetText, lastAddrText;

    DeviceInfoView* infoView() const { return m_infoView; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* btnOne() const { return m_btnOne; }
    QPushButton* btnTwo() const { return m_btnTwo; }
    // The pieces: the Wi-Fi tab's form, the found-device radar, the LAN search list.
    WifiSetupForm* fastCfgView() const { return m_wifi; }
    FoundDeviceRadar* radar() const { return m_radar; }
    LanSearchList* searchView() const { return m_searchList; }
    QrReaderViewController* reader() const { return m_reader; }
    bool timerRunning() const;
    QMessageBox* alert(int tag) const;

    // Form delegate operations.
    void getSerialBySkilQRCode() override;
    void sureAddDevice() override;
    void cancelAddDevice() override;
    void searchDevice() override;
    // Reader delegate operations.
    void imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController* reader,
                                                            const QStringList& symbols) override;
    void imagePickerControllerDidCancel(QrReaderViewController* reader) override;

    void btnOneClicked();
    void btnTwoClicked();
    void backAction();
    // Sets the device's clock to this machine's local time.
    void onTimeSyn(const QString& serial);
    void myDo();
    void judgeIfZQDev();
    // Reads the current network now and the history of configured networks off the GUI
    // thread; the form shows them when the history arrives.
    void prepareNetworkData();
    // What OK runs while the Wi-Fi tab shows: the Wi-Fi configuration's start.
    virtual void btnOperationClicked();

    // Wi-Fi configuration (wifi/LocalAddWifiConfig.cpp; the form is WifiSetupForm).
    void recordWifiInfo();
    void fastConfig(int seconds);
    void deepConfig();
    void myTimeCount();
    void noticeUserForDeepConfig();
    void promptSelected();
    void alertClicked(int tag, int index);
    void cancelAPAction();
    void cancelAPActionWithoutTimer();
    void cancelDeepConfig();

    // The radar (FoundDeviceRadar) over the screen with the found devices; a tap on one fills
    // the form with it.
    void createPlayView();
    void btnDeviceAction(int tag);

    // The LAN search list's Add and Cancel.
    void addDeviceAction();
    void cancelAddAction();
    // Adds the listed devices of these rows (after the user confirmed them).
    void confirmAdd(const QList<int>& rows);

    // The SDK requests of the screen and their answers.
    DeviceListAdapter* adapter() const { return m_adapter; }


signals:
    void refreshed();  // myDo ran
    void closed();     // the delayed close after a successful add ran
    void searchListChanged();  // the result list changed (always on the GUI thread)

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void createNavigationBar();
    void createInputTextField();
    void layoutViews();
    void onAddResult(SdkResult result, const DeviceRecord& rec);
    void onQuickConfigResult(SdkResult result, const FoundDevice& device);
    void onSearchResult(SdkResult result, const QList<FoundDevice>& records);
    void onDeepConfigResult(const WifiSetAnswer& answer);
    QMessageBox* showTaggedAlert(int tag, const QString& title, const QString& text, const QStringList& buttons);
    void startCountdown(int seconds);
    void stopTimer();
    void hideRadar();

    DeviceListAdapter* m_adapter;
    MyNavigationBar* m_navBar = nullptr;
    QPushButton* m_bgBtn = nullptr;
    QPushButton* m_btnOne = nullptr;
    QPushButton* m_btnTwo = nullptr;
    DeviceInfoView* m_infoView = nullptr;
    WifiSetupForm* m_wifi = nullptr;
    LanSearchList* m_searchList = nullptr;
    FoundDeviceRadar* m_radar = nullptr;
    QPointer<QrReaderViewController> m_reader;
    std::unique_ptr<UiTimer> m_myTimer;
    int m_networkReads = 0;
    QList<QPointer<QMessageBox>> m_alerts;
};
