#pragma once
#include <QPointer>
#include <QWidget>
#include "shell/NavigationStack.h"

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

// The container the side menu will grow into: the device list as root screen, other
// screens presented over it.
class MenuContainer : public NavigationStack {
    Q_OBJECT
public:
    explicit MenuContainer(QWidget* parent = nullptr);
    // Makes w the root; when it already is, the screens above it are dismissed and it stays.
    void setRootViewController(QWidget* w);
    QWidget* rootViewController() const;
    QPointer<QWidget> leftPanel;
};
