/*
 * Lets a vertical drag shift a content area together with a footer that waits just below the
 * visible part. The offset is held in points and laid out in pixels. Moves and the release set it
 * from the press position and then tell the footer, which hears of the end of the drag last.
 */
#include "shell/PullListView.h"
#include <QMouseEvent>
#include "shell/Points.h"

PullListView::PullListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PullListView"));
    m_content = new QWidget(this);
    m_footer = new FootView(this);
    relayout();
}

void PullListView::setContentOffsetY(double y) {
    m_offset = y;
    relayout();
}

void PullListView::relayout() {
    int w = width();
    int h = std::max(height(), 1);
    m_content->setGeometry(0, -Points::pt(m_offset), w, h);
    // The footer hangs on the content's lower edge: at one pixel per point, a height of 400 and an
    // offset of 50 put the content at -50 and the footer at 350. At offset 0 it is just out of
    // view.
    m_footer->setGeometry(0, h - Points::pt(m_offset), w, Points::pt(60));
}

void PullListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void PullListView::mousePressEvent(QMouseEvent* e) {
    m_dragging = true;
    m_pressY = e->position().y();
    m_pressOffset = m_offset;
}

void PullListView::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    // Pulling up raises the offset. It is not clamped, so the content can be drawn past either
    // end.
    setContentOffsetY(m_pressOffset + Points::fromPx((int)(m_pressY - e->position().y())));
    m_footer->egoRefreshScrollViewDidScroll(this);
}

void PullListView::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging) return;
    setContentOffsetY(m_pressOffset + Points::fromPx((int)(m_pressY - e->position().y())));
    m_footer->egoRefreshScrollViewDidScroll(this);
    m_dragging = false;
    m_footer->egoRefreshScrollViewDidEndDragging(this);
}
