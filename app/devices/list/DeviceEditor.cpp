// Editing, deleting, copying and sharing a device from its row's edit button.
#include <QAbstractButton>
#include <QClipboard>
#include <QEvent>
#include <algorithm>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstring>
#include "list/DeviceEditor.h"
#include "list/ChannelRows.h"
#include "shell/AppState.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/MyStringManager.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ShareService.h"
#include "shell/TextHelpers.h"
#include "shell/UiTimer.h"
#include "shell/DeviceLoginFields.h"

namespace {

// Both the height of a form line and the step from one line to the next, in points.
constexpr double kLine = 35;
// How long the form and the busy overlay stay after the answer to a change.
constexpr int kChangeCloseMs = 2000;

// Texts go into record fields as UTF-8 cut on a character boundary, always NUL-terminated.
template <size_t N>
void PutText(char (&field)[N], const QString& text) {
    // N - 1 keeps the last byte for the NUL: a 64-byte field takes at most 63 bytes of text.
    const QByteArray b = TextHelpers::utf8Fit(text, (int)N - 1);
    // Clearing the whole field first leaves no tail of a longer old text behind the new one.
    std::memset(field, 0, N);
    std::memcpy(field, b.constData(), (size_t)b.size());
}

template <size_t N>
QString FieldText(const char (&field)[N]) {
    // Bounded by the field size, so a field filled to its last byte without a NUL is still read
    // correctly.
    return GUI::ToNSStr(QByteArray(field, (qsizetype)strnlen(field, N)));
}

// The leading decimal digits as an integer (0 when there are none), clamped to int.
int LeadingInt(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
    long long v = 0;
    // isDigit also accepts digits of other scripts, whose code minus '0' would be a wrong value,
    // so only ASCII ones count. "80a" gives 80.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        v = v * 10 + (t[i].unicode() - '0');
        // Leaving the loop as soon as the limit is passed keeps v from overflowing, however many
        // digits follow: "99999999999" gives 2147483647.
        if (v > INT32_MAX) {
            v = INT32_MAX;
            break;
        }
    }
    return (int)(neg ? -v : v);
}

} // namespace

// Answers from the adapter arrive as signals, not as return values. Their seq is the row number
// sent with the request, and it is the key under which the pending maps hold the device's id. With
// this object as context, the connections end when it is destroyed.
DeviceEditor::DeviceEditor(const Host& host, DeviceListAdapter* adapter, QObject* parent)
    : QObject(parent), m_host(host), m_adapter(adapter) {
    connect(m_adapter, &DeviceListAdapter::deviceChanged, this,
            [this](SdkResult r, int seq, const DeviceRecord& rec) { onChangeResult(r, seq, rec); });
    connect(m_adapter, &DeviceListAdapter::deviceDeleted, this, [this](SdkResult r, int seq) { onDeleteResult(r, seq); });
}

// The sheet, the alert and the form's OK key carry row numbers, and the list may change while they
// are open. Each use therefore looks the row up again and must handle null, which stands for a
// number out of range.
TableItemInfoPtr DeviceEditor::rowAt(int row) const {
    if (!m_host.rows || row < 0 || row >= m_host.rows->size()) return nullptr;
    return m_host.rows->at(row);
}

// Finds a device by id, not by row number, because rows may have moved between a request and its
// answer. An empty id finds nothing.
TableItemInfoPtr DeviceEditor::deviceRow(const QString& id) const {
    if (id.isEmpty() || !m_host.rows) return nullptr;
    for (const TableItemInfoPtr& r : *m_host.rows)
        if (r->type == TableItemInfo::TypeDevice && r->devInfo && r->devInfo->devId() == id) return r;
    return nullptr;
}

