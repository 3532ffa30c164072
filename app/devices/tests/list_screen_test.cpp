// The device list screen against the recording double of the C API, in virtual time.
#include <gtest/gtest.h>
#include "testing/ScreenChecks.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "list/BallsInTriangleView.h"
#include "list/DeviceListViewController.h"
#include "shell/AppState.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/NotificationCenter.h"
#include "shell/PlainLabels.h"
#include "shell/Points.h"
#include "shell/TableView.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// The record starts as all zeros and strncpy stops one byte short, so Devmac keeps its closing
// zero. The name is copied as raw bytes, in whatever encoding the test chose, and is cut at the
// field's size; one that fills the field has no closing zero.
SDBDeviceInfo Rec(const char* id, const QByteArray& name, int type = 1) {
    SDBDeviceInfo r{};
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::memcpy(r.Devname, name.constData(), std::min<size_t>((size_t)name.size(), sizeof r.Devname));
    r.nType = type;
    r.nPort = 34567;
    return r;
}

// Tests drive the screen from two sides: post plays the sender of the list and of added devices,
// and answerState plays the SDK answering a state request. Requests going out are read back from
// the recording double, and time moves only when a test advances timers. No screen exists until a
// test calls make or presentOn.
class DeviceListScreen : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The recorded calls are cleared before a screen exists, so tests can compare absolute
        // counts: one posted list gives exactly one TESK_SysGetDevState.
        capidouble::Reset();
        AppState::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        // Several tests compare shown words such as "Devices" and "Updating status", so the
        // English table is loaded for each of them.
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    }
    void TearDown() override {
        // The screen goes first, so messages still queued are run when it can no longer be
        // reached, and the shared state is reset after its last user has gone.
        screen.reset();
        XMainLoop::RunPending();
        AppState::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        ShellFixture::TearDown();
    }
    // Loads the view without showing it, which lets a test post a list before the first
    // appearance. When called again, the new screen is built before the assignment destroys the
    // old one, so for a moment both exist.
    DeviceListViewController* make() {
        screen = std::make_unique<DeviceListViewController>();
        screen->resize(Points::pt(375), Points::pt(667));
        screen->loadViewIfNeeded();
        return screen.get();
    }
    // The list on a shown window's stack at a phone's size (the stack owns it).
    DeviceListViewController* presentOn(NavigationStack& nav) {
        // The member screen stays empty on this path. The helpers answerState, cell, picture and
        // expand go through it and can't be used together with presentOn; such tests use the
        // returned pointer.
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        nav.show();
        auto* list = new DeviceListViewController();
        nav.present(list);
        QCoreApplication::processEvents();
        return list;
    }
    // The message carries a pointer into the caller's vector and the number of records; an empty
    // vector gives a count of 0, which is how the empty list is posted.
    void post(const char* name, std::vector<SDBDeviceInfo>& recs) {
        NSMessage m = NSMessage::NewP1(recs.data(), (int)recs.size());
        NotificationCenter::defaultCenter().post(QLatin1String(name), &m);
    }
    // For one added device the second value is 0, not a count of 1: the pointer alone says which
    // record is meant.
    void post(const char* name, SDBDeviceInfo& rec) {
        NSMessage m = NSMessage::NewP1(&rec, 0);
        NotificationCenter::defaultCenter().post(QLatin1String(name), &m);
    }
    void answerState(const char* id, int p1) {
        // 5009 is the id under which the screen takes a state answer, with the device id in str.
        // The main loop is run afterwards so that the answer has been handled when the caller
        // looks at the rows.
        capidouble::Deliver(screen->adapter()->receiver(), 5009, 0, {.param1 = p1, .str = id});
        XMainLoop::RunPending();
    }
    DeviceListTableViewCell* cell(int row) {
        return qobject_cast<DeviceListTableViewCell*>(screen->deviceListTV()->cellForRow(row));
    }
    QString picture(int row) { return Images::shownName(cell(row)->leftImageView()); }
    // Expands a device row with channel rows, as the channel rows' code will.
    void expand(int row, int channels) {
        // The shared pointer is copied rather than held by reference, because the inserts below
        // can move the list's elements.
        TableItemInfoPtr dev = screen->deviceListArr[row];
        auto names = std::make_shared<QStringList>();
        for (int i = 0; i < channels; ++i) names->append(QStringLiteral("CAM%1").arg(i + 1));
        dev->devInfo->setChannelNames(names);
        dev->bShowChannel = true;
        for (int i = 0; i < channels; ++i) {
            auto ch = std::make_shared<TableItemInfo>();
            ch->type = TableItemInfo::TypeChannel;
            // Channel rows share their device's record instead of having one of their own, so a
            // lookup by device id has to tell the two kinds of row apart by type.
            ch->devInfo = dev->devInfo;
            ch->parent = dev;
            ch->nChannelNum = i;
            ch->title = names->at(i);
            // Channels go right behind their device and push later devices down: expanding row 0
            // with 2 channels fills rows 1 and 2, and the device that was row 1 becomes row 3.
            screen->deviceListArr.insert(row + 1 + i, ch);
        }
        screen->reloadData();
    }
    std::unique_ptr<DeviceListViewController> screen;
};

