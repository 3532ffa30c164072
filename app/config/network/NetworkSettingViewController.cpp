/*
 * Loads three device records into a form of one switch and five address rows, and writes them back
 * on save. onConfigRead parses each answer into its record and copies the shown values to
 * m_titleDic, from which the cells are filled. saveConfig checks the rows, gathers them in
 * m_titleDic and sends the records that were read. onConfigWritten then empties m_pendingWrites
 * answer by answer, and finishSave reports one result for the whole save. A record that was not
 * read is not written, and the save then counts as failed.
 */
#include "network/NetworkSettingViewController.h"
#include <QApplication>
#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringListModel>
#include "form/NetworkSettingTableViewCell.h"
#include "network/NetWorkObject.h"
#include "shell/UISwitch.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"
#include "TeskSDK/TeskRecords.h"

namespace {
// Answers are matched to their records by these texts, which also key m_read. kDNS and kCommon
// repeat the default names of the record classes, so a change must be made in both places.
const char* const kDNS = "NetWork.NetDNS";
const char* const kDHCP = "NetWork.NetDHCP";
const char* const kCommon = "NetWork.NetCommon";

// Device texts may carry HTML character references ("&amp;"): turned back into characters.
QString UnescapeHtml(const QString& in) {
    if (!in.contains(u'&')) return in;
    // Seven decimal or six hex digits are enough for the last Unicode code point, 1114111 or
    // 10FFFF; larger numbers that still match are caught by the range check below.
    static const QRegularExpression re(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);"));
    QString out;
    qsizetype last = 0;
    // One pass over the input, and replaced text is not scanned again: "&amp;lt;" becomes "&lt;",
    // not "<".
    auto it = re.globalMatch(in);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += in.mid(last, m.capturedStart() - last);
        const QString e = m.captured(1);
        QString rep;
        if (e == u"amp") rep = QStringLiteral("&");
        else if (e == u"lt") rep = QStringLiteral("<");
        else if (e == u"gt") rep = QStringLiteral(">");
        else if (e == u"quot") rep = QStringLiteral("\"");
        else if (e == u"apos") rep = QStringLiteral("'");
        else if (e == u"nbsp") rep = QString(QChar(0xA0));
        else {
            bool ok = false;
            // The "#x" or "#" is cut off before the conversion: "&#x41;" and "&#65;" both give 65,
            // the letter A.
            const uint code = e.startsWith(u"#x") || e.startsWith(u"#X") ? e.mid(2).toUInt(&ok, 16) : e.mid(1).toUInt(&ok, 10);
            // A reference to no character stays as it was.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                // fromUcs4 makes a surrogate pair of a code above 0xFFFF, which a single QChar
                // could not hold.
                rep = QString::fromUcs4(&c, 1);
            } else {
                rep = m.captured(0);
            }
        }
        out += rep;
        last = m.capturedEnd();
    }
    out += in.mid(last);
    return out;
}

} // namespace

NetworkSettingViewController::NetworkSettingViewController(QWidget* parent)
    : ConfigScreen(parent), m_dhcp(nullptr, "") {
    setObjectName(QStringLiteral("NetworkSettingViewController"));
}

NetworkSettingViewController::~NetworkSettingViewController() = default;

TransferModel* NetworkSettingViewController::tranModel() {
    if (!m_tranModel) m_tranModel = std::make_unique<TransferModel>();
    return m_tranModel.get();
}

UISwitch* NetworkSettingViewController::autoGetSwitch() {
    // One switch is made on first use and handed to addressRow each time, so
    // saveConfigToDictionary can read it without looking up a cell.
    if (!m_autoGetSwitch) m_autoGetSwitch = NetworkSettingTableViewCell::makeAutoSwitch(this);
    return m_autoGetSwitch;
}

TableView* NetworkSettingViewController::infoTableView() {
    if (!m_table) {
        m_table = NetworkSettingTableViewCell::makeAddressTable(
            this, QStringLiteral("infoTableView"), m_titleArray, [this](TableView* t, int row) { return cellForRow(t, row); });
        m_rows = static_cast<QStringListModel*>(m_table->model());
    }
    return m_table;
}

void NetworkSettingViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    // initData comes first because the table is created from m_titleArray. The reads go out last,
    // so that their answers find the table in place.
    initData();
    createConfigBar({.titleKey = "network_set", .background = QColor(239, 239, 244),
                     .onSave = [this] { saveConfig(); }, .onBack = [this] { backAction(); }});
    configSubView();
    getNetWorkInfo();
}

