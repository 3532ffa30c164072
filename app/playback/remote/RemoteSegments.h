#pragma once
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// A row of exclusive buttons (the speed list and the ruler's unit switch).
class RemoteSegments : public QWidget {
    Q_OBJECT
public:
    RemoteSegments(const QStringList& items, QWidget* parent);
    int selectedSegmentIndex() const { return m_selected; }
    // Selects without telling anyone.
    void setSelectedSegmentIndex(int i);
    void setTitle(int i, const QString& text);
    QPushButton* segment(int i) const { return i >= 0 && i < m_buttons.size() ? m_buttons[i] : nullptr; }
    int count() const { return (int)m_buttons.size(); }
    // A user's choice: selects and emits valueChanged.
    void choose(int i);
signals:
    void valueChanged(int index);

private:
    QList<QPushButton*> m_buttons;
    int m_selected = -1;
};
