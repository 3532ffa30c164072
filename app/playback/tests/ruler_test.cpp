// The drawn day time line and the playback time ruler on the offscreen platform, in
// virtual time, with the draw calls recorded.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include "playback/MyProgressView.h"
#include "playback/ProgressBackView.h"
#include "shell/DrawContext.h"
#include "shell/GUI.h"
#include "shell/UiTimer.h"

namespace {

// A day of 1440 minutes; types[k] for minute k, 0 elsewhere.
std::vector<VIDEO_CONTENT> Day(std::function<int(int)> typeOf = nullptr) {
    std::vector<VIDEO_CONTENT> d;
    for (int m = 0; m < 1440; ++m) d.push_back({typeOf ? typeOf(m) : 0, 60 * m, 60 * m + 60});
    return d;
}

const DrawOp* TextOp(const std::vector<DrawOp>& texts, const QString& t) {
    for (const auto& op : texts)
        if (op.text == t) return &op;
    return nullptr;
}

class RulerTest : public ::testing::Test {
protected:
    void SetUp() override { SetTimerHost(&timers); }
    void TearDown() override { SetTimerHost(nullptr); }

    // A 320-point ruler of the playback screen.
    std::unique_ptr<ProgressBackView> Ruler() {
        auto r = std::make_unique<ProgressBackView>(QRectF(0, 0, 320, 200));
        r->setDate(QDate(2017, 3, 5));
        return r;
    }
    void Send(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons held) {
        QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void Press(QWidget* w, QPointF p) { Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void Move(QWidget* w, QPointF p) { Send(w, QEvent::MouseMove, p, Qt::LeftButton); }
    void Release(QWidget* w, QPointF p) { Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // A drag held long enough for the ruler to follow it.
    void Drag(QWidget* w, QPointF from, QPointF to) {
        Press(w, from);
        timers.advance(250);
        Move(w, to);
        Release(w, to);
    }

    ManualTimerHost timers;
};

TEST_F(RulerTest, TextsOfTimes) {
    struct Case { int s; const char* minute; const char* second; };
    const Case cases[] = {{0, "00:00", "00:00:00"},       {9 * 3600 + 5, "09:00", "09:00:05"},
                          {36000 + 610, "10:10", "10:10:10"}, {43199, "11:59", "11:59:59"},
                          {86400, "24:00", "24:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MyProgressView::getMinuteStringWithSecond(c.s), c.minute);
        EXPECT_EQ(MyProgressView::getSecondStringWithSecond(c.s), c.second);
        EXPECT_EQ(ProgressBackView::getSecondStringWithSecond(c.s), c.second);
    }
}

TEST_F(RulerTest, TickLabelsByUnit) {
    struct Case {
        int unit;
        int middle;
        std::vector<std::pair<const char*, double>> labels; // text, centre x
        double boxW;
    };
    const Case cases[] = {
        {0, 12 * 3600, {{"11:00", 40}, {"12:00", 160}, {"13:00", 280}}, 30},
        {0, 9 * 3600, {{"08:00", 40}, {"09:00", 160}, {"10:00", 280}}, 30},
        {1, 300, {{"00:00", 100}, {"00:10", 220}}, 30},
        {2, 36005, {{"10:00:00", 100}, {"10:00:10", 220}}, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        auto r = Ruler();
        r->segValueChanged(c.unit);
        r->refreshProgressWithSearchResult(Day());
        r->refreshWithAddTime(c.middle);
        DrawRecorder rec;
        r->MPView()->draw(rec);
        auto texts = rec.texts();
        for (auto [text, x] : c.labels) {
            const DrawOp* op = TextOp(texts, text);
            ASSERT_NE(op, nullptr) << text;
            EXPECT_FLOAT_EQ(op->rect.center().x(), x) << text;
            EXPECT_FLOAT_EQ(op->rect.center().y(), 95);
            EXPECT_EQ(op->rect.size(), QSizeF(c.boxW, 20));
            EXPECT_EQ(op->align, Qt::AlignCenter);
        }
        // Ticks 120 points apart, each from y 70 to 80.
        std::vector<double> ticks;
        for (const auto& l : rec.lines())
            if (l.lineWidth == 2) {
                EXPECT_EQ(l.from().y(), 70);
                EXPECT_EQ(l.to().y(), 80);
                ticks.push_back(l.from().x());
            }
        ASSERT_GE(ticks.size(), 2u);
        for (size_t i = 1; i < ticks.size(); ++i) EXPECT_FLOAT_EQ(ticks[i] - ticks[i - 1], 120);
        EXPECT_EQ(ticks.size(), r->MPView()->arrayLab().size());
    }
    // In "m" the first tick is at the start of the left entry: nothing before 00:00.
    auto r = Ruler();
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(300);
    EXPECT_EQ(r->MPView()->leftN(), 0);
    DrawRecorder rec;
    r->MPView()->draw(rec);
    EXPECT_EQ(rec.texts().front().text, "00:00");
}

TEST_F(RulerTest, BaseLineBarsAndColours) {
    MyProgressView v(QRectF(0, 44, 320, 100));
    // Unit "h" around 00:05:00: one minute is 2 points.
    std::vector<VIDEO_CONTENT> d = {{0, 0, 60}, {1, 60, 120}, {7, 120, 180}, {2, 180, 240},
                                    {3, 240, 300}, {4, 300, 360}, {9, 360, 420}};
    v.setDataArray(d);
    v.refreshViewWithDataFrom(0, 6, 5, 300, 0);
    DrawRecorder rec;
    v.draw(rec);
    auto lines = rec.lines();
    ASSERT_FALSE(lines.empty());
    const DrawOp& base = lines.front();
    EXPECT_EQ(base.from(), QPointF(0, 80));
    EXPECT_EQ(base.to(), QPointF(320, 80));
    EXPECT_DOUBLE_EQ(base.lineWidth, 2.5);
    EXPECT_EQ(base.stroke.red(), 185);
    EXPECT_EQ(base.stroke.green(), 186);
    EXPECT_EQ(base.stroke.blue(), 187);
    EXPECT_NEAR(base.stroke.alphaF(), 0.9, 1e-3);

    std::vector<DrawOp> bars;
    for (const auto& l : lines)
        if (l.lineWidth == 25) bars.push_back(l);
    ASSERT_EQ(bars.size(), d.size());
    const QColor want[] = {QColor(177, 174, 177), QColor(22, 159, 244), QColor(22, 159, 244), QColor(245, 38, 65),
                           QColor(232, 114, 0),   QColor(9, 250, 149),  QColor(9, 250, 149)};
    for (size_t j = 0; j < bars.size(); ++j) {
        SCOPED_TRACE(j);
        double x0 = 160 + (d[j].start - 300) * 2880.0 / 86400, x1 = 160 + (d[j].end - 300) * 2880.0 / 86400;
        EXPECT_FLOAT_EQ(bars[j].from().x(), x0);
        EXPECT_FLOAT_EQ(bars[j].to().x(), x1 + 1);
        EXPECT_EQ(bars[j].from().y(), 50);
        EXPECT_EQ(bars[j].to().y(), 50);
        EXPECT_EQ(bars[j].stroke.rgb(), want[j].rgb());
        EXPECT_EQ(bars[j].stroke.alpha(), 255);
    }

    // A first bar of an unknown type keeps the base line's grey; bars start one entry left of leftN.
    d[1].type = 7;
    v.setDataArray(d);
    v.refreshViewWithDataFrom(2, 4, 3, 200, 0);
    rec.clear();
    v.draw(rec);
    bars.clear();
    for (const auto& l : rec.lines())
        if (l.lineWidth == 25) bars.push_back(l);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].stroke, base.stroke);
    EXPECT_EQ(bars[1].stroke, base.stroke); // entry 2 is type 7 as well
    EXPECT_EQ(bars[2].stroke.rgb(), QColor(245, 38, 65).rgb());
}

// A recording shorter than its unit can draw (a cloud stretch of 4 s) still shows, drawn over
// its neighbours at the narrowest width that reads, about its own place, in its own colour;
// longer ones and whole minutes are drawn once.
TEST_F(RulerTest, ShortRecordingsShowAtEveryUnit) {
    MyProgressView v(QRectF(0, 44, 320, 100));
    // Around 10:00: no recording, 4 s recorded at 10:00:00, then nothing to the next minute.
    const std::vector<VIDEO_CONTENT> d = {{0, 35940, 36000}, {1, 36000, 36004}, {0, 36004, 36060}, {2, 36060, 36120}};
    v.setDataArray(d);
    struct Case {
        int unit;
        size_t extra;  // bars drawn again
    } cases[] = {{0, 1}, {1, 1}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        v.refreshViewWithDataFrom(0, 3, 1, 36002, c.unit);
        DrawRecorder rec;
        v.draw(rec);
        std::vector<DrawOp> bars;
        for (const auto& l : rec.lines())
            if (l.lineWidth == 25) bars.push_back(l);
        ASSERT_EQ(bars.size(), d.size() + c.extra);
        if (!c.extra) continue;
        // After every bar of the list, and over the grey that followed it.
        const DrawOp& again = bars.back();
        EXPECT_EQ(again.stroke.rgb(), QColor(22, 159, 244).rgb());
        EXPECT_FLOAT_EQ(again.to().x() - again.from().x(), MyProgressView::kMinRecordedBar);
        // About the recording's own bar, so the centre marker over it leaves it seen.
        EXPECT_NEAR((again.from().x() + again.to().x()) / 2, (bars[1].from().x() + bars[1].to().x()) / 2, 0.01);
    }
}

TEST_F(RulerTest, BarsClipOnlyInSeconds) {
    MyProgressView v(QRectF(0, 44, 320, 100));
    v.setDataArray(Day());
    v.refreshViewWithDataFrom(600, 600, 600, 36030, 2);
    DrawRecorder rec;
    v.draw(rec);
    std::vector<DrawOp> bars;
    for (const auto& l : rec.lines())
        if (l.lineWidth == 25) bars.push_back(l);
    ASSERT_EQ(bars.size(), 2u); // entries 599 and 600
    EXPECT_EQ(bars[0].from().x(), 0); // only the start is pinned to the view
    EXPECT_EQ(bars[0].to().x(), 160 - 30 * 12 + 1);
    EXPECT_EQ(bars[1].from().x(), 0);
    EXPECT_EQ(bars[1].to().x(), 321);
    // "m" draws unclipped.
    v.refreshViewWithDataFrom(600, 600, 600, 36030, 1);
    rec.clear();
    v.draw(rec);
    bars.clear();
    for (const auto& l : rec.lines())
        if (l.lineWidth == 25) bars.push_back(l);
    EXPECT_FLOAT_EQ(bars[0].from().x(), 160 - 90 * 0.2f);
}

TEST_F(RulerTest, EmptyListAndRedraws) {
    MyProgressView v(QRectF(0, 44, 320, 100));
    DrawRecorder rec;
    v.draw(rec);
    EXPECT_TRUE(rec.ops().empty());

    v.setDataArray(Day());
    for (int middle : {3600, 7200, 40000}) {
        v.refreshViewWithDataFrom(middle / 60 - 3, middle / 60 + 3, middle / 60, middle, 1);
        rec.clear();
        v.draw(rec);
    }
    // Only the last drawing's labels exist, and they are the ones drawn.
    const auto& labs = v.arrayLab();
    ASSERT_FALSE(labs.empty());
    auto texts = rec.texts();
    ASSERT_EQ(texts.size(), labs.size());
    for (size_t i = 0; i < labs.size(); ++i) EXPECT_EQ(texts[i].text, labs[i].text);
    EXPECT_EQ(labs.front().text, "11:10"); // the left entry 663 starts at 11:03
}

TEST_F(RulerTest, MiddleTimeClamps) {
    MyProgressView v(QRectF(0, 44, 320, 100));
    v.refreshViewWithDataFrom(0, 0, 0, -15, 1);
    EXPECT_EQ(v.middleT(), 0);
    v.refreshViewWithDataFrom(0, 0, 0, 86415, 1);
    EXPECT_EQ(v.middleT(), 86400);
}

TEST_F(RulerTest, IndexWindow) {
    auto r = Ruler();
    r->segValueChanged(0);
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(12 * 3600);
    EXPECT_EQ(r->standardNum(), 719); // 12:00 ends entry 719
    EXPECT_EQ(r->leftNum(), 638);     // first whose end is more than 160 points (4800 s) left
    EXPECT_EQ(r->rightNum(), 801);    // first whose start is more than 4800 s right
    EXPECT_EQ(r->MPView()->leftN(), 638);
    EXPECT_EQ(r->MPView()->rightN(), 801);
    // Near the end of the day in "m" the right bound is the last entry.
    r->segValueChanged(1);
    r->refreshWithAddTime(23 * 3600 + 50 * 60);
    EXPECT_EQ(r->rightNum(), 1439);
    // In "s" the window spans the entries crossing the edges.
    r->segValueChanged(2);
    r->refreshWithAddTime(36030);
    EXPECT_EQ(r->leftNum(), 600);
    EXPECT_EQ(r->rightNum(), 600);
}

TEST_F(RulerTest, DragMovesMiddleByUnit) {
    struct Case { int unit; float moved; };
    for (Case c : {Case{1, 300}, Case{0, 1800}, Case{2, 5}}) {
        SCOPED_TRACE(c.unit);
        auto r = Ruler();
        r->show();
        r->segment(c.unit)->click();
        r->refreshProgressWithSearchResult(Day());
        r->refreshWithAddTime(43200);
        Drag(r.get(), QPointF(200, 100), QPointF(140, 100));
        EXPECT_FLOAT_EQ(r->add(), 43200 + c.moved);
        EXPECT_EQ(r->labTime()->text(), MyProgressView::getSecondStringWithSecond(43200 + (int)c.moved));
        EXPECT_EQ(r->MPView()->middleT(), 43200 + c.moved);
        // Back to the right by the same distance.
        Drag(r.get(), QPointF(140, 100), QPointF(200, 100));
        EXPECT_FLOAT_EQ(r->add(), 43200);
    }
}

TEST_F(RulerTest, DragClampsAtTheDayEnds) {
    auto r = Ruler();
    r->segValueChanged(0);
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(86000);
    Drag(r.get(), QPointF(200, 100), QPointF(140, 100));
    EXPECT_EQ(r->add(), 86400);
    EXPECT_EQ(r->MPView()->middleT(), 86400);
    EXPECT_EQ(r->labTime()->text(), "24:00:00");
    timers.advance(1000);
    r->refreshWithAddTime(600);
    Drag(r.get(), QPointF(100, 100), QPointF(160, 100));
    EXPECT_EQ(r->add(), 0);
    EXPECT_EQ(r->labTime()->text(), "00:00:00");
}

TEST_F(RulerTest, MovesBeforeTwentyTicksAreIgnored) {
    auto r = Ruler();
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(43200);
    Press(r.get(), QPointF(200, 100));
    timers.advance(150);
    Move(r.get(), QPointF(170, 100)); // too early: ignored, distance kept
    timers.advance(60);
    Move(r.get(), QPointF(140, 100)); // measured from the touch start
    EXPECT_FLOAT_EQ(r->add(), 43500);
    Release(r.get(), QPointF(140, 100));
}

TEST_F(RulerTest, FlicksStepFifteenSecondsAndSeekOnce) {
    for (int unit : {0, 1, 2}) {
        SCOPED_TRACE(unit);
        auto r = Ruler();
        std::vector<int64_t> seeks;
        r->setTouchSeektoTime([&](int64_t s) { seeks.push_back(s); });
        r->segValueChanged(unit);
        r->refreshProgressWithSearchResult(Day());
        r->refreshWithAddTime(43200);
        // Left flick: later.
        Press(r.get(), QPointF(200, 100));
        timers.advance(100);
        Release(r.get(), QPointF(150, 100));
        EXPECT_FLOAT_EQ(r->add(), 43215);
        EXPECT_TRUE(r->ifSliding());
        timers.advance(500);
        // A tap half a second later: earlier again; the first seek is replaced.
        Press(r.get(), QPointF(200, 100));
        timers.advance(50);
        Release(r.get(), QPointF(200, 100));
        EXPECT_FLOAT_EQ(r->add(), 43200);
        timers.advance(999);
        EXPECT_TRUE(seeks.empty());
        timers.advance(1);
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0], 43200);
        EXPECT_FALSE(r->ifSliding());
        // A right flick is earlier too.
        Press(r.get(), QPointF(100, 100));
        timers.advance(100);
        Release(r.get(), QPointF(180, 100));
        timers.advance(1000);
        ASSERT_EQ(seeks.size(), 2u);
        EXPECT_EQ(seeks[1], 43185);
    }
}

TEST_F(RulerTest, SeekTakesTheWholeSecondShown) {
    auto r = Ruler();
    std::vector<int64_t> seeks;
    r->setTouchSeektoTime([&](int64_t s) { seeks.push_back(s); });
    r->segValueChanged(2); // 1/12 s per point
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(43200);
    Drag(r.get(), QPointF(200, 100), QPointF(179, 100)); // 21 points: 1.75 s
    EXPECT_EQ(r->labTime()->text(), "12:00:01");
    EXPECT_FLOAT_EQ(r->add(), 43201);
    timers.advance(1000);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], 43201);
}

