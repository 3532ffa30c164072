#pragma once
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include "list/AttachedCell.h"
#include "list/BallsInTriangleView.h"
#include "list/DeviceEditor.h"
#include "list/DeviceListTableViewCell.h"
#include "list/DeviceTreeModel.h"
#include "list/TableItemInfo.h"
#include "shell/ActionSheet.h"
#include "shell/BaseViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/DeviceListAdapter.h"
#include "shell/Images.h"
#include "shell/NSMessage.h"

class MyNavigationBar;
class UiTimer;
class TableView;

// The root screen: the account's devices with their online state, device rows that unfold
// into channel rows, pull to refresh, the way to the side menu and to adding a device.
class DeviceListViewController : public BaseViewController, public DeviceListTableViewCellRespondDelegate {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 64;
    static constexpr double kConfirmHeight = 45;
    static constexpr int kRefreshDelayMs = 1000;
    // How often the devices reached by address are checked again: one that stops answering
    // shows offline within this and the check (nothing else tells the list it went away).
    static constexpr int kAddressCheckMs = 20000;

    explicit DeviceListViewController(QWidget* parent = nullptr);
    ~DeviceListViewController() override;

    // Rows in display order: each device row, then its channel rows while expanded.
    QList<TableItemInfoPtr> deviceListArr;
    std::optional<QStringList> apDeviceChannlesNames;
    bool isPlayback = false;
    int deviceSource = 0; // 0 cloud account, 1 local mode

    TableView* deviceListTV();
    DeviceTreeModel* model() const { return m_model; }
    MyNavigationBar* navigationBar() const { return m_bar; }
    QPushButton* previewBtn() const { return m_previewBtn; }
    QLabel* previewLab() const { return m_previewLab; }
    BallsInTriangleView* ballsInTriangle() const { return m_balls; }
    // The "updating status" veil goes (a refused login updates nothing; its error shows alone).
    void endStatusUpdate();

    TableItemInfoPtr GetTableItemInfoAt(int index) const;
    TableItemInfoPtr GetTableItemInfoBySN(const QString& devId) const;
    void reloadData();

    void getDevState();
    // The state request for the devices reached by address alone (a connect check each).
    void checkAddressDevices();
    QStringList addressDevices() const;
    // Starts the check while the list holds a device reached by address, stops it otherwise.
    void updateAddressCheck();
    void NFDevListUpdate(const NSMessage* msg);
    void NFOnAddDev(const NSMessage* msg);
    // The SDK requests of the list and their answers.
    DeviceListAdapter* adapter() const { return m_adapter; }

    void showMenuAction();
    void rightBtnClick();
    static void setCellSelected(QLabel* imageView, bool selected);
    // The device-type picture base of a type number ("device_default" when not listed).
    static QString deviceTypeBase(int nType);
    // Device rows reached at one address (devices behind one host, each on its own port) show
    // that port after their name, so that they can be told apart.
    static void showPortsOfSharedAddresses(QList<TableItemInfoPtr>& rows);
    static Images::Picture getThumbnailImageByTableItemInfo(const QString& devId, int channel);
    static Images::Picture requestImgFromLocalWithUserName(const QString& user, const QString& device, int total);
    TableViewCell* cellForRow(TableView* table, int row);

    // What the other screens plug in (the side menu, the add-device screen).
    static std::function<void()>& showMenuHook();
    static std::function<QWidget*()>& addDeviceScreenFactory();

    void editBtnClick(QPushButton* sender) override;
    void controlEventBtnClick(QPushButton* sender) override;

    // Channel rows and channel names (DeviceListChannels.cpp).
    // selected: 0 deselect, 1 select, anything else leaves the selection.
    void onSelectedDeviceItem(const TableItemInfoPtr& item, bool showChannel, int selected);
    void updateDeviceTableItem(const TableItemInfoPtr& item);
    void onRemoveChnOfDevice(const TableItemInfoPtr& item);
    void InsertChnView(const TableItemInfoPtr& item, const QStringList& names);
    void SetChannelNamesToUserDB(const QString& devId, const QStringList& names);
    std::optional<QStringList> getChannleFromUserDB(const QString& devId);

    // Channel selection and opening the chosen channels (DeviceListSelection.cpp).
    static constexpr int kMaxLiveChannels = 32;
    static constexpr int kMaxPlaybackChannels = 4;
    static constexpr int kLimitNoticeMs = 2000;
    int playLimit() const { return isPlayback ? kMaxPlaybackChannels : kMaxLiveChannels; }
    void selectCell(int row);
    // A tap on the row itself (not on its selection button).
    void respondDidSelectCell(int row);
    bool onSelectedChnItem(const TableItemInfoPtr& item, bool selected);
    // True when the limit is reached (and the limit notice is shown); a request of 0 never is.
    bool checkPlayNumberMax(int request);
    int getSelectedChnCount() const;
    int updateSelectedInfo();
    void preparePrezentPlayViewController();
    // row -1: every selected channel (up to the limit); otherwise that channel row alone.
    void presentDisplayViewController(int row);
    // The play items the confirm path would hand over.
    PlayItemList playListFor(int row) const;
    // Opens the live view over a screen (app/main plugs the live area in). from is the screen
    // to present from; the play list is already in DevPlayInfo.
    static std::function<void(QWidget* from)>& presentDisplayHook();

    // Device editing, deleting and sharing (the row's edit button).
    DeviceEditor* editor() const { return m_editor; }

signals:
    void rowSelected(int row);
    void editRequested(int row);
    void selectionTapped(int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void initData();
    void creatUIView();
    void createNaviBar();
    void addNotification();
    void layoutViews();
    void fitPreviewPicture();
    TableItemInfoPtr makeDeviceRow(const DeviceRecord& rec);
    void onChannelNamesResult(const ChannelNamesAnswer& answer);
    DeviceEditor* m_editor = nullptr;

    DeviceTreeModel* m_model;
    DeviceListAdapter* m_adapter;
    TableView* m_table = nullptr;
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_previewBtn = nullptr;
    QLabel* m_previewLab = nullptr;
    QPointer<BallsInTriangleView> m_balls;
    // The words of a list without devices.
    QLabel* m_emptyLab = nullptr;
    std::unique_ptr<UiTimer> m_addressCheck;
};
