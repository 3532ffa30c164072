/*
 * Shows a calendar with a Cancel and Done bar over the host widget and signals the day chosen. The
 * widgets are built on the first opening, then only hidden and shown again. The host passes the
 * latest day at each opening and calls for a new layout when its own size changes.
 */
#include "playback/DownloadDayPicker.h"
#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <QWidget>
#include "shell/Calendars.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"

namespace {
constexpr int kOverlayTag = 1024;
constexpr int kPickerTag = 128;
} // namespace

DownloadDayPicker::DownloadDayPicker(QWidget* host) : QObject(host), m_host(host) {}

void DownloadDayPicker::open(const QDate& selected, const QDate& latest) {
    if (!m_overlay) {
        m_overlay = new QWidget(m_host);
        m_overlay->setObjectName(QStringLiteral("dayOverlay"));
        m_overlay->setProperty("tag", kOverlayTag);
        m_overlay->setAttribute(Qt::WA_StyledBackground, true);
        m_overlay->setStyleSheet(QStringLiteral("#dayOverlay { background: rgba(0,0,0,204); }"));
        m_picker = new QCalendarWidget(m_overlay);
        m_picker->setObjectName(QStringLiteral("YMDDatePicker"));
        m_picker->setProperty("tag", kPickerTag);
        Calendars::readable(m_picker);
        m_picker->setLocale(AppLocale());
        m_picker->setSelectedDate(selected);
        m_toolbar = new QWidget(m_overlay);
        m_toolbar->setObjectName(QStringLiteral("YMDToolbar"));
        m_toolbar->setAttribute(Qt::WA_StyledBackground, true);
        m_toolbar->setStyleSheet(QStringLiteral("#YMDToolbar { background: rgba(128,128,128,128); }"));
        auto* cancel = new QPushButton(GUI::GUI_TS("Cancel"), m_toolbar);
        cancel->setObjectName(QStringLiteral("Cancel"));
        auto* done = new QPushButton(GUI::GUI_TS("Done"), m_toolbar);
        done->setObjectName(QStringLiteral("Done"));
        cancel->move(8, 6);
        connect(cancel, &QPushButton::clicked, this, [this] { toolBarCanelClick(); });
        connect(done, &QPushButton::clicked, this, [this] { toolbarHidenClick(); });
    }
    // Set at each opening, not just at building, because the latest day moves on while the widgets
    // are kept.
    m_picker->setMaximumDate(latest);
    m_overlay->show();
    m_overlay->raise();
    layout();
    // Done is placed from the toolbar's width, so the layout has to run first. With a toolbar 400
    // wide and a button 80 wide, it lands at x = 312.
    if (auto* done = m_toolbar->findChild<QPushButton*>(QStringLiteral("Done")))
        done->move(m_toolbar->width() - done->sizeHint().width() - 8, 6);
}

void DownloadDayPicker::layout() {
    // The host lays out its screen before the picker was ever opened, when there is nothing to
    // place yet.
    if (!m_overlay) return;
    m_overlay->setGeometry(m_host->rect());
    // The calendar keeps its preferred height at the bottom edge and the toolbar sits directly on
    // top of it: in a host 800 high, a calendar of 300 starts at 500.
    const int ph = m_picker->sizeHint().height();
    m_picker->setGeometry(0, m_host->height() - ph, m_host->width(), ph);
    m_toolbar->setGeometry(0, m_host->height() - ph - Points::pt(44), m_host->width(), Points::pt(44));
}

void DownloadDayPicker::toolBarCanelClick() {
    if (m_overlay) m_overlay->hide();
}

void DownloadDayPicker::toolbarHidenClick() {
    // Sent even when the day is the same as before; the receiver does the comparing.
    if (m_picker) emit dayChosen(m_picker->selectedDate());
    if (m_overlay) m_overlay->hide();
}
