#include "shell/SideMenuContainer.h"
#include <algorithm>
#include <QVariant>
#include "shell/AppState.h"
#include "shell/BaseViewController.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"

SideMenuContainer::SideMenuContainer(QWidget* parent) : NavigationStack(parent) {
    setObjectName(QStringLiteral("SideMenuContainer"));
    // Not a page of the stack: a free child raised over the panel's right edge.
    m_closeArea = new QPushButton(this);
    m_closeArea->setObjectName(QStringLiteral("menuCloseArea"));
    m_closeArea->setFlat(true);
    m_closeArea->setStyleSheet(QStringLiteral("background: rgba(0,0,0,90); border: none;"));
    m_closeArea->hide();
    connect(m_closeArea, &QPushButton::clicked, this, [this] { hideLeftViewController(true); });
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    nc.addObserver(QLatin1String(Notify::PanGestureEnabled), this, [this](const NSMessage*) { m_panEnabled = true; });
    nc.addObserver(QLatin1String(Notify::PanGestureDisabled), this, [this](const NSMessage*) { m_panEnabled = false; });
}

void SideMenuContainer::setRootViewController(QWidget* w, bool animated) {
    if (!w) return;
    if (depth() > 0 && rootViewController() == w) {
        while (depth() > 1) pop(animated);
        return;
    }
    QWidget* old = rootViewController();
    const bool keep = old && isKept(old);
    if (keep) old->setProperty("keepAlive", true);
    setRoot(w);
    if (keep) {
        // Out of the stack but still ours: it comes back with its state as it was.
        old->setProperty("keepAlive", QVariant());
        old->setParent(this);
        old->hide();
    }
    if (m_left) m_left->raise();
    m_closeArea->raise();
}

QWidget* SideMenuContainer::rootViewController() const { return count() > 0 ? widget(0) : nullptr; }

void SideMenuContainer::keepRootAlive(QWidget* w) {
    if (!w) return;
    if (!isKept(w)) m_kept.append(w);
}

void SideMenuContainer::setLeftViewController(QWidget* left) {
    if (m_left == left) return;
    if (m_left) m_left->deleteLater();
    m_left = left;
    if (!left) return;
    left->setParent(this);
    if (auto* vc = qobject_cast<BaseViewController*>(left)) vc->loadViewIfNeeded();
    left->hide();
    layoutPanel();
}

void SideMenuContainer::showLeftViewController(bool) {
    if (!m_left) return;
    layoutPanel();
    m_left->show();  // the menu's appearance recomputes its rows
    m_left->raise();
    m_closeArea->show();
    m_closeArea->raise();
}

void SideMenuContainer::hideLeftViewController(bool) {
    m_closeArea->hide();
    if (m_left) m_left->hide();
}

void SideMenuContainer::layoutPanel() {
    // The panel as a phone shows it: on a wide window it keeps a phone's width (the menu and
    // its strip), and the dim strip that closes it reaches over the rest of the window.
    const int panel = std::min(width(), Points::pt(kMaxMenuWidth + kPeek));
    if (m_left) {
        // A width of its own whatever the window's.
        m_left->setMaximumWidth(Points::pt(kMaxMenuWidth + kPeek));
        m_left->setGeometry(0, 0, panel, height());
    }
    const int peek = Points::pt(kPeek);
    m_closeArea->setGeometry(panel - peek, 0, width() - panel + peek, height());
}

void SideMenuContainer::resizeEvent(QResizeEvent* e) {
    NavigationStack::resizeEvent(e);
    layoutPanel();
}

SideMenuContainer* SideMenuContainer::current(QWidget* w) {
    if (auto* c = qobject_cast<SideMenuContainer*>(AppState::instance().menuController.data())) return c;
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* c = qobject_cast<SideMenuContainer*>(p)) return c;
    return nullptr;
}

bool SideMenuContainer::isKept(QWidget* w) const {
    for (const QPointer<QWidget>& k : m_kept)
        if (k == w) return true;
    return false;
}
