// Channel rows and channel names, and editing, deleting, copying and sharing a device, on the
// recording double of the C API in virtual time.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "list/ChannelNames.h"
#include "list/DeviceListTableViewCell.h"
#include "list/DeviceListViewController.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/AutoResizing.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NSDeviceInfo.h"
#include "shell/NotificationCenter.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/ShareService.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// The record starts zeroed and each copy stops one byte short of its field, so every text ends in
// a NUL even when the argument is too long. The port in the id and nPort are set separately:
// Rec("[fe80::1]:8000", "Cam") has 8000 in its id but 34567 in nPort.
SDBDeviceInfo Rec(const char* id, const char* name, int port = 34567) {
    SDBDeviceInfo r{};
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    std::strncpy(r.loginName, "admin", sizeof r.loginName - 1);
    std::strncpy(r.loginPsw, "pw", sizeof r.loginPsw - 1);
    r.nType = 1;
    r.nPort = port;
    return r;
}

// A 5100 answer's data: 64-byte entries.
std::string Names(const QStringList& names) {
    // The buffer has the full answer size whatever the number of names, and entry i begins at byte
    // i * 64, so the third name starts at 128. The zero fill ends the short names and leaves the
    // unused entries empty.
    std::string d(ChannelNames::kAnswerBytes, '\0');
    for (int i = 0; i < names.size() && i < 64; ++i) {
        QByteArray b = names[i].toUtf8();
        // A name of 64 bytes or more fills its entry and gets no NUL, so the next entry follows it
        // directly. The size is counted in UTF-8 bytes, not characters, and a long name can be cut
        // inside a character.
        std::memcpy(&d[(size_t)i * 64], b.constData(), std::min<size_t>(64, (size_t)b.size()));
    }
    return d;
}

// The double records a struct argument as hex text, and this turns it back into a record that
// tests can read field by field. The size check does not stop the test, so the copy is limited to
// the shorter of the two sizes, and the rest of the record stays zero.
SDBDeviceInfo Decode(const std::string& hex) {
    SDBDeviceInfo r{};
    QByteArray b = QByteArray::fromHex(QByteArray::fromStdString(hex));
    EXPECT_EQ(b.size(), (qsizetype)sizeof r);
    std::memcpy(&r, b.constData(), std::min<size_t>(sizeof r, (size_t)b.size()));
    return r;
}

// Finds the first visible message box among the top-level windows, or null when there is none. A
// test that expects several alerts in turn has to delete each one, or a later call could return
// the earlier box.
QMessageBox* OpenAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
    return nullptr;
}

// Fixture for tests that need the whole list screen. SDK calls are recorded by the double, answers
// go in through the screen's adapter, and the overlay's time is moved by hand with timers.advance.
// The application state, share service, login type and overlay are shared by the whole process, so
// they are reset around each test.
class DeviceEditing : public ShellFixture {
protected:
    // The shared state and the English texts are in place before the screen is built, so the
    // screen starts from them. With a channel count of 0 and no stored names, unfolding a device
    // has nothing to show and must ask the device in the foreground.
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        // The SDK knows no channel count unless a test says so.
        capidouble::SetReturn("TESK_GetDevChannelCount", 0);
        AppState::instance().reset();
        ShareService::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        screen = std::make_unique<DeviceListViewController>();
        screen->resize(Points::pt(375), Points::pt(667));
        screen->loadViewIfNeeded();
    }
    // Open alerts go first, then the screen, and only then is the pending main-loop work run, so
    // nothing queued by this test is left for the next one. topLevelWidgets returns its own list,
    // so deleting widgets inside the loop does not disturb the iteration.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        screen.reset();
        ProgressHUD::instance().dismiss();
        XMainLoop::RunPending();
        AppState::instance().reset();
        ShareService::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        ShellFixture::TearDown();
    }
    // Feeds the screen a device list the way the application does, through the update
    // notification. The message points into the local vector, and tests read the rows straight
    // after the call without running the main loop, so the screen has to rebuild its rows inside
    // post.
    void list(std::vector<SDBDeviceInfo> recs) {
        NSMessage m = NSMessage::NewP1(recs.data(), (int)recs.size());
        NotificationCenter::defaultCenter().post(QLatin1String(Notify::DevListUpdate), &m);
    }
    // The usual list: serial numbers in rows 0 and 2, and an address with its port in row 1. Many
    // tests use these row numbers directly, and the address row behaves differently in the edit
    // form and when the device is offline.
    void three() {
        list({Rec("a1b2c3d4e5f60001", "Front"), Rec("192.168.1.10:34567", "Garage"), Rec("a1b2c3d4e5f60003", "Yard")});
    }
    // Hands an SDK answer to the screen's receiver and then runs the pending main-loop work, so
    // that its effects are visible when the call returns. The sequence number has to match what
    // the request carried, as the screen tells requests apart by it.
    void answer(int id, int seq, const capidouble::Answer& a) {
        capidouble::Deliver(screen->adapter()->receiver(), id, seq, a);
        XMainLoop::RunPending();
    }
    TableItemInfoPtr row(int i) { return screen->GetTableItemInfoAt(i); }
    // Reads the visible rows in order, channel rows included, so one comparison checks which
    // devices are unfolded, where their channels sit and what they are called.
    QStringList titles() {
        QStringList t;
        for (const auto& r : screen->deviceListArr) t.append(r->title);
        return t;
    }
    void storeNames(const char* id, const QStringList& names) {
        QVariantList l;
        for (const auto& n : names) l.append(n);
        SettingsStore::standard().setValue(ChannelNames::storeKey(QLatin1String(id)), l);
    }
    // Drives the action sheet for a chosen row without clicking in the list. The row is read from
    // the sheet's tag when a button is chosen, so replacing the tag redirects the action, even to
    // a row that does not exist. A button of -1 opens the sheet and chooses nothing. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void sheet(int rowIndex, int button) {
        screen->editBtnClick(screen->previewBtn()); // tag-less sender: row 0
        ASSERT_TRUE(screen->editor()->actionSheet());
        screen->editor()->actionSheet()->setTag(rowIndex);
        screen->editor()->actionSheet()->clickButtonAtIndex(button);
    }
    ProgressHUD& hud() { return ProgressHUD::instance(); }
    std::unique_ptr<DeviceListViewController> screen;
};

// ---- channel rows and names

TEST_F(DeviceEditing, StoredNamesInsertAtOnceAndAskOnceInTheBackground) {
    three();
    storeNames("a1b2c3d4e5f60001", {"Door", "Hall"});
    screen->onSelectedDeviceItem(row(0), true, 2);
    EXPECT_EQ(titles(), (QStringList{"Front", "Door", "Hall", "Garage", "Yard"}));
    EXPECT_EQ(row(1)->parent, row(0));
    // Channel numbers start at 0 while channel rows start just below their device, so "Hall" in
    // row 2 is channel 1.
    EXPECT_EQ(row(2)->nChannelNum, 1);
    EXPECT_FALSE(hud().isShown());
    ASSERT_EQ(capidouble::Count("TESK_DevGetChnName"), 1);
    capidouble::Call c = capidouble::Last("TESK_DevGetChnName");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(1), "a1b2c3d4e5f60001");
    EXPECT_EQ(c.arg(2), "");
    EXPECT_EQ(c.arg(3), "");
    // The sequence number tells the two kinds of name request apart: -1 is a quiet refresh, and 0
    // is one the user waits for behind the overlay. The answer brings the number back, which
    // decides whether the overlay and the rows are touched.
    EXPECT_EQ(c.seq, -1);
    // Folding and unfolding again: names are in memory, nothing is asked.
    screen->onSelectedDeviceItem(row(0), false, 2);
    EXPECT_EQ(titles(), (QStringList{"Front", "Garage", "Yard"}));
    screen->onSelectedDeviceItem(row(0), true, 2);
    EXPECT_EQ(titles().size(), 5);
    EXPECT_EQ(capidouble::Count("TESK_DevGetChnName"), 1);
    // The stored names alone fix the number of rows, so the SDK's channel count is not consulted
    // on this path.
    EXPECT_EQ(capidouble::Count("TESK_GetDevChannelCount"), 0);
}

