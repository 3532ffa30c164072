/*
 * Shows a row of checkable buttons of which one at a time is selected. A click goes through
 * choose, which selects and then signals, while setSelectedSegmentIndex only changes the look.
 */
#include "RemoteSegments.h"
#include <QHBoxLayout>

RemoteSegments::RemoteSegments(const QStringList& items, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    // Blue on white and white on blue, both at 5.6:1, readable at any size.
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgb(0,106,180); background: white; color: rgb(0,106,180); }"
        "QPushButton:checked { background: rgb(0,106,180); color: white; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < items.size(); i++) {
        auto* b = new QPushButton(items[i], this);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        row->addWidget(b);
        b->setObjectName(QStringLiteral("segment%1").arg(i));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
        m_buttons.push_back(b);
    }
}

void RemoteSegments::setSelectedSegmentIndex(int i) {
    m_selected = i;
    // Every button is set again, so clicking the selected one, which Qt has just unchecked, leaves
    // it checked. An index outside the row unchecks them all.
    for (int k = 0; k < m_buttons.size(); k++) m_buttons[k]->setChecked(k == i);
}

void RemoteSegments::setTitle(int i, const QString& text) {
    if (QPushButton* b = segment(i)) b->setText(text);
}

void RemoteSegments::choose(int i) {
    if (i < 0 || i >= m_buttons.size()) return;
    // Selected before the signal, because RemoteToolBars may put the former speed back while the
    // signal is still being delivered.
    setSelectedSegmentIndex(i);
    emit valueChanged(i);
}
