#pragma once
#include "shell/BaseViewController.h"

class MyNavigationBar;
class QLabel;

// Stands for a configuration screen this build does not have: titled with the entry's text,
// it says the function is not available.
class ConfigPlaceholderViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit ConfigPlaceholderViewController(const QString& entryKey, QWidget* parent = nullptr);
    QString entryKey() const { return m_key; }
    MyNavigationBar* navigationBar() const { return m_bar; }

protected:
    void viewDidLoad() override;

private:
    QString m_key;
    MyNavigationBar* m_bar = nullptr;
};
