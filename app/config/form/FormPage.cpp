/*
 * Stacks form rows in a vertical layout inside a scroll area. Rows, headings and other widgets all
 * go in through addWidget, which places them before a closing stretch. The inset feeds into the
 * margins of rows and headings when they are made, so setInset belongs before the first of them.
 */
#include "form/FormPage.h"
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include "form/FormRow.h"
#include "shell/Points.h"

FormPage::FormPage(QWidget* parent, const QColor& background) : QScrollArea(parent) {
    setObjectName(QStringLiteral("formPage"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("formContent"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background to this widget; a bare rule would pass it on to every
    // child.
    m_content->setStyleSheet(QStringLiteral("#formContent { background: %1; }").arg(background.name()));
    viewport()->setObjectName(QStringLiteral("formViewport"));
    viewport()->setAttribute(Qt::WA_StyledBackground);
    viewport()->setStyleSheet(QStringLiteral("#formViewport { background: %1; }").arg(background.name()));
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item, which is why insertions use count() - 1. It takes up spare
    // height and holds the rows at the top.
    m_rows->addStretch(1);
    setWidget(m_content);
}

void FormPage::setInset(double points) {
    m_inset = points;
    const int m = Points::pt(points);
    m_rows->setContentsMargins(m, m_rows->contentsMargins().top(), m, m_rows->contentsMargins().bottom());
}

void FormPage::addSpacing(double points) { m_rows->insertSpacing(m_rows->count() - 1, Points::pt(points)); }

FormRow* FormPage::addRow(const QString& title, double heightPoints) {
    auto* row = new FormRow(title, m_content);
    row->setRowHeight(heightPoints);
    // The inset already moves the row inwards, so the row adds just the rest, but at least 8
    // points: a remainder of 5 becomes 8.
    row->setSideMargin(std::max(8.0, FormRow::kMargin - m_inset));
    addWidget(row);
    return row;
}

QLabel* FormPage::addHeading(const QString& text, const QString& objectName) {
    auto* l = new QLabel(text, m_content);
    l->setObjectName(objectName);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // The layout's left margin is subtracted, as it already shifts the heading by the inset.
    l->setContentsMargins(Points::pt(FormRow::kMargin) - m_rows->contentsMargins().left(), 0, 0, 0);
    l->setMinimumHeight(Points::pt(30));
    addWidget(l);
    return l;
}

void FormPage::addWidget(QWidget* w) {
    w->setParent(m_content);
    m_rows->insertWidget(m_rows->count() - 1, w);
    w->show();
}
