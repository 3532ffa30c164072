// The local add-device screen and its form against the recording double of the C API, in
// virtual time on the offscreen platform.
#include <gtest/gtest.h>
#include <QFileDialog>
#include <QDir>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <qrencode.h>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "list/ChannelNames.h"
#include "add/DeviceInfoView.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/QrCodeReader.h"
#include "list/DeviceListViewController.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// Answers the permission question with whatever status the test has set, so the paths for a
// refused or undecided camera run without asking the system.
class FixedPermission : public ICameraPermission {
public:
    Status status = Authorized;
    Status authorizationStatusForVideo() override { return status; }
};

// Takes the record as raw bytes with an explicit length, since its fields contain NULs at which a
// plain C string would end.
std::string RecordBytes(const SDBDeviceInfo& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

// Turns the hexadecimal text in which the double recorded a struct argument back into the struct,
// two digits to a byte, so "0a" becomes 10. A text of another length than the struct gives a
// zeroed record, and the field checks of the calling test then fail on empty values.
SDBDeviceInfo FromHex(const std::string& hex) {
    SDBDeviceInfo r{};
    std::vector<unsigned char> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
    if (b.size() == sizeof r) std::memcpy(&r, b.data(), sizeof r);
    return r;
}

// Finds open message boxes by object name among the top-level widgets. The visibility check leaves
// out boxes that are closed but not yet deleted.
QList<QMessageBox*> Alerts(const char* name) {
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == QLatin1String(name) && box->isVisible())
            out << box;
    return out;
}

void CloseAlerts() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    // Events that the closing has queued are handled here, so the next step does not meet a
    // half-closed box.
    QApplication::processEvents();
}

// Puts the screen under test on a real navigation stack, with the C API double beneath it and
// virtual time. The guarded pointer screen turns null once the screen object is deleted, which
// lets tests check both that it left the stack and that it was destroyed.
class AddScreen : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        // The permission object is a member of the fixture and is registered by address, so
        // TearDown has to take it out again before the fixture goes.
        SetCameraPermission(&permission);
        ProgressHUD::instance().dismiss();
        nav = std::make_unique<NavigationStack>();
        nav->resize(Points::pt(375), Points::pt(667));
        root = new QWidget();
        nav->setRoot(root);
    }
    void TearDown() override {
        CloseAlerts();
        // The stack goes while the API double and the main loop still work, so screens are torn
        // down in working surroundings.
        nav.reset();
        // Objects given to deleteLater() go away when their DeferredDelete event is handled. No
        // event loop runs between tests, so those events are sent by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        SetCameraPermission(nullptr);
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // Presents a new screen and remembers it in screen, which fill() and answerAdd() work on. A
    // test that gets its screen another way has to set that pointer itself.
    LocalAddDeviceViewController* open() {
        auto* s = new LocalAddDeviceViewController();
        nav->present(s);
        screen = s;
        return s;
    }
    void fill(const char* name, const char* addr, const char* user, const char* pwd, const char* port) {
        DeviceInfoView* f = screen->infoView();
        // The port field belongs to address mode, and a change of mode can empty the fields. The
        // switch therefore has to come before the texts are typed. An empty port leaves the mode
        // as it is.
        if (port && *port && !f->isAddressMode()) f->DDNSBtn()->click();
        f->deviceNameTF()->setText(QString::fromUtf8(name));
        f->devIPTF()->setText(QString::fromUtf8(addr));
        f->assignNameTF()->setText(QString::fromUtf8(user));
        f->passwordTF()->setText(QString::fromUtf8(pwd));
        f->portTF()->setText(QString::fromUtf8(port));
    }
    // Delivers message 5004, the answer to an add, to the screen's adapter and then runs the main
    // loop so that it is handled before the call returns. p1 is the result code and data the raw
    // record.
    void answerAdd(int p1, const std::string& data = std::string()) {
        capidouble::Deliver(screen->adapter()->receiver(), 5004, 0, {.param1 = p1, .data = data});
        XMainLoop::RunPending();
    }
    void deleteLater() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FixedPermission permission;
    std::unique_ptr<NavigationStack> nav;
    QWidget* root = nullptr;
    QPointer<LocalAddDeviceViewController> screen;
};

