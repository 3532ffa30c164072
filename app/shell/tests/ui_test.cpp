#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include "TestHome.h"
#include "TeskSDK/UIBridge.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/BaseViewController.h"
#include "shell/FootView.h"
#include "shell/GestureRecognizer.h"
#include "shell/GUI.h"
#include "shell/TableView.h"
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QStringListModel>
#include "shell/MainWindow.h"
#include "shell/Covering.h"
#include "shell/LabelFit.h"
#include "shell/PlainLabels.h"
#include "shell/Points.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/PullListView.h"
#include "shell/TeskMsgListener.h"
#include "shell/ToastView.h"

namespace {

using UiTest = ShellFixture;

class CountingScreen : public BaseViewController {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        ids.push_back(m->id);
        texts.push_back(m->str ? m->str : "");
    }
    std::vector<int> ids;
    std::vector<std::string> texts;
};

class CountingListener : public TeskMsgListener {
public:
    void OnTeskSDKResult(MsgContent* m) override { got.push_back(m->param1); }
    std::vector<int> got;
};

TEST_F(UiTest, BusDeliversSynchronouslyAndDropsDestroyedObservers) {
    auto& nc = NotificationCenter::defaultCenter();
    int seenP1 = 0, seenP2 = 0, calls = 0;
    void* seenObj = nullptr;
    auto* owner = new QObject();
    nc.addObserver(Notify::DevListUpdate, owner, [&](const NSMessage* m) {
        ++calls;
        seenP1 = m->param1;
        seenP2 = m->param2;
        seenObj = m->obj;
    });
    int records[3] = {1, 2, 3};
    GUI::SendMessag(Notify::DevListUpdate, records, 3);
    EXPECT_EQ(calls, 1); // ran before the post returned
    EXPECT_EQ(seenP1, 3);
    EXPECT_EQ(seenP2, 0);
    EXPECT_EQ(seenObj, records);
    GUI::SendMessag(Notify::OnAddDev, 9); // nobody observes: no effect
    EXPECT_EQ(calls, 1);

    delete owner;
    GUI::SendMessag(Notify::DevListUpdate, 1, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nc.observerCount(Notify::DevListUpdate), 0);

    // An observer that removes itself and another one while the post runs.
    QObject a, b;
    int aCalls = 0, bCalls = 0;
    int tokenB = 0;
    int tokenA = nc.addObserver("X", &a, [&](const NSMessage*) {
        ++aCalls;
        nc.removeObserver(tokenA);
        nc.removeObserver(tokenB);
    });
    tokenB = nc.addObserver("X", &b, [&](const NSMessage*) { ++bCalls; });
    nc.post("X");
    nc.post("X");
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 0);
}

TEST_F(UiTest, ScreensRegisterWhenLoadedAndDropResultsWhenDestroyed) {
    auto* s1 = new CountingScreen();
    auto* s2 = new CountingScreen();
    EXPECT_EQ(s1->MsgHandle(), 0); // not loaded yet
    s1->loadViewIfNeeded();
    s2->loadViewIfNeeded();
    s1->loadViewIfNeeded(); // loads once
    EXPECT_GT(s1->MsgHandle(), 0);
    EXPECT_GT(s2->MsgHandle(), 0);
    EXPECT_NE(s1->MsgHandle(), s2->MsgHandle());

    IOS_PostMsgWithData(s1->MsgHandle(), 5001, 7, 0, 0, "hello", nullptr, 0, 1);
    int dead = s2->MsgHandle();
    IOS_PostSimpleMsg(dead, 5002, 2, 0, 0, 0); // outstanding when the screen goes
    delete s2;
    XMainLoop::RunPending();
    EXPECT_EQ(s1->ids, std::vector<int>{5001});
    EXPECT_EQ(s1->texts, std::vector<std::string>{"hello"});
    IOS_PostSimpleMsg(dead, 5003, 2, 0, 0, 0);
    XMainLoop::RunPending(); // nothing is delivered, nothing fails
    delete s1;
}

