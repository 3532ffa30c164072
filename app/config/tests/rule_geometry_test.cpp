// The rule figure model and its plane geometry, table by table.
#include <gtest/gtest.h>
#include "analysis/DefaultPoint.h"
#include "analysis/DrawControl.h"
#include "analysis/MathTool.h"

namespace {

using Pts = std::vector<QPointF>;

DrawControl Control(int kind, Pts points = {}) {
    DrawControl c;
    c.drawType = kind;
    c.squareWidth = 320;
    c.pointArray = std::move(points);
    return c;
}

TEST(RuleGeometry, NearIsAStrictBox) {
    struct Case { QPointF tap; bool added; };
    const Case cases[] = {{{119, 119}, false}, {{120, 100}, true}, {{100, 120}, true}, {{81, 81}, false},
                          {{80, 100}, true},   {{100, 80}, true},  {{100, 100}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tap.x() * 1000 + c.tap.y());
        DrawControl d = Control(1, {{100, 100}});
        d.addPointCorrect(c.tap);
        EXPECT_EQ(d.pointArray.size(), c.added ? 2u : 1u);
    }
}

TEST(RuleGeometry, ClosingFigures) {
    struct Case {
        int kind;
        int points;     // placed far apart before the tap
        bool nearFirst; // the tap lands on the first point
        bool complete;
        size_t after;
    };
    const Case cases[] = {
        {1, 3, true, true, 3},   {1, 2, true, false, 2},  {2, 3, true, false, 3},  {2, 4, true, true, 4},
        {3, 4, true, true, 4},   {3, 3, true, false, 3},  {1, 6, false, false, 7}, {1, 7, false, true, 8},
        {2, 7, false, true, 8},  {0, 1, false, true, 2},  {0, 2, true, false, 1},  {4, 1, false, false, 2},
        {1, 0, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.points * 10 + c.nearFirst);
        DrawControl d = Control(c.kind);
        for (int i = 0; i < c.points; ++i) d.addPointCorrect(QPointF(30 + 30 * i, 30 + (i % 2) * 40));
        QPointF tap = c.nearFirst ? QPointF(35, 35) : QPointF(300, 300);
        d.addPointCorrect(tap);
        EXPECT_EQ(d.checkLastPoint(tap), c.complete);
        EXPECT_EQ(d.pointArray.size(), c.after);
    }
}

TEST(RuleGeometry, CrossingEdges) {
    struct Case { const char* name; Pts points; bool refused; };
    const Case cases[] = {
        {"bow-tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"crossing only through the closing edge", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, true},
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
        {"triangle", {{0, 0}, {10, 0}, {5, 10}}, false},
        {"vertex on a non-adjacent edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}}, true},
        {"concave", {{-50, -50}, {50, -50}, {50, -20}, {0, -20}, {0, 20}, {50, 20}, {50, 50}, {-50, 50}}, false},
        {"two points", {{0, 0}, {10, 10}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Control(1, c.points).checkGraphValidated(), c.refused);
    }
}

TEST(RuleGeometry, SegmentTest) {
    EXPECT_TRUE(MathTool::judge({0, 0}, {10, 10}, {10, 0}, {0, 10}));
    EXPECT_FALSE(MathTool::judge({0, 0}, {10, 0}, {0, 5}, {10, 5}));
    EXPECT_TRUE(MathTool::judge({0, 0}, {10, 0}, {10, 0}, {10, 10}));  // shared end
    EXPECT_FALSE(MathTool::judge({0, 0}, {10, 0}, {11, 0}, {20, 0})); // collinear apart
}

TEST(RuleGeometry, Directions) {
    struct Case { QPointF b, e; int dir; };
    const Case cases[] = {{{0, 10}, {0, 0}, 101}, {{5, 5}, {5, 5}, 101}, {{0, 0}, {0, 10}, 102},
                          {{0, 0}, {5, 0}, 101},  {{5, 0}, {0, 0}, 102}, {{0.9, 5}, {0.1, 0}, 101},
                          {{0.9, 0}, {0.1, 5}, 102}};
    for (const auto& c : cases) EXPECT_EQ(MathTool::getdirectionBegin(c.b, c.e), c.dir) << c.b.x() << "," << c.b.y();
}

TEST(RuleGeometry, LineDistance) {
    struct Case { float x1, y1, x2, y2, x, y; int d; };
    const Case cases[] = {{0, 0, 10, 0, 5, 3, 3},  {0, 0, 10, 0, -4, 3, 5}, {0, 0, 10, 0, 14, 3, 5},
                          {2, 2, 2, 2, 5, 6, 5},   {0, 0, 10, 10, 0, 10, 7}};
    for (const auto& c : cases) EXPECT_EQ(MathTool::CalDis(c.x1, c.y1, c.x2, c.y2, c.x, c.y), c.d);
    EXPECT_EQ(Control(0, {{0, 0}}).getDistance({0, 0}), 100000);
    EXPECT_EQ(Control(0, {{0, 0}, {10, 0}, {10, 10}}).getDistance({0, 0}), 100000);
    EXPECT_EQ(Control(0, {{0, 0}, {10, 0}}).getDistance({5, 4}), 4);
}

TEST(RuleGeometry, GrabbingPointsAndFigures) {
    DrawControl line = Control(0, {{100, 100}, {200, 100}});
    EXPECT_EQ(line.checkPointInAreaOrLine({150, 117}), 2);
    EXPECT_EQ(line.checkPointInAreaOrLine({150, 118}), 0);
    EXPECT_TRUE(line.checkPointInYetPoint({210, 110}));
    EXPECT_EQ(line.changeIndex, 1);
    EXPECT_FALSE(line.checkPointInYetPoint({150, 100}));
    EXPECT_EQ(line.changeIndex, -1);

    DrawControl area = Control(1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    EXPECT_EQ(area.checkPointInAreaOrLine({50, 50}), 2);
    EXPECT_EQ(area.checkPointInAreaOrLine({150, 50}), 0);
    EXPECT_EQ(Control(1, {{0, 0}}).checkPointInAreaOrLine({0, 0}), 0);
    // Non-zero winding: the doubly wound centre of a pentagram is inside.
    DrawControl star = Control(1, {{50, 5}, {79, 95}, {2, 39}, {98, 39}, {21, 95}});
    EXPECT_EQ(star.checkPointInArea({50, 55}), 2);

    area.changeIndex = 2;
    area.changePoint({120, 130});
    EXPECT_EQ(area.pointArray[2], QPointF(120, 130));
    area.changeAllPoint(QSizeF(5, -5));
    EXPECT_EQ(area.pointArray[0], QPointF(5, -5)); // not limited to the square
}

TEST(RuleGeometry, DefaultFigures) {
    DefaultPoint dp;
    EXPECT_EQ(dp.getPointArray(202, 320), (Pts{{110, 130}, {210, 130}, {210, 190}, {110, 190}}));
    EXPECT_EQ(dp.type, 202);
    struct Case { int scene; size_t n; };
    const Case cases[] = {{101, 2}, {102, 2}, {103, 2}, {201, 3}, {203, 5}, {204, 6}, {205, 8}, {206, 4},
                          {301, 4}, {302, 4}, {303, 4}, {304, 4}, {401, 4}, {402, 4}, {403, 4}, {404, 4},
                          {104, 0}, {0, 0},   {999, 0}};
    for (const auto& c : cases) EXPECT_EQ(dp.getPointArray(c.scene, 320).size(), c.n) << c.scene;
    EXPECT_EQ(dp.getPointArray(101, 375), (Pts{{107.5, 267.5}, {267.5, 107.5}}));
    DrawControl d = Control(1);
    d.getDefaultPointArray(403);
    EXPECT_EQ(d.dPoint.type, 403);
    EXPECT_EQ(d.pointArray.front(), QPointF(80, 60));
}

TEST(RuleGeometry, UndoSnapshots) {
    DrawControl d = Control(1);
    for (QPointF p : {QPointF(10, 10), QPointF(100, 10), QPointF(100, 100)}) {
        d.addPointCorrect(p);
        d.setStepMemory();
    }
    d.getBeforeStep();
    EXPECT_EQ(d.pointArray, (Pts{{10, 10}, {100, 10}}));
    // A point added after an undo, then undone, leaves the figure as before it.
    d.addPointCorrect({50, 200});
    d.setStepMemory();
    d.getBeforeStep();
    EXPECT_EQ(d.pointArray, (Pts{{10, 10}, {100, 10}}));
    // Later edits do not reach the snapshots.
    d.changeIndex = 0;
    d.changePoint({1, 1});
    d.setStepMemory();
    d.changePoint({2, 2});
    d.getBeforeStep();
    EXPECT_EQ(d.pointArray, (Pts{{10, 10}, {100, 10}}));
    d.getBeforeStep();
    d.getBeforeStep();
    EXPECT_TRUE(d.pointArray.empty());
    d.getBeforeStep(); // empty stack: nothing
    EXPECT_TRUE(d.pointArray.empty());
    d.removeAllMemory();
    EXPECT_TRUE(d.shedArray.empty());
}

TEST(RuleGeometry, UndoOfALoadedFigure) {
    const Pts loaded{{10, 10}, {100, 10}, {100, 100}};
    DrawControl d = Control(1);
    d.loadPointArray(loaded);
    d.getBeforeStep(); // nothing changed yet: nothing to undo
    EXPECT_EQ(d.pointArray, loaded);
    d.changeAllPoint(QSizeF(20, 20)); // one drag
    d.setStepMemory();
    d.getBeforeStep();
    EXPECT_EQ(d.pointArray, loaded);
    // A chosen scene starts a fresh stack whose first snapshot is its figure.
    d.removeAllMemory();
    d.getDefaultPointArray(202);
    d.setStepMemory();
    d.getBeforeStep();
    EXPECT_TRUE(d.pointArray.empty());
}

TEST(RuleGeometry, LineOrderForSaving) {
    struct Case { int scene, direction; size_t n; bool swapped; };
    const Case cases[] = {{101, 102, 2, true}, {102, 101, 2, true}, {101, 101, 2, false},
                          {103, 101, 2, false}, {101, 102, 3, false}};
    for (const auto& c : cases) {
        Pts pts{{0, 0}, {10, 10}, {20, 0}};
        pts.resize(c.n);
        DrawControl d = Control(0, pts);
        d.dPoint.type = c.scene;
        d.direction = c.direction;
        d.checkLineDirection();
        EXPECT_EQ(d.pointArray.front(), c.swapped ? pts.back() : pts.front()) << c.scene << " " << c.direction;
    }
    DrawControl d = Control(0, {{0, 10}, {0, 0}});
    d.getDirection();
    EXPECT_EQ(d.dPoint.type, 101);
    DrawControl one = Control(0, {{0, 10}});
    one.dPoint.type = 7;
    one.getDirection();
    EXPECT_EQ(one.dPoint.type, 7);
}

} // namespace