// Follows one add from the button to the C call. The form's port is blank, so the record has to
// carry 34567 both in nPort and behind the address in Devmac.
TEST_F(AddScreen, AddressWithDefaultPortSendsTheRecordAndShowsAddingDevice) {
    open();
    fill("cam", "192.168.1.10", "admin", "", "");
    screen->infoView()->sureBtn()->click();
    ASSERT_EQ(capidouble::Count("TESK_SysAdd_Device"), 1);
    capidouble::Call c = capidouble::Last("TESK_SysAdd_Device");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.seq, 0);
    EXPECT_EQ(c.arg(2), "");
    EXPECT_EQ(c.arg(3), "");
    // Argument 4 is the whole record in hexadecimal; decoding it lets the test check single fields
    // and not a long byte text.
    const SDBDeviceInfo r = FromHex(c.arg(4));
    EXPECT_STREQ(r.Devmac, "192.168.1.10:34567");
    EXPECT_STREQ(r.devIP, "");
    EXPECT_EQ(r.nPort, 34567);
    EXPECT_EQ(r.nType, 0);
    EXPECT_STREQ(r.Devname, "cam");
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Adding_Device"));
}

TEST_F(AddScreen, FormErrorsShowTheirTextAndSendNothing) {
    struct {
        const char *addr, *user, *port, *key;
    } cases[] = {
        {"A1B2C3D4E5F60001", "admin", "", "Info_Error3"},
        {"ab", "admin", "", "Info_Error3"},
        {"192.168.1.10", "", "", "Info_Error1"},
        {"192.168.1.10", "admin", "70000", "Port_Error"},
        {"192.168.1.10", "admin", "8a", "Port_Error"},
    };
    // One screen serves all rows. That also shows that an error leaves the form usable for the
    // next try.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        fill("cam", c.addr, c.user, "", c.port);
        screen->infoView()->sureBtn()->click();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(c.key));
        // Three seconds of virtual time let the message run out. Without this, a row could pass on
        // the text left over from the row before it.
        timers.advance(3000);
        EXPECT_FALSE(ProgressHUD::instance().isShown());
        // The fields keep their texts.
        EXPECT_EQ(screen->infoView()->devIPTF()->text(), QString::fromUtf8(c.addr));
    }
    // Counted after the loop, so a single request sent by any of the rows would fail the test.
    EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0);
}

TEST_F(AddScreen, SuccessPostsTheRecordAtOnceThenClosesAndAsksForStates) {
    open();
    fill("cam", "a1b2c3d4e5f60001", "admin", "pw", "");
    screen->infoView()->sureBtn()->click();
    // The answer brings the record as the library stored it. The observers get this one, not the
    // texts still standing in the form.
    SDBDeviceInfo stored{};
    std::strcpy(stored.Devmac, "a1b2c3d4e5f60001");
    std::strcpy(stored.Devname, "cam");
    std::string seen;
    int seenP1 = -1;
    // The observer copies the serial into a string while the post is running and keeps no pointer
    // to the record, since the checks come after answerAdd() has returned.
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::OnAddDev), root, [&](const NSMessage* m) {
        // Read during the post, as the list does.
        seen = m && m->obj ? std::string(static_cast<const SDBDeviceInfo*>(m->obj)->Devmac) : "";
        seenP1 = m ? m->param1 : -1;
    });
    int searches = 0;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::SearchDevState), root,
                                                    [&](const NSMessage*) { ++searches; });
    // A result of zero or more is a success, and the 3 has to reach the observers unchanged as
    // param1.
    answerAdd(3, RecordBytes(stored));
    EXPECT_EQ(seen, "a1b2c3d4e5f60001");
    EXPECT_EQ(seenP1, 3);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // The two steps pin the delay at 1500 ms: at 1499 the screen still stands and no states were
    // asked for, and one millisecond later both have happened.
    timers.advance(1499);
    EXPECT_TRUE(nav->contains(screen));
    EXPECT_EQ(searches, 0);
    timers.advance(1);
    EXPECT_FALSE(nav->contains(screen));
    EXPECT_EQ(searches, 1);
    // Leaving the stack does not delete the screen at once. The guarded pointer turns null after
    // the deferred deletion has run.
    deleteLater();
    EXPECT_TRUE(screen.isNull());
}

