#pragma once
#include "shell/UISwitch.h"
#include "shell/TableView.h"

// A row of the alarm settings: a switch on a black row, and a grey cover the screen lays
// over the row when its setting does not apply.
class AlarmCell : public TableViewCell {
    Q_OBJECT
public:
    // The switch's tag is 130 more than the row's tag at creation.
    explicit AlarmCell(int tag = 0, const QString& reuseIdentifier = QStringLiteral("AlarmCell"),
                       QWidget* parent = nullptr);
    UISwitch* swch() const { return m_swch; }
    QWidget* coverVeiw() const { return m_cover; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    UISwitch* m_swch;
    QWidget* m_cover;
};