TEST_F(UiTest, ListenerRegistersFromCreation) {
    auto* l = new CountingListener();
    int id = l->msgHandle();
    EXPECT_GT(id, 0);
    IOS_PostSimpleMsg(id, 5100, 0, 11, 0, 0);
    XMainLoop::RunPending();
    EXPECT_EQ(l->got, std::vector<int>{11});
    delete l;
    IOS_PostSimpleMsg(id, 5100, 0, 12, 0, 0);
    XMainLoop::RunPending();
}

TEST_F(UiTest, ResignActiveDismissesTheOverlay) {
    CountingScreen s;
    s.loadViewIfNeeded();
    GUI::ShowError("bad thing");
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), "bad thing");
    NotificationCenter::defaultCenter().post(Notify::WillResignActive);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

TEST_F(UiTest, ErrorOverlayHidesAfterThreeSecondsOfVirtualTime) {
    GUI::ShowNError(-99);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_TRUE(ProgressHUD::instance().text().endsWith("(-99)"));
    timers.advance(2999);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    ProgressHUD::instance().showError("second", 3000); // a new message restarts the time
    timers.advance(1);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    timers.advance(2999);
    EXPECT_FALSE(ProgressHUD::instance().isShown());

    QWidget host;
    host.resize(300, 300);
    QPointer<ToastView> t = ToastView::show(&host, "saved", 2000);
    EXPECT_TRUE(t);
    timers.advance(2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(t);
}

TEST_F(UiTest, AlertsOpenWithoutBlocking) {
    QPointer<QMessageBox> box = GUI::ShowInfo("Cancel", "prompt");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Cancel");
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

// Outside text in any label shows as written: a label left to guess becomes plain text before
// it first shows; a label of the application's own markup keeps it.
TEST_F(UiTest, LabelsShowOutsideTextAsWritten) {
    const char* texts[] = {"Hof <B> Tor", "<img src=\"x.png\">", "<a href=\"http://example.invalid\">x</a>",
                           "<table><tr><td>1</td></tr></table>", "<h1>Big</h1>", "a &lt; b"};
    QWidget host;
    for (const char* t : texts) {
        auto* l = new QLabel(QString::fromUtf8(t), &host);
        auto* toast = ToastView::show(&host, QString::fromUtf8(t), 1000);
        host.show();
        l->show();
        for (QLabel* shown : {l, static_cast<QLabel*>(toast)}) {
            EXPECT_EQ(shown->textFormat(), Qt::PlainText) << t;
            EXPECT_FALSE(PlainLabels::showsOutsideMarkup(shown)) << t;
            if (!shown->wordWrap()) {
                EXPECT_GE(shown->sizeHint().width(), QFontMetrics(shown->font()).horizontalAdvance(shown->text())) << t;
            }
        }
        // Made after the window showed: still polished before its first showing.
        auto* late = new QLabel(QString::fromUtf8(t), &host);
        late->show();
        EXPECT_EQ(late->textFormat(), Qt::PlainText) << t;
    }
    auto* own = new QLabel(&host);
    PlainLabels::allowOwnMarkup(own);
    own->setText(QStringLiteral("<small>%1</small>").arg(QStringLiteral("Hof <B> Tor").toHtmlEscaped()));
    own->show();
    EXPECT_EQ(own->textFormat(), Qt::RichText);
    EXPECT_FALSE(PlainLabels::showsOutsideMarkup(own));
    // A name cut to fit keeps the whole in its tool tip, which shows it as written too.
    auto* fit = new QLabel(&host);
    fit->resize(40, 20);
    const QString name = QStringLiteral("Hof <B> Tor <img src=\"x.png\"> and a long rest");
    LabelFit::setText(fit, name, 14, 14);
    ASSERT_FALSE(fit->toolTip().isEmpty());
    QTextDocument tip;
    tip.setHtml(fit->toolTip());
    EXPECT_EQ(tip.toPlainText(), name);
    // A label told to guess after it showed is what the check finds.
    auto* guessing = new QLabel(QStringLiteral("Hof <B> Tor"), &host);
    guessing->show();
    guessing->setTextFormat(Qt::AutoText);
    EXPECT_TRUE(PlainLabels::showsOutsideMarkup(guessing));
}

TEST_F(UiTest, NavigationStackLifeCycle) {
    NavigationStack nav;
    auto* root = new CountingScreen();
    nav.setRoot(root);
    nav.show();
    EXPECT_TRUE(root->isViewLoaded());
    QPointer<CountingScreen> second = new CountingScreen();
    root->presentOrderViewController(second);
    EXPECT_EQ(nav.depth(), 1); // queued, not yet presented
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.top(), second);
    EXPECT_TRUE(second->isViewLoaded());
    EXPECT_FALSE(root->isVisible());
    second->dismissViewController();
    EXPECT_EQ(nav.top(), root);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);

    auto* kept = new CountingScreen();
    kept->setProperty("keepAlive", true);
    nav.push(kept);
    nav.push(new CountingScreen());
    nav.dismiss(kept); // also removes what is above it
    EXPECT_EQ(nav.depth(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(kept->parent(), nullptr);
    delete kept;
}

int CountChildren(QWidget* w, const char* name) {
    int n = 0;
    for (QObject* o : w->children())
        if (o->objectName() == name) ++n;
    return n;
}

TEST_F(UiTest, NavigationBarLaysOutOnlyWhenShown) {
    MyNavigationBar bar;
    auto* title = new QLabel("T");
    title->setObjectName("titleLabel");
    bar.setTitleLabel(title);
    auto* left = new QPushButton("<");
    left->setObjectName("btnLeft");
    bar.setBtnLeft(left);
    bar.setNeedsDisplay();
    EXPECT_TRUE(bar.children().isEmpty()); // inert until shown
    bar.showMyNavBar();
    EXPECT_EQ(CountChildren(&bar, "btnLeft"), 1);
    EXPECT_EQ(bar.arrayRubbish().size(), 2);

    auto* left2 = new QPushButton("<<");
    left2->setObjectName("btnLeft");
    bar.setBtnLeft(left2);
    bar.setNeedsDisplay();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountChildren(&bar, "btnLeft"), 1);
    EXPECT_EQ(bar.btnLeft()->text(), "<<");
    // Stacking: title below the left button.
    QList<QWidget*> order;
    for (QObject* o : bar.children())
        if (auto* w = qobject_cast<QWidget*>(o)) order << w;
    EXPECT_LT(order.indexOf(title), order.indexOf(left2));

    QWidget screen;
    screen.resize(375, 667);
    bool backed = false;
    MyNavigationBar* full = MyNavigationBar::makeFullBar(&screen, "OK", [&] { backed = true; });
    EXPECT_EQ(full->geometry(), QRect(0, 0, 375, 64));
    EXPECT_EQ(full->btnLeft()->geometry(), QRect(5, 22, 40, 40));
    EXPECT_EQ(full->btnLeft()->property("imageName").toString(), "new_back.png");
    EXPECT_EQ(full->imgView()->property("imageName").toString(), "naviBarImage.png");
    QTest::mouseClick(full->btnLeft(), Qt::LeftButton);
    EXPECT_TRUE(backed);
    MyNavigationBar* compact = MyNavigationBar::makeCompactBar(&screen, "OK", 120, 25, nullptr);
    EXPECT_EQ(compact->geometry(), QRect(0, 22, 375, 44));
    // One title look: the whole width between the buttons, centred, whatever width was asked.
    // (8 points clear of the back key, as far from both sides so that it stays centred).
    EXPECT_EQ(compact->titleLabel()->geometry(), QRect(58, 0, 259, 44));
    EXPECT_EQ(compact->titleLabel()->font().pointSizeF(), full->titleLabel()->font().pointSizeF());
    // No empty strip above the compact bar: the bar's colour reaches the window's top, and
    // follows the bar when the screen lays it out again.
    screen.show();
    auto* strip = screen.findChild<QWidget*>("barStrip");
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 375, 22));
    compact->setGeometry(0, 22, 1280, 44);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 1280, 22));
    screen.hide();
    EXPECT_EQ(MyNavigationBar::createNavBarUseFrameOfIOS7(&screen, QRectF(0, 20, 375, 40))->geometry(), QRect(0, 20, 375, 40));
}

