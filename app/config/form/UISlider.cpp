#include "form/UISlider.h"
#include <algorithm>

namespace {
constexpr int kSteps = 1000;
}

UISlider::UISlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    QSlider::setRange(0, kSteps);
    connect(this, &QSlider::valueChanged, this, [this](int pos) {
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
    QSlider::setValue(span > 0 ? (int)((m_value - m_min) / span * kSteps + 0.5) : 0);
    m_syncing = false;
}
