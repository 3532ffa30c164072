#pragma once
#include <QLabel>
#include "shell/UISwitch.h"
#include "shell/TableView.h"

// A row of the alarm settings' pop-up: its words and a switch on the pop-up's white (the words
// at its left margin, the switch at its right, laid out for any width), a line under it, and a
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
    void setSeparator(bool on);
    // Covered: greyed out and out of reach (its words and switch disabled, its switch keeping
    // its state); uncovered: as before.
    void setCovered(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    UISwitch* m_swch;
    QLabel* m_text;
    QWidget* m_cover;
    bool m_separator = true;
};
