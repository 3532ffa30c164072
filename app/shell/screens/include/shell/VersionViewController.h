#pragma once
#include <QLabel>
#include <QWidget>

class MyNavigationBar;

// Shows the application's version under the compact title bar "Version". Presented on the
// screen stack; the back button dismisses it.
class VersionViewController : public QWidget {
    Q_OBJECT
public:
    VersionViewController();
    void backAction();
    MyNavigationBar* navigationBar() const { return m_bar; }
    QLabel* versionLabel() const { return m_label; }
    // The short version text of the application (its version, else the build's).
    static QString shortVersionString();

private:
    void viewDidLoad();
    MyNavigationBar* m_bar = nullptr;
    QLabel* m_label = nullptr;
};
