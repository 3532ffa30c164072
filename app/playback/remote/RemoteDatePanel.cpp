#include "RemoteDatePanel.h"
#include <QCalendarWidget>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QWidget>
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"


RemoteDatePanel::RemoteDatePanel(QWidget* host, int totalChannels, int channel)
    : QObject(host), m_host(host), m_total(totalChannels), m_tempCh(channel) {
    const double W = Points::fromPx(host->width()), H = Points::fromPx(host->height());
    for (int i = 1; i <= m_total; i++) m_chInfo << QStringLiteral("%1 %2").arg(GUI::GUI_TS("Channel")).arg(i);
    m_alertView = new QWidget(host);
    m_alertView->setObjectName(QStringLiteral("alertView"));
    m_alertView->setAttribute(Qt::WA_StyledBackground, true);
    m_alertView->setStyleSheet(QStringLiteral("#alertView { background: rgb(230,230,230); }"));
    m_alertView->setGeometry(Points::rect(0, 64, W, H - 64));
    m_picker = new QCalendarWidget(m_alertView);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setGeometry(Points::rect(W / 2 - 160, H / 2 - 100 - 64, 320, 200));
    m_picker->setMinimumDate(QDate(1970, 1, 1));
    m_picker->setMaximumDate(UiNow().date());
    m_picker->setLocale(AppLocale());
    m_picker->setSelectedDate(UiNow().date());
    auto* ok = new QPushButton(GUI::GUI_TS("OK"), m_alertView);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(Points::rect(W / 2 - 100, H / 2 + 130 - 64, 60, 30));
    connect(ok, &QPushButton::clicked, this, [this] { confirmSelectedAction(); });
    auto* cancel = new QPushButton(GUI::GUI_TS("Cancel"), m_alertView);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(Points::rect(W / 2 + 40, H / 2 + 130 - 64, 60, 30));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    m_btnChannel = new QPushButton(m_alertView);
    m_btnChannel->setObjectName(QStringLiteral("btnChannel"));
    m_btnChannel->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1.5px solid rgb(22,167,247); border-radius: 5px; color: black; background: white; }"));
    m_btnChannel->setGeometry(Points::rect(W / 2 - 125, H / 2 - 130 - 15 - 64, 250, 30));
    showChannel(channel);
    connect(m_btnChannel, &QPushButton::clicked, this, [this] { btnChannelClicled(); });
    m_tvChannel = new QListWidget(m_alertView);
    m_tvChannel->setObjectName(QStringLiteral("tvChannel"));
    m_tvChannel->setStyleSheet(QStringLiteral("QListWidget { border: 1.5px solid rgb(22,167,247); border-radius: 5px; }"));
    m_tvChannel->setGeometry(Points::rect(W / 2 - 125, H / 2 - 130 - 15 - 64 + 30, 250, 0));
    connect(m_tvChannel, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { selectChannelRow(m_tvChannel->row(it)); });
    m_tvChannel->hide();
    m_alertView->hide();
}

void RemoteDatePanel::showChannel(int channel) {
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel")).arg(channel + 1));
}

void RemoteDatePanel::toggle(int channel) {
    m_tempCh = channel;
    m_alertView->raise();
    if (m_ifAlertHiden) {
        m_picker->setMaximumDate(UiNow().date());
        m_alertView->show();
        m_ifAlertHiden = false;
    } else {
        m_alertView->hide();
        m_ifAlertHiden = true;
    }
}

void RemoteDatePanel::cancelAction() {
    if (!m_ifAlertHiden) toggle(m_tempCh);
}

void RemoteDatePanel::btnChannelClicled() {
    const double W = 250;
    if (m_tvChannel->isHidden()) {
        const double h = m_total < 6 ? m_total * 30.0 : 150.0;
        m_tvChannel->resize(Points::pt(W), Points::pt(h));
        m_tvChannel->show();
        m_tvChannel->raise();
    } else {
        m_tvChannel->resize(Points::pt(W), 0);
        m_tvChannel->hide();
    }
    m_tvChannel->clear();
    for (int i = 0; i < m_total; i++) {
        auto* it = new QListWidgetItem(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(i)));
        it->setSizeHint(QSize(Points::pt(W), Points::pt(30)));
        m_tvChannel->addItem(it);
    }
}

void RemoteDatePanel::selectChannelRow(int row) {
    if (row < 0 || row >= m_total) return;
    m_tempCh = row;
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(row)));
    if (!m_tvChannel->isHidden()) btnChannelClicled();
}

void RemoteDatePanel::confirmSelectedAction() {
    m_alertView->hide();
    m_ifAlertHiden = true;
    // The rows are this device's channels: row r is channel r.
    showChannel(m_tempCh);
    emit chosen(m_picker->selectedDate(), m_tempCh);
}