// A sheet still open for an earlier row is closed first. The row number travels as the sheet's tag
// and is read back when a button is chosen.
void DeviceEditor::openSheet(int row) {
    if (m_sheet) m_sheet->close();
    m_sheet = new ActionSheet(GUI::GUI_TS("Operating_Device"), this, GUI::GUI_TS("Cancel"), GUI::GUI_TS("Delete"),
                              {GUI::GUI_TS("Copy_The_Serial_Number"), GUI::GUI_TS("Share_Device"), GUI::GUI_TS("Edit")});
    m_sheet->setTag(row);
    m_sheet->showInView(m_host.view);
}

void DeviceEditor::actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) {
    if (!sheet) return;
    const int row = sheet->tag();
    switch (index) {
    case kSheetDelete: {
        // In this login state deletion is refused at once, before an alert is made.
        if (LoginShowControl::getInstance().isLoginByAP()) {
            ProgressHUD::instance().showError(GUI::GUI_TS("Direct_Delete_failed"), 2000);
            return;
        }
        if (m_deleteAlert) m_deleteAlert->close();
        auto* box = new QMessageBox(m_host.view);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("deleteAlert"));
        box->setProperty("tag", row);
        box->setWindowTitle(GUI::GUI_TS("warning"));
        box->setText(GUI::GUI_TS("Are_you_sure_to_delete_device2"));
        QAbstractButton* cancel = box->addButton(GUI::GUI_TS("Cancel"), QMessageBox::RejectRole);
        QAbstractButton* ok = box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
        // The index is stored on the button itself, so OK gives 1 and Cancel 0 whatever order the
        // platform shows them in.
        cancel->setProperty("buttonIndex", 0);
        ok->setProperty("buttonIndex", 1);
        connect(box, &QMessageBox::buttonClicked, this, [this, row](QAbstractButton* b) {
            alertViewClickedButtonAtIndex(row, b ? b->property("buttonIndex").toInt() : 0);
        });
        m_deleteAlert = box;
        // open() returns at once; the answer comes later through buttonClicked, which is why the
        // row was captured above.
        box->open();
        return;
    }
    case kSheetCopy:
        QGuiApplication::clipboard()->setText(getSerialNumber(row));
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Successs_Copy"), 1000);
        return;
    case kSheetShare: shareDevice(row); return;
    case kSheetEdit: createViewOnDeviceName(row); return;
    default: return;
    }
}

// Shares the same text that the copy action puts on the clipboard, the device's id.
void DeviceEditor::shareDevice(int row) {
    ShareService& share = ShareService::instance();
    share.setExtraInfo(QStringLiteral("WeChatMessageType"), 1);
    share.showShareActionSheet(m_host.view, share.appKey(), getSerialNumber(row), QStringLiteral("icon.png"),
                               {QLatin1String(ShareTargets::kWeChatSession), QLatin1String(ShareTargets::kWeChatTimeline)},
                               nullptr);
}

// Sends the delete request for a confirmed alert; any index but 1 ends it. The row stays in the
// list until onDeleteResult hears of success.
void DeviceEditor::alertViewClickedButtonAtIndex(int tag, int index) {
    if (index != 1) return;
    TableItemInfoPtr item = rowAt(tag);
    if (!item || item->type != TableItemInfo::TypeDevice || !item->getUserData()) return;
    const QString id = item->devInfo->devId();
    ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskBlack);
    // Noted before the request goes out, so the id is in place even if the answer comes before
    // deleteDevice returns.
    m_pendingDeletes.insert(tag, id);
    m_adapter->deleteDevice(id, tag);
}

// Gives an empty text, not an error, when the row is gone or has no record.
QString DeviceEditor::getSerialNumber(int row) const {
    TableItemInfoPtr item = rowAt(row);
    if (!item || !item->getUserData() || !item->devInfo) return QStringLiteral("");
    return item->devInfo->devId();
}

// The label becomes a child of m_editForm, so the form must exist before this is called.
QLabel* DeviceEditor::CreateLabel(double top, const QString& text) {
    (void)top;  // placed by layoutForm
    auto* l = new QLabel(text, m_editForm);
    QFont f = l->font();
    f.setPixelSize(Points::pt(16));
    l->setFont(f);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->show();
    return l;
}

