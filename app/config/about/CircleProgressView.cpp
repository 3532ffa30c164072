/*
 * Paints a grey ring with a blue arc over it, as long as the clamped share that was last set.
 */
#include "about/CircleProgressView.h"
#include <QPainter>
#include <algorithm>

CircleProgressView::CircleProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progressView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircleProgressView::setProgress(double p) {
    m_progress = std::clamp(p, 0.0, 1.0);
    update();
}

void CircleProgressView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(220, 220, 220), 3));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(21, 192, 251), 3));
    // In sixteenths of a degree from twelve o'clock, clockwise when negative: 0.25 spans -1440, a
    // quarter turn.
    p.drawArc(r, 90 * 16, -(int)(m_progress * 360 * 16));
}
