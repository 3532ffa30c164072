/*
 * Looks up a fixed list of offsets by scene number and shifts it to the middle of the square. The
 * offsets do not scale with the width.
 */
#include "analysis/DefaultPoint.h"

std::vector<QPointF> DefaultPoint::getPointArray(int sceneType, double w) {
    type = sceneType;
    std::vector<QPointF> offs; // from the centre
    switch (sceneType) {
    // The three line scenes share one diagonal: in a square 300 wide it runs from (70, 230) to
    // (230, 70).
    case 101: case 102: case 103: offs = {{-80, 80}, {80, -80}}; break;
    case 201: offs = {{0, -50}, {-60, 60}, {60, 60}}; break;
    case 202: offs = {{-50, -30}, {50, -30}, {50, 30}, {-50, 30}}; break;
    case 203: offs = {{-60, -15}, {0, -60}, {60, -15}, {45, 45}, {-45, 45}}; break;
    case 204: offs = {{-60, -60}, {-30, -60}, {-30, 30}, {60, 30}, {60, 60}, {-60, 60}}; break;
    case 205: offs = {{-50, -50}, {50, -50}, {50, -20}, {0, -20}, {0, 20}, {50, 20}, {50, 50}, {-50, 50}}; break;
    case 206: case 304: case 404: offs = {{-80, -50}, {80, -50}, {80, 50}, {-80, 50}}; break;
    case 301: offs = {{-50, -50}, {50, -50}, {80, 50}, {-80, 50}}; break;
    case 302: offs = {{-30, -60}, {30, -60}, {100, 60}, {-30, 60}}; break;
    case 303: offs = {{-30, -80}, {30, -80}, {60, 80}, {-60, 80}}; break;
    case 401: offs = {{-20, -30}, {20, -30}, {60, 30}, {-60, 30}}; break;
    // Reaches 100 to each side, so a square narrower than 200 does not contain it.
    case 402: offs = {{-100, -80}, {100, -80}, {100, 80}, {-100, 80}}; break;
    case 403: offs = {{-80, -100}, {80, -100}, {80, -20}, {-80, -20}}; break;
    default: break;
    }
    std::vector<QPointF> out;
    const QPointF c(w / 2, w / 2);
    for (const QPointF& o : offs) out.push_back(c + o);
    return out;
}
