// The two-page add screen and its manual add form, on the recording double in virtual time.
#include <gtest/gtest.h>
#include <QGraphicsOpacityEffect>
#include "testing/ScreenChecks.h"
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "list/ChannelNames.h"
#include "add/AddDeviceViewController.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/ManualAddView.h"
#include "add/QrCodeReader.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// Turns pairs of hex digits back into the record's bytes. If the length does not match the
// structure exactly, the result stays zeroed, so a caller's comparison fails instead of reading a
// half-filled record.
SDBDeviceInfo FromHex(const std::string& hex) {
    SDBDeviceInfo r{};
    std::string b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    if (b.size() == sizeof r) std::memcpy(&r, b.data(), sizeof r);
    return r;
}

// Stands in for the screen behind the form. It counts the calls and keeps a copy of each record,
// so the form can be tested without a real add or search.
class Recorder : public ManualAddViewProtocol {
public:
    int searches = 0, cancels = 0;
    std::vector<SDBDeviceInfo> adds;
    void searchDevice() override { ++searches; }
    void addDevice(SDBDeviceInfo r) override { adds.push_back(r); }
    void cannelView() override { ++cancels; }
};

// Answers the camera question with a settable value, authorized by default, so the code reader
// opens without asking the platform.
class FixedPermission : public ICameraPermission {
public:
    Status status = Authorized;
    Status authorizationStatusForVideo() override { return status; }
};

// Each test gets a navigation stack with an empty root page, so closing a screen has something to
// return to. The add screen itself is made by open().
class TwoPage : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        ProgressHUD::instance().dismiss();
        // The permission is handed over as a pointer to a member of this fixture, so TearDown has
        // to take it back before the fixture is gone.
        SetCameraPermission(&permission);
        nav = std::make_unique<NavigationStack>();
        nav->resize(Points::pt(375), Points::pt(667));
        nav->setRoot(new QWidget());
    }
    void TearDown() override {
        nav.reset();
        // Widgets deleted with deleteLater wait for an event loop that the tests do not run.
        // Sending the deferred deletions here destroys them before the shared state they may use
        // is reset.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        SetCameraPermission(nullptr);
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // Nothing here deletes the screen, as the stack takes it over. The fixture watches it through
    // a QPointer, which turns null when the screen is destroyed.
    AddDeviceViewController* open() {
        auto* s = new AddDeviceViewController();
        nav->present(s);
        screen = s;
        return s;
    }
    FixedPermission permission;
    std::unique_ptr<NavigationStack> nav;
    QPointer<AddDeviceViewController> screen;
};

// The device list's title bar: 64 high from the window's top edge, the title and keys in its
// lower 44, the title in the list's 18-point bold face.
TEST_F(TwoPage, TheTitleBarIsTheDeviceLists) {
    open();
    EXPECT_EQ(screen->navBar()->geometry(), Points::rect(0, 0, 375, 64));
    // The title leaves 60 points free on either side, so it is 375 - 120 = 255 wide and stays
    // centred. With the top 20 points left free, 20 + 44 gives the bar's full height of 64.
    EXPECT_EQ(screen->navBar()->titleLabel()->geometry(), Points::rect(60, 20, 375 - 120, 44));
    EXPECT_EQ(screen->navBar()->titleLabel()->font().pixelSize(), Points::pt(18));
    EXPECT_EQ(screen->navBar()->btnLeft()->geometry(), Points::rect(0, 20, 44, 44));
    EXPECT_EQ(screen->navBar()->btnRight()->geometry(), Points::rect(375 - 44, 20, 44, 44));
}

