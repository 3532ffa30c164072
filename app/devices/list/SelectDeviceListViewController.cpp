/*
 * Turns the device list into a picker for playback. On load it puts its own bar over the list's,
 * makes one device row for each account device and compares those rows with the devices being
 * played. A match whose channel names are known is unfolded at once with all channels chosen; for
 * the others the names are asked of the device, and the answer handler set up in the constructor
 * unfolds the row later. m_askedPlayed links the two steps, so that only answers to these
 * questions unfold a row.
 */
#include "list/SelectDeviceListViewController.h"
#include <QVariant>
#include <cstring>
#include "list/ChannelRows.h"
#include "list/BarTitle.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/TextHelpers.h"

SelectDeviceListViewController::SelectDeviceListViewController(QWidget* parent) : DeviceListViewController(parent) {
    setObjectName(QStringLiteral("SelectDeviceListViewController"));
    // After the list's own handling (which stores the names): a played device asked for its
    // names opens with them.
    connect(adapter(), &DeviceListAdapter::channelNamesAnswered, this, [this](const ChannelNamesAnswer& a) {
        // The id is removed before the result is looked at, so a failed or empty answer also ends
        // the question and the device can be asked again. Answers for devices not in the set stop
        // here.
        if (!m_askedPlayed.remove(a.devId) || !a.result.ok() || a.names.isEmpty()) return;
        // The row is looked up anew because the answer comes later, and a row that is already
        // unfolded must not get its channel rows a second time.
        if (TableItemInfoPtr row = GetTableItemInfoBySN(a.devId); row && !row->bShowChannel) {
            playBackInsertChnView(row, a.names);
            reloadData();
        }
    });
}

void SelectDeviceListViewController::viewDidLoad() {
    DeviceListViewController::viewDidLoad();
    isPlayback = true;
    creatNaviBar();
    InitializeData();
    // Comes after InitializeData, because it can only match played devices against rows that are
    // already in deviceListArr.
    getPlaybackDevicelist();
}

void SelectDeviceListViewController::creatNaviBar() {
    // The picker's own bar with a way back, over the list's menu and add buttons.
    if (navigationBar()) navigationBar()->hide();
    m_pickerBar = new MyNavigationBar(this);
    m_pickerBar->setObjectName(QStringLiteral("pickerBar"));
    const double w = Points::fromPx(width());
    m_pickerBar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    QLabel* title = BarTitle("DeviceList", Points::rect(60, 20, w - 120, 44));
    m_pickerBar->setTitleLabel(title);
    auto* back = new QPushButton();
    back->setObjectName(QStringLiteral("btnLeft"));
    back->setGeometry(Points::rect(0, 20, 44, 44));
    Images::setBackground(back, QStringLiteral("back.png"));
    connect(back, &QPushButton::clicked, this, [this] { backAction(); });
    m_pickerBar->setBtnLeft(back);
    m_pickerBar->setImgView(MyNavigationBar::imageLabel(QStringLiteral("naviBarImage.png"), QRectF(0, 0, w, kBarHeight)));
    m_pickerBar->showMyNavBar();
    m_pickerBar->show();
    m_pickerBar->raise();
}

void SelectDeviceListViewController::resizeEvent(QResizeEvent* e) {
    DeviceListViewController::resizeEvent(e);
    // A resize can come before viewDidLoad has made the bar, hence the null check.
    if (m_pickerBar) m_pickerBar->setGeometry(Points::rect(0, 0, Points::fromPx(width()), kBarHeight));
}

void SelectDeviceListViewController::backAction() { dismissViewController(true); }

void SelectDeviceListViewController::InitializeData() {
    for (const NSDeviceInfoPtr& dev : AppState::instance().allDevs) {
        if (!dev) continue;
        auto row = std::make_shared<TableItemInfo>();
        row->type = TableItemInfo::TypeDevice;
        row->devInfo = dev;
        row->title = TextHelpers::htmlUnescape(dev->name());
        deviceListArr.append(row);
    }
    showPortsOfSharedAddresses(deviceListArr);
}

void SelectDeviceListViewController::getPlaybackDevicelist() {
    // Unfolding a row hands deviceListArr itself to ChannelRows::show, so the loops walk a copy
    // that stays as it is.
    const QList<TableItemInfoPtr> rows = deviceListArr;
    const PlayItemListPtr played = DevPlayInfo::getInstance()->getPlayArray();
    const PlayItemList items = played ? *played : PlayItemList();
    for (const PlayItemPtr& item : items) {
        if (!item) continue;
        for (const TableItemInfoPtr& row : rows) {
            if (row->type != TableItemInfo::TypeDevice) continue;
            const SDBDeviceInfo* rec = row->getUserData();
            if (!rec) continue;
            // The length is bounded by the array, so an id that fills Devmac without a closing
            // zero is not read past its end.
            const QString id = QString::fromUtf8(rec->Devmac, (qsizetype)strnlen(rec->Devmac, sizeof rec->Devmac));
            if (id != item->device()) continue;
            std::optional<QStringList> names = ChannelRows::known(id);
            if (names && !names->isEmpty()) {
                playBackInsertChnView(row, *names);
            } else if (!m_askedPlayed.contains(id)) {
                // Nothing stored and no count from the cloud (a device never unfolded in the
                // list, opened from its row's menu): the device it plays from tells its names.
                m_askedPlayed.insert(id);
                adapter()->askChannelNames(id, true);
            }
        }
    }
    reloadData();
}

void SelectDeviceListViewController::playBackInsertChnView(const TableItemInfoPtr& row, const QStringList& names) {
    if (!row || !row->devInfo || !row->getUserData()) return;
    // A played device opens with every channel chosen.
    row->setSelect(true);
    // The choice is already made here: setSelect on a device row has filled the array that its
    // channel rows' selection lives in.
    ChannelRows::show(deviceListArr, row, names);
    updateSelectedInfo();
}

