#include "list/SelectDeviceListViewController.h"
#include <QVariant>
#include <cstring>
#include "list/ChannelNames.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/TextHelpers.h"

SelectDeviceListViewController::SelectDeviceListViewController(QWidget* parent) : DeviceListViewController(parent) {
    setObjectName(QStringLiteral("SelectDeviceListViewController"));
}

void SelectDeviceListViewController::viewDidLoad() {
    DeviceListViewController::viewDidLoad();
    isPlayback = true;
    creatNaviBar();
    InitializeData();
    getPlaybackDevicelist();
}

void SelectDeviceListViewController::creatNaviBar() {
    // The picker's own bar with a way back, over the list's menu and add buttons.
    if (navigationBar()) navigationBar()->hide();
    m_pickerBar = new MyNavigationBar(this);
    m_pickerBar->setObjectName(QStringLiteral("pickerBar"));
    const double w = Points::fromPx(width());
    m_pickerBar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    auto* title = new QLabel(GUI::GUI_TS("DeviceList"));
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setProperty("textKey", QStringLiteral("DeviceList"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(Points::pt(18));
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white"));
    title->setGeometry(Points::rect(60, 20, w - 120, 44));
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
}

void SelectDeviceListViewController::getPlaybackDevicelist() {
    const QList<TableItemInfoPtr> rows = deviceListArr;
    const PlayItemListPtr played = DevPlayInfo::getInstance()->getPlayArray();
    const PlayItemList items = played ? *played : PlayItemList();
    for (const PlayItemPtr& item : items) {
        if (!item) continue;
        for (const TableItemInfoPtr& row : rows) {
            if (row->type != TableItemInfo::TypeDevice) continue;
            const SDBDeviceInfo* rec = row->getUserData();
            if (!rec) continue;
            const QString id = QString::fromUtf8(rec->Devmac, (qsizetype)strnlen(rec->Devmac, sizeof rec->Devmac));
            if (id != item->device()) continue;
            std::optional<QStringList> names = playbackGetChannleFromUserDB(id);
            if (names && !names->isEmpty()) playBackInsertChnView(row, *names);
        }
    }
    reloadData();
}

std::optional<QStringList> SelectDeviceListViewController::playbackGetChannleFromUserDB(const QString& devId) {
    if (devId.isEmpty()) return std::nullopt;
    const QVariant stored = SettingsStore::standard().value(ChannelNames::storeKey(devId));
    if (stored.isValid()) {
        QStringList names;
        for (const QVariant& v : stored.toList()) names.append(v.toString());
        return names;
    }
    const int n = DeviceListAdapter::channelCount(devId);
    if (n <= 0) return std::nullopt;
    QStringList made;
    const QString channel = GUI::GUI_TS("Channel");
    for (int i = 1; i <= n; ++i) made.append(QStringLiteral("%1%2").arg(channel).arg(i));
    return made;
}

void SelectDeviceListViewController::playBackInsertChnView(const TableItemInfoPtr& row_, const QStringList& names) {
    const TableItemInfoPtr row = row_;
    if (!row || !deviceListArr.contains(row) || names.isEmpty() || !row->devInfo) return;
    row->devInfo->setChannelNames(std::make_shared<QStringList>(names));
    row->bShowChannel = true;
    // The per-channel selection follows the new count.
    if (row->nChnCount != names.size()) row->InitSelectInfo();
    row->setSelect(true);
    for (int i = 0; i < names.size(); ++i) row->setSelect(i, row->isSelect);
    playbackUpdateDeviceTableItem(row);
}

void SelectDeviceListViewController::playbackUpdateDeviceTableItem(const TableItemInfoPtr& row_) {
    const TableItemInfoPtr row = row_;
    if (!row || row->type != TableItemInfo::TypeDevice || !row->getUserData()) return;
    playbackOnRemoveChnOfDevice(row);
    const int at = (int)deviceListArr.indexOf(row);
    std::shared_ptr<QStringList> names = row->devInfo->getChannelNames();
    if (at >= 0 && row->bShowChannel && names && !names->isEmpty()) {
        for (int i = 0; i < names->size(); ++i) {
            auto ch = std::make_shared<TableItemInfo>();
            ch->type = TableItemInfo::TypeChannel;
            ch->nChannelNum = i;
            ch->title = names->at(i);
            ch->devInfo = row->devInfo;
            ch->parent = row;
            ch->isSelect = row->getSelect(i);
            deviceListArr.insert(at + 1 + i, ch);
        }
    }
    updateSelectedInfo();
}

void SelectDeviceListViewController::playbackOnRemoveChnOfDevice(const TableItemInfoPtr& row_) {
    const TableItemInfoPtr row = row_;
    const int at = (int)deviceListArr.indexOf(row);
    if (at < 0) return;
    for (int i = (int)deviceListArr.size() - 1; i > at; --i) {
        const TableItemInfoPtr& r = deviceListArr[i];
        if (r->type == TableItemInfo::TypeChannel && r->parent == row) deviceListArr.removeAt(i);
    }
}
