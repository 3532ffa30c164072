/*
 * Lets the user edit a channel's alarm records and sends them back to the device. Loading the
 * screen posts one read per kind, and the answers fill m_cfgs. Tapping a row copies that alarm's
 * record into the pop-up's switches and OK copies them back into m_cfgs, so an edit reaches the
 * device only through saveChange(). m_tableID names the record the pop-up stands for: 1 motion, 2
 * blind, 3 sensor, 0 none yet. The two sets of pending names tell awaited answers from stray ones
 * and show when a round is complete.
 */
#include "alarm/AlarmViewController.h"
#include <QLabel>
#include <QPushButton>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QStringListModel>
#include <QVBoxLayout>
#include <cstring>
#include "form/AlarmCell.h"
#include "form/FormRow.h"
#include "form/FormValues.h"
#include "form/ConfigMode.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"

using alarmcfg::Kind;

namespace {
// The index is the table row. Row 2, video loss, carries a switch instead of opening the pop-up,
// and several methods test for that number, so the order must stay.
const char* const kRowKeys[4] = {"Motion_detection", "Video_block", "Video_loss_alarm", "Wireless_alarm"};
// Same order as m_popCells: enable, record, snapshot, phone message.
const char* const kPopKeys[4] = {"Alarm_function", "Alarm_video", "Alarm_picture", "Send_to_phone"};

// Changes one channel's bit and keeps the other 31: with mask 0x1, channel 2 on gives 0x5, and off
// again gives 0x1. The channel must not be negative, since the remainder could then be a negative
// shift; btnDone() asks channelBitEditable() first.
void SetBit(uint32_t& mask, int channel, bool on) {
    const uint32_t bit = 1u << (channel % 32);
    mask = on ? (mask | bit) : (mask & ~bit);
}
} // namespace

AlarmViewController::AlarmViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("AlarmViewController"));
}

// The QPointer reads null if the dialog has already been destroyed, and deleting null does
// nothing.
AlarmViewController::~AlarmViewController() {
    // Shown in the window's dialog layer, the pop-up is no child of the screen any more.
    delete m_selectTableV.data();
}

void AlarmViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    // The views come before the reads because the answer for video loss goes straight into m_swch.
    createViews();
    createConfigBar({.titleKey = "Configure_Alarm", .background = Qt::white, .boldTitle = false,
                     .onSave = [this] { saveChange(); }, .onBack = [this] { backAction(); }});
    // With no alarm picked yet, btnDone() commits nothing.
    m_tableID = 0;
    // kindCount() is 3 or 4, so setSupport433Alarm() has to be called before the screen loads for
    // the fourth record to be read.
    for (int k = 0; k < kindCount(); ++k) {
        const Kind kind = Kind(k);
        // An unreachable device sends no answer: that read counts as failed at once.
        if (sendRead(m_devID, QLatin1String(alarmcfg::Name(kind)), channelFor(kind)) < 0)
            m_readFailed = true;
        else
            m_pendingReads.insert(QLatin1String(alarmcfg::Name(kind)));
    }
    // One failed send is enough for the failure message. The reads that did go out stay in
    // m_pendingReads, and their answers are still taken.
    if (m_pendingReads.isEmpty() || m_readFailed)
        showFailure("Get_cfg_failed");
    else
        showBusy(GUI::GUI_TS("Get_alarm_cfg"), ProgressHUD::MaskClear);
}