// The shell's bars follow their own width in any order of sizes: the background spans the
// bar, the right key keeps its margin from the right side, and the title stays centred with
// 8 points clear of both keys (a title longer than the room drawn smaller, down to 70 %).
TEST_F(UiTest, NavigationBarFollowsItsWidth) {
    QWidget screen;
    screen.resize(375, 667);
    MyNavigationBar* bar = MyNavigationBar::makeCompactBar(&screen, "OK", 200, 25, nullptr);
    bar->titleLabel()->setText(QStringLiteral("A rather long title for a small phone"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setGeometry(375 - 60, 10, 50, 30);
    bar->setBtnRight(save);
    bar->showMyNavBar();
    screen.show();
    const double fullSize = bar->titleLabel()->property("fullTitleSize").toDouble();
    for (const int w : {320, 375, 1280, 320, 375}) {
        SCOPED_TRACE(w);
        bar->setGeometry(0, 22, w, 44);
        EXPECT_EQ(bar->imgView()->geometry(), QRect(0, 0, w, 44));
        EXPECT_EQ(save->geometry(), QRect(w - 60, 10, 50, 30));
        const QRect t = bar->titleLabel()->geometry();
        EXPECT_EQ(t.left(), w - 1 - t.right()) << "centred";
        EXPECT_GE(save->x() - t.right() - 1, 8);
        EXPECT_GE(t.left() - bar->btnLeft()->geometry().right() - 1, 8);
        const QFont f = bar->titleLabel()->font();
        const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        EXPECT_GE(size, fullSize * 0.7 - 0.5);
        if (w == 1280) EXPECT_DOUBLE_EQ(size, fullSize) << "the title grows back on a wide bar";
    }
}

// Rows placed by the owner's cell function for the width they were filled at follow a new
// width: the title keeps its left place, a value at the right edge stays at the right edge, a
// full-width line stretches, and what the user typed in a row is kept (nothing is refilled).
TEST_F(UiTest, TableRowsFollowANewWidth) {
    QStringListModel model(QStringList{"a", "b"});
    TableView table;
    table.resize(375, 300);
    table.setRowHeight(50);
    table.registerCell("row", [] { return new TableViewCell("row"); });
    int fills = 0;
    table.setCellFunction([&](TableView* t, int row) {
        ++fills;
        TableViewCell* c = t->dequeueReusableCell("row");
        const int w = t->maximumViewportSize().width();
        c->resize(w, 50);
        auto* title = c->findChild<QLabel*>("title");
        if (!title) title = new QLabel(c);
        title->setObjectName("title");
        title->setGeometry(15, 0, 100, 50);
        auto* value = c->findChild<QLineEdit*>("value");
        if (!value) value = new QLineEdit(c);
        value->setObjectName("value");
        value->setGeometry(w - 175, 0, 160, 50);
        value->setText(QString::number(row));
        auto* line = c->findChild<QWidget*>("separator");
        if (!line) line = new QWidget(c);
        line->setObjectName("separator");
        line->setGeometry(0, 49, w, 1);
        return c;
    });
    table.setModel(&model);
    table.show();
    ASSERT_TRUE(table.cellForRow(0));
    table.cellForRow(0)->findChild<QLineEdit*>("value")->setText("typed");
    const int filled = fills;
    for (int width : {1280, 320, 375}) {
        table.resize(width, 300);
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        TableViewCell* c = table.cellForRow(0);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->width(), table.maximumViewportSize().width());
        EXPECT_EQ(c->findChild<QLabel*>("title")->geometry(), QRect(15, 0, 100, 50));
        EXPECT_EQ(c->findChild<QLineEdit*>("value")->geometry(), QRect(c->width() - 175, 0, 160, 50));
        EXPECT_EQ(c->findChild<QWidget*>("separator")->geometry(), QRect(0, 49, c->width(), 1));
        EXPECT_EQ(c->findChild<QLineEdit*>("value")->text(), "typed");
    }
    EXPECT_EQ(fills, filled);
}

class Delegate : public FootViewDelegate {
public:
    bool answersTrigger() const override { return true; }
    void egoRefreshTableFootDidTriggerRefresh(FootView*) override { ++triggered; }
    std::optional<QDateTime> egoRefreshTableFootDataSourceLastUpdated(FootView*) override { return date; }
    int triggered = 0;
    std::optional<QDateTime> date;
};

void Drag(QWidget* w, int dy) {
    QPoint from(100, 300);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from - QPoint(0, dy / 2));
    QTest::mouseMove(w, from - QPoint(0, dy));
    QTest::mouseRelease(w, Qt::LeftButton, {}, from - QPoint(0, dy));
}