// The mix matters to the tests: two serial numbers and one address with a port, and three types
// with different pictures. Type 1 shows the ipc picture, 0 the dvr one, and 999 falls back to the
// default.
std::vector<SDBDeviceInfo> Three() {
    return {Rec("a1b2c3d4e5f60001", "Front door", 1), Rec("192.168.1.20:34567", "Garage", 0),
            Rec("a1b2c3d4e5f60003", "Yard", 999)};
}

// On the window's stack at a small phone's, a phone's and a desktop's size: the title centred,
// the rows' names, pictures and buttons inside the window, nothing cut.
TEST_F(DeviceListScreen, FitsTheWindowAtEachSize) {
    NavigationStack nav;
    DeviceListViewController* list = presentOn(nav);
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    XMainLoop::RunPending();
    // The phone's size comes last, so the layout is also checked when it shrinks back from the
    // desktop's size, and Points is left at the size that presentOn began with.
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        // Points gets the new size before the window is resized, so a layout that runs on the
        // resize already works with it.
        Points::setScreenSize(size.width(), size.height());
        nav.resize(size);
        QCoreApplication::processEvents();
        const QStringList faults = screenchecks::AllLayoutFaults(&nav);
        EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << ":\n" << faults.join("\n").toStdString();
    }
}

// Devices reached at one address (several on one host, each on its own port, as runs with
// --host leave them) can be told apart: their rows show the port; a device alone at its
// address, and devices without one, keep their names. An added device joins the rule.
TEST_F(DeviceListScreen, RowsOfOneAddressShowTheirPorts) {
    make();
    auto at = [](const char* id, const char* name, const char* ip, int port) {
        SDBDeviceInfo r = Rec(id, name);
        std::strncpy(r.devIP, ip, sizeof r.devIP - 1);
        r.nPort = port;
        return r;
    };
    // The first two records share an address and are named after it, so their titles are the
    // address with the port, not the address twice. The last has an empty devIP, which must not
    // count as a shared address.
    std::vector<SDBDeviceInfo> recs = {at("127.0.0.1:34567", "127.0.0.1", "127.0.0.1", 34567),
                                       at("127.0.0.1:34568", "127.0.0.1", "127.0.0.1", 34568),
                                       at("192.168.1.20:34567", "Garage", "192.168.1.20", 34567),
                                       Rec("a1b2c3d4e5f60001", "Front door")};
    post(Notify::DevListUpdate, recs);
    ASSERT_EQ(screen->deviceListArr.size(), 4);
    EXPECT_EQ(screen->deviceListArr[0]->title, "127.0.0.1:34567");
    EXPECT_EQ(screen->deviceListArr[1]->title, "127.0.0.1:34568");
    EXPECT_EQ(screen->deviceListArr[2]->title, "Garage");
    EXPECT_EQ(screen->deviceListArr[3]->title, "Front door");
    // A second device behind the garage's address: both rows say where they are.
    SDBDeviceInfo added = at("192.168.1.20:34570", "Shed", "192.168.1.20", 34570);
    // The new record gives the garage's address a second device, so the title of row 2, built
    // earlier without a port, has to change as well as the new row's own.
    post(Notify::OnAddDev, added);
    ASSERT_EQ(screen->deviceListArr.size(), 5);
    EXPECT_EQ(screen->deviceListArr[2]->title, "Garage (192.168.1.20:34567)");
    EXPECT_EQ(screen->deviceListArr[4]->title, "Shed (192.168.1.20:34570)");
    EXPECT_EQ(screen->deviceListArr[0]->title, "127.0.0.1:34567") << "said once";
}