TEST_F(RulerTest, TouchOnTheTimeLabelDoesNothing) {
    auto r = Ruler();
    int seeks = 0;
    r->setTouchSeektoTime([&](int64_t) { ++seeks; });
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(43200);
    Press(r.get(), QPointF(160, 30));
    EXPECT_FALSE(r->ifSliding());
    timers.advance(300);
    Move(r.get(), QPointF(100, 30));
    Release(r.get(), QPointF(100, 30));
    timers.advance(2000);
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(r->add(), 43200);
    EXPECT_EQ(timers.pending(), 0u); // the touch tick stopped too
}

TEST_F(RulerTest, CancelledTouchDoesNotSeek) {
    auto r = Ruler();
    int seeks = 0;
    r->setTouchSeektoTime([&](int64_t) { ++seeks; });
    r->refreshProgressWithSearchResult(Day());
    r->touchBegan(QPointF(160, 100));
    EXPECT_TRUE(r->ifSliding());
    r->touchCancelled();
    EXPECT_FALSE(r->ifSliding());
    timers.advance(2000);
    EXPECT_EQ(seeks, 0);
    EXPECT_EQ(timers.pending(), 0u);
}

// A ruler hidden while the finger is down (the screen covered or left) ends that slide, so
// playback reports move it again once it shows; a finger that already lifted keeps its seek.
TEST_F(RulerTest, HiddenUnderAPressEndsTheSlide) {
    for (bool lifted : {false, true}) {
        SCOPED_TRACE(lifted);
        auto r = Ruler();
        int seeks = 0;
        r->setTouchSeektoTime([&](int64_t) { ++seeks; });
        r->show();
        r->refreshProgressWithSearchResult(Day());
        Press(r.get(), QPointF(160, 100));
        if (lifted) Release(r.get(), QPointF(160, 100));
        r->hide();
        EXPECT_EQ(r->ifSliding(), lifted);
        r->show();
        timers.advance(2000);
        EXPECT_EQ(seeks, lifted ? 1 : 0);
        // The screen lets playback reports move a ruler that is not sliding.
        EXPECT_FALSE(r->ifSliding());
    }
}

