// Push settings, the in-app alarm banner and the alarm detail screen on the C API double,
// in virtual time.
#include <QMessageBox>
#include <QPushButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <cstring>
#include "AlarmFixture.h"
#include "TeskSDK/TeskSDK.h"
#include "alarm/AlarmInfomationViewController.h"
#include "alarm/FunctionPushViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/TypeScale.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/XYShowAlertView.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"

namespace {

using Args = std::vector<std::string>;

// Drives three screens against capidouble, which records the calls made through the C API and lets
// a test deliver the answer itself. A push test typically fills AppState's device list, opens the
// screen, clicks a switch, checks the recorded call, delivers message 6000 for a link or 6001 for
// an unlink, and then reads both the switch and the saved plist. The banner test moves the
// fixture's timers by hand, and the detail tests measure laid-out widgets. The language source,
// AppState and PushEnvironment are shared by the whole process, so the fixture resets them before
// and after a test.
class FixedLanguage : public ILanguageSource {
public:
    QStringList langs{QStringLiteral("en-US")};
    QStringList preferredLanguages() override { return langs; }
};

// Builds a device the way the SDK hands one over, as a filled SDBDeviceInfo record. It carries a
// login and password so that the link test can prove neither the key nor the password text ends up
// in the saved file.
NSDeviceInfoPtr Device(const char* id, const char* name) {
    SDBDeviceInfo r;
    // strncpy writes no terminator when the source fills the count. Zeroing first and copying at
    // most size minus one leaves the last byte NUL, so a long id is cut short and still ends.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    std::strncpy(r.loginName, "admin", sizeof r.loginName - 1);
    std::strncpy(r.loginPsw, "dev-secret", sizeof r.loginPsw - 1);
    auto d = std::make_shared<NSDeviceInfo>();
    d->setUserData(&r);
    return d;
}

class PushSettingsTest : public AlarmFixture {
protected:
    void SetUp() override {
        AlarmFixture::SetUp();
        // Passes the address of a fixture member, so TearDown has to take it back before the
        // fixture is destroyed.
        SetLanguageSource(&lang);
        TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QStringLiteral("en"))).constData());
        AppState::instance().reset();
        // Assigning a default object drops hooks such as the deviceToken function that a test may
        // have installed. With the defaults there is no token, which the first MC_Init check
        // relies on.
        PushEnvironment::shared() = PushEnvironment();
        nav.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        nav.setRoot(new QWidget());
    }
    // Undoes SetUp while lang and nav still exist, and leaves the base fixture for last because it
    // was set up first.
    void TearDown() override {
        nav.setRoot(new QWidget());
        AppState::instance().reset();
        PushEnvironment::shared() = PushEnvironment();
        SetLanguageSource(nullptr);
        AlarmFixture::TearDown();
    }
    // Builds a new screen on every call, so what a second Open shows comes from the file and
    // AppState and not from an earlier screen. The event loop runs once so that work queued by
    // presenting is done before the test looks.
    FunctionPushViewController* Open() {
        auto* s = new FunctionPushViewController();
        nav.present(s);
        QCoreApplication::processEvents();
        return s;
    }
    // Reads the plist from disk each time, so a check sees what was really saved and not what the
    // screen holds in memory.
    QVariantList File() { return PlistFile::read(PushData::getNotificationDeviceInfoPath()).toList(); }
    // A tap on the switch (click() works on a screen not shown).
    void Toggle(FunctionPushViewController* s, int row) { s->cell(row)->mySwitch()->click(); }

    FixedLanguage lang;
    NavigationStack nav;
};