TEST_F(TwoPage, RecordTable) {
    // Each row gives a typed number and port and the record expected from them. An address becomes
    // an id with the port in it, using 34567 when none is typed; a serial number stays bare and
    // its port is kept in nPort alone.
    struct {
        const char *number, *port;
        const char *devmac, *devip;
        int nPort;
    } cases[] = {
        {"192.168.1.10", "", "192.168.1.10:34567", "", 34567},
        {"192.168.1.10", "8000", "192.168.1.10:8000", "", 8000},
        {"cam.example.org", "", "cam.example.org:34567", "", 34567},
        {"[::1]", "8000", "[::1]:8000", "", 8000},
        // A serial number without a port keeps port 0 (the local add screen gives 34567): the
        // session then logs in on the port the LAN search, the relay or the device port gives.
        {"a1b2c3d4e5f60001", "", "a1b2c3d4e5f60001", "0.0.0.0", 0},
        {"a1b2c3d4e5f60001", "9000", "a1b2c3d4e5f60001", "0.0.0.0", 9000},
    };
    for (auto& c : cases) {
        ManualAddView::Built b = ManualAddView::buildRecord("cam", c.number, "admin", "pw", c.port);
        // A null error key means that the record was built. The check stops the test here, since
        // the fields of a refused entry say nothing.
        ASSERT_EQ(b.errorKey, nullptr) << c.number;
        EXPECT_STREQ(b.rec.Devmac, c.devmac);
        EXPECT_STREQ(b.rec.devIP, c.devip);
        EXPECT_EQ(b.rec.nPort, c.nPort) << c.number;
        EXPECT_STREQ(b.rec.loginName, "admin");
        EXPECT_STREQ(b.rec.loginPsw, "pw");
        EXPECT_EQ(b.rec.nType, 0);
    }
}

TEST_F(TwoPage, ChineseNamesOfSerialEntriesAreGb18030CutOnACharacter) {
    const QString name = QString(60, QChar(0x4E2D)) + QStringLiteral("x");  // 2 bytes each in GB 18030
    ManualAddView::Built b = ManualAddView::buildRecord(name, "a1b2c3d4e5f60001", "admin", "", "");
    ASSERT_EQ(b.errorKey, nullptr);
    // The name takes 60 * 2 + 1 = 121 bytes, which fits the field, so the whole converted name is
    // expected back.
    const QByteArray want = GUI::UTF8StrToGBKData(name);
    EXPECT_EQ(QByteArray(b.rec.Devname), want);
    const QString longName(100, QChar(0x4E2D));  // 200 bytes: cut to 63 characters = 126 bytes
    b = ManualAddView::buildRecord(longName, "a1b2c3d4e5f60001", "admin", "", "");
    // The field can hold 127 bytes and a final zero. 63 characters take 126 bytes and a 64th would
    // need 128, so the cut falls at 126 and no half character is left at the end.
    EXPECT_EQ(std::strlen(b.rec.Devname), 126u);
    EXPECT_EQ(b.rec.Devname[127], 0);
    EXPECT_EQ(QByteArray(b.rec.Devname), GUI::UTF8StrToGBKData(QString(63, QChar(0x4E2D))));
}

TEST_F(TwoPage, ClassificationErrors) {
    // Info_Error1 stands for a required entry left empty: name, number or user. Info_Error3 stands
    // for a number that is neither an address nor a serial number, such as an octet above 255 or a
    // serial number in capitals.
    struct {
        const char *name, *number, *user;
        const char* key;
    } cases[] = {{"cam", "A1B2C3D4E5F60001", "admin", "Info_Error3"}, {"cam", "12", "admin", "Info_Error3"},
                 {"cam", "1", "admin", "Info_Error3"},           {"cam", ".abc", "admin", "Info_Error3"},
                 {"", "192.168.1.10", "admin", "Info_Error1"},   {"cam", "", "admin", "Info_Error1"},
                 {"cam", "192.168.1.10", "", "Info_Error1"},     {"cam", "1.2.3.256", "admin", "Info_Error3"},
                 {"cam", "999.1.1.1", "admin", "Info_Error3"}};
    for (auto& c : cases) {
        ManualAddView::Built b = ManualAddView::buildRecord(c.name, c.number, c.user, "", "");
        // The key must not be null before it is compared as text; the assertion ends the test with
        // the offending number instead.
        ASSERT_TRUE(b.errorKey) << c.number;
        EXPECT_STREQ(b.errorKey, c.key) << c.number;
    }
    // The second half drives the form itself, without the add screen, and checks that the same
    // errors stop an entry before it reaches the delegate.
    ManualAddView form;
    Recorder r;
    form.delegate = &r;
    // The user name is filled in beforehand, so the test needs to enter just a device name and a
    // number for a complete entry.
    EXPECT_EQ(form.userTextField()->text(), GUI::GUI_TS("admin"));
    EXPECT_EQ(form.passwordTextField()->echoMode(), QLineEdit::Password);
    form.passwordToggle()->click();
    EXPECT_EQ(form.passwordTextField()->echoMode(), QLineEdit::Normal);
    form.deviceNameTextField()->setText("cam");
    form.numberTextField()->setText("A1B2C3D4E5F60001");
    form.confirmBtn()->click();
    // A refused entry must not reach the delegate, and the typed number stays in the field so that
    // the user can correct it.
    EXPECT_TRUE(r.adds.empty());
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Info_Error3"));
    EXPECT_EQ(form.numberTextField()->text(), "A1B2C3D4E5F60001");
    form.numberTextField()->setText("192.168.1.10");
    form.confirmBtn()->click();
    ASSERT_EQ(r.adds.size(), 1u);
    EXPECT_STREQ(r.adds[0].Devmac, "192.168.1.10:34567");
    // The recorder shows nothing, so this progress text comes from the form itself.
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Adding_Device"));
    form.searchBtn()->click();
    form.cancelBtn()->click();
    EXPECT_EQ(r.searches, 1);
    EXPECT_EQ(r.cancels, 1);
}

