// The device information screen on the recording double (virtual time): facts, link and NAT
// rows, run time, the firmware check and upgrade with its progress, the clock, and the QR
// symbol (decoded with libzbar).
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QTest>
#include <array>
#include <cstring>
#include "shell/ToastView.h"
#include <zbar.h>
#include "ScreenFixture.h"
#include "about/AboutSettingViewController.h"
#include "about/CircleProgressView.h"
#include "about/QRCodeGenerator.h"
#include "entry/ConfigScreens.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/TableView.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"

namespace {

using namespace zbar;

// The same text as SerialNo in SysInfo, which lets the QR test compare the decoded symbol with it.
const char* kDev = "ABCDEF0123456789";

// runTime is pasted in as raw JSON, so the default carries its own quotes and a bare number could
// be passed as well. 0x1D66 is 7526, or 5 * 1440 + 5 * 60 + 26 minutes.
std::string SysInfo(const std::string& runTime = "\"0x00001D66\"") {
    return "{\"Name\":\"SystemInfo\",\"SystemInfo\":{\"SerialNo\":\"ABCDEF0123456789\",\"SoftWareVersion\":\"V1.0.0\","
           "\"HardWare\":\"SIM-HW\",\"BuildTime\":\"2020-01-01 00:00:00\",\"DeviceRunTime\":" +
           runTime + "}}";
}
std::string Nat(const std::string& s) {
    return "{\"Name\":\"Status.NatInfo\",\"Status.NatInfo\":{\"NatStatus\":\"" + s + "\"}}";
}

// The texts zbar finds in a picture laid on white.
std::vector<std::string> Decode(const QImage& symbol) {
    // The symbol's light modules and border are transparent, so it needs a white ground before it
    // turns grey; the scanner has no alpha to go by.
    QImage white(symbol.size(), QImage::Format_ARGB32);
    white.fill(Qt::white);
    {
        // The inner scope ends the painter before the picture is read.
        QPainter p(&white);
        p.drawImage(0, 0, symbol);
    }
    const QImage grey = white.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> y((size_t)grey.width() * grey.height());
    for (int r = 0; r < grey.height(); ++r) std::memcpy(&y[(size_t)r * grey.width()], grey.constScanLine(r), grey.width());
    zbar_image_scanner_t* sc = zbar_image_scanner_create();
    // ZBAR_NONE applies the setting to every kind of symbol, so a stray bar code found in the
    // picture would show up in the result too.
    zbar_image_scanner_set_config(sc, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, grey.width(), grey.height());
    // No clean-up handler is given: y keeps the pixels and has to outlive img.
    zbar_image_set_data(img, y.data(), y.size(), nullptr);
    zbar_scan_image(sc, img);
    std::vector<std::string> out;
    // Each text is copied into a string here, since the symbols go away with the image.
    for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s)) out.push_back(zbar_symbol_get_data(s));
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(sc);
    return out;
}

// Opens the screen on scripted answers and then plays the device by delivering messages to the
// screen's own receiver. Tests that loop over cases reset the double and dismiss the screen
// themselves, because the fixture does so once per test.
class AboutTest : public ConfigScreenFixture {
protected:
    // The answers are scripted before the screen opens, as it sends its first read while opening.
    // linkKind travels as param2 of the SystemInfo answer. The default status "Conneted" is the
    // spelling that the screen shows as connected, so it must stay as it is. With answer false the
    // caller scripts what it needs.
    AboutSettingViewController* open(bool answer = true, int linkKind = 2, const std::string& nat = "Conneted") {
        if (answer) {
            capidouble::Script(5128, {.param1 = 1, .param2 = linkKind, .str = "SystemInfo", .data = SysInfo()});
            capidouble::Script(5128, {.param1 = 1, .str = "Status.NatInfo", .data = Nat(nat)});
        }
        auto* vc = ConfigScreens::openAboutSettings(nav.currentWidget(), kDev, 0);
        pump();
        // The NAT read goes out after a good SystemInfo answer, so a second round lets its own
        // answer arrive.
        pump();
        return vc;
    }
    // Skips the scripts and hands the message straight to this screen, so a test sets the order of
    // notices itself. The pump lets the screen act on it before the next check.
    static void deliver(AboutSettingViewController* vc, int id, int p1, int p2 = 0, const char* str = "") {
        capidouble::Deliver(vc->configAdapter()->receiver(), id, 0, {.param1 = p1, .param2 = p2, .str = str});
        pump();
    }
    // Reads the text from the table's cell, which detailArray alone would not prove. A missing
    // cell or label gives an empty string.
    static QString value(AboutSettingViewController* vc, int row) {
        TableViewCell* c = vc->tableView()->cellForRow(row);
        auto* l = c ? c->findChild<QLabel*>("detailLabel") : nullptr;
        return l ? l->text() : QString();
    }
};