TEST_F(DeviceListScreen, ListUpdateBuildsCollapsedRowsAndAsksForStates) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    ASSERT_EQ(screen->deviceListArr.size(), 3);
    const char* titles[] = {"Front door", "Garage", "Yard"};
    for (int i = 0; i < 3; ++i) {
        TableItemInfoPtr row = screen->deviceListArr[i];
        EXPECT_EQ(row->type, 0);
        EXPECT_FALSE(row->bShowChannel);
        EXPECT_FALSE(row->isSelect);
        EXPECT_EQ(row->title, QString::fromLatin1(titles[i]));
        // State 0 means that no answer has come yet. Such a row already shows the offline picture,
        // as the checks further down expect.
        EXPECT_EQ(row->devInfo->state(), 0);
        // This compares pointers: the row and AppState hold the same record, so a state set
        // through one is seen through the other.
        EXPECT_EQ(AppState::instance().allDevs.value(i), row->devInfo);
    }
    EXPECT_EQ(AppState::instance().allDevs.size(), 3);
    EXPECT_EQ(screen->model()->rowCount(), 3);
    capidouble::Call c = capidouble::Last("TESK_SysGetDevState");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    // One request covers the whole list, with a semicolon after each id, the last one included.
    EXPECT_EQ(c.arg(1), "a1b2c3d4e5f60001;192.168.1.20:34567;a1b2c3d4e5f60003;");
    EXPECT_EQ(c.seq, 0);
    EXPECT_EQ(picture(0), QStringLiteral("device_ipc_Off_line.png"));
    EXPECT_EQ(picture(1), QStringLiteral("device_dvr_Off_line.png"));
    EXPECT_EQ(picture(2), QStringLiteral("device_default_Off_line.png"));
    EXPECT_EQ(cell(1)->deviceNameLb()->text(), QStringLiteral("Garage"));
}

TEST_F(DeviceListScreen, StateAnswersSetOnlineOrOffline) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    struct {
        int p1;
        int state;
        const char* picture;
    } cases[] = {{5, 1, "device_ipc_Online.png"}, {0, 2, "device_ipc_Off_line.png"},
                 {1, 1, "device_ipc_Online.png"}, {-1, 2, "device_ipc_Off_line.png"}};
    for (const auto& c : cases) {
        int reloads = screen->deviceListTV()->reloadCount();
        answerState("a1b2c3d4e5f60001", c.p1);
        EXPECT_EQ(screen->deviceListArr[0]->devInfo->state(), c.state) << c.p1;
        EXPECT_EQ(picture(0), QString::fromLatin1(c.picture)) << c.p1;
        EXPECT_GT(screen->deviceListTV()->reloadCount(), reloads);
    }
    // The answers named the first device, so the second is still waiting for its own.
    EXPECT_EQ(screen->deviceListArr[1]->devInfo->state(), 0);
}