void NetworkSettingViewController::initData() {
    m_titleArray = {QStringLiteral("auto_get"), QStringLiteral("IP_Address"), QStringLiteral("subMask"),
                    QStringLiteral("GateWay"), QStringLiteral("DNS"), QStringLiteral("SpareAddress")};
    m_titleDic.clear();
    for (const QString& k : m_titleArray) m_titleDic.insert(k, QString());
    m_cfgDic.clear();
}

// The body is the table's parent widget, not the table itself; this call also builds the table on
// first use.
void NetworkSettingViewController::configSubView() { setBody(infoTableView()->parentWidget()); }

TableViewCell* NetworkSettingViewController::cellForRow(TableView* table, int row) {
    const QString key = m_titleArray.value(row);
    const bool switchRow = key == QLatin1String("auto_get");
    // The switch shows a setting once "NetWork.NetDHCP" gave one.
    const QString automatic = m_titleDic.value(QStringLiteral("auto_get"));
    // The switch has three states: an empty text passes no value, "false" passes off, and other
    // text passes on.
    NetworkSettingTableViewCell* cell = NetworkSettingTableViewCell::addressRow(
        table, row, GUI::GUI_TS(key.toUtf8().constData()), autoGetSwitch(), switchRow,
        automatic.isEmpty() ? std::nullopt : std::optional<bool>(automatic != QLatin1String("false")));
    cell->setProperty("rowKey", key);
    if (switchRow) return cell;
    const QString v = m_titleDic.value(key);
    // A device text that is not the eight-digit form is shown as it came.
    QString shown = v;
    if (!v.isEmpty()) {
        const QString dotted = tranModel()->transferString(v);
        if (!dotted.isNull()) shown = dotted;
    }
    cell->detailTF()->setText(shown);
    return cell;
}

NetworkSettingTableViewCell* NetworkSettingViewController::getCurrenCellWith(int row) const {
    return NetworkSettingTableViewCell::at(m_table, row);
}

DeviceConfig NetworkSettingViewController::makeDeviceConfigWithChannel(int channel, JObject* record) {
    (void)channel; // this screen addresses the whole device
    DeviceConfig cfg(record);
    cfg.devId = m_devID;
    cfg.channel = -1;
    // A copy of the request is filed under the record's name, where onConfigRead looks up the
    // record to parse into. A new request for the same record replaces the earlier copy.
    m_cfgDic.insert(cfg.name, cfg);
    return cfg;
}

void NetworkSettingViewController::requestGetConfigWithChannel(int channel, JObject* record) {
    requestGetConfig(makeDeviceConfigWithChannel(channel, record));
}

void NetworkSettingViewController::requestSetConfigWithChannel(int channel, JObject* record) {
    DeviceConfig cfg = makeDeviceConfigWithChannel(channel, record);
    requestSetConfig(cfg);
}

void NetworkSettingViewController::requestGetConfig(const DeviceConfig& cfg) {
    sendRead(cfg.devId, cfg.name, cfg.channel, kReadBufferSize, kTimeoutMs);
}

void NetworkSettingViewController::requestSetConfig(DeviceConfig& cfg) {
    const QByteArray text = cfg.jObject ? QByteArray(cfg.jObject->ToString()) : QByteArray();
    cfg.jLastStrCfg = GUI::ToNSStr(text);
    m_cfgDic.insert(cfg.name, cfg);
    // The name is entered before the send, so that onConfigWritten recognises the answer whenever
    // it comes.
    m_pendingWrites.insert(cfg.name);
    // The terminating NUL goes with the text.
    const int r = sendWrite(cfg.devId, cfg.name, text, -1, ConfigAdapter::Ending::Nul, kTimeoutMs);
    if (r < 0) {
        // No answer will come for a device that cannot be reached.
        m_pendingWrites.remove(cfg.name);
        m_saveFailed = true;
    }
}

void NetworkSettingViewController::getNetWorkInfo() {
    requestGetConfigWithChannel(-1, &m_dns);
    // m_dhcp is constructed with an empty name and the request is built from the record alone, so
    // the name must be set first.
    m_dhcp.SetName(kDHCP);
    requestGetConfigWithChannel(-1, &m_dhcp);
    requestGetConfigWithChannel(-1, &m_common);
}

