#pragma once
#include <QAbstractButton>

// The on/off switch of the forms (51 x 31 points): a tap toggles it.
class UISwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit UISwitch(QWidget* parent = nullptr);
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};
