/*
 * Shows one rule figure on a square and lets the user draw, drag and undo it. Taps and pans are
 * divided by the zoom into drawing units and passed to m_control, which holds the points and the
 * step memory; painting applies the same zoom the other way. m_drawDnd marks a finished figure: it
 * decides whether the next tap starts afresh and whether the shape is drawn closed.
 */
#include "analysis/SuperView.h"
#include <QPainter>
#include <cmath>
#include "analysis/MathTool.h"
#include "shell/DrawContext.h"
#include "shell/Points.h"

namespace {
constexpr double kPointRadius = 5;
constexpr double kArrowHalf = 10;
// The scene types in which singleTap may add points; taps in others are ignored.
bool FreeDrawing(int scene) { return scene == 104 || scene == 206 || scene == 304 || scene == 404; }
} // namespace

SuperView::SuperView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SuperView"));
    setGeometry(Points::rect(frame.x(), frame.y(), frame.width(), frame.height()));
    setAttribute(Qt::WA_TranslucentBackground);
    m_control.squareWidth = frame.width();
    m_gestures = new GestureRecognizer(this);
    m_gestures->onTap = [this](QPointF p) { singleTap(p / m_zoom); };
    // A pan is recognised once the finger has moved a little: it begins where the finger
    // went down, so that what lies under it is grabbed and no distance is lost.
    m_gestures->onPan = [this](GestureRecognizer::State s, QPointF translation, QPointF) {
        // A pan starts with two calls: Began at the touch-down point to pick what is grabbed, then
        // Changed with the distance already covered.
        QPointF start = m_gestures->startPosition() / m_zoom;
        translation /= m_zoom;
        if (s == GestureRecognizer::Began) {
            swipeTap(GestureRecognizer::Began, start);
            s = GestureRecognizer::Changed;
        }
        swipeTap(s, start + translation);
    };
}

// Changes the shown size while the stored points keep their units. A square of 320 shown at 480
// gives a zoom of 1.5; a width or side that is not positive gives 1.
void SuperView::setShownSide(double side) {
    m_zoom = m_control.squareWidth > 0 && side > 0 ? side / m_control.squareWidth : 1;
    resize(Points::pt(side), Points::pt(side));
    update();
}

// Direction code of the arrow line across the middle of a-c. For (0,0)-(0,100) the offset is
// (10,0), so the line runs from (10,50) to (-10,50), leftwards, giving 102.
int SuperView::normalDirection(QPointF a, QPointF c) {
    const QPointF v = c - a;
    const double len = std::hypot(v.x(), v.y());
    if (len == 0) return 101;
    const QPointF m = (a + c) / 2;
    const QPointF off = QPointF(v.y(), -v.x()) * (kArrowHalf / len);
    return MathTool::getdirectionBegin(m + off, m - off);
}

void SuperView::setDrawType(int kind) {
    m_drawDnd = true;
    m_control.drawType = kind;
}

void SuperView::setSelectSceneType(int sceneType) {
    // Old steps go first, so the default figure becomes the first entry of the new scene's memory.
    m_control.removeAllMemory();
    m_control.getDefaultPointArray(sceneType);
    m_control.setStepMemory();
    update();
}

void SuperView::toTheBeforeStep() {
    m_control.getBeforeStep();
    update();
}

void SuperView::singleTap(QPointF location) {
    if (!FreeDrawing(m_control.dPoint.type)) return;
    // The first tap after a finished figure discards it and begins a new one.
    if (m_drawDnd) {
        m_control.pointArray.clear();
        m_drawDnd = false;
    }
    m_control.addPointCorrect(location);
    m_control.setStepMemory();
    m_drawDnd = m_control.checkLastPoint(location);
    // The delegate hears of the points once the figure is finished, not on each tap.
    if (m_drawDnd && m_delegate) m_delegate->SuperViewSelectPointArray(m_control.pointArray);
    update();
}

