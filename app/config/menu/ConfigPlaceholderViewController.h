#pragma once
#include "binding/ConfigScreen.h"

// Stands for a configuration screen this build does not have: titled with the entry's text,
// it says the function is not available.
class ConfigPlaceholderViewController : public ConfigScreen {
    Q_OBJECT
public:
    explicit ConfigPlaceholderViewController(const QString& entryKey, QWidget* parent = nullptr);
    QString entryKey() const { return m_key; }

protected:
    void viewDidLoad() override;

private:
    QString m_key;
};
