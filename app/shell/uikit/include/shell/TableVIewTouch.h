#pragma once
#include <QList>
#include <QPointF>
#include <QTableView>

class QEvent;
class TableVIewTouch;

// Raw touches of a table; every operation is optional (the defaults do nothing).
class TouchTableViewDelegate {
public:
    virtual ~TouchTableViewDelegate() {}
    virtual void tableViewTouchesBegan(TableVIewTouch*, const QList<QPointF>&, QEvent*) {}
    virtual void tableViewTouchesEnded(TableVIewTouch*, const QList<QPointF>&, QEvent*) {}
    virtual void tableViewTouchesMovied(TableVIewTouch*, const QList<QPointF>&, QEvent*) {}
};

// A table that, after handling a touch itself, passes it on to its touch delegate.
class TableVIewTouch : public QTableView {
    Q_OBJECT
public:
    explicit TableVIewTouch(QWidget* parent = nullptr);
    TouchTableViewDelegate* touchDelegate() const { return m_delegate; }
    void setTouchDelegate(TouchTableViewDelegate* d) { m_delegate = d; } // not owned

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TouchTableViewDelegate* m_delegate = nullptr;
};