// "Advanced" opens in a second: the login fields fade in while the row and the keys move down
// under the password field; closing takes a second back. The fields keep their texts.
TEST_F(TwoPage, AdvancedShowsTheLoginFieldsAndMovesTheButtons) {
    ManualAddView form;
    form.resize(Points::pt(375), Points::pt(600));
    EXPECT_TRUE(form.userTextField()->isHidden());
    // The starting positions are measured, not fixed, so every later check is relative to the
    // closed form.
    const int y0 = form.confirmBtn()->y(), row0 = form.advancedView()->y();
    // Opening makes room for two fields, user and password, each with its gap, so the row and the
    // keys move by twice that height.
    const int moved = Points::pt(2 * (ManualAddView::kFieldHeight + ManualAddView::kGap));
    auto opacity = [](QWidget* w) {
        auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        // A widget without an opacity effect is drawn in full, so a missing effect counts as 1.0.
        return e ? e->opacity() : 1.0;
    };
    form.passwordTextField()->setText("pw");
    form.advancedClicked();
    // The fields are already shown at the start of the opening, but with opacity 0, so they can
    // fade in from nothing.
    EXPECT_FALSE(form.userTextField()->isHidden());
    EXPECT_EQ(form.confirmBtn()->y(), y0) << "nothing has moved yet";
    EXPECT_DOUBLE_EQ(opacity(form.userTextField()), 0.0);
    // Halfway through the second, both the position and the opacity must lie strictly between
    // their end values. No exact figure is asked for, so the curve of the movement may change.
    timers.advance(500);
    EXPECT_GT(form.confirmBtn()->y(), y0);
    EXPECT_LT(form.confirmBtn()->y(), y0 + moved);
    EXPECT_GT(opacity(form.passwordTextField()), 0.0);
    EXPECT_LT(opacity(form.passwordTextField()), 1.0);
    timers.advance(500);
    // One pixel of tolerance allows for rounding when points are scaled to pixels.
    EXPECT_NEAR(form.confirmBtn()->y(), y0 + moved, 1);
    EXPECT_NEAR(form.advancedView()->y(), row0 + moved, 1);
    EXPECT_GT(form.advancedView()->y(), form.passwordTextField()->y());
    EXPECT_EQ(form.userTextField()->graphicsEffect(), nullptr) << "opened, the fields draw as any field";
    // A timer still pending here would mean that the animation goes on ticking after it has
    // reached its end.
    EXPECT_EQ(timers.pending(), 0u);
    form.advancedClicked();
    EXPECT_FALSE(form.passwordTextField()->isHidden()) << "the fields fade out before they go";
    // The fields are hidden at the very end of the second, not at the tap: at 999 ms they are
    // still there and at 1000 ms they are gone.
    timers.advance(999);
    EXPECT_FALSE(form.passwordTextField()->isHidden());
    timers.advance(1);
    EXPECT_EQ(form.confirmBtn()->y(), y0);
    EXPECT_EQ(form.advancedView()->y(), row0);
    EXPECT_TRUE(form.userTextField()->isHidden());
    EXPECT_TRUE(form.passwordTextField()->isHidden());
    EXPECT_EQ(form.passwordTextField()->text(), "pw");
    // A tap on the way turns back from where the row is.
    form.advancedClicked();
    timers.advance(300);
    const int halfway = form.confirmBtn()->y();
    form.advancedClicked();
    // Turning back must not jump: directly after the second tap the key is exactly where the
    // opening had brought it after 300 ms.
    EXPECT_EQ(form.confirmBtn()->y(), halfway);
    // A full second is enough to close from any point on the way.
    timers.advance(1000);
    EXPECT_EQ(form.confirmBtn()->y(), y0);
    EXPECT_TRUE(form.userTextField()->isHidden());
}

