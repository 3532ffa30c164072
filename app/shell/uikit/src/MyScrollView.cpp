/*
 * Turns presses on the viewport into either a drag that scrolls or touches for the delegate. A
 * press records its point and the offset at that moment; moves go to the delegate until one passes
 * the slop on an axis that can scroll, and from then on they move the content instead. Letting go
 * either ends the drag, with an optional snap to a page, or tells the delegate that the touch
 * ended.
 */
#include "shell/MyScrollView.h"
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>
#include <cmath>

MyScrollView::MyScrollView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("MyScrollView"));
    setFrameShape(QFrame::NoFrame);
}

QPoint MyScrollView::contentOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void MyScrollView::setContentOffset(QPoint offset) {
    // The scroll bars clamp to the content: the view never moves past an edge (no bounce).
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
}

bool MyScrollView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) press(static_cast<QMouseEvent*>(e)->position(), e);
        break;
    case QEvent::MouseMove:
        if (m_down) move(static_cast<QMouseEvent*>(e)->position(), e);
        break;
    case QEvent::MouseButtonRelease:
        if (m_down && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            release(static_cast<QMouseEvent*>(e)->position(), e);
        break;
    case QEvent::TouchCancel:
        cancel(e);
        break;
    default:
        break;
    }
    return QScrollArea::viewportEvent(e);
}

void MyScrollView::press(QPointF p, QEvent* e) {
    m_down = true;
    m_dragging = false;
    m_start = p;
    m_startOffset = contentOffset();
    if (m_delegate) m_delegate->myTouchesBegan({p}, e);
}

void MyScrollView::move(QPointF p, QEvent* e) {
    const QPointF d = p - m_start;
    if (!m_dragging) {
        // An axis starts a drag only if its content is larger than the viewport. Once either axis
        // has started one, both follow the pointer.
        const bool canX = horizontalScrollBar()->maximum() > 0 && std::fabs(d.x()) > kSlopPx;
        const bool canY = verticalScrollBar()->maximum() > 0 && std::fabs(d.y()) > kSlopPx;
        m_dragging = m_scrollEnabled && (canX || canY);
    }
    if (m_dragging) {
        // Measured from the press, not from the last move, so rounding does not add up. Moving
        // left makes d negative and the offset larger.
        setContentOffset(m_startOffset - d.toPoint());
        return;
    }
    if (m_delegate) m_delegate->myTouchesMoved({p}, e);
}

void MyScrollView::release(QPointF p, QEvent* e) {
    m_down = false;
    if (m_dragging) {
        endDrag(p);
        return;
    }
    if (m_delegate) m_delegate->myTouchesEnded({p}, e);
}

void MyScrollView::cancel(QEvent* e) {
    // Kept before the flag is cleared: a touch that had become a drag is not reported to the
    // delegate as cancelled.
    const bool dragging = m_dragging;
    m_down = false;
    m_dragging = false;
    if (!dragging && m_delegate) m_delegate->myTouchesCanceled({m_start}, e);
}

void MyScrollView::endDrag(QPointF p) {
    if (m_paging) {
        // A drag over a quarter of the page turns it; shorter ones fall back.
        const int pageW = qMax(1, viewport()->width());
        const int pageH = qMax(1, viewport()->height());
        const QPointF d = p - m_start;
        // The page is counted from where the drag began. With pages 320 wide and a start at 320,
        // px is 1; a pull of 100 to the left passes 80 and goes to 640, one of 60 returns to 320.
        int px = (int)std::lround((double)m_startOffset.x() / pageW);
        int py = (int)std::lround((double)m_startOffset.y() / pageH);
        if (d.x() < -pageW / 4.0) px++;
        if (d.x() > pageW / 4.0) px--;
        if (d.y() < -pageH / 4.0) py++;
        if (d.y() > pageH / 4.0) py--;
        setContentOffset(QPoint(px * pageW, py * pageH));
    }
    m_dragging = false;
    // Called last, when the offset is already final, and for drags without paging too.
    if (didEndDecelerating) didEndDecelerating(this);
}