TEST_F(UiTest, FooterPullDistances) {
    struct Case {
        int dy;
        bool refreshes;
    } cases[] = {{66, true}, {60, false}, {65, true}, {64, false}};
    for (const auto& c : cases) {
        PullListView list;
        list.resize(375, 500);
        list.show();
        auto d = std::make_shared<Delegate>();
        list.footer()->setDelegate(d);
        Drag(&list, c.dy);
        EXPECT_EQ(d->triggered, c.refreshes ? 1 : 0) << c.dy;
        EXPECT_EQ(list.footer()->state(), c.refreshes ? FootView::Loading : FootView::Normal) << c.dy;
        if (c.refreshes) {
            EXPECT_TRUE(list.footer()->isActivityAnimating());
            timers.advance(200);
            EXPECT_EQ(list.contentInsets().top(), 60);
        }
    }
}

TEST_F(UiTest, FooterStatesAndInsets) {
    PullListView list;
    list.resize(375, 500);
    FootView* f = list.footer();
    EXPECT_EQ(f->state(), FootView::Normal);
    EXPECT_EQ(f->statusLabel()->text(), GUI::GUI_TS("drop_down_refresh"));
    EXPECT_EQ(f->lastUpdatedLabel()->text(), ""); // no delegate date

    // A delegate that does not answer the loading question counts as not loading.
    auto d = std::make_shared<FootViewDelegate>();
    f->setDelegate(d);
    QPoint from(100, 300);
    QTest::mousePress(&list, Qt::LeftButton, {}, from);
    QTest::mouseMove(&list, from - QPoint(0, 70));
    EXPECT_EQ(f->state(), FootView::Pulling);
    QTest::mouseMove(&list, from + QPoint(0, 5));
    EXPECT_EQ(f->state(), FootView::Normal);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, from + QPoint(0, 5));

    f->initLoading(&list);
    EXPECT_EQ(list.contentOffsetY(), -60);
    EXPECT_EQ(f->state(), FootView::Loading);
    list.setContentOffsetY(100);
    f->egoRefreshScrollViewDidScroll(&list);
    EXPECT_EQ(list.contentInsets().bottom(), 60);
    list.setContentOffsetY(-10);
    f->egoRefreshScrollViewDidScroll(&list);
    EXPECT_EQ(list.contentInsets().bottom(), 0);
    f->egoRefreshScrollViewDataSourceDidFinishedLoading(&list);
    EXPECT_EQ(f->state(), FootView::Loading);
    timers.advance(300);
    EXPECT_EQ(f->state(), FootView::Normal);

    auto withDate = std::make_shared<Delegate>();
    withDate->date = QDateTime(QDate(2017, 3, 5), QTime(14, 22), Qt::LocalTime);
    f->setDelegate(withDate);
    f->refreshLastUpdatedDate();
    EXPECT_EQ(f->lastUpdatedLabel()->text(), QString::fromUtf8("上次刷新: 03/05/2017 14:22"));
    // 24-hour clock: the morning and midnight have no AM/PM either.
    withDate->date = QDateTime(QDate(2017, 3, 5), QTime(0, 5), Qt::LocalTime);
    f->refreshLastUpdatedDate();
    EXPECT_EQ(f->lastUpdatedLabel()->text(), QString::fromUtf8("上次刷新: 03/05/2017 00:05"));
}

