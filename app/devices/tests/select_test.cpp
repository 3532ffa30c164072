// Choosing channels on the device list and opening them, on the recording double of the C API
// in virtual time.
#include <gtest/gtest.h>
#include <QTest>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "list/ChannelNames.h"
#include "list/ChannelRows.h"
#include "list/DeviceListViewController.h"
#include "list/SelectDeviceListViewController.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include <QApplication>

namespace {

// The record starts zeroed and strncpy copies at most one byte less than the field holds, so an id
// or name that is too long is cut but still ends in a zero byte.
SDBDeviceInfo Rec(const char* id, const char* name) {
    SDBDeviceInfo r{};
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    r.nType = 1;
    r.nPort = 34567;
    return r;
}

using Pair = std::pair<QString, int>;

// Each test gets a new device list screen with the play lists and the app state emptied. Opening
// the display is replaced by a hook, so tests check which widget asked for it and what the play
// list held then, without a real display screen.
class ChannelChoice : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        // Set after the reset, so the channel count of 0 holds for this test. With no count from
        // the C API, the rows depend on the names that devices() stores.
        capidouble::SetReturn("TESK_GetDevChannelCount", 0);
        AppState::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        // DevPlayInfo is shared by all tests and keeps one play array per mode, so both are
        // emptied in turn. Mode 0 comes last because the device list tests start from it.
        DevPlayInfo::getInstance()->setPlayMode(1);
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        DevPlayInfo::getInstance()->setPlayMode(0);
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        // The play list is read inside the hook, so shownAtOpen holds what the display would have
        // been given at that moment, not what the list holds once the test goes on.
        DeviceListViewController::presentDisplayHook() = [this](QWidget* from) {
            opened.append(from);
            shownAtOpen = played();
        };
        screen = std::make_unique<DeviceListViewController>();
        screen->resize(Points::pt(375), Points::pt(667));
        screen->loadViewIfNeeded();
    }
    // The hook captures this and goes first. The observers go before RunPending, because their
    // lambdas refer to local variables of a test body that has already returned, and a late post
    // would write through dangling references.
    void TearDown() override {
        DeviceListViewController::presentDisplayHook() = nullptr;
        NotificationCenter::defaultCenter().removeObserver(&owner);
        screen.reset();
        ProgressHUD::instance().dismiss();
        XMainLoop::RunPending();
        DevPlayInfo::getInstance()->setPlayMode(0);
        DevPlayInfo::getInstance()->setPlayArray(nullptr);
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // Devices "dev0", "dev1", ... with the given channel counts (names stored for each).
    void devices(std::vector<int> counts) {
        // The records and the message live on this function's stack, so observers must be done
        // with them when post() returns. The tests rely on that too, reading the rows straight
        // after this call.
        std::vector<SDBDeviceInfo> recs;
        for (size_t d = 0; d < counts.size(); ++d) {
            const QByteArray id = "dev" + QByteArray::number((int)d);
            recs.push_back(Rec(id.constData(), id.constData()));
            QVariantList names;
            // Names count from 1 while channels count from 0: a count of 4 stores C1 to C4, and
            // channel 1 is the one named C2.
            for (int c = 0; c < counts[d]; ++c) names.append(QStringLiteral("C%1").arg(c + 1));
            SettingsStore::standard().setValue(ChannelNames::storeKey(QString::fromLatin1(id)), names);
        }
        NSMessage m = NSMessage::NewP1(recs.data(), (int)recs.size());
        NotificationCenter::defaultCenter().post(QLatin1String(Notify::DevListUpdate), &m);
    }
    // Rows of devices and channels share one array, and a device's row moves when one above it
    // unfolds. The row is therefore looked up at each use; -1 means that the device is not listed.
    int rowOf(const QString& dev) {
        for (int i = 0; i < screen->deviceListArr.size(); ++i) {
            const auto& r = screen->deviceListArr[i];
            if (r->type == TableItemInfo::TypeDevice && r->devInfo->devId() == dev) return i;
        }
        return -1;
    }
    // Unfolds a device without touching its selection.
    void unfold(const QString& dev) {
        // The row's pointer is copied out of the array instead of being held as a reference into
        // it, because unfolding inserts channel rows into that same array. The device must be
        // listed, since a row of -1 would index outside it.
        TableItemInfoPtr row = screen->deviceListArr[rowOf(dev)];
        screen->onSelectedDeviceItem(row, true, 2);
    }
    // Holds while the device is unfolded, as its channel rows follow its own row directly. With
    // dev0 unfolded at row 0, channel 1 is row 0 + 1 + 1 = 2.
    int channelRow(const QString& dev, int ch) { return rowOf(dev) + 1 + ch; }
    // Reads the list of the play mode set at the time of the call, so a test must set the mode
    // first when it wants the other list.
    QList<Pair> played() {
        QList<Pair> out;
        DevPlayInfo* p = DevPlayInfo::getInstance();
        for (int i = 0; i < p->getPlayCount(); ++i) out.append({p->getDeviceSN(i), p->getChannelNum(i)});
        return out;
    }
    QString summary() { return screen->previewLab()->text(); }
    QString buttonPicture() { return Images::shownName(screen->previewBtn()); }
    ProgressHUD& hud() { return ProgressHUD::instance(); }

    std::unique_ptr<DeviceListViewController> screen;
    QList<QWidget*> opened;
    QList<Pair> shownAtOpen;
    // The context under which tests register observers, so that TearDown can remove them by this
    // one object.
    QObject owner;
};