TEST_F(RulerTest, PlaybackReportsAndMarker) {
    auto r = Ruler();
    r->show();
    EXPECT_TRUE(r->pView()->isHidden());
    r->refreshProgressWithSearchResult(Day());
    int64_t midnight = QDate(2017, 3, 5).startOfDay().toSecsSinceEpoch();
    r->refreshTimeAndProgress((int32_t)(midnight + 3600 * 12 + 5));
    EXPECT_EQ(r->labTime()->text(), "12:00:05");
    EXPECT_EQ(r->MPView()->middleT(), 43205);
    EXPECT_TRUE(r->pView()->isHidden()); // reports alone never show the marker
    r->refreshTimeAndProgress((int32_t)midnight);
    EXPECT_EQ(r->MPView()->middleT(), 0); // redrawn at midnight
    EXPECT_EQ(r->labTime()->text(), "12:00:05"); // label left as it was
    r->refreshWithAddTime(600);
    EXPECT_FALSE(r->pView()->isHidden());
    EXPECT_EQ(r->labTime()->text(), "12:00:05");
}

TEST_F(RulerTest, UnitSwitchRedrawsAtOnce) {
    auto r = Ruler();
    r->show();
    EXPECT_TRUE(r->segment(1)->isChecked());
    EXPECT_EQ(r->segment(0)->text(), GUI::GUI_TS("h"));
    r->refreshProgressWithSearchResult(Day());
    r->refreshWithAddTime(43200);
    int left = r->MPView()->leftN();
    QTest::mouseClick(r->segment(0), Qt::LeftButton);
    EXPECT_EQ(r->MPView()->type(), 0);
    EXPECT_NE(r->MPView()->leftN(), left);
    EXPECT_EQ(r->MPView()->leftN(), 638); // the hour ruler's window, without waiting for a drag
    QTest::mouseClick(r->segment(2), Qt::LeftButton);
    EXPECT_EQ(r->MPView()->type(), 2);
    const int secondsLeft = r->MPView()->leftN();
    QTest::mouseClick(r->segment(1), Qt::LeftButton);
    EXPECT_EQ(r->MPView()->leftN(), left);
    EXPECT_NE(secondsLeft, left);
}

