#include "shell/ActionSheet.h"
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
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
    l->setContentsMargins(Points::pt(8), Points::pt(8), Points::pt(8), Points::pt(8));
    l->setSpacing(1);
    m_title = new QLabel(title, m_panel);
    m_title->setObjectName(QStringLiteral("actionSheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #5f5f5f; padding: 6px;"));
    l->addWidget(m_title);
    auto add = [&](const QString& text) {
        auto* b = new QPushButton(text, m_panel);
        const int index = (int)m_buttons.size();
        b->setProperty("buttonIndex", index);
        connect(b, &QPushButton::clicked, this, [this, index] { clickButtonAtIndex(index); });
        m_buttons.append(b);
        l->addWidget(b);
        return b;
    };
    if (!destructive.isEmpty()) {
        m_destructive = (int)m_buttons.size();
        add(destructive)->setStyleSheet(QStringLiteral("color: #d0251b;"));
    }
    for (const QString& o : others) add(o);
    if (!cancel.isEmpty()) {
        l->addSpacing(Points::pt(6));
        m_cancel = (int)m_buttons.size();
        QPushButton* b = add(cancel);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
}

QString ActionSheet::title() const { return m_title->text(); }

void ActionSheet::showInView(QWidget* view) {
    if (view) {
        setParent(view);
        layoutIn(view);
    }
    show();
    raise();
}

void ActionSheet::layoutIn(QWidget* view) {
    setGeometry(view->rect());
    m_panel->adjustSize();
    const int h = m_panel->sizeHint().height();
    m_panel->setGeometry(0, height() - h, width(), h);
}

void ActionSheet::clickButtonAtIndex(int index) {
    if (m_done || index < 0 || index >= m_buttons.size()) return;
    m_done = true;
    hide();
    // The delegate may open the next screen or alert; this sheet is gone after the call.
    if (m_delegate) m_delegate->actionSheetClickedButtonAtIndex(this, index);
    close();
}

void ActionSheet::mousePressEvent(QMouseEvent* e) {
    if (!m_panel->geometry().contains(e->position().toPoint())) {
        if (m_cancel >= 0) clickButtonAtIndex(m_cancel);
        return;
    }
    QWidget::mousePressEvent(e);
}