// A device reached by address that goes away sends nothing: the list checks those devices
// again at an interval, so a stopped one turns grey without a tap.
TEST_F(DeviceListScreen, AddressDevicesAreCheckedAgainAtAnInterval) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    answerState("192.168.1.20:34567", 1);
    ASSERT_EQ(picture(1), QStringLiteral("device_dvr_Online.png"));
    // Taken after the request that the posted list itself caused, so the comparisons below count
    // the timer's requests alone.
    const int calls = capidouble::Count("TESK_SysGetDevState");
    // One millisecond short of the interval nothing may be sent; the next millisecond completes it
    // and sends one request.
    timers.advance(DeviceListViewController::kAddressCheckMs - 1);
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), calls);
    timers.advance(1);
    ASSERT_EQ(capidouble::Count("TESK_SysGetDevState"), calls + 1);
    capidouble::Call c = capidouble::Last("TESK_SysGetDevState");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(1), "192.168.1.20:34567;");  // serial-number devices are the cloud's to report
    answerState("192.168.1.20:34567", 0);
    EXPECT_EQ(screen->deviceListArr[1]->devInfo->state(), NSDeviceInfo::StateOffline);
    EXPECT_EQ(picture(1), QStringLiteral("device_dvr_Off_line.png"));
    // And again, for as long as the list is there; a list of serial numbers alone asks nothing.
    timers.advance(DeviceListViewController::kAddressCheckMs);
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), calls + 2);
    std::vector<SDBDeviceInfo> serials = {Rec("a1b2c3d4e5f60001", "Front door", 1)};
    post(Notify::DevListUpdate, serials);
    // Counted again after the post, because the new list asks once for its own states. Three more
    // intervals must then add nothing.
    const int after = capidouble::Count("TESK_SysGetDevState");
    timers.advance(3 * DeviceListViewController::kAddressCheckMs);
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), after);
}

TEST_F(DeviceListScreen, StateAnswerForAnUnknownDeviceChangesNothing) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    int reloads = screen->deviceListTV()->reloadCount();
    answerState("ffffffffffffffff", 5);
    // An empty id must not match a row either.
    answerState("", 5);
    for (const auto& row : screen->deviceListArr) EXPECT_EQ(row->devInfo->state(), 0);
    // An answer that matches no row must not reload the table, while one that does match is
    // expected to.
    EXPECT_EQ(screen->deviceListTV()->reloadCount(), reloads);
}

TEST_F(DeviceListScreen, RebuildDropsExpansionAndSelection) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    answerState("a1b2c3d4e5f60001", 5);
    // Three devices and four channel rows make the seven rows asserted below; the second list has
    // to bring them back to three.
    expand(0, 4);
    screen->deviceListArr[0]->setSelect(true);
    screen->apDeviceChannlesNames = QStringList{QStringLiteral("x")};
    ASSERT_EQ(screen->deviceListArr.size(), 7);
    post(Notify::DevListUpdate, recs);
    ASSERT_EQ(screen->deviceListArr.size(), 3);
    for (const auto& row : screen->deviceListArr) {
        EXPECT_FALSE(row->bShowChannel);
        EXPECT_FALSE(row->isSelect);
        EXPECT_FALSE(row->getSelect(0));
        // The state is forgotten too, though the same device was online a moment ago: the new list
        // starts at 0 and asks again, which makes the two requests counted at the end.
        EXPECT_EQ(row->devInfo->state(), 0);
        EXPECT_EQ(row->devInfo->getChannelCount(), 0);
    }
    EXPECT_FALSE(screen->apDeviceChannlesNames.has_value());
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), 2);
}

TEST_F(DeviceListScreen, AddedDeviceGoesAfterTheLastChannelRowAndWaitsForItsState) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    expand(2, 3); // the last device is expanded: its channel rows end the list
    const int reloads = screen->deviceListTV()->reloadCount();
    const int shown = screen->model()->rowCount();
    auto added = Rec("a1b2c3d4e5f60009", "Shed", 2);
    post(Notify::OnAddDev, added);
    // Three devices, three channel rows and the new one make seven, so the added device has index
    // 6, right after the last channel row at 5.
    ASSERT_EQ(screen->deviceListArr.size(), 7);
    EXPECT_EQ(screen->deviceListArr[6]->title, QStringLiteral("Shed"));
    EXPECT_EQ(screen->deviceListArr[5]->type, 1);
    EXPECT_EQ(AppState::instance().allDevs.size(), 4);
    EXPECT_EQ(AppState::instance().allDevs.last(), screen->deviceListArr[6]->devInfo);
    capidouble::Call c = capidouble::Last("TESK_SysGetDevState");
    // A request for one added device carries the bare id, without the semicolon that ends each id
    // in a list request.
    EXPECT_EQ(c.arg(1), "a1b2c3d4e5f60009");
    EXPECT_EQ(screen->deviceListTV()->reloadCount(), reloads);
    // The array already has seven rows while the table still reports six: the new row becomes
    // visible with the reload that its state answer causes. Code that maps table rows to the array
    // has to allow for this gap.
    EXPECT_EQ(screen->model()->rowCount(), shown);
    answerState("a1b2c3d4e5f60009", 3);
    EXPECT_EQ(screen->model()->rowCount(), 7);
    EXPECT_EQ(Images::shownName(qobject_cast<DeviceListTableViewCell*>(screen->deviceListTV()->cellForRow(6))
                                    ->leftImageView()),
              QStringLiteral("device_nvr_Online.png"));
}

