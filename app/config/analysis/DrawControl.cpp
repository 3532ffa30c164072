/*
 * Keeps the geometry and undo rules behind drawing an analysis figure: points are added,
 * hit-tested, moved and checked in the shared pointArray. Grabbing a corner takes two steps:
 * checkPointInYetPoint records it in changeIndex, then changePoint moves it. Undo relies on
 * setStepMemory storing the figure after a change, because getBeforeStep treats the newest
 * snapshot as the current state.
 */
#include "analysis/DrawControl.h"
#include <QPainterPath>
#include <cmath>
#include "analysis/MathTool.h"

namespace {
constexpr int kMaxAreaPoints = 8;
constexpr int kLineGrab = 17;
} // namespace

const DrawControl::Points& DrawControl::getDefaultPointArray(int sceneType) {
    pointArray = dPoint.getPointArray(sceneType, squareWidth);
    return pointArray;
}

void DrawControl::loadPointArray(const Points& points) {
    pointArray = points;
    shedArray.clear();
    shedArray.push_back(points);
    m_loadedBase = true;
}

// The reach is a square, not a circle: offsets of 19 on both axes still match, while 20 on either
// one does not.
bool DrawControl::checkpoint(QPointF a, QPointF b) {
    return std::fabs(a.x() - b.x()) < 20 && std::fabs(a.y() - b.y()) < 20;
}

void DrawControl::addPointCorrect(QPointF p) {
    for (const QPointF& q : pointArray)
        if (checkpoint(q, p)) return;
    pointArray.push_back(p);
}

// Returns true when the figure is complete. An area closes on a point near its first corner once
// it has 3 points (perimeter) or 4 (regions), or anywhere once it holds 8; a line is complete at
// two points.
bool DrawControl::checkLastPoint(QPointF p) {
    const int n = (int)pointArray.size();
    if (n < 2 || drawType > 3) return false;
    const bool nearFirst = checkpoint(pointArray.front(), p);
    if (drawType == 0) {
        if (nearFirst) {
            pointArray.pop_back();
            return false;
        }
        return n == 2;
    }
    if (nearFirst) return n >= (drawType == 1 ? 3 : 4);
    return n >= kMaxAreaPoints;
}

bool DrawControl::checkPointInYetPoint(QPointF p) {
    for (size_t i = 0; i < pointArray.size(); ++i) {
        if (checkpoint(pointArray[i], p)) {
            changeIndex = (int)i;
            return true;
        }
    }
    // With -1 a following changePoint does nothing, so a miss cannot move the corner grabbed
    // before.
    changeIndex = -1;
    return false;
}

int DrawControl::checkPointInAreaOrLine(QPointF p) {
    if (pointArray.size() < 2) return 0;
    if (pointArray.size() == 2 && drawType == 0) return getDistance(p) <= kLineGrab ? 2 : 0;
    return checkPointInArea(p);
}

int DrawControl::checkPointInArea(QPointF p) const {
    if (pointArray.empty()) return 0;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(pointArray.front());
    for (size_t i = 1; i < pointArray.size(); ++i) path.lineTo(pointArray[i]);
    path.closeSubpath();
    return path.contains(p) ? 2 : 0;
}

int DrawControl::getDistance(QPointF p) const {
    // Far beyond kLineGrab, so a figure that is not a line counts as a miss.
    if (pointArray.size() != 2) return 100000;
    const QPointF a = pointArray[0], b = pointArray[1];
    return MathTool::CalDis((float)a.x(), (float)a.y(), (float)b.x(), (float)b.y(), (float)p.x(), (float)p.y());
}

void DrawControl::changePoint(QPointF p) {
    if (changeIndex >= 0 && changeIndex < (int)pointArray.size()) pointArray[changeIndex] = p;
}

void DrawControl::changeAllPoint(QSizeF offset) {
    for (QPointF& q : pointArray) q += QPointF(offset.width(), offset.height());
}

bool DrawControl::checkGraphValidated() const {
    const Points& P = pointArray;
    const int n = (int)P.size();
    // k starts two past i because neighbouring edges share a corner and would count as touching.
    // With 4 points only edge 0-1 against 2-3 is tested here.
    for (int i = 0; i <= n - 3; ++i)
        for (int k = i + 2; k <= n - 2; ++k)
            if (MathTool::judge(P[i], P[i + 1], P[k], P[k + 1])) return true;
    // The closing edge counts too: a figure that crosses only through it is no area either.
    if (n >= 4)
        for (int i = 1; i <= n - 3; ++i)
            if (MathTool::judge(P[i], P[i + 1], P[n - 1], P[0])) return true;
    return false;
}

void DrawControl::getDirection() {
    if (pointArray.size() >= 2) dPoint.type = MathTool::getdirectionBegin(pointArray[0], pointArray[1]);
}

// Needs direction set beforehand from the points' present order. Type 103 means both ways, so the
// order is left alone.
void DrawControl::checkLineDirection() {
    if (dPoint.type == 103 || dPoint.type == direction) return;
    if (pointArray.size() == 2) std::swap(pointArray[0], pointArray[1]);
}

void DrawControl::setStepMemory() { shedArray.push_back(pointArray); }

void DrawControl::getBeforeStep() {
    if (shedArray.empty()) return;
    if (m_loadedBase && shedArray.size() == 1) return; // nothing changed since the load
    // With snapshots load, A, B the current figure is B: B is dropped and A comes back. Without a
    // loaded base, undoing the last snapshot empties the figure.
    shedArray.pop_back();
    pointArray = shedArray.empty() ? Points() : shedArray.back();
}

void DrawControl::removeAllMemory() {
    shedArray.clear();
    m_loadedBase = false;
}
