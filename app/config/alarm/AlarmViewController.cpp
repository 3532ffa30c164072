#include "alarm/AlarmViewController.h"
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <cstring>
#include "form/AlarmCell.h"
#include "form/ConfigMode.h"
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"

using alarmcfg::Kind;

namespace {
const char* const kRowKeys[4] = {"Motion_detection", "Video_block", "Video_loss_alarm", "Wireless_alarm"};
const char* const kPopKeys[4] = {"Alarm_function", "Alarm_video", "Alarm_picture", "Send_to_phone"};

void SetBit(uint32_t& mask, int channel, bool on) {
    const uint32_t bit = 1u << (channel % 32);
    mask = on ? (mask | bit) : (mask & ~bit);
}
} // namespace

AlarmViewController::AlarmViewController(QWidget* parent) : ConfigScreen(parent) {
    setObjectName(QStringLiteral("AlarmViewController"));
}

AlarmViewController::~AlarmViewController() = default;

void AlarmViewController::viewDidLoad() {
    ConfigScreen::viewDidLoad();
    createViews();
    createConfigBar({.titleKey = "Configure_Alarm", .background = Qt::white, .boldTitle = false,
                     .onSave = [this] { saveChange(); }, .onBack = [this] { backAction(); }});
    m_tableID = 0;
    for (int k = 0; k < kindCount(); ++k) {
        const Kind kind = Kind(k);
        // An unreachable device sends no answer: that read counts as failed at once.
        if (sendRead(m_devID, QLatin1String(alarmcfg::Name(kind)), channelFor(kind)) < 0)
            m_readFailed = true;
        else
            m_pendingReads.insert(QLatin1String(alarmcfg::Name(kind)));
    }
    if (m_pendingReads.isEmpty() || m_readFailed)
        showFailure("Get_cfg_failed");
    else
        showBusy(GUI::GUI_TS("Get_alarm_cfg"), ProgressHUD::MaskClear);
}

void AlarmViewController::createViews() {
    const double W = Points::fromPx(width());
    const double H = Points::fromPx(height());
    // Under everything: a tap outside the pop-up hides it without committing.
    m_tapBtn = new QPushButton(this);
    m_tapBtn->setObjectName(QStringLiteral("tapButton"));
    m_tapBtn->setFlat(true);
    m_tapBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_tapBtn->setGeometry(Points::rect(0, 0, W, H));
    connect(m_tapBtn, &QPushButton::clicked, this, [this] { doTap(); });

    m_swch = new UISwitch(this);
    m_swch->setObjectName(QStringLiteral("swch"));
    SetViewTag(m_swch, 121);

    m_tableV = new TableView(this);
    m_tableV->setObjectName(QStringLiteral("tableV"));
    SetViewTag(m_tableV, 11);
    m_tableV->setRowHeight(50);
    m_tableV->setGeometry(Points::rect(0, 64, W, 4 * 50));
    m_tableV->registerCell(QStringLiteral("cellID"), [] {
        auto* c = new TableViewCell(QStringLiteral("cellID"));
        auto* l = new QLabel(c);
        l->setObjectName(QStringLiteral("textLabel"));
        l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        return c;
    });
    m_tableV->setCellFunction([this, W](TableView* t, int row) {
        TableViewCell* c = t->dequeueReusableCell(QStringLiteral("cellID"));
        auto* l = c->findChild<QLabel*>(QStringLiteral("textLabel"));
        l->setText(row == 2 ? FormLabel::text(GUI::GUI_TS(kRowKeys[row])) : GUI::GUI_TS(kRowKeys[row]) + QStringLiteral("  >"));
        l->setGeometry(Points::rect(15, 0, W - 100, 50));
        c->setTag(row);
        if (row == 2 && m_swch) {
            m_swch->setParent(c);
            const QSize s = m_swch->sizeHint();
            m_swch->setGeometry(Points::pt(W - 20) - s.width(), (Points::pt(50) - s.height()) / 2, s.width(), s.height());
            m_swch->show();
        }
        return c;
    });
    m_tableV->setDidSelectRow([this](int row) { didSelectRow(row); });
    QStringList rows;
    for (const char* k : kRowKeys) rows << QLatin1String(k);
    m_tableV->setModel(new QStringListModel(rows, m_tableV));
    m_tableV->show();

    m_selectTableV = new QWidget(this);
    m_selectTableV->setObjectName(QStringLiteral("selectTableV"));
    SetViewTag(m_selectTableV, 12);
    m_selectTableV->setAttribute(Qt::WA_StyledBackground);
    m_selectTableV->setStyleSheet(QStringLiteral("#selectTableV { background: black; border-radius: 5px; }"));
    for (int r = 0; r < 5; ++r) {
        auto* cell = new AlarmCell(r, QStringLiteral("alarmCellID"), m_selectTableV);
        cell->setGeometry(Points::rect(0, 40 * r, 200, 40));
        auto* l = new QLabel(cell);
        l->setObjectName(QStringLiteral("textLabel"));
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        l->setGeometry(Points::rect(10, 0, 130, 40));
        if (r < 4) {
            l->setText(FormLabel::text(GUI::GUI_TS(kPopKeys[r])));
            m_popCells[r] = cell;
            cell->coverVeiw()->raise();
        } else {
            cell->swch()->hide();
            l->hide();
            m_okBtn = new QPushButton(GUI::GUI_TS("OK"), cell);
            m_okBtn->setObjectName(QStringLiteral("okButton"));
            m_okBtn->setGeometry(Points::rect(50, 5, 100, 30));
            connect(m_okBtn, &QPushButton::clicked, this, [this] { btnDone(); });
        }
    }
    connect(m_popCells[0]->swch(), &UISwitch::toggled, this, [this](bool on) { rowStatusChange(on); });
    m_selectTableV->hide();
}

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
    m_selectTableV->setGeometry(Points::rect(100, 120 + 50 * row, 200, 200));
    m_tableID = row == 0 ? 1 : row == 1 ? 2 : 3;
    const bool enable = m_tableID == 1 ? m_cfgs.mt.bEnable : m_tableID == 2 ? m_cfgs.bl.bEnable : m_cfgs.perif.bEnable;
    const SDK_EventHandler& ev = m_tableID == 1 ? m_cfgs.mt.hEvent : m_tableID == 2 ? m_cfgs.bl.hEvent : m_cfgs.perif.hEvent;
    {
        QSignalBlocker block(m_popCells[0]->swch());
        m_popCells[0]->swch()->setOn(enable);
    }
    m_popCells[0]->coverVeiw()->hide();
    for (int r = 1; r < 4; ++r) m_popCells[r]->coverVeiw()->setVisible(!enable);
    // The record and snapshot rows edit this channel's bit of a 32-channel mask.
    const bool bits = channelBitEditable();
    UISwitch* rec = m_popCells[1]->swch();
    rec->setEnabled(m_tableID != 3 && bits);
    if (m_tableID != 3) rec->setOn(ev.bRecordEn);
    m_popCells[2]->swch()->setEnabled(bits);
    m_popCells[2]->swch()->setOn(ev.bSnapEn);
    m_popCells[3]->swch()->setOn(ev.bMessage);
    m_selectTableV->show();
    m_selectTableV->raise();
}