TEST_F(AddScreen, DeviceExistsShowsForOneSecondAndTheScreenStays) {
    open();
    fill("cam", "192.168.1.10", "admin", "", "");
    screen->infoView()->sureBtn()->click();
    answerAdd(-99992);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Device_Exist"));
    // This message has a shorter life than the other errors, which the tests here give 3000 ms: it
    // still shows at 999 ms and is gone at 1000.
    timers.advance(999);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    timers.advance(1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // More than the 1500 ms after which a successful add closes the screen, so a close queued by
    // mistake would show up here.
    timers.advance(5000);
    EXPECT_TRUE(nav->contains(screen));
}

// Every failed add says why, however many came before it and whether a search came between:
// a later failure without words left the user not knowing whether the device was added.
TEST_F(AddScreen, EveryFailureSaysWhyAndTheOverlayAlwaysEnds) {
    open();
    fill("cam", "192.168.1.10", "admin", "", "");
    const struct {
        bool searchFirst;  // a LAN search (answered with nothing) before the add
        // The order of the rows matters: the same code twice in a row, then another code, then the
        // first one again after a search. A flag or a remembered code that silenced a repeated
        // failure would be caught.
        int code;
    } adds[] = {{false, -11301}, {false, -11301}, {false, -10005}, {true, -11301}, {false, -99993}};
    for (const auto& a : adds) {
        SCOPED_TRACE(a.code);
        if (a.searchFirst) {
            screen->infoView()->searchBtn()->click();
            // Starting a search clears _isAddOnce, and the failed add below sets it again. The
            // message must not depend on which of the two states it meets.
            EXPECT_FALSE(screen->_isAddOnce);
            capidouble::Deliver(screen->adapter()->receiver(), 5126, 0, {.param1 = 0});
            XMainLoop::RunPending();
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("No_device"));
            // The "No device" message has to run out first, so that the overlay seen after the add
            // is the add's own.
            timers.advance(3000);
        }
        // The form was filled once before the loop, so this click also relies on a failed add
        // leaving the texts in place.
        screen->infoView()->sureBtn()->click();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
        answerAdd(a.code);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << "the busy overlay must end in words";
        EXPECT_EQ(ProgressHUD::instance().text(), ChannelNames::parseError(a.code));
        EXPECT_TRUE(screen->_isAddOnce);
        timers.advance(3000);
        EXPECT_FALSE(ProgressHUD::instance().isShown());
    }
}

TEST_F(AddScreen, SearchOnATakenPortSaysWhyNothingWasFound) {
    open();
    screen->infoView()->searchBtn()->click();
    // 5126 is the answer to a LAN search. Its param1 decides the message: 0 means that nothing was
    // found, and a negative value is an error with a text of its own.
    capidouble::Deliver(screen->adapter()->receiver(), 5126, 0, {.param1 = EE_SEARCH_PORT_BUSY});
    XMainLoop::RunPending();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("EE_SEARCH_PORT_BUSY"));
    EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("No_device"));
    // A key without an entry would come out as the key itself, so the comparison with the bare key
    // shows that a real text exists.
    EXPECT_NE(ProgressHUD::instance().text(), QStringLiteral("EE_SEARCH_PORT_BUSY")) << "the text table has the key";
    // Any other failure says why too; only an answer that finds nothing says "No device".
    for (int code : {-99993, -100000}) {
        screen->infoView()->searchBtn()->click();
        capidouble::Deliver(screen->adapter()->receiver(), 5126, 0, {.param1 = code});
        XMainLoop::RunPending();
        EXPECT_EQ(ProgressHUD::instance().text(), ResultWords::of(code));
        EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("No_device"));
    }
}

