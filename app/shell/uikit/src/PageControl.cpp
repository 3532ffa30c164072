/*
 * Draws a centred row of page dots, with the current one in its own colour. The current page is
 * kept within the page count, or at 0 when there are no pages.
 */
#include "shell/PageControl.h"
#include <QPainter>
#include <algorithm>

void PageControl::setNumberOfPages(int n) {
    m_pages = std::max(0, n);
    // Clamps the current page again: at page 4, going down to 3 pages gives 2.
    setCurrentPage(m_current);
}

void PageControl::setCurrentPage(int page) {
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    update();
}

void PageControl::paintEvent(QPaintEvent*) {
    if (m_pages <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double dot = 7, gap = 9;
    const double total = m_pages * dot + (m_pages - 1) * gap;
    // Three dots take 21 + 18 = 39, so at width 100 they start at 30.5, 46.5 and 62.5.
    double x = (width() - total) / 2;
    const double y = (height() - dot) / 2;
    for (int i = 0; i < m_pages; i++, x += dot + gap) {
        p.setBrush(i == m_current ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        p.drawEllipse(QRectF(x, y, dot, dot));
    }
}
