/*
 * Covers a view with a dimmed sheet whose panel of buttons sits at the bottom, and reports the
 * button chosen. The constructor builds the first buttons; actions added to the widget later
 * become buttons above cancel. The button list and the column layout are two orders that must stay
 * in step, and m_cancel follows the cancel button as it moves down. showInView attaches the sheet
 * to a view and sizes it, and eventFilter sizes it again when that view is resized. Button clicks
 * and presses beside the panel meet in clickButtonAtIndex, which answers once and closes the
 * sheet.
 */
#include "shell/ActionSheet.h"
#include <QAction>
#include <QActionEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include "shell/Points.h"

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancel,
                         const QString& destructive, const QStringList& others)
    : m_delegate(delegate) {
    setObjectName(QStringLiteral("ActionSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("ActionSheet { background: rgba(0,0,0,100); }"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("actionSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#actionSheetPanel { background: #f2f2f2; }"
                                          "QPushButton { background: white; border: none; color: #0060d0;"
                                          " min-height: %1px; }")
                               .arg(Points::pt(44)));
    auto* l = new QVBoxLayout(m_panel);
    m_column = l;
    l->setContentsMargins(Points::pt(8), Points::pt(8), Points::pt(8), Points::pt(8));
    l->setSpacing(1);
    m_title = new QLabel(title, m_panel);
    m_title->setObjectName(QStringLiteral("actionSheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #5f5f5f; padding: 6px;"));
    // A hidden title takes no room but stays an item of the column, so the first button has layout
    // index 1 either way.
    m_title->setVisible(!title.isEmpty());
    l->addWidget(m_title);
    auto add = [&](const QString& text) { return addButton(text, (int)m_buttons.size(), m_column->count()); };
    if (!destructive.isEmpty()) {
        m_destructive = (int)m_buttons.size();
        add(destructive)->setStyleSheet(QStringLiteral("color: #d0251b;"));
    }
    for (const QString& o : others) add(o);
    if (!cancel.isEmpty()) {
        // actionEvent counts on this gap being the item directly before the cancel button.
        l->addSpacing(Points::pt(6));
        m_cancel = (int)m_buttons.size();
        QPushButton* b = add(cancel);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
}

QString ActionSheet::title() const { return m_title->text(); }

QPushButton* ActionSheet::addButton(const QString& text, int at, int layoutIndex) {
    auto* b = new QPushButton(text, m_panel);
    m_buttons.insert(at, b);
    m_column->insertWidget(layoutIndex, b);
    for (int i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setProperty("buttonIndex", i);
    // The index is looked up at the click, not captured, because an action added later moves the
    // cancel button to another index.
    connect(b, &QPushButton::clicked, this, [this, b] { clickButtonAtIndex((int)m_buttons.indexOf(b)); });
    return b;
}

// Null for an index out of range and for the constructor's buttons, which carry no action.
QAction* ActionSheet::actionAtIndex(int index) const {
    QPushButton* b = m_buttons.value(index);
    return b ? qobject_cast<QAction*>(b->property("action").value<QObject*>()) : nullptr;
}

void ActionSheet::actionEvent(QActionEvent* e) {
    QWidget::actionEvent(e);
    if (e->type() != QEvent::ActionAdded || !e->action()) return;
    QAction* a = e->action();
    // Above the cancel button and its gap; the cancel button stays last.
    const bool cancel = m_cancel >= 0;
    const int at = cancel ? m_cancel : (int)m_buttons.size();
    // With a destructive, one other and a cancel button, m_cancel is 2 and the column holds title,
    // two buttons, gap and cancel (4). The new button takes list index 2 and column index 3, so
    // the gap and cancel move down together.
    QPushButton* b = addButton(a->text(), at, cancel ? m_column->indexOf(m_buttons[m_cancel]) - 1 : m_column->count());
    if (cancel) m_cancel++;
    b->setProperty("action", QVariant::fromValue<QObject*>(a));
    b->setEnabled(a->isEnabled());
    b->setVisible(a->isVisible());
    connect(a, &QAction::changed, b, [a, b] {
        b->setText(a->text());
        b->setEnabled(a->isEnabled());
        b->setVisible(a->isVisible());
    });
    if (isVisible() && parentWidget()) layoutIn(parentWidget());
}

void ActionSheet::showInWindowOf(QWidget* view) { showInView(view ? view->window() : nullptr); }

bool ActionSheet::eventFilter(QObject* obj, QEvent* e) {
    // The view it covers changed its size (the window was resized): lay out again.
    if (obj == parentWidget() && e->type() == QEvent::Resize) layoutIn(parentWidget());
    return QWidget::eventFilter(obj, e);
}

void ActionSheet::showInView(QWidget* view) {
    if (view) {
        // Without this a sheet moved to another view would go on receiving the old view's events.
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        setParent(view);
        // It lays itself out over the view (below); the screen's spring rule would move it a
        // second time.
        setProperty("noAutoResizing", true);
        view->installEventFilter(this);
        layoutIn(view);
    }
    // Needed even for a sheet that was showing, since setParent hides the widget.
    show();
    raise();
}

void ActionSheet::layoutIn(QWidget* view) {
    setGeometry(view->rect());
    // Buttons lower than their own height while they would not fit the view; their own
    // height back when they fit again.
    m_panel->ensurePolished();
    int shown = 0;
    for (QPushButton* b : m_buttons) {
        b->ensurePolished();
        // Remembered once, before any squeeze: setFixedHeight below overwrites the minimum, so
        // reading it again on a later pass would make the squeezed height permanent.
        if (!b->property("ownHeight").isValid()) b->setProperty("ownHeight", b->minimumHeight());
        b->setMinimumHeight(b->property("ownHeight").toInt());
        b->setMaximumHeight(QWIDGETSIZE_MAX);
        shown += b->isVisibleTo(m_panel) ? 1 : 0;
    }
    m_column->invalidate();
    int h = m_panel->sizeHint().height();
    const int room = height() - Points::pt(20);
    if (h > room && shown > 0) {
        int buttons = 0;
        for (QPushButton* b : m_buttons)
            if (b->isVisibleTo(m_panel)) buttons += b->sizeHint().height();
        // What is left after title, gaps and margins is shared out. With room 300, h 400 and six
        // buttons totalling 300, the rest takes 100 and each button gets 200 / 6 = 33, but never
        // less than 24 points.
        const int each = std::max(Points::pt(24), (room - (h - buttons)) / shown);
        for (QPushButton* b : m_buttons) b->setFixedHeight(each);
        m_column->invalidate();
        h = m_panel->sizeHint().height();
    }
    // Still taller than the view: from its top, the rest reached by the wheel.
    m_panel->setGeometry(0, std::max(0, height() - h), width(), h);
}

void ActionSheet::wheelEvent(QWheelEvent* e) {
    const int over = m_panel->height() - height();
    if (over <= 0) return;
    // A wheel notch of 120 moves the panel 60 pixels; the limits stop it where its top or bottom
    // edge meets the sheet's.
    m_panel->move(0, std::clamp(m_panel->y() + e->angleDelta().y() / 2, -over, 0));
}

void ActionSheet::clickButtonAtIndex(int index) {
    // The delegate and the action run while the sheet still exists, so m_done keeps a second click
    // or press from answering again.
    if (m_done || index < 0 || index >= m_buttons.size()) return;
    m_done = true;
    hide();
    QPointer<QAction> action = actionAtIndex(index);
    // The delegate or the action may open the next screen or alert; this sheet is gone after.
    if (m_delegate) m_delegate->actionSheetClickedButtonAtIndex(this, index);
    if (action) action->trigger();
    // The sheet is already hidden, but it is close() that makes WA_DeleteOnClose delete it.
    close();
}

void ActionSheet::mousePressEvent(QMouseEvent* e) {
    if (!m_panel->geometry().contains(e->position().toPoint())) {
        // A press beside the panel counts as cancel; without a cancel button the sheet stays open.
        if (m_cancel >= 0) clickButtonAtIndex(m_cancel);
        return;
    }
    QWidget::mousePressEvent(e);
}
