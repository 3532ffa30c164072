// The LAN search list and the found-device radar of the local add-device screen, on the
// recording double in virtual time.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <cmath>
#include <cstring>
#include <mutex>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "add/AddDeviceRecord.h"
#include "add/FoundDeviceRadar.h"
#include "add/LanSearchList.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "add/SearchDevice.h"
#include "list/ChannelNames.h"
#include "wifi/WifiSetupForm.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/TableView.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// Builds one 244-byte search record with the address at 64, the port at 80, the MAC at 109 and the
// serial at 141. Text is cut at 32 bytes, which keeps a long MAC from running into the serial (109
// + 32 = 141); a text that fills its field has no terminator.
std::string Record(uint32_t ip, int port, const char* mac, const char* sn) {
    std::string r(244, '\0');
    std::memcpy(r.data() + 64, &ip, 4);
    std::memcpy(r.data() + 80, &port, 4);
    std::memcpy(r.data() + 109, mac, std::min<size_t>(std::strlen(mac), 32));
    std::memcpy(r.data() + 141, sn, std::min<size_t>(std::strlen(sn), 32));
    return r;
}
uint32_t Ip(int a, int b, int c, int d) { return (uint32_t)a | (uint32_t)b << 8 | (uint32_t)c << 16 | (uint32_t)d << 24; }

// Turns the hex text in which a recorded call keeps its device record back into the struct, two
// digits to a byte. If the length does not match the struct exactly, the result stays all zero,
// and the text comparisons on it then fail.
SDBDeviceInfo FromHex(const std::string& hex) {
    SDBDeviceInfo r{};
    std::string b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    if (b.size() == sizeof r) std::memcpy(&r, b.data(), sizeof r);
    return r;
}

// Message boxes are looked up among all widgets because a test may leave one open under any
// parent; events are then processed so that the closing takes effect before the screens are
// destroyed.
void CloseAlerts() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

// Gives each test a fresh navigation stack and a reset double, so calls counted in a test are its
// own. A test opens the screen, starts a search and then plays the device side through answer().
class Search : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        ProgressHUD::instance().dismiss();
        // The flag is static and outlives the screens; left set by an earlier test, it would make
        // the first press of select-all uncheck the rows.
        LanSearchList::selectAllFlag() = false;
        nav = std::make_unique<NavigationStack>();
        nav->resize(Points::pt(375), Points::pt(667));
        nav->setRoot(new QWidget());
    }
    // The order matters: alerts close while their screen exists, the stack then takes the screens
    // down, and deferred deletions and pending loop messages are worked off before the base
    // fixture goes.
    void TearDown() override {
        CloseAlerts();
        nav.reset();
        // Objects released with deleteLater wait for an event loop that does not run between
        // tests, so their deletion is forced here.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // The stack is handed the raw pointer; the fixture keeps a QPointer, which turns null by
    // itself once the screen is destroyed.
    LocalAddDeviceViewController* open() {
        auto* s = new LocalAddDeviceViewController();
        nav->present(s);
        screen = s;
        return s;
    }
    // Joins the records into one block, as a search reply carries them, with the byte length in
    // param1 and the record count in param2: three records give 732 and 3. The value -2 means "use
    // the real length", so a test can pass 0 for nothing found. A screen must be open, since the
    // reply goes to its receiver.
    void answer(const std::vector<std::string>& recs, int p1 = -2) {
        std::string data;
        for (auto& r : recs) data += r;
        capidouble::Deliver(screen->adapter()->receiver(), 5126, 0,
                            {.param1 = p1 == -2 ? (int)data.size() : p1, .param2 = (int)recs.size(), .data = data});
        XMainLoop::RunPending();
    }
    std::string dev(int last, const char* sn) { return Record(Ip(192, 168, 1, last), 34567, "00:11:22:33:44:55", sn); }

    std::unique_ptr<NavigationStack> nav;
    QPointer<LocalAddDeviceViewController> screen;
};

