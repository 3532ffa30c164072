// Alerts and notices, small views and picture helpers, the version and help screens, the
// error detail card, error texts from resources and the crash alert.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include "testing/ScreenshotCompare.h"
#include "TestHome.h"
#include "base/CLanguage.h"
#include "shell/GUI.h"
#include "shell/HelpViewController.h"
#include "shell/HudView.h"
#include "shell/ImageHelpers.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/MyRippleVIew.h"
#include "shell/MyScrollView.h"
#include "shell/MySelectButton.h"
#include "shell/NavigationStack.h"
#include "shell/PageControl.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"
#include "shell/ShowDetailView.h"
#include "shell/TableVIewTouch.h"
#include "shell/ToolModel.h"
#include "shell/UIHelpers.h"
#include "shell/UncaughtExceptionHandler.h"
#include "shell/VersionViewController.h"

namespace {

// The folder of the reference pictures, handed in by the build as a macro.
const QString kRefs = QStringLiteral(XS_SCREENSHOT_REFS);

// Sets up what the screen tests share: a fixed font, so that pictures can be compared, and the
// English texts their expectations are written in. Tests move time on through the fixture's
// timers, so no delay is really waited for.
class Peripheral : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        screenshot::UseFixedFont();
        SettingsStore::standard().setValue(SettingKeys::kLanguage, "english");
        // Must follow the setting above, because the table is loaded for the language stored at
        // that moment.
        LoadLanguageTable();
    }
    void TearDown() override {
        // Windows made by window() have no owner and are collected here. The delete events are
        // sent by hand, as no event loop runs between tests to carry them out.
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CLanguage::Instance()->Clear();
        ShellFixture::TearDown();
    }
    // The help screen on a shown phone-sized stack (the stack owns it).
    static HelpViewController* presentHelp(NavigationStack& stack) {
        // The stack gets its size and is shown before the screen is presented, so the swipes and
        // pictures work on a screen of known size.
        stack.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        stack.setRoot(new QWidget());
        stack.show();
        auto* h = new HelpViewController();
        stack.present(h);
        return h;
    }
    // A widget released with deleteLater() lives on until its delete event is handled. Tests call
    // this after an action that closes something, before they check that a QPointer has become
    // null.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A phone-sized window the notices and alerts can go to.
    QMainWindow* window() {
        // No parent owns it; TearDown deletes it. The plain white centre gives the pictures taken
        // over it a known background.
        auto* w = new QMainWindow();
        w->setObjectName(QStringLiteral("testWindow"));
        auto* c = new QWidget();
        c->setStyleSheet(QStringLiteral("background: white;"));
        w->setCentralWidget(c);
        w->resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        w->show();
        return w;
    }
};

// ------------------------------------------------------------------ picture helpers

QImage Pattern(int w, int h, int stride, std::vector<uchar>& store) {
    store.assign((size_t)stride * h, 0xEE); // the padding after each row must stay untouched
    // Neighbouring bytes get different values, so a filter that mixes up channels or rows is
    // noticed. Row 1, byte 2, for example, holds 2 * 37 + 91 + 13 = 178.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w * 4; x++) store[(size_t)y * stride + x] = (uchar)((x * 37 + y * 91 + 13) & 0xFF);
    // The image uses the vector's memory without copying it, so store has to outlive the image and
    // must not be resized meanwhile.
    return QImage(store.data(), w, h, stride, QImage::Format_ARGB32);
}

