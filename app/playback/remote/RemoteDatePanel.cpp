/*
 * Builds a date and channel panel as a hidden child of the host and reports the choice through one
 * signal. toggle opens and closes it, keeping m_ifAlertHiden in step with the view and having
 * Covering hide or show what lies beneath. A tap on a channel row only changes m_tempCh and the
 * button's text; nothing leaves the panel until OK emits chosen. Channels count from 0 in the code
 * and from 1 in the words on screen.
 */
#include "RemoteDatePanel.h"
#include <QCalendarWidget>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include "shell/Calendars.h"
#include "shell/Covering.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/Points.h"
#include "shell/ScreenLayout.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"


// Both the panel object and its view are children of the host, so the host's end takes both. The
// connections name this as their context and stop with the panel.
RemoteDatePanel::RemoteDatePanel(QWidget* host, int totalChannels, int channel)
    : QObject(host), m_host(host), m_total(totalChannels), m_tempCh(channel) {
    // Entry i holds the name of channel i with its number one higher: with 4 channels, entry 0
    // ends in 1 and entry 3 in 4.
    for (int i = 1; i <= m_total; i++) m_chInfo << QStringLiteral("%1 %2").arg(GUI::GUI_TS("Channel")).arg(i);
    m_alertView = new QWidget(host);
    m_alertView->setObjectName(QStringLiteral("alertView"));
    m_alertView->setAttribute(Qt::WA_StyledBackground, true);
    m_alertView->setStyleSheet(QStringLiteral("#alertView { background: rgb(230,230,230); }"));
    // A block in the middle of the panel: the channel button with its list under it, the
    // calendar, OK and Cancel.
    auto* column = new QVBoxLayout(m_alertView);
    column->setContentsMargins(Points::pt(10), Points::pt(10), Points::pt(10), Points::pt(10));
    column->setSpacing(0);
    column->addStretch(1);
    QVBoxLayout* block = ScreenLayout::centred(column, 320);
    block->setSpacing(Points::pt(10));
    m_btnChannel = new QPushButton(m_alertView);
    m_btnChannel->setObjectName(QStringLiteral("btnChannel"));
    m_btnChannel->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1.5px solid rgb(22,167,247); border-radius: 5px; color: black; background: white; }"));
    m_btnChannel->setFixedHeight(Points::pt(30));
    // The channel button and its list 250 points wide, or as wide as the panel has room.
    QVBoxLayout* channels = ScreenLayout::centred(block, 250);
    channels->addWidget(m_btnChannel);
    showChannel(channel);
    connect(m_btnChannel, &QPushButton::clicked, this, [this] { btnChannelClicled(); });
    m_tvChannel = new QListWidget(m_alertView);
    m_tvChannel->setObjectName(QStringLiteral("tvChannel"));
    m_tvChannel->setStyleSheet(QStringLiteral("QListWidget { border: 1.5px solid rgb(22,167,247); border-radius: 5px; }"));
    // The list starts closed, with height 0 and hidden; btnChannelClicled reads the hidden flag to
    // tell whether to open or close it.
    m_tvChannel->setFixedHeight(0);
    m_tvChannel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    channels->addWidget(m_tvChannel);
    connect(m_tvChannel, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* it) { selectChannelRow(m_tvChannel->row(it)); });
    m_tvChannel->hide();
    m_picker = new QCalendarWidget(m_alertView);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    Calendars::readable(m_picker);
    m_picker->setMinimumHeight(Points::pt(200));
    m_picker->setMinimumDate(QDate(1970, 1, 1));
    m_picker->setMaximumDate(UiNow().date());
    m_picker->setLocale(AppLocale());
    m_picker->setSelectedDate(UiNow().date());
    block->addWidget(m_picker);
    auto* ok = new QPushButton(GUI::GUI_TS("OK"), m_alertView);
    ok->setObjectName(QStringLiteral("OK"));
    connect(ok, &QPushButton::clicked, this, [this] { confirmSelectedAction(); });
    auto* cancel = new QPushButton(GUI::GUI_TS("Cancel"), m_alertView);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
    ScreenLayout::row(block, {ok, cancel}, 40, 30);
    column->addStretch(1);
    // Has to agree with m_ifAlertHiden, which starts true, or the first toggle would go the wrong
    // way.
    m_alertView->hide();
}

