#include "main/AppWindow.h"
#include "shell/AutoResizing.h"
#include "shell/BaseViewController.h"
#include "shell/Points.h"

AppWindow::AppWindow() {
    setObjectName(QStringLiteral("AppWindow"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}

void AppWindow::setRootViewController(QWidget* root) {
    if (root == m_root) return;
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
    }
    m_root = root;
    if (!root) return;
    root->setParent(this);
    root->setGeometry(rect());
    AutoResizing::install(root);
    // Built before it shows: children made while a widget is visible would stay hidden.
    if (auto* vc = qobject_cast<BaseViewController*>(root)) vc->loadViewIfNeeded();
    root->show();
}

void AppWindow::resizeEvent(QResizeEvent* e) {
    // The layouts' W and H are the window's size.
    Points::setScreenSize(Points::fromPx(width()), Points::fromPx(height()));
    QWidget::resizeEvent(e);
    if (m_root) m_root->setGeometry(rect());
}

MenuContainer::MenuContainer(QWidget* parent) : SideMenuContainer(parent) { setObjectName(QStringLiteral("MenuContainer")); }