TEST(ImageHelpers, ColourFilterWorksOnTheBytesOfEachPixel) {
    std::vector<uchar> store;
    const QImage src = Pattern(7, 5, 7 * 4 + 12, store); // rows longer than the pixels
    // f turns a copy of the input pixel into the expected one, so a byte it does not touch is
    // expected to come out unchanged.
    struct Case {
        int type;
        std::function<void(const uchar* in, uchar* want)> f;
    };
    const Case cases[] = {
        {0, [](const uchar*, uchar*) {}},
        {9, [](const uchar*, uchar*) {}},
        {1, [](const uchar* in, uchar* want) {
             // The weights add up to 256, so the shift by 8 divides by their sum, and a pixel of
             // three times 255 stays 255. They apply to byte positions in memory, whatever colour
             // the format keeps there.
             const uchar g = (uchar)((77 * in[0] + 28 * in[1] + 151 * in[2]) >> 8);
             want[0] = want[1] = want[2] = g;
         }},
        {2, [](const uchar* in, uchar* want) {
             // Byte 0 keeps its value, and the other two are cut down to whole numbers, not
             // rounded: 0.7 * 255 = 178.5 gives 178.
             want[1] = (uchar)(int)(0.7 * in[1]);
             want[2] = (uchar)(int)(0.4 * in[2]);
         }},
        {3, [](const uchar* in, uchar* want) {
             // Flipping the bits is the same as 255 minus the value, so 13 becomes 242.
             for (int i = 0; i < 3; i++) want[i] = (uchar)~in[i];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QImage out = ImageHelpers::grayscale(src, c.type);
        ASSERT_EQ(out.size(), src.size());
        EXPECT_EQ(out.format(), src.format());
        for (int y = 0; y < src.height(); y++)
            for (int x = 0; x < src.width(); x++) {
                // Rows are reached through constScanLine(), since the result's rows need not be as
                // long as the source's 40 bytes.
                const uchar* in = src.constScanLine(y) + x * 4;
                uchar want[4] = {in[0], in[1], in[2], in[3]};
                c.f(in, want);
                const uchar* got = out.constScanLine(y) + x * 4;
                ASSERT_EQ(0, memcmp(got, want, 4)) << x << "," << y;
                ASSERT_EQ(got[3], in[3]); // the fourth byte never changes
            }
    }
    // Inverting twice has to give the source back. Just the 28 pixel bytes of a row are compared,
    // not the padding behind them.
    const QImage twice = ImageHelpers::grayscale(ImageHelpers::grayscale(src, 3), 3);
    for (int y = 0; y < src.height(); y++) EXPECT_EQ(0, memcmp(twice.constScanLine(y), src.constScanLine(y), 7 * 4));
    // Bytes 28 to 39 are the padding of the first row, between the end of its 7 pixels and the
    // start of the next row.
    for (uchar b : std::vector<uchar>(store.begin() + 28, store.begin() + 40)) EXPECT_EQ(b, 0xEE); // source untouched
}

TEST(ImageHelpers, PicturesWithoutFourBytesPerPixelAreConvertedFirst) {
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 200, 30));
    // With three bytes per pixel the filter cannot step by four, hence the conversion. In RGBA
    // order the bytes are 10, 200, 30, and (770 + 5600 + 4530) >> 8 gives a grey of 42.
    const QImage out = ImageHelpers::grayscale(rgb, 1);
    ASSERT_EQ(out.format(), QImage::Format_RGBA8888);
    const uchar* p = out.constScanLine(1);
    const uchar g = (uchar)((77 * 10 + 28 * 200 + 151 * 30) >> 8);
    EXPECT_EQ(p[0], g);
    EXPECT_EQ(p[2], g);
    EXPECT_EQ(p[3], 255);
    EXPECT_TRUE(ImageHelpers::grayscale(QImage(), 1).isNull());
}

TEST_F(Peripheral, ViewSnapshotIsTheViewDarkenedAndBlurred) {
    QWidget v;
    v.resize(120, 80);
    v.setAutoFillBackground(true);
    // White on the left and black from x = 60 on give one sharp edge, whose blurring can be
    // measured.
    auto* black = new QWidget(&v);
    black->setGeometry(60, 0, 60, 80);
    black->setStyleSheet(QStringLiteral("background: black;"));
    QPalette pal = v.palette();
    pal.setColor(QPalette::Window, Qt::white);
    v.setPalette(pal);
    const QImage img = ImageHelpers::convertViewToImage(&v);
    ASSERT_EQ(img.size(), QSize(120, 80));
    // Two samples lie far from the edge and show the plain colours; the other two lie 5 pixels to
    // either side of it, within reach of the blur.
    const int left = qRed(img.pixel(5, 40)), mid1 = qRed(img.pixel(55, 40)), mid2 = qRed(img.pixel(65, 40)),
              right = qRed(img.pixel(115, 40));
    EXPECT_LT(left, 160);             // white comes out dark
    EXPECT_GT(left, right);           // but still lighter than black
    EXPECT_GT(mid1, mid2);            // the edge is a slope ...
    EXPECT_LT(mid1 - mid2, left - right); // ... not a step
    EXPECT_TRUE(ImageHelpers::convertViewToImage(nullptr).isNull());
}

// ------------------------------------------------------------------ small views

