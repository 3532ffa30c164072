#pragma once
#include <QList>
#include <QPointF>
#include <QScrollArea>
#include <functional>

class QEvent;

// Raw touches of a scroll view: the points (in the scroll view) and the event.
class MyScrollViewMoveDelegate {
public:
    virtual ~MyScrollViewMoveDelegate() {}
    virtual void myTouchesBegan(const QList<QPointF>& touches, QEvent* event) = 0;
    virtual void myTouchesMoved(const QList<QPointF>& touches, QEvent* event) = 0;
    virtual void myTouchesEnded(const QList<QPointF>& touches, QEvent* event) = 0;
    virtual void myTouchesCanceled(const QList<QPointF>& touches, QEvent* event) = 0;
};

// A scroll view that hands raw touches to its delegate while it is not being dragged.
// A press that moves beyond the slop in a direction the content can scroll drags the
// content; with paging on, a drag ends on a whole page. A touch that lands on a content
// widget which takes it stays with that widget (nothing cancels it to scroll).
class MyScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kSlopPx = 10;

    explicit MyScrollView(QWidget* parent = nullptr);

    MyScrollViewMoveDelegate* myMelegate() const { return m_delegate; }
    void setMyMelegate(MyScrollViewMoveDelegate* d) { m_delegate = d; } // not owned

    bool isDragging() const { return m_dragging; }
    bool touchesShouldBegin(const QList<QPointF>&, QEvent*, QWidget*) const { return true; }
    bool touchesShouldCancelInContentView(QWidget*) const { return false; }

    void setPagingEnabled(bool on) { m_paging = on; }
    // Off: touches still reach the delegate, but nothing drags the content.
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    bool isPagingEnabled() const { return m_paging; }
    QPoint contentOffset() const;
    void setContentOffset(QPoint offset);
    // Called when a drag has come to rest (after the page snap with paging on).
    std::function<void(MyScrollView*)> didEndDecelerating;

protected:
    bool viewportEvent(QEvent* e) override;

private:
    void press(QPointF p, QEvent* e);
    void move(QPointF p, QEvent* e);
    void release(QPointF p, QEvent* e);
    void cancel(QEvent* e);
    void endDrag(QPointF p);

    MyScrollViewMoveDelegate* m_delegate = nullptr;
    bool m_down = false;
    bool m_dragging = false;
    bool m_paging = false;
    bool m_scrollEnabled = true;
    QPointF m_start;
    QPoint m_startOffset;
};