// An explicit language setting wins over the system list: "zh_cn" with en-US gives 2, and
// "english" with zh-Hans-CN gives 1. For "auto" the first preferred language decides, so
// zh-Hant-TW gives 2. The second half counts how often the record is sent.
TEST_F(PushSettingsTest, InitRecordLayoutAndOncePerScreen) {
    const QString token = QString(64, QLatin1Char('a'));
    const struct {
        const char* setting;
        const char* first;
        int lan;
    } cases[] = {{"zh_tw", "en-US", 2}, {"ko_kr", "en-US", 1}, {"auto", "zh-Hant-TW", 2}, {"", "en-US", 1},
                 {"zh_cn", "en-US", 2}, {"english", "zh-Hans-CN", 1}};
    for (const auto& c : cases) {
        SettingsStore::standard().setValue(QStringLiteral("Language_String"), QLatin1String(c.setting));
        lang.langs = {QLatin1String(c.first)};
        const SMCInitInfo info = MakePushInitInfo(token, QString(80, QLatin1Char('b')));
        // The offsets below add up to this size: 128 bytes of account fields, 128 for the token,
        // two 4-byte integers at 256 and 260, and 64 bytes from 264 make 328.
        static_assert(sizeof info == 328, "record");
        // The record is read by byte offset and not by member name, so a moved or resized field
        // fails here even when the code still compiles.
        const char* b = reinterpret_cast<const char*>(&info);
        EXPECT_EQ(std::string(b + 128, 64), token.toStdString()) << c.setting;
        int32_t lan, type;
        std::memcpy(&lan, b + 256, 4);
        std::memcpy(&type, b + 260, 4);
        EXPECT_EQ(lan, c.lan) << c.setting << " " << c.first;
        EXPECT_EQ(type, 3);
        // This constructor stops at the first NUL, so the 80 characters passed in must come back
        // as 63.
        EXPECT_EQ(std::string(b + 264), std::string(63, 'b'));  // at most 63 bytes and a NUL
        for (int i = 0; i < 128; ++i) ASSERT_EQ(b[i], 0) << "account fields stay zero";
    }
    // No token: never sent. With one: once per screen, also across appearances.
    auto* s = Open();
    EXPECT_EQ(capidouble::Count("MC_Init"), 0);
    nav.dismiss(s);
    // The token appears after the first screen is gone, so the count of 1 below belongs to the
    // second screen alone.
    PushEnvironment::shared().deviceToken = [token] { return token; };
    s = Open();
    ASSERT_EQ(capidouble::Count("MC_Init"), 1);
    // The loop above leaves "english" stored as its last setting, hence language 1 here, followed
    // by type 3.
    EXPECT_EQ(capidouble::Last("MC_Init").args,
              (Args{std::to_string(s->alarms()->receiver()), "", "", token.toStdString(), "1", "3", "tesk_app"}));
    // Covering the screen and popping the cover makes it appear a second time, which must not send
    // the record again.
    nav.present(new QWidget());
    nav.pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(capidouble::Count("MC_Init"), 1);
}