// With no stored names, a channel count known to the SDK is enough to unfold at once. The rows get
// numbered names while the real ones are fetched in the background, and those appear only when the
// device is unfolded again.
TEST_F(DeviceEditing, ChannelCountGivesGeneratedNamesAndTheRefreshStoresRealOnes) {
    three();
    capidouble::SetReturn("TESK_GetDevChannelCount", 4);
    screen->onSelectedDeviceItem(row(0), true, 1);
    EXPECT_EQ(titles(), (QStringList{"Front", "Channel1", "Channel2", "Channel3", "Channel4", "Garage", "Yard"}));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(row(i)->isSelect) << i;
    // Generated names must stay out of the store. Once written there, they would pass for the
    // device's own names at the next start.
    EXPECT_FALSE(SettingsStore::standard().contains(ChannelNames::storeKey("a1b2c3d4e5f60001")));
    EXPECT_EQ(capidouble::Last("TESK_DevGetChnName").seq, -1);
    // The background answer: names stored and kept for the next unfolding; rows unchanged.
    answer(5100, -1, {.param1 = 4, .param2 = 2, .param3 = 4, .str = "a1b2c3d4e5f60001",
                      .data = Names({"CAM1", "CAM2", "CAM3", "CAM4"})});
    EXPECT_EQ(row(1)->title, "Channel1");
    EXPECT_FALSE(hud().isShown());
    EXPECT_EQ(SettingsStore::standard().value(ChannelNames::storeKey("a1b2c3d4e5f60001")).toStringList(),
              (QStringList{"CAM1", "CAM2", "CAM3", "CAM4"}));
    screen->onSelectedDeviceItem(row(0), false, 2);
    screen->onSelectedDeviceItem(row(0), true, 2);
    EXPECT_EQ(row(1)->title, "CAM1");
    // A failed refresh only makes the refresh due again.
    row(5)->bNeedUpdateChnNames = false;
    // Garage is in row 5 here, below Front and its four channels. The answer names its device by
    // id, so it finds the row wherever it has moved. The flag was cleared just before, so only
    // this answer can have set it.
    answer(5100, -1, {.param1 = -11301, .str = "192.168.1.10:34567"});
    EXPECT_TRUE(row(5)->bNeedUpdateChnNames);
}

// With neither stored names nor a channel count, the rows cannot be drawn until the device
// answers, so the request is a foreground one and the list stays at three rows behind the overlay.
TEST_F(DeviceEditing, UnknownNamesAskWithTheOverlayAndAFailureCollapses) {
    three();
    screen->onSelectedDeviceItem(row(1), true, 1);
    EXPECT_EQ(hud().kind(), ProgressHUD::Status);
    EXPECT_EQ(hud().text(), "Getting the channels...");
    EXPECT_EQ(hud().maskType(), 3);
    capidouble::Call c = capidouble::Last("TESK_DevGetChnName");
    EXPECT_EQ(c.seq, 0);
    EXPECT_EQ(c.arg(1), "192.168.1.10:34567");
    EXPECT_EQ(titles().size(), 3);
    // A positive param1 is not enough for success: param3 holds the number of names, and with 0
    // names the answer counts as a failure. The error text is then made from param1, which is why
    // it ends in "[2]", and the row is folded and deselected again.
    answer(5100, 0, {.param1 = 2, .param2 = 0, .param3 = 0, .str = "192.168.1.10:34567"});
    EXPECT_EQ(hud().kind(), ProgressHUD::Error);
    EXPECT_EQ(hud().text(), ChannelNames::parseError(2));
    EXPECT_TRUE(hud().text().endsWith("[2]"));
    EXPECT_FALSE(row(1)->bShowChannel);
    EXPECT_FALSE(row(1)->isSelect);
    // The error stays for exactly 3000 ms: still there at 2999, gone one millisecond later.
    timers.advance(2999);
    EXPECT_TRUE(hud().isShown());
    timers.advance(1);
    EXPECT_FALSE(hud().isShown());
    // An answer for a device no longer listed only ends the overlay.
    hud().showStatus("x", ProgressHUD::MaskBlack);
    answer(5100, 0, {.param1 = 1, .param3 = 1, .str = "gone", .data = Names({"A"})});
    EXPECT_FALSE(hud().isShown());
}

// The cloud already said the device is offline: no request, no busy list, the offline text.
TEST_F(DeviceEditing, OfflineCloudDeviceSaysSoAtOnce) {
    three();
    // Answer 5009 carries the online state in param1, 0 for offline and 1 for online, and finds
    // its device by the id in str.
    capidouble::Deliver(screen->adapter()->receiver(), 5009, 0, {.param1 = 0, .str = "a1b2c3d4e5f60001"});
    XMainLoop::RunPending();
    ASSERT_EQ(row(0)->devInfo->state(), NSDeviceInfo::StateOffline);
    screen->onSelectedDeviceItem(row(0), true, 1);
    // Offline is final for a device known by serial number: no request goes out and the row falls
    // back to folded at once. A device known by address is treated differently, as the next test
    // shows.
    EXPECT_EQ(capidouble::Count("TESK_DevGetChnName"), 0);
    EXPECT_EQ(hud().kind(), ProgressHUD::Error);
    EXPECT_EQ(hud().text(), "The device is offline");
    EXPECT_FALSE(row(0)->bShowChannel);
    EXPECT_FALSE(row(0)->isSelect);
    EXPECT_EQ(titles().size(), 3);
    // Online again: the device is asked as before.
    capidouble::Deliver(screen->adapter()->receiver(), 5009, 0, {.param1 = 1, .str = "a1b2c3d4e5f60001"});
    XMainLoop::RunPending();
    screen->onSelectedDeviceItem(row(0), true, 1);
    EXPECT_EQ(hud().text(), "Getting the channels...");
    EXPECT_EQ(capidouble::Last("TESK_DevGetChnName").seq, 0);
}