TEST_F(AboutTest, FactsLinkAndNat) {
    auto* vc = open();
    auto reads = capidouble::CallsNamed("TESK_DevGetConfigJson");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].arg(2), "SystemInfo");
    // Recorded arguments are texts, so numbers are compared as strings.
    EXPECT_EQ(reads[0].arg(4), "-1");
    EXPECT_EQ(reads[0].arg(5), "15000");
    EXPECT_EQ(reads[1].arg(2), "Status.NatInfo");
    EXPECT_EQ(capidouble::Count("TESK_DevCheckUpgrade"), 1);
    const QStringList& d = vc->detailArray();
    ASSERT_EQ(d.size(), 8);
    EXPECT_EQ(d[0], "ABCDEF0123456789");
    EXPECT_EQ(d[1], "V1.0.0");
    EXPECT_EQ(d[2], "SIM-HW");
    EXPECT_EQ(d[3], "2020-01-01 00:00:00");
    EXPECT_EQ(d[4], GUI::GetSystemTimeString());
    // 0x1D66 minutes: 5 days 5 h 26 min.
    EXPECT_EQ(d[5], "5" + GUI::GUI_TS("days") + " 05" + GUI::GUI_TS("h") + "26" + GUI::GUI_TS("m"));
    EXPECT_EQ(d[6], GUI::GUI_TS("IP_Mode"));
    EXPECT_EQ(d[7], GUI::GUI_TS("SDK_NAT_STATUS_CONNECTED"));
    EXPECT_EQ(value(vc, 0), "ABCDEF0123456789");
    EXPECT_EQ(value(vc, 7), GUI::GUI_TS("SDK_NAT_STATUS_CONNECTED"));
    // The link kind that open() passed as param2.
    EXPECT_EQ(vc->ifP2PFailed(), 2);
    // One title more than there are details, so the two lists do not have the same length.
    EXPECT_EQ(vc->titleArray().size(), 9);

    // Each case pairs a link kind with a NAT status. Kind 3 has no mode text, yet its empty entry
    // still takes index 6, which keeps the NAT text at index 7. "DisEnable" and "Close" share one
    // text.
    struct Case {
        int kind;
        const char* nat;
        QString mode;
        QString natText;
    } cases[] = {
        {0, "DisEnable", GUI::GUI_TS("P2P_Mode"), GUI::GUI_TS("SDK_NAT_STATUS_DISENABLE")},
        {1, "Close", GUI::GUI_TS("Transmit_Mode"), GUI::GUI_TS("SDK_NAT_STATUS_DISENABLE")},
        {5, "Detect", GUI::GUI_TS("RPS_Mode"), GUI::GUI_TS("SDK_NAT_STATUS_PROBING")},
        {3, "Connecting", QString(), GUI::GUI_TS("SDK_NAT_STATUS_CONNECTING")},
    };
    for (const Case& c : cases) {
        // Drops the calls and answers of the round before, which would otherwise mix with this
        // one.
        capidouble::Reset();
        auto* v = open(true, c.kind, c.nat);
        ASSERT_EQ(v->detailArray().size(), 8) << c.kind;
        EXPECT_EQ(v->detailArray()[6], c.mode) << c.kind;
        EXPECT_EQ(v->detailArray()[7], c.natText) << c.kind;
        nav.dismiss(v);
    }
    // An unknown NAT status adds nothing; a failed read says so.
    capidouble::Reset();
    auto* v = open(true, 0, "Whatever");
    // Seven, not eight: the mode stays and the NAT entry is left out.
    EXPECT_EQ(v->detailArray().size(), 7);
    nav.dismiss(v);
    capidouble::Reset();
    capidouble::Script(5128, {.param1 = -10005, .str = "SystemInfo"});
    v = open(false);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Get_cfg_failed"));
    EXPECT_TRUE(v->detailArray().isEmpty());
    // A single read: after the failed SystemInfo the NAT status is not asked for.
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 1);
}