TEST_F(Peripheral, RippleTimeCyclesEveryTickAndStopsWithTheView) {
    MyRippleVIew v;
    v.resize(Points::pt(Points::kScreenWidth), 300);
    EXPECT_FALSE(v.activiting());
    v.dispalyAtTime(30); // inactive: ignored
    EXPECT_EQ(v.aTime(), 0);
    v.myStart();
    std::vector<int> seen;
    for (int i = 0; i < 8; i++) {
        timers.advance(199);
        // Checked 1 ms before each tick is due: the value must still be that of the tick before,
        // or 0 before the first.
        EXPECT_EQ((int)seen.size() == 0 ? 0 : seen.back(), v.aTime()); // not before its 0.2 s
        timers.advance(1);
        seen.push_back(v.aTime());
    }
    // After 60 comes 0, so the cycle has seven values and takes 7 * 200 ms = 1.4 s.
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 0, 10}));
    v.myStope();
    // Counted after the stop, so that a redraw caused by stopping is not taken for one made later.
    const int redraws = v.redraws();
    timers.advance(2000);
    EXPECT_EQ(v.aTime(), 10);
    EXPECT_EQ(v.redraws(), redraws);
    v.refreshAnimationTime(); // a late tick after the stop changes nothing either
    EXPECT_EQ(v.aTime(), 10);
    // Starting again goes on from the value kept at the stop, so the next tick gives 20 and not
    // 10.
    v.myStart();
    timers.advance(200);
    EXPECT_EQ(v.aTime(), 20);
    v.myStope();
    EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(Peripheral, RippleScreenshot) {
    MyRippleVIew v;
    v.resize(Points::pt(Points::kScreenWidth), 400);
    v.myStart();
    timers.advance(200 * 5); // aTime 50
    EXPECT_EQ(v.aTime(), 50);
    // The expected radius is 0.9 * 375 = 337.5, compared as a double and not rounded to a pixel.
    EXPECT_DOUBLE_EQ(MyRippleVIew::circleRadius(0, 50, 375), 0.9 * 375);
    EXPECT_LT(MyRippleVIew::circleRadius(7, 0, 320), 0); // not drawn
    EXPECT_EQ(MyRippleVIew::circleColor(6), QColor(27, 152, 216));
    EXPECT_TRUE(screenshot::MatchesReference(&v, kRefs + QStringLiteral("/ripple.png")));
}

// Notes the order in which the touch calls arrive, which is what the scroll test compares; the
// positions are left out.
struct TouchLog : MyScrollViewMoveDelegate {
    std::vector<std::string> calls;
    void myTouchesBegan(const QList<QPointF>&, QEvent*) override { calls.push_back("began"); }
    void myTouchesMoved(const QList<QPointF>&, QEvent*) override { calls.push_back("moved"); }
    void myTouchesEnded(const QList<QPointF>&, QEvent*) override { calls.push_back("ended"); }
    void myTouchesCanceled(const QList<QPointF>&, QEvent*) override { calls.push_back("canceled"); }
};

