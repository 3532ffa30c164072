/*
 * Draws a progress ring around an optional centred widget and turns a click on it into a callback.
 * Setters store progress and tint and ask for a repaint, and painting reads both back. With
 * touches off, mouse events go to the base class and no selection is reported.
 */
#include "playback/CircularProgressView.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

CircularProgressView::CircularProgressView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CircularProgressView::setProgress(double p) {
    p = std::clamp(p, 0.0, 1.0);
    // An unchanged value neither repaints nor notifies, so a callback that sets the same value
    // again ends here.
    if (p == m_progress) return;
    m_progress = p;
    update();
    if (m_onProgress) m_onProgress(this, p);
}

void CircularProgressView::setTintColor(const QColor& c) {
    m_tint = c;
    update();
}

void CircularProgressView::setCentralView(QWidget* v) {
    if (v == m_central) {
        // The same view with a new size (a percentage label's text changed): centred again.
        centre();
        return;
    }
    // The view owns its central widget: replacing it, or passing null, deletes the old one.
    if (m_central) delete m_central.data();
    m_central = v;
    if (v) {
        v->setParent(this);
        v->show();
        centre();
    }
}

void CircularProgressView::centre() {
    if (!m_central) return;
    const QSize s = m_central->size();
    m_central->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void CircularProgressView::resizeEvent(QResizeEvent*) { centre(); }

void CircularProgressView::tap() {
    if (m_touches && m_onSelect) m_onSelect(this);
}

void CircularProgressView::mousePressEvent(QMouseEvent* e) {
    if (!m_touches) return QWidget::mousePressEvent(e);
    e->accept();
}

void CircularProgressView::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_touches) return QWidget::mouseReleaseEvent(e);
    e->accept();
    if (rect().contains(e->position().toPoint())) tap();
}

void CircularProgressView::paintEvent(QPaintEvent*) {
    // The track's alpha is set to 60 whatever the tint's, so without this exit a clear tint would
    // still show a ring.
    if (m_tint.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = 3;
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    QColor track = m_tint;
    track.setAlpha(60);
    p.setPen(QPen(track, w));
    p.drawEllipse(r);
    p.setPen(QPen(m_tint, w, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise from three o'clock, so the arc starts at the
    // top and a negative span runs clockwise: 0.25 gives -1440, a quarter turn.
    p.drawArc(r, 90 * 16, -int(m_progress * 360 * 16));
}