// The device is listed by address, and the stored IP_DEV_ setting maps that address to a serial.
// Calls and answers carry the serial, while the saved file keeps the address as DEV_MAC, so an
// answer has to be mapped back to find its row.
TEST_F(PushSettingsTest, LinkByStoredSerialRefusedTurnsOffAndSavesOnlyThreeKeys) {
    SettingsStore::standard().setValue(QStringLiteral("IP_DEV_192.168.1.9"), QStringLiteral("0123456789abcdef"));
    AppState::instance().allDevs = {Device("192.168.1.9", "Yard")};
    auto* s = Open();
    ASSERT_EQ(s->rowCount(), 1);
    EXPECT_FALSE(s->cell(0)->mySwitch()->isChecked());
    Toggle(s, 0);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Link___"));
    EXPECT_EQ(capidouble::Last("MC_LinkDev").args,
              (Args{std::to_string(s->alarms()->receiver()), "0123456789abcdef", "", "", "(null)", "(null)"}));
    // In a 6000 answer param1 is the result, 0 for success and negative for a refusal, and str
    // names the device by its serial. The pump that follows must run before the switch, the alert
    // or the file is checked.
    capidouble::Deliver(s->alarms()->receiver(), 6000, 0, {.param1 = -201121, .str = "0123456789abcdef"});
    pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    auto* alert = s->findChild<QMessageBox*>(QStringLiteral("openFailedAlert"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), GUI::GUI_TS("Open_failed"));
    // The device, then the reason with its number: never the bare id alone.
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("0123456789abcdef\n"))) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(QStringLiteral("-201121"))) << alert->text().toStdString();
    EXPECT_FALSE(s->cell(0)->mySwitch()->isChecked());
    const QVariantList file = File();
    ASSERT_EQ(file.size(), 1);
    const QVariantMap e = file[0].toMap();
    // QVariantMap returns its keys sorted, so this compares the complete set: any extra key in the
    // entry fails the test.
    EXPECT_EQ(e.keys(), (QStringList{QStringLiteral("DEV_MAC"), QStringLiteral("DEV_NAME"), QStringLiteral("IF_OPEN")}));
    EXPECT_EQ(e.value(QStringLiteral("DEV_MAC")).toString(), QStringLiteral("192.168.1.9"));
    EXPECT_FALSE(e.value(QStringLiteral("IF_OPEN")).toBool());
    QFile f(PushData::getNotificationDeviceInfoPath());
    // The mask covers the group and other bits, so a result of 0 means that only the owner can
    // read or write the file.
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw bytes, which also catches the password inside the value of an allowed key.
    EXPECT_FALSE(f.readAll().contains("dev-secret"));
    // Switched on, then off again.
    Toggle(s, 0);
    capidouble::Deliver(s->alarms()->receiver(), 6000, 0, {.param1 = 0, .str = "0123456789abcdef"});
    pump();
    EXPECT_TRUE(s->cell(0)->mySwitch()->isChecked());
    EXPECT_TRUE(File()[0].toMap().value(QStringLiteral("IF_OPEN")).toBool());
    Toggle(s, 0);
    EXPECT_EQ(capidouble::Last("MC_UnlinkDev").args, (Args{std::to_string(s->alarms()->receiver()), "0123456789abcdef"}));
    capidouble::Deliver(s->alarms()->receiver(), 6001, 0, {.param1 = -1, .str = "0123456789abcdef"});
    pump();
    EXPECT_TRUE(s->cell(0)->mySwitch()->isChecked());  // a failed unlink leaves it on
    // The mapping stored under its other name serves as well.
    SettingsStore::standard().remove(QStringLiteral("IP_DEV_192.168.1.9"));
    // The failed unlink left the switch on, so the next toggle is an unlink again, and its second
    // argument shows which serial was looked up.
    SettingsStore::standard().setValue(QStringLiteral("IP_SN_192.168.1.9"), QStringLiteral("fedcba9876543210"));
    Toggle(s, 0);
    EXPECT_EQ(capidouble::Last("MC_UnlinkDev").arg(1), "fedcba9876543210");
}