// The edges of the format: 1439 is 23 * 60 + 59 and still has no day part, and 1440 is the first
// value with one. Hours get two digits behind a day part and stay bare without it, while minutes
// have two digits in each case.
TEST_F(AboutTest, RunTimeText) {
    EXPECT_EQ(AboutSettingViewController::getRunTime(1439), "23" + GUI::GUI_TS("h") + "59" + GUI::GUI_TS("m"));
    EXPECT_EQ(AboutSettingViewController::getRunTime(1440), "1" + GUI::GUI_TS("days") + " 00" + GUI::GUI_TS("h") + "00" + GUI::GUI_TS("m"));
    EXPECT_EQ(AboutSettingViewController::getRunTime(0), "0" + GUI::GUI_TS("h") + "00" + GUI::GUI_TS("m"));
}

// Each check answer with the state and upgrade mode it leaves. Answers 1, 2, 3 and 7 all reach
// state 4, but just 1 and 2 set a mode, 2 and 1 in that order. Answer 0 means up to date, and a
// negative one is an error that must not read as the latest version.
TEST_F(AboutTest, CheckAnswers) {
    struct Case {
        int answer;
        int cState;
        int upMode;
        bool upToDate;
    } cases[] = {{1, 4, 2, false}, {2, 4, 1, false}, {3, 4, 0, false}, {7, 4, 0, false}, {0, 3, 0, true}, {-10005, 0, 0, false}};
    for (const Case& c : cases) {
        capidouble::Reset();
        auto* vc = open();
        deliver(vc, 5125, c.answer);
        EXPECT_EQ(vc->cState(), c.cState) << c.answer;
        EXPECT_EQ(vc->upMode(), c.upMode) << c.answer;
        // checkupState is static and so not tied to one screen. The failing case runs after the
        // up-to-date one and still expects false, so a true left over from before would be caught.
        EXPECT_EQ(AboutSettingViewController::checkupState(), c.upToDate) << c.answer;
        if (c.answer < 0) {
            EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
            EXPECT_NE(vc->updateLab()->text(), GUI::GUI_TS("Latest_Version"));
        }
        // Only newer firmware lets the row ask.
        vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
        EXPECT_EQ(vc->confirmAlert() != nullptr, c.cState == 4) << c.answer;
        // Declined, so the question is closed before the screen goes; the next line proves that
        // asking alone starts nothing.
        if (vc->confirmAlert()) vc->confirmAlert()->reject();
        EXPECT_EQ(capidouble::Count("TESK_DevStartUpgrade"), 0);
        nav.dismiss(vc);
        // The HUD is one shared instance, and its text would carry over into the next case.
        ProgressHUD::instance().dismiss();
    }
}

