/*
 * Shows a horizontal time track with one handle in each half, and turns drags of those handles
 * into fractions of the track width for a delegate. Positions are held in points and converted to
 * and from pixels through Points. A press first brings up an indicator under a handle, and only a
 * later press on that indicator takes hold of the handle. Moves then shift handle and indicator
 * together, and the release starts a timer that hides the indicator.
 */
#include "playback/ChoiseTimeView.h"
#include <QMouseEvent>
#include <QResizeEvent>
#include <cmath>
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/UiTimer.h"

namespace {

QWidget* Bar(QWidget* parent, const char* name, const QColor& c) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground, true);
    // QColor::name() writes #rrggbb, so 9, 40, 222 becomes #0928de and any alpha is dropped.
    w->setStyleSheet(QStringLiteral("background: %1;").arg(c.name()));
    return w;
}

QLabel* TimeLabel(QWidget* parent, const char* name, int size, const QColor& c) {
    auto* l = new QLabel(QStringLiteral("00:00:00"), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setPixelSize(Points::pt(size));
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    l->adjustSize();
    return l;
}

const QColor kHandle(9, 40, 222);

} // namespace

ChoiseTimeView::ChoiseTimeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChoiseTimeView"));
    // A QWidget subclass does not paint its style sheet background by itself without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ChoiseTimeView { background: white; }"));
    m_bottom = Bar(this, "bottomView", QColor(164, 164, 164));
    m_progress = Bar(this, "progressView", kHandle);
    m_left = Bar(this, "leftScrollView", kHandle);
    m_left->setProperty("tag", 32);
    m_right = Bar(this, "rightScrollView", kHandle);
    m_right->setProperty("tag", 64);
    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("triangle"));
    m_mark->setScaledContents(true);
    Images::setOn(m_mark, QStringLiteral("TriangleIdentification.png"));
    // The bar's blue, which reads on white (the lighter blue gave 3.8:1).
    m_center = TimeLabel(this, "centerLabel", 14, QColor(10, 111, 194));
    m_first = TimeLabel(this, "firstLabel", 12, QColor(55, 55, 55));
    m_second = TimeLabel(this, "secondLabel", 12, QColor(55, 55, 55));
    m_fig = new QLabel(this);
    m_fig->setObjectName(QStringLiteral("figView"));
    m_fig->setScaledContents(true);
    Images::setOn(m_fig, QStringLiteral("InstructionIdentification.png"));
    m_fig->hide();
    // The children let the mouse through, so every press arrives here in this view's coordinates
    // and touchBegan does the hit testing.
    for (QWidget* w : {m_bottom, m_progress, (QWidget*)m_mark, (QWidget*)m_center, (QWidget*)m_first,
                       (QWidget*)m_second, (QWidget*)m_fig, m_left, m_right})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(Points::pt(280), Points::pt(160));
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // done by hand.
    place();
}

ChoiseTimeView::~ChoiseTimeView() {
    if (m_hideId) TimerHost()->cancel(m_hideId);
}

double ChoiseTimeView::W() const { return Points::fromPx(width()); }
double ChoiseTimeView::H() const { return Points::fromPx(height()); }
double ChoiseTimeView::trackCenterX() const { return W() / 2; }
// Leaves 10 points free at each end: a width of 280 gives a track of 260, from 10 to 270.
double ChoiseTimeView::trackWidth() const { return W() - 20; }

void ChoiseTimeView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Makes place() put the handles back at their defaults, so a resize discards dragged
    // positions.
    m_placed = false;
    place();
}

void ChoiseTimeView::place() {
    const double cx = trackCenterX(), tw = trackWidth(), cy = H() / 2;
    m_bottom->setGeometry(Points::rect(cx - tw / 2, cy - 1.5, tw, 3));
    if (!m_placed) {
        // The defaults are the middles of the two halves: at width 280 the centre is 140 and the
        // handles stand at 70 and 210.
        m_leftX = cx / 2;
        m_rightX = cx * 1.5;
        m_figX = m_leftX;
        m_placed = true;
    }
    m_mark->setGeometry(Points::rect(cx - 5, cy - 1.5 - 4 - 5, 10, 10));
    placeHandles();
    sizeLabels();
}

void ChoiseTimeView::placeHandles() {
    const double cy = H() / 2;
    m_left->setGeometry(Points::rect(m_leftX - 2, cy - 10, 4, 20));
    m_right->setGeometry(Points::rect(m_rightX - 2, cy - 10, 4, 20));
    // Runs from the left edge of the left handle to that of the right one; the max keeps the width
    // from going negative.
    m_progress->setGeometry(Points::rect(m_leftX - 2, cy - 1.5, std::max(0.0, m_rightX - m_leftX), 3));
    const double fw = 15 * 1.5, fh = 15 * 1.5;
    m_fig->setGeometry(Points::rect(m_figX - fw / 2, cy + 10, fw, fh));
}