TEST_F(UiTest, ShellShowsSdkResults) {
    MainWindow w;
    w.show();
    HomeViewController* home = w.home();
    EXPECT_GT(home->MsgHandle(), 0);
    QTest::mouseClick(home->pingButton(), Qt::LeftButton);
    QTest::mouseClick(home->pingButton(), Qt::LeftButton);
    EXPECT_EQ(home->results()->count(), 0); // answers come through the main run loop
    XMainLoop::RunPending();
    ASSERT_EQ(home->results()->count(), 2);
    EXPECT_TRUE(home->results()->item(1)->text().contains("seq 2"));
    QTest::mouseClick(home->logButton(), Qt::LeftButton);
    EXPECT_EQ(w.stack()->top()->objectName(), "ClickPicViewController");
    QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace

namespace {

struct GestureLog {
    std::vector<QPointF> taps, doubleTaps;
    std::vector<std::pair<int, QPointF>> pans;
    QPointF lastVelocity;
    std::vector<std::pair<int, double>> pinches;
};

void Hook(GestureRecognizer& g, GestureLog& log, bool withDouble) {
    g.onTap = [&](QPointF p) { log.taps.push_back(p); };
    if (withDouble) g.onDoubleTap = [&](QPointF p) { log.doubleTaps.push_back(p); };
    g.onPan = [&](GestureRecognizer::State s, QPointF t, QPointF v) {
        log.pans.push_back({s, t});
        log.lastVelocity = v;
    };
    g.onPinch = [&](GestureRecognizer::State s, double scale, QPointF) { log.pinches.push_back({s, scale}); };
}

TEST_F(UiTest, GesturesTapDoubleTapAndPan) {
    QWidget w;
    w.resize(300, 300);
    w.show();
    GestureRecognizer g(&w);
    GestureLog log;
    Hook(g, log, true);

    // A single tap waits for the double-tap time.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 60));
    EXPECT_TRUE(log.taps.empty());
    timers.advance(GestureRecognizer::kDoubleTapMs - 1);
    EXPECT_TRUE(log.taps.empty());
    timers.advance(1);
    ASSERT_EQ(log.taps.size(), 1u);
    EXPECT_EQ(log.taps[0], QPointF(50, 60));

    // Two taps in time: one double tap, no single tap.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 10));
    timers.advance(100);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(12, 10));
    timers.advance(1000);
    EXPECT_EQ(log.taps.size(), 1u);
    EXPECT_EQ(log.doubleTaps.size(), 1u);

    // A pan: 100 points right in 0.5 s of virtual time.
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(100, 100));
    timers.advance(250);
    QTest::mouseMove(&w, QPoint(150, 100));
    timers.advance(250);
    QTest::mouseMove(&w, QPoint(200, 100));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_GE(log.pans.size(), 2u);
    EXPECT_EQ(log.pans.front().first, GestureRecognizer::Began);
    EXPECT_EQ(log.pans.back().first, GestureRecognizer::Ended);
    EXPECT_EQ(log.pans.back().second, QPointF(100, 0));
    EXPECT_NEAR(log.lastVelocity.x(), 200, 1e-6);
    timers.advance(1000);
    EXPECT_EQ(log.taps.size(), 1u); // a pan is not a tap
}