void AlarmViewController::createViews() {
    // The rows at the top of the body; a tap anywhere else hides the pop-up without committing.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("alarmBody"));
    body->installEventFilter(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    m_swch = new UISwitch(this);
    m_swch->setObjectName(QStringLiteral("swch"));
    SetViewTag(m_swch, 121);

    m_tableV = new TableView(body);
    m_tableV->setObjectName(QStringLiteral("tableV"));
    SetViewTag(m_tableV, 11);
    m_tableV->setRowHeight(50);
    m_tableV->setFixedHeight(Points::pt(4 * 50));
    // Rows of a list, as the menu's: a line under each, the ">" of a row that opens its pop-up
    // at the far side, the video-loss switch in its place.
    m_tableV->registerCell(QStringLiteral("cellID"), [] {
        auto* c = new FormListCell(QStringLiteral("cellID"));
        c->row()->titleLabel()->setObjectName(QStringLiteral("textLabel"));
        c->row()->setSeparator(true);
        c->row()->addDisclosure();
        return c;
    });
    m_tableV->setCellFunction([this](TableView* t, int row) {
        auto* c = static_cast<FormListCell*>(t->dequeueReusableCell(QStringLiteral("cellID")));
        c->row()->titleLabel()->setText(row == 2 ? FormLabel::text(GUI::GUI_TS(kRowKeys[row])) : GUI::GUI_TS(kRowKeys[row]));
        // Cells are reused, so the mark is set both ways on each call.
        c->findChild<QLabel*>(QStringLiteral("disclosure"))->setVisible(row != 2);
        c->setTag(row);
        // The table has a single switch. A reused cell that served row 2 may still hold it; moving
        // it back to the screen keeps it off the wrong row and from being destroyed with that
        // cell.
        if (row == 2 && m_swch) {
            c->row()->addControl(m_swch);
        } else if (m_swch && c->isAncestorOf(m_swch)) {
            m_swch->hide();
            m_swch->setParent(this);
        }
        return c;
    });
    m_tableV->setDidSelectRow([this](int row) { didSelectRow(row); });
    QStringList rows;
    for (const char* k : kRowKeys) rows << QLatin1String(k);
    m_tableV->setModel(new QStringListModel(rows, m_tableV));
    column->addWidget(m_tableV);
    column->addStretch(1);
    setBody(body);

    // The pop-up: a dialog over the dimmed page, titled with the alarm it edits, centred and as
    // wide as its rows need (InWindowOverlays): four rows of a word and a switch, then OK.
    auto* dialog = new QDialog(this, Qt::Dialog);
    m_selectTableV = dialog;
    dialog->setObjectName(QStringLiteral("selectTableV"));
    SetViewTag(dialog, 12);
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("#selectTableV { background: white; }"));
    InWindowOverlays::closeOnOutsideTap(dialog);
    // The rows fill the card a dialog gets at the least; longer words make it wider.
    dialog->setMinimumWidth(Points::pt(236));
    auto* popRows = new QVBoxLayout(dialog);
    popRows->setContentsMargins(0, 0, 0, 0);
    popRows->setSpacing(0);
    // Rows 0 to 3 hold the switches and row 4 the OK button; the heights add up to 4 × 44 + 54 =
    // 230 points.
    for (int r = 0; r < 5; ++r) {
        auto* cell = new AlarmCell(r, QStringLiteral("alarmCellID"), dialog);
        cell->setFixedHeight(Points::pt(r < 4 ? 44 : 54));
        popRows->addWidget(cell);
        if (r < 4) {
            cell->textLabel()->setText(FormLabel::text(GUI::GUI_TS(kPopKeys[r])));
            m_popCells[r] = cell;
            // The cover has to lie above the row's label and switch to cover them.
            cell->coverVeiw()->raise();
        } else {
            cell->swch()->hide();
            cell->textLabel()->hide();
            cell->setSeparator(false);
            // Made without a parent; inserting okLine into the cell's layout gives the button one.
            m_okBtn = new QPushButton(GUI::GUI_TS("OK"));
            m_okBtn->setObjectName(QStringLiteral("okButton"));
            m_okBtn->setMinimumSize(std::max(Points::pt(100), m_okBtn->sizeHint().width()), Points::pt(34));
            m_okBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(10,111,194); border: none; border-radius: %1px; "
                                                  "padding: 0 %2px; }")
                                       .arg(Points::pt(5))
                                       .arg(Points::pt(12)));
            auto* okLine = new QHBoxLayout();
            okLine->addWidget(m_okBtn, 0, Qt::AlignCenter);
            // The cast is unchecked: the layout around the cell's label must be a QBoxLayout.
            static_cast<QBoxLayout*>(cell->textLabel()->parentWidget()->layout())->insertLayout(0, okLine, 1);
            connect(m_okBtn, &QPushButton::clicked, this, [this] { btnDone(); });
        }
    }
    connect(m_popCells[0]->swch(), &UISwitch::toggled, this, [this](bool on) { rowStatusChange(on); });
    m_selectTableV->hide();
}