// QRect::bottom() is the last row inside the bar, hence the 1: a bar at 0 that is 44 high has
// bottom 43 and the panel starts at 44. The bar's geometry is read only now, so call this once the
// bar is laid out, and again if it changes; an open panel moves only at its next opening. No bar
// means the host's top edge.
void RemoteDatePanel::placeUnder(const QWidget* bar) { m_top = bar ? bar->geometry().bottom() + 1 : 0; }

void RemoteDatePanel::showChannel(int channel) {
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel")).arg(channel + 1));
}

void RemoteDatePanel::toggle(int channel) {
    // Replaces a row picked earlier but never confirmed, so each opening starts from the caller's
    // channel.
    m_tempCh = channel;
    m_alertView->raise();
    if (m_ifAlertHiden) {
        // Read again at each opening: a panel built before midnight would otherwise not offer the
        // new day.
        m_picker->setMaximumDate(UiNow().date());
        // Over the screen under its title bar, hiding what it covers while it stands.
        m_alertView->setGeometry(0, m_top, m_host->width(), std::max(0, m_host->height() - m_top));
        m_alertView->show();
        Covering::hideUnder(m_alertView);
        m_ifAlertHiden = false;
    } else {
        // What the panel covered comes back before the panel goes; confirmSelectedAction keeps the
        // same order.
        Covering::showUnder(m_alertView);
        m_alertView->hide();
        m_ifAlertHiden = true;
    }
}

void RemoteDatePanel::cancelAction() {
    // Without the check, cancelling a closed panel would open it.
    if (!m_ifAlertHiden) toggle(m_tempCh);
}

void RemoteDatePanel::btnChannelClicled() {
    const double W = 250;
    // isHidden looks at the list's own flag, so the answer holds even while the host is not on
    // screen.
    if (m_tvChannel->isHidden()) {
        // Rows are 30 points high and at most five fit without scrolling: 4 channels give 120
        // points, 8 give 150.
        const double h = m_total < 6 ? m_total * 30.0 : 150.0;
        m_tvChannel->setFixedHeight(Points::pt(h));
        m_tvChannel->show();
        m_tvChannel->raise();
    } else {
        m_tvChannel->setFixedHeight(0);
        m_tvChannel->hide();
    }
    // Clearing deletes the items, also the one just clicked when a selection closes the list. That
    // is why selectChannelRow is given a row number and not the item.
    m_tvChannel->clear();
    for (int i = 0; i < m_total; i++) {
        auto* it = new QListWidgetItem(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(i)));
        it->setSizeHint(QSize(Points::pt(W), Points::pt(30)));
        m_tvChannel->addItem(it);
    }
}

void RemoteDatePanel::selectChannelRow(int row) {
    // QListWidget::row gives -1 for an item it does not hold; such a row leaves the choice as it
    // was.
    if (row < 0 || row >= m_total) return;
    m_tempCh = row;
    m_btnChannel->setText(QStringLiteral("%1:%2").arg(GUI::GUI_TS("Channel"), m_chInfo.value(row)));
    // btnChannelClicled switches between open and closed, so it may only be called here while the
    // list is open.
    if (!m_tvChannel->isHidden()) btnChannelClicled();
}

void RemoteDatePanel::confirmSelectedAction() {
    Covering::showUnder(m_alertView);
    m_alertView->hide();
    // Set before the signal goes out, so a slot that asks for the panel's state or toggles it
    // finds it closed.
    m_ifAlertHiden = true;
    // The rows are this device's channels: row r is channel r.
    showChannel(m_tempCh);
    emit chosen(m_picker->selectedDate(), m_tempCh);
}
