/*
 * Edits a device's wireless address settings in a table: one switch row, then rows of dotted
 * addresses. On load it requests three configuration records, and each good reply is copied into
 * m_object, from which the table is redrawn. Saving runs the other way: cell texts are checked,
 * gathered into m_object, copied into the same three records and sent. Because reads and writes
 * share those records, saving is refused until all three have been read.
 */
#include "wifi/WiFiSettingViewController.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include "form/NetworkSettingTableViewCell.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"

namespace {
const char* const kWifi = "NetWork.Wifi";
const char* const kDNS = "NetWork.NetDNS";
const char* const kDHCP = "NetWork.NetDHCP";

// Four parts of one to three decimal digits, each 0..255, as a 32-bit value (first part high).
bool ParseDotted(const QString& text, quint32* value) {
    // Keeps out empty parts, signs and spaces, some of which toInt would accept; three digits at
    // most also means toInt cannot overflow.
    static const QRegularExpression part(QStringLiteral("^[0-9]{1,3}$"));
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return false;
    quint32 v = 0;
    for (const QString& p : parts) {
        if (!part.match(p).hasMatch() || p.toInt() > 255) return false;
        v = (v << 8) | (quint32)p.toInt();
    }
    if (value) *value = v;
    return true;
}

// A mask is ones followed by zeros.
bool IsContiguousMask(quint32 m) {
    const quint32 inv = ~m;
    return (inv & (inv + 1)) == 0;
}
} // namespace

WiFiSettingViewController::WiFiSettingViewController(QWidget* parent)
    : ConfigControllerBase(parent), m_wifi(nullptr, kWifi), m_dns(nullptr, kDNS), m_dhcp(nullptr, "") {
    setObjectName(QStringLiteral("WiFiSettingViewController"));
}

WiFiSettingViewController::~WiFiSettingViewController() = default;

void WiFiSettingViewController::viewDidLoad() {
    ConfigControllerBase::viewDidLoad();
    createConfigBar({.titleKey = "networkWifi_set", .titleWidth = 240, .background = QColor(239, 239, 244),
                     .onSave = [this] { saveConfig(); }, .onBack = [this] { backAction(); }});
    createTableView();
    getConfig();
}

UISwitch* WiFiSettingViewController::autoGetSwitch() {
    // Created on first use and then reused, so the switch shown in row 0 is the one setConfigValue
    // reads.
    if (!m_autoGetSwitch) m_autoGetSwitch = NetworkSettingTableViewCell::makeAutoSwitch(this);
    return m_autoGetSwitch;
}

void WiFiSettingViewController::createTableView() {
    m_table = NetworkSettingTableViewCell::makeAddressTable(this, QStringLiteral("tableV"), m_object.titleArray(),
                                                            [this](TableView* t, int row) { return cellForRow(t, row); });
    // The cast is unchecked: it relies on makeAddressTable giving the table a QStringListModel.
    m_rows = static_cast<QStringListModel*>(m_table->model());
    setBody(m_table->parentWidget());
}

TableViewCell* WiFiSettingViewController::cellForRow(TableView* table, int row) {
    const QString title = m_object.titleArray().value(row);
    // The switch state is passed only once the DHCP record has been read and has an entry; until
    // then nullopt marks it as unknown.
    NetworkSettingTableViewCell* cell =
        NetworkSettingTableViewCell::addressRow(table, row, title, autoGetSwitch(), row == 0,
                                                wasRead(QLatin1String(kDHCP)) && m_dhcp.Size() > 0
                                                    ? std::optional<bool>(m_object.automatic)
                                                    : std::nullopt);
    if (row == 0) return cell;
    const QString v = m_object.getValueWithTitle(title);
    // A stored "0" is shown as blank, and a blank row fails isRightFormat, so an address must be
    // entered before saving.
    cell->detailTF()->setText(v == QLatin1String("0") ? QString() : v);
    return cell;
}

NetworkSettingTableViewCell* WiFiSettingViewController::getCurrenCellWith(int row) const {
    return NetworkSettingTableViewCell::at(m_table, row);
}

QString WiFiSettingViewController::rowText(int row) const {
    NetworkSettingTableViewCell* c = getCurrenCellWith(row);
    // A row without a cell yields an empty string, which validation rejects.
    return c ? c->detailTF()->text() : QString();
}

void WiFiSettingViewController::reload() {
    if (m_rows) m_rows->setStringList(m_object.titleArray());
}

bool WiFiSettingViewController::wasRead(const QString& name) const {
    std::shared_ptr<CfgParam> p = GetConfigParam(name);
    return p && p->readOk;
}

