#pragma once
#include <QSlider>

// A horizontal slider with a floating-point value between a minimum and a maximum, as the
// forms' sliders are; the value is clamped to the range.
class UISlider : public QSlider {
    Q_OBJECT
public:
    explicit UISlider(QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double v);
    double minimumValue() const { return m_min; }
    double maximumValue() const { return m_max; }
    void setMinimumValue(double v);
    void setMaximumValue(double v);
    // A slider whose value was never read draws its groove only: no position would be the
    // device's (FormValues).
    void setBlank(bool blank);
    bool showsValue() const { return !m_blank; }

signals:
    // Also for a value set from code, as the value-changed event of the row's label.
    void valueChangedF(double value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void syncPosition();
    double m_value = 0;
    double m_min = 0;
    double m_max = 1;
    bool m_syncing = false;
    bool m_blank = false;
};