TEST_F(AddScreen, NoRelayAgentAndTakenSearchPortHaveTheirTexts) {
    for (int code : {EE_NO_RELAY_AGENT, EE_SEARCH_PORT_BUSY}) {
        const QString t = ChannelNames::parseError(code);
        // A code can lack a text in two ways: it falls through to "Unknown error", or its key is
        // shown raw with the "EE_" prefix. Both are ruled out.
        EXPECT_FALSE(t.startsWith(GUI::GUI_TS("Unknown_Error"))) << code;
        EXPECT_FALSE(t.startsWith(QStringLiteral("EE_"))) << code << " has no text";
    }
    EXPECT_EQ(ChannelNames::parseError(EE_NO_RELAY_AGENT), GUI::GUI_TS("EE_NO_RELAY_AGENT"));
}

TEST_F(AddScreen, UnknownCodesReadAsUnknownErrorWithTheCode) {
    // The number stays in the message, in brackets behind the general text, so a report from a
    // user still names the code.
    EXPECT_EQ(ChannelNames::parseError(-123456),
              GUI::GUI_TS("Unknown_Error") + QStringLiteral("[-123456]"));
}

// A device that joins through quick configuration is announced by message 5106 with a 244-byte
// search record. A sound record puts the device into _arrayAP and sends it the current time; an
// unsound one must do neither.
TEST_F(AddScreen, QuickConfigDeviceGetsTheClockAndBadRecordsAreIgnored) {
    open();
    auto record = [](const char* sn, const char* mac) {
        std::string r(244, '\0');
        std::memcpy(r.data() + 141, sn, std::strlen(sn));
        std::memcpy(r.data() + 109, mac, std::strlen(mac));
        return r;
    };
    // Fixing the wall clock makes the time text that is sent predictable to the second.
    timers.setWallMs(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch());
    capidouble::Deliver(screen->adapter()->receiver(), 5106, 0, {.param1 = 244, .data = record("a1b2c3d4e5f60001", "00:11:22:33:44:55")});
    XMainLoop::RunPending();
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    capidouble::Call c = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(1), "a1b2c3d4e5f60001");
    EXPECT_EQ(c.arg(2), "OPTimeSettingNoRTC");
    // The text has 19 characters and its terminator is sent too, hence the 20 in the next
    // argument. The string is built with an explicit length because the NUL would otherwise be
    // lost from the comparison.
    EXPECT_EQ(c.arg(3), std::string("2026-03-04 05:06:07\0", 20));
    EXPECT_EQ(c.arg(4), "20");
    EXPECT_EQ(c.arg(5), "-1");
    EXPECT_EQ(c.arg(6), "15000");
    EXPECT_EQ(c.seq, 0);
    ASSERT_EQ(screen->_arrayAP.size(), 1);
    EXPECT_EQ(screen->_arrayAP[0].deviceSerialNo, QStringLiteral("a1b2c3d4e5f60001"));

    // One thing is wrong in each of these: a serial in capitals, a text that is no MAC, and a
    // serial of 12 digits in place of 16.
    for (auto bad : {record("A1B2C3D4E5F60001", "00:11:22:33:44:55"), record("a1b2c3d4e5f60001", "xx"),
                     record("a1b2c3d4e5f6", "00:11:22:33:44:55")}) {
        capidouble::Deliver(screen->adapter()->receiver(), 5106, 0, {.param1 = 244, .data = bad});
        XMainLoop::RunPending();
    }
    // Both counts still stand at 1 from the sound record, so the three bad ones caused neither a
    // call nor a row.
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    EXPECT_EQ(screen->_arrayAP.size(), 1);
    // A negative param1 reports that the configuration failed. There is no record to read, and the
    // user gets a message.
    capidouble::Deliver(screen->adapter()->receiver(), 5106, 0, {.param1 = -99991});
    XMainLoop::RunPending();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Configure_Failed"));
}