// An address device is shown online by the state answer; once it could not be reached its
// row shows it offline, and it is still tried on the next tap (it may be back).
TEST_F(DeviceEditing, AddressDeviceThatFailedToConnectShowsOfflineAfterTheFirstFailure) {
    three();
    capidouble::Deliver(screen->adapter()->receiver(), 5009, 0, {.param1 = 1, .str = "192.168.1.10:34567"});
    XMainLoop::RunPending();
    ASSERT_EQ(row(1)->devInfo->state(), NSDeviceInfo::StateOnline);
    screen->onSelectedDeviceItem(row(1), true, 1);
    // A negative param1 means the device was not reached. The failure also overrides the online
    // state that the earlier 5009 answer had set.
    answer(5100, 0, {.param1 = -11202, .str = "192.168.1.10:34567"});
    EXPECT_EQ(row(1)->devInfo->state(), NSDeviceInfo::StateOffline);
    auto* cell = qobject_cast<DeviceListTableViewCell*>(screen->deviceListTV()->cellForRow(1));
    ASSERT_TRUE(cell);
    // The cell's picture is checked as well as the state, because the row has to be redrawn when
    // the failure arrives and not only at the next list update.
    EXPECT_TRUE(Images::shownName(cell->leftImageView()).endsWith("_Off_line.png"));
    screen->onSelectedDeviceItem(row(1), true, 1);
    // The second tap sent a second request even though the row shows offline. If it were refused
    // here as for a serial number, an address device could never get back online through a tap;
    // the good answer below sets it online again.
    EXPECT_EQ(capidouble::Count("TESK_DevGetChnName"), 2);
    answer(5100, 0, {.param1 = 1, .param2 = 2, .param3 = 1, .str = "192.168.1.10:34567", .data = Names({"A"})});
    EXPECT_EQ(row(1)->devInfo->state(), NSDeviceInfo::StateOnline);
}

// The param2 of a foreground answer picks the success text. Each pass also checks that the names
// become selected channel rows under the right device, and that they reach the store.
TEST_F(DeviceEditing, ForegroundAnswerShowsHowTheDeviceWasReached) {
    struct {
        int param2;
        const char* text;
    } cases[] = {{0, "Connected through the cloud"}, {1, "Connected through the relay"}, {2, "Connected directly"}};
    for (const auto& k : cases) {
        // The previous pass left its names in the store. Without this removal the next unfolding
        // would take them from there and refresh quietly with -1, and no success text would
        // appear.
        SettingsStore::standard().remove(ChannelNames::storeKey("192.168.1.10:34567"));
        three();
        screen->onSelectedDeviceItem(row(1), true, 1);
        answer(5100, 0, {.param1 = 2, .param2 = k.param2, .param3 = 2, .str = "192.168.1.10:34567",
                         .data = Names({"Left", "Right"})});
        EXPECT_EQ(titles(), (QStringList{"Front", "Garage", "Left", "Right", "Yard"})) << k.param2;
        EXPECT_TRUE(row(2)->isSelect && row(3)->isSelect);
        EXPECT_FALSE(row(1)->bNeedUpdateChnNames);
        EXPECT_EQ(hud().kind(), ProgressHUD::Success);
        EXPECT_EQ(hud().text(), QString::fromUtf8(k.text));
        timers.advance(999);
        EXPECT_TRUE(hud().isShown());
        timers.advance(1);
        EXPECT_FALSE(hud().isShown());
        EXPECT_EQ(SettingsStore::standard().value(ChannelNames::storeKey("192.168.1.10:34567")).toStringList(),
                  (QStringList{"Left", "Right"}));
    }
}

// Under login type 1 the names live only in a member of the screen and never reach the settings
// store, so they last until the list is rebuilt. The optional separates "not asked yet" from an
// empty list of names.
TEST_F(DeviceEditing, AccessPointLoginKeepsNamesInTheScreenOnly) {
    LoginShowControl::getInstance().setLoginType(1);
    three();
    screen->onSelectedDeviceItem(row(0), true, 2);
    EXPECT_EQ(capidouble::Last("TESK_DevGetChnName").seq, 0);
    answer(5100, 0, {.param1 = 1, .param2 = 2, .param3 = 1, .str = "a1b2c3d4e5f60001", .data = Names({"AP1"})});
    EXPECT_EQ(screen->apDeviceChannlesNames, QStringList{"AP1"});
    EXPECT_FALSE(SettingsStore::standard().contains(ChannelNames::storeKey("a1b2c3d4e5f60001")));
    // A rebuild forgets them: the device is asked again with the overlay.
    three();
    EXPECT_FALSE(screen->apDeviceChannlesNames.has_value());
    screen->onSelectedDeviceItem(row(0), true, 2);
    EXPECT_EQ(capidouble::Count("TESK_DevGetChnName"), 2);
    EXPECT_EQ(hud().text(), "Getting the channels...");
}

TEST_F(DeviceEditing, TwoExpandedDevicesKeepTheirOwnRows) {
    three();
    storeNames("a1b2c3d4e5f60001", {"A1", "A2"});
    storeNames("a1b2c3d4e5f60003", {"C1"});
    screen->onSelectedDeviceItem(row(0), true, 2);
    // Yard has moved from row 2 to row 4, because Front's two channels were inserted above it.
    screen->onSelectedDeviceItem(row(4), true, 2);
    EXPECT_EQ(titles(), (QStringList{"Front", "A1", "A2", "Garage", "Yard", "C1"}));
    screen->onSelectedDeviceItem(row(0), false, 2);
    // Folding removes the rows that belong to Front and no others: C1 stays, still attached to
    // Yard, which has moved back to row 2. Removal therefore has to go by parent, not by a fixed
    // position.
    EXPECT_EQ(titles(), (QStringList{"Front", "Garage", "Yard", "C1"}));
    EXPECT_EQ(row(3)->parent, row(2));
}

TEST_F(DeviceEditing, TapsOnTheListFoldAndSelect) {
    three();
    storeNames("a1b2c3d4e5f60001", {"A1", "A2"});
    // The two signals stand for different taps on a device row. The first unfolds the device and
    // selects it together with its channels; the second, on the unfolded row, folds it again and
    // clears the selection.
    emit screen->selectionTapped(0);
    EXPECT_EQ(titles().size(), 5);
    EXPECT_TRUE(row(0)->isSelect);
    EXPECT_TRUE(row(2)->isSelect);
    emit screen->rowSelected(0);
    EXPECT_EQ(titles().size(), 3);
    EXPECT_FALSE(row(0)->isSelect);
}

// The requested count comes from a device answer and is limited on both sides: 200 gives the 64
// entries the data holds, while 0 and -5 give none. A null pointer gives none either, whatever
// size is passed with it.
TEST(ChannelNamesParse, EntriesCountsAndBounds) {
    std::string full = Names({});
    for (int i = 0; i < 64; ++i) std::snprintf(&full[(size_t)i * 64], 64, "N%d", i);
    EXPECT_EQ(ChannelNames::parse(full.data(), full.size(), 200).size(), 64);
    EXPECT_EQ(ChannelNames::parse(full.data(), full.size(), 3), (QStringList{"N0", "N1", "N2"}));
    EXPECT_TRUE(ChannelNames::parse(full.data(), full.size(), 0).isEmpty());
    EXPECT_TRUE(ChannelNames::parse(full.data(), full.size(), -5).isEmpty());
    EXPECT_TRUE(ChannelNames::parse(nullptr, 4096, 3).isEmpty());
    // An entry without a NUL gives its 64 bytes, nothing of the next one.
    std::string two(128, 'x');
    // The first entry is 64 times 'x' with no NUL, and the second is "y". Read as a plain C
    // string, the first would run on into the second and give 65 characters.
    two[64] = 'y';
    two[65] = 0;
    QStringList got = ChannelNames::parse(two.data(), two.size(), 2);
    EXPECT_EQ(got.value(0), QString(64, u'x'));
    EXPECT_EQ(got.value(1), "y");
    // More names than the data holds: only whole entries inside the data are read (ASan
    // checks the heap copy's end).
    auto* small = new char[130];
    std::memset(small, 'z', 130);
    // 130 bytes hold two whole entries and 2 bytes left over. The leftover bytes do not make a
    // third name, although 64 were asked for.
    EXPECT_EQ(ChannelNames::parse(small, 130, 64).size(), 2);
    delete[] small;
}