// The two-part key shows the part of the page in view chosen: the first at the start, the
// tapped one, the one a swipe came to; the page in view stays in view at another window size.
TEST_F(TwoPage, PageControlShowsThePageInViewAndScrollsThePager) {
    // The stack is shown and the events are run so that the pager is laid out before positions and
    // scroll values are read.
    nav->show();
    open();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->segment(0)->text(), "Add manually");
    EXPECT_EQ(screen->segment(1)->text(), "Wi-Fi setup");
    EXPECT_EQ(screen->manualAddView()->x(), 0);
    EXPECT_EQ(screen->wifiConfigView()->x(), screen->width());
    EXPECT_EQ(screen->selectedSegmentIndex(), 0);
    EXPECT_TRUE(screen->segment(0)->isChecked());
    EXPECT_FALSE(screen->segment(1)->isChecked());
    // The pager is an ordinary scroll area with pages one screen wide, so a value of 0 means the
    // first page and a value equal to the width means the second.
    QScrollBar* bar = screen->scrollView()->horizontalScrollBar();
    screen->segment(1)->click();
    EXPECT_EQ(bar->value(), screen->width());
    EXPECT_EQ(screen->selectedSegmentIndex(), 1);
    EXPECT_TRUE(screen->segment(1)->isChecked());
    EXPECT_FALSE(screen->segment(0)->isChecked());
    // A tap on the part already chosen must not switch it off, as a plain checkable button would.
    screen->segment(1)->click();
    EXPECT_EQ(bar->value(), screen->width());
    EXPECT_TRUE(screen->segment(1)->isChecked());
    // Another window size: the Wi-Fi page stays the one in view, its part chosen.
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        nav->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->width(), size.width());
        EXPECT_EQ(screen->wifiConfigView()->x(), screen->width());
        EXPECT_EQ(screen->wifiConfigView()->width(), screen->width());
        // The scroll value has to follow the width. Going from 375 to 320 with the old value kept
        // would leave the pager out of step with the page, which now starts at 320.
        EXPECT_EQ(bar->value(), screen->width()) << size.width();
        EXPECT_EQ(screen->selectedSegmentIndex(), 1);
    }
    screen->segment(0)->click();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(screen->selectedSegmentIndex(), 0);
    // A swipe to the other page chooses its part.
    bar->setValue(screen->width());
    EXPECT_EQ(screen->selectedSegmentIndex(), 1);
    bar->setValue(0);
    EXPECT_EQ(screen->selectedSegmentIndex(), 0);
}

TEST_F(TwoPage, ConfirmedAddPostsOnceThenClosesAfterTheTurn) {
    open();
    // Opening turns the right key for 300 ms and it comes to rest at 45 degrees. The closing turn
    // checked below goes on from that angle.
    timers.advance(300);
    EXPECT_DOUBLE_EQ(screen->btnRightRotation(), 45);
    ManualAddView* f = screen->manualAddView();
    f->deviceNameTextField()->setText("cam");
    f->numberTextField()->setText("192.168.1.10");
    f->confirmBtn()->click();
    // An assertion, because Last() on the next line needs a recorded call to read.
    ASSERT_EQ(capidouble::Count("TESK_SysAdd_Device"), 1);
    capidouble::Call c = capidouble::Last("TESK_SysAdd_Device");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(2), "");
    EXPECT_EQ(c.arg(3), "");
    // The record is passed as hex text in the fourth argument, so it is decoded before its id is
    // compared. The id already holds the default port.
    EXPECT_STREQ(FromHex(c.arg(4)).Devmac, "192.168.1.10:34567");
    int posts = 0;
    std::string postedId;
    QObject ctx;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::OnAddDev), &ctx, [&](const NSMessage* m) {
        ++posts;
        // The record behind the message is read inside the callback and only the id is kept, so
        // the test does not depend on how long the sender keeps that record.
        postedId = static_cast<const SDBDeviceInfo*>(m->obj)->Devmac;
    });
    SDBDeviceInfo rec{};
    std::strcpy(rec.Devmac, "192.168.1.10:34567");
    // Plays the successful answer to the add: a first parameter of 0 and the raw bytes of the
    // stored record. It goes to the receiver that made the request and takes effect when the main
    // loop runs.
    capidouble::Deliver(screen->adapter()->receiver(), 5004, 0, {.param1 = 0, .data = std::string((const char*)&rec, sizeof rec)});
    XMainLoop::RunPending();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(postedId, "192.168.1.10:34567");
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    // The success message stays for 1500 ms and the screen must still be there until it ends.
    timers.advance(1499);
    EXPECT_TRUE(nav->contains(screen));
    timers.advance(1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    timers.advance(150);
    // Halfway through the 300 ms closing turn, the key has moved on past 45 degrees and the screen
    // is still on the stack; it leaves when the turn is complete.
    EXPECT_GT(screen->btnRightRotation(), 45);
    EXPECT_TRUE(nav->contains(screen));
    timers.advance(150);
    EXPECT_FALSE(nav->contains(screen));
    // Closing the screen must not announce the device a second time.
    EXPECT_EQ(posts, 1);
}

