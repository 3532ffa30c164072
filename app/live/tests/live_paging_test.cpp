// The window grid without the screen: the split keys refused with too few windows, the page
// that comes into view plays and the one before pauses, the selection moves to its first window.
#include <gtest/gtest.h>
#include <QWidget>
#include <memory>
#include <vector>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "LiveFixture.h"
#include "LivePaging.h"
#include "LiveStreams.h"
#include "LiveToolBars.h"
#include "LiveWindowList.h"
#include "PtzSteering.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/MyScrollView.h"
#include "shell/ProgressHUD.h"

namespace {

class LivePagingTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        PlayItemList items;
        for (int i = 0; i < 5; i++) items.append(std::make_shared<PlayItem>(QStringLiteral("DEV"), i));
        DevPlayInfo::getInstance()->setPlayMode(0);
        DevPlayInfo::getInstance()->setPlayArray(items);
        list = std::make_unique<LiveWindowList>(DevPlayInfo::getInstance());
        for (int i = 0; i < 8; i++) {
            auto* w = new BaseplayViewController();
            w->setIndexTag(i);
            list->windows().push_back(w);
            list->entries().push_back(LiveWindowList::newEntry());
        }
        bars.buildMenuPages(375, 667, 400, QStringLiteral("english"));
        scroll.setWidget(content);
        paging = std::make_unique<LivePaging>(LivePaging::Host{
            list.get(), &bars, nullptr, nullptr, [this] { return &scroll; }, [this] { return content; },
            [] { return QSize(375, 300); }, [this] { return selected; }, [this](int k) { selected = k; },
            [this] { leaving++; }, [] {}});
    }
    void TearDown() override {
        paging.reset();
        for (BaseplayViewController* w : list->windows()) delete w;
        LiveFixture::TearDown();
    }
    QWidget screen;
    MyScrollView scroll{&screen};
    QWidget* content = new QWidget();
    PtzSteering ptz{[](int, bool) {}, [] { return true; }, [] { return QSize(); }};
    LiveToolBars bars{LiveToolBars::Host{&screen, &ptz, [] { return false; }}};
    std::unique_ptr<LiveWindowList> list;
    std::unique_ptr<LivePaging> paging;
    int selected = 0;
    int leaving = 0;
};

TEST_F(LivePagingTest, SplitKeysAndPages) {
    paging->show(4);
    EXPECT_EQ(paging->model(), 1);
    EXPECT_EQ(paging->perPage(), 4);
    EXPECT_TRUE(bars.splitButton(4)->isChecked());
    // Eight windows: nine and sixteen to a page open from eight on; sixteen does not.
    paging->splitClicked(16);
    EXPECT_EQ(paging->model(), 1);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Invalid_Operation"));
    paging->splitClicked(9);
    EXPECT_EQ(paging->model(), 2);
    paging->splitClicked(4);
    EXPECT_EQ(paging->model(), 1);
    // The second page comes into view: its first window is selected.
    paging->pageTo(4, QPoint(375, 0));
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(leaving, 1);
    paging->pageTo(4, QPoint(375 + 10, 0));  // the same page: nothing
    EXPECT_EQ(leaving, 1);
    paging->splitClicked(1);
    EXPECT_EQ(paging->model(), 0);
}

} // namespace