QLineEdit* DeviceEditor::CreateTextField(double top, const QString& text, const QString& tip) {
    (void)top;  // placed by layoutForm
    auto* t = new QLineEdit(m_editForm);
    t->setPlaceholderText(tip);
    t->setText(TextHelpers::htmlUnescape(text));
    // Enter only takes the focus away and does not save. The field is its own context, so the
    // connection goes with it.
    connect(t, &QLineEdit::returnPressed, t, [t] { t->clearFocus(); });
    t->show();
    return t;
}

// Lays the form out again when the scroll area changes size. Returning false lets the event go on
// to the scroll area, which needs it for its own layout.
bool DeviceEditor::eventFilter(QObject* o, QEvent* e) {
    if (o == m_deviceEditView && e->type() == QEvent::Resize) layoutForm();
    return false;
}

// The lines 35 points apart from half the form's height less 220 (never above its top), each
// label's right edge 40 points left of the middle, each field centred 55 points right of it;
// OK and Cancel centred 75 left and 65 right of the middle, 85 points below the user-name line.
void DeviceEditor::layoutForm() {
    if (!m_deviceEditView || !m_editForm) return;
    const double w = Points::fromPx(m_deviceEditView->width());
    const double h = Points::fromPx(m_deviceEditView->height());
    // A view 600 high starts the lines at 80; one 400 high would start them at -20 and is held at
    // 10.
    double y = std::max(10.0, h / 2 - 220);
    double userTop = y;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i == m_userLine) userTop = y;
        if (m_lines[i].label) m_lines[i].label->setGeometry(Points::rect(w / 2 - 100 - 60, y, 120, kLine));
        if (m_lines[i].field) m_lines[i].field->setGeometry(Points::rect(w / 2 + 55 - 80, y - 5, 160, kLine));
        y += kLine;
    }
    // Below the last line's box whatever the lines are (the password's label reached under
    // the keys).
    const double keyTop = std::max(userTop + 85 - 18, y + 5);
    // With five lines starting at 80, the user line is at 185 and y ends at 255. The keys then
    // start at 260, because 185 + 67 gives only 252.
    for (auto [b, centre] : {std::pair{m_editOk.data(), w / 2 - 75}, std::pair{m_editCancel.data(), w / 2 + 65}}) {
        if (!b) continue;
        // Wide enough for its word in every language, never over the other key.
        const double kw = std::clamp(Points::fromPx(b->fontMetrics().horizontalAdvance(b->text())) + 28, 80.0, 130.0);
        // The two centres are 140 apart, so even at the cap of 130 the keys keep a gap of 10.
        b->setGeometry(Points::rect(centre - kw / 2, keyTop, kw, 36));
    }
    // At least as high as the view, and higher when the keys need it, with 20 points left under
    // them; the scroll area then has something to scroll.
    m_editForm->resize(Points::pt(w), Points::pt(std::max(h, keyTop + 36 + 20)));
}

