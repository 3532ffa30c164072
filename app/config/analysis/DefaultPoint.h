#pragma once
#include <QPointF>
#include <vector>

// The default figure of each rule scene, around the centre of the drawing square.
class DefaultPoint {
public:
    int type = 0;
    // Sets type, then gives the scene's figure for a square of width w (no points for an
    // unknown scene).
    std::vector<QPointF> getPointArray(int sceneType, double w);
};
