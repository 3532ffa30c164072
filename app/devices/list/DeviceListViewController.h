#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <optional>
#include "list/AttachedCell.h"
#include "list/DeviceListTableViewCell.h"
#include "list/DeviceTreeModel.h"
#include "list/TableItemInfo.h"
#include "shell/BaseViewController.h"
#include "shell/Images.h"

class MyNavigationBar;
class TableView;
class BallsInTriangleView;

// The root screen: the account's devices with their online state, device rows that unfold
// into channel rows, pull to refresh, the way to the side menu and to adding a device.
class DeviceListViewController : public BaseViewController, public DeviceListTableViewCellRespondDelegate {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 64;
    static constexpr double kConfirmHeight = 45;
    static constexpr int kRefreshDelayMs = 1000;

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

    TableItemInfoPtr GetTableItemInfoAt(int index) const;
    TableItemInfoPtr GetTableItemInfoBySN(const QString& devId) const;
    void reloadData();

    void getDevState();
    void NFDevListUpdate(const NSMessage* msg);
    void NFOnAddDev(const NSMessage* msg);
    void OnTeskSDKResult(MsgContent* msg) override;

    void showMenuAction();
    void rightBtnClick();
    static void setCellSelected(QLabel* imageView, bool selected);
    // The device-type picture base of a type number ("device_default" when not listed).
    static QString deviceTypeBase(int nType);
    static Images::Picture getThumbnailImageByTableItemInfo(const QString& devId, int channel);
    static Images::Picture requestImgFromLocalWithUserName(const QString& user, const QString& device, int total);
    TableViewCell* cellForRow(TableView* table, int row);

    // What the other screens plug in (the side menu, the add-device screen).
    static std::function<void()>& showMenuHook();
    static std::function<QWidget*()>& addDeviceScreenFactory();

    void editBtnClick(QPushButton* sender) override;
    void controlEventBtnClick(QPushButton* sender) override;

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
    TableItemInfoPtr makeDeviceRow(const SDBDeviceInfo* rec);

    DeviceTreeModel* m_model;
    TableView* m_table = nullptr;
    MyNavigationBar* m_bar = nullptr;
    QPushButton* m_previewBtn = nullptr;
    QLabel* m_previewLab = nullptr;
    QPointer<BallsInTriangleView> m_balls;
};
