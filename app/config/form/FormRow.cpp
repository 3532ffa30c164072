/*
 * Lays out a form row as a title with controls beside or below it, an optional note underneath and
 * an optional tap area over everything. Controls enter through addControl, which also serves
 * addValue and addDisclosure. A row of the Line shape can turn its line from horizontal to
 * vertical: resizes and layout requests of the body both lead to restack, which compares the room
 * with what the controls need. FormListCell wraps such a row for use in a table.
 */
#include "form/FormRow.h"
#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include "shell/FormLabel.h"
#include "shell/Points.h"

FormRow::FormRow(const QString& title, QWidget* parent, Shape shape) : QWidget(parent), m_shape(shape) {
    setObjectName(QStringLiteral("formRow"));
    setAttribute(Qt::WA_StyledBackground);
    setBackground(Qt::white);
    // The row's insides in one layer, and its tap area (when it has one) over all of it.
    auto* layers = new QStackedLayout(this);
    // Body and tap area have to be visible together, which the default stacking mode would not
    // allow.
    layers->setStackingMode(QStackedLayout::StackAll);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("formRowBody"));
    layers->addWidget(m_body);
    const int margin = Points::pt(kMargin);
    m_column = new QVBoxLayout(m_body);
    m_column->setSpacing(Points::pt(2));
    if (shape == Shape::Line) {
        m_column->setContentsMargins(margin, Points::pt(4), margin, Points::pt(4));
        m_line = new QHBoxLayout();
        m_line->setSpacing(Points::pt(10));
    } else {
        m_column->setContentsMargins(margin, Points::pt(10), margin, Points::pt(10));
        // Both shapes share one box layout pointer; this one is vertical from the start, and
        // restack leaves it alone.
        m_line = new QVBoxLayout();
        m_line->setSpacing(Points::pt(6));
    }
    m_column->addLayout(m_line, 1);
    m_title = new QLabel(title, m_body);
    m_title->setObjectName(QStringLiteral("formRowTitle"));
    FormLabel::setPoints(m_title, FormLabel::kTitlePoints);
    m_title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_line->addWidget(m_title);
    setRowHeight(kHeight);
}

void FormRow::setBackground(const QColor& colour) {
    // The type selector keeps the colour from spreading to child widgets. name() gives #rrggbb
    // without alpha, so the background is opaque.
    setStyleSheet(QStringLiteral("FormRow { background: %1; }").arg(colour.name()));
}

void FormRow::setSideMargin(double points) {
    const QMargins m = m_column->contentsMargins();
    m_column->setContentsMargins(Points::pt(points), m.top(), Points::pt(points), m.bottom());
}

// A minimum, not a fixed height: a note or a stacked line can still make the row taller.
void FormRow::setRowHeight(double points) { setMinimumHeight(Points::pt(points)); }

// In a Line row, a first control without stretch gives title, spacer, control, and a second one
// follows it on the right. If the first control stretches, no spacer is added and the control
// itself fills the room, as addValue does. The other shape ignores align, so controls there take
// the full width.
void FormRow::addControl(QWidget* control, int stretch, Qt::Alignment align) {
    control->setParent(m_body);
    if (m_shape == Shape::Line) {
        if (stretch > 0) m_stretched = true;
        // The title keeps what its words need; the controls go to the far side, or take the
        // room when one of them stretches.
        if (!m_stretched && m_line->count() == 1) m_line->addStretch(1);
        // takeAt hands the item over to the caller, hence the delete.
        if (stretch > 0 && m_line->count() == 2 && m_line->itemAt(1)->spacerItem()) delete m_line->takeAt(1);
        m_line->addWidget(control, stretch, align);
    } else {
        m_line->addWidget(control, stretch);
    }
    control->show();
}

QLabel* FormRow::addValue(const QString& objectName) {
    auto* v = new QLabel(m_body);
    v->setObjectName(objectName);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FormLabel::setPoints(v, FormLabel::kValuePoints);
    v->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    addControl(v, 1);
    return v;
}

QLabel* FormRow::addDisclosure() {
    auto* more = new QLabel(QStringLiteral(">"), m_body);
    more->setObjectName(QStringLiteral("disclosure"));
    more->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    more->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent;"));
    // Added without stretch, so after a value it takes just its own width at the right end.
    addControl(more);
    return more;
}