TEST_F(ChannelChoice, SummaryFollowsTheSelection) {
    devices({4});
    EXPECT_EQ(summary(), GUI::GUI_TS("Please_check_channel"));
    EXPECT_EQ(buttonPicture(), "preview_gray.png");
    unfold("dev0");
    // Two taps on the same check mark: the first selects channel 1, the second takes it back, and
    // the label and picture must return to their starting state.
    emit screen->selectionTapped(channelRow("dev0", 1));
    EXPECT_EQ(summary(), GUI::GUI_TS("start_preview") + "(1)");
    EXPECT_EQ(buttonPicture(), "naviBarImage.png");
    emit screen->selectionTapped(channelRow("dev0", 1));
    EXPECT_EQ(summary(), GUI::GUI_TS("Please_check_channel"));
    EXPECT_EQ(buttonPicture(), "preview_gray.png");
    EXPECT_EQ(screen->getSelectedChnCount(), 0);
}

TEST_F(ChannelChoice, WholeDevicesMayPassTheLimitButOnlyTheFirst32Play) {
    devices({30, 10});
    emit screen->selectionTapped(rowOf("dev0"));
    // The limit is checked before a whole device is added, not after: 30 chosen channels are below
    // 32, so all 10 of dev1 join and the selection reaches 40. The label and the play list stop at
    // 32.
    emit screen->selectionTapped(rowOf("dev1"));
    EXPECT_EQ(screen->getSelectedChnCount(), 40);
    EXPECT_EQ(summary(), GUI::GUI_TS("start_preview") + "(32)");
    QTest::mouseClick(screen->previewBtn(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    QList<Pair> want;
    // All 30 channels of dev0 come first, which leaves room for 32 - 30 = 2 channels of dev1.
    for (int c = 0; c < 30; ++c) want.append({"dev0", c});
    want.append({"dev1", 0});
    want.append({"dev1", 1});
    EXPECT_EQ(shownAtOpen, want);
    EXPECT_EQ(DevPlayInfo::getInstance()->PlayMode(), 0);
}

TEST_F(ChannelChoice, The33rdChannelIsRefusedForTwoSecondsAndDeselectingStillWorks) {
    devices({32, 2});
    emit screen->selectionTapped(rowOf("dev0"));
    unfold("dev1");
    // Taken after both devices have unfolded: dev0 is row 0, its 32 channels are rows 1 to 32,
    // dev1 is row 33 and its first channel is row 34.
    const int extra = channelRow("dev1", 0);
    emit screen->selectionTapped(extra);
    EXPECT_FALSE(screen->deviceListArr[extra]->isSelect);
    EXPECT_EQ(screen->getSelectedChnCount(), 32);
    EXPECT_EQ(hud().kind(), ProgressHUD::Error);
    EXPECT_EQ(hud().text(), GUI::GUI_TS("the_Channle_Count_cannot_beyond32"));
    // One millisecond short of two seconds the message must still be there, and the next
    // millisecond must remove it. Virtual time makes this exact without waiting.
    timers.advance(1999);
    EXPECT_TRUE(hud().isShown());
    timers.advance(1);
    EXPECT_FALSE(hud().isShown());
    // Deselecting is not held back by the limit: 32 goes down to 31 and no new message appears.
    emit screen->selectionTapped(channelRow("dev0", 5));
    EXPECT_EQ(screen->getSelectedChnCount(), 31);
    EXPECT_FALSE(hud().isShown());
    // A whole device at the limit unfolds but stays unselected.
    emit screen->selectionTapped(channelRow("dev0", 5));
    // The channel dropped above was chosen again just before, so the count is back at exactly 32
    // when the whole device is tapped.
    emit screen->selectionTapped(rowOf("dev1"));
    EXPECT_EQ(screen->getSelectedChnCount(), 32);
    EXPECT_FALSE(screen->deviceListArr[rowOf("dev1")]->isSelect);
}

TEST_F(ChannelChoice, PickerRefusesTheFifthChannel) {
    // The flag turns the same screen into a picker with a limit of 4 instead of 32. It is set
    // before the rows are built.
    screen->isPlayback = true;
    devices({4, 2});
    emit screen->selectionTapped(rowOf("dev0"));
    unfold("dev1");
    // The four channels of dev0 already fill the limit, so a single channel of another device is
    // refused and the count stays at 4.
    emit screen->selectionTapped(channelRow("dev1", 1));
    EXPECT_EQ(screen->getSelectedChnCount(), 4);
    EXPECT_EQ(hud().text(), GUI::GUI_TS("the_Channle_Count_cannot_beyond4"));
    EXPECT_EQ(summary(), GUI::GUI_TS("start_preview") + "(4)");
}

TEST_F(ChannelChoice, PlayListFollowsRowThenChannelOrder) {
    devices({3, 2});
    unfold("dev0");
    unfold("dev1");
    // The taps run against the row order on purpose: dev1 before dev0, and channel 2 before
    // channel 0. The play list must come out by row, so the order of tapping leaves no trace in
    // it.
    emit screen->selectionTapped(channelRow("dev1", 1));
    emit screen->selectionTapped(channelRow("dev0", 2));
    emit screen->selectionTapped(channelRow("dev0", 0));
    QTest::mouseClick(screen->previewBtn(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], screen.get());
    EXPECT_EQ(shownAtOpen, (QList<Pair>{{"dev0", 0}, {"dev0", 2}, {"dev1", 1}}));
}

TEST_F(ChannelChoice, ConfirmingNothingSaysSoAndStays) {
    devices({2});
    // With nothing selected the click must neither reach the hook nor write a play list; the user
    // gets a message instead.
    QTest::mouseClick(screen->previewBtn(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(hud().text(), GUI::GUI_TS("please_Choose_Channle_To_Play"));
    EXPECT_EQ(DevPlayInfo::getInstance()->getPlayCount(), 0);
}

TEST_F(ChannelChoice, TappingAChannelRowPlaysThatChannelAloneAndKeepsItSelected) {
    devices({4, 2});
    unfold("dev0");
    unfold("dev1");
    // A channel of another device is selected first. That shows the difference between the two
    // results: the tapped channel plays alone, while the selection keeps both.
    emit screen->selectionTapped(channelRow("dev0", 0));
    // dev0 with its four channels takes rows 0 to 4 and dev1 is row 5, so channel 1 of dev1 is row
    // 7.
    const int tapped = channelRow("dev1", 1);
    emit screen->rowSelected(tapped);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(shownAtOpen, (QList<Pair>{{"dev1", 1}}));
    EXPECT_TRUE(screen->deviceListArr[tapped]->isSelect);
    EXPECT_EQ(screen->getSelectedChnCount(), 2);
    EXPECT_EQ(summary(), GUI::GUI_TS("start_preview") + "(2)");
}

TEST_F(ChannelChoice, TappingADeviceRowFoldsItAndClearsItsChannels) {
    devices({3});
    // Tapping the check mark of a folded device unfolds it and selects all its channels: one
    // device row and three channel rows make 4.
    emit screen->selectionTapped(rowOf("dev0"));
    EXPECT_EQ(screen->deviceListArr.size(), 4);
    EXPECT_EQ(screen->getSelectedChnCount(), 3);
    // Tapping the row itself folds the device, and its selection goes with the channel rows.
    // Unfolding it again below brings back the rows but not the selection.
    emit screen->rowSelected(rowOf("dev0"));
    EXPECT_EQ(screen->deviceListArr.size(), 1);
    EXPECT_EQ(screen->getSelectedChnCount(), 0);
    EXPECT_EQ(summary(), GUI::GUI_TS("Please_check_channel"));
    emit screen->rowSelected(rowOf("dev0"));
    EXPECT_EQ(screen->deviceListArr.size(), 4);
    EXPECT_EQ(screen->getSelectedChnCount(), 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ChannelChoice, PickerTapTogglesAndConfirmPostsOnlyAfterTheDismissal) {
    screen->isPlayback = true;
    // Confirming writes to the list of the current mode, so mode 1 must be set before the click
    // for the choice to land in the playback list.
    DevPlayInfo::getInstance()->setPlayMode(1);
    devices({3});
    unfold("dev0");
    // In the picker a tap on a channel row only changes the selection, where the plain list would
    // open the display at once.
    emit screen->rowSelected(channelRow("dev0", 2));
    EXPECT_TRUE(screen->deviceListArr[channelRow("dev0", 2)]->isSelect);
    EXPECT_TRUE(opened.isEmpty());
    int posts = 0;
    QList<Pair> atPost;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::PlaybackSelectDevice), &owner,
                                                    [&](const NSMessage* m) {
                                                        // The post carries no message. Observers learn the
                                                        // choice from the play list, which must therefore be
                                                        // filled before the post; atPost checks that order.
                                                        EXPECT_EQ(m, nullptr);
                                                        ++posts;
                                                        atPost = played();
                                                    });
    QTest::mouseClick(screen->previewBtn(), Qt::LeftButton);
    EXPECT_EQ(posts, 0);
    // The post waits on a timer of zero length, so it cannot happen inside the click. Advancing by
    // 0 fires the timer, and RunPending handles what is queued on the main loop.
    timers.advance(0);
    XMainLoop::RunPending();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(atPost, (QList<Pair>{{"dev0", 2}}));
    EXPECT_TRUE(opened.isEmpty());
    // The playback list took the choice; the live one is untouched.
    DevPlayInfo::getInstance()->setPlayMode(0);
    EXPECT_EQ(played(), QList<Pair>{});
}

// ---- the playback picker

class PlaybackPicker : public ChannelChoice {
protected:
    // The base sets up the open hook and leaves mode 0, so mode 1 is set after it. From then on
    // play() and played() work on the playback list.
    void SetUp() override {
        ChannelChoice::SetUp();
        DevPlayInfo::getInstance()->setPlayMode(1);
    }
    // The picker goes before the base teardown, which runs pending messages and resets the state
    // that both screens share.
    void TearDown() override {
        picker.reset();
        ChannelChoice::TearDown();
    }
    // The account's devices (allDevs), with stored names where counts[d] > 0.
    void account(std::vector<int> counts) {
        // Unlike devices(), this fills the shared account list and posts nothing, so it must run
        // before open() builds the rows. A count of 0 adds the device but stores no names for it.
        for (size_t d = 0; d < counts.size(); ++d) {
            const QByteArray id = "dev" + QByteArray::number((int)d);
            // The name holds an HTML entity, and the tests expect the title "Cam & dev0", so they
            // also check that the entity is decoded for display.
            SDBDeviceInfo r = Rec(id.constData(), ("Cam &amp; " + id).constData());
            auto dev = std::make_shared<NSDeviceInfo>();
            dev->setUserData(&r);
            AppState::instance().allDevs.append(dev);
            if (counts[d] <= 0) continue;
            QVariantList names;
            for (int c = 0; c < counts[d]; ++c) names.append(QStringLiteral("P%1").arg(c + 1));
            SettingsStore::standard().setValue(ChannelNames::storeKey(QString::fromLatin1(id)), names);
        }
    }
    // Replaces the play list of the current mode. The picker is opened afterwards, because the
    // devices in this list decide which rows start unfolded.
    void play(QList<Pair> items) {
        PlayItemList l;
        for (const auto& [d, c] : items) l.append(std::make_shared<PlayItem>(d, c));
        DevPlayInfo::getInstance()->setPlayArray(l);
    }
    SelectDeviceListViewController* open() {
        // The new picker is built before the assignment destroys an old one. A test that opens a
        // second picker therefore resets the first, so that the two never exist together.
        picker = std::make_unique<SelectDeviceListViewController>();
        picker->resize(Points::pt(375), Points::pt(667));
        picker->loadViewIfNeeded();
        return picker.get();
    }
    QStringList titles() {
        QStringList t;
        for (const auto& r : picker->deviceListArr) t.append(r->title);
        return t;
    }
    std::unique_ptr<SelectDeviceListViewController> picker;
};

TEST_F(PlaybackPicker, EmptyPlayListShowsEveryDeviceCollapsed) {
    account({4, 2});
    open();
    EXPECT_TRUE(picker->isPlayback);
    EXPECT_EQ(titles(), (QStringList{"Cam & dev0", "Cam & dev1"}));
    EXPECT_EQ(picker->getSelectedChnCount(), 0);
    EXPECT_EQ(picker->previewLab()->text(), GUI::GUI_TS("Please_check_channel"));
    ASSERT_TRUE(picker->pickerBar());
    EXPECT_EQ(picker->playLimit(), 4);
}

TEST_F(PlaybackPicker, PlayedDeviceOpensWithAllChannelsAndConfirmHandsBackFour) {
    account({2, 8});
    play({{"dev1", 0}, {"dev1", 3}});
    open();
    EXPECT_EQ(titles(), (QStringList{"Cam & dev0", "Cam & dev1", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}));
    // The play list names two channels of dev1, yet the picker chooses the whole device, so 8 are
    // selected although the limit is 4. The label shows 4.
    EXPECT_EQ(picker->getSelectedChnCount(), 8);
    // Rows 0 and 1 are the two devices, so the eight channels of dev1 are rows 2 to 9.
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(picker->deviceListArr[i]->isSelect) << i;
    EXPECT_EQ(picker->previewLab()->text(), GUI::GUI_TS("start_preview") + "(4)");
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::PlaybackSelectDevice), &owner,
                                                    [&](const NSMessage*) { ++posts; });
    QTest::mouseClick(picker->previewBtn(), Qt::LeftButton);
    // The play list is already written when the click returns, cut to the first four channels; the
    // post alone waits for the timer.
    EXPECT_EQ(played(), (QList<Pair>{{"dev1", 0}, {"dev1", 1}, {"dev1", 2}, {"dev1", 3}}));
    EXPECT_EQ(posts, 0);
    timers.advance(0);
    EXPECT_EQ(posts, 1);
}

TEST_F(PlaybackPicker, UnnamedDeviceWithoutAChannelCountStaysCollapsed) {
    account({0, 0});
    capidouble::SetReturn("TESK_GetDevChannelCount", 0);
    // dev0 is played, but neither stored names nor a channel count exist, so there are no channel
    // rows to unfold and confirming finds nothing chosen.
    play({{"dev0", 0}});
    open();
    EXPECT_EQ(titles().size(), 2);
    EXPECT_FALSE(picker->deviceListArr[0]->bShowChannel);
    QTest::mouseClick(picker->previewBtn(), Qt::LeftButton);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("please_Choose_Channle_To_Play"));
}

