/*
 * Paints a translucent overlay with three moving balls and a label, then removes itself. After
 * show(), one timer advances m_phase and requests a repaint, paintEvent turns the phase into
 * positions, and a second timer ends it all. The size of the covered widget is taken once, in the
 * constructor.
 */
#include "list/BallsInTriangleView.h"
#include <QPainter>
#include <cmath>
#include "shell/Points.h"
#include "shell/UiTimer.h"

BallsInTriangleView::BallsInTriangleView(QWidget* over, const QString& text) : QWidget(over) {
    setObjectName(QStringLiteral("ballsInTriangle"));
    setAttribute(Qt::WA_StyledBackground);
    // White at 0.2 with alpha 0.5: a light grey veil.
    setStyleSheet(QStringLiteral("#ballsInTriangle { background-color: rgba(51, 51, 51, 128); }"));
    if (over) setGeometry(over->rect());
    m_label = new QLabel(text, this);
    m_label->setObjectName(QStringLiteral("ballsLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: white"));
    m_label->setGeometry(0, height() / 2 + Points::pt(40), width(), Points::pt(24));
    hide();
}

BallsInTriangleView::~BallsInTriangleView() = default;

void BallsInTriangleView::show() {
    raise();
    QWidget::show();
    m_anim = std::make_unique<UiTimer>(100, true, [this] {
        m_phase = (m_phase + 1) % 30;
        update();
    });
    RunAfter(kLifetimeMs, this, [this] {
        // The animation stops first. deleteLater only queues the deletion, so the hide() after it
        // still runs on a live object.
        m_anim.reset();
        deleteLater();
        hide();
    });
}

void BallsInTriangleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = Points::pt(20);
    for (int i = 0; i < 3; ++i) {
        // Each ball runs the triangle's corners a third of a turn apart.
        double t = (m_phase / 30.0 + i / 3.0) * 2 * M_PI;
        // At phase 0 ball 0 is 20 points right of the centre; at phase 15, half a turn on, it is
        // 20 points left.
        QPointF pos = c + QPointF(r * std::cos(t), r * std::sin(t));
        p.setBrush(QColor::fromHsv(200 + 40 * i, 160, 255));
        p.setPen(Qt::NoPen);
        p.drawEllipse(pos, Points::pt(6), Points::pt(6));
    }
}
