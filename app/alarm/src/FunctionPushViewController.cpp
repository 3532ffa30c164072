/*
 * The push settings screen: a row for each device in the app's list, with a switch for alarm
 * pushes and a tap that opens the device's alarms. Rows are built from the live device list, and a
 * saved file supplies just their on or off state. A switch sends a link or unlink request and
 * saves nothing; the answer then sets the matching switches and rewrites the file. The push
 * service is set up once, when the screen loads or appears with a device token at hand.
 */
#include "alarm/FunctionPushViewController.h"
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstring>
#include "ZQAccountAPI/MCApi.h"
#include "shell/AlarmAdapter.h"
#include "alarm/AlarmScreens.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/MyStringManager.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/SideMenuContainer.h"
#include "shell/TextHelpers.h"

namespace {

// These keys name the fields both in the rows and in the saved file; renaming one would lose the
// state stored in existing files.
const QString kMac = QStringLiteral("DEV_MAC"), kName = QStringLiteral("DEV_NAME"), kOpen = QStringLiteral("IF_OPEN");

// At most size - 1 bytes, always NUL-terminated (the record was zeroed).
void Fill(char* dst, size_t size, const QByteArray& src) {
    // Ten bytes into a field of eight copy seven; the eighth stays the zero from the caller's
    // memset. The size must be at least 1, or size - 1 wraps round to a huge count.
    std::memcpy(dst, src.constData(), std::min((size_t)src.size(), size - 1));
}

// The serial a device id stands for: the address-to-serial mapping under either of its two
// setting names, else the id itself.
QString SerialOf(const QString& id) {
    const QString sn = MyStringManager::getDevSNFromDevIP(id);
    // An id that comes back unchanged counts as having no mapping, so the second setting is tried.
    if (sn != id) return sn;
    const QVariant v = SettingsStore::standard().value(QStringLiteral("IP_SN_%1").arg(id));
    return v.isValid() && !v.toString().isEmpty() ? v.toString() : id;
}

QString RecordText(const char* text, size_t size) {
    // strnlen stops at the field's end, since a full field may hold no NUL.
    return GUI::ToNSStr(QByteArray(text, (int)strnlen(text, size)));
}

} // namespace

PushEnvironment& PushEnvironment::shared() {
    static PushEnvironment env;
    return env;
}

// ---- the push device file ----

namespace PushData {

QString getNotificationDeviceInfoPath() {
    return AppPaths::caches() + QStringLiteral("/NotificationDevice/NotificationList.plist");
}

QVariantList load() { return PlistFile::readList(getNotificationDeviceInfoPath()); }

// A device missing from the file counts as off; of several entries for one device, one that is on
// is enough.
bool checkLocalDataIfNeedPush(const QString& devId, const QVariantList& file) {
    for (const QVariant& v : file) {
        const QVariantMap e = v.toMap();
        if (e.value(kMac).toString() == devId && e.value(kOpen).toBool()) return true;
    }
    return false;
}

// The device list decides which rows exist, so a device that left it drops out of the file at the
// next save. Null entries are skipped, so a row number need not match the position in allDevs.
QList<QVariantMap> prepareData(const QVariantList& file) {
    QList<QVariantMap> rows;
    for (const NSDeviceInfoPtr& dev : AppState::instance().allDevs) {
        if (!dev) continue;
        const SDBDeviceInfo* r = dev->getUserData();
        QVariantMap e;
        e.insert(kMac, RecordText(r->Devmac, sizeof r->Devmac));
        e.insert(kName, RecordText(r->Devname, sizeof r->Devname));  // raw; decoded for display only
        e.insert(kOpen, checkLocalDataIfNeedPush(e.value(kMac).toString(), file));
        rows.push_back(e);
    }
    return rows;
}

// Changes the rows in place and writes the whole list, not one entry. No request goes out here:
// linkDevice and unlinkDevice do the remote part, and applyAnswer calls this once their answer is
// in.
void updateLoacalAndRemotePushData(const QString& devId, bool open, QList<QVariantMap>& rows) {
    QVariantList out;
    for (QVariantMap& e : rows) {
        if (e.value(kMac).toString() == devId) e.insert(kOpen, open);
        QVariantMap saved;  // only these three: no device login is kept here
        saved.insert(kMac, e.value(kMac));
        saved.insert(kName, e.value(kName));
        saved.insert(kOpen, e.value(kOpen).toBool());
        out.push_back(saved);
    }
    const QString path = getNotificationDeviceInfoPath();
    // The folder must exist before the write. It is the one in getNotificationDeviceInfoPath, so
    // the two change together.
    PlistFile::MakePath(AppPaths::caches() + QStringLiteral("/NotificationDevice"));
    PlistFile::write(path, out);  // atomic, mode 0600
}

} // namespace PushData

