// The live view's "Playback" button with the real playback screen, on the recording double:
// three channels of one device live, the second window (channel 2) selected.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cstring>
#include "DisplayViewController.h"
#include "LiveWindowList.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "main/PlaybackHook.h"
#include "playback/PlayBackControl.h"
#include "playback/PlayBackViewController.h"
#include "playback/PlayBackWindow.h"
#include "playback/RecordMap.h"
#include "shell/DevPlayInfo.h"
#include "shell/Language.h"
#include "shell/MediaPlayerModel.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "testing/CApiDouble.h"

namespace {

// Drains two queues in turn, the SDK's main loop and Qt's, because work run from one can post into
// the other. Ten rounds allow for a chain of such hand-offs; no time is waited for, so only work
// already due gets done.
void Pump() {
    for (int i = 0; i < 10; ++i) {
        XMainLoop::RunPending();
        QApplication::processEvents();
    }
}

// Counts only visible boxes, so one that was closed but not yet deleted does not add to the
// number.
int Alerts() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
    return n;
}

class PlaybackButton : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        InstallPlaybackHook();
    }
    void TearDown() override {
        // topLevelWidgets() returns its list by value, so deleting a box does not disturb the
        // loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        ScreenRegistry::registerScreen(ScreenId::PlayBackViewController, nullptr);
        ScreenRegistry::registerScreen(ScreenId::SelectDeviceListViewController, nullptr);
        // The play array is set to null while mode 1 is on, then the mode returns to 0, the one
        // the test works in.
        DevPlayInfo::getInstance()->setPlayMode(1);
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        DevPlayInfo::getInstance()->setPlayMode(0);
        MediaPlayerModel::resetCacheForTests();
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        ShellFixture::TearDown();
    }
};

TEST_F(PlaybackButton, PlaysBackTheSelectedWindowsChannelOnly) {
    // The device has recordings on channel 2 only: a day search of any other channel finds none.
    std::vector<int> asked;
    // Stands in for the day search: notes the channel mask asked for and answers with a minute
    // map. It holds `asked` by reference, so no search may run after the test body ends.
    capidouble::Respond(5102, [&](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
        RECORD_MAP_QUERY q{};
        const std::string hex = c.arg(2);
        // Two hex digits make one byte, so digits 4 and 5 fill byte 2. The loop stops at the
        // struct's size, and bytes the text does not reach stay zero.
        for (size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof q; i += 2)
            reinterpret_cast<unsigned char*>(&q)[i / 2] = (unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16);
        asked.push_back((int)q.lowChannel);
        capidouble::Answer a;
        a.data = std::string(sizeof(RECORD_MAP_RESULT), '\0');
        // The map begins after 8 bytes and holds two minutes a byte: byte 300 is minute 600, which
        // is 10:00. 0x11 marks both halves of it.
        if (q.lowChannel == (1u << 2)) a.data[8 + 300] = char(0x11);  // 10:00 and 10:01
        return a;
    });
    DevPlayInfo* info = DevPlayInfo::getInstance();
    info->setPlayMode(0);
    info->setPlayArray(PlayItemList{std::make_shared<PlayItem>(QStringLiteral("DEV0"), 0),
                                    std::make_shared<PlayItem>(QStringLiteral("DEV0"), 2),
                                    std::make_shared<PlayItem>(QStringLiteral("DEV0"), 3)});
    NavigationStack nav;
    nav.resize(375, 667);
    QWidget root;
    nav.setRoot(&root);
    nav.show();
    auto* live = new DisplayViewController();
    live->resize(375, 667);
    live->loadViewIfNeeded();
    nav.present(live);
    Pump();
    // Window 1 holds channel 2, so index and channel differ: a mix-up would ask for mask 2 instead
    // of 4 and find no recording.
    live->windowList()->select(1);
    QTest::mouseClick(live->findChild<QPushButton*>(QStringLiteral("btnPlayback")), Qt::LeftButton);
    Pump();
    auto* pb = qobject_cast<PlayBackViewController*>(nav.top());
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->size(), nav.size());
    pb->loadViewIfNeeded();
    Pump();
    // Comparing the whole list also proves that a single search was sent, not one for each live
    // channel.
    EXPECT_EQ(asked, (std::vector<int>{1 << 2}));
    ASSERT_EQ(capidouble::Count("TESK_MediaPlayByFile"), 1);
    EXPECT_EQ(capidouble::Last("TESK_MediaPlayByFile").arg(1), "DEV0");
    PlayBackControl* c = pb->displayArray().value(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->deviceMac(), "DEV0");
    EXPECT_EQ(c->channel(), 2);
    // A null MAC in the next pane shows that the other two live channels were not handed over.
    EXPECT_TRUE(pb->displayArray().value(1)->deviceMac().isNull());
    EXPECT_EQ(Alerts(), 0);
    nav.dismiss(pb);
    Pump();
    live->backAction();
    Pump();
}

}  // namespace