// Builds the form for a row from its record, anew on each call. The device's id decides the lines:
// an address gets address and port, a host name or serial number gets the whole id.
// nEditDevInfoType and the local... members set here are what comfirmAction later reads, so the
// two methods must agree on which fields exist.
void DeviceEditor::createViewOnDeviceName(int row) {
    TableItemInfoPtr item = rowAt(row);
    const SDBDeviceInfo* rec = item ? item->getUserData() : nullptr;
    if (!rec) return;
    const QWidget* v = m_host.view;
    // The list's own size: a window wider than high (a desktop's) keeps the form inside it.
    const double w = Points::fromPx(v->width());
    const double h = Points::fromPx(v->height());
    if (m_deviceEditView) m_deviceEditView->deleteLater();
    if (m_editBar) m_editBar->deleteLater();
    // layoutForm stacks the entries in this order and m_userLine is an index into it, so lines of
    // an earlier form must not remain.
    m_lines.clear();
    // A bar of the form's own in the list's place: the list's menu and add keys would leave a
    // half-done edit.
    auto* bar = MyNavigationBar::makeFullBar(m_host.view, "Edit", [this] { cancelAction(); });
    bar->setObjectName(QStringLiteral("deviceEditBar"));
    bar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    m_editBar = bar;
    m_deviceEditView = new QScrollArea(m_host.view);
    m_deviceEditView->setObjectName(QStringLiteral("deviceEditView"));
    m_deviceEditView->setFrameShape(QFrame::NoFrame);
    m_deviceEditView->setStyleSheet(QStringLiteral("QScrollArea, #deviceEditForm { background: white; }"));
    m_deviceEditView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_deviceEditView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_deviceEditView->installEventFilter(this);
    m_deviceEditView->setGeometry(Points::rect(0, kBarHeight, w, h - kBarHeight));
    m_editForm = new QWidget();
    m_editForm->setObjectName(QStringLiteral("deviceEditForm"));
    m_editForm->resize(Points::pt(w), Points::pt(h - kBarHeight));
    // The scroll area takes ownership, so deleting it also deletes the form with its labels,
    // fields and keys.
    m_deviceEditView->setWidget(m_editForm);
    m_formEverMade = true;

    // Only counted along: CreateLabel and CreateTextField ignore it, and the real places come from
    // layoutForm.
    double y = (h - kBarHeight) / 2 - 220;
    auto line = [&](const char* label, const QString& text, const char* tip, QLineEdit** out) {
        QLabel* l = CreateLabel(y, FormLabel::text(GUI::GUI_TS(label)));
        *out = CreateTextField(y - 5, text, GUI::GUI_TS(tip));
        m_lines.push_back({l, *out});
        (*out)->setProperty("labelKey", QLatin1String(label));
        y += kLine;
    };
    QLineEdit* f = nullptr;
    line("Device_Name2", FieldText(rec->Devname), "Device_Name2", &f);
    localDeviceNameVal = f;
    // Emptied because only some of these fields are made below, and comfirmAction tests them for
    // null.
    localDeviceIPVal.clear();
    localDeviceIDVal.clear();
    localDevicePortVal.clear();
    const QString id = item->devInfo->devId();
    QStringList parts = id.split(u':');
    // "[v6]:port": the brackets hold the address's own colons.
    if (id.startsWith(u'[') && id.contains(u']')) {
        // For "[v6]:8000" close is 3, so left(4) gives "[v6]" and mid(5) gives "8000". Without a
        // port there is one part only.
        const qsizetype close = id.indexOf(u']');
        parts = QStringList{id.left(close + 1)};
        if (id.mid(close + 1).startsWith(u':')) parts << id.mid(close + 2);
    }
    // Judged by the part before the port. What is neither a host name nor a serial number is
    // handled as an address.
    const int kind = MyStringManager::getStrType(parts.value(0));
    if (kind != MyStringManager::kHostName && kind != MyStringManager::kSerial) {
        nEditDevInfoType = 0;
        line("IP2", parts.value(0), "Enter_Device_IP", &f);
        // Shown but locked: on this form the port can be changed, the address cannot.
        f->setEnabled(false);
        f->setInputMethodHints(Qt::ImhPreferNumbers);
        localDeviceIPVal = f;
        // A port written in the id goes before the record's nPort, which serves when the id has
        // none.
        line("Port2", parts.size() > 1 ? parts.value(1) : QString::number(rec->nPort), "Enter_Device_Port", &f);
        f->setInputMethodHints(Qt::ImhPreferNumbers);
        localDevicePortVal = f;
    } else {
        nEditDevInfoType = 1;
        line("SerialNumber2", id, "Enter_SerialNumber", &f);
        f->setEnabled(false);
        localDeviceIDVal = f;
        // comfirmAction makes the same test before it writes nPort; for other sources the port is
        // neither shown nor changed.
        if (source() == 1) {
            line("DMZPort2", QString::number(rec->nPort), "DMZPortOptional", &f);
            f->setInputMethodHints(Qt::ImhPreferNumbers);
            localDevicePortVal = f;
        }
    }
    // Taken before the line is added, so it is that line's index: 3 after name, address and port.
    m_userLine = int(m_lines.size());
    line("UserName2", DeviceLoginFields::text(rec->loginName, sizeof rec->loginName), "Enter_LoginName", &f);
    localLoginNameVal = f;
    line("Password2", DeviceLoginFields::text(rec->loginPsw, sizeof rec->loginPsw), "Enter_LoginPassword", &f);
    f->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    f->setEchoMode(QLineEdit::Password);
    localLoginPswVal = f;

    m_editOk = new QPushButton(GUI::GUI_TS("OK"), m_editForm);
    m_editOk->setObjectName(QStringLiteral("editOk"));
    // The row number is kept on the key and read when it is clicked.
    m_editOk->setProperty("tag", row);
    connect(m_editOk, &QPushButton::clicked, this, [this] { comfirmAction(m_editOk->property("tag").toInt()); });
    m_editCancel = new QPushButton(GUI::GUI_TS("Cancel"), m_editForm);
    m_editCancel->setObjectName(QStringLiteral("editCancel"));
    connect(m_editCancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    // Keys that look like keys: OK filled in the bar's blue, Cancel outlined in it.
    m_editOk->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; color: white; background: rgb(18,115,196); }"
                                           "QPushButton:pressed { background: rgb(12,84,146); }"));
    m_editCancel->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid rgb(18,115,196); border-radius: 6px; color: rgb(18,115,196);"
                                               " background: white; } QPushButton:pressed { background: rgb(225,236,248); }"));
    for (QPushButton* b : {m_editOk.data(), m_editCancel.data()}) {
        QFont f = b->font();
        f.setPixelSize(Points::pt(16));
        b->setFont(f);
    }
    // Called once the lines and both keys exist, as it places them all together.
    layoutForm();
    // Children added to a parent that is already visible stay hidden until shown, and raising puts
    // them above the list.
    m_deviceEditView->show();
    m_deviceEditView->raise();
    bar->show();
    bar->raise();
    if (m_host.formShown) m_host.formShown(true);
}

