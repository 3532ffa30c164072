/*
 * Maps a floating-point range onto the whole steps of a QSlider. A move of the handle turns its
 * step into a value, while a value or bound set from code is clamped and turned back into a step.
 * Both paths end in valueChangedF.
 */
#include "form/UISlider.h"
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {
constexpr int kSteps = 1000;
}

UISlider::UISlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    QSlider::setRange(0, kSteps);
    connect(this, &QSlider::valueChanged, this, [this](int pos) {
        // Without this guard a value set from code would be replaced by its rounded step.
        if (m_syncing) return;
        m_value = m_min + (m_max - m_min) * pos / kSteps;
        emit valueChangedF(m_value);
    });
}

void UISlider::setValue(double v) {
    m_value = std::clamp(v, m_min, std::max(m_min, m_max));
    syncPosition();
    emit valueChangedF(m_value);
}

void UISlider::setMinimumValue(double v) {
    m_min = v;
    // The bound set last wins and drags the other along, so the range never inverts.
    if (m_max < m_min) m_max = m_min;
    setValue(m_value);
}

void UISlider::setMaximumValue(double v) {
    m_max = v;
    if (m_min > m_max) m_min = m_max;
    setValue(m_value);
}

void UISlider::syncPosition() {
    m_syncing = true;
    const double span = m_max - m_min;
    // Value 20 in a range of 0 to 50 gives step 400; an empty range avoids dividing by zero.
    QSlider::setValue(span > 0 ? (int)((m_value - m_min) / span * kSteps + 0.5) : 0);
    m_syncing = false;
}

void UISlider::setBlank(bool blank) {
    if (blank == m_blank) return;
    m_blank = blank;
    update();
}

void UISlider::paintEvent(QPaintEvent* e) {
    if (!m_blank) {
        QSlider::paintEvent(e);
        return;
    }
    // The groove alone, with nothing of it filled up to a position.
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove;
    opt.activeSubControls = QStyle::SC_None;
    opt.sliderPosition = opt.sliderValue = opt.minimum;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}