TEST_F(UiTest, GesturesTapWithoutDoubleTapIsImmediateAndPinchScales) {
    QWidget w;
    w.resize(300, 300);
    w.show();
    auto* g = new GestureRecognizer(&w);
    GestureLog log;
    Hook(*g, log, false);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log.taps.size(), 1u);

    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QPointingDevice* dev = touch.get();
    QTest::touchEvent(&w, dev).press(0, QPoint(100, 150)).press(1, QPoint(200, 150));
    QTest::touchEvent(&w, dev).move(0, QPoint(50, 150)).move(1, QPoint(250, 150));
    QTest::touchEvent(&w, dev).release(0, QPoint(50, 150)).release(1, QPoint(250, 150));
    ASSERT_GE(log.pinches.size(), 2u);
    EXPECT_EQ(log.pinches.front().first, GestureRecognizer::Began);
    EXPECT_DOUBLE_EQ(log.pinches.front().second, 1.0);
    EXPECT_DOUBLE_EQ(log.pinches[1].second, 2.0);
    EXPECT_EQ(log.pinches.back().first, GestureRecognizer::Ended);

    // A recogniser destroyed with a tap pending: the tap never arrives, nothing fails.
    g->onDoubleTap = [](QPointF) {};
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
    delete g;
    timers.advance(1000);
    EXPECT_EQ(log.taps.size(), 1u);
}

} // namespace

