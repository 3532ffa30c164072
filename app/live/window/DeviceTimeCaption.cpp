#include "DeviceTimeCaption.h"
#include <QFontMetrics>
#include <algorithm>
#include "SmallViews.h"
#include "shell/LabelFit.h"
#include "shell/NoticePlace.h"

bool DeviceTimeCaption::make(QWidget* playView, bool shown) {
    if (m_label) return false;
    m_label = new UILabelOutLined(playView);
    m_label->setObjectName(QStringLiteral("timeLab"));
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NoticePlace::keepClear(m_label);
    m_label->setVisible(shown);
    return true;
}

void DeviceTimeCaption::setShown(bool shown) {
    if (m_label) m_label->setVisible(shown);
}

void DeviceTimeCaption::setTime(const QString& text) {
    m_text = text;
    if (m_hiddenByStop) {
        m_hiddenByStop = false;
        if (m_label) m_label->show();
    }
}

void DeviceTimeCaption::hideForStop(const QWidget* window) {
    m_text.clear();
    if (!m_label || !m_label->isVisibleTo(window)) return;
    m_label->hide();
    m_hiddenByStop = true;
}

void DeviceTimeCaption::place(const QWidget* playView, int playWindow, bool raise) {
    // A fixed 70 at split 4 cut the date and the seconds off: a narrow window takes a smaller
    // font, then shows the time alone (a cut date, "…6-12-15 17:50:47", read as a wrong one),
    // never a cut time.
    if (!m_label) return;
    const bool one = playWindow <= 1;
    const int px = one ? 14 : 10, margin = 20, height = one ? 40 : 20, minPx = 7;
    QString text = m_text;
    QFont f = m_label->font();
    f.setPixelSize(px);
    const int room = std::max(0, playView->width() - margin - 4);
    QFont smallest = f;
    smallest.setPixelSize(minPx);
    if (QFontMetrics(smallest).horizontalAdvance(text) + 4 > room && text.contains(u' ')) text = text.section(u' ', -1);
    const int w = std::min(room, QFontMetrics(f).horizontalAdvance(text) + 4);
    // One point down: the window's border line along the top stays clear of the clock's plate.
    m_label->setGeometry(playView->width() - margin - w, 1, w, height);
    LabelFit::setText(m_label, text, px, minPx, Qt::ElideLeft);
    if (raise) m_label->raise();
}