// The channel count in param1 wins over the number of names in param3. Six names for three
// channels leave A, B and C in the rows and in the store alike, so a later unfolding from the
// store shows the same rows.
TEST_F(DeviceEditing, MoreTitlesThanChannelsGiveARowPerChannel) {
    three();
    screen->onSelectedDeviceItem(row(0), true, 2);
    answer(5100, 0, {.param1 = 3, .param2 = 2, .param3 = 6, .str = "a1b2c3d4e5f60001",
                     .data = Names({"A", "B", "C", "D", "E", "F"})});
    EXPECT_EQ(row(0)->devInfo->getChannelCount(), 3);
    EXPECT_EQ(SettingsStore::standard().value(ChannelNames::storeKey("a1b2c3d4e5f60001")).toStringList(),
              (QStringList{"A", "B", "C"}));
    EXPECT_EQ(titles(), (QStringList{"Front", "A", "B", "C", "Garage", "Yard"}));
}

TEST_F(DeviceEditing, AnswerWithTooLargeACountReadsOnlyItsData) {
    three();
    screen->onSelectedDeviceItem(row(0), true, 2);
    std::string d = Names({});
    for (int i = 0; i < 64; ++i) std::memset(&d[(size_t)i * 64], 'a' + (i % 26), 64); // no NUL anywhere
    // The answer claims 200 names but carries 64, each filling its entry completely. The limits on
    // the count and on each name must both hold here, or the read would go past the data.
    answer(5100, 0, {.param1 = 64, .param2 = 2, .param3 = 200, .str = "a1b2c3d4e5f60001", .data = d});
    EXPECT_EQ(row(0)->devInfo->getChannelCount(), 64);
    // Row 64 is the last channel, index 63, because the device itself takes row 0. 63 % 26 is 11,
    // so its name is 64 times 'l'.
    EXPECT_EQ(row(64)->title, QString(64, QChar(u'a' + 63 % 26)));
}

// ---- the action sheet, copy and share

TEST_F(DeviceEditing, EditButtonOpensTheSheetWithTheRowAsTag) {
    three();
    screen->show();
    auto* cell = qobject_cast<DeviceListTableViewCell*>(screen->deviceListTV()->cellForRow(2));
    ASSERT_TRUE(cell);
    // A real mouse click on the third row's button checks the way from the cell to the sheet,
    // which the sheet helper skips. The row number has to arrive as the sheet's tag, since every
    // later action reads it from there.
    QTest::mouseClick(cell->editBtn(), Qt::LeftButton);
    ActionSheet* s = screen->editor()->actionSheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tag(), 2);
    EXPECT_EQ(s->title(), "Device operations");
    ASSERT_EQ(s->numberOfButtons(), 5);
    const char* texts[] = {"Delete", "Copy the serial number", "Share the device", "Edit", "Cancel"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->buttonAtIndex(i)->text(), QString::fromUtf8(texts[i])) << i;
    EXPECT_EQ(s->destructiveButtonIndex(), 0);
    EXPECT_EQ(s->cancelButtonIndex(), 4);
    QTest::mouseClick(s->buttonAtIndex(4), Qt::LeftButton);
    EXPECT_TRUE(capidouble::Calls().empty() || capidouble::Count("TESK_SysDeleteDev") == 0);
    EXPECT_FALSE(screen->editor()->deviceEditView());
}

TEST_F(DeviceEditing, CopyPutsTheDeviceIdOnTheClipboard) {
    three();
    // The id is copied as the list holds it, so for an address device the port is part of the
    // text.
    sheet(1, DeviceEditor::kSheetCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.10:34567");
    EXPECT_EQ(hud().kind(), ProgressHUD::Success);
    EXPECT_EQ(hud().text(), "Copied");
    timers.advance(1000);
    EXPECT_FALSE(hud().isShown());
    // A row gone meanwhile: an empty text.
    sheet(7, DeviceEditor::kSheetCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST_F(DeviceEditing, ShareHandsTheSheetTheIdPictureTargetsAndKey) {
    ShareService::instance().registerApp("0123456789abcdef01234567");
    three();
    // The request is recorded at the moment the sheet opens, before a target is chosen. The app
    // key in it is the one registered at the start of the test.
    sheet(2, DeviceEditor::kSheetShare);
    auto req = ShareService::instance().lastRequest();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->text, "a1b2c3d4e5f60003");
    EXPECT_EQ(req->image, "icon.png");
    EXPECT_EQ(req->targets, (QStringList{"wxsession", "wxtimeline"}));
    EXPECT_EQ(req->appKey, "0123456789abcdef01234567");
    EXPECT_EQ(req->extra.value("WeChatMessageType").toInt(), 1);
    ShareSheet* s = ShareService::instance().currentSheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->parentWidget(), screen.get());
    s->choose("wxsession"); // the screen takes no callback; the sheet closes
    // Widgets released with deleteLater go only when their deferred-delete events are handled, and
    // no event loop is running here to do it. Sending those events by hand makes the closing
    // visible; the check below accepts a sheet that is deleted or merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ShareService::instance().currentSheet() && ShareService::instance().currentSheet()->isVisible());
}

TEST_F(DeviceEditing, SheetsCloseOnCancelAndTheShareStandInReportsItsResult) {
    three();
    screen->show();
    // A tap outside the action sheet's buttons is its cancel button.
    sheet(0, -1); // opens without choosing
    // The guarded pointer turns null when the sheet is deleted, which is what the check after the
    // click relies on. A plain pointer would be left dangling.
    QPointer<ActionSheet> s = screen->editor()->actionSheet();
    ASSERT_TRUE(s);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s);
    EXPECT_FALSE(screen->editor()->deviceEditView());
    EXPECT_FALSE(screen->editor()->deleteAlert());

    // Keeps every result as "target:status" in order of arrival, so a single comparison at the end
    // covers four sheets, including that each reported exactly once.
    struct Recorder : ShareSheetDelegate {
        void shareSheetFinished(const QString& t, int s) override { got.append(QStringLiteral("%1:%2").arg(t).arg(s)); }
        QStringList got;
    } rec;
    ShareService& share = ShareService::instance();
    const QStringList targets{"wxsession", "wxtimeline"};
    // An empty app key makes the choice report status 2, and the same kind of choice with a key
    // reports 1. Cancelling reports 3 with no target, hence ":3" in the expected list.
    share.showShareActionSheet(screen.get(), QString(), "id", "icon.png", targets, &rec)->choose("wxsession");
    share.showShareActionSheet(screen.get(), "k", "id", "icon.png", targets, &rec)->choose("wxtimeline");
    share.showShareActionSheet(screen.get(), "k", "id", "icon.png", targets, &rec)->cancel();
    ShareSheet* sh = share.showShareActionSheet(screen.get(), "k", "id", "icon.png", targets, &rec);
    // The last sheet is used through its visible button, found by the target name, to show that a
    // click ends in the same result as calling choose directly.
    auto* b = sh->findChild<QPushButton*>("wxsession");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "WeChat");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(rec.got, (QStringList{"wxsession:2", "wxtimeline:1", ":3", "wxsession:1"}));
}