TEST_F(Search, ResultsSkipRecordsWithoutAddressAndMergeByAddress) {
    open();
    screen->searchDevice();
    // A search started from the screen asks for 4000, while the pull-to-refresh search further
    // down asks for 3000.
    EXPECT_EQ(capidouble::Last("TESK_DevSearchDevice").arg(1), "4000");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Searching2"));
    answer({dev(10, "a1b2c3d4e5f60001"), Record(0, 34567, "00:11:22:33:44:55", "a1b2c3d4e5f60002"),
            dev(12, "a1b2c3d4e5f60003")});
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // The middle record has address 0 and is skipped, so two rows remain and row 1 is the device
    // at .12.
    ASSERT_EQ(screen->searchView()->resultArray.size(), 2);
    EXPECT_EQ(screen->searchView()->resultArray[0].deviceIp, "192.168.1.10");
    EXPECT_EQ(screen->searchView()->resultArray[0].devicePort, 34567);
    // There is one check state per result, at the same index; both lists must grow together, as
    // they do again when the third row arrives.
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({false, false}));
    EXPECT_FALSE(screen->searchView()->isHidden());
    EXPECT_EQ(screen->searchView()->tableview()->numberOfRows(), 2);
    SearchDevice* c = screen->searchView()->cellAt(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name->text(), "a1b2c3d4e5f60003");
    EXPECT_EQ(c->port->text(), "34567");
    EXPECT_FALSE(c->checkBox->isChecked());
    EXPECT_EQ(c->userField->text(), "admin");
    EXPECT_EQ(c->pswField->text(), "");
    EXPECT_EQ(c->pswField->echoMode(), QLineEdit::Password);
    // The same device again at its address: one row; another device at a listed address is
    // dropped (the row stays as it was); a device whose address changed shows up twice.
    answer({dev(10, "a1b2c3d4e5f60001"), dev(12, "a1b2c3d4e5f60004")});
    ASSERT_EQ(screen->searchView()->resultArray.size(), 2);
    EXPECT_EQ(screen->searchView()->resultArray[1].deviceSerialNo, "a1b2c3d4e5f60003");
    answer({Record(Ip(192, 168, 1, 99), 34567, "00:11:22:33:44:55", "a1b2c3d4e5f60001")});
    ASSERT_EQ(screen->searchView()->resultArray.size(), 3);
    EXPECT_EQ(screen->searchView()->resultArray[2].deviceIp, "192.168.1.99");
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({false, false, false}));
    // Nothing found.
    screen->searchDevice();
    answer({}, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_device"));
}

TEST_F(Search, LooksAsOnTheReference) {
    open();
    screen->searchDevice();
    answer({dev(10, "a1b2c3d4e5f60001"), dev(11, "a1b2c3d4e5f60002")});
    // One checked and one unchecked row put both looks of the box into the compared picture.
    screen->searchView()->cellAt(0)->checkBox->click();
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/lan_search_list.png")));
}

