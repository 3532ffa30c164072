// The carousel, the overlay's quarter turns and the outlined caption.
#include <gtest/gtest.h>
#include <functional>
#include <QLabel>
#include <QTest>
#include "DisplayView.h"
#include "LiveFixture.h"
#include "SmallViews.h"
#include "shell/GUI.h"

namespace {

using SmallViewsTest = LiveFixture;

// A page source for the carousel tests. It notes each index it is asked for and marks each label
// with that index, which Laid reads back to tell which page lies where.
struct Pages {
    std::vector<int64_t> asked;
    std::function<QWidget*(int64_t)> fetch() {
        // The function holds a pointer to this object, so the Pages must stay alive, and must not
        // move, while the carousel can still fetch.
        return [this](int64_t i) {
            asked.push_back(i);
            // A new label for every request, even for an index already asked for: with a single
            // page the same index fills three places, and one widget could not stand in all of
            // them.
            auto* l = new QLabel(QString::number(i));
            l->setProperty("page", (qlonglong)i);
            l->resize(100, 40);
            return l;
        };
    }
};

// Reads the pages in the order of contentViews, so {2, 0, 1} means page 2, then 0, then 1. A
// widget without the "page" property would read as 0.
std::vector<int64_t> Laid(CycleScrollView& c) {
    std::vector<int64_t> r;
    for (QWidget* w : c.contentViews()) r.push_back(w->property("page").toLongLong());
    return r;
}

TEST_F(SmallViewsTest, CarouselLaysOutPreviousCurrentNext) {
    CycleScrollView c;
    c.resize(100, 40);
    Pages p;
    // The fetch function goes in before the page count, because the pages are expected to be laid
    // out as soon as the count is known.
    c.setFetchContentViewAtIndex(p.fetch());
    c.setTotalPagesCount([] { return int64_t(3); });
    // The neighbours wrap around: before page 0 of three comes page 2, after it page 1.
    EXPECT_EQ(Laid(c), (std::vector<int64_t>{2, 0, 1}));
    ASSERT_EQ(c.contentViews().size(), 3u);
    // The views stand one width apart at 0, 100 and 200, so the resting offset of 100 shows the
    // middle one, the current page.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.contentViews()[k]->x(), k * 100);
    EXPECT_EQ(c.contentOffsetX(), 100);

    std::vector<int64_t> rested;
    c.setPageIndexBlock([&](int64_t i) { rested.push_back(i); });
    // An offset of 200 is the right-hand view, so the page goes from 0 to 1 and the three views
    // are laid out around page 1.
    c.setContentOffsetX(200);  // swipe left
    c.scrollViewDidEndDecelerating();
    EXPECT_EQ(c.currentPageIndex(), 1);
    EXPECT_EQ(Laid(c), (std::vector<int64_t>{0, 1, 2}));
    c.setContentOffsetX(0);  // back
    EXPECT_EQ(c.currentPageIndex(), 0);
    // The same offset as before counts as another turn to the left, this time wrapping from page 0
    // to page 2.
    c.setContentOffsetX(0);  // right from page 0
    EXPECT_EQ(c.currentPageIndex(), 2);
    // Only the first swipe was followed by the end of its deceleration, so the block heard of page
    // 1 alone, although the page changed twice more.
    EXPECT_EQ(rested, (std::vector<int64_t>{1}));

    std::vector<int64_t> tapped;
    c.setTapActionBlock([&](int64_t i) { tapped.push_back(i); });
    c.contentViewTapAction();
    EXPECT_EQ(tapped, (std::vector<int64_t>{2}));
}

TEST_F(SmallViewsTest, CarouselWithOnePageAsksForItThriceAndWithNoneLaysOutNothing) {
    CycleScrollView one(2.0);
    one.resize(100, 40);
    Pages p;
    one.setFetchContentViewAtIndex(p.fetch());
    one.setTotalPagesCount([] { return int64_t(1); });
    // With one page, the previous and the next page are both page 0 again.
    EXPECT_EQ(Laid(one), (std::vector<int64_t>{0, 0, 0}));

    CycleScrollView none(2.0);
    none.resize(100, 40);
    Pages q;
    none.setFetchContentViewAtIndex(q.fetch());
    none.setTotalPagesCount([] { return int64_t(0); });
    EXPECT_TRUE(none.contentViews().empty());
    EXPECT_TRUE(q.asked.empty());
    // An interval of 2.0 still creates the timer when there are no pages, but it must stand
    // paused. The assertion keeps the next line from following a null pointer.
    ASSERT_NE(none.animationTimer(), nullptr);
    EXPECT_TRUE(none.animationTimer()->isPaused());
}

TEST_F(SmallViewsTest, CarouselAdvancesOnItsTimerAndWaitsWhileDragged) {
    CycleScrollView c(2.0);
    c.resize(100, 40);
    Pages p;
    c.setFetchContentViewAtIndex(p.fetch());
    c.setTotalPagesCount([] { return int64_t(3); });
    // The interval is given in seconds and the fixture's clock in milliseconds: at 1999 nothing
    // may have happened, and one more millisecond completes the 2.0 seconds.
    timers.advance(1999);
    EXPECT_EQ(c.currentPageIndex(), 0);
    timers.advance(1);
    EXPECT_EQ(c.currentPageIndex(), 1);
    timers.advance(2000);
    EXPECT_EQ(c.currentPageIndex(), 2);
    c.scrollViewWillBeginDragging();
    // Long enough for two turns if the timer were still running during the drag.
    timers.advance(5000);
    EXPECT_EQ(c.currentPageIndex(), 2);
    c.scrollViewDidEndDragging();
    // One interval after the drag ends the timer turns the page again, from the last page 2 round
    // to 0.
    timers.advance(2000);
    EXPECT_EQ(c.currentPageIndex(), 0);

    // An interval of zero means no automatic turning, and no timer object is made at all.
    CycleScrollView manual(0.0);
    EXPECT_EQ(manual.animationTimer(), nullptr);
}

TEST_F(SmallViewsTest, OverlayQuarterTurns) {
    // The overlay is reached through shared objects that outlive a single test, so the angle and
    // both turn flags are put into a known state first.
    ZQProgressHUD::ResetRotation();
    ZQProgressHUD::sharedView().isLeftRotation = false;
    ZQProgressHUD::sharedView().isRightRotation = false;
    ProgressHUD::instance().setProperty("rotationDegrees", 0);
    ZQProgressHUD::LeftRotation();
    // A second left turn must not add up: the angle stays at 90 and does not become 180.
    ZQProgressHUD::LeftRotation();
    EXPECT_EQ(ZQProgressHUD::rotationDegrees(), 90);
    EXPECT_TRUE(ZQProgressHUD::sharedView().isLeftRotation);
    // A right turn straight from the left one sets 270 outright and swaps the flags, with no reset
    // needed in between.
    ZQProgressHUD::RightRotation();
    EXPECT_EQ(ZQProgressHUD::rotationDegrees(), 270);
    EXPECT_FALSE(ZQProgressHUD::sharedView().isLeftRotation);
    EXPECT_TRUE(ZQProgressHUD::sharedView().isRightRotation);
    ZQProgressHUD::ResetRotation();
    EXPECT_EQ(ZQProgressHUD::rotationDegrees(), 0);
    // No turn: reset leaves whatever is there.
    ProgressHUD::instance().setProperty("rotationDegrees", 45);
    ZQProgressHUD::ResetRotation();
    EXPECT_EQ(ZQProgressHUD::rotationDegrees(), 45);
    ProgressHUD::instance().setProperty("rotationDegrees", 0);
    ZQProgressHUD::showSuccessWithStatusLeftRotation("ok");
    EXPECT_EQ(ZQProgressHUD::rotationDegrees(), 90);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    // Leaves the shared overlay unturned for whatever uses it next.
    ZQProgressHUD::ResetRotation();
}

TEST_F(SmallViewsTest, OutlinedLabelKeepsItsColourAfterDrawing) {
    UILabelOutLined l;
    l.resize(150, 40);
    l.setText("2017-03-05 14:22:10");
    QPalette pal = l.palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    l.setPalette(pal);
    // Grabbing makes the label paint itself. The colour is checked afterwards, because painting
    // the outline must not leave its own colour in the palette.
    QImage img = l.grab().toImage();
    EXPECT_EQ(l.palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_EQ(l.font().pixelSize(), 14);
    bool drew = false;
    // Looks for one visible pixel with red above 100. The yellow letters can give it, while the
    // plate cannot: its three channels together stay below 60. The flag in the outer condition
    // ends the search, as the break leaves only the inner loop.
    for (int y = 0; y < img.height() && !drew; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0 && qRed(img.pixel(x, y)) > 100) { drew = true; break; }
    EXPECT_TRUE(drew);
    // Behind the text a dark plate: away from the letters the label is dark and nearly opaque.
    l.resize(300, 40);
    // The wider label needs a new grab, since the earlier image is a copy of the old size.
    img = l.grab().toImage();
    const QRgb plate = img.pixel(10, 30);
    EXPECT_GT(qAlpha(plate), 150);
    EXPECT_LT(qRed(plate) + qGreen(plate) + qBlue(plate), 60);
    // No text, no plate.
    l.setText(QString());
    img = l.grab().toImage();
    EXPECT_EQ(qAlpha(img.pixel(10, 30)), 0);
}

// One view is taken through its states in sequence, so later checks rely on what earlier calls
// left. Most checks use isHidden, which tells a widget's own hidden state and not whether its
// parents are on screen.
TEST_F(SmallViewsTest, DisplayViewLooks) {
    DisplayView v;
    v.resize(200, 150);
    v.show();
    EXPECT_EQ(v.imageName(), "addPlayDev.png");
    EXPECT_FALSE(v.activityView()->isAnimating());
    EXPECT_TRUE(v.label_Disconnected()->isHidden());
    EXPECT_EQ(v.label_Disconnected()->text(), GUI::GUI_TS("Reconnecting_on_loss"));

    v.playViewBufferIng(true);
    EXPECT_TRUE(v.activityView()->isAnimating());
    EXPECT_FALSE(v.label_Disconnected()->isHidden());
    EXPECT_EQ(v.label_Disconnected()->text(), GUI::GUI_TS("Open_channel_s"));
    const QRect spin = v.activityView()->geometry();
    EXPECT_NEAR(v.label_Disconnected()->geometry().center().x(), spin.center().x(), 1);
    // The end of buffering hides the words and puts the reconnecting text back, but the spinner
    // keeps running.
    v.playViewBufferIng(false);
    EXPECT_TRUE(v.activityView()->isAnimating());
    EXPECT_TRUE(v.label_Disconnected()->isHidden());
    EXPECT_EQ(v.label_Disconnected()->text(), GUI::GUI_TS("Reconnecting_on_loss"));
    EXPECT_TRUE(v.image_View()->isHidden());

    // A successful start keeps the picture hidden yet already changes which one is set, so the
    // name and the visibility are checked separately.
    v.startPlayStatus(0);
    EXPECT_TRUE(v.image_View()->isHidden());
    EXPECT_EQ(v.imageName(), "play_state.png");
    v.stopPlayStatus();
    EXPECT_EQ(v.imageName(), "addPlayDev.png");
    EXPECT_FALSE(v.image_View()->isHidden());
    // The playback flag decides which picture a stop leaves: "addPlayDev.png" without it,
    // "play_state.png" with it.
    v.setPlayBack(true);
    v.stopPlayStatus();
    EXPECT_EQ(v.imageName(), "play_state.png");

    v.setPlayViewSelect(true);
    // The colour is kept in two places, a property on each border line and the view's own border
    // colour, and a selection must change both.
    for (QWidget* b : v.borderArray()) EXPECT_EQ(b->property("lineColor").value<QColor>(), QColor(66, 210, 87));
    EXPECT_EQ(v.layerBorderColor(), QColor(66, 210, 87));
    v.setPlayViewSelect(false);
    for (QWidget* b : v.borderArray()) EXPECT_EQ(b->property("lineColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(v.layerBorderColor(), QColor(Qt::white));
    // The right line covers the last column over the full height.
    EXPECT_EQ(v.borderArray()[3]->geometry(), QRect(199, 0, 1, 150));

    v.pausePlay();
    EXPECT_FALSE(v.image_View()->isHidden());
    EXPECT_FALSE(v.activityView()->isAnimating());
    v.resumePlay();
    EXPECT_TRUE(v.image_View()->isHidden());
    EXPECT_TRUE(v.activityView()->isAnimating());
}


// A window's words never lie over its picture, whichever comes first: the words of a lost
// device said while the picture is hidden, then the picture shown by the failed start or the
// stop; and the other way round.
TEST_F(SmallViewsTest, DisplayViewWordsStayClearOfThePictureInEitherOrder) {
    const QString words = QStringLiteral("The device disconnected");
    // Each entry brings a new view to words and picture together by another order of calls. The
    // functions hold the words by reference, which is fine as both live until the test ends.
    const struct {
        const char* name;
        std::function<void(DisplayView&)> run;
    } orders[] = {
        {"words, then a failed start",
         [&](DisplayView& v) {
             v.playViewBufferIng(false);
             v.showState(QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"), words);
             v.startPlayStatus(-1);
         }},
        {"words, then the stop",
         [&](DisplayView& v) {
             v.playViewBufferIng(false);
             v.showState(QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"), words);
             v.setPlayBack(true);
             v.stopPlayStatus();
         }},
        {"a failed start, then words",
         [&](DisplayView& v) {
             v.startPlayStatus(-1);
             v.showState(QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"), words);
         }},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        // The last size, 160 by 90, leaves the least height for the picture and the words
        // together.
        for (QSize size : {QSize(186, 148), QSize(375, 260), QSize(160, 90)}) {
            // A new view for every order and size, so no placement carries over from the run
            // before.
            DisplayView v;
            v.resize(size);
            v.show();
            o.run(v);
            // Both must be showing before their places are compared; otherwise a hidden one could
            // make the check pass without proving anything.
            ASSERT_FALSE(v.image_View()->isHidden());
            ASSERT_FALSE(v.label_Disconnected()->isHidden());
            EXPECT_FALSE(v.label_Disconnected()->geometry().intersects(v.image_View()->geometry()))
                << size.width() << "x" << size.height() << ": words " << v.label_Disconnected()->geometry().y() << "+"
                << v.label_Disconnected()->height() << ", picture " << v.image_View()->geometry().y() << "+"
                << v.image_View()->height();
        }
    }
}

// A strip of keys along the window's foot (the fisheye display modes): whatever the window says
// and shows (opening words under the spinner, a lost device's words alone or under the picture,
// a stopped window), it keeps above the strip, at any size, and takes the whole window again
// when the strip goes.
TEST_F(SmallViewsTest, DisplayViewKeepsAboveAStripAtItsFoot) {
    const QString words = QStringLiteral("The device disconnected");
    const struct {
        const char* name;
        std::function<void(DisplayView&)> run;
    } states[] = {
        {"opening", [](DisplayView& v) { v.playViewBufferIng(true); v.showState(QStringLiteral("Open_channel_s"), GUI::GUI_TS("Open_channel_s")); }},
        {"words alone", [&](DisplayView& v) { v.playViewBufferIng(false); v.showState(QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"), words); }},
        {"words under the picture", [&](DisplayView& v) { v.startPlayStatus(-1); v.showState(QStringLiteral("EE_DVR_SUB_CONNECT_ERROR"), words); }},
        {"stopped", [&](DisplayView& v) { v.stopPlayStatus(); v.showState(QStringLiteral("Play_State_Stopped"), GUI::GUI_TS("Play_State_Stopped")); }},
    };
    // Four states, two orders and three sizes make 24 runs. Both orders matter: the strip may be
    // there when the state is set, or arrive when the widgets are already placed.
    for (const auto& st : states)
        for (const bool stripFirst : {true, false})
            for (QSize size : {QSize(375, 300), QSize(320, 256), QSize(1276, 486)}) {
                SCOPED_TRACE(testing::Message() << st.name << (stripFirst ? ", strip first" : ", strip after") << " at "
                                                << size.width() << "x" << size.height());
                DisplayView v;
                v.resize(size);
                v.show();
                const int strip = 72;
                if (stripFirst) v.setFootInset(strip);
                st.run(v);
                if (!stripFirst) v.setFootInset(strip);
                // The first row of the strip: 300 - 72 = 228 for the 375 by 300 window.
                // QRect::bottom() is the last row inside a rectangle, so a widget may reach 227 at
                // most.
                const int top = size.height() - strip;
                for (QWidget* w : std::initializer_list<QWidget*>{v.label_Disconnected(), v.image_View(), v.activityView()}) {
                    // Widgets that show nothing are passed over, as their geometry does not
                    // matter. The spinner also counts as showing nothing while it is not
                    // animating.
                    if (w->isHidden() || (w == v.activityView() && !v.activityView()->isAnimating())) continue;
                    EXPECT_LE(w->geometry().bottom(), top - 1) << w->objectName().toStdString() << " reaches the strip";
                    EXPECT_GE(w->geometry().top(), 0) << w->objectName().toStdString();
                }
                // The strip gone: the words in the middle of the whole window again.
                v.setFootInset(0);
                // At a height of 300 the middle of the space above the strip is 227 / 2 = 113,
                // while the middle of the whole window is near 149. Words centred below 113 have
                // therefore moved down again.
                if (!v.label_Disconnected()->isHidden())
                    EXPECT_GT(v.label_Disconnected()->geometry().center().y(), (top - 1) / 2) << "placed for the whole window";
                // A resize with the strip keeps the rule.
                v.setFootInset(strip);
                // 375 by 300 becomes 227 by 260, so the words' last row may then be 260 - 72 - 1 =
                // 187 at most.
                v.resize(size.width() / 2 + 40, size.height() - 40);
                if (!v.label_Disconnected()->isHidden())
                    EXPECT_LE(v.label_Disconnected()->geometry().bottom(), v.height() - strip - 1) << "after a resize";
            }
}

// The selected window's frame as drawn: green, as thin as the white frames (half a point, one
// pixel here), even inside a view whose style sheet gives everything under it a grey
// background (the live view's paging view).
TEST(DisplayViewPixels, TheSelectedFrameIsGreenUnderAGreyStyleSheet) {
    QWidget page;
    page.setStyleSheet(QStringLiteral("background: rgb(128,128,128);"));
    page.resize(220, 170);
    // The page owns the view, which also puts it under the page's style sheet.
    auto* v = new DisplayView(&page);
    v->setGeometry(10, 10, 200, 150);
    page.show();
    QCoreApplication::processEvents();
    // The view covers columns 10 to 209 and rows 10 to 159 of the page. These points lie on its
    // outermost pixels, one at the middle of each side, and the next four lie one pixel further
    // in.
    const QPoint edges[] = {QPoint(10, 85), QPoint(209, 85), QPoint(110, 10), QPoint(110, 159)};
    const QPoint inside[] = {QPoint(11, 85), QPoint(208, 85), QPoint(110, 11), QPoint(110, 158)};
    const QColor green(66, 210, 87);
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        v->setPlayViewSelect(selected);
        // The whole page is grabbed, not the view alone, so the points are in the page's
        // coordinates.
        const QImage g = page.grab().toImage();
        const QColor line = selected ? green : QColor(Qt::white);
        for (QPoint p : edges) EXPECT_EQ(g.pixelColor(p), line) << p.x() << "," << p.y();
        // One pixel in, the line's colour must be gone, which holds the frame to a width of one
        // pixel.
        for (QPoint p : inside) EXPECT_NE(g.pixelColor(p), line) << p.x() << "," << p.y();
    }
}

} // namespace