// The mode handed to the upgrade is the one the check answers chose: a firmware already
// downloaded here (3) or of no known source keeps what an earlier answer set, 0 at first.
TEST_F(AboutTest, UpgradeStartsInTheModeTheChecksChose) {
    struct Case {
        std::vector<int> answers;
        const char* mode;
    } cases[] = {{{1}, "2"}, {{2}, "1"}, {{3}, "0"}, {{7}, "0"}, {{2, 3}, "1"}, {{1, 7}, "2"}, {{2, 1}, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answers " << testing::PrintToString(c.answers));
        capidouble::Reset();
        auto* vc = open();
        // Delivered in order, and the last answer that sets a mode wins: 2 then 1 ends in "2",
        // whereas 2 then 3 stays at "1".
        for (int a : c.answers) deliver(vc, 5125, a);
        vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
        ASSERT_TRUE(vc->confirmAlert());
        vc->confirmAlert()->accept();
        pump();
        // Asserted before Last() is used, which needs a recorded call to look at.
        ASSERT_EQ(capidouble::Count("TESK_DevStartUpgrade"), 1);
        EXPECT_EQ(capidouble::Last("TESK_DevStartUpgrade").arg(2), c.mode);
        nav.dismiss(vc);
        ProgressHUD::instance().dismiss();
    }
}

// An upgrade started elsewhere: its notices reach this screen, its first stage marks it running,
// so the firmware row cannot start a second one.
TEST_F(AboutTest, UpgradeStartedElsewhereShowsItsProgress) {
    auto* vc = open();
    // Newer firmware is on offer here, so the row refuses later because of the running upgrade and
    // not for want of a check answer.
    deliver(vc, 5125, 2);
    ASSERT_EQ(vc->upState(), 0);
    // param1 is the stage and param2 the percentage, so 30 puts the bar at 0.3.
    deliver(vc, 5120, 1, 30);
    EXPECT_EQ(vc->upState(), 1);
    EXPECT_DOUBLE_EQ(vc->progressView()->progress(), 0.3);
    vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
    EXPECT_FALSE(vc->confirmAlert());
    deliver(vc, 5120, 3, 80);
    EXPECT_DOUBLE_EQ(vc->progressView()->progress(), 0.8);
    EXPECT_EQ(vc->updateLab()->text(), GUI::GUI_TS("upgrading"));
    // Stage 10 together with 100 ends the upgrade, even though this screen never started it.
    deliver(vc, 5120, 10, 100);
    EXPECT_EQ(vc->upState(), 4);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Equipment upgrade is complete, is restarted"));
    // The screen followed the whole run without sending a start of its own.
    EXPECT_EQ(capidouble::Count("TESK_DevStartUpgrade"), 0);
}

TEST_F(AboutTest, UpgradeRunsOnceAfterConfirmation) {
    auto* vc = open();
    // Before the check answers a tap does nothing.
    vc->tableView()->tapRow(AboutSettingViewController::kFirmwareRow);
    EXPECT_FALSE(vc->confirmAlert());
    deliver(vc, 5125, 1);
    vc->tableView()->tapRow(AboutSettingViewController::kFirmwareRow);
    ASSERT_TRUE(vc->confirmAlert());
    vc->tableView()->tapRow(AboutSettingViewController::kFirmwareRow); // one question at a time
    // A real click on the button, so the alert's own wiring is tested along with the handler.
    QTest::mouseClick(vc->confirmAlert()->button(QMessageBox::Ok), Qt::LeftButton);
    pump();
    ASSERT_EQ(capidouble::Count("TESK_DevStartUpgrade"), 1);
    auto call = capidouble::Last("TESK_DevStartUpgrade");
    EXPECT_EQ(call.arg(1), kDev);
    // Check answer 1 selected mode 2.
    EXPECT_EQ(call.arg(2), "2");
    // Running from the moment the start is sent, before the device has replied; the tap below
    // therefore finds the row closed already.
    EXPECT_EQ(vc->upState(), 1);
    EXPECT_EQ(vc->updateLab()->text(), GUI::GUI_TS("Resource_Download"));
    vc->tableView()->tapRow(AboutSettingViewController::kFirmwareRow);
    EXPECT_FALSE(vc->confirmAlert());

    deliver(vc, 5119, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("To_upgrade_equipment"));
    // The three stages share one bar, and each percentage is shown as it comes: 40 gives 0.4.
    for (auto [stage, p] : {std::pair{1, 40}, {2, 70}, {3, 90}}) {
        deliver(vc, 5120, stage, p);
        EXPECT_DOUBLE_EQ(vc->progressView()->progress(), p / 100.0) << stage;
    }
    EXPECT_EQ(vc->updateLab()->text(), GUI::GUI_TS("upgrading"));
    // Stage 10 alone is not the end; it takes 100 as well.
    deliver(vc, 5120, 10, 50); // not finished yet
    EXPECT_EQ(vc->upState(), 1);
    deliver(vc, 5120, 10, 100);
    EXPECT_EQ(vc->upState(), 4);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Equipment upgrade is complete, is restarted"));
    EXPECT_EQ(vc->updateLab()->text(), GUI::GUI_TS("Is the latest version"));
    EXPECT_FALSE(vc->progressView()->isVisible());
    // After a finished upgrade this notice reads as a successful restart. UpgradeFailures delivers
    // the same one in mid-download, where it has to be an error.
    deliver(vc, 5103, 0);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Equipment to restart success"));
    // The earlier check answer no longer opens the question once the upgrade is done.
    vc->tableView()->tapRow(AboutSettingViewController::kFirmwareRow);
    EXPECT_FALSE(vc->confirmAlert());
}

// Three ways for an upgrade to break off: the start is refused, stage 10 brings a negative code in
// place of a percentage, or the 5103 notice comes while stage 1 is still running. Each has to show
// an error and set the state back to 0.
TEST_F(AboutTest, UpgradeFailures) {
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> answers; // id, param1, param2
        QString shown;
        bool error;
    } cases[] = {
        {"refused start", {{5119, -11406, 0}}, GUI::GetErrorStr(-11406), true},
        {"failed download", {{5119, 0, 0}, {5120, 1, 30}, {5120, 10, -11406}}, GUI::GetErrorStr(-11406), true},
        {"link lost early", {{5119, 0, 0}, {5120, 1, 30}, {5103, 0, 0}}, GUI::GUI_TS("Upgrade_Link_Lost"), true},
    };
    for (const Case& c : cases) {
        capidouble::Reset();
        auto* vc = open();
        deliver(vc, 5125, 2);
        vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
        vc->confirmAlert()->accept();
        pump();
        ASSERT_EQ(capidouble::Count("TESK_DevStartUpgrade"), 1) << c.what;
        // Check answer 2 selected mode 1.
        EXPECT_EQ(capidouble::Last("TESK_DevStartUpgrade").arg(2), "1") << c.what;
        for (auto& a : c.answers) deliver(vc, a[0], a[1], a[2]);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << c.what;
        EXPECT_EQ(ProgressHUD::instance().text(), c.shown) << c.what;
        // Idle again: the user may retry.
        EXPECT_EQ(vc->upState(), 0) << c.what;
        // No new check answer is delivered: the one from before the failure still lets the row
        // ask.
        vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
        EXPECT_TRUE(vc->confirmAlert()) << c.what;
        vc->confirmAlert()->reject();
        nav.dismiss(vc);
        ProgressHUD::instance().dismiss();
    }
}

