#pragma once
#include <QPushButton>

// A button with a selection flag that the owner keeps; the flag has no effect of its own.
class MySelectButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool ifSelected READ ifSelected WRITE setIfSelected)
public:
    explicit MySelectButton(QWidget* parent = nullptr) : QPushButton(parent) {
        setObjectName(QStringLiteral("MySelectButton"));
    }
    bool ifSelected() const { return m_selected; }
    void setIfSelected(bool on) { m_selected = on; }

private:
    bool m_selected = false;
};