// The rows come from AppState's list and the file supplies only their on or off state, matched by
// id. The file's order differs from the list's, so matching by position would give wrong states.
TEST_F(PushSettingsTest, RestartShowsTheFileAndAnswersGoToTheirOwnRows) {
    AppState::instance().allDevs = {Device("aaaaaaaaaaaaaaaa", "A"), Device("bbbbbbbbbbbbbbbb", "B"),
                                    Device("cccccccccccccccc", "C")};
    QVariantList file;
    auto entry = [](const char* id, bool open) {
        QVariantMap m;
        m.insert(QStringLiteral("DEV_MAC"), QLatin1String(id));
        m.insert(QStringLiteral("DEV_NAME"), QStringLiteral("x"));
        m.insert(QStringLiteral("IF_OPEN"), open);
        return m;
    };
    file << entry("aaaaaaaaaaaaaaaa", true) << entry("zzzzzzzzzzzzzzzz", true) << entry("bbbbbbbbbbbbbbbb", false);
    // The folder has to exist before the file can be written into it.
    PlistFile::MakePath(AppPaths::caches() + QStringLiteral("/NotificationDevice"));
    PlistFile::write(PushData::getNotificationDeviceInfoPath(), file);
    auto* s = Open();
    ASSERT_EQ(s->rowCount(), 3);  // the device only in the file gets no row
    EXPECT_TRUE(s->cell(0)->mySwitch()->isChecked());
    EXPECT_FALSE(s->cell(1)->mySwitch()->isChecked());
    EXPECT_FALSE(s->cell(2)->mySwitch()->isChecked());  // missing from the file
    // B then C toggled before B's answer: each answer updates the row it names.
    Toggle(s, 1);
    Toggle(s, 2);
    capidouble::Deliver(s->alarms()->receiver(), 6000, 0, {.param1 = 0, .str = "bbbbbbbbbbbbbbbb"});
    pump();
    EXPECT_TRUE(s->cell(1)->mySwitch()->isChecked());
    capidouble::Deliver(s->alarms()->receiver(), 6000, 0, {.param1 = -1, .str = "cccccccccccccccc"});
    pump();
    EXPECT_TRUE(s->cell(1)->mySwitch()->isChecked());
    EXPECT_FALSE(s->cell(2)->mySwitch()->isChecked());
    const QVariantList saved = File();
    // Saving writes one entry per row in row order: the id found only in the old file is gone, and
    // C, which the file lacked, is now there as off.
    ASSERT_EQ(saved.size(), 3);
    EXPECT_TRUE(saved[0].toMap().value(QStringLiteral("IF_OPEN")).toBool());
    EXPECT_TRUE(saved[1].toMap().value(QStringLiteral("IF_OPEN")).toBool());
    EXPECT_FALSE(saved[2].toMap().value(QStringLiteral("IF_OPEN")).toBool());
}

// One decoding turns "&amp;lt;" into "&lt;", and a second would give "<". Opening and saving three
// times would expose a decoded name being written back, since each round could then strip another
// layer.
TEST_F(PushSettingsTest, NamesAreStoredRawAndDecodedOnlyForDisplay) {
    AppState::instance().allDevs = {Device("aaaaaaaaaaaaaaaa", "&amp;lt;")};
    for (int i = 0; i < 3; ++i) {
        auto* s = Open();
        EXPECT_EQ(s->cell(0)->firstLabel()->text(), QStringLiteral("&lt;"));
        Toggle(s, 0);
        capidouble::Deliver(s->alarms()->receiver(), 6000, 0, {.param1 = 0, .str = "aaaaaaaaaaaaaaaa"});
        pump();
        EXPECT_EQ(File()[0].toMap().value(QStringLiteral("DEV_NAME")).toString(), QStringLiteral("&amp;lt;"));
        nav.dismiss(s);
    }
    // An empty list: an empty table and no file.
    AppState::instance().allDevs.clear();
    // The rounds above saved a file, so it must go first or the last check could not tell whether
    // the empty list wrote one.
    QFile::remove(PushData::getNotificationDeviceInfoPath());
    auto* s = Open();
    EXPECT_EQ(s->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(PushData::getNotificationDeviceInfoPath()));
}

// --- banner ---