// Playback opened from a device row's menu: nothing has stored the played device's names and
// the cloud gives no count. The picker asks the device (quietly) and opens the device with
// every channel chosen once it answers; a failed answer leaves it collapsed, and a device
// that is not played is not asked.
TEST_F(PlaybackPicker, PlayedDeviceWithoutKnownNamesOpensOnceTheDeviceTellsThem) {
    account({0, 0});
    capidouble::SetReturn("TESK_GetDevChannelCount", 0);
    play({{"dev1", 0}});
    open();
    // Exactly one question for two unnamed devices: the played dev1 is asked and dev0 is not.
    ASSERT_EQ(capidouble::Count("TESK_DevGetChnName"), 1);
    const auto ask = capidouble::Last("TESK_DevGetChnName");
    EXPECT_EQ(ask.arg(1), "dev1");
    EXPECT_EQ(ask.seq, -1);  // no progress overlay over the picker
    EXPECT_EQ(titles().size(), 2);
    std::string names(ChannelNames::kAnswerBytes, '\0');
    // Each name has a slot of 64 bytes, so N1 starts at byte 0, N2 at 64 and N3 at 128. Two bytes
    // replace two, so the buffer keeps its length and the zeros behind each name end it.
    for (int i = 0; i < 3; ++i) names.replace((size_t)i * 64, 2, "N" + std::to_string(i + 1));
    capidouble::Deliver(picker->adapter()->receiver(), 5100, -1,
                        {.param1 = 3, .param2 = 2, .param3 = 3, .str = "dev1", .data = names});
    XMainLoop::RunPending();
    EXPECT_EQ(titles(), (QStringList{"Cam & dev0", "Cam & dev1", "N1", "N2", "N3"}));
    EXPECT_EQ(picker->getSelectedChnCount(), 3);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // Stored as the list stores them: the next picker opens at once.
    EXPECT_EQ(SettingsStore::standard().value(ChannelNames::storeKey("dev1")).toStringList(), (QStringList{"N1", "N2", "N3"}));
    // The picker goes first and the call record is cleared after it, so the count of 0 below
    // speaks of the second picker alone.
    picker.reset();
    capidouble::Reset();
    capidouble::SetReturn("TESK_GetDevChannelCount", 0);
    open();
    EXPECT_EQ(capidouble::Count("TESK_DevGetChnName"), 0);
    EXPECT_EQ(picker->getSelectedChnCount(), 3);

    // A device that cannot answer stays collapsed, nothing chosen.
    picker.reset();
    // Without this the names stored by the first answer would fill the rows at once, and the
    // failed answer would not be tested.
    SettingsStore::standard().remove(ChannelNames::storeKey("dev1"));
    capidouble::Reset();
    capidouble::SetReturn("TESK_GetDevChannelCount", 0);
    open();
    // A negative first parameter reports failure and no name data comes with it, so the device
    // keeps its single row.
    capidouble::Deliver(picker->adapter()->receiver(), 5100, -1, {.param1 = -11301, .str = "dev1"});
    XMainLoop::RunPending();
    EXPECT_EQ(titles().size(), 2);
    EXPECT_EQ(picker->getSelectedChnCount(), 0);
}