void ChoiseTimeView::sizeLabels() {
    const double cx = trackCenterX(), tw = trackWidth(), cy = H() / 2;
    // The sizes must be fitted to the current text before they are read below.
    for (QLabel* l : {m_center, m_first, m_second}) l->adjustSize();
    const double cw = Points::fromPx(m_center->width()), ch = Points::fromPx(m_center->height());
    m_center->setGeometry(Points::rect(cx - cw / 2, H() / 5 - ch / 2, cw, ch));
    const double th = Points::fromPx(m_first->height());
    const double fw = Points::fromPx(m_first->width());
    m_first->setGeometry(Points::rect(cx - tw / 2, cy - 10 - th, fw, th));
    // The end's label ends where the track ends, however long its text (a moment of the next day
    // carries its date).
    const double sw = Points::fromPx(m_second->width());
    m_second->setGeometry(Points::rect(cx + tw / 2 - sw, cy - 10 - th, sw, th));
}

// Tests the centre label first, then the indicator, then the half pressed. Only the indicator
// branch sets m_cur, so after any other press touchMoved and touchEnded do nothing.
void ChoiseTimeView::touchBegan(QPointF p) {
    m_cur = nullptr;
    const QRectF centre(Points::fromPx(m_center->x()), Points::fromPx(m_center->y()), Points::fromPx(m_center->width()),
                        Points::fromPx(m_center->height()));
    const double half = W() / 2;
    auto strictly = [](const QRectF& r, QPointF q) {
        return q.x() > r.left() && q.x() < r.right() && q.y() > r.top() && q.y() < r.bottom();
    };
    if (strictly(centre, p)) {
        if (m_delegate) m_delegate->showDataPickerView();
        return;
    }
    const QRectF fig(Points::fromPx(m_fig->x()), Points::fromPx(m_fig->y()), Points::fromPx(m_fig->width()),
                     Points::fromPx(m_fig->height()));
    if (!m_fig->isHidden() && strictly(fig, p)) {
        m_cur = p.x() < half ? m_left : m_right;
        // A hide still pending from the last release would otherwise remove the indicator in the
        // middle of the new drag.
        if (m_hideId) TimerHost()->cancel(m_hideId);
        m_hideId = 0;
        return;
    }
    const bool leftHalf = p.x() < half;
    const bool figLeft = m_figX < half;
    // A press in the half where the indicator already shows leaves it in place.
    if (m_fig->isHidden() || figLeft != leftHalf) {
        m_figX = leftHalf ? m_leftX : m_rightX;
        m_fig->show();
        m_fig->raise();
        placeHandles();
    }
}

void ChoiseTimeView::touchMoved(QPointF p) {
    if (!m_cur) return;
    const double half = W() / 2, left = trackCenterX() - trackWidth() / 2, right = trackCenterX() + trackWidth() / 2;
    const double x = p.x();
    if (m_cur == m_left) {
        // Positions outside the half are ignored, not clamped, so the handle stays at its last
        // accepted point and the two can never cross. At width 280 the left one accepts 10 to 140,
        // both ends excluded.
        if (!(half > x && x > left)) return;
        m_figX = x;
        m_leftX = x;
        placeHandles();
        // Positive, between 0 and 0.5: a handle at 70 gives (140 - 70) / 260, about 0.27.
        if (m_delegate) m_delegate->moveLeftScrollView((trackCenterX() - m_figX) / trackWidth());
    } else {
        if (!(half < x && x < right)) return;
        m_figX = x;
        m_rightX = x;
        placeHandles();
        // Negative or zero, with the distance cut to whole points first: 210.7 is 70.7 from the
        // centre, counts as 70 and gives about -0.27.
        if (m_delegate) m_delegate->moveRightScrollView(-std::trunc(std::fabs(trackCenterX() - m_figX)) / trackWidth());
    }
    update();
}

void ChoiseTimeView::touchEnded(QPointF) {
    if (!m_cur) return;
    if (m_hideId) TimerHost()->cancel(m_hideId);
    // The callback may run after the view is destroyed; the QPointer is then null.
    QPointer<ChoiseTimeView> self(this);
    m_hideId = TimerHost()->start(kHideIndicatorMs, [self] {
        if (!self) return;
        // Clears the id of the timer that has just fired, so no later call cancels it.
        self->m_hideId = 0;
        self->m_fig->hide();
    });
}

void ChoiseTimeView::mousePressEvent(QMouseEvent* e) {
    touchBegan(QPointF(Points::fromPx(e->position().x()), Points::fromPx(e->position().y())));
}
void ChoiseTimeView::mouseMoveEvent(QMouseEvent* e) {
    touchMoved(QPointF(Points::fromPx(e->position().x()), Points::fromPx(e->position().y())));
}
void ChoiseTimeView::mouseReleaseEvent(QMouseEvent* e) {
    touchEnded(QPointF(Points::fromPx(e->position().x()), Points::fromPx(e->position().y())));
}