// Presses at from, moves through path and releases at its last point, or at from when path is
// empty. The moves are built by hand so that they carry the left button as held down, which a
// widget needs to tell a drag from mere hovering.
void Drag(QWidget* target, QPoint from, std::vector<QPoint> path) {
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    for (QPoint p : path) {
        QMouseEvent ev(QEvent::MouseMove, p, target->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, path.empty() ? from : path.back());
}

TEST_F(Peripheral, ScrollViewPassesTouchesOnOnlyWhenNotDragged) {
    MyScrollView s;
    s.resize(200, 100);
    s.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    // 600 wide in a view of 200 leaves 400 to scroll sideways; the height equals the view's, so
    // there is nothing to scroll vertically.
    content->setFixedSize(600, 100);
    s.setWidget(content);
    s.show();
    TouchLog log;
    s.setMyMelegate(&log);
    EXPECT_TRUE(s.touchesShouldBegin({}, nullptr, content));
    EXPECT_FALSE(s.touchesShouldCancelInContentView(content));

    // At most 6 pixels from the press, which is too little to start a drag, so the delegate gets
    // the whole sequence.
    Drag(s.viewport(), {100, 50}, {{104, 50}, {106, 52}});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
    EXPECT_EQ(s.contentOffset(), QPoint(0, 0));

    log.calls.clear();
    // The offset follows the whole way from the press, 150 - 90 = 60, and not just the part after
    // the drag was recognised. The release is swallowed too.
    Drag(s.viewport(), {150, 50}, {{130, 50}, {100, 50}, {90, 50}});
    // The press came before the drag; once it drags nothing reaches the delegate.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"began"}));
    EXPECT_EQ(s.contentOffset(), QPoint(60, 0));
    EXPECT_FALSE(s.isDragging());

    log.calls.clear();
    Drag(s.viewport(), {100, 50}, {{100, 10}, {100, 0}}); // no vertical room: no drag
    EXPECT_EQ(log.calls, (std::vector<std::string>{"began", "moved", "moved", "ended"}));
    // A cancel is sent as a touch event here, since the mouse has no counterpart for it.
    QTouchEvent cancel(QEvent::TouchCancel);
    QApplication::sendEvent(s.viewport(), &cancel);
    EXPECT_EQ(log.calls.back(), "canceled");
}

// Keeps the current row along with each call, which shows whether the table had already handled
// the touch. It has no operation for moves or cancels, so the test also covers a delegate that
// implements just a part.
struct TableLog : TouchTableViewDelegate {
    std::vector<std::pair<std::string, int>> calls; // operation, current row when called
    void tableViewTouchesBegan(TableVIewTouch* t, const QList<QPointF>&, QEvent*) override {
        calls.push_back({"began", t->currentIndex().row()});
    }
    void tableViewTouchesEnded(TableVIewTouch* t, const QList<QPointF>&, QEvent*) override {
        calls.push_back({"ended", t->currentIndex().row()});
    }
};

TEST_F(Peripheral, TableHandlesTouchesBeforeItsDelegateAndSkipsWhatTheDelegateLacks) {
    TableVIewTouch t;
    QStandardItemModel m(5, 1);
    t.setModel(&m);
    t.resize(200, 200);
    t.show();
    TableLog log;
    t.setTouchDelegate(&log);
    // The row's rectangle is asked for after the table has been sized and shown, so that the press
    // lands in row 2.
    const QRect r = t.visualRect(m.index(2, 0));
    Drag(t.viewport(), r.center(), {r.center() + QPoint(1, 0)});
    // The table chose row 2 before the delegate heard of the press; moves go nowhere.
    EXPECT_EQ(log.calls, (std::vector<std::pair<std::string, int>>{{"began", 2}, {"ended", 2}}));
    MySelectButton b;
    EXPECT_FALSE(b.ifSelected());
    // Set by name through Qt's property system, and it must reach the same state that ifSelected()
    // reads.
    b.setProperty("ifSelected", true);
    EXPECT_TRUE(b.ifSelected());
}

// ------------------------------------------------------------------ notices and alerts

TEST_F(Peripheral, NoticesGoToTheKeyWindowAndHideAfterTheirOwnTime) {
    QMainWindow* w = window();
    // Without a parent the notice picks the key window. It is held in a QPointer because it
    // deletes itself, and the test has to notice that.
    QPointer<HudView> a = HudView::showSuccess(QStringLiteral("Saved"), nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->parentWidget(), w);
    EXPECT_EQ(a->iconName(), "success.png");
    EXPECT_EQ(a->labelText(), "Saved");
    EXPECT_FALSE(a->findChild<QLabel*>(QStringLiteral("customView"))->pixmap().isNull());
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->geometry(), w->rect());
    EXPECT_TRUE(screenshot::MatchesReference(w, kRefs + QStringLiteral("/hud_success.png")));

    // Each notice runs for its own 700 ms: a starts at 0 and goes at 700, b and c start at 300 and
    // go at 1000. A later notice must neither prolong nor end an earlier one.
    timers.advance(300);
    QPointer<HudView> b = HudView::showSuccess(QStringLiteral("Saved again"), nullptr);
    QPointer<HudView> c = HudView::showError(QStringLiteral("Failed"), w->centralWidget());
    EXPECT_EQ(c->parentWidget(), w->centralWidget());
    EXPECT_EQ(c->iconName(), "error.png");
    timers.advance(399);
    flushDeletes();
    EXPECT_TRUE(a && a->isVisible());
    timers.advance(1); // a's own 0.7 s
    flushDeletes();
    EXPECT_FALSE(a);
    ASSERT_TRUE(b && c);
    EXPECT_TRUE(b->isVisible());
    timers.advance(300);
    flushDeletes();
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);

    QPointer<HudView> m = HudView::showMessag(QStringLiteral("Working"), nullptr);
    EXPECT_TRUE(m->dimBackground());
    EXPECT_TRUE(m->iconName().isEmpty());
    // Far longer than the 0.7 s of the other notices, to show that this kind has no time limit.
    timers.advance(10000);
    flushDeletes();
    ASSERT_TRUE(m); // the caller hides this one
    // The notice has to go on covering its window when the window is resized.
    w->resize(300, 400);
    EXPECT_EQ(m->size(), QSize(300, 400));
    // Hiding also releases the notice, so a caller must not use the pointer after this.
    m->hide();
    flushDeletes();
    EXPECT_FALSE(m);
}