// Checks the fields, fills a copy of the record and sends it. The live record is left alone until
// onChangeResult reports success. The first failed check sets the error, and every such refusal
// leaves through one exit that takes the overlay down and keeps the form open for correction.
void DeviceEditor::comfirmAction(int row) {
    TableItemInfoPtr item = rowAt(row);
    const SDBDeviceInfo* rec = item ? item->getUserData() : nullptr;
    if (!rec || !localDeviceNameVal || !localLoginNameVal || !localLoginPswVal) return;
    ProgressHUD& hud = ProgressHUD::instance();
    if (source() != 1) hud.showStatus(GUI::GUI_TS("Saving2"));
    QString error;
    if (localLoginNameVal->text().isEmpty() || localDeviceNameVal->text().isEmpty()) {
        error = QStringLiteral("Info_Error1");
    } else if (nEditDevInfoType == 1) {
        if (!localDeviceIDVal || !GUI::IsDevID(localDeviceIDVal->text()))
            error = QStringLiteral("Your information is not complete");
    } else if (!localDeviceIPVal || localDeviceIPVal->text().isEmpty()) {
        error = QStringLiteral("Info_Error1");
    } else if (!localDevicePortVal || localDevicePortVal->text().isEmpty()) {
        // The port is filled in but this attempt is still refused, so the user sees the value
        // before confirming again.
        if (localDevicePortVal) localDevicePortVal->setText(QStringLiteral("34567"));
        error = QStringLiteral("Info_Error1");
    }
    // A user or password the record cannot hold is refused here, in words about its length;
    // cut, it would be another password.
    if (error.isEmpty()) error = DeviceLoginFields::refusal(localLoginNameVal->text(), localLoginPswVal->text());
    if (!error.isEmpty()) {
        hud.dismiss();
        GUI::ShowAlarm(error, QStringLiteral("Error_Warning"));
        return;
    }
    SDBDeviceInfo out;
    // Starting from the whole record carries over the fields the form does not show.
    std::memcpy(&out, rec, sizeof out);
    PutText(out.Devname, localDeviceNameVal->text());
    DeviceLoginFields::put(out.loginName, sizeof out.loginName, localLoginNameVal->text());
    DeviceLoginFields::put(out.loginPsw, sizeof out.loginPsw, localLoginPswVal->text());
    if (nEditDevInfoType == 1) {
        PutText(out.Devmac, localDeviceIDVal->text());
        // The port is not required on this path; an empty one becomes 0.
        if (source() == 1 && localDevicePortVal) out.nPort = LeadingInt(localDevicePortVal->text());
    } else {
        out.nPort = LeadingInt(localDevicePortVal->text());
        // For an address the id includes the port, so a new port also makes a new id.
        PutText(out.Devmac, QStringLiteral("%1:%2").arg(localDeviceIPVal->text(), localDevicePortVal->text()));
    }
    hud.showStatus(GUI::GUI_TS("Saving"), ProgressHUD::MaskNone);
    // Keeps the id from before the change, since the row still carries it when the answer arrives.
    m_pendingChanges.insert(row, item->devInfo ? item->devInfo->devId() : QString());
    m_adapter->changeDevice(out, row);
    // Clears the password from the local copy; this must stay after changeDevice, which is given
    // that copy.
    std::memset(out.loginPsw, 0, sizeof out.loginPsw);
}

