// The live-view screen's looks at both screen sizes: one window, four and sixteen to a page.
#include <gtest/gtest.h>
#include "DisplayViewController.h"
#include "LiveFixture.h"
#include "shell/DevPlayInfo.h"
#include "testing/ScreenshotCompare.h"

namespace {

class ScreenLooks : public LiveFixture {};

void FillList(int n) {
    PlayItemList items;
    for (int i = 0; i < n; i++) {
        items.append(std::make_shared<PlayItem>(QStringLiteral("DEV%1").arg(i), 0));
    }
    DevPlayInfo::getInstance()->setPlayMode(0);
    DevPlayInfo::getInstance()->setPlayArray(items);
}

TEST_F(ScreenLooks, SplitsAtBothScreenSizes) {
    const struct {
        int channels;
        QSize size;
        const char* name;
    } cases[] = {{1, {375, 667}, "live_split1_375x667"},
                 {5, {375, 667}, "live_split4_375x667"},
                 {17, {375, 667}, "live_split16_375x667"},
                 {5, {320, 480}, "live_split4_320x480"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillList(c.channels);
        DisplayViewController s;
        s.resize(c.size);
        s.loadViewIfNeeded();
        s.show();
        // Every window past its opening look: the first one answers as playing.
        deliver(s.displayArray()[0]->getRealPlayModel(), 5516);
        EXPECT_TRUE(screenshot::MatchesReference(&s, QStringLiteral(XS_LIVE_SCREENSHOTS "/%1.png").arg(c.name)));
        s.hide();
        MediaPlayerModel::resetCacheForTests();
    }
}

} // namespace