TEST_F(AddScreen, CodeReaderFillsTheAddressOrStaysOpenOnABadCode) {
    open();
    screen->infoView()->qrCodeBtn()->click();
    // A guarded pointer, because the last check of the test is that the reader has been deleted.
    QPointer<QrReaderViewController> reader = screen->reader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(nav->top(), reader.data());
    EXPECT_EQ(reader->supportedOrientationsMask, 30);
    EXPECT_FALSE(reader->scanner().i25Enabled);
    EXPECT_FALSE(screen->_ifOpenReader);

    // The hyphen makes the code unacceptable. The reader stays on top so that the user can try
    // again, and nothing reaches the address field.
    reader->didReadSymbols({QStringLiteral("AB-12")});
    EXPECT_EQ(Alerts("invalidSerialAlert").size(), 1);
    EXPECT_EQ(Alerts("invalidSerialAlert").value(0)->windowTitle(), GUI::GUI_TS("Error_Warning"));
    EXPECT_EQ(Alerts("invalidSerialAlert").value(0)->informativeText(), GUI::GUI_TS("Invalid_SerialNum"));
    EXPECT_EQ(nav->top(), reader.data());
    EXPECT_TRUE(screen->infoView()->devIPTF()->text().isEmpty());
    CloseAlerts();

    // The first symbol is taken and the rest are ignored. An accepted code goes into the address
    // field, and the reader closes to show the form again.
    reader->didReadSymbols({QStringLiteral("A1b2"), QStringLiteral("ignored")});
    EXPECT_EQ(screen->infoView()->devIPTF()->text(), QStringLiteral("A1b2"));
    EXPECT_EQ(nav->top(), screen.data());
    deleteLater();
    EXPECT_TRUE(reader.isNull());
}

TEST_F(AddScreen, CodeReaderReadsAPictureFile) {
    open();
    screen->infoView()->qrCodeBtn()->click();
    QrReaderViewController* reader = screen->reader();
    ASSERT_TRUE(reader);
    QRcode* code = QRcode_encodeString8bit("a1b2c3d4e5f60001", 0, QR_ECLEVEL_M);
    ASSERT_TRUE(code);
    // With 25 modules and a quiet zone of 4 on both sides, the picture is (25 + 8) * 5 = 165
    // pixels wide.
    const int scale = 5, side = (code->width + 8) * scale;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) img.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, 0);
    QRcode_free(code);
    const QString file = dir.path() + QStringLiteral("/code.png");
    ASSERT_TRUE(img.save(file));
    // The spy is connected before reading starts, so the signal cannot slip by unseen. The result
    // arrives later through the event loop, which wait() runs in real time for up to 5 seconds,
    // apart from the virtual timers.
    QSignalSpy done(reader, &QrReaderViewController::readFinished);
    reader->readPictureFile(file);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(screen->infoView()->devIPTF()->text(), QStringLiteral("a1b2c3d4e5f60001"));
}

// The picture picker opens on the user's pictures folder (the home folder when there is none),
// never on the program's working folder, and lists the names only.
TEST_F(AddScreen, PicturePickerOpensOnThePicturesFolder) {
    open();
    screen->infoView()->qrCodeBtn()->click();
    QrReaderViewController* reader = screen->reader();
    ASSERT_TRUE(reader);
    // HOME is a setting of the whole process, so the real value is kept and put back below.
    const QByteArray realHome = qgetenv("HOME");
    const QString user = dir.path() + QStringLiteral("/user");
    ASSERT_TRUE(QDir().mkpath(user));
    qputenv("HOME", QFile::encodeName(user));
    // The new home has no Pictures folder yet, so the home itself is the answer. Once the folder
    // has been made, the same call returns it, which shows that the choice is made anew on each
    // call.
    EXPECT_EQ(QrReaderViewController::pictureFolder(), user);
    ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/Pictures")));
    EXPECT_EQ(QrReaderViewController::pictureFolder(), user + QStringLiteral("/Pictures"));
    QFileDialog* dlg = reader->openPicturePicker();
    // Put back before the next ASSERT, which would leave the test on failure with HOME still
    // pointing into the temporary folder.
    qputenv("HOME", realHome);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->directory().absolutePath(), user + QStringLiteral("/Pictures"));
    EXPECT_NE(dlg->directory().absolutePath(), QDir::currentPath());
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dlg->viewMode(), QFileDialog::List);
    dlg->reject();
}