TEST_F(DeviceListScreen, AddedNameBecomesUtf8InTheCopyOnly) {
    make();
    // A GB 18030 name whose UTF-8 form is longer than the field: 60 characters of 2 bytes
    // each (120 bytes), 3 bytes each in UTF-8.
    QString chinese;
    // Three neighbouring characters take turns, so a cut in the wrong place would show up as a
    // different text and not just as a different length.
    for (int i = 0; i < 60; ++i) chinese += QChar(0x5927 + (i % 3));
    auto codec = QStringEncoder("GB18030");
    QByteArray gb = codec.encode(chinese);
    ASSERT_EQ(gb.size(), 120);
    auto rec = Rec("a1b2c3d4e5f60010", gb);
    // The whole record is compared with this copy afterwards, so a conversion done in place in the
    // sender's memory would be noticed.
    SDBDeviceInfo before = rec;
    post(Notify::OnAddDev, rec);
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << "the sender's record is not changed";
    const SDBDeviceInfo* kept = screen->deviceListArr[0]->getUserData();
    const size_t len = strnlen(kept->Devname, sizeof kept->Devname);
    // The full name needs 60 * 3 = 180 bytes. 42 characters take 126 and a 43rd would need 129, so
    // the cut falls at 126 and no character is split.
    EXPECT_EQ(len, 126u); // 42 whole characters within 127 bytes
    EXPECT_EQ(kept->Devname[127], 0);
    EXPECT_EQ(QString::fromUtf8(kept->Devname), chinese.left(42));
    EXPECT_EQ(screen->deviceListArr[0]->title, chinese.left(42));
    // A name that is UTF-8 already stays as it is; entities are unescaped for the title.
    auto plain = Rec("a1b2c3d4e5f60011", QByteArray("Caf\xc3\xa9 &amp; bar"));
    post(Notify::OnAddDev, plain);
    // Unescaping is for the title alone: the kept record still holds "&amp;", so the stored name
    // and the shown one can differ.
    EXPECT_STREQ(screen->deviceListArr[1]->getUserData()->Devname, "Caf\xc3\xa9 &amp; bar");
    EXPECT_EQ(screen->deviceListArr[1]->title, QString::fromUtf8("Caf\xc3\xa9 & bar"));
}

// A name from the device or the cloud shows as written: markup in it is text, never
// formatting, pictures or links.
TEST_F(DeviceListScreen, NamesWithMarkupShowAsWritten) {
    make();
    screen->show();
    const char* names[] = {"Hof <B> Tor", "<img src=\"x.png\">Cam", "<a href=\"http://example.invalid\">Door</a>",
                           "<h1>Big</h1>", "1 < 2 > 0"};
    std::vector<SDBDeviceInfo> recs;
    // The index ends each id, giving a1b2c3d4e5f60000 to a1b2c3d4e5f60004. The temporary byte
    // array behind constData lives until the end of the full expression, and Rec has copied the id
    // by then.
    for (int i = 0; i < 5; ++i) recs.push_back(Rec(QStringLiteral("a1b2c3d4e5f6000%1").arg(i).toLatin1().constData(), names[i]));
    post(Notify::DevListUpdate, recs);
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        QLabel* l = cell(i)->deviceNameLb();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), QString::fromUtf8(names[i]));
        EXPECT_FALSE(PlainLabels::showsOutsideMarkup(l)) << names[i];
        // Drawn whole: as wide as the written text (markup drawn would drop its tags).
        EXPECT_GE(l->sizeHint().width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << names[i];
    }
    EXPECT_TRUE(screenchecks::MarkupFaults(screen.get()).isEmpty()) << screenchecks::MarkupFaults(screen.get()).join("\n").toStdString();
}