void AlarmViewController::rowStatusChange(bool on) {
    for (int r = 1; r < 4; ++r) m_popCells[r]->coverVeiw()->setVisible(!on);
}

void AlarmViewController::btnDone() {
    m_selectTableV->hide();
    if (m_tableID == 0) return;
    if (m_tableID == 3 && !m_support433Alarm) return;
    bool& enable = m_tableID == 1 ? m_cfgs.mt.bEnable : m_tableID == 2 ? m_cfgs.bl.bEnable : m_cfgs.perif.bEnable;
    SDK_EventHandler& ev = m_tableID == 1 ? m_cfgs.mt.hEvent : m_tableID == 2 ? m_cfgs.bl.hEvent : m_cfgs.perif.hEvent;
    enable = m_popCells[0]->swch()->isOn();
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
    if (!m_pendingWrites.isEmpty()) return;
    if (m_selectTableV->isVisible()) btnDone();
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
        m_pendingWrites.insert(QLatin1String(alarmcfg::Name(kind)));
        posted = true;
    }
    if (!posted) {
        showFailure(m_writeFailed ? "Save_Failed" : "Get_cfg_failed");
        return;
    }
    if (m_writeFailed)
        showFailure("Save_Failed");
    else
        showBusy(GUI::GUI_TS("Set_alarm_cfg"), ProgressHUD::MaskClear);
}

void AlarmViewController::onConfigRead(const ConfigAnswer& answer) {
    if (!m_pendingReads.remove(answer.name)) return;
    bool ok = false;
    if (answer.result.ok() && answer.hasData) {
        const int kind = alarmcfg::Read(answer.bytes, m_channelNum, m_support433Alarm, m_cfgs);
        ok = kind >= 0;
        if (kind == alarmcfg::Loss && m_swch) m_swch->setOn(m_cfgs.vl.bEnable);
    }
    if (!ok) {
        markNotRead(answer.name);
        if (!m_readFailed) showFailure("Get_cfg_failed");
        m_readFailed = true;
    }
    if (m_pendingReads.isEmpty() && !m_readFailed) endBusy();
}

void AlarmViewController::startReadAgain() {
    // The failed reads go out again and are awaited like the first ones.
    m_readFailed = false;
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
    if (!m_pendingWrites.isEmpty() || m_writeFailed) return;
    showSaved();
    gotoMenuViewController();
}

void AlarmViewController::backAction() {
    if (isBusy()) return;
    dismissViewController(true);
}

void AlarmViewController::gotoMenuViewController() { dismissViewController(true); }
