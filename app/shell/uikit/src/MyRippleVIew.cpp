/*
 * Draws eight nested circles around one centre and animates them from a clock value. Starting sets
 * up a repeating timer; each tick works out the next time, stores it and asks for a repaint, which
 * turns that time into radii. Stopping drops the timer but leaves the last frame on view.
 */
#include "shell/MyRippleVIew.h"
#include <QPainter>
#include "shell/Points.h"
#include "shell/UiTimer.h"

MyRippleVIew::MyRippleVIew(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("MyRippleVIew")); }

MyRippleVIew::~MyRippleVIew() = default;

void MyRippleVIew::myStart() {
    m_active = true;
    m_timer = std::make_unique<UiTimer>(kTickMs, true, [this] { refreshAnimationTime(); });
}

void MyRippleVIew::myStope() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    m_active = false;
}

void MyRippleVIew::refreshAnimationTime() {
    // Time runs 0, 10 and so on up to 60, then back to 0: 50 still steps on, 60 does not.
    const int32_t t = m_time <= 50 ? m_time + 10 : 0;
    dispalyAtTime(t);
}

void MyRippleVIew::dispalyAtTime(int32_t time) {
    if (!m_active) return;
    m_time = time;
    ++m_redraws;
    update();
}

// A larger i gives a smaller circle, so painting from 0 up lays each over the one before. With W
// at 320, circle 7 is 36 - 50 = -14 at time 0 and first shows at time 20, as 36 - 30 = 6.
double MyRippleVIew::circleRadius(int i, int32_t t, double W) { return (8 - i) / 8.0 * 0.9 * W - (50 - t); }

QColor MyRippleVIew::circleColor(int i) {
    static const int kRgb[8][3] = {{162, 214, 241}, {105, 190, 234}, {92, 184, 232}, {78, 177, 230},
                                   {65, 171, 228},  {55, 166, 226},  {27, 152, 216}, {27, 151, 218}};
    if (i < 0 || i > 7) return QColor();
    return QColor(kRgb[i][0], kRgb[i][1], kRgb[i][2]);
}

void MyRippleVIew::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double W = Points::screenWidth();
    const QPointF c(Points::pt(W / 2), height() / 2.0);
    for (int i = 0; i < 8; i++) {
        const double r = circleRadius(i, m_time, W);
        // A circle whose radius is not positive is not drawn.
        if (r <= 0) continue;
        p.setBrush(circleColor(i));
        p.drawEllipse(c, r * Points::scale(), r * Points::scale());
    }
}