TEST_F(PlaybackPicker, AccessPointLoginNamesFromTheStoreOrTheChannelCount) {
    LoginShowControl::getInstance().setLoginType(1);
    ASSERT_TRUE(LoginShowControl::getInstance().isLoginByAP());
    account({2, 0});
    // dev0 has stored names and uses them in spite of this count. dev1 has none, so the count of 3
    // gives it three numbered names, starting from 1.
    capidouble::SetReturn("TESK_GetDevChannelCount", 3);
    play({{"dev0", 0}, {"dev1", 0}});
    open();
    // Set once the rows exist. The titles expected below do not contain it, so the rows do not
    // depend on this list here.
    picker->apDeviceChannlesNames = QStringList{"AP1"};
    const QString ch = GUI::GUI_TS("Channel");
    EXPECT_EQ(titles(), (QStringList{"Cam & dev0", "P1", "P2", "Cam & dev1", ch + "1", ch + "2", ch + "3"}));
    // Looking the names up by device id gives the same three names as the rows show, while an
    // empty id has no known names at all.
    EXPECT_EQ(ChannelRows::known("dev1"), (QStringList{ch + "1", ch + "2", ch + "3"}));
    EXPECT_EQ(ChannelRows::known(""), std::nullopt);
    LoginShowControl::getInstance().setLoginType(0);
}