// The release is not swallowed: after the pop-up is hidden, the base class still decides what
// becomes of the event.
bool AlarmViewController::eventFilter(QObject* o, QEvent* e) {
    if (o == body() && e->type() == QEvent::MouseButtonRelease) doTap();
    return ConfigScreen::eventFilter(o, e);
}

// Row 2 has nothing to open, and row 3 needs wireless support. Both also hide a pop-up left open
// for another alarm, without committing it.
void AlarmViewController::didSelectRow(int row) {
    if (row == 2) {
        m_selectTableV->hide();
        return;
    }
    if (row == 3 && !m_support433Alarm) {
        showFailure("No_Support_Wireless", 1000);
        m_selectTableV->hide();
        return;
    }
    showSelectTableView(row);
}

void AlarmViewController::showSelectTableView(int row) {
    if (row < 0 || row > 3 || row == 2) return;
    m_selectTableV->setWindowTitle(GUI::GUI_TS(kRowKeys[row]));
    // Row 2 was turned away above, so rows 0, 1 and 3 become 1, 2 and 3. btnDone() later uses the
    // same number to find the record.
    m_tableID = row == 0 ? 1 : row == 1 ? 2 : 3;
    const bool enable = m_tableID == 1 ? m_cfgs.mt.bEnable : m_tableID == 2 ? m_cfgs.bl.bEnable : m_cfgs.perif.bEnable;
    const SDK_EventHandler& ev = m_tableID == 1 ? m_cfgs.mt.hEvent : m_tableID == 2 ? m_cfgs.bl.hEvent : m_cfgs.perif.hEvent;
    {
        // While blocked, the switch does not reach rowStatusChange(), so the covers are set by
        // hand just below.
        QSignalBlocker block(m_popCells[0]->swch());
        m_popCells[0]->swch()->setOn(enable);
    }
    m_popCells[0]->setCovered(false);
    for (int r = 1; r < 4; ++r) m_popCells[r]->setCovered(!enable);
    // The record and snapshot rows edit this channel's bit of a 32-channel mask.
    const bool bits = channelBitEditable();
    // The sensor alarm has no record setting to edit: the switch is disabled here, and btnDone()
    // leaves that record's bRecordEn and dwRecord as they were read.
    UISwitch* rec = m_popCells[1]->swch();
    rec->setEnabled(m_tableID != 3 && bits);
    if (m_tableID != 3) rec->setOn(ev.bRecordEn);
    m_popCells[2]->swch()->setEnabled(bits);
    m_popCells[2]->swch()->setOn(ev.bSnapEn);
    m_popCells[3]->swch()->setOn(ev.bMessage);
    // Shown in the window's dialog layer it is no part of the screen's form any more: its
    // switches show values exactly when the alarm's record was read.
    const Kind kind = m_tableID == 1 ? alarmcfg::Motion : m_tableID == 2 ? alarmcfg::Blind : alarmcfg::Sensor;
    FormValues::setBlank(m_selectTableV, !m_cfgs.read[kind]);
    m_selectTableV->show();
    m_selectTableV->raise();
}

// Turning the alarm off covers its linkage rows but keeps their values; m_cfgs is untouched until
// btnDone().
void AlarmViewController::rowStatusChange(bool on) {
    for (int r = 1; r < 4; ++r) m_popCells[r]->setCovered(!on);
}

// Copies the pop-up's switches into the record m_tableID names. That record may be one whose read
// failed; saveChange() then leaves it out.
void AlarmViewController::btnDone() {
    m_selectTableV->hide();
    if (m_tableID == 0) return;
    if (m_tableID == 3 && !m_support433Alarm) return;
    bool& enable = m_tableID == 1 ? m_cfgs.mt.bEnable : m_tableID == 2 ? m_cfgs.bl.bEnable : m_cfgs.perif.bEnable;
    SDK_EventHandler& ev = m_tableID == 1 ? m_cfgs.mt.hEvent : m_tableID == 2 ? m_cfgs.bl.hEvent : m_cfgs.perif.hEvent;
    enable = m_popCells[0]->swch()->isOn();
    // Flag and mask bit change together: on channel 2, switching recording on sets bRecordEn and
    // bit 0x4 of dwRecord. Outside channels 0 to 31 neither changes, which matches the disabled
    // switches, while the enable and message values are still taken.
    if (channelBitEditable()) {
        if (m_tableID != 3) {
            ev.bRecordEn = m_popCells[1]->swch()->isOn();
            SetBit(ev.dwRecord, m_channelNum, ev.bRecordEn);
        }
        ev.bSnapEn = m_popCells[2]->swch()->isOn();
        SetBit(ev.dwSnapShot, m_channelNum, ev.bSnapEn);
    }
    ev.bMessage = m_popCells[3]->swch()->isOn();
}

