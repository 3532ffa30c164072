/*
 * Turns the mouse and touch events of one widget into tap, double tap, pan and pinch callbacks.
 * The event filter feeds both kinds of input into the same press, move and release steps, while
 * two fingers go to pinch. Movement beyond a small slop makes a press a pan; otherwise its release
 * is a tap, which waits for a possible second one if double taps are wanted. Positions are kept in
 * pixels and divided by the scale when reported.
 */
#include "shell/GestureRecognizer.h"
#include <QMouseEvent>
#include <QTouchEvent>
#include <cmath>
#include "shell/Points.h"
#include "shell/UiTimer.h"

GestureRecognizer::GestureRecognizer(QWidget* target) : QObject(target), m_target(target) {
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    target->installEventFilter(this);
}

GestureRecognizer::~GestureRecognizer() { cancelPendingTap(); }

void GestureRecognizer::cancelPendingTap() {
    if (m_pendingTap) TimerHost()->cancel(m_pendingTap);
    m_pendingTap = 0;
}

bool GestureRecognizer::eventFilter(QObject* obj, QEvent* e) {
    if (obj != m_target) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double tap
    {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) press(me->position(), me->globalPosition());
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        move(me->position(), me->globalPosition());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) release(me->position(), me->globalPosition());
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* t = static_cast<QTouchEvent*>(e);
        const auto& pts = t->points();
        if (pts.size() >= 2) {
            // The first event with two points begins the pinch whatever its type, since a second
            // finger often lands during a TouchUpdate.
            State s = !m_pinching ? Began : (e->type() == QEvent::TouchEnd ? Ended : Changed);
            pinch(s, pts[0].position(), pts[1].position());
        } else if (m_pinching) {
            // Passing the same point twice gives a distance of 0, which pinch reports as scale 1.0
            // at the end.
            pinch(Ended, m_last, m_last);
        } else if (pts.size() == 1) {
            QPointF p = pts[0].position(), g = pts[0].globalPosition();
            if (e->type() == QEvent::TouchBegin) press(p, g);
            else if (e->type() == QEvent::TouchEnd) release(p, g);
            else move(p, g);
        }
        e->accept();
        // Touches are consumed here: if left unaccepted, Qt would turn them into mouse events and
        // the same finger would arrive by another way.
        return true;
    }
    default:
        return false;
    }
}

QPointF GestureRecognizer::startPosition() const { return m_start / Points::scale(); }

void GestureRecognizer::press(QPointF p, QPointF g) {
    m_down = true;
    m_panning = false;
    m_start = m_last = p;
    m_startGlobal = m_lastGlobal = g;
    m_lastMs = TimerHost()->nowMs();
    m_velocity = {};
}

void GestureRecognizer::move(QPointF p, QPointF g) {
    if (!m_down || m_pinching) return;
    int64_t now = TimerHost()->nowMs();
    // Speed in points per second from the last two samples: 10 px in 20 ms at scale 2 gives 10 *
    // 50 / 2 = 250. Events within the same millisecond keep the former speed, which avoids
    // dividing by zero.
    if (now > m_lastMs) m_velocity = (g - m_lastGlobal) * (1000.0 / (double)(now - m_lastMs)) / Points::scale();
    m_last = p;
    m_lastGlobal = g;
    m_lastMs = now;
    // Global coordinates keep the distance right even when the target itself moves along with the
    // pan.
    QPointF d = g - m_startGlobal;
    if (!m_panning && std::hypot(d.x(), d.y()) > kSlopPx) {
        m_panning = true;
        cancelPendingTap();
        if (onPan) onPan(Began, d / Points::scale(), m_velocity);
    } else if (m_panning && onPan) {
        onPan(Changed, d / Points::scale(), m_velocity);
    }
}

void GestureRecognizer::release(QPointF p, QPointF g) {
    if (!m_down) return;
    // The last position goes through move while m_down is still set, so a release that first
    // crosses the slop reports Began before Ended.
    move(p, g);
    m_down = false;
    if (m_panning) {
        m_panning = false;
        if (onPan) onPan(Ended, (g - m_startGlobal) / Points::scale(), m_velocity);
        return;
    }
    QPointF pos = p / Points::scale();
    // With no double tap handler there is nothing to wait for, so the tap is reported without the
    // delay.
    if (!onDoubleTap) {
        if (onTap) onTap(pos);
        return;
    }
    if (m_pendingTap) { // second tap in time: a double tap, the single one is dropped
        cancelPendingTap();
        onDoubleTap(pos);
        return;
    }
    m_pendingPos = pos;
    QPointer<GestureRecognizer> self(this);
    m_pendingTap = TimerHost()->start(kDoubleTapMs, [self] {
        if (!self) return;
        // Cleared before the callback, so the next tap starts a new wait and isn't taken for a
        // second one.
        self->m_pendingTap = 0;
        if (self->onTap) self->onTap(self->m_pendingPos);
    });
}

void GestureRecognizer::pinch(State s, QPointF a, QPointF b) {
    double dist = std::hypot(a.x() - b.x(), a.y() - b.y());
    QPointF center = (a + b) / 2.0 / Points::scale();
    if (s == Began) {
        m_pinching = true;
        m_down = false;
        m_panning = false;
        cancelPendingTap();
        // Two fingers on one spot would give 0, and the scale is a division by this value.
        m_pinchStartDist = dist > 0 ? dist : 1;
    }
    double scale = dist / m_pinchStartDist;
    if (s == Ended) m_pinching = false;
    if (onPinch) onPinch(s, s == Ended && dist == 0 ? 1.0 : scale, center);
}
