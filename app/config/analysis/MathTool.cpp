/*
 * Stateless geometry on plain points: a direction code, a point-to-segment distance, and a
 * crossing test built on which side of a line each end lies.
 */
#include "analysis/MathTool.h"
#include <algorithm>
#include <cmath>

int MathTool::getdirectionBegin(QPointF begin, QPointF end) {
    // The cut comes before the comparison, so x values 10.9 and 10.2 both count as 10 and the
    // vertical rule decides.
    int bx = (int)begin.x(), by = (int)begin.y(), ex = (int)end.x(), ey = (int)end.y();
    if (ex > bx) return 101;
    if (ex < bx) return 102;
    return ey <= by ? 101 : 102;
}

int MathTool::CalDis(float x1, float y1, float x2, float y2, float x, float y) {
    double dx = (double)x2 - x1, dy = (double)y2 - y1;
    double len2 = dx * dx + dy * dy;
    // Projects the point onto the segment; a zero length takes the start point. For (0,0)-(10,0)
    // and (13,4), t = 1.3 is held to 1 and the result is 5.
    double t = len2 == 0 ? 0 : (dx * ((double)x - x1) + dy * ((double)y - y1)) / len2;
    t = std::max(0.0, std::min(1.0, t));
    double px = x1 + t * dx, py = y1 + t * dy;
    return (int)std::hypot((double)x - px, (double)y - py);
}

namespace {
bool InBox(QPointF p, QPointF a, QPointF b) {
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
           p.y() <= std::max(a.y(), b.y());
}
} // namespace

bool MathTool::judge(QPointF p1, QPointF p2, QPointF p3, QPointF p4) {
    auto side34 = [&](QPointF p) {
        return (p3.x() - p.x()) * (p3.y() - p4.y()) - (p3.y() - p.y()) * (p3.x() - p4.x());
    };
    auto side12 = [&](QPointF p) {
        return (p1.y() - p2.y()) * (p1.x() - p.x()) - (p1.x() - p2.x()) * (p1.y() - p.y());
    };
    double d1 = side34(p1), d2 = side34(p2), d3 = side12(p3), d4 = side12(p4);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // A side value of zero puts the point in line with the other segment, so the box test is
    // enough to tell whether it touches.
    if (d1 == 0 && InBox(p1, p3, p4)) return true;
    if (d2 == 0 && InBox(p2, p3, p4)) return true;
    if (d3 == 0 && InBox(p3, p1, p2)) return true;
    if (d4 == 0 && InBox(p4, p1, p2)) return true;
    return false;
}