TEST_F(Search, UnsoundRecordsAreNotListed) {
    // The first record is sound and each of the others spoils one field of it: capitals in the
    // serial, a serial of 15 characters, a MAC with five groups, a MAC with letters outside hex,
    // and ports 0, 70000 and -5, which lie outside 1 to 65535.
    struct {
        std::string rec;
        bool listed;
    } cases[] = {
        {Record(Ip(10, 0, 0, 1), 34567, "00:11:22:33:44:55", "a1b2c3d4e5f60001"), true},
        {Record(Ip(10, 0, 0, 1), 34567, "00:11:22:33:44:55", "A1B2C3D4E5F60001"), false},
        {Record(Ip(10, 0, 0, 1), 34567, "00:11:22:33:44:55", "a1b2c3d4e5f6000"), false},
        {Record(Ip(10, 0, 0, 1), 34567, "00:11:22:33:44", "a1b2c3d4e5f60001"), false},
        {Record(Ip(10, 0, 0, 1), 34567, "zz:11:22:33:44:55", "a1b2c3d4e5f60001"), false},
        {Record(Ip(10, 0, 0, 1), 0, "00:11:22:33:44:55", "a1b2c3d4e5f60001"), false},
        {Record(Ip(10, 0, 0, 1), 70000, "00:11:22:33:44:55", "a1b2c3d4e5f60001"), false},
        {Record(Ip(10, 0, 0, 1), -5, "00:11:22:33:44:55", "a1b2c3d4e5f60001"), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(AddDeviceRecord::searchResult(c.rec.data(), c.rec.size()).has_value(), c.listed);
    // The bytes are those of the sound record, but the stated length is one short of 244, so the
    // length alone decides.
    EXPECT_FALSE(AddDeviceRecord::searchResult(cases[0].rec.data(), 243).has_value());
}

TEST_F(Search, FullFieldsGiveTheirWholeWidthAndNoMore) {
    std::string r(244 + 16, 'X');  // bytes after the record must not be read into the texts
    std::memset(r.data(), 0, 244);
    std::memset(r.data() + 109, 'M', 32);
    std::memset(r.data() + 141, 'S', 32);
    // The serial field covers 141 to 172. With no zero in its 32 bytes, a read that waits for a
    // terminator would take in this Z.
    r[173] = 'Z';  // the byte after the serial field
    // searchFields cuts out the texts without judging them; searchResult would refuse a MAC made
    // of M.
    const auto f = AddDeviceRecord::searchFields(r.data(), 244);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mac, QString(32, u'M'));
    EXPECT_EQ(f->serial, QString(32, u'S'));
}

TEST_F(Search, HostIpBytesAreReadLowestFirst) {
    std::string r = Record(0, 34567, "00:11:22:33:44:55", "a1b2c3d4e5f60001");
    // The bytes are written one by one, so the expected order does not lean on Ip() or on the byte
    // order of the machine running the test.
    const unsigned char ip[4] = {0xC0, 0xA8, 0x01, 0x0A};
    std::memcpy(r.data() + 64, ip, 4);
    const auto d = AddDeviceRecord::searchResult(r.data(), r.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->deviceIp, "192.168.1.10");
}

TEST_F(Search, AddSendsCheckedRowsInOrderWithTheTypedLoginAfterConfirmation) {
    open();
    screen->searchDevice();
    answer({dev(10, "a1b2c3d4e5f60001"), dev(11, "a1b2c3d4e5f60002"), dev(12, "a1b2c3d4e5f60003")});
    SearchDevice* c0 = screen->searchView()->cellAt(0);
    SearchDevice* c2 = screen->searchView()->cellAt(2);
    ASSERT_TRUE(c0 && c2);
    c0->checkBox->click();
    c2->checkBox->click();
    // The field already holds the default "admin" and the typed key is added at its end.
    QTest::keyClicks(c2->userField, "x");  // "adminx"
    QTest::keyClicks(c2->pswField, "pw2");
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({true, false, true}));
    screen->searchView()->btnAddChecked()->click();
    EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0) << "nothing before the confirmation";
    QMessageBox* box = screen->alert(131);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains("192.168.1.10  a1b2c3d4e5f60001"));
    EXPECT_TRUE(box->text().contains("192.168.1.12  a1b2c3d4e5f60003"));
    EXPECT_FALSE(box->text().contains("a1b2c3d4e5f60002"));
    EXPECT_EQ(box->buttons().size(), 2);
    // The confirmation is played by calling confirmAdd with the row indexes, so the box itself
    // stays unanswered. Row 1 was not checked and is left out.
    screen->confirmAdd({0, 2});
    auto calls = capidouble::CallsNamed("TESK_SysAdd_Device");
    ASSERT_EQ(calls.size(), 2u);
    const SDBDeviceInfo r0 = FromHex(calls[0].arg(4)), r2 = FromHex(calls[1].arg(4));
    EXPECT_STREQ(r0.Devmac, "a1b2c3d4e5f60001");
    EXPECT_STREQ(r0.Devname, "a1b2c3d4e5f60001");
    EXPECT_STREQ(r0.loginName, "admin");
    EXPECT_STREQ(r0.loginPsw, "");
    EXPECT_EQ(r0.nPort, 0);
    EXPECT_STREQ(r0.devIP, "");
    EXPECT_STREQ(r2.Devmac, "a1b2c3d4e5f60003");
    EXPECT_STREQ(r2.loginName, "adminx");
    EXPECT_STREQ(r2.loginPsw, "pw2");
    EXPECT_EQ(calls[0].arg(2), "");
    EXPECT_EQ(calls[0].arg(3), "");
    EXPECT_TRUE(screen->searchView()->isHidden());
}

