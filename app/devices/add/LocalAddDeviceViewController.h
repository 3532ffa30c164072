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
#include "add/QrReaderViewController.h"
#include "shell/DeviceListAdapter.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;
class MyRadarView;
class QMessageBox;
class SearchDevice;
class TableView;
class UiTimer;
class QListWidget;
class QAbstractListModel;

// The screen that adds a device to the list from the phone's side: by serial number, IP
// address or host name, typed or read from a QR code. It builds the add record from the
// form, sends TESK_SysAdd_Device and, on success, tells the list through "NFOnAddDev" and
// closes itself 1.5 s later. The device list presents it from its add button.
class LocalAddDeviceViewController : public BaseViewController, public DeviceInfoViewDelegate, public QrReaderDelegate {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 44, kTabHeight = 35, kFormTop = 50, kFastCfgTop = 99;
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

    // Wi-Fi configuration state.
    QStringList _arrayWFType;  // the four security-type texts, index = type
    int _selectedNum = 0;
    bool _ifAPEnabled = false;
    bool _configing = false;
    int _myATime = 0;
    int64_t cfgNum = 0;
    // The network facts the last quick configuration sent (tests read them; never logged).
    QByteArray lastNetText, lastAddrText;

    // The select-all flag of the LAN search list: one for the process.
    static bool& selectAllFlag();

    DeviceInfoView* infoView() const { return m_infoView; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* btnOne() const { return m_btnOne; }
    QPushButton* btnTwo() const { return m_btnTwo; }
    QWidget* fastCfgView() const { return m_fastCfgView; }
    QPushButton* btnOperation() const { return m_btnOperation; }
    QWidget* searchView() const { return m_searchView; }
    QrReaderViewController* reader() const { return m_reader; }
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
    MyRadarView* playView() const { return m_playView; }
    QLabel* labCount() const { return m_labCount; }
    QLabel* lbTips() const { return m_lbTips; }
    QPushButton* radarCancel() const { return m_radarCancel; }
    const QList<QPushButton*>& arrayBtn() const { return m_arrayBtn; }
    bool timerRunning() const;
    QMessageBox* alert(int tag) const;
    TableView* tableview() const { return m_tableview; }
    QWidget* toolView() const { return m_toolView; }
    QWidget* barView() const { return m_barView; }
    QPushButton* btnSelectAll() const { return m_btnSelectAll; }
    QPushButton* btnAddChecked() const { return m_btnAddChecked; }
    QPushButton* btnCancelList() const { return m_btnCancelList; }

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

    // Wi-Fi configuration (wifi/LocalAddWifiConfig.cpp).
    void recordWifiInfo();
    QString getCurrent_Mac();
    void editingDidEnd();
    void btnS_oneClicked();
    void btnS_twoClicked();
    void refreshOperationButtonWithNumOne(int one, int two);
    void promptSelected();
    void fastConfig(int seconds);
    void deepConfig();
    void myTimeCount();
    void noticeUserForDeepConfig();
    void alertClicked(int tag, int index);
    void cancelAPAction();
    void cancelAPActionWithoutTimer();
    void cancelDeepConfig();
    void btnTPClicked();
    void showWifiTypeList();
    void closeWifiTypeList();
    void selectWifiType(int row);
    void btnBGClicked();
    // The network text and address text of a quick configuration (also what tests pin).
    static QByteArray quickPasswordBytes(const QString& password, int type);
    static QByteArray deepRecord(const QString& ssid, const QString& password, int type);
    static QByteArray addressText();

    // The radar (add/LocalAddRadar.cpp).
    void createPlayView();
    QPointF getPoint() const;
    void btnDeviceAction(int tag);

    // The LAN search list (add/LocalAddSearchList.cpp).
    void didSelectedAction(int row, bool checked);
    void selectedAction();
    void addDeviceAction();
    void cancelAddAction();
    void pullToRefresh();
    void doneLoadingTableViewData();
    void updateUI();
    SearchDevice* cellAt(int row) const;
    // Rows shown by the list: the found devices during a configuration, else the results.
    int listCount() const { return _ifAPModel ? (int)_arrayAP.size() : (int)resultArray.size(); }
    // Tests: waits until the background work (the pull-to-refresh's request) has ended; its
    // result arrives with the next turn of the event loop.
    void waitForRefreshWork();
    // Adds the listed devices of these rows (after the user confirmed them).
    void confirmAdd(const QList<int>& rows);

    // The SDK requests of the screen and their answers.
    DeviceListAdapter* adapter() const { return m_adapter; }

    // The parse of an SDK error code into its text ("errorPList.plist", else "Unknown_Error[code]").
    static QString parseError(int code);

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
    void createFastCfgView();
    void layoutViews();
    void onAddResult(SdkResult result, const DeviceRecord& rec);
    void onQuickConfigResult(SdkResult result, const FoundDevice& device);
    void onSearchResult(SdkResult result, const QList<FoundDevice>& records);
    void onDeepConfigResult(const WifiSetAnswer& answer);
    void buildSearchList();
    void buildWifiBox(QWidget* parent);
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
    QWidget* m_fastCfgView = nullptr;
    QPushButton* m_btnOperation = nullptr;
    QWidget* m_searchView = nullptr;
    QPointer<QrReaderViewController> m_reader;

    QLabel* m_lbWifiName = nullptr;
    QLineEdit* m_txWifiName = nullptr;
    QLineEdit* m_txPW = nullptr;
    QToolButton* m_pwToggle = nullptr;
    QLineEdit* m_txDevPwd = nullptr;
    QPushButton* m_btnTP = nullptr;
    QListWidget* m_tbWifiType = nullptr;
    QPushButton *m_btnSOne = nullptr, *m_btnSTwo = nullptr;
    QLabel *m_bgV2 = nullptr, *m_bgV3 = nullptr;
    std::unique_ptr<UiTimer> m_myTimer;
    MyRadarView* m_playView = nullptr;
    QLabel* m_labCount = nullptr;
    QLabel* m_lbTips = nullptr;
    QPushButton* m_radarCancel = nullptr;
    QList<QPushButton*> m_arrayBtn;
    QList<QPointer<QMessageBox>> m_alerts;

    TableView* m_tableview = nullptr;
    QAbstractListModel* m_listModel = nullptr;
    QWidget* m_toolView = nullptr;
    QWidget* m_barView = nullptr;
    QPushButton *m_btnSelectAll = nullptr, *m_btnAddChecked = nullptr, *m_btnCancelList = nullptr;
    bool _reloading = false;
};