TEST_F(DeviceEditing, BusyOverlayWithAMaskTakesTheTouches) {
    three();
    screen->show();
    QApplication::setActiveWindow(screen.get());
    // The rest of the test needs the screen to be the active window. Some platforms refuse
    // activation, and there the test is skipped, since a failure would say nothing about the
    // overlay.
    if (QApplication::activeWindow() != screen.get()) GTEST_SKIP() << "no active window on this platform";
    hud().showStatus("busy", ProgressHUD::MaskBlack);
    auto* mask = screen->findChild<QWidget*>("ProgressHUDMask");
    ASSERT_TRUE(mask);
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(mask->geometry(), screen->rect());
    // Replacing the busy state with a success message has to take the mask away at once. If it
    // stayed for the message's 1000 ms, the screen would go on swallowing touches after the work
    // is done.
    hud().showSuccess("done", 1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen->findChild<QWidget*>("ProgressHUDMask"));
    // A status without a mask creates no covering widget, so the screen stays usable while the
    // text shows; this mask type reads back as 1.
    hud().showStatus("saving", ProgressHUD::MaskNone);
    EXPECT_FALSE(screen->findChild<QWidget*>("ProgressHUDMask"));
    EXPECT_EQ(hud().maskType(), 1);
}

// ---- deleting

TEST_F(DeviceEditing, DeleteUnderAnAccessPointLoginIsRefused) {
    LoginShowControl::getInstance().setLoginType(1);
    three();
    sheet(0, DeviceEditor::kSheetDelete);
    EXPECT_EQ(hud().kind(), ProgressHUD::Error);
    EXPECT_EQ(hud().text(), "A device reached directly cannot be deleted");
    EXPECT_FALSE(screen->editor()->deleteAlert());
    timers.advance(1999);
    EXPECT_TRUE(hud().isShown());
    timers.advance(1);
    EXPECT_FALSE(hud().isShown());
    EXPECT_EQ(capidouble::Count("TESK_SysDeleteDev"), 0);
}

TEST_F(DeviceEditing, DeleteAsksThenRemovesOnlyThatDevice) {
    three();
    storeNames("a1b2c3d4e5f60001", {"A1", "A2"});
    storeNames("192.168.1.10:34567", {"B1"});
    screen->onSelectedDeviceItem(row(0), true, 2);
    // Garage is now in row 3, below Front's two channels. Both devices are unfolded so that the
    // delete can be seen to take one device's channels and leave the other's.
    screen->onSelectedDeviceItem(row(3), true, 2);
    ASSERT_EQ(titles(), (QStringList{"Front", "A1", "A2", "Garage", "B1", "Yard"}));
    sheet(3, DeviceEditor::kSheetDelete);
    QMessageBox* box = screen->editor()->deleteAlert();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    // The box may block its own window but must not be application-modal.
    EXPECT_FALSE(box->isModal() && box->windowModality() == Qt::ApplicationModal);
    EXPECT_EQ(box->windowTitle(), "Warning");
    EXPECT_EQ(box->text(), "Are you sure you want to delete this device?");
    ASSERT_EQ(box->buttons().size(), 2);
    // Cancel sends nothing.
    screen->editor()->alertViewClickedButtonAtIndex(3, 0);
    EXPECT_EQ(capidouble::Count("TESK_SysDeleteDev"), 0);
    // The click on the real button must lead to the same handler that the direct calls use, where
    // index 0 is cancel and 1 is OK.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "OK") b->click();
    capidouble::Call c = capidouble::Last("TESK_SysDeleteDev");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(1), "192.168.1.10:34567");
    EXPECT_EQ(c.arg(2), "");
    EXPECT_EQ(c.arg(3), "");
    // The request carries the row number as its sequence number, and the answer returns it.
    EXPECT_EQ(c.seq, 3);
    EXPECT_EQ(hud().maskType(), 3);
    EXPECT_EQ(hud().text(), "");
    // Two of the six rows go: Garage and its channel B1. Front's channels stay, and the table
    // model has to report the same four rows as the array behind it.
    answer(5006, 3, {.param1 = 0});
    EXPECT_FALSE(hud().isShown());
    EXPECT_EQ(titles(), (QStringList{"Front", "A1", "A2", "Yard"}));
    EXPECT_EQ(screen->model()->rowCount(), 4);
    // The application's array keeps the object until the next rebuild.
    EXPECT_EQ(AppState::instance().allDevs.size(), 3);
}

TEST_F(DeviceEditing, DeleteFailureShowsTheCodeText) {
    three();
    sheet(1, DeviceEditor::kSheetDelete);
    screen->editor()->alertViewClickedButtonAtIndex(1, 1);
    // A failed delete leaves the list as it was; only the error text appears, for 3000 ms.
    answer(5006, 1, {.param1 = -11301});
    EXPECT_EQ(hud().kind(), ProgressHUD::Error);
    EXPECT_EQ(hud().text(), GUI::GetErrorStr(-11301));
    EXPECT_EQ(titles().size(), 3);
    timers.advance(3000);
    EXPECT_FALSE(hud().isShown());
}

TEST_F(DeviceEditing, DeleteAnswerAfterARebuildRemovesTheAskedDevice) {
    three();
    screen->editor()->alertViewClickedButtonAtIndex(1, 1);
    // The list arrives again in another order before the answer.
    list({Rec("a1b2c3d4e5f60003", "Yard"), Rec("a1b2c3d4e5f60001", "Front"), Rec("192.168.1.10:34567", "Garage")});
    // Row 1 was Garage when the request went out and is Front now. Trusting the returned number
    // alone would remove Front, so the editor has to remember which device it asked about and find
    // it again in the new order.
    answer(5006, 1, {.param1 = 0});
    EXPECT_EQ(titles(), (QStringList{"Yard", "Front"}));
    // An answer nobody asked for removes nothing.
    answer(5006, 0, {.param1 = 0});
    EXPECT_EQ(titles().size(), 2);
}

TEST_F(DeviceEditing, ChangeAnswerAfterARebuildUpdatesTheAskedDevice) {
    three();
    sheet(1, DeviceEditor::kSheetEdit);
    screen->editor()->localDeviceNameVal->setText("Shed");
    screen->editor()->comfirmAction(1);
    // The record that was sent is decoded and used as the answer's data below, as a device that
    // accepted the change would return it.
    SDBDeviceInfo sent = Decode(capidouble::Last("TESK_SysChangeDevInfo").arg(4));
    // The list arrives again in another order before the answer.
    list({Rec("a1b2c3d4e5f60003", "Yard"), Rec("a1b2c3d4e5f60001", "Front"), Rec("192.168.1.10:34567", "Garage")});
    answer(5005, 1, {.param1 = 0, .data = std::string((const char*)&sent, sizeof sent)});
    // The answer's number 1 now points to Front, yet the new name lands on Garage in row 2. The
    // check that follows makes sure Front kept its identity as well.
    EXPECT_EQ(titles(), (QStringList{"Yard", "Front", "Shed"}));
    EXPECT_EQ(row(1)->devInfo->devId(), "a1b2c3d4e5f60001");
    // An answer nobody asked for changes nothing.
    answer(5005, 0, {.param1 = 0, .data = std::string((const char*)&sent, sizeof sent)});
    EXPECT_EQ(titles(), (QStringList{"Yard", "Front", "Shed"}));
}