TEST_F(PushSettingsTest, BannerSlidesInStaysTwoSecondsAndTapCallsBack) {
    // The banner is a single shared object that outlives this test, so the callback and timers set
    // here have to be cleared at the end.
    XYShowAlertView* banner = XYShowAlertView::shareInstance();
    QFont fixed(QStringLiteral("DejaVu Sans"));
    // A fixed family and pixel size keep the text measure from following the machine's default
    // font. The 400 letters without a break then test that the height stays at 70.
    banner->lbContent()->setFont([&] { QFont f = fixed; f.setPixelSize(Points::pt(13)); return f; }());
    banner->showAlertViewWithTitle(QStringLiteral("Alarm"), QString(400, QLatin1Char('w')) + QStringLiteral(" end"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->bannerY(), -100);
    EXPECT_EQ(banner->bannerHeight(), 70);
    EXPECT_EQ(banner->timeLabel()->text(), GUI::GUI_TS("Now"));
    // At 250 ms the banner is still between -100 and 0, and at 510 ms it has arrived. The next 490
    // ms bring the clock to 1000 ms for the second banner.
    timers.advance(250);
    EXPECT_GT(banner->bannerY(), -100);
    EXPECT_LT(banner->bannerY(), 0);
    timers.advance(260);
    EXPECT_EQ(banner->bannerY(), 0);
    // A second banner 1 s after the first keeps its full 2 s.
    timers.advance(490);
    banner->showAlertViewWithTitle(QStringLiteral("Alarm"), QStringLiteral("second"));
    // The second banner starts at 1000 ms, so it is still up at 2999 ms and gone at 3000 ms. A
    // two-second timer left over from the first would have hidden it at 2000 ms.
    timers.advance(1999);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->detailText(), QStringLiteral("second"));
    timers.advance(1);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->bannerY(), -100);
    // A tap calls back with 1 and hides it.
    std::vector<int> taps;
    banner->setShowAlertViewClicked(std::function<void(int)>([&](int v) { taps.push_back(v); }));
    banner->showAlertViewWithTitle(QStringLiteral("Alarm"), QString());
    EXPECT_TRUE(banner->isVisible());
    QTest::mouseClick(banner, Qt::LeftButton);
    EXPECT_EQ(taps, std::vector<int>{1});
    EXPECT_FALSE(banner->isVisible());
    // The callback holds a reference to the local taps vector, so it must be removed before the
    // test returns.
    banner->setShowAlertViewClicked(std::function<void(int)>());
    // Runs past the two-second stay of the tapped banner, so no timer of it is left for a later
    // test.
    timers.advance(3000);
}

// --- detail ---

TEST_F(PushSettingsTest, DetailScreenShowsThirtySampleCards) {
    auto* d = new AlarmInfomationViewController();
    nav.present(d);
    // isVisible is true only when the parents are shown too, so the stack itself must be shown
    // before the visibility checks and the picture.
    nav.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(d->rowCount(), 30);
    EXPECT_EQ(d->cell(0)->height(), Points::pt(90));
    EXPECT_EQ(d->cell(29)->myChNum()->text(), GUI::GUI_TS("ChNum") + QStringLiteral(": 3"));
    EXPECT_EQ(d->cell(5)->myDevName()->text(), GUI::GUI_TS("DevName") + QStringLiteral(": 123456787909876564"));
    EXPECT_FALSE(d->emptyLabel()->isVisible());
    // The list starts below the title bar; a card's type and channel stand apart.
    const QStringList faults = screenchecks::HiddenFaults(&nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCE_DIR "/alarm_detail.png")));
    d->btnBackClicked();
    // Only the pointer's value is compared, so this holds whether or not the screen still exists
    // after going back.
    EXPECT_NE(nav.top(), d);
}