void SuperView::swipeTap(GestureRecognizer::State state, QPointF location) {
    switch (state) {
    case GestureRecognizer::Began:
        m_last = location;
        // A point under the finger wins over the figure around it. Mode 0 ignores the pan, 1 moves
        // the one point, and other values move the whole figure.
        m_mode = m_control.checkPointInYetPoint(location) ? 1 : m_control.checkPointInAreaOrLine(location);
        return;
    case GestureRecognizer::Changed:
    case GestureRecognizer::Ended:
        if (m_mode == 0) return;
        if (m_mode == 1) {
            m_control.changePoint(location);
        } else {
            QPointF d = location - m_last;
            m_control.changeAllPoint(QSizeF(d.x(), d.y()));
            // Each move is counted from the last position; without this update, earlier distance
            // would be added again.
            m_last = location;
        }
        if (state == GestureRecognizer::Ended) {
            // Recorded at the end, so a whole drag is one step.
            m_control.setStepMemory();
            m_mode = 0;
        }
        update();
        return;
    }
}

// Draws a head at e pointing away from b, sized by their distance. For b (0,0) and e (0,18) the
// corners are (3,18), (0,24) and (-3,18).
void SuperView::arrowDirection(DrawContext& ctx, QPointF b, QPointF e) {
    QPointF u = e - b;
    QPointF n(u.y() / 6, -u.x() / 6);
    ctx.beginPath();
    ctx.moveTo(e + n);
    ctx.lineTo(e + u / 3);
    ctx.lineTo(e - n);
    ctx.closePath();
    ctx.drawPath(DrawContext::Mode::FillStroke);
}

void SuperView::drawArrow(DrawContext& ctx) {
    const auto& pts = m_control.pointArray;
    // Needs at least one point, which draw() ensures. The first and last points alone set the
    // arrow; those between have no effect.
    QPointF a = pts.front(), c = pts.back();
    QPointF v = c - a;
    double len = std::hypot(v.x(), v.y());
    if (len == 0) return; // a line of one point has no direction to show
    QPointF m = (a + c) / 2;
    QPointF off = QPointF(v.y(), -v.x()) * (kArrowHalf / len);
    QPointF p1 = m + off, p2 = m - off;
    ctx.strokeLine(p1, p2);
    // Painting also refreshes the stored direction, except for a line of no length.
    m_control.direction = normalDirection(a, c);
    ctx.setFillColor(Qt::red);
    const int t = m_control.dPoint.type;
    if (t == 101 || t == 102) {
        // The head goes on the end that matches the scene type. With the line (0,0)-(0,100), whose
        // code is 102, type 102 puts it at (-10,50) and type 101 at (10,50); other types get both
        // heads.
        if (t == m_control.direction) arrowDirection(ctx, p1, p2);
        else arrowDirection(ctx, p2, p1);
    } else {
        arrowDirection(ctx, p1, p2);
        arrowDirection(ctx, p2, p1);
    }
}

void SuperView::draw(DrawContext& ctx) {
    const auto& pts = m_control.pointArray;
    if (pts.empty()) return;
    // Turns the widget's pixels back into drawing units, undoing the scale set in paintEvent.
    const double w = width() / Points::scale() / m_zoom, h = height() / Points::scale() / m_zoom;
    ctx.setFillColor(DrawControl::getBackgroundColor());
    ctx.fillRect(QRectF(0, 0, w, h));
    ctx.setStrokeColor(Qt::red);
    ctx.setLineWidth(1);
    ctx.setLineCap(Qt::SquareCap);
    for (size_t i = 0; i < pts.size(); ++i) {
        ctx.setFillColor(i == 0 ? DrawControl::getBeginPointColor() : DrawControl::getPointColor());
        ctx.beginPath();
        ctx.addEllipse(QRectF(pts[i].x() - kPointRadius, pts[i].y() - kPointRadius, 2 * kPointRadius,
                              2 * kPointRadius));
        ctx.drawPath(DrawContext::Mode::FillStroke);
    }
    ctx.beginPath();
    ctx.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) ctx.lineTo(pts[i]);
    // An unfinished figure stays an open line with no fill or arrow.
    if (!m_drawDnd) {
        ctx.drawPath(DrawContext::Mode::Stroke);
        return;
    }
    ctx.closePath();
    ctx.setFillColor(DrawControl::getAreaColor());
    ctx.drawPath(DrawContext::Mode::FillStroke);
    if (m_control.drawType == 0) drawArrow(ctx);
}

void SuperView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Lets draw() work in drawing units; a point radius of 5 shows as 7.5 points at zoom 1.5.
    p.scale(Points::scale() * m_zoom, Points::scale() * m_zoom);
    PainterDrawContext ctx(p);
    draw(ctx);
}
