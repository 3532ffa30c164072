#pragma once
#include <QPointF>

// Plane geometry of the rule figures (points of the drawing square, y downwards).
class MathTool {
public:
    // 101 when the segment runs rightwards (or straight up, or not at all), 102 otherwise;
    // both points are first cut to whole numbers.
    static int getdirectionBegin(QPointF begin, QPointF end);
    // Distance from (x, y) to the segment (x1, y1)-(x2, y2), cut to a whole number.
    static int CalDis(float x1, float y1, float x2, float y2, float x, float y);
    // Whether segments p1p2 and p3p4 cross or touch.
    static bool judge(QPointF p1, QPointF p2, QPointF p3, QPointF p4);
};