// A new account's list says how to add a device, fits the window at each size, and the words
// go with the first device (and come back when the list is empty again).
TEST_F(DeviceListScreen, EmptyListSaysHowToAddADevice) {
    NavigationStack nav;
    DeviceListViewController* list = presentOn(nav);
    std::vector<SDBDeviceInfo> none;
    post(Notify::DevListUpdate, none);
    XMainLoop::RunPending();
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        SCOPED_TRACE(size.width());
        Points::setScreenSize(size.width(), size.height());
        nav.resize(size);
        QCoreApplication::processEvents();
        // Looked up on the list that the navigation stack owns, since the fixture's own screen is
        // not used here.
        QLabel* words = list->findChild<QLabel*>(QStringLiteral("emptyListLabel"));
        ASSERT_TRUE(words);
        EXPECT_TRUE(words->isVisible());
        EXPECT_EQ(words->text(), QStringLiteral("No devices yet. Tap + at the top right to add one."));
        const QStringList faults = screenchecks::AllLayoutFaults(&nav);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    XMainLoop::RunPending();
    EXPECT_FALSE(list->findChild<QLabel*>(QStringLiteral("emptyListLabel"))->isVisible());
    // The empty list is posted once more to show that the words depend on the present list and are
    // not just a first-time hint.
    post(Notify::DevListUpdate, none);
    XMainLoop::RunPending();
    EXPECT_TRUE(list->findChild<QLabel*>(QStringLiteral("emptyListLabel"))->isVisible());
}

TEST_F(DeviceListScreen, PullToRefreshOnAnEmptyListEndsAtOnceAndSendsNothing) {
    make();
    TableView* t = screen->deviceListTV();
    const int calls = capidouble::Count("TESK_SysGetDevState");
    t->beginRefreshing();
    EXPECT_TRUE(t->isRefreshing());
    // No list was posted, so there is nothing to ask about. The spinner still runs for the
    // one-second delay and ends with it at 1000 ms, without waiting for an answer that would never
    // come.
    timers.advance(999);
    EXPECT_TRUE(t->isRefreshing());
    timers.advance(1);
    EXPECT_FALSE(t->isRefreshing());
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), calls);
}

TEST_F(DeviceListScreen, PullToRefreshAsksAfterASecondAndSpinsUntilTheFirstAnswer) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    TableView* t = screen->deviceListTV();
    t->beginRefreshing();
    // This one request came from the posted list. The pull has sent nothing yet; its own request
    // follows when the second is over.
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), 1);
    timers.advance(1000);
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), 2);
    EXPECT_TRUE(t->isRefreshing());
    answerState("ffffffffffffffff", 5); // any state answer ends it
    EXPECT_FALSE(t->isRefreshing());
}

TEST_F(DeviceListScreen, PullGestureTriggersTheRefresh) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    screen->show();
    TableView* t = screen->deviceListTV();
    QWidget* vp = t->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 10));
    // The drag goes down in steps of 10 from the press at y = 10, so the header sees a movement
    // and not one jump. The distance is given in points and converted, as the screen's own sizes
    // are.
    for (int y = 20; y <= 10 + Points::pt(80); y += 10) QTest::mouseMove(vp, QPoint(100, y));
    // The text key is compared, not the translated words. It has to be there while the button is
    // still held, because the refresh starts on release.
    EXPECT_EQ(t->refreshHeader()->findChild<QLabel*>()->property("textKey").toString(),
              QStringLiteral("Loosen can refresh"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 10 + Points::pt(80)));
    EXPECT_TRUE(t->isRefreshing());
    timers.advance(1000);
    // One request from the posted list and one from the pull, sent after the same one-second delay
    // as a refresh started in code.
    EXPECT_EQ(capidouble::Count("TESK_SysGetDevState"), 2);
}