// A cover hides what lies whole under it (below it, inside its rectangle) while it stands and
// shows it again when it goes; what stands above it, reaches out of it or was hidden already
// stays as it was.
TEST(Covering, HidesWhatLiesUnderItAndGivesItBack) {
    QWidget parent;
    parent.resize(300, 400);
    auto* inside = new QWidget(&parent);
    inside->setGeometry(0, 300, 300, 100);
    auto* across = new QWidget(&parent);
    across->setGeometry(0, 250, 300, 100);
    auto* hiddenBefore = new QWidget(&parent);
    hiddenBefore->setGeometry(10, 310, 50, 50);
    hiddenBefore->hide();
    auto* cover = new QWidget(&parent);
    cover->setGeometry(0, 300, 300, 100);
    auto* above = new QWidget(&parent);
    above->setGeometry(10, 310, 20, 20);
    parent.show();
    Covering::hideUnder(cover);
    EXPECT_TRUE(inside->isHidden());
    EXPECT_FALSE(across->isHidden());
    EXPECT_FALSE(above->isHidden());
    EXPECT_TRUE(hiddenBefore->isHidden());
    Covering::showUnder(cover);
    EXPECT_FALSE(inside->isHidden());
    EXPECT_TRUE(hiddenBefore->isHidden());
    // Once given back, a second call gives back nothing more.
    inside->hide();
    Covering::showUnder(cover);
    EXPECT_TRUE(inside->isHidden());
}

// A label in a layout shows its whole text when its room grows again, and a smaller face or an
// elided text while the room is short; the layout may make it narrower than its text.
TEST(LabelFitFollow, FitsAgainAtEveryWidth) {
    QWidget row;
    auto* lay = new QHBoxLayout(&row);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(&row);
    lay->addWidget(l);
    const QString text = QStringLiteral("A rather long peripheral name");
    row.resize(400, 30);
    row.show();
    LabelFit::follow(l, text, 16, 12);
    QCoreApplication::processEvents();
    EXPECT_EQ(l->text(), text);
    row.resize(60, 30);
    QCoreApplication::processEvents();
    EXPECT_LE(l->width(), 60);
    EXPECT_NE(l->text(), text);
    EXPECT_EQ(l->property("fullText").toString(), text);
    row.resize(400, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(l->text(), text);
    EXPECT_EQ(l->font().pixelSize(), 16);
}