void WiFiSettingViewController::getConfig() {
    // Must precede the loop, which takes each record's name as the key for registering, requesting
    // and later matching its reply.
    m_dhcp.SetName(kDHCP);
    JObject* records[] = {&m_wifi, &m_dns, &m_dhcp};
    for (JObject* r : records) {
        const QString name = QString::fromUtf8(r->GetName());
        AddConfig(std::make_shared<CfgParam>(name, m_devID, -1, r, true, false));
        GetConfig(name);
    }
}

void WiFiSettingViewController::OnGetConfig(CfgParam* p) {
    ConfigControllerBase::OnGetConfig(p);
    // A failed read leaves m_object as it was; only a positive errorCode counts as success.
    if (!p || p->errorCode <= 0 || !p->readOk) return;
    if (p->name == QLatin1String(kDNS)) {
        m_object.DNS = QString::fromUtf8(m_dns.Address.Value());
        m_object.preDNS = QString::fromUtf8(m_dns.SpareAddress.Value());
    } else if (p->name == QLatin1String(kDHCP)) {
        if (m_dhcp.Size() > 0) m_object.automatic = m_dhcp[0].Enable.Value();
    } else if (p->name == QLatin1String(kWifi)) {
        m_object.IP = QString::fromUtf8(m_wifi.HostIP.Value());
        m_object.Submask = QString::fromUtf8(m_wifi.Submask.Value());
        m_object.GateWay = QString::fromUtf8(m_wifi.GateWay.Value());
    }
    // Runs after each good reply, so the replies may come in any order.
    reload();
}

bool WiFiSettingViewController::isRightFormat() {
    const QStringList& titles = m_object.titleArray();
    // Starts at 1 because row 0 holds the switch. The first bad row is kept in m_errorRow, so
    // saveConfig can name it in its message.
    for (int row = 1; row < titles.size(); ++row) {
        quint32 v = 0;
        // Each part a decimal 0..255; the mask ones followed by zeros.
        const bool ok = ParseDotted(rowText(row), &v) && (row != 2 || IsContiguousMask(v));
        if (!ok) {
            m_errorRow = row;
            return false;
        }
    }
    return true;
}

void WiFiSettingViewController::setConfigValue() {
    m_object.automatic = autoGetSwitch()->isOn();
    const QStringList& titles = m_object.titleArray();
    for (int row = 1; row < titles.size(); ++row) m_object.setConfigKey(titles[row], rowText(row));
    // The temporary UTF-8 buffer lives only until the end of this statement, so the pointer must
    // not be used after the call.
    m_dns.Address.SetValue(m_object.DNS.toUtf8().constData());
    m_dns.SpareAddress.SetValue(m_object.preDNS.toUtf8().constData());
    if (m_dhcp.Size() > 0) m_dhcp[0].Enable.SetValue(m_object.automatic);
    // Set on every save, whatever value was read.
    m_wifi.Enable.SetValue(true);
    m_wifi.HostIP.SetValue(m_object.IP.toUtf8().constData());
    m_wifi.Submask.SetValue(m_object.Submask.toUtf8().constData());
    m_wifi.GateWay.SetValue(m_object.GateWay.toUtf8().constData());
}

void WiFiSettingViewController::saveConfig() {
    // Ends an edit in progress before the rows are read; focus outside this view is left alone.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    if (!isRightFormat()) {
        showFailureText(m_object.titleArray().value(m_errorRow) + GUI::GUI_TS("format_recorrect"));
        return;
    }
    // A configuration whose read did not arrive is never written over the device's own.
    for (const char* name : {kWifi, kDNS, kDHCP}) {
        if (!wasRead(QLatin1String(name))) {
            showFailure("Save_Failed");
            return;
        }
    }
    showBusy();
    // Comes after both checks, so a refused save leaves the records unchanged.
    setConfigValue();
    m_saveFailed = false;
    // Filled before the first send, so an early answer finds its name here and cannot end the save
    // while others are outstanding.
    m_pending = {QLatin1String(kWifi), QLatin1String(kDNS), QLatin1String(kDHCP)};
    for (const char* name : {kWifi, kDNS, kDHCP}) SetConfig(QLatin1String(name));
}

void WiFiSettingViewController::OnSetConfig(CfgParam* p) {
    ConfigControllerBase::OnSetConfig(p);
    // A name no longer pending is ignored, so a repeated answer cannot show a second message.
    if (!p || !m_pending.remove(p->name)) return;
    // The flag stays set until the next save: if DNS fails and the other two succeed, the last
    // answer still reports failure.
    if (p->errorCode <= 0) m_saveFailed = true;
    if (!m_pending.isEmpty()) return;
    // One message for the three answers: a partial failure is a failure.
    if (m_saveFailed) showFailure("Save_Failed");
    else showSaved();
}

void WiFiSettingViewController::backAction() { dismissViewController(true); }

void WiFiSettingViewController::mousePressEvent(QMouseEvent* e) {
    // A press that reaches the view itself ends editing in the focused field.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    ConfigControllerBase::mousePressEvent(e);
}