TEST_F(PlaybackPicker, PickerTapTogglesAndLimitIsFour) {
    account({3, 3});
    play({{"dev0", 0}});
    open();
    EXPECT_EQ(picker->getSelectedChnCount(), 3);
    // dev0 is played and so unfolded: its row is 0 and its channels are rows 1 to 3, which puts
    // dev1 at row 4.
    const int dev1 = 4;
    emit picker->selectionTapped(dev1);  // 3 selected: passes, selects all 3 of dev1
    EXPECT_EQ(picker->getSelectedChnCount(), 6);
    emit picker->rowSelected(1);  // a channel row tap toggles it off, opens nothing
    EXPECT_EQ(picker->getSelectedChnCount(), 5);
    EXPECT_TRUE(opened.isEmpty());
    // The same row cannot be chosen again: 5 channels are still selected, which is over the limit
    // of 4, so the tap is refused although it would only undo the one before.
    emit picker->rowSelected(1);
    EXPECT_EQ(picker->getSelectedChnCount(), 5);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("the_Channle_Count_cannot_beyond4"));
}

TEST_F(PlaybackPicker, Screenshot) {
    account({0, 3});
    play({{"dev1", 1}});
    open();
    picker->show();
    // Lets the show, layout and paint events run before the picture is compared with the
    // reference.
    QApplication::processEvents();
    EXPECT_TRUE(screenshot::MatchesReference(picker.get(), QStringLiteral(XS_DEVICES_REFERENCES "/playback_picker.png")));
}

TEST_F(ChannelChoice, ScreenshotWithTwoChannelsChosen) {
    devices({3});
    unfold("dev0");
    // Channels 0 and 2 are chosen and channel 1 is not, so the picture holds both states of a
    // channel row beside the counted label.
    emit screen->selectionTapped(channelRow("dev0", 0));
    emit screen->selectionTapped(channelRow("dev0", 2));
    screen->show();
    QApplication::processEvents();
    EXPECT_TRUE(screenshot::MatchesReference(screen.get(), QStringLiteral(XS_DEVICES_REFERENCES "/device_list_chosen.png")));
}

} // namespace