QLabel* FormRow::setNote(const QString& text) {
    // The note is made once, below the line; later calls replace its text and return the same
    // label.
    if (!m_note) {
        m_note = new QLabel(m_body);
        m_note->setObjectName(QStringLiteral("formRowNote"));
        m_note->setWordWrap(true);
        QFont f = m_note->font();
        f.setPixelSize(Points::pt(12));
        m_note->setFont(f);
        m_note->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent;"));
        m_column->addWidget(m_note);
    }
    m_note->setText(text);
    return m_note;
}

// Once switched off, restack returns at once, so the row keeps the arrangement it has at that
// moment.
void FormRow::setStacksWhenNarrow(bool on) {
    m_stacksWhenNarrow = on;
    // A control's size hint that changes asks the body's layout again: the row decides again.
    if (on) m_body->installEventFilter(this);
    else m_body->removeEventFilter(this);
    restack();
}

bool FormRow::eventFilter(QObject* watched, QEvent* e) {
    // The event is only observed: the base call lets it through, and the body still redoes its
    // layout.
    if (watched == m_body && e->type() == QEvent::LayoutRequest) restack();
    return QWidget::eventFilter(watched, e);
}

bool FormRow::stacked() const { return m_line->direction() == QBoxLayout::TopToBottom; }

void FormRow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    restack();
}

void FormRow::restack() {
    if (m_shape != Shape::Line || !m_stacksWhenNarrow) return;
    const QMargins m = m_column->contentsMargins();
    const int room = width() - m.left() - m.right();
    // What the line needs side by side, whichever way it stands now (the stacked line's
    // smaller spacing would make a row at the border flip back and forth).
    const int besideSpacing = Points::pt(10);
    // Starts with the title; the loop then adds each control with its gap. Spacers have no widget
    // and are skipped, as are controls that were hidden explicitly. A title of 120, a control of
    // 150 and a gap of 10 need 280 pixels.
    int need = std::max(m_title->minimumWidth(), m_title->sizeHint().width());
    for (int i = 1; i < m_line->count(); ++i)
        if (QWidget* w = m_line->itemAt(i)->widget(); w && !w->isHidden()) need += besideSpacing + w->sizeHint().width();
    // With side margins of 16 each, a row 320 wide has room for 288, so a need of 280 stays on one
    // line; at 300 the room is 268 and the row stacks.
    const auto direction = need > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Also ends the cycle: changing the direction triggers another layout request, which comes
    // back here and finds nothing to do.
    if (m_line->direction() == direction) return;
    m_line->setDirection(direction);
    m_line->setSpacing(direction == QBoxLayout::TopToBottom ? Points::pt(6) : besideSpacing);
    const QMargins now = m_column->contentsMargins();
    const int v = Points::pt(direction == QBoxLayout::TopToBottom ? 10 : 4);
    // Just the vertical margins change, to the same 10 and 4 the constructor uses for its two
    // shapes; the sides keep what setSideMargin gave them.
    m_column->setContentsMargins(now.left(), v, now.right(), v);
}

void FormRow::setSeparator(bool on) {
    m_separator = on;
    update();
}

// Made on first request. From then on the button covers the whole row, so clicks land on it and
// not on the controls below.
QPushButton* FormRow::tapArea() {
    if (!m_tap) {
        m_tap = new QPushButton(this);
        m_tap->setObjectName(QStringLiteral("formRowTap"));
        m_tap->setFlat(true);
        m_tap->setFocusPolicy(Qt::NoFocus);
        m_tap->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        static_cast<QStackedLayout*>(layout())->addWidget(m_tap);
        // The body is the stacked layout's current page and would otherwise stay in front of the
        // button.
        m_tap->raise();
        m_tap->show();
    }
    return m_tap;
}

void FormRow::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (!m_separator) return;
    QPainter p(this);
    // Drawn on the last pixel line across the full width, regardless of the side margins.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(200, 199, 204));
}

// The row starts without a title and fills the cell edge to edge, since the layout has no margins.
FormListCell::FormListCell(const QString& reuseIdentifier, QWidget* parent) : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("FormListCell"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    m_row = new FormRow(QString(), this);
    fill->addWidget(m_row);
}