TEST_F(DeviceListScreen, TapOnARowReportsIt) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    screen->show();
    QSignalSpy spy(screen.get(), &DeviceListViewController::rowSelected);
    QWidget* label = cell(1)->deviceNameLb();
    // The click goes to the name label inside the cell, so the test also fails if the label
    // swallows the tap instead of letting it reach the row.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    // The edit button has a signal of its own, which carries the row index just as the tap's does.
    QSignalSpy edits(screen.get(), &DeviceListViewController::editRequested);
    QTest::mouseClick(cell(2)->editBtn(), Qt::LeftButton);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), 2);
}

TEST_F(DeviceListScreen, AddButtonHiddenForAnAccessPointLogin) {
    for (int type : {0, 1, 2}) {
        LoginShowControl::getInstance().setLoginType(type);
        // The login type is set first and the screen is built anew for each, so the button is
        // checked as it stands right after loading.
        make();
        // isHidden is used because this screen is never shown: isVisible would be false for every
        // type, while isHidden tells whether the button itself was hidden.
        EXPECT_EQ(screen->navigationBar()->btnRight()->isHidden(), type == 1) << type;
        EXPECT_EQ(Images::shownName(screen->navigationBar()->btnRight()), QStringLiteral("addDevice.png"));
        EXPECT_EQ(Images::shownName(screen->navigationBar()->btnLeft()), QStringLiteral("leftBtn.png"));
        EXPECT_EQ(screen->navigationBar()->titleLabel()->text(), QStringLiteral("Devices"));
    }
}

TEST_F(DeviceListScreen, MenuAndAddButtonsOpenTheirScreens) {
    int menus = 0;
    DeviceListViewController::showMenuHook() = [&] { ++menus; };
    // A QPointer turns null if the widget is deleted elsewhere, so the delete below can't free it
    // twice.
    QPointer<QWidget> made;
    DeviceListViewController::addDeviceScreenFactory() = [&] {
        made = new QWidget();
        return made.data();
    };
    make();
    screen->navigationBar()->btnLeft()->click();
    screen->rightBtnClick();
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(made);
    delete made.data();
    // The hooks are static and outlive the test, while the lambdas refer to its local variables.
    // They must be cleared before the function returns, or a later click would write to variables
    // that are gone.
    DeviceListViewController::showMenuHook() = nullptr;
    DeviceListViewController::addDeviceScreenFactory() = nullptr;
}

TEST_F(DeviceListScreen, FirstAppearanceAfterALoginShowsTheLoaderForThreeSeconds) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    AppState::instance().isFistLogin = true;
    screen->show();
    // The QPointer becomes null when the view is destroyed, so the last check can tell a deleted
    // loader from a hidden one.
    QPointer<BallsInTriangleView> balls = screen->ballsInTriangle();
    ASSERT_TRUE(balls);
    EXPECT_TRUE(balls->isVisible());
    EXPECT_EQ(balls->label()->text(), QStringLiteral("Updating status"));
    EXPECT_FALSE(AppState::instance().isFistLogin);
    // The loader must not block the list: rows can still be chosen while it shows.
    EXPECT_TRUE(screen->deviceListTV()->allowsSelection());
    timers.advance(2999);
    EXPECT_TRUE(balls && balls->isVisible());
    timers.advance(1);
    // A widget released with deleteLater stays until its DeferredDelete event is delivered. No
    // event loop runs here, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(balls);
}

TEST_F(DeviceListScreen, FirstAppearanceWithAnEmptyListShowsNoLoader) {
    make();
    AppState::instance().isFistLogin = true;
    screen->show();
    EXPECT_EQ(screen->ballsInTriangle(), nullptr);
    // The first appearance uses up the flag even when there is nothing to load. That is why
    // showing the screen again below, now with three devices, brings no loader.
    EXPECT_FALSE(AppState::instance().isFistLogin);
    screen->hide();
    // Not after a login: none either.
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    screen->show();
    EXPECT_EQ(screen->ballsInTriangle(), nullptr);
}

