/*
 * Lays a dimmed sheet of buttons over a widget and reports the chosen index to a handler, once.
 * The constructor builds it hidden, and showInView fits it to the parent and raises it. Button
 * clicks and presses outside the panel both end in clickButton, which hides the sheet, schedules
 * its deletion and then calls the handler.
 */
#include "shell/ActionSheet.h"
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include "shell/Points.h"

ActionSheet::ActionSheet(const QString& title, const QString& cancel, const QString& destructive, const QStringList& others,
                         QWidget* over, Handler handler)
    : QWidget(over), m_handler(std::move(handler)) {
    setObjectName(QStringLiteral("ActionSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ActionSheet { background: rgba(0,0,0,100); }"
                                 "#sheetPanel { background: rgb(240,240,240); border-radius: 8px; }"
                                 "#sheetPanel QPushButton { background: white; border: none; min-height: 40px; color: rgb(0,122,255); }"
                                 "#sheetPanel QPushButton#destructive { color: rgb(255,59,48); }"
                                 "#sheetPanel QLabel { color: rgb(120,120,120); }"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("sheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto* lay = new QVBoxLayout(m_panel);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(1);
    m_title = new QLabel(title, m_panel);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    lay->addWidget(m_title);
    auto add = [this, lay](const QString& text, const char* name) {
        auto* b = new QPushButton(text, m_panel);
        b->setObjectName(QLatin1String(name));
        // Indexes follow the order of adding: destructive, others, cancel. With a destructive
        // button and two others, cancel is 3; without the destructive one it is 2.
        const int index = (int)m_buttons.size();
        b->setProperty("buttonIndex", index);
        connect(b, &QPushButton::clicked, this, [this, index] { clickButton(index); });
        m_buttons.append(b);
        lay->addWidget(b);
    };
    if (!destructive.isEmpty()) {
        m_destructiveIndex = 0;
        add(destructive, "destructive");
    }
    for (const QString& o : others) add(o, "other");
    if (!cancel.isEmpty()) {
        lay->addSpacing(6);
        m_cancelIndex = (int)m_buttons.size();
        add(cancel, "cancel");
    }
    // Watches the parent so that the sheet follows its size.
    if (over) over->installEventFilter(this);
    hide();
}

QString ActionSheet::buttonTitleAtIndex(int i) const { return m_buttons.value(i) ? m_buttons.value(i)->text() : QString(); }

void ActionSheet::showInView() {
    layoutSheet();
    show();
    raise();
}

void ActionSheet::layoutSheet() {
    if (QWidget* p = parentWidget()) setGeometry(p->rect());
    const int margin = Points::pt(8);
    const int w = width() - 2 * margin;
    const int h = m_panel->sizeHint().height();
    // Sits at the foot: in a height of 568 with margin 8, a panel 200 high starts at y 360.
    m_panel->setGeometry(margin, height() - h - margin, w, h);
}

void ActionSheet::clickButton(int i) {
    // m_done lets the first choice through and drops later ones, as the object lives on until the
    // event loop deletes it.
    if (m_done || i < 0 || i >= (int)m_buttons.size()) return;
    m_done = true;
    hide();
    Handler h = std::move(m_handler);
    // Deletion is deferred, so the pointer passed to the handler is still valid during the call.
    deleteLater();
    if (h) h(this, i);
}

void ActionSheet::mousePressEvent(QMouseEvent* e) {
    // Without a cancel button, a press outside leaves the sheet open.
    if (!m_panel->geometry().contains(e->position().toPoint()) && m_cancelIndex >= 0) clickButton(m_cancelIndex);
}

bool ActionSheet::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) layoutSheet();
    return QWidget::eventFilter(o, e);
}