// A row's login goes whole into the record's 16 bytes, or is refused before anything is sent,
// naming the row, in words about its length; it is never cut. Each failing add says why.
TEST_F(Search, RowLoginThatTheRecordCannotHoldIsRefusedNamingTheRow) {
    // Each of these characters takes three bytes in UTF-8, so six of them exceed the 16 bytes of
    // the field although the text looks short; the limit counts bytes and not characters.
    const QString cjk6 = QString(6, QChar(0x4E2D));  // 18 bytes in UTF-8
    const struct {
        const char* what;
        QString user, password;
        const char* refusal;  // text key, or null when the add goes
    } cases[] = {
        {"16 bytes fill the field", QStringLiteral("sixteen-chars-xx"), QStringLiteral("0123456789abcdef"), nullptr},
        {"17-byte password", QStringLiteral("admin"), QStringLiteral("0123456789abcdefg"), "Device_Password_Too_Long"},
        {"17-byte user", QStringLiteral("0123456789abcdefg"), QString(), "Device_User_Too_Long"},
        {"6 wide characters", QStringLiteral("admin"), cjk6, "Device_Password_Too_Long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The calls of the case before are dropped, since the checks below expect exactly none or
        // exactly one add.
        capidouble::Reset();
        open();
        screen->searchDevice();
        answer({dev(10, "a1b2c3d4e5f60001"), dev(11, "a1b2c3d4e5f60002")});
        SearchDevice* c1 = screen->searchView()->cellAt(1);
        ASSERT_TRUE(c1);
        c1->checkBox->click();
        // As typed (the key simulation has no wide characters).
        for (auto [field, text] : {std::pair{c1->userField, c.user}, std::pair{c1->pswField, c.password}}) {
            field->setText(text);
            // QLineEdit does not emit textEdited for setText, so the signal is sent by hand to let
            // the row take the text as if it had been typed.
            emit field->textEdited(text);
        }
        screen->searchView()->btnAddChecked()->click();
        if (c.refusal) {
            EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
            const QString text = ProgressHUD::instance().text();
            EXPECT_TRUE(text.startsWith(QStringLiteral("a1b2c3d4e5f60002: "))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("16"))) << text.toStdString();
            // The refusal names the actual length and the limit, for example 17 and 16, or 18 and
            // 16 for the wide characters. In the case of the long user the password is empty,
            // which tells the test whose length to expect.
            EXPECT_TRUE(text.endsWith(GUI::GUI_TS(c.refusal).arg(c.password.isEmpty() ? c.user.toUtf8().size()
                                                                                       : c.password.toUtf8().size())
                                          .arg(16)))
                << text.toStdString();
            EXPECT_EQ(screen->alert(131), nullptr) << "nothing to confirm";
            EXPECT_FALSE(screen->searchView()->isHidden()) << "the list stays to change the row";
            EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0);
            // Lets the error message run out, so that the next case does not read this one's text.
            timers.advance(3000);
            continue;
        }
        ASSERT_TRUE(screen->alert(131));
        screen->confirmAdd({1});
        auto calls = capidouble::CallsNamed("TESK_SysAdd_Device");
        ASSERT_EQ(calls.size(), 1u);
        const SDBDeviceInfo r = FromHex(calls[0].arg(4));
        // All 16 bytes are compared by count, because a login that fills its field leaves no room
        // for a terminator.
        EXPECT_EQ(std::string(r.loginName, 16), c.user.toStdString());
        EXPECT_EQ(std::string(r.loginPsw, 16), c.password.toStdString());
        // The device refuses it: the words of its answer, for this add and the next alike.
        for (int code : {-11301, -10005}) {
            capidouble::Deliver(screen->adapter()->receiver(), 5004, 0, {.param1 = code});
            XMainLoop::RunPending();
            EXPECT_EQ(ProgressHUD::instance().text(), ChannelNames::parseError(code));
        }
        timers.advance(3000);
    }
}

TEST_F(Search, SelectAllTogglesAndTheFlagOutlivesTheScreen) {
    open();
    screen->searchDevice();
    answer({dev(10, "a1b2c3d4e5f60001"), dev(11, "a1b2c3d4e5f60002")});
    screen->searchView()->btnSelectAll()->click();
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({true, true}));
    EXPECT_TRUE(screen->searchView()->cellAt(1)->checkBox->isChecked());
    screen->searchView()->btnSelectAll()->click();
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({false, false}));
    // The third press leaves the flag set while the rows are checked; the screen is then destroyed
    // with its stack, so what the next screen sees can come from the static flag alone.
    screen->searchView()->btnSelectAll()->click();
    nav.reset();
    nav = std::make_unique<NavigationStack>();
    nav->setRoot(new QWidget());
    open();
    screen->searchDevice();
    answer({dev(10, "a1b2c3d4e5f60001")});
    screen->searchView()->btnSelectAll()->click();  // the flag was YES: this press unchecks
    EXPECT_EQ(screen->searchView()->stateArray, QList<bool>({false}));
}

