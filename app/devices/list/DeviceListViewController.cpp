/*
 * Keeps the device screen's row list and turns notices, SDK answers and taps into changes of it. A
 * list notice rebuilds deviceListArr and an add notice extends it; both then ask the adapter for
 * online states, whose answers update the row and reload the table. The table draws from the
 * model's copy of the list, so added or removed rows show only after reloadData(). Taps arrive as
 * row numbers and are emitted as signals that the constructor connects back to this class. A timer
 * repeats the state request for devices reached by address.
 */
#include "list/DeviceListViewController.h"
#include <QHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include "list/BallsInTriangleView.h"
#include "list/BarTitle.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/Config.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/TableView.h"
#include "shell/TextHelpers.h"
#include "shell/ThumbnailCache.h"
#include "shell/UiTimer.h"

namespace {

const QString kCellId = QStringLiteral("cell");

// The record as the list keeps it: the name stored as UTF-8 cut on a character boundary so
// it fits with its NUL (the adapter read it as UTF-8, or GB 18030 where it is not).
SDBDeviceInfo ListCopy(const DeviceRecord& rec) {
    SDBDeviceInfo copy = rec.record;
    const QByteArray utf8 = TextHelpers::utf8Fit(rec.name, (int)sizeof copy.Devname - 1);
    // Clearing the whole field first leaves no tail of a longer old name and supplies the NUL,
    // since utf8 is limited to one byte less than the field.
    std::memset(copy.Devname, 0, sizeof copy.Devname);
    std::memcpy(copy.Devname, utf8.constData(), (size_t)utf8.size());
    return copy;
}

// A device id that is not a serial number (16 lower-case hex digits) names an address.
bool ReachedByAddress(const QString& id) {
    // Upper-case hex digits also make the id count as an address, and so does an empty id.
    if (id.size() != 16) return true;
    for (QChar c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return true;
    return false;
}

QString DevIdOf(const SDBDeviceInfo* rec) {
    // Devmac may fill its array without a NUL, so the length is bounded by the array.
    return GUI::ToNSStr(QByteArray(rec->Devmac, (qsizetype)strnlen(rec->Devmac, sizeof rec->Devmac)));
}

} // namespace

namespace {

// A list without devices (a new account) says how to add one: the words over the empty table.
void ShowEmptyWords(QWidget* table, QLabel*& label, bool empty) {
    if (!table) return;
    // label is passed by reference so that the first call creates it and later calls reuse it; the
    // table owns it as its parent.
    if (!label) {
        label = new QLabel(table);
        label->setObjectName(QStringLiteral("emptyListLabel"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: rgb(96,96,96); background: transparent; font-size: 15px;"));
    }
    label->setText(GUI::GUI_TS("Device_List_Empty"));
    const int margin = Points::pt(20);
    label->setGeometry(margin, Points::pt(40), std::max(0, table->width() - 2 * margin), Points::pt(80));
    label->setVisible(empty);
    if (label->isVisible()) label->raise();
}

} // namespace

DeviceListViewController::DeviceListViewController(QWidget* parent)
    : BaseViewController(parent), m_model(new DeviceTreeModel(this)), m_adapter(new DeviceListAdapter(this)) {
    setObjectName(QStringLiteral("DeviceListViewController"));
    connect(m_adapter, &DeviceListAdapter::stateAnswered, this, [this](SdkResult, const QString& id, DeviceOnline state) {
        // Any answer ends the pull-to-refresh, even one for a device no longer listed, so the
        // first of several answers stops it.
        if (m_table && m_table->isRefreshing()) m_table->endRefreshing();
        TableItemInfoPtr row = GetTableItemInfoBySN(id);
        if (!row || !row->getUserData()) return;
        row->devInfo->setState(state == DeviceOnline::Online ? NSDeviceInfo::StateOnline : NSDeviceInfo::StateOffline);
        reloadData();
    });
    connect(m_adapter, &DeviceListAdapter::channelNamesAnswered, this,
            [this](const ChannelNamesAnswer& a) { onChannelNamesResult(a); });
    DeviceEditor::Host host;
    host.view = this;
    // This points to the live list, not a copy; rows the editor changes need host.reload to reach
    // the table.
    host.rows = &deviceListArr;
    host.reload = [this] { reloadData(); };
    host.deviceSource = [this] { return deviceSource; };
    host.formShown = [this](bool shown) {
        if (m_bar) m_bar->setVisible(!shown);
    };
    m_editor = new DeviceEditor(host, m_adapter, this);
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    connect(this, &DeviceListViewController::rowSelected, this, [this](int row) { respondDidSelectCell(row); });
    connect(this, &DeviceListViewController::selectionTapped, this, [this](int row) { selectCell(row); });
}

DeviceListViewController::~DeviceListViewController() {
    // The model's snapshot shares these row objects, so dropping the list alone would not clear
    // them.
    for (auto& row : deviceListArr) row->clear();
}

std::function<void()>& DeviceListViewController::showMenuHook() {
    // One hook serves the whole program, returned by reference so that another screen can assign
    // it; it is empty until then.
    static std::function<void()> hook;
    return hook;
}

std::function<QWidget*()>& DeviceListViewController::addDeviceScreenFactory() {
    static std::function<QWidget*()> factory;
    return factory;
}

void DeviceListViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    initData();
    creatUIView();
    // Subscribing comes last, so list notices find the table and labels already built.
    addNotification();
}

void DeviceListViewController::initData() { apDeviceChannlesNames.reset(); }

void DeviceListViewController::creatUIView() {
    createNaviBar();
    deviceListTV();
    m_previewBtn = new QPushButton(this);
    m_previewBtn->setObjectName(QStringLiteral("previewBtn"));
    m_previewBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    m_previewLab = new QLabel(m_previewBtn);
    m_previewLab->setObjectName(QStringLiteral("previewLab"));
    m_previewLab->setAlignment(Qt::AlignCenter);
    m_previewLab->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previewLab->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    Images::setBackground(m_previewBtn, QStringLiteral("preview_gray.png"));
    connect(m_previewBtn, &QPushButton::clicked, this, [this] { preparePrezentPlayViewController(); });
    // Releasing the pull waits kRefreshDelayMs, one second, before asking for states. The refresh
    // then runs until stateAnswered arrives, or until getDevState() finds no device to ask.
    deviceListTV()->setRefreshAction(
        [this] { RunAfter(kRefreshDelayMs, this, [this] { getDevState(); }); }, "drop_down_refresh",
        "Loosen can refresh", "loading");
    layoutViews();
    updateSelectedInfo();
}

void DeviceListViewController::createNaviBar() {
    // A QWidget subclass paints a style sheet background only with this attribute; the class
    // selector keeps the white from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("DeviceListViewController { background: white; }"));
    m_bar = new MyNavigationBar(this);
    m_bar->setGeometry(Points::rect(0, 0, Points::fromPx(width()), kBarHeight));
    QLabel* title = BarTitle("DeviceList", Points::rect(60, 20, Points::fromPx(width()) - 120, 44));
    m_bar->setTitleLabel(title);
    auto* left = new QPushButton();
    left->setObjectName(QStringLiteral("btnLeft"));
    left->setGeometry(Points::rect(0, 20, 44, 44));
    Images::setBackground(left, QStringLiteral("leftBtn.png"));
    connect(left, &QPushButton::clicked, this, [this] { showMenuAction(); });
    m_bar->setBtnLeft(left);
    auto* right = new QPushButton();
    right->setObjectName(QStringLiteral("btnRight"));
    right->setGeometry(Points::rect(Points::fromPx(width()) - 44, 20, 44, 44));
    Images::setBackground(right, QStringLiteral("addDevice.png"));
    connect(right, &QPushButton::clicked, this, [this] { rightBtnClick(); });
    m_bar->setBtnRight(right);
    m_bar->setImgView(MyNavigationBar::imageLabel(QStringLiteral("naviBarImage.png"),
                                                  QRectF(0, 0, Points::fromPx(width()), kBarHeight)));
    m_bar->showMyNavBar();
    // An access-point login has no account to add devices to.
    right->setVisible(!LoginShowControl::getInstance().isLoginByAP());
}

void DeviceListViewController::layoutViews() {
    if (!m_table) return;
    const double w = Points::fromPx(width()), h = Points::fromPx(height());
    if (m_bar) m_bar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    // The table gets what the bar and the button leave: at a height of 568 that is 568 - 64 - 45 =
    // 459, and never less than 0.
    m_table->setGeometry(Points::rect(0, kBarHeight, w, std::max(0.0, h - kBarHeight - kConfirmHeight)));
    if (m_previewBtn) {
        m_previewBtn->setGeometry(Points::rect(0, h - kConfirmHeight, w, kConfirmHeight));
        m_previewLab->setGeometry(m_previewBtn->rect());
        fitPreviewPicture();
    }
    if (m_balls) m_balls->setGeometry(rect());
    // This only fits words that exist already to the new table size; creating them is left to the
    // list changes.
    if (m_emptyLab) ShowEmptyWords(m_table, m_emptyLab, deviceListArr.isEmpty());
}

void DeviceListViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

void DeviceListViewController::showMenuAction() {
    if (showMenuHook()) showMenuHook()();
}

void DeviceListViewController::rightBtnClick() {
    if (!addDeviceScreenFactory()) return;
    if (QWidget* screen = addDeviceScreenFactory()()) presentViewController(screen, false);
}

void DeviceListViewController::viewWillAppear() { updateSelectedInfo(); }

void DeviceListViewController::viewDidAppear() {
    AppState& app = AppState::instance();
    // The veil appears only when the first login already has rows. The flag is cleared below
    // either way, so a list that arrives later does not bring the veil up.
    if (app.isFistLogin && !deviceListArr.isEmpty()) {
        if (m_balls) m_balls->deleteLater();
        m_balls = new BallsInTriangleView(this, GUI::GUI_TS2("update_status", "update status"));
        m_balls->show();
    }
    deviceListTV()->setAllowsSelection(true);
    app.isFistLogin = false;
    reloadData();
}

void DeviceListViewController::viewWillDisappear() { m_editor->cancelAction(); }

void DeviceListViewController::endStatusUpdate() {
    if (!m_balls) return;
    m_balls->hide();
    m_balls->deleteLater();
    m_balls = nullptr;
}

void DeviceListViewController::addNotification() {
    auto& nc = NotificationCenter::defaultCenter();
    nc.removeObserver(this);
    // The base's life-cycle observers go with the line above; take them again.
    nc.addObserver(QLatin1String(Notify::WillResignActive), this,
                   [this](const NSMessage*) { applicationWillResignActives(); });
    nc.addObserver(QLatin1String(Notify::WillEnterForeground), this,
                   [this](const NSMessage*) { applicationWillEnterForegrounds(); });
    nc.addObserver(QLatin1String(Notify::DevListUpdate), this, [this](const NSMessage* m) { NFDevListUpdate(m); });
    nc.addObserver(QLatin1String(Notify::OnAddDev), this, [this](const NSMessage* m) { NFOnAddDev(m); });
}

TableView* DeviceListViewController::deviceListTV() {
    if (!m_table) {
        m_table = new TableView(this);
        m_table->setRowHeight(44);
        m_table->registerCell(kCellId, [] { return new DeviceListTableViewCell(kCellId); });
        m_table->setCellFunction([this](TableView* t, int row) { return cellForRow(t, row); });
        m_table->setDidSelectRow([this](int row) {
            // The table shows a snapshot, so its row number is checked against the current list,
            // which may have become shorter.
            if (GetTableItemInfoAt(row)) emit rowSelected(row);
        });
        m_table->setModel(m_model);
        layoutViews();
    }
    return m_table;
}

void DeviceListViewController::reloadData() {
    m_model->reload(deviceListArr);
    ShowEmptyWords(m_table, m_emptyLab, deviceListArr.isEmpty());
}

TableItemInfoPtr DeviceListViewController::GetTableItemInfoAt(int index) const {
    if (index < 0 || index >= deviceListArr.size()) return nullptr;
    return deviceListArr[index];
}

TableItemInfoPtr DeviceListViewController::GetTableItemInfoBySN(const QString& devId) const {
    // Only a null id is refused here; if two device rows carry the same id, the first one is
    // returned.
    if (devId.isNull()) return nullptr;
    for (const auto& row : deviceListArr)
        if (row->type == TableItemInfo::TypeDevice && row->devInfo && row->devInfo->devId() == devId) return row;
    return nullptr;
}

TableItemInfoPtr DeviceListViewController::makeDeviceRow(const DeviceRecord& rec) {
    SDBDeviceInfo copy = ListCopy(rec);
    auto dev = std::make_shared<NSDeviceInfo>();
    dev->setUserData(&copy);
    auto row = std::make_shared<TableItemInfo>();
    row->type = TableItemInfo::TypeDevice;
    row->devInfo = dev;
    // Only the title gets its HTML entities decoded; the record copy keeps them.
    row->title = TextHelpers::htmlUnescape(QString::fromUtf8(copy.Devname));
    return row;
}

void DeviceListViewController::showPortsOfSharedAddresses(QList<TableItemInfoPtr>& rows) {
    auto addressOf = [](const TableItemInfoPtr& row) {
        if (!row || row->type != TableItemInfo::TypeDevice || !row->devInfo) return QString();
        return QString::fromUtf8(row->devInfo->getUserData()->devIP).trimmed();
    };
    // The first pass counts devices per trimmed address and the second relabels those whose
    // address was counted twice or more. Channel rows and blank addresses yield an empty string
    // and are skipped.
    QHash<QString, int> shared;
    for (const TableItemInfoPtr& row : rows)
        if (const QString a = addressOf(row); !a.isEmpty()) ++shared[a];
    for (const TableItemInfoPtr& row : rows) {
        const QString address = addressOf(row);
        if (address.isEmpty() || shared.value(address) < 2) continue;
        // Two devices called Shop at address A on ports 8000 and 8001 become Shop (A:8000) and
        // Shop (A:8001); one whose name is the address itself becomes A:8000. Building from the
        // device name, not the old title, keeps the suffix from piling up on repeated calls.
        const QString name = TextHelpers::htmlUnescape(row->devInfo->name());
        const QString at = QStringLiteral("%1:%2").arg(address).arg(row->devInfo->getUserData()->nPort);
        if (!row->title.endsWith(at)) row->title = name == address ? at : QStringLiteral("%1 (%2)").arg(name, at);
    }
}

void DeviceListViewController::NFDevListUpdate(const NSMessage* msg) {
    apDeviceChannlesNames.reset();
    // The model still holds these rows after they are cleared, so the reloadData() below has to
    // follow.
    for (auto& row : deviceListArr) row->clear();
    deviceListArr.clear();
    AppState& app = AppState::instance();
    app.allDevs.clear();
    // The notice carries param1 records.
    const int n = msg && msg->obj ? std::max(0, msg->param1) : 0;
    // n is 0 for a missing notice or payload and for a negative count, which would otherwise turn
    // into a huge size_t here.
    const QList<DeviceRecord> recs = DeviceRecord::listFrom(msg ? msg->obj : nullptr, (size_t)n * sizeof(SDBDeviceInfo), n);
    for (const DeviceRecord& rec : recs) {
        TableItemInfoPtr row = makeDeviceRow(rec);
        app.allDevs.append(row->devInfo);
        deviceListArr.append(row);
    }
    showPortsOfSharedAddresses(deviceListArr);
    // The rows appear at once with their initial state; the answers to getDevState() update them
    // and reload the table again.
    reloadData();
    getDevState();
    updateAddressCheck();
}

void DeviceListViewController::NFOnAddDev(const NSMessage* msg) {
    const DeviceRecord rec = DeviceRecord::from(msg ? msg->obj : nullptr);
    if (!rec.valid) return;
    TableItemInfoPtr row = makeDeviceRow(rec);
    deviceListArr.append(row);
    AppState::instance().allDevs.append(row->devInfo);
    // The whole list is passed, since the new device may share its address with one that had no
    // port in its title until now.
    showPortsOfSharedAddresses(deviceListArr);
    // reloadData() is not called here, so the empty-list words have to be hidden separately.
    ShowEmptyWords(m_table, m_emptyLab, deviceListArr.isEmpty());
    // The state answer reloads the table.
    m_adapter->askState(row->devInfo->devId());
    updateAddressCheck();
}

void DeviceListViewController::getDevState() {
    QStringList ids;
    for (const auto& row : deviceListArr)
        if (row->type == TableItemInfo::TypeDevice && row->devInfo) ids << row->devInfo->devId();
    if (!ids.isEmpty()) {
        m_adapter->askStates(ids);
    } else if (m_table && m_table->isRefreshing()) {
        // With no device to ask, no answer would come to end the refresh, so it ends here.
        m_table->endRefreshing();
    }
}

QStringList DeviceListViewController::addressDevices() const {
    QStringList ids;
    for (const auto& row : deviceListArr)
        if (row->type == TableItemInfo::TypeDevice && row->devInfo && ReachedByAddress(row->devInfo->devId()))
            ids << row->devInfo->devId();
    return ids;
}

void DeviceListViewController::checkAddressDevices() {
    // The list is read afresh on each tick. The answers arrive through the same stateAnswered
    // handler as those of getDevState().
    const QStringList ids = addressDevices();
    if (!ids.isEmpty()) m_adapter->askStates(ids);
}

// Called after the list changes; a running timer is kept, so adding another device does not
// restart its 20 seconds.
void DeviceListViewController::updateAddressCheck() {
    // The timer runs only while the list holds a device reached by address.
    if (addressDevices().isEmpty()) m_addressCheck.reset();
    else if (!m_addressCheck)
        m_addressCheck = std::make_unique<UiTimer>(kAddressCheckMs, true, [this] { checkAddressDevices(); });
}

TableViewCell* DeviceListViewController::cellForRow(TableView* table, int row) {
    // A recycled cell carries the previous row's look, so what differs between rows is set again
    // below, including the layout.
    auto* cell = qobject_cast<DeviceListTableViewCell*>(table->dequeueReusableCell(kCellId));
    if (!cell) cell = new DeviceListTableViewCell(kCellId);
    // Row numbers from the table refer to the model's snapshot, not to deviceListArr.
    TableItemInfoPtr item = m_model->item(row);
    if (!item) return cell;
    cell->setDelegate(this);
    cell->setTag(row);
    cell->editBtn()->setProperty("tag", row);
    cell->controlEventBtn()->setProperty("tag", row);
    cell->deviceNameLb()->setText(item->title);
    cell->deviceNameLb()->setStyleSheet(QStringLiteral("color: black; background: transparent"));
    cell->setAutoFillBackground(false);
    setCellSelected(cell->controlEventBtnImageView(), item->IsSelect());
    if (item->type == TableItemInfo::TypeDevice) {
        cell->editBtn()->setVisible(!isPlayback);
        cell->setThumbnailLayout(false);
        const SDBDeviceInfo* rec = item->getUserData();
        // A missing record counts as type 0. The picture name is the base plus a state suffix, so
        // a base of device_default gives device_default_Online.png for a device that is online.
        const QString base = deviceTypeBase(rec ? rec->nType : 0);
        const bool online = item->devInfo && item->devInfo->state() == NSDeviceInfo::StateOnline;
        Images::setOn(cell->leftImageView(), base + (online ? QStringLiteral("_Online.png") : QStringLiteral("_Off_line.png")));
    } else {
        cell->editBtn()->setVisible(false);
        cell->setThumbnailLayout(true);
        const SDBDeviceInfo* rec = item->getUserData();
        Images::setOn(cell->leftImageView(), getThumbnailImageByTableItemInfo(rec ? DevIdOf(rec) : QString(), item->nChannelNum));
    }
    return cell;
}

void DeviceListViewController::editBtnClick(QPushButton* sender) {
    if (!sender) return;
    // A button without the tag property would read as row 0, so cellForRow() has to set it first.
    const int row = sender->property("tag").toInt();
    emit editRequested(row);
    m_editor->openSheet(row);
}

void DeviceListViewController::controlEventBtnClick(QPushButton* sender) {
    if (sender) emit selectionTapped(sender->property("tag").toInt());
}
