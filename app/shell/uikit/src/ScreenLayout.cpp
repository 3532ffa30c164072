/*
 * Builds screens out of nested layouts, with sizes given in points and turned into pixels here. A
 * column under the bar usually comes first; blocks, forms and rows are then added to a box layout
 * passed in. Forms are made in two steps: the grid carries its row height as a property, and each
 * added row reads it from there.
 */
#include "shell/ScreenLayout.h"
#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QWidget>
#include "shell/Points.h"

namespace ScreenLayout {

QVBoxLayout* under(QWidget* screen, const QWidget* bar, double top, double sides) {
    auto* column = new QVBoxLayout(screen);
    // QRect's bottom() is the last row inside, so a bar at 0 with height 64 gives 63 + 1 = 64. The
    // bar must have its geometry by now, as the margin does not follow it later.
    const int barFoot = bar ? bar->geometry().bottom() + 1 : 0;
    column->setContentsMargins(Points::pt(sides), barFoot + Points::pt(top), Points::pt(sides), 0);
    column->setSpacing(0);
    return column;
}

QVBoxLayout* centred(QBoxLayout* into, double maxWidth) {
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("centredBlock"));
    holder->setMaximumWidth(Points::pt(maxWidth));
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    // A lone widget with a maximum width is centred by its row: a limit of 300 in 400 pixels
    // leaves 50 on each side.
    line->addWidget(holder);
    into->addLayout(line);
    return inner;
}

QGridLayout* form(QBoxLayout* into, double minCaption, double rowHeight, double gap, double captionGap) {
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Points::pt(captionGap));
    grid->setVerticalSpacing(Points::pt(gap));
    grid->setColumnMinimumWidth(0, Points::pt(minCaption));
    grid->setColumnStretch(1, 1);
    grid->setProperty("rowHeight", Points::pt(rowHeight));
    into->addLayout(grid);
    return grid;
}

void formRow(QGridLayout* form, QWidget* caption, QWidget* field) {
    // An empty grid already reports one row, so the first pair goes to row 0 only if both its
    // cells are free. After that, rowCount() is the next unused row.
    const int r = form->rowCount() == 1 && !form->itemAtPosition(0, 0) && !form->itemAtPosition(0, 1) ? 0 : form->rowCount();
    const int h = form->property("rowHeight").toInt();
    for (QWidget* w : {caption, field})
        if (w && h > 0) w->setFixedHeight(h);
    if (caption) form->addWidget(caption, r, 0);
    if (field) {
        field->setMinimumWidth(0);
        // Ignored keeps a long text's size hint from widening the column; the field takes what the
        // stretch gives it.
        field->setSizePolicy(QSizePolicy::Ignored, field->sizePolicy().verticalPolicy());
        form->addWidget(field, r, 1);
    }
}

QHBoxLayout* row(QBoxLayout* into, const QList<QWidget*>& widgets, double gap, double height) {
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Points::pt(gap));
    for (QWidget* w : widgets) {
        w->setFixedHeight(Points::pt(height));
        w->setMinimumWidth(0);
        // Hints are ignored and stretches are equal, so the widgets share the width evenly
        // whatever they contain. Unlike in formRow(), none may be null.
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(w, 1);
    }
    into->addLayout(line);
    return line;
}

void keyInField(QWidget* field, QWidget* key, double rightInset) {
    key->setParent(field);
    // Fixes the size the key has now, so it must be set beforehand; the layout would otherwise use
    // the hint.
    key->setFixedSize(key->size());
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(0, 0, Points::pt(rightInset), 0);
    line->addStretch(1);
    line->addWidget(key, 0, Qt::AlignVCenter);
    // Changing the parent hid the key, so it has to be shown again.
    key->show();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        QMargins m = edit->textMargins();
        // Keeps typed text out from under the key. PlaceholderFit::room() subtracts this margin
        // too, so a fit made afterwards allows for the key.
        m.setRight(key->width() + Points::pt(rightInset));
        edit->setTextMargins(m);
    }
}

} // namespace ScreenLayout