// ---- the edit form

TEST_F(DeviceEditing, AddressFormShowsAddressAndPortAndSavesTheNewPort) {
    // The name arrives with HTML entities, and the form must show and send it as plain text:
    // "Garage &amp; yard" becomes "Garage & yard".
    list({Rec("a1b2c3d4e5f60001", "Front"), Rec("192.168.1.10:34567", "Garage &amp; yard")});
    screen->show();
    sheet(1, DeviceEditor::kSheetEdit);
    ASSERT_TRUE(screen->editor()->deviceEditView());
    EXPECT_FALSE(screen->editor()->deviceEditView()->isHidden());
    // Type 0 is the form for an address device, with separate address and port lines. Type 1 is
    // the one for a serial number or host name, with a single id line.
    EXPECT_EQ(screen->editor()->nEditDevInfoType, 0);
    EXPECT_EQ(screen->editor()->deviceEditView()->geometry(), Points::rect(0, 64, 375, 667 - 64));
    EXPECT_EQ(screen->editor()->localDeviceNameVal->text(), "Garage & yard");
    ASSERT_TRUE(screen->editor()->localDeviceIPVal);
    EXPECT_FALSE(screen->editor()->localDeviceIPVal->isEnabled());
    EXPECT_EQ(screen->editor()->localDeviceIPVal->text(), "192.168.1.10");
    EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "34567");
    EXPECT_FALSE(screen->editor()->localDeviceIDVal);
    EXPECT_EQ(screen->editor()->localLoginNameVal->text(), "admin");
    EXPECT_EQ(screen->editor()->localLoginPswVal->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->editor()->localLoginPswVal->placeholderText(), "Device password");
    // The OK button carries the row number in its tag property, so the click handler knows which
    // device is being saved.
    EXPECT_EQ(screen->editor()->editOkButton()->property("tag").toInt(), 1);
    screen->editor()->localDevicePortVal->setText("8000");
    QTest::mouseClick(screen->editor()->editOkButton(), Qt::LeftButton);
    capidouble::Call c = capidouble::Last("TESK_SysChangeDevInfo");
    ASSERT_EQ(c.name, "TESK_SysChangeDevInfo");
    EXPECT_EQ(c.seq, 1);
    // The address is part of the device's id, so a new port changes the id too. The call, the
    // record's Devmac and its nPort must all carry 8000; if one kept 34567, the record would
    // contradict itself.
    EXPECT_EQ(c.arg(1), "192.168.1.10:8000");
    EXPECT_EQ(c.arg(2), "");
    EXPECT_EQ(c.arg(3), "");
    SDBDeviceInfo sent = Decode(c.arg(4));
    EXPECT_STREQ(sent.Devmac, "192.168.1.10:8000");
    EXPECT_EQ(sent.nPort, 8000);
    EXPECT_STREQ(sent.Devname, "Garage & yard");
    EXPECT_STREQ(sent.loginPsw, "pw");
    EXPECT_EQ(hud().text(), "Saving...");
    EXPECT_EQ(hud().maskType(), 1);
}

TEST_F(DeviceEditing, AddressWithoutPortShowsTheRecordPort) {
    // The port 34568 differs on purpose from the default 34567, so the test can tell the record's
    // own port from a fallback.
    list({Rec("192.168.1.11", "Cam", 34568)});
    sheet(0, DeviceEditor::kSheetEdit);
    EXPECT_EQ(screen->editor()->nEditDevInfoType, 0);
    EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "34568");
}

TEST_F(DeviceEditing, BracketedIPv6AddressKeepsItsColonsApartFromThePort) {
    // Splitting at the first colon would give "[fe80" as the address. Only the colon after the
    // closing bracket separates the port.
    list({Rec("[fe80::1]:8000", "Cam")});
    sheet(0, DeviceEditor::kSheetEdit);
    EXPECT_EQ(screen->editor()->nEditDevInfoType, 0);
    EXPECT_EQ(screen->editor()->localDeviceIPVal->text(), "[fe80::1]");
    EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "8000");
}

// A host name counts as a serial form as well, and the port line depends only on the device
// source. Without that line the record's port 7000 must pass through the edit unchanged.
TEST_F(DeviceEditing, SerialFormHasAPortLineOnlyInLocalMode) {
    struct {
        int source;
        const char* id;
    } cases[] = {{0, "a1b2c3d4e5f60001"}, {1, "a1b2c3d4e5f60001"}, {0, "cam.example.org"}};
    for (const auto& k : cases) {
        screen->deviceSource = k.source;
        list({Rec(k.id, "Front", 7000)});
        // Clears the calls of the previous pass, so the record decoded below is the one sent in
        // this pass.
        capidouble::Reset();
        sheet(0, DeviceEditor::kSheetEdit);
        EXPECT_EQ(screen->editor()->nEditDevInfoType, 1) << k.id;
        ASSERT_TRUE(screen->editor()->localDeviceIDVal);
        EXPECT_EQ(screen->editor()->localDeviceIDVal->text(), QString::fromLatin1(k.id));
        EXPECT_FALSE(screen->editor()->localDeviceIDVal->isEnabled());
        EXPECT_EQ((bool)screen->editor()->localDevicePortVal, k.source == 1);
        if (screen->editor()->localDevicePortVal) {
            EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "7000");
            screen->editor()->localDevicePortVal->setText("");
        }
        screen->editor()->comfirmAction(0);
        SDBDeviceInfo sent = Decode(capidouble::Last("TESK_SysChangeDevInfo").arg(4));
        EXPECT_STREQ(sent.Devmac, k.id);
        // An emptied port line is sent as 0 in the serial form. The address form instead refuses
        // an empty port and fills in the default, as the next test shows.
        EXPECT_EQ(sent.nPort, k.source == 1 ? 0 : 7000) << k.source;
    }
}

TEST_F(DeviceEditing, FormChecksShowAnAlertAndSendNothing) {
    list({Rec("192.168.1.10:34567", "Garage")});
    struct {
        const char* field;
        const char* text;
    } cases[] = {{"user", ""}, {"name", ""}, {"port", ""}};
    for (const auto& k : cases) {
        sheet(0, DeviceEditor::kSheetEdit);
        // Each pass blanks one required line of a newly opened form. The form must stay open after
        // the alert, so the user can complete it without typing everything again.
        QLineEdit* f = QString(k.field) == "user"   ? screen->editor()->localLoginNameVal.data()
                       : QString(k.field) == "name" ? screen->editor()->localDeviceNameVal.data()
                                                    : screen->editor()->localDevicePortVal.data();
        f->setText(QString::fromUtf8(k.text));
        screen->editor()->comfirmAction(0);
        EXPECT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 0) << k.field;
        QMessageBox* box = OpenAlert();
        ASSERT_TRUE(box) << k.field;
        EXPECT_EQ(box->text(), "Please fill in all the information");
        EXPECT_EQ(box->windowTitle(), "Error");
        // The box has to go before the next pass, or OpenAlert could find this one again and hide
        // a missing alert.
        delete box;
        EXPECT_FALSE(hud().isShown());
        EXPECT_FALSE(screen->editor()->deviceEditView()->isHidden());
    }
    // The empty port was filled with the default.
    EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "34567");
    // An empty password is fine.
    screen->editor()->localLoginPswVal->setText("");
    screen->editor()->comfirmAction(0);
    // The single request proves two things: an empty password is accepted, and the port filled in
    // after the last alert counts as complete input.
    EXPECT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 1);
}

