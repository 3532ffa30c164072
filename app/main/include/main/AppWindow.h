#pragma once
#include <QPointer>
#include <QWidget>
#include "shell/NavigationStack.h"
#include "shell/SideMenuContainer.h"

// The one application window: a white window whose whole area shows its root screen (the
// advertisement page or the menu container). A new root replaces and releases the old one.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    AppWindow();
    void setRootViewController(QWidget* root);
    QWidget* rootViewController() const { return m_root; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<QWidget> m_root;
};

// The side-menu container of the window: the device list as root screen, other screens
// presented over it, the side menu as its left panel.
class MenuContainer : public SideMenuContainer {
    Q_OBJECT
public:
    explicit MenuContainer(QWidget* parent = nullptr);
};
