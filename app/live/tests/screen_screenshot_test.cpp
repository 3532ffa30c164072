// The live-view screen's looks at both screen sizes: one window, four and sixteen to a page.
#include <gtest/gtest.h>
#include <QLabel>
#include "DisplayView.h"
#include "DisplayViewController.h"
#include "LiveWindowList.h"
#include "LiveToolBars.h"
#include "shell/MyScrollView.h"
#include "LiveFixture.h"
#include "shell/DevPlayInfo.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"
#include "shell/NavigationStack.h"

namespace {

class ScreenLooks : public LiveFixture {};

QString Ref(const char* name) { return QStringLiteral(XS_LIVE_SCREENSHOTS "/%1.png").arg(QLatin1String(name)); }

// Play windows shown in the scroll view's visible part.
int VisibleWindows(DisplayViewController& s) {
    QWidget* port = s.realPlayScrollView();
    const QRect shown(port->mapTo(&s, QPoint(0, 0)), port->size());
    int n = 0;
    for (BaseplayViewController* w : s.windowList()->windows()) {
        DisplayView* v = w->playView();
        if (v->isVisibleTo(&s) && shown.intersects(QRect(v->mapTo(&s, QPoint(0, 0)), v->size()))) n++;
    }
    return n;
}

void FillList(int n) {
    PlayItemList items;
    for (int i = 0; i < n; i++) {
        items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i), 0));
    }
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
}

// On the window's stack at a small phone's, a phone's and a desktop's size: title centred,
// tool bars and buttons inside the window, no text cut, every picture there.
TEST_F(ScreenLooks, FitsTheWindowAtEachSize) {
    FillList(5);
    NavigationStack nav;
    nav.resize(375, 667);
    nav.setRoot(new QWidget());
    nav.show();
    auto* s = new DisplayViewController();
    nav.present(s);
    QCoreApplication::processEvents();
    deliver(s->windowList()->windows()[0]->getRealPlayModel(), 5516);
    // The device's clock over each of the four windows fits inside it.
    for (BaseplayViewController* w : s->windowList()->windows())
        deliver(w->getRealPlayModel(), 5508, {.param1 = 1, .param2 = 1, .str = "2026-12-15 13:41:52;bits=1;"});
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        Points::setScreenSize(size.width(), size.height());
        nav.resize(size);
        QCoreApplication::processEvents();
        const QStringList faults = screenchecks::AllLayoutFaults(&nav);
        EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << ":\n" << faults.join("\n").toStdString();
        // The paging view and its windows follow the window: as wide as it, inside it, the
        // selected window a quarter of the play area (four to a page).
        const QRect pager = s->realPlayScrollView()->geometry();
        EXPECT_EQ(pager.width(), size.width());
        EXPECT_GE(pager.top(), 64);
        EXPECT_LE(pager.bottom(), s->height() - 1 - 60);
        EXPECT_EQ(s->windowList()->windows()[0]->playView()->width(), size.width() / 2);
        EXPECT_EQ(s->windowList()->windows()[0]->playView()->height(), pager.height() / 2);
    }
    // The PTZ page's words stand apart and whole ("ZoomFocus" ran together).
    QRect last;
    for (int col = 0; col < 3; col++) {
        auto* l = s->toolBars()->getSecondView()->findChild<QLabel*>(QStringLiteral("ptzLabel%1").arg(col));
        ASSERT_TRUE(l);
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        EXPECT_FALSE(l->geometry().intersects(last)) << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), s->toolBars()->getSecondView()->width());
        last = l->geometry();
    }
    nav.setRoot(new QWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MediaPlayerModel::resetCacheForTests();
}

TEST_F(ScreenLooks, SplitsAtBothScreenSizes) {
    const struct {
        int channels;
        QSize size;
        const char* name;
        int shown;
    } cases[] = {{1, {375, 667}, "live_split1_375x667", 1},
                 {5, {375, 667}, "live_split4_375x667", 4},
                 {17, {375, 667}, "live_split16_375x667", 16},
                 {5, {320, 480}, "live_split4_320x480", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillList(c.channels);
        DisplayViewController s;
        s.resize(c.size);
        s.loadViewIfNeeded();
        s.show();
        // Every window past its opening look: the first one answers as playing.
        deliver(s.windowList()->windows()[0]->getRealPlayModel(), 5516);
        // The device's clock as it shows over one window and four (sixteen hide it).
        deliver(s.windowList()->windows()[0]->getRealPlayModel(), 5508, {.param1 = 1, .param2 = 1, .str = "2026-12-15 13:41:52;bits=1;"});
        EXPECT_EQ(VisibleWindows(s), c.shown);
        EXPECT_TRUE(screenshot::MatchesReference(&s, Ref(c.name)));
        s.hide();
        MediaPlayerModel::resetCacheForTests();
    }
}

// One window to a page and sixteen look different, where the windows are.
TEST_F(ScreenLooks, SixteenWindowsAreNotOne) {
    FillList(17);
    DisplayViewController s;
    s.resize(375, 667);
    s.loadViewIfNeeded();
    s.show();
    deliver(s.windowList()->windows()[0]->getRealPlayModel(), 5516);
    ASSERT_EQ(VisibleWindows(s), 16);
    EXPECT_TRUE(screenshot::DiffersFromReference(&s, Ref("live_split1_375x667"), QStringLiteral("playView")));
    s.hide();
}

} // namespace