SMCInitInfo MakePushInitInfo(const QString& token, const QString& bundleId) {
    SMCInitInfo info;
    // Fill relies on these zeros for its terminators, so this comes before it.
    std::memset(&info, 0, sizeof info);
    Fill(info.token, sizeof info.token, token.toUtf8());
    const QString setting = SettingsStore::standard().string(QLatin1String(SettingKeys::kLanguage));
    int lan;
    if (setting.isEmpty() || setting == QLatin1String("auto")) {
        const QStringList pref = LanguageSource()->preferredLanguages();
        const QString first = pref.isEmpty() ? QString() : pref.first();
        // Just the first preferred language counts: zh-Hans-CN gives 2, while en-US followed by
        // zh-Hans gives 1, as does an empty list.
        lan = first.contains(QLatin1String("zh-Hans")) || first.contains(QLatin1String("zh-Hant")) ? 2 : 1;
    } else {
        lan = setting == QLatin1String("zh_cn") || setting == QLatin1String("zh_tw") ? 2 : 1;
    }
    info.lan = lan;
    info.appTypeId = 3;
    Fill(info.szAppType, sizeof info.szAppType, bundleId.toUtf8());
    return info;
}

// ---- row ----

PushContentTableViewCell::PushContentTableViewCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Push_Cell"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#card{background:white;}"));
    m_separator = new QWidget(m_card);
    m_separator->setStyleSheet(QStringLiteral("background:rgb(211,211,211);"));
    m_first = new QLabel(m_card);
    m_first->setObjectName(QStringLiteral("firstLabel"));
    m_first->setWordWrap(true);
    QFont f = m_first->font();
    f.setPixelSize(Points::pt(18));
    m_first->setFont(f);
    m_first->setStyleSheet(QStringLiteral("color:black;"));
    m_second = new QLabel(m_card);
    m_second->setObjectName(QStringLiteral("secondLabel"));
    m_second->setWordWrap(true);
    f.setPixelSize(Points::pt(12));
    m_second->setFont(f);
    m_second->setStyleSheet(QStringLiteral("color:rgb(112,112,112);"));
    // The forms' switch, not a bare check box.
    m_switch = new UISwitch(m_card);
    m_switch->setObjectName(QStringLiteral("mySwitch"));
    connect(m_switch, &UISwitch::clicked, this, [this] {
        if (myDelegate) myDelegate->switchValueChanged(m_switch);
    });
    setFixedHeight(Points::pt(kHeight));
}