TEST_F(TwoPage, RefusedAddShowsTheErrorAndKeepsTheEntries) {
    open();
    ManualAddView* f = screen->manualAddView();
    f->deviceNameTextField()->setText("cam");
    f->numberTextField()->setText("192.168.1.10");
    f->confirmBtn()->click();
    // A negative first parameter is a refusal, and the message must be the text that parseError
    // gives for that same code.
    capidouble::Deliver(screen->adapter()->receiver(), 5004, 0, {.param1 = -10005});
    XMainLoop::RunPending();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), ChannelNames::parseError(-10005));
    // The error goes away by itself after at most three seconds, while the form keeps its entries
    // so that the user can try again.
    timers.advance(3000);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(f->numberTextField()->text(), "192.168.1.10");
    EXPECT_TRUE(nav->contains(screen));
    // An add that cannot be posted ends the overlay with an error too.
    capidouble::SetReturn("TESK_SysAdd_Device", -1);
    // The request itself fails this time, so no answer will arrive to replace the progress
    // overlay. The error has to come straight from the return value.
    f->confirmBtn()->click();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
}

TEST_F(TwoPage, AnAddressAlreadyInTheListIsSaidSoWithoutAnAdd) {
    auto listed = std::make_shared<NSDeviceInfo>();
    SDBDeviceInfo rec{};
    // The listed id has the same form as the one built from the entry, address and default port,
    // so typing the bare address below gives a match.
    std::strcpy(rec.Devmac, "192.168.1.10:34567");
    listed->setObj(rec);
    AppState::instance().allDevs.append(listed);
    open();
    ManualAddView* f = screen->manualAddView();
    f->deviceNameTextField()->setText("cam");
    f->numberTextField()->setText("192.168.1.10");
    f->confirmBtn()->click();
    // The duplicate is found before anything is sent, so the double must have recorded no add at
    // all.
    EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("This device is already in the list"));
    // Another port is another device.
    f->protTextField()->setText("8000");
    f->confirmBtn()->click();
    ASSERT_EQ(capidouble::Count("TESK_SysAdd_Device"), 1);
    // The account or the local list knows it though the shown list does not yet.
    for (int code : {-213620, -99992}) {
        // Both refusal codes must lead to the same text as the check made before sending, so the
        // user reads one message whichever side finds the duplicate.
        capidouble::Deliver(screen->adapter()->receiver(), 5004, 0, {.param1 = code});
        XMainLoop::RunPending();
        EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("This device is already in the list")) << code;
    }
}

TEST_F(TwoPage, SearchShowsTheOverlayAndFillsTheFormFromTheAnswer) {
    open();
    screen->manualAddView()->searchBtn()->click();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Searching2"));
    capidouble::Call c = capidouble::Last("TESK_DevSearchDevice");
    EXPECT_EQ(c.arg(1), "4000");
    EXPECT_EQ(c.seq, 0);
    // One search result laid out by hand at fixed byte offsets. The buffer starts zeroed, so the
    // texts copied in below without an end mark are still terminated by the bytes behind them.
    std::string r(244, '\0');
    const uint32_t ip = 0x0A01A8C0;
    const int port = 34567;
    std::memcpy(r.data() + 64, &ip, 4);
    std::memcpy(r.data() + 80, &port, 4);
    std::memcpy(r.data() + 109, "00:11:22:33:44:55", 17);
    std::memcpy(r.data() + 141, "a1b2c3d4e5f60001", 16);
    // The first parameter, 244, equals the length of the data, which holds a single result.
    capidouble::Deliver(screen->adapter()->receiver(), 5126, 0, {.param1 = 244, .param2 = 1, .data = r});
    XMainLoop::RunPending();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // The result carries both an address and a serial number, and the form takes the serial
    // number.
    EXPECT_EQ(screen->manualAddView()->numberTextField()->text(), "a1b2c3d4e5f60001");
    for (int code : {-1, -100000}) {
        // The search can also fail to start. Each of these negative return values must end in an
        // error at once, as no answer will follow.
        capidouble::SetReturn("TESK_DevSearchDevice", code);
        screen->searchDevice();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << code;
    }
}