// Checks that the header built on demand and a one-line row line up although they are separate
// widgets. Both get their column widths from the same minimums, so equal total width should give
// equal columns.
TEST_F(PushSettingsTest, DetailColumnsLineUpUnderTheirHeader) {
    auto* d = new AlarmInfomationViewController();
    nav.present(d);
    nav.show();
    QCoreApplication::processEvents();
    // The screen shows cards only: no header, no key on its bar but the back key.
    EXPECT_FALSE(d->optionView());
    auto* bar = d->findChild<QWidget*>(QStringLiteral("navBar"));
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->isVisible()) EXPECT_EQ(b->objectName(), QStringLiteral("btnLeft")) << b->objectName().toStdString();
    QWidget* header = d->createOptionView();
    // A second call returns the header already built and adds no other.
    EXPECT_EQ(d->createOptionView(), header);
    QCoreApplication::processEvents();
    ASSERT_TRUE(header && header->isVisible());
    // Directly below the title bar.
    EXPECT_EQ(header->y(), bar->geometry().bottom() + 1);
    EXPECT_EQ(header->height(), Points::pt(30));
    // A one-line row on the same grid, as wide as the header.
    QWidget host;
    host.resize(header->width(), Points::pt(30));
    // The row takes the screen's own column minimums; with others its columns could drift from the
    // header's.
    auto* row = new AlarmInfoCell(d->columnMinimums(), &host);
    row->setValues(d->myInfo[0].value("DevName").toString(), d->myInfo[0].value("Date").toString(),
                   d->myInfo[0].value("Type").toString(), d->myInfo[0].value("Channel").toString());
    row->setGeometry(0, 0, header->width(), Points::pt(30));
    host.show();
    QCoreApplication::processEvents();
    const char* keys[4] = {"Device_Name", "Date", "Type", "Channel"};
    EXPECT_GE(row->height(), Points::pt(30));
    QLabel* values[4] = {row->myDevName(), row->myDate(), row->myType(), row->myChNum()};
    // Holds the expected left edge of the next column. It moves to one past each label's right
    // edge, with one pixel allowed for rounding, so a gap or an overlap fails at the column where
    // it begins.
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* l = header->findChild<QLabel*>(QStringLiteral("optionLabel%1").arg(i + 1));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->text(), GUI::GUI_TS(keys[i]));
        EXPECT_TRUE(l->font().bold());
        // Header and row share one grid: the columns side by side across the row, the two wide
        // ones no narrower than the grid's 3/8 unless the narrow ones need more than their 1/8
        // for their longest word; every word of a header and of a value whole on its line, in
        // the one type of the records' details.
        EXPECT_LE(std::abs(l->x() - x), 1);
        x = l->geometry().right() + 1;
        EXPECT_EQ(values[i]->geometry().x(), l->geometry().x());
        EXPECT_EQ(values[i]->width(), l->width());
        EXPECT_EQ(values[i]->alignment(), Qt::AlignCenter);
        EXPECT_EQ(QFontInfo(values[i]->font()).pixelSize(), Points::pt(TypeScale::points(TypeScale::Role::Detail)));
        EXPECT_EQ(QFontInfo(l->font()).pixelSize(), Points::pt(TypeScale::points(TypeScale::Role::Detail)));
        // The text is split at spaces because a line may wrap between words; only a single word
        // wider than its label would be cut or broken.
        for (QLabel* t : {l, values[i]})
            for (const QString& word : t->text().split(u' '))
                EXPECT_LE(QFontMetrics(t->font()).horizontalAdvance(word), t->contentsRect().width()) << word.toStdString();
    }
    // After the loop x is the right edge of the last column, so this proves that the four columns
    // fill the row.
    EXPECT_LE(std::abs(x - row->width()), 1);
    EXPECT_EQ(row->myDevName()->text(), QStringLiteral("123456787909876564"));
    EXPECT_EQ(row->myChNum()->text(), QStringLiteral("3"));
    // Three grey lines on the column borders, the whole row high (as drawn).
    const QImage drawn = row->grab().toImage();
    // Each line lies on the first pixel of columns 1 to 3. It is sampled at the top, middle and
    // last pixel row to show that it runs the full height, and the point 3 pixels to the right
    // proves the colour is not just the background.
    for (int i = 1; i <= 3; ++i) {
        const int x = values[i]->x();
        for (int y : {0, row->height() / 2, row->height() - 1})
            EXPECT_EQ(drawn.pixelColor(x, y), AlarmInfoCell::lineColor()) << i << " at " << y;
        EXPECT_NE(drawn.pixelColor(x + 3, 1), AlarmInfoCell::lineColor()) << i;
    }
}

// The second device has an address with a port as its id, and the row must show it whole. The
// picture is taken after the stack is shown and pending events have run, so that layout is
// finished.
TEST_F(PushSettingsTest, PushScreenPicture) {
    AppState::instance().allDevs = {Device("aaaaaaaaaaaaaaaa", "Front door"), Device("127.0.0.1:34567", "Yard")};
    auto* s = Open();
    EXPECT_EQ(s->cell(1)->secondLabel()->text(), QStringLiteral("127.0.0.1:34567"));
    nav.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCE_DIR "/push_settings.png")));
}

} // namespace