void PushContentTableViewCell::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const double w = Points::fromPx(width()) - 20, h = kHeight - 10;
    m_card->setGeometry(Points::rect(10, 10, w, h));
    const QSize hint = m_switch->sizeHint();
    const double sw = Points::fromPx(hint.width());
    // Take one pixel to a point, a row 320 wide and a switch 50 wide. The card is 300 wide and x
    // comes to 250 in the row's coordinates; the move below takes off the card's own 10 to give
    // 240, as the switch is a child of the card. The separator then stands at 225 and the labels
    // end at 215.
    m_switch->setGeometry(Points::pt(10 + w - sw - 10), Points::pt(10 + h / 2) - hint.height() / 2, hint.width(), hint.height());
    m_switch->move(m_switch->x() - Points::pt(10), m_switch->y() - Points::pt(10));
    const double sepX = w - sw - 10 - 15;
    m_separator->setGeometry(Points::rect(sepX, 10, 2, h - 20));
    m_first->setGeometry(Points::rect(10, 0, sepX - 20, h * 2 / 3));
    m_second->setGeometry(Points::rect(10, h * 2 / 3, sepX - 20, h / 3));
}

void PushContentTableViewCell::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    emit tapped();
}

// ---- screen ----

FunctionPushViewController::FunctionPushViewController() {
    setObjectName(QStringLiteral("FunctionPushViewController"));
    m_alarms = new AlarmAdapter(this);
    // Every answer ends the wait the switch showed.
    connect(m_alarms, &AlarmAdapter::pushInitialised, this, [] { ProgressHUD::instance().dismiss(); });
    connect(m_alarms, &AlarmAdapter::pushLinked, this, &FunctionPushViewController::onLinked);
    connect(m_alarms, &AlarmAdapter::pushUnlinked, this, [this](SdkResult r, const QString& serial) {
        ProgressHUD::instance().dismiss();
        // The switch has already flipped when the answer comes: a failed unlink turns it on again,
        // a successful one leaves it off.
        applyAnswer(serial, !r.ok());
    });
}

template <>
void ScreenRegistry::provide<ScreenId::FunctionPushViewController>() {
    ScreenRegistry::registerScreen(ScreenId::FunctionPushViewController, [] { return new FunctionPushViewController(); });
}

void FunctionPushViewController::install() {
    ScreenRegistry::provide<ScreenId::FunctionPushViewController>();
}

void FunctionPushViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setMC();
    auto* bar = MyNavigationBar::makeFullBar(this, "Push_Settings", [this] {
        // Back opens the side menu of the container this screen is the root of.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* menu = qobject_cast<SideMenuContainer*>(p)) {
                menu->showLeftViewController(true);
                return;
            }
    });
    bar->setObjectName(QStringLiteral("navBar"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tableScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setGeometry(Points::rect(0, 64, Points::screenWidth(), Points::screenHeight() - 64));
    m_table = new QWidget();
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setProperty("tag", 11112);
    m_table->setAutoFillBackground(true);
    QPalette tp = m_table->palette();
    tp.setColor(QPalette::Window, QColor(204, 204, 204));
    m_table->setPalette(tp);
    auto* lay = new QVBoxLayout(m_table);
    lay->setContentsMargins(0, Points::pt(10), 0, 0);
    lay->setSpacing(0);
    // Rows are inserted in front of this stretch, which keeps them at the top.
    lay->addStretch(1);
    scroll->setWidget(m_table);
    // Comes last, because reloadData returns at once without a table.
    perpareForData();
}

void FunctionPushViewController::viewWillAppear() {
    // Tried again here, as the token may arrive after the screen was loaded. The rows are then
    // rebuilt from memory, not from the file.
    setMC();
    reloadData();
}

void FunctionPushViewController::setMC() {
    auto& source = PushEnvironment::shared().deviceToken;
    const QString token = source ? source() : QString();
    if (token.isEmpty() || mc_isInit) return;
    MC_INIT(token);
}

void FunctionPushViewController::MC_INIT(const QString& token) {
    // Set before the answer comes, so later appearances send no second request, whatever the
    // result.
    mc_isInit = true;
    const SMCInitInfo info = MakePushInitInfo(token, PushEnvironment::shared().bundleId);
    m_alarms->initPush(info);
}

void FunctionPushViewController::perpareForData() {
    myArrayPush = PushData::prepareData(PushData::load());
    reloadData();
}

void FunctionPushViewController::reloadData() {
    if (!m_table) return;
    auto* lay = static_cast<QVBoxLayout*>(m_table->layout());
    // The old cells stay in the layout until the event loop deletes them; the new ones go in from
    // index 0 onwards, ahead of them.
    for (auto* c : m_cells) c->deleteLater();
    m_cells.clear();
    for (int row = 0; row < myArrayPush.size(); ++row) {
        const QVariantMap& e = myArrayPush[row];
        auto* c = new PushContentTableViewCell(m_table);
        c->firstLabel()->setText(TextHelpers::htmlUnescape(e.value(kName).toString()));
        c->secondLabel()->setText(e.value(kMac).toString());
        c->mySwitch()->setChecked(e.value(kOpen).toBool());
        // The tag, the row captured for the tap and the index into myArrayPush must agree, so a
        // change in the order of the rows needs a reloadData.
        c->mySwitch()->setProperty("tag", row);
        c->myDelegate = this;
        connect(c, &PushContentTableViewCell::tapped, this, [this, row] { selectRow(row); });
        lay->insertWidget(row, c);
        m_cells.push_back(c);
    }
}

void FunctionPushViewController::selectRow(int row) {
    if (row < 0 || row >= myArrayPush.size()) return;
    AlarmScreens::openAlarmList(this, SerialOf(myArrayPush[row].value(kMac).toString()));
}

void FunctionPushViewController::switchValueChanged(UISwitch* sw) {
    // A null switch gives -1 and is refused, but a tag that was not set reads as 0, the first row.
    const int row = sw ? sw->property("tag").toInt() : -1;
    if (row < 0 || row >= myArrayPush.size()) return;
    const QString serial = SerialOf(myArrayPush[row].value(kMac).toString());
    ProgressHUD& hud = ProgressHUD::instance();
    // isChecked is already the state the user asked for. myArrayPush keeps the old one until the
    // answer, so a reload in between shows the old state again.
    if (sw->isChecked()) {
        hud.showStatus(GUI::GUI_TS("Link___"));
        m_alarms->linkDevice(serial);
    } else {
        m_alarms->unlinkDevice(serial);
        hud.showStatus(GUI::GUI_TS("UNLink___"));
    }
}

void FunctionPushViewController::applyAnswer(const QString& serial, bool on) {
    // The answer names its device: every row whose serial it is follows it.
    bool any = false;
    QString devId;
    for (int row = 0; row < myArrayPush.size(); ++row) {
        const QString id = myArrayPush[row].value(kMac).toString();
        if (SerialOf(id) != serial) continue;
        any = true;
        devId = id;
        if (PushContentTableViewCell* c = cell(row)) c->mySwitch()->setChecked(on);
    }
    // An answer for a serial that no row has changes neither the rows nor the file.
    if (any) PushData::updateLoacalAndRemotePushData(devId, on, myArrayPush);
}

void FunctionPushViewController::onLinked(SdkResult r, const QString& serial) {
    ProgressHUD::instance().dismiss();
    if (!r.ok()) {
        // The device, then why and the code: a bare device id tells the user nothing.
        QString why = GUI::GetErrorStr(r.code);
        // Code 12 with the text Timeout becomes Timeout (12); a text that already has 12 in it
        // stays as it is.
        if (!why.contains(QString::number(r.code))) why += QStringLiteral(" (%1)").arg(r.code);
        auto* box = new QMessageBox(QMessageBox::NoIcon, GUI::GUI_TS("Open_failed"),
                                    GUI::GUI_TS(serial.toUtf8().constData()) + QLatin1Char('\n') + why,
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("openFailedAlert"));
        box->addButton(GUI::GUI_TS("Confirm"), QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open returns at once, so the switch goes back to off below while the box is still up;
        // the box therefore deletes itself on closing.
        box->open();
    }
    applyAnswer(serial, r.ok());
}