TEST_F(AddScreen, CameraRefusedShowsTheAlertAndOpensNoReader) {
    for (auto s : {ICameraPermission::Denied, ICameraPermission::Restricted}) {
        // The status is set before the tap, and each round uses a new screen, so neither refusal
        // can lean on what the other left behind.
        permission.status = s;
        open();
        screen->infoView()->qrCodeBtn()->click();
        ASSERT_EQ(Alerts("cameraAlert").size(), 1);
        EXPECT_EQ(Alerts("cameraAlert").value(0)->windowTitle(), QStringLiteral("Prompt"));
        EXPECT_EQ(Alerts("cameraAlert").value(0)->text(), QStringLiteral("Camera access restricted"));
        EXPECT_FALSE(screen->reader());
        EXPECT_EQ(nav->top(), screen.data());
        CloseAlerts();
        nav->dismiss(screen);
    }
    // An undecided permission is no refusal: the reader opens and no alert appears.
    permission.status = ICameraPermission::NotDetermined;
    open();
    screen->infoView()->qrCodeBtn()->click();
    EXPECT_TRUE(screen->reader());
    EXPECT_TRUE(Alerts("cameraAlert").isEmpty());
}

TEST_F(AddScreen, OkOnTheWifiTabStartsNoAdd) {
    open();
    fill("cam", "192.168.1.10", "admin", "", "");
    screen->btnTwo()->click();
    EXPECT_FALSE(screen->_fSelected);
    EXPECT_FALSE(screen->fastCfgView()->isHidden());
    EXPECT_EQ(Images::shownName(screen->btnTwo()), QStringLiteral("btn_ip_serial_selected.png"));
    // Called directly, since the form with its OK button lies behind the Wi-Fi tab. The form is
    // filled with good values, so the selected tab is the one thing that holds back the add.
    screen->sureAddDevice();
    EXPECT_EQ(capidouble::Count("TESK_SysAdd_Device"), 0);
    screen->btnOneClicked();
    EXPECT_TRUE(screen->_fSelected);
    EXPECT_TRUE(screen->fastCfgView()->isHidden());
    EXPECT_EQ(Images::shownName(screen->btnOne()), QStringLiteral("btn_ip_serial_selected.png"));
}

TEST_F(AddScreen, RefreshNoticeRunsOnceAfterLeavingAndComingBackThreeTimes) {
    open();
    QSignalSpy spy(screen.data(), &LocalAddDeviceViewController::refreshed);
    // Presenting another screen and dismissing it makes the add screen leave and come back. If it
    // registered for the notice on each return without removing the earlier registration, one post
    // would emit refreshed several times.
    for (int i = 0; i < 3; ++i) {
        auto* other = new QWidget();
        nav->present(other);
        nav->dismiss(other);
    }
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::ConfigViewShouldRefresh));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(AddScreen, BackAndCancelStopQuickConfig) {
    open();
    screen->navBar()->btnLeft()->click();
    EXPECT_EQ(capidouble::Last("TESK_DevStopAPConfig").arg(0), "3");
    EXPECT_FALSE(nav->contains(screen));
    // Clears the recorded calls, so the count of 1 below belongs to the Cancel button and not to
    // the Back button tried before.
    capidouble::Reset();
    open();
    screen->infoView()->cancelBtn()->click();
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 1);
    EXPECT_FALSE(nav->contains(screen));
}