// The name is cut on a character boundary with its NUL; the user name and password go whole
// into their 16 bytes (a 16-byte one without a NUL) or are refused in an alert about their
// length, nothing sent: cut, the password would be another one.
TEST_F(DeviceEditing, LongNamesAreCutOnACharacterAndLoginsGoWholeOrAreRefused) {
    list({Rec("192.168.1.10:34567", "Garage")});
    // The limit is 16 bytes, not characters. Each wide character takes 3 bytes in UTF-8, so 5 of
    // them make 15 and fit, while 20 make 60 and are refused. The 17-byte password checks the
    // first length that is too long.
    const struct {
        const char* what;
        QString user, password;
        const char* refusal;  // text key, or null when the change is sent
        int bytes;            // the refused value's length in bytes
    } cases[] = {
        {"16 bytes each", QStringLiteral("abcdefghijklmnop"), QStringLiteral("0123456789abcdef"), nullptr, 0},
        {"5 wide characters", QString(5, QChar(0x4E2D)), QStringLiteral("pw"), nullptr, 0},
        {"20 wide characters of user", QString(20, QChar(0x4E2D)), QStringLiteral("pw"), "Device_User_Too_Long", 60},
        {"19-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdefXYZ"), "Device_Password_Too_Long", 19},
        {"17-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdefX"), "Device_Password_Too_Long", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capidouble::Reset();
        sheet(0, DeviceEditor::kSheetEdit);
        screen->editor()->localDeviceNameVal->setText(QString(100, QChar(0x00E9))); // 200 UTF-8 bytes
        screen->editor()->localLoginNameVal->setText(c.user);
        screen->editor()->localLoginPswVal->setText(c.password);
        screen->editor()->comfirmAction(0);
        if (c.refusal) {
            EXPECT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 0);
            QMessageBox* box = OpenAlert();
            ASSERT_TRUE(box);
            // The alert names both the length of the refused value in bytes and the limit of 16,
            // so the user can see how much to shorten.
            EXPECT_EQ(box->text(), GUI::GUI_TS(c.refusal).arg(c.bytes).arg(16));
            EXPECT_TRUE(box->text().contains(QStringLiteral("16")));
            delete box;
            EXPECT_FALSE(hud().isShown());
            screen->editor()->cancelAction();
            continue;
        }
        ASSERT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 1);
        SDBDeviceInfo sent = Decode(capidouble::Last("TESK_SysChangeDevInfo").arg(4));
        // Each of these characters takes 2 bytes, so 63 whole ones give 126. Half of a 64th would
        // leave broken UTF-8 at the end of the name, and the conversion below would no longer give
        // 63 clean characters.
        EXPECT_EQ(strnlen(sent.Devname, sizeof sent.Devname), 126u);
        EXPECT_EQ(QString::fromUtf8(sent.Devname), QString(63, QChar(0x00E9)));
        // A 16-byte login fills its field and has no NUL, so the length must be limited to 16.
        // Reading it as a plain C string would run on into the next field.
        EXPECT_EQ(QByteArray(sent.loginName, (int)strnlen(sent.loginName, 16)), c.user.toUtf8());
        EXPECT_EQ(QByteArray(sent.loginPsw, (int)strnlen(sent.loginPsw, 16)), c.password.toUtf8());
        screen->editor()->cancelAction();
        hud().dismiss();
    }
}

TEST_F(DeviceEditing, ChangeAnswerUpdatesTheRowAndClosesTheForm) {
    three();
    sheet(1, DeviceEditor::kSheetEdit);
    screen->editor()->localDeviceNameVal->setText("Shed &lt;2&gt;");
    screen->editor()->localDevicePortVal->setText("8000");
    screen->editor()->comfirmAction(1);
    SDBDeviceInfo sent = Decode(capidouble::Last("TESK_SysChangeDevInfo").arg(4));
    // The device object is taken before the answer, so the checks show that it is updated in
    // place. The application's array must see the new port too, although the list was not rebuilt.
    NSDeviceInfoPtr dev = row(1)->devInfo;
    answer(5005, 1, {.param1 = 0, .data = std::string((const char*)&sent, sizeof sent)});
    EXPECT_EQ(row(1)->title, "Shed <2>");
    EXPECT_EQ(dev->devId(), "192.168.1.10:8000");
    EXPECT_EQ(AppState::instance().allDevs.value(1)->getUserData()->nPort, 8000);
    // The form stays open under the result message and closes only after 2000 ms, together with
    // the overlay.
    EXPECT_FALSE(screen->editor()->deviceEditView()->isHidden());
    timers.advance(2000);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    EXPECT_FALSE(hud().isShown());
    // A failed change shows its text and still closes the form.
    sheet(1, DeviceEditor::kSheetEdit);
    screen->editor()->comfirmAction(1);
    answer(5005, 1, {.param1 = -11301});
    EXPECT_EQ(hud().text(), GUI::GetErrorStr(-11301));
    timers.advance(2000);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    // An answer for a channel row or a row gone also ends the overlay and the form.
    sheet(1, DeviceEditor::kSheetEdit);
    screen->editor()->comfirmAction(1);
    // There is no row 9, so nothing can be updated, but the overlay and the form still have to
    // end. Otherwise the screen would stay in its saving state.
    answer(5005, 9, {.param1 = 0});
    timers.advance(2000);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    EXPECT_FALSE(hud().isShown());
}