TEST_F(Search, PullToRefreshSearchesOffTheGuiThreadAndSlidesTheBanner) {
    open();
    screen->searchDevice();
    answer({dev(10, "a1b2c3d4e5f60001")});
    std::mutex m;
    QThread* searchThread = nullptr;
    // The observer runs on the thread that makes the call, here a worker, so the noted thread is
    // guarded by a mutex on both sides.
    capidouble::SetObserver([&](const capidouble::Call& c) {
        if (c.name != "TESK_DevSearchDevice") return;
        std::lock_guard<std::mutex> l(m);
        searchThread = QThread::currentThread();
    });
    QList<QThread*> changeThreads;
    // A direct connection runs the lambda on the thread that emits the signal, so the list shows
    // where the change was really announced; a queued one would report the GUI thread in any case.
    QObject::connect(screen.data(), &LocalAddDeviceViewController::searchListChanged, screen.data(),
                     [&] { changeThreads << QThread::currentThread(); }, Qt::DirectConnection);
    screen->searchView()->tableview()->beginRefreshing();
    // Waiting ends the work on the other thread; processEvents is still needed, as the change of
    // the list is handed back to the GUI thread through its event queue.
    LanSearchList::waitForRefreshWork();
    QApplication::processEvents();
    // The observer refers to locals of this test and must be gone before they are.
    capidouble::SetObserver(nullptr);
    {
        std::lock_guard<std::mutex> l(m);
        ASSERT_TRUE(searchThread);
        EXPECT_NE(searchThread, qApp->thread());
    }
    EXPECT_EQ(capidouble::Last("TESK_DevSearchDevice").arg(1), "3000");
    ASSERT_EQ(changeThreads.size(), 1);
    EXPECT_EQ(changeThreads[0], qApp->thread());
    EXPECT_EQ(screen->searchView()->resultArray.size(), 1) << "old rows stay";
    QWidget* bar = screen->searchView()->barView();
    ASSERT_TRUE(bar);
    // The resting place above the view is noted first, since the banner must come back to exactly
    // this height.
    const int hidden = bar->y();
    EXPECT_LT(hidden, 0);
    // Counted from the pull, the banner waits 2000 ms, slides in until 2600, stands at 5 points
    // past 3600 and is back in hiding at 4200; the last step goes to 5200, past the 5 s at which
    // the refresh ends.
    timers.advance(2000);
    timers.advance(600);
    EXPECT_EQ(bar->y(), Points::pt(5));
    timers.advance(1000);
    EXPECT_EQ(bar->y(), Points::pt(5));
    timers.advance(600);
    EXPECT_EQ(bar->y(), hidden);
    timers.advance(1000);  // 5 s after the pull
    EXPECT_FALSE(screen->searchView()->tableview()->isRefreshing());
    auto* words = bar->findChild<QLabel*>(QStringLiteral("barLabel"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), GUI::GUI_TS("Searching2"));
    // A refresh whose request cannot be posted empties the list and says why, as every failed
    // search does; never that there is no device.
    for (int code : {-1, -100000, -99993}) {
        SCOPED_TRACE(code);
        capidouble::SetReturn("TESK_DevSearchDevice", code);
        screen->searchView()->pullToRefresh();
        // The failure comes up on the worker, so both this wait and the event processing are
        // needed before the emptied list and the banner's words can be seen.
        LanSearchList::waitForRefreshWork();
        QApplication::processEvents();
        EXPECT_TRUE(screen->searchView()->resultArray.isEmpty());
        EXPECT_EQ(words->text(), ResultWords::of(code));
        EXPECT_NE(words->text(), GUI::GUI_TS("No_device"));
        // Lets this refresh end, so that the next code starts from a resting list.
        timers.advance(5000);
    }
}

TEST_F(Search, SearchWhosePostFailsEndsTheOverlayWithAnError) {
    for (int code : {-1, -100000}) {
        capidouble::Reset();
        capidouble::SetReturn("TESK_DevSearchDevice", code);
        open();
        // When the request cannot be posted no answer will come to take the searching overlay
        // away, so the failure must replace it by itself; the error then goes after three seconds.
        screen->searchDevice();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << code;
        timers.advance(3000);
        EXPECT_FALSE(ProgressHUD::instance().isShown());
    }
}