void NetworkSettingViewController::onConfigRead(const ConfigAnswer& answer) {
    const QString& name = answer.name;
    // Also a text that is no JSON object: it holds no values, and its request stays for a
    // read again.
    if (!answer.result.ok() || !answer.ok()) {
        // Without its name in m_read the record cannot be saved, even if an earlier read had
        // succeeded.
        m_read.remove(name);
        showFailure("Get_cfg_failed");
        return;
    }
    // No request may be waiting under this name, for example when its answer was already taken and
    // erased below. Then nothing is parsed and the table is only redrawn.
    auto it = m_cfgDic.find(name);
    if (it == m_cfgDic.end() || !it->jObject) {
        infoTableView()->reloadData();
        return;
    }
    DeviceConfig& cfg = *it;
    if (cfg.jLastStrCfg.isEmpty())
        cfg.jLastStrCfg = UnescapeHtml(answer.text.isNull() ? QStringLiteral("") : answer.text);
    if (cfg.channel >= 0)
        cfg.jLastStrCfg.replace(QStringLiteral("%1.[%2]").arg(name).arg(cfg.channel), name);
    const QByteArray utf8 = cfg.jLastStrCfg.toUtf8();
    cfg.jObject->Parse(utf8.constData());
    // The values as this screen took them, from its record's one parse of the answer: a save
    // that changes nothing of them sends nothing.
    readAs(name, cfg.jObject);
    // The save steps test m_read, so a record that did not bind to the answer is not written back.
    if (cfg.jObject->IsBound()) m_read.insert(name);
    else m_read.remove(name);

    if (name == QLatin1String(kCommon)) {
        m_titleDic[QStringLiteral("subMask")] = QString::fromUtf8(m_common.Submask.Value());
        m_titleDic[QStringLiteral("GateWay")] = QString::fromUtf8(m_common.GateWay.Value());
        m_titleDic[QStringLiteral("IP_Address")] = QString::fromUtf8(m_common.HostIP.Value());
    } else if (name == QLatin1String(kDHCP)) {
        // An empty array leaves auto_get as it was, which after initData is empty, and the switch
        // then gets no value. Only the first interface is shown.
        if (m_dhcp.Size() > 0)
            m_titleDic[QStringLiteral("auto_get")] = m_dhcp[0].Enable.Value() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (name == QLatin1String(kDNS)) {
        m_titleDic[QStringLiteral("DNS")] = QString::fromUtf8(m_dns.Address.Value());
        m_titleDic[QStringLiteral("SpareAddress")] = QString::fromUtf8(m_dns.SpareAddress.Value());
    }
    // cfg refers into m_cfgDic, so the entry is erased only after its last use.
    m_cfgDic.erase(it);
    infoTableView()->reloadData();
}

QString NetworkSettingViewController::rowText(int row) const {
    // The cell's text comes first because it may hold an edit not yet stored. The fallback below
    // converts the stored value as cellForRow does, so checking and saving see the text the row
    // would show.
    if (NetworkSettingTableViewCell* c = getCurrenCellWith(row)) return c->detailTF()->text();
    // A row out of sight still holds the device's value.
    const QString v = m_titleDic.value(m_titleArray.value(row));
    if (v.isEmpty()) return v;
    // tranModel() creates the converter on first use and so is not const; the cast allows that
    // from this const method.
    const QString dotted = const_cast<NetworkSettingViewController*>(this)->tranModel()->transferString(v);
    return dotted.isNull() ? v : dotted;
}

// Stops at the first bad row and keeps its index in m_errorInfo. A blank row fails too, since it
// splits into one part instead of four.
bool NetworkSettingViewController::isRightFormat() {
    for (int row = 0; row < m_titleArray.size(); ++row) {
        if (m_titleArray[row] == QLatin1String("auto_get")) continue;
        if (NetWorkObject::isDottedAddress(rowText(row))) continue;
        m_errorInfo = row;
        showFailureText(m_titleArray[row] + GUI::GUI_TS("format_recorrect"));
        return false;
    }
    return true;
}

// Overwrites m_titleDic before anything is sent, so after a failed save a redrawn row still shows
// what the user entered, not the device's value.
void NetworkSettingViewController::saveConfigToDictionary() {
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    for (int row = 0; row < m_titleArray.size(); ++row) {
        const QString& key = m_titleArray[row];
        if (key == QLatin1String("auto_get")) {
            m_titleDic[key] = autoGetSwitch()->isOn() ? QStringLiteral("true") : QStringLiteral("false");
            continue;
        }
        // saveConfig runs isRightFormat first, so each part is 0..255 and fits two hex digits; 300
        // would need three and break the eight-digit form.
        m_titleDic[key] = QStringLiteral("0x") + tranModel()->reTransfer(rowText(row)).join(QString());
    }
}

void NetworkSettingViewController::saveConfigWithNetWorkNetDNS() {
    // Without a read the record lacks what the device holds, so it is not sent. The save is marked
    // as failed, but the other records may still go out.
    if (!m_read.contains(QLatin1String(kDNS))) {
        m_saveFailed = true;
        return;
    }
    m_dns.Address.SetValue(m_titleDic.value(QStringLiteral("DNS")).toUtf8().constData());
    m_dns.SpareAddress.SetValue(m_titleDic.value(QStringLiteral("SpareAddress")).toUtf8().constData());
    requestSetConfigWithChannel(-1, &m_dns);
}

void NetworkSettingViewController::saveConfigWithNetWorkNetDHCP() {
    if (!m_read.contains(QLatin1String(kDHCP))) {
        m_saveFailed = true;
        return;
    }
    // Only the first interface's entry is changed; further entries go back as they were read. As
    // in cellForRow, text other than "false" counts as on.
    if (m_dhcp.Size() > 0)
        m_dhcp[0].Enable.SetValue(m_titleDic.value(QStringLiteral("auto_get")) == QLatin1String("false") ? 0 : 1);
    requestSetConfigWithChannel(-1, &m_dhcp);
}

void NetworkSettingViewController::saveConfigWithNetWorkNetCommon() {
    if (!m_read.contains(QLatin1String(kCommon))) {
        m_saveFailed = true;
        return;
    }
    // The pairing of members and row keys is the same as in onConfigRead, and both must change
    // together.
    m_common.HostIP.SetValue(m_titleDic.value(QStringLiteral("IP_Address")).toUtf8().constData());
    m_common.GateWay.SetValue(m_titleDic.value(QStringLiteral("GateWay")).toUtf8().constData());
    m_common.Submask.SetValue(m_titleDic.value(QStringLiteral("subMask")).toUtf8().constData());
    requestSetConfigWithChannel(-1, &m_common);
}

void NetworkSettingViewController::saveConfig() {
    // One save at a time: its answers decide what the user is told.
    if (!m_pendingWrites.isEmpty() || m_closing) return;
    if (!isRightFormat()) return;
    saveConfigToDictionary();
    // Reset before the three steps, because each can set the flag at once, through an unread
    // record or a failed send.
    m_saveFailed = false;
    m_saveFailedKey = "Save_Failed";
    saveConfigWithNetWorkNetDNS();
    saveConfigWithNetWorkNetDHCP();
    saveConfigWithNetWorkNetCommon();
    // With nothing pending, for example when no record had been read, no answer would come to end
    // the save, so it is finished here.
    if (m_pendingWrites.isEmpty()) finishSave();
    else showBusy(GUI::GUI_TS("Saving"));
}

void NetworkSettingViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (!m_pendingWrites.remove(name)) return; // not a write of the save in progress
    if (!result.ok()) {
        m_saveFailed = true;
        // A bad reply brings its own message key; other failures keep the one saveConfig set. The
        // remaining answers are still awaited.
        if (result.code == EE_BAD_REPLY) m_saveFailedKey = saveFailedKey(result);
    }
    if (m_pendingWrites.isEmpty()) finishSave();
}

void NetworkSettingViewController::finishSave() {
    // One failure is enough: with the DNS record unread and the other two written, the user still
    // hears that the save failed. The screen stays open for another try.
    if (m_saveFailed) {
        showFailure(m_saveFailedKey);
        return;
    }
    showSaved("Save_Success", kSuccessMs);
    // Blocks a new save while the success message is shown and the delayed dismissal is pending.
    m_closing = true;
    RunAfter(kSuccessMs, this, [this] { dismissViewController(true); });
}

void NetworkSettingViewController::backAction() { dismissViewController(true); }

void NetworkSettingViewController::viewWillDisappear() {
    // Focus is taken only from a widget inside this screen, so a field elsewhere keeps its own.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
}

void NetworkSettingViewController::mousePressEvent(QMouseEvent* e) {
    // A press that no child widget takes arrives here and ends the edit in a focused field.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    ConfigScreen::mousePressEvent(e);
}
