/*
 * Turns pinches and drags into real geometry changes of a display view. A pinch records the view's
 * zoom when it begins, resizes the view while it changes, and on the lift either fits the view to
 * the window again or pulls it back over the window. The zoom factor lives in the view's "zoom"
 * property, so it must be written together with the size. While m_zoomed is set, paging is off and
 * drags move the picture; otherwise pan hands them to PtzSteering.
 */
#include "WindowZoom.h"
#include <QPointer>
#include <algorithm>
#include "DisplayView.h"
#include "PtzSteering.h"
#include "shell/MyScrollView.h"

namespace {

constexpr double kZoomedAbove = 1.2;
constexpr double kMaxZoom = 50;
const char* const kRoleZoomDrag = "zoomDrag";

} // namespace

WindowZoom::WindowZoom(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

void WindowZoom::pan(DisplayView* v, GestureRecognizer::State s, QPointF t) {
    if (!v) return;
    if (m_zoomed) {
        // The zoom drag recogniser moves a zoomed picture; the two never act together.
        if (m_drag) return;
        // The translation counts from the start of the drag, so the starting centre is kept and
        // the whole travel is added to it each time.
        if (s == GestureRecognizer::Began) {
            const QPointF c = QRectF(v->geometry()).center();
            m_firstX = c.x();
            m_firstY = c.y();
        }
        const QPointF c(m_firstX + t.x(), m_firstY + t.y());
        QRectF moved(QPointF(), QSizeF(v->size()));
        moved.moveCenter(c);
        // Pages lie side by side, each one screen wide, and the view's tag picks the page: with a
        // 400 wide screen, tag 1 gives a left edge of 400.
        const double L = m_host.screenWidth() * v->property("tag").toInt();
        const int svH = m_host.scroller() ? m_host.scroller()->height() : m_host.playAreaHeight();
        // A step that would uncover any edge of the window is dropped whole, not clamped. With L
        // 400 and a screen of 400, a picture 800 wide may have its left edge anywhere from 0 to
        // 400.
        if (moved.left() <= L && moved.right() >= L + m_host.screenWidth() && moved.top() <= 0 && moved.bottom() >= svH)
            v->move(moved.topLeft().toPoint());
        return;
    }
    if (!m_host.oneChannel()) return;
    m_host.ptz->drag(s, t);
}

double WindowZoom::zoomOf(const QWidget* v) {
    const QVariant z = v ? v->property("zoom") : QVariant();
    // A missing or non-positive property counts as 1, so setZoom never divides by zero.
    return z.isValid() && z.toDouble() > 0 ? z.toDouble() : 1.0;
}

void WindowZoom::setZoom(DisplayView* v, double scale) {
    if (!v) return;
    // The picture grows about its centre; its unzoomed size is kept while it is zoomed.
    const double old = zoomOf(v);
    const QPointF c = QRectF(v->geometry()).center();
    // Dividing by the old zoom recovers the unzoomed size: a view of 800 x 600 at zoom 2 has a
    // base of 400 x 300, and scale 3 then makes it 1200 x 900.
    const QSizeF base = QSizeF(v->size()) / old;
    const QSizeF size = base * scale;
    QRectF r(QPointF(), size);
    r.moveCenter(c);
    v->setProperty("zoom", scale);
    v->setGeometry(r.toRect());
}

void WindowZoom::centreOnPage(DisplayView* v) {
    const int W = m_host.screenWidth();
    const QRect sv = m_host.scroller() ? m_host.scroller()->geometry() : QRect(0, 0, W, m_host.playAreaHeight());
    QRect r(QPoint(), v->size());
    // Taking off sv.top() leaves half the scroller's height, so where the scroller itself stands
    // does not shift the picture.
    r.moveCenter(QPoint(sv.center().x() + W * m_host.selected(), sv.center().y() - sv.top()));
    v->move(r.topLeft());
}

void WindowZoom::fitPortrait(DisplayView* v) {
    if (!v) return;
    v->setProperty("zoom", 1.0);
    v->resize(m_host.screenWidth(), m_host.playAreaHeight());
    centreOnPage(v);
}

void WindowZoom::fitLandscape(DisplayView* v) {
    if (!v) return;
    const int W = m_host.screenWidth(), H = m_host.screenHeight();
    v->setProperty("zoom", 1.0);
    // The sides are swapped in landscape: screenHeight gives the width and screenWidth the height.
    // placeLandscape swaps them in the same way.
    v->setGeometry(0, 0, H, W);
}

namespace {
// Moves a picture larger than its window so that no edge of the window shows a gap.
QPoint Placed(QRect f, int L, int width, int height) {
    // For a window 400 wide at L 400 and a picture 800 wide, x 450 becomes 400 and x -100 becomes
    // 0. The picture must be at least as large as the window; pinch checks that before placing.
    int x = f.x(), y = f.y();
    if (x > L) x = L;
    else if (x <= L + width - f.width()) x = L + width - f.width();
    if (y > 0) y = 0;
    else if (y + f.height() < height) y = height - f.height();
    return {x, y};
}
} // namespace

void WindowZoom::placePortrait(DisplayView* v) {
    if (!v) return;
    v->move(Placed(v->geometry(), m_host.screenWidth() * m_host.selected(), m_host.screenWidth(), m_host.playAreaHeight()));
}

void WindowZoom::placeLandscape(DisplayView* v) {
    if (!v) return;
    v->move(Placed(v->geometry(), 0, m_host.screenHeight(), m_host.screenWidth()));
}

void WindowZoom::pinch(DisplayView* v, GestureRecognizer::State s, double scale) {
    if (!v || !m_host.oneWindowSplit()) return;
    DisplayView* sel = m_host.view(m_host.selected());
    if (scale > kZoomedAbove) {
        m_zoomed = true;
        if (m_host.scroller()) m_host.scroller()->setScrollEnabled(false);
        // Pinch events arrive in a stream, so m_firstTime lets only the first one above the
        // threshold make a recogniser.
        if (m_firstTime && sel) {
            m_drag = new GestureRecognizer(sel);
            m_drag->setProperty("role", QLatin1String(kRoleZoomDrag));
            // The guarded pointer turns the callback into a no-op once the view has been
            // destroyed.
            QPointer<DisplayView> view(sel);
            m_drag->onPan = [this, view](GestureRecognizer::State st, QPointF t, QPointF) {
                if (view) moveImage(view, st, t);
            };
            m_firstTime = false;
        }
    } else {
        m_zoomed = false;
        m_firstTime = true;
        if (m_host.scroller()) m_host.scroller()->setScrollEnabled(true);
        // With m_drag null and m_firstTime set again, the next zoom makes a fresh recogniser on
        // the window selected by then.
        delete m_drag;
        m_drag = nullptr;
    }
    switch (s) {
    case GestureRecognizer::Began:
        m_pinchStartScale = zoomOf(v);
        break;
    case GestureRecognizer::Changed:
        // Past the limit only events with a scale of 1 or less get through, so the picture can
        // still be shrunk.
        if (zoomOf(v) > kMaxZoom && scale > 1) break;
        // The gesture's scale is relative to its start: a pinch begun at zoom 2 with scale 1.5
        // gives 3.
        setZoom(v, m_pinchStartScale * scale);
        break;
    case GestureRecognizer::Ended: {
        const QRect f = v->geometry();
        if (!m_host.fullScreen()) {
            // One side shorter than the window is enough to fit the picture again, since placing
            // could not cover the gap.
            if (f.width() < m_host.screenWidth() || f.height() < m_host.playAreaHeight()) fitPortrait(v);
            else placePortrait(v);
        } else {
            if (f.width() < m_host.screenHeight() || f.height() < m_host.screenWidth()) fitLandscape(v);
            else placeLandscape(v);
        }
        break;
    }
    }
}

void WindowZoom::moveImage(DisplayView* v, GestureRecognizer::State s, QPointF t) {
    if (!v) return;
    if (!m_zoomed) {
        // Not zoomed: the drag steers the head, whatever the channel count.
        m_host.ptz->drag(s, t);
        return;
    }
    switch (s) {
    case GestureRecognizer::Began:
        m_startPoint = t;
        m_dragCentre = QRectF(v->geometry()).center();
        break;
    case GestureRecognizer::Changed: {
        // The widget is really larger (no transform), so the finger's travel is the move.
        QRectF r(QPointF(), QSizeF(v->size()));
        r.moveCenter(m_dragCentre + (t - m_startPoint));
        v->move(r.topLeft().toPoint());
        break;
    }
    case GestureRecognizer::Ended:
        // While the finger moves, the picture may leave a gap; it is pulled back over the window
        // only on the lift.
        if (m_host.fullScreen()) placeLandscape(v);
        else placePortrait(v);
        break;
    }
}
