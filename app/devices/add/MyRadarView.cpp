/*
 * Draws the radar and turns its sweep hand. startSeek() stores the animation's values under a key
 * and starts a repeating timer; each tick() reads them back, works out m_handAngle and asks the
 * hand to repaint, and the hand's paint event reads that angle from the view.
 */
#include "add/MyRadarView.h"
#include <QPainter>
#include <cmath>
#include "shell/UiTimer.h"

namespace {
// The sweep hand: a fading sector drawn at the view's current angle.
class SweepHand : public QWidget {
public:
    explicit SweepHand(MyRadarView* radar, QWidget* parent) : QWidget(parent), m_radar(radar) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        const double r = std::min(width(), height()) / 2.0;
        // Qt counts gradient angles counter-clockwise, so the negated angle makes the hand turn
        // clockwise. The colour fades out over the quarter turn behind its leading edge.
        const double deg = m_radar->handAngle() * 180.0 / M_PI;
        QConicalGradient g(c, -deg);
        g.setColorAt(0, QColor(60, 200, 120, 160));
        g.setColorAt(0.25, QColor(60, 200, 120, 0));
        g.setColorAt(1, QColor(60, 200, 120, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }

private:
    MyRadarView* m_radar;
};

QPixmap RadarBackground(int side) {
    // At least 1 by 1, because a painter cannot draw on a null pixmap.
    QPixmap pm(std::max(side, 1), std::max(side, 1));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);
    p.setBrush(QColor(20, 40, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, side / 2.0, side / 2.0);
    p.setPen(QPen(QColor(60, 200, 120, 140), 1));
    p.setBrush(Qt::NoBrush);
    // Four evenly spaced rings; a side of 200 gives radii 25, 50, 75 and 100.
    for (int i = 1; i <= 4; ++i) p.drawEllipse(c, side / 2.0 * i / 4, side / 2.0 * i / 4);
    p.drawLine(QPointF(0, c.y()), QPointF(side, c.y()));
    p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), side));
    return pm;
}
} // namespace

MyRadarView::MyRadarView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MyRadarView"));
    m_bg = new QLabel(this);
    m_bg->setObjectName(QStringLiteral("bgView"));
    m_bg->setProperty("imageName", QStringLiteral("radar_search_bg.png"));
    // Made after the background so that it is stacked above it.
    m_sign = new SweepHand(this, this);
    m_sign->setObjectName(QStringLiteral("scanSign"));
    m_sign->setProperty("imageName", QStringLiteral("radar_search_sign.png"));
    m_sign->hide();
}

// Defined here, where UiTimer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
MyRadarView::~MyRadarView() = default;

void MyRadarView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    const QRect sq((w - w) / 2, h / 2 - w / 2, w, w);
    m_bg->setGeometry(sq);
    m_bg->setPixmap(RadarBackground(w));
    m_sign->setGeometry(sq);
}

void MyRadarView::startSeek() {
    m_sign->show();
    Animation a;
    a.keyPath = QStringLiteral("transform.rotation.z");
    a.toValue = (float)(M_PI * 2);
    a.duration = 2.0;
    a.cumulative = true;
    a.repeatCount = 9999999;
    m_animations.insert(QStringLiteral("rotationAnimation"), a);
    // A second start begins the turn again from zero but keeps the running timer.
    m_elapsed = 0;
    if (!m_timer) m_timer = std::make_unique<UiTimer>(kFrameMs, true, [this] { tick(); });
}

void MyRadarView::tick() {
    auto it = m_animations.constFind(QStringLiteral("rotationAnimation"));
    if (it == m_animations.constEnd()) return;
    // Time is counted in ticks, not read from a clock. Ten ticks make 0.5 s, which is 0.25 of a 2
    // s turn, so the angle becomes a quarter of 2π.
    m_elapsed += kFrameMs / 1000.0;
    const double turns = m_elapsed / it->duration;
    if (turns >= it->repeatCount) return;
    m_handAngle = std::fmod(turns, 1.0) * it->toValue;
    // While the radar is hidden the angle still advances, but no repaint is asked for.
    if (isVisible()) m_sign->update();
}

void MyRadarView::stopSeek() { hide(); }
