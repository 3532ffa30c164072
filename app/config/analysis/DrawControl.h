#pragma once
#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <vector>
#include "analysis/DefaultPoint.h"

// The model of an analysis rule figure: its points, undo snapshots and scene, and what a tap
// or a drag does to it (add a point, close the figure, move a point or the whole figure).
class DrawControl {
public:
    using Points = std::vector<QPointF>;

    // Rule kind: 0 tripwire line, 1 perimeter area, 2 abandoned-object region, 3 stolen-object region.
    int drawType = 0;
    Points pointArray;
    std::vector<Points> shedArray; // newest last
    DefaultPoint dPoint;
    int changeIndex = 0;
    int direction = 0;
    // Width of the drawing square the default figures are placed in.
    double squareWidth = 0;

    // Loads the scene's default figure as the current points.
    const Points& getDefaultPointArray(int sceneType);
    // A figure read from the device. It becomes the first undo snapshot, so undoing the first
    // change restores it; undo before any change leaves it.
    void loadPointArray(const Points& points);

    void addPointCorrect(QPointF p);
    bool checkLastPoint(QPointF p);
    bool checkPointInYetPoint(QPointF p);
    int checkPointInAreaOrLine(QPointF p);
    int checkPointInArea(QPointF p) const;
    static bool checkpoint(QPointF a, QPointF b);
    int getDistance(QPointF p) const;

    void changePoint(QPointF p);
    void changeAllPoint(QSizeF offset);

    // true when the figure is not acceptable (its edges cross or touch).
    bool checkGraphValidated() const;
    void getDirection();
    void checkLineDirection();

    void setStepMemory();
    void getBeforeStep();
    void removeAllMemory();

    static QColor getBackgroundColor() { return Qt::transparent; }
    static QColor getAreaColor() { return QColor::fromRgbF(0.314f, 0.486f, 0.859f, 0.3f); }
    static QColor getBeginPointColor() { return QColor::fromRgbF(244 / 255.0f, 129 / 255.0f, 4 / 255.0f, 0.5f); }
    static QColor getPointColor() { return QColor::fromRgbF(255 / 255.0f, 209 / 255.0f, 89 / 255.0f, 0.5f); }

private:
    bool m_loadedBase = false; // the oldest snapshot is a figure read from the device
};