TEST_F(DeviceListScreen, CellsShowRowsAndSelection) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    // The rows are now device 0, its channels 1 and 2, then Garage at 3 and Yard at 4; the indexes
    // used below follow from this.
    expand(0, 2);
    screen->deviceListArr[0]->setSelect(true);
    // With one of the two channels off, the device row is still expected to carry the selected
    // mark, so a partly selected device counts as selected there.
    screen->deviceListArr[2]->setSelect(false); // channel 1 off
    screen->reloadData();
    // Device row: edit shown, tags the row index, selection mark from the row.
    EXPECT_FALSE(cell(0)->editBtn()->isHidden());
    EXPECT_EQ(cell(0)->editBtn()->property("tag").toInt(), 0);
    EXPECT_EQ(cell(3)->controlEventBtn()->property("tag").toInt(), 3);
    EXPECT_EQ(Images::shownName(cell(0)->controlEventBtnImageView()), QStringLiteral("selected.png"));
    EXPECT_EQ(Images::shownName(cell(3)->controlEventBtnImageView()), QStringLiteral("preSelected.png"));
    // Channel rows: no edit button, the channel thumbnail, the name moved right.
    EXPECT_TRUE(cell(1)->editBtn()->isHidden());
    EXPECT_EQ(picture(1), QStringLiteral("dev_thumbnail.png"));
    EXPECT_EQ(cell(1)->deviceNameLb()->text(), QStringLiteral("CAM1"));
    EXPECT_GT(cell(1)->deviceNameLb()->x(), cell(0)->deviceNameLb()->x());
    // Reused cells go back to the device layout.
    screen->isPlayback = true;
    post(Notify::DevListUpdate, recs);
    EXPECT_TRUE(cell(0)->editBtn()->isHidden());
    EXPECT_FALSE(cell(1)->thumbnailLayout());
}

TEST_F(DeviceListScreen, RowLookups) {
    make();
    EXPECT_EQ(screen->GetTableItemInfoAt(0), nullptr);
    EXPECT_EQ(screen->GetTableItemInfoBySN(QString()), nullptr);
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    expand(0, 2);
    // With five rows the valid indexes are 0 to 4; one step outside at either end gives null.
    EXPECT_EQ(screen->GetTableItemInfoAt(-1), nullptr);
    EXPECT_EQ(screen->GetTableItemInfoAt(5), nullptr);
    EXPECT_EQ(screen->GetTableItemInfoAt(4)->title, QStringLiteral("Yard"));
    // Only device rows match, though channel rows share the record.
    EXPECT_EQ(screen->GetTableItemInfoBySN("a1b2c3d4e5f60001"), screen->deviceListArr[0]);
    // This id is the first one without its last character: the lookup needs the whole id, and a
    // prefix finds nothing.
    EXPECT_EQ(screen->GetTableItemInfoBySN("a1b2c3d4e5f6000"), nullptr);
}

TEST_F(DeviceListScreen, ReceiverGoesWithTheScreen) {
    // Counted as a difference, so receivers registered elsewhere don't disturb the check.
    const int before = capidouble::Receivers();
    make();
    // The screen's own and its adapter's.
    EXPECT_EQ(capidouble::Receivers(), before + 2);
    // The id is read while the adapter still exists, because the late message is sent to it after
    // the screen has gone.
    const int id = screen->adapter()->receiver();
    screen.reset();
    EXPECT_EQ(capidouble::Receivers(), before);
    capidouble::Deliver(id, 5009, 0, {.param1 = 1, .str = "x"}); // dropped, no crash
    XMainLoop::RunPending();
}

TEST_F(DeviceListScreen, Screenshot) {
    make();
    auto recs = Three();
    post(Notify::DevListUpdate, recs);
    // The picture covers the three states together: the first device online, the second offline
    // and expanded with its selection marks, the third still without an answer.
    answerState("a1b2c3d4e5f60001", 5);
    answerState("192.168.1.20:34567", 0);
    expand(1, 2);
    screen->deviceListArr[1]->setSelect(true);
    screen->reloadData();
    screen->show();
    QApplication::processEvents();
    // The folder macro has to expand to a string literal, since it is joined with the file name at
    // compile time.
    EXPECT_TRUE(screenshot::MatchesReference(screen.get(), QStringLiteral(XS_DEVICES_REFERENCES "/device_list.png")));
}

} // namespace