// Hides the form but does not delete it; the next createViewOnDeviceName does that. Visibility is
// read before hiding, so the host is not told twice when the delayed close follows a cancel by the
// user.
void DeviceEditor::cancelAction() {
    const bool shown = (m_deviceEditView && m_deviceEditView->isVisible()) || (m_editBar && m_editBar->isVisible());
    if (m_deviceEditView) m_deviceEditView->hide();
    if (m_editBar) m_editBar->hide();
    if (shown && m_host.formShown) m_host.formShown(false);
}

void DeviceEditor::onChangeResult(SdkResult result, int seq, const DeviceRecord& changed) {
    // take also removes the entry, so an answer is matched once. An unknown seq gives an empty id,
    // for which deviceRow returns null.
    const QString id = m_pendingChanges.take(seq);
    if (!result.ok()) {
        GUI::ShowNError(result.code);
    } else {
        TableItemInfoPtr item = deviceRow(id);
        SDBDeviceInfo* rec = item ? item->getUserData() : nullptr;
        if (rec && changed.valid) {
            // The same object sits in the application's device array, which sees the change.
            *rec = changed.record;
            // The title is a separate copy of the name and would otherwise keep showing the old
            // one.
            item->title = TextHelpers::htmlUnescape(FieldText(rec->Devname));
        }
    }
    // Whatever the answer, the busy overlay and the form go: they would block the list.
    RunAfter(kChangeCloseMs, this, [this] {
        // An editor that has made no form has nothing to close and leaves overlay and list as they
        // are.
        if (!m_formEverMade) return;
        cancelAction();
        ProgressHUD::instance().dismiss();
        if (m_host.reload) m_host.reload();
    });
}

// Takes the device out of the list once the SDK has confirmed the deletion; a failure shows its
// error and leaves the rows untouched.
void DeviceEditor::onDeleteResult(SdkResult result, int seq) {
    const QString id = m_pendingDeletes.take(seq);
    if (!result.ok()) {
        GUI::ShowNError(result.code);
        return;
    }
    ProgressHUD::instance().dismiss();
    TableItemInfoPtr item = deviceRow(id);
    if (!item || !item->getUserData()) return;
    item->clear();
    // Channel rows go first, because remove finds them by the position of the device row, which
    // must still be in the list.
    ChannelRows::remove(*m_host.rows, item);
    m_host.rows->removeAll(item);
    if (m_host.reload) m_host.reload();
}
