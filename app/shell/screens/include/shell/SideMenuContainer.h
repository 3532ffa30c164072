#pragma once
#include <QPointer>
#include <QPushButton>
#include <QList>
#include "shell/NavigationStack.h"

// The window's root container: a root screen (the device list, the settings screen ...) with
// the screens presented over it, and a left panel (the side menu) that slides in over them
// when a root screen's menu button asks for it. Choosing another root releases the old one,
// except roots marked with keepRootAlive (the one device-list screen), which stay as hidden
// children and keep their state.
class SideMenuContainer : public NavigationStack {
    Q_OBJECT
public:
    explicit SideMenuContainer(QWidget* parent = nullptr);

    // Makes w the root; when it already is, the screens above it are dismissed and it stays.
    void setRootViewController(QWidget* w, bool animated = false);
    QWidget* rootViewController() const;
    void keepRootAlive(QWidget* w);

    // The container takes ownership of the panel.
    void setLeftViewController(QWidget* left);
    QWidget* leftViewController() const { return m_left; }
    void showLeftViewController(bool animated = true);
    void hideLeftViewController(bool animated = true);
    bool isLeftViewControllerShown() const { return m_left && m_left->isVisible(); }
    // The strip of the current screen left visible beside the open menu; a tap closes it.
    QPushButton* closeArea() const { return m_closeArea; }

    // Switched by the notifications "MyPanGestureEnabled"/"MyPanGestureDisabled".
    bool panGestureEnabled() const { return m_panEnabled; }

    // The container of the application (AppState's menuController), else the one w is on.
    static SideMenuContainer* current(QWidget* w = nullptr);

    static constexpr double kPeek = 70; // points of the current screen left in sight
    // The menu is at most a phone's menu wide (a phone's 375 less the strip) on a wide window.
    static constexpr double kMaxMenuWidth = 305;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutPanel();
    QPointer<QWidget> m_left;
    QPushButton* m_closeArea;
    bool isKept(QWidget* w) const;
    QList<QPointer<QWidget>> m_kept;  // null once gone
    bool m_panEnabled = true;
};
