#pragma once
#include <QStackedWidget>
#include <vector>

// The screen stack: push/pop and present/dismiss over a QStackedWidget. The top screen is
// shown; dismissing a screen also removes those above it. Removed screens are deleted
// unless they carry the property "keepAlive" (shared screens that live for the process).
class NavigationStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* parent = nullptr);
    void setRoot(QWidget* w);
    void push(QWidget* w, bool animated = false);
    void pop(bool animated = false);
    void present(QWidget* w, bool animated = false);
    void dismiss(QWidget* w, bool animated = false);
    QWidget* top() const;
    int depth() const { return (int)m_stack.size(); }
    bool contains(QWidget* w) const;
    // The stack a widget lives on, or null.
    static NavigationStack* of(QWidget* w);

signals:
    void topChanged(QWidget* top);

private:
    void showTop();
    void removeFrom(size_t index);
    std::vector<QWidget*> m_stack;
};