TEST_F(Search, RadarPlacesFoundDevicesInsideTheCircleAndATapFillsTheForm) {
    open();
    for (const char* sn : {"a1b2c3d4e5f60001", "a1b2c3d4e5f60002", "a1b2c3d4e5f60003"}) {
        DeviceInfomation d;
        d.deviceSerialNo = d.deviceMac = d.deviceName = QString::fromLatin1(sn);
        d.devicePort = 0;
        // The found devices are put straight into the list the radar draws from; no wifi search
        // runs here.
        screen->_arrayAP << d;
    }
    screen->createPlayView();
    // Button centres are kept in points while widgets measure in pixels, so the sizes are
    // converted before they are compared.
    const double W = Points::fromPx(screen->width());
    const double radarH = Points::fromPx(screen->radar()->playView()->height());
    ASSERT_EQ(screen->radar()->arrayBtn().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QPushButton* b = screen->radar()->arrayBtn()[i];
        // The tag is the index into the found devices, which is how a tap on button 1 leads to the
        // serial ending in 0002.
        EXPECT_EQ(b->property("tag").toInt(), i);
        const QPointF c = b->property("centre").toPointF();
        // The distance from the middle of the radar must stay below 0.375 of the width, which is
        // about 140 points on a width of 375.
        EXPECT_LT(std::hypot(c.x() - W / 2, c.y() - radarH / 2), 0.375 * W);
    }
    screen->radar()->arrayBtn()[1]->click();
    EXPECT_EQ(capidouble::Last("TESK_DevStopAPConfig").arg(0), "3");
    EXPECT_TRUE(screen->radar()->playView()->isHidden());
    EXPECT_TRUE(screen->_fSelected);
    DeviceInfoView* f = screen->infoView();
    // A found device is entered by serial and not by address, so the ID field takes the serial,
    // just as the name does, and the port is shown as 0.
    EXPECT_FALSE(f->isAddressMode());
    EXPECT_EQ(f->deviceNameTF()->text(), "a1b2c3d4e5f60002");
    EXPECT_EQ(f->devIPTF()->text(), "a1b2c3d4e5f60002");
    EXPECT_EQ(f->assignNameTF()->text(), "admin");
    EXPECT_EQ(f->portTF()->text(), "0");
}

TEST_F(Search, StartSeekAddsTheRotationAnimation) {
    MyRadarView r;
    r.resize(300, 400);
    EXPECT_TRUE(r.scanSign()->isHidden());
    r.startSeek();
    EXPECT_FALSE(r.scanSign()->isHidden());
    ASSERT_TRUE(r.animations().contains("rotationAnimation"));
    const MyRadarView::Animation a = r.animations().value("rotationAnimation");
    EXPECT_EQ(a.keyPath, "transform.rotation.z");
    EXPECT_FLOAT_EQ(a.toValue, 6.2831855f);
    EXPECT_DOUBLE_EQ(a.duration, 2.0);
    EXPECT_TRUE(a.cumulative);
    timers.advance(500);
    // One turn takes 2 s, so 500 ms give a quarter, which is half of pi; after 2000 ms the angle
    // has wrapped round to 0 and does not stand at two pi.
    EXPECT_NEAR(r.handAngle(), M_PI / 2, 1e-6);
    timers.advance(1500);
    EXPECT_NEAR(r.handAngle(), 0, 1e-6);
    r.stopSeek();
    EXPECT_TRUE(r.isHidden());
}

TEST_F(Search, ApModelAddCopiesTheCheckedDeviceIntoTheForm) {
    open();
    DeviceInfomation d;
    d.deviceSerialNo = d.deviceMac = d.deviceName = "a1b2c3d4e5f60009";
    screen->_arrayAP << d;
    screen->_ifAPModel = true;
    // No search reply has filled the list, so its check state is set by hand; index 0 stands for
    // the one entry in _arrayAP.
    screen->searchView()->stateArray = {true};
    screen->btnTwoClicked();
    screen->addDeviceAction();
    // With _ifAPModel set, the add sends nothing: the checked device goes into the form, as after
    // a tap on the radar, and still has to be added from there.
    EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0);
    EXPECT_TRUE(screen->_fSelected);
    EXPECT_EQ(screen->infoView()->devIPTF()->text(), "a1b2c3d4e5f60009");
}

} // namespace