TEST_F(RulerTest, Screenshot) {
    QWidget host;
    host.resize(320, 200);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    auto* r = new ProgressBackView(QRectF(0, 0, 320, 200), &host);
    r->setDate(QDate(2017, 3, 5));
    r->segValueChanged(0);
    r->segment(0)->setChecked(true);
    // Motion in the morning, alarms around noon, a gap, manual recording in the afternoon.
    r->refreshProgressWithSearchResult(Day([](int m) {
        if (m >= 600 && m < 690) return 1;
        if (m >= 690 && m < 720) return 2;
        if (m >= 760 && m < 800) return 3;
        if (m >= 800 && m < 830) return 4;
        return 0;
    }));
    r->refreshWithAddTime(12 * 3600);
    r->refreshTimeAndProgress((int32_t)(QDate(2017, 3, 5).startOfDay().toSecsSinceEpoch() + 12 * 3600));
    host.show();
    QImage shot = host.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(XS_TEST_ARTEFACTS);
    EXPECT_TRUE(shot.save(QStringLiteral(XS_TEST_ARTEFACTS "/time_ruler.png")));
    // The bars are where the recorder says: blue at 11:00, red just before 12:00.
    EXPECT_EQ(QColor(shot.pixel(40, 44 + 50)).rgb(), QColor(22, 159, 244).rgb());
    EXPECT_EQ(QColor(shot.pixel(150, 44 + 50)).rgb(), QColor(245, 38, 65).rgb());
    EXPECT_EQ(QColor(shot.pixel(160, 44 + 60)).rgb(), QColor(255, 67, 76).rgb()); // centre marker
}

} // namespace