TEST_F(AddScreen, LooksAsOnTheReference) {
    open();
    screen->infoView()->deviceNameTF()->setText(QStringLiteral("Front door"));
    screen->infoView()->devIPTF()->setText(QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/local_add_device.png")));
    screen->infoView()->DDNSBtn()->click();
    // The address is typed again after the switch to address mode, so the second picture does not
    // depend on what the switch leaves in the field.
    screen->infoView()->devIPTF()->setText(QStringLiteral("192.168.1.10"));
    screen->infoView()->portTF()->setText(QStringLiteral("34567"));
    EXPECT_TRUE(
        screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/local_add_device_address.png")));
}

// Runs the whole path with the real list: its add button opens the screen through the installed
// factory, the answer to the add is posted, and the list takes the device in before the add screen
// closes.
TEST_F(AddScreen, TheListsAddButtonOpensTheScreenAndTheAddedDeviceJoinsTheList) {
    LocalAddDeviceViewController::install();
    auto* list = new DeviceListViewController();
    nav->setRoot(list);
    list->navigationBar()->btnRight()->click();
    auto* add = qobject_cast<LocalAddDeviceViewController*>(nav->top());
    ASSERT_TRUE(add);
    // One title bar: the add screen's is the list's, blue from the window's top edge.
    EXPECT_EQ(add->navBar()->geometry(), list->navigationBar()->geometry());
    EXPECT_EQ(add->navBar()->titleLabel()->geometry(), list->navigationBar()->titleLabel()->geometry());
    EXPECT_EQ(add->navBar()->titleLabel()->font().pixelSize(), list->navigationBar()->titleLabel()->font().pixelSize());
    EXPECT_EQ(add->navBar()->btnLeft()->geometry(), list->navigationBar()->btnLeft()->geometry());
    // The list opened this screen, not open(), so the pointer used by fill() and answerAdd() is
    // set by hand.
    screen = add;
    fill("Porch", "192.168.1.10", "admin", "", "");
    add->infoView()->sureBtn()->click();
    // The record that was sent is used as the stored one in the answer, so the new row has to show
    // the name typed into the form.
    SDBDeviceInfo stored = FromHex(capidouble::Last("TESK_SysAdd_Device").arg(4));
    answerAdd(0, RecordBytes(stored));
    // No time has passed since the answer, so the row comes from the post itself and not from the
    // closing of the screen 1500 ms later.
    ASSERT_EQ(list->deviceListArr.size(), 1);
    EXPECT_EQ(list->deviceListArr[0]->title, QStringLiteral("Porch"));
    EXPECT_EQ(capidouble::Last("TESK_SysGetDevState").arg(1), "192.168.1.10:34567");
    timers.advance(1500);
    EXPECT_EQ(nav->top(), list);
    // The factory is held outside the fixture, so it is taken out again to keep it from reaching
    // later tests.
    DeviceListViewController::addDeviceScreenFactory() = nullptr;
}

// The form alone.
class InfoForm : public ShellFixture, public DeviceInfoViewDelegate {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    }
    // Each delegate method leaves one word in calls, so a test can check which taps arrived and in
    // what order.
    void getSerialBySkilQRCode() override { calls << "qr"; }
    void sureAddDevice() override { calls << "ok"; }
    void cancelAddDevice() override { calls << "cancel"; }
    void searchDevice() override { calls << "search"; }
    QStringList calls;
};

// A second tap on the mode button goes back to serial mode. Name, address and port are emptied on
// the way because they belong to the device being entered, while user and password stay.
TEST_F(InfoForm, TwoDdnsTapsReturnToSerialModeKeepingUserAndPassword) {
    DeviceInfoView v;
    v.resize(Points::pt(375), Points::pt(573));
    EXPECT_FALSE(v.isAddressMode());
    EXPECT_TRUE(v.portTF()->isHidden());
    EXPECT_EQ(v.devIPTF()->property("tag").toInt(), 150);
    EXPECT_EQ(v.assignNameTF()->text(), QStringLiteral("admin"));
    v.deviceNameTF()->setText(QStringLiteral("n"));
    v.devIPTF()->setText(QStringLiteral("a"));
    v.passwordTF()->setText(QStringLiteral("p"));
    v.assignNameTF()->setText(QStringLiteral("u"));
    v.DDNSBtn()->click();
    EXPECT_TRUE(v.isAddressMode());
    EXPECT_FALSE(v.portTF()->isHidden());
    EXPECT_TRUE(v.qrCodeBtn()->isHidden());
    EXPECT_EQ(Images::shownName(v.stateVI()), QStringLiteral("btn_selected.png"));
    EXPECT_EQ(v.devIPTF()->placeholderText(), GUI::GUI_TS("Enter_IP_Domain"));
    // The mode button moves down to make room for the port field, and the last check of the test
    // finds it one field height and one gap below the address again.
    EXPECT_GT(v.DDNSBtn()->y(), v.portTF()->y());
    v.portTF()->setText(QStringLiteral("81"));
    // The name is typed in again, and the port is filled too, so the empty fields after the second
    // tap are known to come from that tap.
    v.deviceNameTF()->setText(QStringLiteral("n"));
    v.DDNSBtn()->click();
    EXPECT_FALSE(v.isAddressMode());
    EXPECT_TRUE(v.deviceNameTF()->text().isEmpty());
    EXPECT_TRUE(v.devIPTF()->text().isEmpty());
    EXPECT_TRUE(v.portTF()->text().isEmpty());
    EXPECT_EQ(v.assignNameTF()->text(), QStringLiteral("u"));
    EXPECT_EQ(v.passwordTF()->text(), QStringLiteral("p"));
    EXPECT_FALSE(v.qrCodeBtn()->isHidden());
    EXPECT_EQ(Images::shownName(v.stateVI()), QStringLiteral("btn_unselected.png"));
    EXPECT_EQ(v.devIPTF()->placeholderText(), GUI::GUI_TS("SerialNumber2"));
    EXPECT_EQ(v.DDNSBtn()->y(), v.devIPTF()->y() + Points::pt(DeviceInfoView::kFieldHeight + DeviceInfoView::kGap));
}

TEST_F(InfoForm, SetIsDevIdChoosesTheModeAndEmptiesTheFields) {
    DeviceInfoView v;
    v.DDNSBtn()->click();  // address mode
    v.devIPTF()->setText(QStringLiteral("x"));
    // Choosing a mode empties the address even if nobody tapped the button, so a text meant for
    // one mode does not stay behind in the other.
    v.setIsDevID(true);
    EXPECT_FALSE(v.isAddressMode());
    EXPECT_TRUE(v.isDevID());
    EXPECT_TRUE(v.devIPTF()->text().isEmpty());
    v.setIsDevID(false);
    EXPECT_TRUE(v.isAddressMode());
    // The setter names a mode and does not toggle, so setting the same one twice must leave
    // address mode on.
    v.setIsDevID(false);
    EXPECT_TRUE(v.isAddressMode());
}

TEST_F(InfoForm, PasswordIsHiddenWithAShowToggle) {
    DeviceInfoView v;
    EXPECT_EQ(v.passwordTF()->echoMode(), QLineEdit::Password);
    v.passwordToggle()->click();
    EXPECT_EQ(v.passwordTF()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Images::shownName(v.passwordToggle()), QStringLiteral("pwd_shown.png"));
    v.passwordToggle()->click();
    EXPECT_EQ(v.passwordTF()->echoMode(), QLineEdit::Password);
}

TEST_F(InfoForm, TapsReachTheDelegateOnlyWhenOneIsSet) {
    DeviceInfoView v;
    // With no delegate set, the four taps must pass without a crash and leave no trace. The same
    // taps are then repeated with a delegate, so the silence cannot come from dead buttons.
    v.qrCodeBtn()->click();
    v.sureBtn()->click();
    v.cancelBtn()->click();
    v.searchBtn()->click();
    EXPECT_TRUE(calls.isEmpty());
    v.setDelegate(this);
    v.qrCodeBtn()->click();
    v.sureBtn()->click();
    v.cancelBtn()->click();
    v.searchBtn()->click();
    EXPECT_EQ(calls, (QStringList{"qr", "ok", "cancel", "search"}));
}

TEST_F(InfoForm, TappingOutsideTheFieldsDropsTheFocus) {
    DeviceInfoView v;
    v.resize(Points::pt(375), Points::pt(573));
    v.show();
    // A widget can hold the focus when it is shown and its window is active. The offscreen
    // platform has no window manager to activate it, so the test does this itself.
    QApplication::setActiveWindow(&v);
    v.devIPTF()->setFocus();
    ASSERT_TRUE(v.devIPTF()->hasFocus());
    // Two pixels in from the lower left corner, the click lands on the form's own background and
    // not in a field.
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(2, v.height() - 2));
    EXPECT_FALSE(v.devIPTF()->hasFocus());
}

} // namespace
