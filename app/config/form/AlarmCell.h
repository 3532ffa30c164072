#pragma once
#include <QLabel>
#include "shell/UISwitch.h"
#include "shell/TableView.h"

// A row of the alarm settings: its words and a switch on a black row (the switch 10 points from
// the row's right side and top, the words at its left margin, laid out for any width), and a
// grey cover the screen lays over the row when its setting does not apply.
class AlarmCell : public TableViewCell {
    Q_OBJECT
public:
    // The switch's tag is 130 more than the row's tag at creation.
    explicit AlarmCell(int tag = 0, const QString& reuseIdentifier = QStringLiteral("AlarmCell"),
                       QWidget* parent = nullptr);
    UISwitch* swch() const { return m_swch; }
    QWidget* coverVeiw() const { return m_cover; }
    QLabel* textLabel() const { return m_text; }

private:
    UISwitch* m_swch;
    QLabel* m_text;
    QWidget* m_cover;
};