TEST_F(AboutTest, ClockSettingAndTimer) {
    // Fixed before the screen opens, so that its clock starts from a known time. The value is
    // 2023-11-14 22:13:20 in UTC; the text shown depends on the time zone.
    timers.setWallMs(1700000000000);
    auto* vc = open();
    ASSERT_TRUE(vc->updateLabel());
    const QString before = vc->updateLabel()->text();
    // One virtual second, enough for the label to change without any real waiting.
    timers.advance(1000);
    EXPECT_NE(vc->updateLabel()->text(), before);
    EXPECT_TRUE(vc->updateLabel()->text().startsWith(GUI::GetSystemTimeString()));
    QTest::mouseClick(vc->syncButton(), Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    auto call = capidouble::Last("TESK_DevSetConfigJson");
    EXPECT_EQ(call.arg(2), "OPTimeSettingNoRTC");
    const std::string text = call.arg(3);
    // Nineteen characters of date and time plus the terminating NUL, which the length argument
    // below counts as well.
    ASSERT_EQ(text.size(), 20u);
    EXPECT_EQ(text.substr(0, 19), GUI::GetSystemTimeString().toStdString());
    EXPECT_EQ(call.arg(4), "20");
    EXPECT_EQ(call.arg(5), "-1");
    EXPECT_EQ(call.arg(6), "15000");
    // Sending is not success: the toast waits for the device's answer, and a failed answer shows
    // an error and no toast.
    EXPECT_FALSE(vc->findChild<ToastView*>());
    deliver(vc, 5129, -10005, 0, "OPTimeSettingNoRTC");
    EXPECT_FALSE(vc->findChild<ToastView*>());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    deliver(vc, 5129, 1, 0, "OPTimeSettingNoRTC");
    ASSERT_TRUE(vc->findChild<ToastView*>());
    EXPECT_EQ(vc->findChild<ToastView*>()->text(), GUI::GUI_TS("synchronous_time_success"));

    // Leaving stops the clock.
    EXPECT_TRUE(vc->clockRunning());
    ProgressHUD::instance().dismiss();
    QTest::mouseClick(vc->navigationBar()->btnLeft(), Qt::LeftButton);
    EXPECT_FALSE(onStack(vc));
    // Carries out the deferred deletion now, so the five seconds that follow would expose a clock
    // timer still running for a deleted screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    timers.advance(5000);
}

// Covering the screen stops the timer and uncovering starts it again, with the screen on the stack
// all the while.
TEST_F(AboutTest, ClockTimerStopsWhenCovered) {
    auto* vc = open();
    EXPECT_TRUE(vc->clockRunning());
    auto* other = new QWidget();
    nav.present(other);
    EXPECT_FALSE(vc->clockRunning());
    nav.dismiss(other);
    EXPECT_TRUE(vc->clockRunning());
}

TEST(QRCode, SymbolGeometryAndDecoding) {
    const QString serial = QStringLiteral("a1b2c3d4e5f60001");
    const QRSymbol s = QRCodeGenerator::encode(serial);
    // 21 modules a side; with three quiet modules on either edge the picture is 27 modules wide,
    // hence 10 pixels each at size 270.
    ASSERT_EQ(s.width, 21);
    const double size = 270;
    const QImage img = QRCodeGenerator::qrImageForString(serial, size);
    ASSERT_EQ(img.size(), QSize(270, 270));
    const int m = 270 / 27; // 10 px a module
    // The quiet zone is transparent; the top-left finder's corner module is black.
    for (int x = 0; x < 3 * m; ++x) EXPECT_EQ(qAlpha(img.pixel(x, x)), 0) << x;
    // Pixel (31,31) lies just inside module (0,0), and (41,41) below lies in module (1,1).
    EXPECT_EQ(img.pixel(3 * m + 1, 3 * m + 1), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(img.pixel(3 * m + m + 1, 3 * m + m + 1)), 0); // the finder's light ring
    int dark = 0;
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j) {
            // The low bit of each byte says dark or light, and the modules are stored row by row.
            const bool on = s.data[(size_t)(i * 21 + j)] & 1;
            dark += on;
            // Samples the middle of the module, away from its edges: module (0,0) is read at
            // (35,35). The column j gives x and the row i gives y.
            const QRgb px = img.pixel(m * (j + 3) + m / 2, m * (i + 3) + m / 2);
            ASSERT_EQ(qAlpha(px), on ? 255 : 0) << i << "," << j;
        }
    // Guards the loop above, which a symbol without dark modules would pass if its picture were
    // empty too.
    EXPECT_GT(dark, 100);
    EXPECT_EQ(Decode(img), (std::vector<std::string>{serial.toStdString()}));
    // Case is kept; a size that is not a multiple of 27 still decodes.
    EXPECT_EQ(Decode(QRCodeGenerator::qrImageForString("AbCdEf0123456789", 375)), (std::vector<std::string>{"AbCdEf0123456789"}));
    // No text gives a null picture and a symbol of width 0, so callers can test for either.
    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QString(), 270).isNull());
    EXPECT_EQ(QRCodeGenerator::encode(QString()).width, 0);
    // Styled: circles keep decoding; the finder squares stay square with position type 1.
    EXPECT_EQ(Decode(QRCodeGenerator::qrImageForString(serial, 270, 1, 1, QColor(10, 20, 30))),
              (std::vector<std::string>{serial.toStdString()}));
    EXPECT_EQ(QRCodeGenerator::qrImageForString(serial, 270, 1, 1, QColor(10, 20, 30)).pixel(3 * m + 1, 3 * m + 1),
              qRgba(10, 20, 30, 255));
}