TEST_F(DeviceEditing, CancelAndLeavingTheScreenCloseTheForm) {
    three();
    screen->show();
    sheet(1, DeviceEditor::kSheetEdit);
    QTest::mouseClick(screen->editor()->editCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    sheet(1, DeviceEditor::kSheetEdit);
    // Hiding the screen counts as cancelling, so the form is not still open when the screen comes
    // back.
    screen->hide();
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
}

// The form has a bar of its own in the list's place (the list's menu and add keys would leave a
// half-done edit); its back key cancels; the list's bar returns however the form goes. The lines
// and keys stay placed from the middle of the form when the window changes size.
TEST_F(DeviceEditing, TheFormHasItsOwnBarAndFollowsTheWindow) {
    three();
    // As the navigation stack shows every screen: following the window's size.
    AutoResizing::install(screen.get());
    screen->show();
    auto* listBar = screen->navigationBar();
    ASSERT_TRUE(listBar);
    sheet(1, DeviceEditor::kSheetEdit);
    auto* bar = qobject_cast<MyNavigationBar*>(screen->editor()->editBar());
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    // The two bars take turns: the list's bar is hidden while the form is open and must return on
    // every way out. The test covers the back key here and the delayed close after an answer
    // below.
    EXPECT_FALSE(listBar->isVisible());
    EXPECT_EQ(bar->titleLabel()->text(), GUI::GUI_TS("Edit"));
    EXPECT_EQ(bar->geometry(), Points::rect(0, 0, 375, 64));
    ASSERT_TRUE(bar->btnLeft());
    QTest::mouseClick(bar->btnLeft(), Qt::LeftButton);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(listBar->isVisible());

    for (const QSize size : {QSize(375, 667), QSize(1280, 800), QSize(320, 568)}) {
        SCOPED_TRACE(size.width());
        screen->resize(size);
        sheet(1, DeviceEditor::kSheetEdit);
        // The form is opened at one size and the window is then changed to a very different one:
        // from 1280 wide to 320, and from the others to 1280. A form placed only once, when it
        // opens, would fail here.
        screen->resize(size.width() == 1280 ? QSize(320, 568) : QSize(1280, 800));
        QApplication::processEvents();
        const int mid = screen->width() / 2;
        QPushButton* ok = screen->editor()->editOkButton();
        QPushButton* cancel = screen->editor()->editCancelButton();
        // The keys are measured from the middle of the resized window. The tolerance of 2 pixels
        // allows for rounding when points are turned into pixels.
        EXPECT_NEAR(ok->geometry().center().x(), mid - Points::pt(75), 2);
        EXPECT_NEAR(cancel->geometry().center().x(), mid + Points::pt(65), 2);
        EXPECT_FALSE(ok->geometry().intersects(cancel->geometry()));
        EXPECT_NEAR(screen->editor()->localLoginNameVal->geometry().center().x(), mid + Points::pt(55), 2);
        EXPECT_GE(ok->width(), Points::pt(80));  // a key, not a bare word
        EXPECT_EQ(screen->editor()->deviceEditView()->width(), screen->width());
        // Closed by the change answer's delayed step: the list's bar is back.
        screen->editor()->comfirmAction(1);
        answer(5005, 1, {.param1 = -11301});
        timers.advance(2000);
        EXPECT_TRUE(listBar->isVisible());
        EXPECT_FALSE(screen->editor()->editBar()->isVisible());
    }
}

TEST_F(DeviceEditing, ScreenshotOfTheEditForm) {
    three();
    sheet(1, DeviceEditor::kSheetEdit);
    screen->show();
    // The pending layout and paint events are handled before the picture is taken, so that it
    // shows the finished form.
    QApplication::processEvents();
    EXPECT_TRUE(screenshot::MatchesReference(screen.get(), QStringLiteral(XS_DEVICES_REFERENCES "/device_edit.png")));
}

TEST_F(DeviceEditing, ScreenshotOfChannelRowsAndTheSheet) {
    three();
    storeNames("a1b2c3d4e5f60001", {"Door", "Hall"});
    // Stored names let the channel rows appear without an answer or an overlay, so the picture
    // holds only the rows and the sheet.
    screen->onSelectedDeviceItem(row(0), true, 1);
    screen->show();
    screen->editBtnClick(screen->previewBtn());
    QApplication::processEvents();
    EXPECT_TRUE(screenshot::MatchesReference(screen.get(), QStringLiteral(XS_DEVICES_REFERENCES "/device_sheet.png")));
}

} // namespace

// ---- the editor alone, on a plain view and a list of rows (no list screen)

namespace {

// Builds a list row by hand with what the editor reads: the device record, and the title that the
// screen would otherwise have set when building its list.
TableItemInfoPtr PlainRow(const SDBDeviceInfo& rec) {
    auto dev = std::make_shared<NSDeviceInfo>();
    SDBDeviceInfo copy = rec;
    dev->setUserData(&copy);
    auto row = std::make_shared<TableItemInfo>();
    row->devInfo = dev;
    row->title = QString::fromUtf8(rec.Devname);
    return row;
}

// Fixture for the editor without the list screen. The host gives it a view to draw on, the list of
// rows, a callback for reloading and the device source. The editor works on this very list, so
// tests see its changes directly in rows, while SDK answers reach it through the adapter.
class EditorAlone : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        LoginShowControl::getInstance().setLoginType(0);
        view.resize(Points::pt(375), Points::pt(667));
        rows = {PlainRow(Rec("a1b2c3d4e5f60001", "Front")), PlainRow(Rec("192.168.1.10:34567", "Garage"))};
        DeviceEditor::Host host;
        host.view = &view;
        host.rows = &rows;
        // Counting the calls shows when the editor asks its host to redraw, which the tests with
        // the full screen cannot see directly.
        host.reload = [this] { ++reloads; };
        host.deviceSource = [] { return 0; };
        editor = std::make_unique<DeviceEditor>(host, &adapter);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        // The editor is destroyed before the main loop runs its pending work, and while the view,
        // rows and adapter it points to still exist.
        editor.reset();
        ProgressHUD::instance().dismiss();
        XMainLoop::RunPending();
        ShellFixture::TearDown();
    }
    QWidget view;
    QList<TableItemInfoPtr> rows;
    DeviceListAdapter adapter;
    int reloads = 0;
    std::unique_ptr<DeviceEditor> editor;
};

TEST_F(EditorAlone, DeleteConfirmedRemovesTheRowWhenTheAnswerComes) {
    editor->openSheet(1);
    ASSERT_TRUE(editor->actionSheet());
    editor->actionSheet()->clickButtonAtIndex(DeviceEditor::kSheetDelete);
    ASSERT_TRUE(editor->deleteAlert());
    editor->alertViewClickedButtonAtIndex(1, 1);
    ASSERT_EQ(capidouble::Count("TESK_SysDeleteDev"), 1);
    const capidouble::Call c = capidouble::Last("TESK_SysDeleteDev");
    EXPECT_EQ(c.receiver, adapter.receiver());
    EXPECT_EQ(c.arg(1), "192.168.1.10:34567");
    // A failed delete keeps the row.
    capidouble::Deliver(adapter.receiver(), 5006, 1, {.param1 = -1});
    XMainLoop::RunPending();
    // The failure leaves both rows in place. A fresh request goes out before the next answer,
    // because an answer without one removes nothing.
    EXPECT_EQ(rows.size(), 2);
    editor->alertViewClickedButtonAtIndex(1, 1);
    capidouble::Deliver(adapter.receiver(), 5006, 1, {.param1 = 0});
    XMainLoop::RunPending();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->title, QStringLiteral("Front"));
    // One reload for two answers: the failed delete did not ask for a redraw.
    EXPECT_EQ(reloads, 1);
}

TEST_F(EditorAlone, ChangeSendsTheFormAndTakesTheAnsweredRecord) {
    // The form is opened directly, without the action sheet. Row 0 holds a serial number and the
    // host reports source 0, so this is the type 1 form.
    editor->createViewOnDeviceName(0);
    ASSERT_TRUE(editor->localDeviceNameVal);
    EXPECT_EQ(editor->nEditDevInfoType, 1);
    editor->localDeviceNameVal->setText(QStringLiteral("Porch"));
    editor->comfirmAction(0);
    ASSERT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 1);
    // The answered record is built separately instead of being decoded from the request. The
    // checks at the end look at both the row's title and the record behind it, since both must
    // follow the change.
    SDBDeviceInfo answered = Rec("a1b2c3d4e5f60001", "Porch");
    capidouble::Deliver(adapter.receiver(), 5005, 0, {.param1 = 0, .data = std::string((const char*)&answered, sizeof answered)});
    XMainLoop::RunPending();
    EXPECT_EQ(rows[0]->title, QStringLiteral("Porch"));
    EXPECT_STREQ(rows[0]->getUserData()->Devname, "Porch");
}

} // namespace
