/*
 * A table view that passes mouse presses, moves and releases on to a delegate as touches with a
 * single point. QTableView handles each event first, so the delegate meets the table as that
 * handling left it.
 */
#include "shell/TableVIewTouch.h"
#include <QMouseEvent>

TableVIewTouch::TableVIewTouch(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("TableVIewTouch"));
}

void TableVIewTouch::mousePressEvent(QMouseEvent* e) {
    QTableView::mousePressEvent(e);
    if (m_delegate) m_delegate->tableViewTouchesBegan(this, {e->position()}, e);
}

void TableVIewTouch::mouseMoveEvent(QMouseEvent* e) {
    QTableView::mouseMoveEvent(e);
    if (m_delegate) m_delegate->tableViewTouchesMovied(this, {e->position()}, e);
}

void TableVIewTouch::mouseReleaseEvent(QMouseEvent* e) {
    QTableView::mouseReleaseEvent(e);
    if (m_delegate) m_delegate->tableViewTouchesEnded(this, {e->position()}, e);
}