void AlarmViewController::doTap() { m_selectTableV->hide(); }

void AlarmViewController::saveChange() {
    // A second save is ignored until each write of the first has been answered.
    if (!m_pendingWrites.isEmpty()) return;
    // Saving with the pop-up open counts as pressing OK.
    if (m_selectTableV->isVisible()) btnDone();
    // Video loss has no pop-up to commit it, so its switch is read here.
    if (m_cfgs.read[alarmcfg::Loss] && m_swch) m_cfgs.vl.bEnable = m_swch->isOn();
    m_writeFailed = false;
    bool posted = false;
    for (int k = 0; k < kindCount(); ++k) {
        const Kind kind = Kind(k);
        // A record whose read did not succeed is all zero: writing it would wipe the device's.
        if (!m_cfgs.read[kind]) continue;
        const QByteArray text = alarmcfg::WriteText(m_cfgs, kind);
        if (sendWrite(m_devID, QLatin1String(alarmcfg::Name(kind)), text, channelFor(kind)) < 0) {
            m_writeFailed = true;
            continue;
        }
        // onConfigWritten() drops answers whose name is not in this set.
        m_pendingWrites.insert(QLatin1String(alarmcfg::Name(kind)));
        posted = true;
    }
    // Nothing went out: either the sends failed or no record had been read, and the message tells
    // the two apart.
    if (!posted) {
        showFailure(m_writeFailed ? "Save_Failed" : "Get_cfg_failed");
        return;
    }
    // Some writes may still be under way here. Their answers are taken, but m_writeFailed keeps
    // them from closing the screen.
    if (m_writeFailed)
        showFailure("Save_Failed");
    else
        showBusy(GUI::GUI_TS("Set_alarm_cfg"), ProgressHUD::MaskClear);
}

void AlarmViewController::onConfigRead(const ConfigAnswer& answer) {
    if (!m_pendingReads.remove(answer.name)) return;
    bool ok = false;
    if (answer.result.ok() && answer.hasData) {
        // A negative result means the bytes gave no usable record; otherwise it is the kind that
        // was filled in.
        const int kind = alarmcfg::Read(answer.bytes, m_channelNum, m_support433Alarm, m_cfgs);
        ok = kind >= 0;
        if (kind == alarmcfg::Loss && m_swch) m_swch->setOn(m_cfgs.vl.bEnable);
    }
    if (!ok) {
        markNotRead(answer.name);
        // The message is shown for the first failure of a round, not again for later ones.
        if (!m_readFailed) showFailure("Get_cfg_failed");
        m_readFailed = true;
    }
    if (m_pendingReads.isEmpty() && !m_readFailed) endBusy();
}

void AlarmViewController::startReadAgain() {
    // The failed reads go out again and are awaited like the first ones.
    m_readFailed = false;
    // The names go in before the base class is called, so an answer finds its name waiting;
    // onConfigRead() would drop it otherwise.
    for (const QString& name : failedReads()) m_pendingReads.insert(name);
    ConfigScreen::startReadAgain();
}

void AlarmViewController::onConfigWritten(const QString& name, SdkResult result) {
    if (!m_pendingWrites.remove(name)) return;
    if (!result.ok()) {
        // The first failure is what the user sees; later answers do not cover it.
        if (!m_writeFailed) showFailure("Save_Failed");
        m_writeFailed = true;
    }
    // The screen closes on the last answer and only if no write failed, whether at sending or in
    // an answer. With three writes, two good answers still wait for the third.
    if (!m_pendingWrites.isEmpty() || m_writeFailed) return;
    showSaved();
    gotoMenuViewController();
}

void AlarmViewController::backAction() {
    if (isBusy()) return;
    dismissViewController(true);
}

void AlarmViewController::gotoMenuViewController() { dismissViewController(true); }
