/*
 * Keeps a stack of screens of which the last is shown. Its own list holds the order, while the
 * stacked widget does the displaying, so both must change together. Additions go through push and
 * removals through removeFrom; each ends by showing the new top and announcing it, with null when
 * the stack is empty.
 */
#include "shell/NavigationStack.h"
#include <QVariant>
#include "shell/AutoResizing.h"
#include "shell/BaseViewController.h"

NavigationStack::NavigationStack(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("NavigationStack")); }

void NavigationStack::setRoot(QWidget* w) {
    removeFrom(0);
    push(w);
}

void NavigationStack::push(QWidget* w, bool) {
    if (!w || contains(w)) return;
    // A screen not sized by its maker is built at the size it shows at (a title centred on an
    // unsized widget's 640 points ends up off centre); then it is kept laid out as the stack's
    // size changes.
    if (testAttribute(Qt::WA_Resized) && !w->testAttribute(Qt::WA_Resized)) w->setGeometry(rect());
    AutoResizing::install(w);
    if (auto* vc = qobject_cast<BaseViewController*>(w)) vc->loadViewIfNeeded();
    m_stack.push_back(w);
    addWidget(w);
    showTop();
}

void NavigationStack::present(QWidget* w, bool animated) { push(w, animated); }

void NavigationStack::pop(bool) {
    // The root stays: popping a single screen does nothing.
    if (m_stack.size() > 1) removeFrom(m_stack.size() - 1);
}

void NavigationStack::dismiss(QWidget* w, bool) {
    for (size_t i = 0; i < m_stack.size(); ++i)
        if (m_stack[i] == w) {
            // Screens above the dismissed one go with it.
            removeFrom(i);
            return;
        }
}

// Takes screens off from the top down until index is the new size; 0 empties the stack.
void NavigationStack::removeFrom(size_t index) {
    while (m_stack.size() > index) {
        QWidget* w = m_stack.back();
        m_stack.pop_back();
        w->hide();
        removeWidget(w);
        // A screen marked keepAlive loses its parent, so whoever holds it must delete it. The
        // others are deleted later, from the event loop, so a screen can dismiss itself from its
        // own handler.
        if (w->property("keepAlive").toBool()) w->setParent(nullptr);
        else w->deleteLater();
    }
    showTop();
}

void NavigationStack::showTop() {
    if (QWidget* t = top()) {
        setCurrentWidget(t);
        t->show();
    }
    emit topChanged(top());
}

QWidget* NavigationStack::top() const { return m_stack.empty() ? nullptr : m_stack.back(); }

bool NavigationStack::contains(QWidget* w) const {
    for (QWidget* s : m_stack)
        if (s == w) return true;
    return false;
}

NavigationStack* NavigationStack::of(QWidget* w) {
    // The search starts at the parent, so a stack passed in gets the one around it, not itself.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* n = qobject_cast<NavigationStack*>(p)) return n;
    return nullptr;
}