TEST_F(Peripheral, OneButtonAlertsOpenWithoutBlocking) {
    window();
    // The call returns while the box is still open. The box deletes itself once answered, so the
    // QPointer is what may safely be asked afterwards.
    QPointer<QMessageBox> box = UIHelpers::showAlertWithTitle(QStringLiteral("Title"), QStringLiteral("Body"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), "OK");
    EXPECT_EQ(box->text(), "Title");
    EXPECT_EQ(box->informativeText(), "Body");
    QTest::mouseClick(box->buttons()[0], Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(box);
    // Without the optional texts the second line is empty; the button's "OK" was checked above.
    QMessageBox* only = UIHelpers::showAlertWithTitle(QStringLiteral("Only a title"));
    EXPECT_TRUE(only->informativeText().isEmpty());
    QMessageBox* custom = UIHelpers::showAlertWithTitle(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Fine"));
    EXPECT_EQ(custom->buttons()[0]->text(), "Fine");
}

// Reads the password during the call, because the alert, and its text field with it, is deleted
// soon after the click.
struct AlertLog : AlertViewDelegate {
    std::vector<std::pair<int, QString>> clicks;
    void alertViewClickedButtonAtIndex(PwdInputAlert* a, int index) override {
        clicks.push_back({index, a->textField()->text()});
    }
};

TEST_F(Peripheral, PasswordAlertAsksAgainAndTellsItsDelegate) {
    window();
    AlertLog log;
    // The alert calls log when it is answered, so log has to live at least until then.
    QPointer<PwdInputAlert> a = allocPwdInputAlert(QStringLiteral("Device 1"), &log);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isVisible()); // the caller shows it
    EXPECT_EQ(a->windowTitle(), "Wrong password");
    EXPECT_EQ(a->message(), "Device 1");
    ASSERT_EQ(a->numberOfButtons(), 2);
    EXPECT_EQ(a->buttonAtIndex(0)->text(), "Cancel");
    EXPECT_EQ(a->buttonAtIndex(1)->text(), "Confirm");
    // An index past the last button gives null, so callers can ask without checking the number
    // first.
    EXPECT_EQ(a->buttonAtIndex(2), nullptr);
    EXPECT_EQ(a->textField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(a->textField()->placeholderText(), "Enter the password again");
    EXPECT_EQ(a->textField()->width(), Points::pt(200));
    a->open();
    QTest::keyClicks(a->textField(), QStringLiteral("s3cret"));
    EXPECT_TRUE(screenshot::MatchesReference(a, kRefs + QStringLiteral("/pwd_alert.png")));
    QTest::mouseClick(a->buttonAtIndex(1), Qt::LeftButton);
    ASSERT_EQ(log.clicks.size(), 1u);
    // The field hides the password just on the screen; its text still holds what was typed. Index
    // 1 is the confirm button.
    EXPECT_EQ(log.clicks[0], std::make_pair(1, QStringLiteral("s3cret")));
    flushDeletes();
    EXPECT_FALSE(a);
}

// ------------------------------------------------------------------ version and help

TEST_F(Peripheral, VersionScreenShowsTheVersionAndGoesBack) {
    NavigationStack stack;
    stack.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
    auto* root = new QWidget();
    stack.setRoot(root);
    stack.show();
    QPointer<VersionViewController> v = new VersionViewController();
    stack.present(v);
    EXPECT_EQ(v->navigationBar()->titleLabel()->text(), "Version");
    // The room between the keys, 8 points clear of them on both sides.
    EXPECT_EQ(v->navigationBar()->titleLabel()->size(), QSize(v->width() - Points::pt(116), Points::pt(44)));
    EXPECT_EQ(v->versionLabel()->text(), GUI::GUI_TS("Version_is") + " " + VersionViewController::shortVersionString());
    EXPECT_TRUE(v->versionLabel()->text().contains("1.0.0"));
    // How far the label's middle lies from the middle of the screen. Two pixels are allowed in
    // all, since halves are rounded separately for the position and the size.
    const QPoint centre = v->versionLabel()->geometry().center() -
                          QPoint(Points::pt(Points::kScreenWidth / 2), Points::pt(Points::kScreenHeight / 2));
    EXPECT_LE(centre.manhattanLength(), 2) << centre.x() << "," << centre.y(); // whole pixels
    EXPECT_TRUE(screenshot::MatchesReference(v, kRefs + QStringLiteral("/version.png")));
    // The left key takes the screen off the stack, which also releases it, so the root is on top
    // and v becomes null.
    QTest::mouseClick(v->navigationBar()->btnLeft(), Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(stack.top(), root);
    EXPECT_FALSE(v);
}

// The help screen follows the window: at a desktop's and a small phone's size each page is the
// window's width, the page shown stays shown, and every picture keeps its own shape.
TEST_F(Peripheral, HelpScreenFollowsTheWindowAndKeepsThePicturesShape) {
    NavigationStack stack;
    HelpViewController* h = presentHelp(stack);
    QWidget* vp = h->scrollView()->viewport();
    const QPoint mid = vp->rect().center();
    // Moves to the second page first: on the first page the offset is 0 at every width, so a page
    // lost on resizing would go unnoticed.
    Drag(vp, mid + QPoint(120, 0), {mid + QPoint(60, 0), mid, mid - QPoint(120, 0)});
    ASSERT_EQ(h->pageControl()->currentPage(), 1);
    const QSizeF picture(300, 480);  // help_N.svg
    for (QSize size : {QSize(1280, 800), QSize(320, 568), QSize(375, 667)}) {
        SCOPED_TRACE(size.width());
        stack.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(h->size(), size);
        EXPECT_EQ(h->scrollView()->width(), size.width());
        EXPECT_EQ(h->scrollView()->widget()->width(), 4 * size.width());
        // The offset has to be set anew with the width: the second page starts at 1280 in the wide
        // window but at 320 in the narrow one.
        EXPECT_EQ(h->scrollView()->contentOffset().x(), size.width()) << "the second page no longer shown";
        for (int i = 0; i < 4; i++) {
            QPushButton* b = h->pageButton(i);
            EXPECT_EQ(b->parentWidget()->geometry(), QRect(i * size.width(), 0, size.width(), h->scrollView()->height()));
            // 300 / 480 = 0.625. The small tolerance covers sides rounded to whole pixels.
            EXPECT_NEAR(double(b->width()) / b->height(), picture.width() / picture.height(), 0.02) << "page " << i;
            EXPECT_LE(b->width(), size.width());
            EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << "page " << i;
        }
        EXPECT_EQ(h->pageControl()->width(), size.width());
    }
}

TEST_F(Peripheral, HelpScreenPagesThroughFourPicturesAndStopsAtTheLast) {
    NavigationStack stack;
    HelpViewController* h = presentHelp(stack);
    const int W = Points::pt(Points::kScreenWidth);
    EXPECT_EQ(h->navigationBar()->titleLabel()->text(), "Help");
    for (int i = 0; i < 4; i++) {
        QPushButton* b = h->pageButton(i);
        ASSERT_TRUE(b);
        // Buttons are named from 0 but the pictures from 1, so button "0" shows help_1.png and
        // button "3" shows help_4.png.
        EXPECT_EQ(b->objectName(), QString::number(i));
        EXPECT_EQ(b->property("imageName").toString(), QStringLiteral("help_%1.png").arg(i + 1));
        EXPECT_TRUE(b->styleSheet().contains("border-image"));
    }
    PageControl* dots = h->pageControl();
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->numberOfPages(), 4);
    EXPECT_EQ(dots->currentPage(), 0);
    EXPECT_TRUE(screenshot::MatchesReference(h, kRefs + QStringLiteral("/help.png")));

    QWidget* vp = h->scrollView()->viewport();
    const QPoint mid = vp->rect().center();
    // Travels 240 pixels to the left, far enough to turn one page.
    auto swipeLeft = [&] { Drag(vp, mid + QPoint(120, 0), {mid + QPoint(60, 0), mid, mid - QPoint(120, 0)}); };
    std::vector<int> pages;
    for (int i = 0; i < 5; i++) {
        swipeLeft();
        pages.push_back(dots->currentPage());
    }
    // Four pages allow three turns; the fourth and fifth swipes must leave the last page in place.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 3, 3}));
    EXPECT_EQ(h->scrollView()->contentOffset().x(), 3 * W); // never past the last page
    // A short drag falls back to the page it started on.
    Drag(vp, mid, {mid + QPoint(30, 0), mid + QPoint(40, 0)});
    EXPECT_EQ(dots->currentPage(), 3);
    // 200 pixels to the right, against 40 in the drag before, is enough to go back one page.
    Drag(vp, mid - QPoint(100, 0), {mid, mid + QPoint(100, 0)});
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(h->scrollView()->contentOffset().x(), 2 * W);

    // The picture is fitted to exactly the size asked for: keeping its 2:1 shape would have given
    // 10 by 5.
    const QImage small = HelpViewController::OriginImage(QImage(40, 20, QImage::Format_RGB32), QSize(10, 7));
    EXPECT_EQ(small.size(), QSize(10, 7));
    // Going back leaves just the root on the stack, so h is not used after this.
    h->backAction();
    EXPECT_EQ(stack.depth(), 1);
}

// ------------------------------------------------------------------ error detail card

TEST_F(Peripheral, DetailCardFlipsOnceToTheWholeMessage) {
    QMainWindow* w = window();
    // Six repeats make the text too long for a line or two, which the height check after the flip
    // relies on.
    const QString msg = QStringLiteral("The device answered -11301 while logging in. ").repeated(6);
    // The card puts itself on an overlay over the key window as soon as it is built, so no
    // separate call shows it.
    auto* card = new ShowDetailView(QStringLiteral("Login failed"), msg);
    QPointer<QWidget> overlay = card->overlayWindow();
    EXPECT_EQ(overlay->parentWidget(), w);
    EXPECT_TRUE(overlay->isVisible());
    // The overlay has to catch the mouse, or clicks beside the card would reach the window
    // beneath.
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QSize s = w->size();
    EXPECT_EQ(card->size(), QSize(qRound(0.8 * s.width()), qRound(0.3 * s.height())));
    EXPECT_LE((card->geometry().center() - overlay->rect().center()).manhattanLength(), 2);
    EXPECT_EQ(card->errText()->text(), "Error");
    EXPECT_EQ(card->contentView()->objectName(), "1111");
    EXPECT_EQ(card->contentView()->currentWidget(), card->titleLabel());
    EXPECT_EQ(card->titleLabel()->text(), "Login failed");
    EXPECT_FALSE(card->isTransfrom());

    // A horizontal swipe over the content starts the flip; it lands after 1.0 s.
    QWidget* content = card->contentView();
    const QPoint c = content->rect().center();
    Drag(content, c + QPoint(60, 0), {c + QPoint(20, 0), c - QPoint(40, 0)});
    // The flip counts as done at its end, not at the swipe, so 1 ms before the full second the
    // card still reports the old side.
    timers.advance(999);
    EXPECT_FALSE(card->isTransfrom());
    timers.advance(1);
    ASSERT_TRUE(card->isTransfrom());
    EXPECT_EQ(card->contentView()->currentWidget(), card->messageLabel());
    EXPECT_EQ(card->messageLabel()->text(), msg);
    EXPECT_TRUE(card->messageLabel()->wordWrap());
    EXPECT_EQ(card->errText()->text(), "Error details");
    EXPECT_GT(card->heightOfContentText(), QFontMetrics(card->messageLabel()->font()).height() * 2);
    // The card grows by the height of the wrapped text on top of the 0.3 of the window it started
    // with.
    EXPECT_EQ(card->height(), card->heightOfContentText() + qRound(0.3 * s.height()));
    EXPECT_TRUE(screenshot::MatchesReference(overlay, kRefs + QStringLiteral("/detail_card.png")));

    const QRect before = card->geometry();
    card->swipeContentView(); // a second swipe changes nothing
    timers.advance(2000);
    EXPECT_EQ(card->geometry(), before);
    // No timer may be left over that could call into the card after it has been closed.
    EXPECT_EQ(timers.pending(), 0u);

    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(overlay);
}

// ------------------------------------------------------------------ error texts from resources

TEST_F(Peripheral, ErrorTextsComeFromAResourceDictionary) {
    QTemporaryDir res;
    // The keys are the error numbers written as text, so -100 is looked up as "-100".
    ASSERT_TRUE(PlistFile::write(res.path() + "/errors.plist",
                                 QVariantMap{{"-100", QString::fromUtf8("设备离线")}, {"7", "seven"}}));
    AppPaths::setResources(res.path());
    ToolModel& m = ToolModel::shareToolModel();
    EXPECT_EQ(&m, &ToolModel::shareToolModel());
    EXPECT_EQ(m.parseErrorWithFileName("errors", "plist", -100), QByteArray("设备离线"));
    EXPECT_EQ(m.parseErrorWithFileName("errors", "plist", 7), QByteArray("seven"));
    // A number that is not listed gives a null array, and so does a file that cannot be found or
    // read, so a caller needs one check for all of these.
    EXPECT_TRUE(m.parseErrorWithFileName("errors", "plist", 8).isNull());
    EXPECT_TRUE(m.parseErrorWithFileName("missing", "plist", 7).isNull());
    // A name or an ending with a path in it finds nothing.
    EXPECT_TRUE(m.parseErrorWithFileName("../errors", "plist", 7).isNull());
    EXPECT_TRUE(m.parseErrorWithFileName("errors", "../plist", 7).isNull());
    // A dictionary cut off after its key: even the number it names must not give a text.
    QFile bad(res.path() + "/bad.plist");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<plist><dict><key>7</key>");
    bad.close();
    EXPECT_TRUE(m.parseErrorWithFileName("bad", "plist", 7).isNull());
    EXPECT_TRUE(QFile::exists(res.path() + "/bad.plist")); // a resource is never moved aside
    // Put back before the temporary folder disappears, as the path is shared by all tests.
    AppPaths::setResources(QString());
}

// ------------------------------------------------------------------ crash alert

TEST(CrashReport, TextHasEveryLabelInItsOrder) {
    CrashAppInfo app{"Viewer", "2.3.4", "77", "debian", "12", "x86_64"};
    CrashException ex;
    ex.name = "std::runtime_error";
    ex.reason = "bad state";
    ex.callStack = QStringList{"frame0", "frame1"};
    ex.addresses = QStringList{"a5", "a6"};
    // The labels mix full-width and plain colons, and the comparison is exact, so they must not be
    // evened out. The stack frames come first, one per line, then the addresses.
    const QByteArray want =
        "\n应用名称：Viewer\n应用程序版本:2.3.4\n版本号码：77\n设备名称：debian\n手机系统版本：12\n手机型号：x86_64\n"
        "type : std::runtime_error\ncrash reason : bad state\ncall stack info : frame0\nframe1\na5\na6\n";
    EXPECT_EQ(BuildCrashReport(app, ex).toUtf8(), want);
}

TEST_F(Peripheral, CrashAlertReportsFirstAndKeepsTheAppRunningUntilQuit) {
    window();
    std::vector<QByteArray> reports;
    std::vector<QString> ends;
    // Both hooks stand in for real effects: this one collects the report, and the next takes the
    // place of ending the process, without which the test could not go on.
    SetCrashLogForTests([&](const QByteArray& t) {
        reports.push_back(t);
        return 0;
    });
    SetCrashEndForTests([&](const CrashException& e) { ends.push_back(e.name); });
    CrashException ex;
    ex.name = "std::logic_error";
    ex.reason = QString::fromUtf8("状态错误");
    ex.callStack = QStringList{"f0"};
    ex.addresses = UncaughtExceptionHandler::backtrace();
    // The number depends on how deep the stack is, so just the upper limit is checked.
    EXPECT_LE(ex.addresses.size(), 5);

    // The alert's title follows the language; its message is the same fixed text in every one.
    SettingsStore::standard().setValue(SettingKeys::kLanguage, "zh_cn");
    LoadLanguageTable();
    UncaughtExceptionHandler h;
    int ticksAfterContinue = 0;
    // handleException() does not return until Quit is chosen, so the steps are queued beforehand
    // and run from the event loop it keeps going while it waits.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(h.alert());
        EXPECT_EQ(h.alert()->windowTitle(), QString::fromUtf8("未处理的异常"));
        EXPECT_EQ(h.alert()->informativeText(),
                  "You can try to continue but the application may be unstable.\n\n, Debug details follow:\n" + ex.reason +
                      "\n" + ex.addresses.join(u'\n'));
        EXPECT_EQ(reports.size(), 1u); // the report went out before the wait
        QTest::mouseClick(h.alert()->findChild<QPushButton*>("button1"), Qt::LeftButton); // Continue
        EXPECT_FALSE(h.dismissed());
        // The application goes on: its events are still handled.
        QTimer::singleShot(0, [&] {
            ++ticksAfterContinue;
            EXPECT_TRUE(ends.empty());
            h.alertViewClickedButtonAtIndex(1); // another Continue: still running
            QTimer::singleShot(0, [&] {
                ++ticksAfterContinue;
                // Index 0 is Quit and ends the wait; index 1 above let it go on.
                h.alertViewClickedButtonAtIndex(0); // Quit
            });
        });
    });
    h.handleException(ex);
    EXPECT_TRUE(h.dismissed());
    // Both nested steps have run, so the application really continued twice before it ended.
    EXPECT_EQ(ticksAfterContinue, 2);
    // Still one report: the two Continues and the Quit did not send it again.
    ASSERT_EQ(reports.size(), 1u);
    const QString text = QString::fromUtf8(reports[0]);
    EXPECT_TRUE(text.contains(QString::fromUtf8("crash reason : 状态错误\n")));
    EXPECT_TRUE(text.contains("type : std::logic_error\n"));
    // The end hook ran once, after Quit, and was given the exception the alert was about.
    EXPECT_EQ(ends, std::vector<QString>{"std::logic_error"});
    // Both hooks refer to locals of this test, so they have to be removed before it returns.
    SetCrashLogForTests(nullptr);
    SetCrashEndForTests(nullptr);
}

} // namespace

#include "shell/MainWindow.h"

namespace {

TEST_F(Peripheral, ShellHomeOpensTheVersionAndHelpScreens) {
    // Lives on the test's own stack, so it is already gone when TearDown deletes the top-level
    // windows that are left.
    MainWindow w;
    w.show();
    QTest::mouseClick(w.home()->versionButton(), Qt::LeftButton);
    ASSERT_EQ(w.stack()->top()->objectName(), "VersionViewController");
    // The cast is not checked at run time; the ASSERT on the object name before it is what makes
    // it valid. Going back must bring up the same home page again, ready for the next button.
    QTest::mouseClick(static_cast<VersionViewController*>(w.stack()->top())->navigationBar()->btnLeft(), Qt::LeftButton);
    EXPECT_EQ(w.stack()->top(), w.home());
    QTest::mouseClick(w.home()->helpButton(), Qt::LeftButton);
    EXPECT_EQ(w.stack()->top()->objectName(), "HelpViewController");
}

} // namespace
