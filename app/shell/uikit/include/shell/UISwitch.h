#pragma once
#include <QAbstractButton>

// The on/off switch of every form and settings row (51 x 31 points): a tap toggles it.
class UISwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit UISwitch(QWidget* parent = nullptr);
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    QSize sizeHint() const override;
    // A switch whose setting was never read draws nothing: neither on nor off would be the
    // device's. The screen says whether its value was read; the not-read banner blanks the
    // switches of the rows it puts out of reach, whatever the screen said.
    void setValueKnown(bool known);
    void setBlank(bool blank);
    bool showsValue() const { return m_valueKnown && !m_blank; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_valueKnown = true;
    bool m_blank = false;
};