TEST_F(TwoPage, QrReaderIsSetUpAndTakesOnlyAlphanumericCodes) {
    open();
    ManualAddView* f = screen->manualAddView();
    f->QRCodeBtn()->click();
    // Held through a QPointer, since the reader is closed and destroyed after it has accepted a
    // code.
    QPointer<QrReaderViewController> reader = f->reader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(nav->top(), reader.data());
    EXPECT_FALSE(reader->scanner().i25Enabled);
    EXPECT_EQ(reader->supportedOrientationsMask, 30);
    // The hyphen makes this code invalid: the reader stays open, the number field does not take it
    // and an alert appears.
    reader->didReadSymbols({QStringLiteral("AB-12")});
    EXPECT_TRUE(reader);
    EXPECT_NE(f->numberTextField()->text(), "AB-12");
    int alerts = 0;
    // The alert has no accessor, so it is searched for among all widgets by its object name. It is
    // closed as it is counted, so that it does not stay over the rest of the test.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "invalidSerialAlert" && box->isVisible()) {
            ++alerts;
            box->close();
        }
    EXPECT_EQ(alerts, 1);
    reader->didReadSymbols({QStringLiteral("AB12cd")});
    // Runs the deletion that the accepted code has queued, so the stack is checked in its final
    // state, with the add screen back on top.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f->numberTextField()->text(), "AB12cd");
    EXPECT_EQ(nav->top(), screen.data());
}

TEST_F(TwoPage, WifiStepsLeadToTheConfigurationScreen) {
    open();
    screen->wifiConfigView()->btnOperation()->click();
    // The cast gives null if any other screen is on top, so the check below tests both that a
    // screen was opened and which kind it is.
    auto* local = qobject_cast<LocalAddDeviceViewController*>(nav->top());
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->_fSelected);
    EXPECT_FALSE(local->fastCfgView()->isHidden());
    // Its back button returns to the two-page screen.
    local->backAction();
    EXPECT_EQ(nav->top(), screen.data());
}

// Both pages at a small phone's, a phone's and a desktop's window size: the title centred, the
// tabs, fields and buttons inside the window, no text or hint cut, every picture there.
TEST_F(TwoPage, FitsTheWindowAtEachSize) {
    nav->show();
    open();
    timers.advance(300);
    for (int page : {0, 1}) {
        screen->segment(page)->click();
        // Time is moved on after each change of page so that the layout is checked at rest, not in
        // the middle of a movement.
        timers.advance(300);
        for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
            // The point scale is set before the stack is resized, so the layout that follows
            // already uses it. The sizes end with 375 by 667, which leaves the scale at the size
            // the other tests use.
            Points::setScreenSize(size.width(), size.height());
            nav->resize(size);
            QCoreApplication::processEvents();
            // The faults come back as a list of texts, so a failure names everything wrong at that
            // page and size at once.
            const QStringList faults = screenchecks::AllLayoutFaults(nav.get());
            EXPECT_TRUE(faults.isEmpty()) << "page " << page << " at " << size.width() << "x" << size.height() << ":\n"
                                          << faults.join("\n").toStdString();
        }
    }
}

TEST_F(TwoPage, LooksAsOnTheReference) {
    open();
    // The opening turn of the right key has to be over, or the picture would catch it at some
    // angle on the way.
    timers.advance(300);
    screen->manualAddView()->deviceNameTextField()->setText(QStringLiteral("Front door"));
    screen->manualAddView()->numberTextField()->setText(QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/two_page_add.png")));
    screen->segment(1)->click();
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/two_page_add_wifi.png")));
}

} // namespace