TEST_F(AboutTest, QrSymbolOfTheSerialAndEnlargement) {
    auto* vc = open();
    ASSERT_FALSE(vc->myImg().isNull());
    EXPECT_EQ(vc->myImg().width(), 375);
    // Decoding the picture proves that it carries the serial, which a look at its size could not.
    EXPECT_EQ(Decode(vc->myImg()), (std::vector<std::string>{kDev}));
    QTest::mouseClick(vc->qrButton(), Qt::LeftButton);
    ASSERT_TRUE(vc->bigImageView());
    // The first click shows the enlargement and a click on the enlargement hides it; the view
    // itself is kept.
    EXPECT_TRUE(vc->bigImageView()->isVisible());
    QTest::mouseClick(vc->bigImageView(), Qt::LeftButton);
    EXPECT_FALSE(vc->bigImageView()->isVisible());
}

TEST_F(AboutTest, FitsTheWindowAtEachSize) {
    timers.setWallMs(1700000000000);
    auto* vc = open();
    deliver(vc, 5125, 0);
    expectFitsAtEachSize();
    // The phone's clock on the line of its title (it sat a line higher).
    QLabel* value = vc->updateLabel();
    ASSERT_TRUE(value);
    // Climbs from the clock label to the table cell around it, as the title is looked up within
    // that row. The loop ends at null when there is no such cell, and the assert reports it.
    QWidget* row = value;
    while (row && !qobject_cast<TableViewCell*>(row)) row = row->parentWidget();
    ASSERT_TRUE(row);
    auto* title = row->findChild<QLabel*>(QStringLiteral("textLabel"));
    ASSERT_TRUE(title);
    const QStringList faults = screenchecks::SameLineFaults(title, value, &nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST_F(AboutTest, Screenshot) {
    timers.setWallMs(1700000000000);
    auto* vc = open();
    // The up-to-date answer settles the firmware row before the picture is taken.
    deliver(vc, 5125, 0);
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("About_Quorvi"));
    // The clock row changes with the time zone: a fixed clock for the picture (a blank one
    // looked like a row without its value).
    EXPECT_FALSE(vc->updateLabel()->text().trimmed().isEmpty());
    // Written last, since a tick of the screen's clock would replace it; nothing advances the
    // virtual time after this.
    vc->updateLabel()->setText(QStringLiteral("2023-11-14 22:13:20"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/about_settings.png")));
}

} // namespace
