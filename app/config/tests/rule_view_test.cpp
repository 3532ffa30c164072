// The rule drawing view and the scene chooser on the offscreen platform, with the draw
// calls recorded.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include "analysis/AlarmAreaTypeView.h"
#include "analysis/SuperView.h"
#include "shell/DrawContext.h"
#include "shell/GUI.h"
#include "shell/UiTimer.h"

namespace {

using Pts = std::vector<QPointF>;

class RuleViewTest : public ::testing::Test {
protected:
    void SetUp() override { SetTimerHost(&timers); }
    void TearDown() override { SetTimerHost(nullptr); }

    void Send(QWidget* w, QEvent::Type type, QPointF p) {
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void Tap(QWidget* w, QPointF p) {
        Send(w, QEvent::MouseButtonPress, p);
        Send(w, QEvent::MouseButtonRelease, p);
    }
    void Pan(QWidget* w, QPointF from, QPointF to) {
        Send(w, QEvent::MouseButtonPress, from);
        timers.advance(16);
        Send(w, QEvent::MouseMove, (from + to) / 2);
        timers.advance(16);
        Send(w, QEvent::MouseMove, to);
        Send(w, QEvent::MouseButtonRelease, to);
    }

    ManualTimerHost timers;
};

// Filled closed triangles: the arrow heads.
std::vector<DrawOp> Heads(const DrawRecorder& rec) {
    std::vector<DrawOp> out;
    for (const auto& op : rec.ops())
        if (op.fills() && op.closed() && op.points().size() == 3) out.push_back(op);
    return out;
}

struct Completed : SuperViewSelectPointDelegate {
    std::vector<Pts> got;
    void SuperViewSelectPointArray(const DrawControl::Points& p) override { got.push_back(p); }
};

TEST_F(RuleViewTest, ArrowFollowsTheCrossingDirection) {
    struct Case { int scene; int heads; bool atP2; };
    for (Case c : {Case{101, 1, true}, Case{102, 1, false}, Case{103, 2, true}}) {
        SCOPED_TRACE(c.scene);
        SuperView v(QRectF(0, 0, 320, 320));
        v.setDrawType(0);
        v.setSelectSceneType(c.scene);
        DrawRecorder rec;
        v.draw(rec);
        // The line (110,210)-(210,110): its normal runs down-right, so the direction is 101.
        EXPECT_EQ(v.control().direction, 101);
        QPointF m(160, 160), off(10 / std::sqrt(2.0), 10 / std::sqrt(2.0));
        QPointF p1 = m - off, p2 = m + off;
        bool sawSegment = false;
        for (const auto& l : rec.lines())
            if (std::hypot(l.from().x() - p1.x(), l.from().y() - p1.y()) < 1e-9 &&
                std::hypot(l.to().x() - p2.x(), l.to().y() - p2.y()) < 1e-9)
                sawSegment = true;
        EXPECT_TRUE(sawSegment);
        auto heads = Heads(rec);
        ASSERT_EQ(heads.size(), (size_t)c.heads);
        // A head's base runs through its end, the tip a third of the segment further on.
        QPointF u = p2 - p1;
        QPointF tip = heads[0].points()[1];
        QPointF want = c.atP2 ? p2 + u / 3 : p1 - u / 3;
        EXPECT_NEAR(tip.x(), want.x(), 1e-9);
        EXPECT_NEAR(tip.y(), want.y(), 1e-9);
        EXPECT_EQ(heads[0].fill, QColor(Qt::red));
        if (c.heads == 2) {
            EXPECT_NEAR(heads[1].points()[1].x(), (p1 - u / 3).x(), 1e-9);
        }
        // Saving keeps the drawn order when the arrow already points the chosen way.
        Pts before = v.control().pointArray;
        v.control().checkLineDirection();
        if (c.scene == 102) {
            EXPECT_EQ(v.control().pointArray.front(), before.back());
        } else {
            EXPECT_EQ(v.control().pointArray, before);
        }
    }
}

TEST_F(RuleViewTest, DrawingStyle) {
    SuperView v(QRectF(0, 0, 320, 320));
    v.setDrawType(1);
    v.setSelectSceneType(202);
    DrawRecorder rec;
    v.draw(rec);
    ASSERT_FALSE(rec.ops().empty());
    EXPECT_EQ(rec.ops()[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(rec.ops()[0].fill.alpha(), 0);
    int circles = 0;
    for (const auto& op : rec.ops()) {
        if (op.kind != DrawOp::Kind::Path) continue;
        EXPECT_EQ(op.stroke, QColor(Qt::red));
        EXPECT_EQ(op.lineWidth, 1);
        EXPECT_EQ(op.cap, Qt::SquareCap);
        if (op.elements.size() == 1 && op.elements[0].type == DrawOp::Element::Type::Ellipse) {
            EXPECT_EQ(op.elements[0].box.size(), QSizeF(10, 10));
            EXPECT_EQ(op.fill, circles == 0 ? DrawControl::getBeginPointColor() : DrawControl::getPointColor());
            ++circles;
        }
    }
    EXPECT_EQ(circles, 4);
    const DrawOp& outline = rec.ops().back();
    EXPECT_TRUE(outline.closed());
    EXPECT_TRUE(outline.fills());
    EXPECT_EQ(outline.fill, DrawControl::getAreaColor());
    EXPECT_EQ(outline.points(), (Pts{{110, 130}, {210, 130}, {210, 190}, {110, 190}}));
    EXPECT_TRUE(Heads(rec).empty()); // arrows belong to lines only

    SuperView empty(QRectF(0, 0, 320, 320));
    rec.clear();
    empty.draw(rec);
    EXPECT_TRUE(rec.ops().empty());
}

TEST_F(RuleViewTest, FreeDrawingByTaps) {
    SuperView v(QRectF(0, 0, 320, 320));
    v.show();
    Completed done;
    v.setDelegate(&done);
    v.setDrawType(1);
    v.setSelectSceneType(206);
    EXPECT_TRUE(v.drawDnd());
    EXPECT_EQ(v.control().pointArray.size(), 4u);
    Tap(&v, QPointF(50, 50)); // the default figure goes, the first point comes
    EXPECT_FALSE(v.drawDnd());
    EXPECT_EQ(v.control().pointArray, (Pts{{50, 50}}));
    Tap(&v, QPointF(150, 50));
    Tap(&v, QPointF(69, 69)); // within 20 of the first point on both axes: not added
    EXPECT_EQ(v.control().pointArray.size(), 2u);
    Tap(&v, QPointF(150, 150));
    // An incomplete area shows as an open line: no fill.
    DrawRecorder rec;
    v.draw(rec);
    EXPECT_FALSE(rec.ops().back().fills());
    EXPECT_FALSE(rec.ops().back().closed());
    EXPECT_TRUE(done.got.empty());
    Tap(&v, QPointF(55, 55)); // on the first point: closed with 3 points
    EXPECT_TRUE(v.drawDnd());
    ASSERT_EQ(done.got.size(), 1u);
    EXPECT_EQ(done.got[0], (Pts{{50, 50}, {150, 50}, {150, 150}}));
    // Undo steps back through the taps.
    v.toTheBeforeStep(); // the closing tap added no point but left a snapshot
    EXPECT_EQ(v.control().pointArray.size(), 3u);
    v.toTheBeforeStep();
    EXPECT_EQ(v.control().pointArray.size(), 2u);
    v.toTheBeforeStep(); // so did the rejected tap
    EXPECT_EQ(v.control().pointArray.size(), 2u);
    v.toTheBeforeStep();
    EXPECT_EQ(v.control().pointArray.size(), 1u);
}

TEST_F(RuleViewTest, TapsOnFixedScenesAreIgnored) {
    for (int scene : {201, 205, 301, 403}) {
        SuperView v(QRectF(0, 0, 320, 320));
        v.show();
        v.setDrawType(scene / 100 - 1);
        v.setSelectSceneType(scene);
        Pts before = v.control().pointArray;
        Tap(&v, QPointF(20, 300));
        EXPECT_EQ(v.control().pointArray, before) << scene;
        EXPECT_EQ(v.control().shedArray.size(), 1u);
    }
}

TEST_F(RuleViewTest, DragsMovePointsAndFigures) {
    SuperView v(QRectF(0, 0, 320, 320));
    v.show();
    v.setDrawType(1);
    v.setSelectSceneType(202); // (110,130) (210,130) (210,190) (110,190)
    // Starting within 20 of a point moves that point, even inside the area.
    Pan(&v, QPointF(125, 145), QPointF(85, 105));
    EXPECT_EQ(v.control().pointArray[0], QPointF(85, 105));
    EXPECT_EQ(v.control().pointArray[1], QPointF(210, 130));
    EXPECT_EQ(v.control().shedArray.size(), 2u);
    // Inside the area: the whole figure moves.
    Pan(&v, QPointF(170, 160), QPointF(180, 140));
    EXPECT_EQ(v.control().pointArray[1], QPointF(220, 110));
    EXPECT_EQ(v.control().pointArray[3], QPointF(120, 170));
    EXPECT_EQ(v.control().shedArray.size(), 3u);
    // Outside and away from every point: nothing, and no snapshot.
    Pan(&v, QPointF(300, 300), QPointF(250, 250));
    EXPECT_EQ(v.control().shedArray.size(), 3u);
    EXPECT_EQ(v.control().pointArray[1], QPointF(220, 110));
    // Undo goes back one drag.
    v.toTheBeforeStep();
    EXPECT_EQ(v.control().pointArray[1], QPointF(210, 130));
    EXPECT_EQ(v.control().pointArray[0], QPointF(85, 105));
}

TEST_F(RuleViewTest, LoadedFigureIsTheFirstSnapshot) {
    SuperView v(QRectF(0, 0, 320, 320));
    v.show();
    v.setDrawType(1);
    const Pts loaded{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    v.control().loadPointArray(loaded);
    v.toTheBeforeStep();
    EXPECT_EQ(v.control().pointArray, loaded);
    Pan(&v, QPointF(150, 150), QPointF(160, 170));
    EXPECT_EQ(v.control().pointArray[0], QPointF(110, 120));
    v.toTheBeforeStep();
    EXPECT_EQ(v.control().pointArray, loaded);
}

struct ChooserLog : AlarmAreaTypeViewDelegate {
    std::vector<int> scenes;
    int orientation = 0, cancel = 0, complete = 0;
    void selectScenarios(int t) override { scenes.push_back(t); }
    void selectAlarmOrientation() override { ++orientation; }
    void cancelSelectScene() override { ++cancel; }
    void compliteSelectScene() override { ++complete; }
};

TEST_F(RuleViewTest, ChooserReportsScenesPerKind) {
    struct Case { int kind; std::vector<int> scenes; };
    const Case cases[] = {{0, {101, 102, 103}},
                          {1, {201, 202, 203, 204, 205, 206}},
                          {2, {301, 302, 303, 304}},
                          {3, {401, 402, 403, 404}},
                          {5, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        AlarmAreaTypeView chooser(QRectF(0, 394, 320, 250));
        ChooserLog log;
        chooser.setDelegate(&log);
        chooser.setAlarmType(c.kind);
        chooser.show();
        EXPECT_EQ(chooser.sceneTypes(), c.scenes);
        for (int t : c.scenes) {
            auto* item = chooser.findChild<QAbstractButton*>(QString::number(t));
            auto* pic = chooser.findChild<QAbstractButton*>(QString::number(t + 1000));
            auto* label = chooser.findChild<QLabel*>(QString::number(t + 2000));
            ASSERT_TRUE(item && pic && label) << t;
            EXPECT_EQ(item->property("tag").toInt(), t);
            QTest::mouseClick(pic, Qt::LeftButton);
            QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() / 2, item->height() - 3));
        }
        std::vector<int> twice;
        for (int t : c.scenes) twice.insert(twice.end(), {t, t});
        EXPECT_EQ(log.scenes, twice);
        if (c.scenes.empty()) {
            EXPECT_TRUE(chooser.detailView()->findChildren<QWidget*>().isEmpty());
            EXPECT_EQ(chooser.scenariosScrollView()->widget()->findChildren<QWidget*>().size(), 0);
        }
    }
}

TEST_F(RuleViewTest, ChooserSelectionAndButtons) {
    AlarmAreaTypeView chooser(QRectF(0, 394, 320, 250));
    ChooserLog log;
    chooser.setDelegate(&log);
    chooser.setAlarmType(1);
    chooser.show();
    auto label = [&](int t) { return chooser.findChild<QLabel*>(QString::number(t + 2000)); };
    auto pic = [&](int t) { return chooser.findChild<QAbstractButton*>(QString::number(t + 1000)); };
    EXPECT_EQ(label(202)->text(), GUI::GUI_TS("rectangle"));
    EXPECT_EQ(pic(202)->property("imageName").toString(), "ic_Area1.png");
    EXPECT_EQ(pic(202)->property("selectedImageName").toString(), "ic_Area_select1.png");
    QTest::mouseClick(pic(202), Qt::LeftButton);
    EXPECT_TRUE(pic(202)->isChecked());
    EXPECT_EQ(label(202)->property("textColor").value<QColor>(), QColor(47, 169, 255));
    EXPECT_EQ(label(201)->property("textColor").value<QColor>(), QColor(Qt::black));
    chooser.itemTapped(205); // the frame of another item
    EXPECT_FALSE(pic(202)->isChecked());
    EXPECT_TRUE(pic(205)->isChecked());
    EXPECT_EQ(label(202)->property("textColor").value<QColor>(), QColor(Qt::black));
    chooser.itemTapped(1205); // the selected one again: deselected, still reported
    EXPECT_FALSE(pic(205)->isChecked());
    EXPECT_EQ(log.scenes, (std::vector<int>{202, 205, 205}));

    auto* dir = chooser.findChild<QAbstractButton*>("directionButton");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->text(), GUI::GUI_TS("Alert_direction"));
    QTest::mouseClick(dir, Qt::LeftButton);
    QTest::mouseClick(chooser.cancelBtn(), Qt::LeftButton);
    QTest::mouseClick(chooser.completeBtn(), Qt::LeftButton);
    EXPECT_EQ(log.orientation, 1);
    EXPECT_EQ(log.cancel, 1);
    EXPECT_EQ(log.complete, 1);
    EXPECT_EQ(chooser.completeBtn()->geometry(), QRect(240, 165, 60, 40));

    // Objects regions: white labels on black; no direction choice.
    AlarmAreaTypeView objects(QRectF(0, 394, 320, 250));
    objects.setAlarmType(2);
    EXPECT_EQ(objects.findChild<QAbstractButton*>("directionButton"), nullptr);
    EXPECT_EQ(objects.findChild<QLabel*>("2301")->property("textColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(objects.findChild<QAbstractButton*>("1304")->property("imageName").toString(), "ic_Area5.png");
    // A chooser without a delegate reports to nobody and does not fail.
    objects.itemTapped(301);
}

// The chooser follows its width: strip, items and buttons inside it, the buttons below the
// strip, at a small phone's, a phone's and a desktop window's width, and again on a resize.
TEST_F(RuleViewTest, ChooserLaysItselfOutFromItsWidth) {
    QWidget screen;
    screen.resize(1280, 800);
    auto* chooser = new AlarmAreaTypeView(QRectF(0, 0, 320, 250), &screen);
    chooser->setAlarmType(0);
    screen.show();
    chooser->itemTapped(102);
    for (int w : {320, 375, 1280, 320}) {
        SCOPED_TRACE(w);
        chooser->resize(w, int(AlarmAreaTypeView::neededHeight(w)));
        const QRect strip = chooser->scenariosScrollView()->geometry();
        EXPECT_EQ(strip.width(), w);
        for (QAbstractButton* b : {chooser->cancelBtn(), chooser->completeBtn()}) {
            EXPECT_TRUE(chooser->rect().contains(b->geometry())) << b->geometry().y();
            EXPECT_GE(b->geometry().top(), strip.bottom());
        }
        EXPECT_EQ(chooser->completeBtn()->geometry().right(), w - 21);
        // Each item inside the strip's height, the chosen one still chosen.
        for (int t : chooser->sceneTypes())
            EXPECT_LE(chooser->findChild<QWidget*>(QString::number(t))->height(), strip.height()) << t;
        EXPECT_TRUE(chooser->findChild<QAbstractButton*>(QStringLiteral("1102"))->isChecked());
    }
    // A phone keeps the phone form: buttons at 165.
    chooser->resize(375, 250);
    EXPECT_EQ(chooser->cancelBtn()->geometry(), QRect(20, 165, 60, 40));
}

// A figure held in a 320-point square, shown 160 wide: drawn at half size, taps halved.
TEST_F(RuleViewTest, ShownSmallerTheSquareKeepsItsPoints) {
    SuperView v(QRectF(0, 0, 320, 320));
    v.setShownSide(160);
    v.show();
    EXPECT_EQ(v.size(), QSize(160, 160));
    EXPECT_DOUBLE_EQ(v.zoom(), 0.5);
    v.setDrawType(1);
    v.setSelectSceneType(206);
    Tap(&v, QPointF(25, 25));
    EXPECT_EQ(v.control().pointArray, (Pts{{50, 50}}));
}

TEST_F(RuleViewTest, Screenshot) {
    // The drawing square over a grey stand-in for the video, the chooser below.
    QWidget screen;
    screen.resize(320, 667);
    screen.setAutoFillBackground(true);
    QPalette pal = screen.palette();
    pal.setColor(QPalette::Window, Qt::white);
    screen.setPalette(pal);
    auto* video = new QWidget(&screen);
    video->setGeometry(0, 74, 320, 320);
    video->setAutoFillBackground(true);
    pal.setColor(QPalette::Window, QColor(200, 200, 200));
    video->setPalette(pal);
    auto* square = new SuperView(QRectF(0, 0, 320, 320), video);
    square->setDrawType(1);
    square->setSelectSceneType(202);
    auto* chooser = new AlarmAreaTypeView(QRectF(0, 394, 320, 273), &screen);
    chooser->setAlarmType(1);
    chooser->itemTapped(202);
    screen.show();
    QImage shot = screen.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(XS_TEST_ARTEFACTS);
    EXPECT_TRUE(shot.save(QStringLiteral(XS_TEST_ARTEFACTS "/rule_square_202.png")));
    // Inside the rectangle the blue fill is laid over the grey; outside it the grey shows.
    QColor in(shot.pixel(160, 74 + 160)), out(shot.pixel(30, 74 + 30));
    EXPECT_EQ(out, QColor(200, 200, 200));
    EXPECT_LT(in.red(), 190);
    EXPECT_GT(in.blue(), 200);
}

} // namespace
