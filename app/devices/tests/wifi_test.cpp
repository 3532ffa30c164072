// Wi-Fi history and network facts, the steps view, and quick and deep configuration of the
// local add-device screen, on the recording double in virtual time with a fake network.
#include <gtest/gtest.h>
#include "XsRequire.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <cstring>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "add/FoundDeviceRadar.h"
#include "add/LanSearchList.h"
#include "add/DeviceInfoView.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "add/SearchDevice.h"
#include "wifi/WifiSetupForm.h"
#include "shell/AppState.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"
#include "wifi/NetworkTools.h"
#include "wifi/WifiConfigureView.h"

namespace {

// The network history is read off the GUI thread: wait for the read and take its result.
void Settle() {
    // The order matters: the first call blocks until the background read has finished, the second
    // hands its result over on this thread. Delivering first could find nothing ready, and the
    // checks that follow would look at a screen not yet filled.
    BackgroundWork::WaitForIdle();
    BackgroundWork::DeliverReady();
}

// Network facts held in plain public fields. They are read at the moment of the call, so a test
// may change them while a screen is open and call prepareNetworkData() to have them read again. As
// built, it describes a machine with no Wi-Fi, a route table holding just its heading, and no
// addresses, netmasks or name servers.
class FakeNet : public INetworkInfo {
public:
    QString ssid, bssid;
    std::string routes = "Iface\tDestination\tGateway\tFlags\n";
    std::vector<uint32_t> addrs, masks, dns;
    QString currentSSID() override { return ssid; }
    std::string routeTable() override { return routes; }
    // Addresses are given for the interface chosen with SetWifiInterface() alone. Code that asks
    // for another name gets an empty list, the same as an interface without an address.
    std::vector<uint32_t> ipv4Addresses(const QString& iface) override {
        return iface == WifiInterface() ? addrs : std::vector<uint32_t>{};
    }
    QString currentBSSID() override { return bssid; }
    std::vector<uint32_t> ipv4Netmasks(const QString& iface) override {
        return iface == WifiInterface() ? masks : std::vector<uint32_t>{};
    }
    std::vector<uint32_t> dnsServers() override { return dns; }
    // 192.168.1.1 as gateway of wlan0.
    void homeRoute() { routes += "wlan0\t00000000\t0101A8C0\t0003\n"; }
};

// The list is handed out afresh on each call, so a test can switch language between two views by
// assigning to it.
class Languages : public ILanguageSource {
public:
    QStringList list{QStringLiteral("en-US")};
    QStringList preferredLanguages() override { return list; }
};

// Packs the first octet into the lowest byte, as the route table does: Ip(192, 168, 1, 23) is
// 0x1701A8C0. Each octet is made unsigned before its shift, since an octet of 128 or more moved up
// 24 bits would not fit a signed int.
uint32_t Ip(int a, int b, int c, int d) { return (uint32_t)a | (uint32_t)b << 8 | (uint32_t)c << 16 | (uint32_t)d << 24; }

// Turns the hex text in which the double records byte arguments back into raw bytes, two digits to
// a byte, so "a0b1" gives A0 B1. The condition i + 1 < size ignores a last odd digit and copes
// with empty text. A pair that does not start with a number makes std::stoi throw, which fails the
// test.
std::string FromHexText(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Builds the 244-byte payload of event 5106, with the MAC text at offset 109 and the serial at
// 141. The copied bytes carry no terminator; the zero fill supplies it. The MAC must therefore
// stay below 32 characters, or it runs into the serial, and the serial below 103, to leave a zero
// before the end.
std::string FoundRecord(const char* sn, const char* mac = "00:11:22:33:44:55") {
    std::string r(244, '\0');
    std::memcpy(r.data() + 141, sn, std::strlen(sn));
    std::memcpy(r.data() + 109, mac, std::strlen(mac));
    return r;
}

// Looks through all widgets, not just the children of one window, so that boxes without a parent
// are found too. The events are then processed so that the effects of closing happen here and not
// in the next test.
void CloseAlerts() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    QApplication::processEvents();
}

// Gives each test a fresh navigation stack on the fake network, with the SDK calls recorded
// instead of made. Tests set the facts in net first and then call open(), because the screen reads
// them while it is being prepared.
class Wifi : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        // Set after the reset so that it stands whatever the reset clears. A return of 1 lets the
        // quick start go ahead; StartRefusedShowsAnErrorAndNoCountdown puts a negative value here
        // to see the refusal.
        capidouble::SetReturn("TESK_DevStartAPConfig", 1);
        AppState::instance().reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        // The global source now points at a member of this fixture. TearDown() has to take it back
        // before the fixture is destroyed, or later code would follow a dangling pointer.
        SetNetworkInfo(&net);
        SetWifiInterface(QStringLiteral("wlan0"));
        SetLanguageSource(&langs);
        ProgressHUD::instance().dismiss();
        nav = std::make_unique<NavigationStack>();
        nav->resize(Points::pt(375), Points::pt(667));
        nav->setRoot(new QWidget());
    }
    // Screens go first, while the fake network and language sources are still installed, so that
    // anything they ask while being destroyed still gets an answer. The sources are withdrawn
    // after the leftover work has run.
    void TearDown() override {
        CloseAlerts();
        nav.reset();
        // Qt carries out deleteLater() from a running event loop, and a test has none. Sending the
        // DeferredDelete events by hand destroys those objects now instead of leaving them to a
        // later test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XMainLoop::RunPending();
        ProgressHUD::instance().dismiss();
        SetNetworkInfo(nullptr);
        SetLanguageSource(nullptr);
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // Presents the screen and brings it to the state a user would meet. prepareNetworkData() needs
    // the history read in the background, so Settle() must come before judgeIfZQDev(); otherwise
    // the screen would be judged before its network data had arrived.
    LocalAddDeviceViewController* open() {
        auto* s = new LocalAddDeviceViewController();
        nav->present(s);
        screen = s;
        screen->prepareNetworkData();
        Settle();
        screen->judgeIfZQDev();
        return s;
    }
    // Both steps ticked, then the operation button and the answer to "Ask_Device_Date".
    void startQuick(bool yes) {
        screen->btnTwoClicked();
        // A click toggles the tick, and tag 0 means unticked. Tests call this helper several times
        // on one screen, so clicking without looking would untick the steps on the second call and
        // the start would be turned away.
        if (screen->fastCfgView()->btnSOne()->property("tag").toInt() == 0) screen->fastCfgView()->btnSOne()->click();
        if (screen->fastCfgView()->btnSTwo()->property("tag").toInt() == 0) screen->fastCfgView()->btnSTwo()->click();
        screen->fastCfgView()->btnOperation()->click();
        // A failed ASSERT leaves just this helper, not the test that called it. The check is still
        // needed, because the box is dereferenced two lines below.
        ASSERT_TRUE(screen->alert(308));
        // The answer goes straight to the handler, with 1 for yes and 0 for no, and no button of
        // the box is pressed. That is why the box is closed by hand afterwards; a box left open
        // would be mistaken for the question of the next start.
        screen->alertClicked(308, yes ? 1 : 0);
        screen->alert(308)->close();
    }
    // Plays an SDK event back to the receiver that the screen registered. The handler is run from
    // the main loop's queue, so RunPending() is needed before a test can see any effect.
    void deliver(int id, const capidouble::Answer& a) {
        capidouble::Deliver(screen->adapter()->receiver(), id, 0, a);
        XMainLoop::RunPending();
    }
    FakeNet net;
    Languages langs;
    std::unique_ptr<NavigationStack> nav;
    // A guarded pointer, because the navigation stack may delete the screen in the middle of a
    // test, as when its Cancel closes it. It then reads as null instead of dangling.
    QPointer<LocalAddDeviceViewController> screen;
};

// ---- history and the remembered network ----

TEST_F(Wifi, HistoryKeepsOneEntryPerNetworkNewestFirstAndNoPasswordInTheList) {
    ASSERT_TRUE(NetworkTools::record("home", "first", 1));
    ASSERT_TRUE(NetworkTools::record("office", "o", 2));
    // The second "home" replaces the first and moves to the front: home, office becomes home with
    // password "second" and type 3, then office, and the size stays 2.
    ASSERT_TRUE(NetworkTools::record("home", "second", 3));
    const QList<NetworkTools::Entry> h = NetworkTools::history();
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].name, "home");
    EXPECT_EQ(h[0].password, "second");
    // The type is optional. Falling back to -1, which is no valid type, turns a missing one into a
    // plain mismatch instead of an exception.
    EXPECT_EQ(h[0].type.value_or(-1), 3);
    EXPECT_EQ(h[1].name, "office");
    // The files carry references; the secret is in its own 0600 file in a 0700 folder.
    QFile f(NetworkTools::getWifiPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Both passwords of "home" are looked for, the replaced one as well, since an overwritten
    // entry must not leave its old secret behind in the list.
    EXPECT_FALSE(bytes.contains("second"));
    EXPECT_FALSE(bytes.contains("first"));
    struct stat st {};
    ASSERT_EQ(::stat(NetworkTools::getWifiPath().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(NetworkTools::secretFilePath().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFileInfo(NetworkTools::secretFilePath()).path().toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(NetworkTools::secretFilePath().contains(AppPaths::caches()));
}

TEST_F(Wifi, AccessPointNamesNeverEnterTheHistory) {
    // A refused name returns false and leaves the history absent, not present and empty: the name
    // array has no value at all.
    EXPECT_FALSE(NetworkTools::record("IPC_1234", "x", 1));
    EXPECT_FALSE(NetworkTools::getHistoryWifiNameArray().has_value());
    // Nor from the steps view on a device access point without history.
    net.ssid = "IPC_1234";
    WifiConfigureView v;
    v.wifiPsdField()->setText("typed");
    v.saveWifiInfo();
    EXPECT_TRUE(NetworkTools::history().isEmpty());
    // Nor from the add screen: deep configuration on the access point.
    open();
    screen->btnTwoClicked();
    screen->fastCfgView()->txPW()->setText("pw");
    screen->fastCfgView()->btnOperation()->click();
    // Shows that the configuration really was sent. Without this check the empty history below
    // could simply mean that the button had done nothing.
    EXPECT_EQ(capidouble::Count("TESK_DevSetWiFiCfg"), 1);
    EXPECT_TRUE(NetworkTools::history().isEmpty());
}

TEST_F(Wifi, RememberedNetworkIsReplacedWholeAndGivesTheTypeAtLoad) {
    net.ssid = "home";
    net.homeRoute();
    open();
    screen->fastCfgView()->txPW()->setText("secret1");
    screen->fastCfgView()->selectWifiType(2);
    // Starting the configuration is what stores the remembered network. The job is cancelled right
    // after it, because a start while one is running would be turned away and "cafe" would not be
    // stored.
    startQuick(true);
    screen->cancelAPAction();
    net.ssid = "cafe";
    screen->prepareNetworkData();
        Settle();
    screen->fastCfgView()->txPW()->setText("secret2");
    screen->fastCfgView()->selectWifiType(3);
    startQuick(true);
    const QVariantList list = PlistFile::read(NetworkTools::getwifiConfiginfoPath()).toList();
    // One network is kept, as a flat list of name, password reference and type. "cafe" has taken
    // the place of "home" in all three; a size of 6 would mean it had been added behind it.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toString(), "cafe");
    EXPECT_NE(list[1].toString(), "secret2");  // a reference, not the password
    EXPECT_EQ(list[2].toInt(), 3);
    // Reading through NetworkTools resolves the reference to the real password, which the file
    // itself does not show.
    EXPECT_EQ(NetworkTools::readRemembered()->password, "secret2");
    // The history entry of "home" says type 2; the screen starts with the remembered 3.
    NetworkTools::record("home", "h", 1);
    screen->cancelAPAction();
    // Destroys the old screen with its stack, so the values checked below can come from stored
    // data alone and not from fields still filled in.
    nav.reset();
    nav = std::make_unique<NavigationStack>();
    nav->setRoot(new QWidget());
    net.ssid = "home";
    open();
    EXPECT_EQ(screen->fastCfgView()->_selectedNum, 3);
    EXPECT_EQ(screen->fastCfgView()->txPW()->text(), "h");
}

TEST_F(Wifi, AccessPointShowsTheNewestHistoryNetworkAndWithoutWifiTheLabelIsRed) {
    // Empty history: the access point's own name, the password left as it was.
    net.ssid = "IPC_1234";
    open();
    screen->fastCfgView()->txPW()->setText("kept");
    screen->prepareNetworkData();
        Settle();
    EXPECT_EQ(screen->fastCfgView()->txWifiName()->text(), "IPC_1234");
    EXPECT_EQ(screen->fastCfgView()->txPW()->text(), "kept");
    // With a history: the newest network and its password; an entry without a type shows type 0.
    NetworkTools::record("older", "o", 2);
    WifiConfigureView v;  // on the access point: saves nothing
    // Called on the access point with an empty password field, it must leave "older" as the newest
    // entry until "home" is saved below.
    v.saveWifiInfo();
    net.ssid = "home";
    WifiConfigureView home;
    home.wifiPsdField()->setText("homepw");
    // The steps view has no choice of type, so this entry is stored without one. It becomes the
    // newest, ahead of "older" with type 2, and the type button must then show type 0 instead of
    // the 2 of the older entry.
    home.saveWifiInfo();  // no "WIFI_ST"
    net.ssid = "IPC_1234";
    screen->prepareNetworkData();
        Settle();
    EXPECT_EQ(screen->fastCfgView()->txWifiName()->text(), "home");
    EXPECT_EQ(screen->fastCfgView()->txPW()->text(), "homepw");
    EXPECT_EQ(screen->fastCfgView()->btnTP()->text(), screen->fastCfgView()->_arrayWFType[0]);
    // No Wi-Fi: red "No_Wifi_Connection", fields untouched.
    net.ssid.clear();
    screen->prepareNetworkData();
        Settle();
    EXPECT_EQ(screen->fastCfgView()->lbWifiName()->text(), GUI::GUI_TS("No_Wifi_Connection"));
    EXPECT_EQ(screen->fastCfgView()->lbWifiName()->property("textColor").value<QColor>(), QColor(Qt::red));
    // Losing Wi-Fi changes the label alone. The name filled in from the history stays, so the user
    // does not lose the form.
    EXPECT_EQ(screen->fastCfgView()->txWifiName()->text(), "home");
}

// ---- the steps view ----

TEST_F(Wifi, StepsViewHeightsFollowTheLanguage) {
    // Both numbers are in design points, before scaling by Points::pt(). The 30 points by which
    // English and Korean are taller lie wholly in the last box: 185 - 155 is the same as 510 -
    // 480.
    struct {
        const char* lang;
        double content, box3;
    } cases[] = {{"zh-Hans-CN", 480, 155}, {"en-US", 510, 185}, {"ko-KR", 510, 185}};
    for (auto& c : cases) {
        // Has to be set before the view is built, as each view here is measured straight after
        // construction and one resize.
        langs.list = {QString::fromLatin1(c.lang)};
        WifiConfigureView v;
        v.resize(Points::pt(375), Points::pt(500));
        EXPECT_EQ(v.contentHeight(), c.content) << c.lang;
        EXPECT_EQ(v.widget()->height(), Points::pt(c.content)) << c.lang;
        EXPECT_EQ(v.operatingView()->height(), Points::pt(c.box3)) << c.lang;
    }
}

TEST_F(Wifi, StepsViewChecksTurnPanelsGreenButNotTheButtonAndTheEyeToggles) {
    net.ssid = "home";
    NetworkTools::record("home", "remembered", 1);
    WifiConfigureView v;
    // On an ordinary network no password is restored.
    EXPECT_EQ(v.wifiPsdField()->text(), "");
    EXPECT_EQ(v.wifiNameLabel()->text(), QStringLiteral("Wi-Fi: home"));
    {
        // Without a network: the words after the title's colon and a blank.
        net.ssid.clear();
        WifiConfigureView none;
        EXPECT_EQ(none.wifiNameLabel()->text(), QStringLiteral("Wi-Fi: No Wi-Fi connection"));
        net.ssid = "home";
    }
    v.btnComfirmLight()->click();
    v.btnComfirmDevice()->click();
    const QColor green(54, 144, 54);
    for (QLabel* l : {v.confirmLightLabel_up(), v.confirmLightLabel_down(), v.operateDeviceLabel_up(),
                      v.operateDeviceLabel_down()})
        EXPECT_EQ(l->property("bgColor").value<QColor>(), green) << l->objectName().toStdString();
    // The button stays grey here even with both steps ticked. On the add-device screen the same
    // two ticks turn it blue, so the two views must not be given a common rule.
    EXPECT_EQ(v.btnOperation()->property("bgColor").value<QColor>(), QColor(107, 107, 105));
    EXPECT_EQ(v.btnOperation()->text(), GUI::GUI_TS("All_Done"));
    v.btnComfirmLight()->click();
    // Unticking goes back to the red of an open step, and the picture of the check box follows it.
    EXPECT_EQ(v.confirmLightLabel_up()->property("bgColor").value<QColor>(), QColor(200, 12, 55));
    EXPECT_EQ(Images::shownName(v.btnComfirmLight()), "btn_unselected.png");
    // The eye: first tap shows, second hides.
    EXPECT_EQ(v.wifiPsdField()->echoMode(), QLineEdit::Password);
    v.eyeButton()->click();
    EXPECT_EQ(v.wifiPsdField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(v.eyeButton()->property("imageName").toString(), "pwd_checked");
    v.eyeButton()->click();
    EXPECT_EQ(v.wifiPsdField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(v.eyeButton()->property("imageName").toString(), "pwd_unchecked");
}

// The label reads "Wi-Fi: lab:2G", so taking the name from its text by splitting at each colon
// would give "lab" or "2G". The stored name has to be the whole SSID.
TEST_F(Wifi, SaveWifiInfoKeepsAColonInTheName) {
    net.ssid = "lab:2G";
    WifiConfigureView v;
    v.wifiPsdField()->setText("pw");
    v.saveWifiInfo();
    const QList<NetworkTools::Entry> h = NetworkTools::history();
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].name, "lab:2G");
    EXPECT_EQ(h[0].password, "pw");
    EXPECT_FALSE(h[0].type.has_value());
}

// ---- quick configuration ----

TEST_F(Wifi, QuickConfigurationTextsAndStart) {
    net.ssid = "home";
    net.bssid = "a0:b1:c2:d3:e4:f5";
    open();
    screen->fastCfgView()->txPW()->setText("secret");
    screen->fastCfgView()->selectWifiType(1);
    // Without gateway and address.
    startQuick(true);
    capidouble::Call c = capidouble::Last("TESK_DevStartAPConfig");
    EXPECT_EQ(c.receiver, screen->adapter()->receiver());
    EXPECT_EQ(c.arg(1), "3");
    EXPECT_EQ(c.arg(2), "home");
    EXPECT_EQ(c.arg(3), "S:homeP:secretT:1");
    EXPECT_EQ(c.arg(4), "gateway:0.0.0.0 ip:error submask:255.255.255.0 dns1:0.0.0.0 dns2:0.0.0.0 mac:0");
    EXPECT_EQ(c.arg(5), "0.0.0.0");
    EXPECT_EQ(c.arg(6), "1");
    EXPECT_EQ(c.arg(7), "1");
    // The BSSID text is sent as six raw bytes, one for each pair between the colons. The length is
    // given explicitly so that the comparison covers exactly those six.
    EXPECT_EQ(FromHexText(c.arg(8)), std::string("\xa0\xb1\xc2\xd3\xe4\xf5", 6));
    EXPECT_EQ(c.arg(9), "-1");
    // Answering yes sets cfgNum to 1 and the countdown to 120 seconds; answering no, as further
    // down, sets 0 and 60.
    EXPECT_EQ(screen->cfgNum, 1);
    EXPECT_EQ(screen->_myATime, 120);
    screen->cancelAPAction();
    // With gateway and address, no netmask or DNS facts: the literals.
    net.homeRoute();
    net.addrs = {Ip(192, 168, 1, 23)};
    startQuick(false);
    c = capidouble::Last("TESK_DevStartAPConfig");
    EXPECT_EQ(c.arg(4), "gateway:192.168.1.1 ip:192.168.1.23 submask:255.255.255.0 dns1:192.168.1.1 dns2:192.168.1.1 mac:0");
    // After a no, six zero bytes are sent in place of the BSSID, although the fake network still
    // has one.
    EXPECT_EQ(FromHexText(c.arg(8)), std::string(6, '\0'));
    EXPECT_EQ(screen->cfgNum, 0);
    EXPECT_EQ(screen->_myATime, 60);
    screen->cancelAPAction();
    // Real netmask and name servers when the facts have them.
    net.masks = {Ip(255, 255, 0, 0)};
    net.dns = {Ip(9, 9, 9, 9), Ip(1, 1, 1, 1)};
    startQuick(false);
    EXPECT_EQ(capidouble::Last("TESK_DevStartAPConfig").arg(4),
              "gateway:192.168.1.1 ip:192.168.1.23 submask:255.255.0.0 dns1:9.9.9.9 dns2:1.1.1.1 mac:0");
    screen->cancelAPAction();
    // The SSID field is what is configured.
    screen->fastCfgView()->txWifiName()->setText("other");
    // The connected network is still "home". What the user typed into the name field wins over it.
    startQuick(false);
    EXPECT_EQ(capidouble::Last("TESK_DevStartAPConfig").arg(2), "other");
}

TEST_F(Wifi, WepKeysOfHexLengthAreDecodedUnlessAByteIsZero) {
    // The expected bytes carry an explicit length, as the interesting results are binary keys and
    // not text.
    struct {
        const char* typed;
        int type;
        std::string sent;
    } cases[] = {
        {"0123456789", 3, std::string("\x01\x23\x45\x67\x89", 5)},
        {"0012345678", 3, "0012345678"},
        {"01234567zz", 3, "01234567zz"},
        // Other characters count as 0.
        {"0123456z89", 3, std::string("\x01\x23\x45\x60\x89", 5)},
        {"0123456789abcdef0123456789", 3, std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45\x67\x89", 13)},
        {"0123456789", 1, "0123456789"},
        {"012345678", 3, "012345678"},
    };
    // For type 3, a key of 10 or 26 characters is packed two digits to a byte, giving 5 or 13
    // bytes. A character that is no hex digit counts as 0, so "6z" gives 0x60 and the key is still
    // packed. "zz" and "00" give a zero byte, and then the typed text is sent unchanged. Other
    // types and other lengths, such as 9, are left as typed.
    for (auto& c : cases)
        EXPECT_EQ(WifiSetupForm::quickPasswordBytes(QString::fromLatin1(c.typed), c.type).toStdString(),
                  c.sent)
            << c.typed;
}

TEST_F(Wifi, DeepRecordLayout) {
    // The offsets form a fixed layout: a leading 1, the name from 1, then three text fields of 32
    // bytes at 44, 76 and 108, a 4-byte key type at 140, the password from 144, and twelve zero
    // bytes from 272 to the end at 284. Moving any one of them shifts everything behind it.
    const QByteArray r = WifiSetupForm::deepRecord("home", "0123456789", 3);
    ASSERT_EQ(r.size(), 284);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(QByteArray(r.constData() + 1, 4), "home");
    for (int i = 5; i < 44; ++i) EXPECT_EQ(r[i], 0) << i;
    EXPECT_STREQ(r.constData() + 44, "Infra");
    EXPECT_STREQ(r.constData() + 76, "WEP");
    EXPECT_STREQ(r.constData() + 108, "SHARED");
    int32_t keyType = -1;
    // Copied out instead of read through a cast pointer, since the bytes of a QByteArray need not
    // be aligned for an int32_t.
    std::memcpy(&keyType, r.constData() + 140, 4);
    EXPECT_EQ(keyType, 0);
    // The password stays as typed here, even a WEP key of hex length; the quick way would pack the
    // same ten digits into five bytes.
    EXPECT_STREQ(r.constData() + 144, "0123456789");
    for (int i = 272; i < 284; ++i) EXPECT_EQ(r[i], 0) << i;
    struct {
        int type;
        const char *enc, *auth;
        const char* pwd;
        int keyType;
    } cases[] = {{1, "AES", "WPA2", "0123456789", 1}, {0, "NONE", "OPEN", "", 1}, {2, "TKIP", "WPA2", "x", 1},
                 {3, "WEP", "SHARED", "abc", 1}, {3, "WEP", "SHARED", "0123456789abcdef0123456789", 0}};
    // Key type 0 belongs to a WEP password of hex length, here 26 digits. "abc" is WEP but too
    // short and gets 1, and ten digits under type 1 also get 1, so neither the type nor the length
    // decides alone.
    for (auto& c : cases) {
        const QByteArray d = WifiSetupForm::deepRecord("n", c.pwd, c.type);
        EXPECT_STREQ(d.constData() + 76, c.enc);
        EXPECT_STREQ(d.constData() + 108, c.auth);
        std::memcpy(&keyType, d.constData() + 140, 4);
        EXPECT_EQ(keyType, c.keyType) << c.pwd;
    }
}

TEST_F(Wifi, DeepConfigurationSendsTheRecordWithTheTypedDevicePassword) {
    net.ssid = "IPC_1234";
    // On the access point the form is filled from the newest history entry. That is why the record
    // below names "home" and holds its password, though the connected network is IPC_1234.
    NetworkTools::record("home", "0123456789", 3);
    open();
    screen->fastCfgView()->selectWifiType(3);
    screen->btnTwoClicked();
    EXPECT_FALSE(screen->fastCfgView()->txDevPwd()->isHidden());
    screen->fastCfgView()->txDevPwd()->setText("devpw");
    // Neither step checked: deep mode starts anyway.
    screen->fastCfgView()->btnOperation()->click();
    ASSERT_EQ(capidouble::Count("TESK_DevSetWiFiCfg"), 1);
    capidouble::Call c = capidouble::Last("TESK_DevSetWiFiCfg");
    const std::string rec = FromHexText(c.arg(1));
    ASSERT_EQ(rec.size(), 284u);
    EXPECT_STREQ(rec.c_str() + 1, "home");
    EXPECT_STREQ(rec.c_str() + 144, "0123456789");
    EXPECT_EQ(c.arg(2), "284");
    EXPECT_EQ(c.arg(3), "admin");
    EXPECT_EQ(c.arg(4), "devpw");
    EXPECT_EQ(c.arg(5), "80");
    EXPECT_EQ(screen->radar()->lbTips()->text(), GUI::GUI_TS("Sending_WIFI_Infomation"));
    EXPECT_FALSE(screen->radar()->lbTips()->isHidden());
    // Deep mode offers no cancel on the radar, whereas the quick way shows one that stops the job.
    EXPECT_TRUE(screen->radar()->radarCancel()->isHidden());
    // 5127 = 1: the tip only; < 1: alert 120 and the first tab.
    deliver(5127, {.param1 = 1});
    EXPECT_EQ(screen->radar()->lbTips()->text(), GUI::GUI_TS("Device_Configure_Success_Waiting_For_Restart"));
    EXPECT_TRUE(screen->timerRunning());
    // A result below 1 ends the attempt: the countdown stops, the radar goes away and the alert
    // names the network that was being set. The success just before it left the countdown running.
    deliver(5127, {.param1 = -1, .param2 = -11301});
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_TRUE(screen->radar()->playView()->isHidden());
    ASSERT_TRUE(screen->alert(120));
    EXPECT_EQ(screen->alert(120)->text(),
              GUI::GUI_TS("Config_Failed1") + " home " + GUI::GUI_TS("Config_Failed2"));
    screen->alertClicked(120, 0);
    EXPECT_TRUE(screen->_fSelected);
}

TEST_F(Wifi, DeepCountdownEndsSilently) {
    net.ssid = "IPC_1234";
    open();
    screen->btnTwoClicked();
    screen->fastCfgView()->btnOperation()->click();
    EXPECT_EQ(screen->_myATime, 90);
    // Ninety ticks bring the label to 0 but do not end the job; that happens on the tick after.
    // Checking both sides catches a countdown that is off by one.
    timers.advance(90 * 1000);
    EXPECT_EQ(screen->radar()->labCount()->text(), "0");
    EXPECT_TRUE(screen->_configing);
    timers.advance(1000);
    EXPECT_TRUE(screen->radar()->playView()->isHidden());
    EXPECT_FALSE(screen->_configing);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_FALSE(screen->alert(99));
    // Nothing is to be stopped, because deep mode sends its record with TESK_DevSetWiFiCfg and
    // does not start the job that this call ends.
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 0);
}

TEST_F(Wifi, QuickCountdownTicksAndEndsWithTheAlert) {
    net.ssid = "home";
    open();
    startQuick(false);
    QStringList shown;
    // Notes the label after each virtual second. The first tick already takes one off, so the
    // sixty values run from 59 down to 0, not from 60 to 1.
    for (int i = 0; i < 60; ++i) {
        timers.advance(1000);
        shown << screen->radar()->labCount()->text();
        if (i == 0) {
            EXPECT_TRUE(screen->_configing);
        }
    }
    EXPECT_EQ(shown.first(), "59");
    EXPECT_EQ(shown.last(), "0");
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 0);
    timers.advance(1000);  // tick 61 ends it
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 1);
    // The same "3" was passed as argument 1 of the start call, so start and stop refer to the same
    // job.
    EXPECT_EQ(capidouble::Last("TESK_DevStopAPConfig").arg(0), "3");
    ASSERT_TRUE(screen->alert(99));
    EXPECT_EQ(screen->alert(99)->text(), GUI::GUI_TS("WIFI_SET_ERROR"));
    EXPECT_FALSE(screen->_configing);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_TRUE(screen->radar()->playView()->isHidden());
}

TEST_F(Wifi, StartRefusedShowsAnErrorAndNoCountdown) {
    net.ssid = "home";
    capidouble::SetReturn("TESK_DevStartAPConfig", -99992);
    open();
    startQuick(true);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_FALSE(screen->radar()->playView() && screen->radar()->playView()->isVisible());
}

TEST_F(Wifi, FoundDevicesFillTheRadarOnceEachAndSetTheClock) {
    net.ssid = "home";
    open();
    startQuick(true);
    timers.advance(1000);
    // The first device found ends the countdown and empties its label at once, and one
    // TESK_DevSetConfigJson goes out.
    deliver(5106, {.param1 = 244, .data = FoundRecord("a1b2c3d4e5f60001")});
    EXPECT_EQ(screen->_arrayAP.size(), 1);
    EXPECT_EQ(screen->radar()->arrayBtn().size(), 1);
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_EQ(screen->radar()->labCount()->text(), "");
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 1);
    // Repeated events for one device are told apart by serial. The same serial changes nothing,
    // while the next record, with an equal MAC but a serial ending in 2, counts as a second
    // device.
    deliver(5106, {.param1 = 244, .data = FoundRecord("a1b2c3d4e5f60001")});
    EXPECT_EQ(screen->_arrayAP.size(), 1);
    deliver(5106, {.param1 = 244, .data = FoundRecord("a1b2c3d4e5f60002")});
    EXPECT_EQ(screen->_arrayAP.size(), 2);
    EXPECT_EQ(screen->radar()->arrayBtn().size(), 2);
    // While a device was found the button says a configuration is still on.
    screen->fastCfgView()->btnOperation()->click();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Loading_Config"));
}

TEST_F(Wifi, PasswordLengthLimits) {
    net.ssid = "home";
    open();
    screen->btnTwoClicked();
    screen->fastCfgView()->btnSOne()->click();
    screen->fastCfgView()->btnSTwo()->click();
    // Two limits apply, one on characters and one on UTF-8 bytes. 31 letters are refused for their
    // number and 30 pass. 22 Chinese characters are few enough but take 66 bytes and are refused,
    // while 21 take 63 and pass.
    struct {
        QString pwd;
        bool refused;
    } cases[] = {{QString(31, u'a'), true},
                 {QString(30, u'a'), false},
                 {QString(22, QChar(0x4E2D)), true},  // 66 UTF-8 bytes
                 {QString(21, QChar(0x4E2D)), false}};
    for (auto& c : cases) {
        // Clears what the round before left behind. An old question would make a refused password
        // look accepted, and an old message would make the text check pass for the wrong reason.
        if (QMessageBox* b = screen->alert(308)) b->close();
        ProgressHUD::instance().dismiss();
        screen->fastCfgView()->txPW()->setText(c.pwd);
        screen->fastCfgView()->btnOperation()->click();
        if (c.refused) {
            EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Please_Reset_Wifi_Password"));
            EXPECT_FALSE(screen->alert(308)) << c.pwd.size();
        } else {
            EXPECT_TRUE(screen->alert(308));
        }
    }
    ProgressHUD::instance().dismiss();
    screen->fastCfgView()->txPW()->setText(QString(31, u'a'));
    // Leaving the field applies the same limit, so the user hears of it before pressing the
    // button. The message goes away by itself within three seconds of virtual time.
    screen->fastCfgView()->editingDidEnd();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Please_Reset_Wifi_Password"));
    timers.advance(3000);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

TEST_F(Wifi, StepsGateTheQuickStartAndColourTheButton) {
    net.ssid = "home";
    open();
    screen->btnTwoClicked();
    screen->fastCfgView()->btnOperation()->click();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Check_Step"));
    EXPECT_EQ(screen->fastCfgView()->btnOperation()->property("bgColor").value<QColor>(), QColor(107, 107, 105));
    screen->fastCfgView()->btnSOne()->click();
    EXPECT_EQ(screen->fastCfgView()->bgV2()->property("bgColor").value<QColor>(), QColor(54, 144, 54));
    screen->fastCfgView()->btnSTwo()->click();
    // Only with both steps ticked is the start enabled and the button blue. Taking back either
    // tick must withdraw it, which the second click on step two checks.
    EXPECT_TRUE(screen->fastCfgView()->_ifAPEnabled);
    EXPECT_EQ(screen->fastCfgView()->btnOperation()->property("bgColor").value<QColor>(), QColor(123, 178, 235));
    screen->fastCfgView()->btnSTwo()->click();
    EXPECT_FALSE(screen->fastCfgView()->_ifAPEnabled);
    EXPECT_EQ(screen->fastCfgView()->bgV3()->property("bgColor").value<QColor>(), QColor(200, 12, 55));
}

TEST_F(Wifi, EveryWayOutStopsTheJobAndTheNextStartIsAccepted) {
    net.ssid = "home";
    open();
    startQuick(true);
    screen->radar()->radarCancel()->click();
    EXPECT_FALSE(screen->timerRunning());
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 1);
    // Proves that the cancel cleaned up fully: with a job still marked as running, the button
    // would answer with a message and the question would not appear.
    startQuick(true);
    EXPECT_TRUE(screen->timerRunning());
    // The LAN list's Cancel closes the screen and stops the job.
    screen->cancelAddAction();
    // The screen may already be deleted by now, so the guarded pointer is tested before use. A
    // null pointer counts as stopped.
    EXPECT_FALSE(screen && screen->timerRunning());
    EXPECT_EQ(capidouble::Count("TESK_DevStopAPConfig"), 2);
}

TEST_F(Wifi, SuccessCloseStopsTheJob) {
    net.ssid = "home";
    open();
    startQuick(true);
    SDBDeviceInfo rec{};
    std::strcpy(rec.Devmac, "a1b2c3d4e5f60001");
    // The structure is sent as raw bytes with its full size. Building the string from a C pointer
    // alone would cut it at the first zero byte.
    deliver(5004, {.param1 = 0, .data = std::string(reinterpret_cast<const char*>(&rec), sizeof rec)});
    timers.advance(1500);
    // The stop may come with the success and again as the screen closes, so at least one is
    // required and not an exact number.
    EXPECT_GE(capidouble::Count("TESK_DevStopAPConfig"), 1);
}

TEST_F(Wifi, TypeListChoosesTheType) {
    net.ssid = "home";
    open();
    screen->btnTwoClicked();
    screen->fastCfgView()->btnTP()->click();
    ASSERT_TRUE(screen->fastCfgView()->tbWifiType());
    EXPECT_FALSE(screen->fastCfgView()->tbWifiType()->isHidden());
    EXPECT_EQ(screen->fastCfgView()->_arrayWFType.size(), 4);
    EXPECT_EQ(screen->fastCfgView()->_arrayWFType[3], GUI::GUI_TS("WEP") + " " + GUI::GUI_TS("Security_Model"));
    screen->fastCfgView()->selectWifiType(2);
    // The number is the index into the list of type names and also the type passed on to the SDK
    // texts and the deep record, where 3 is WEP. Reordering the names would change what is sent.
    EXPECT_EQ(screen->fastCfgView()->_selectedNum, 2);
    EXPECT_EQ(screen->fastCfgView()->btnTP()->text(), screen->fastCfgView()->_arrayWFType[2]);
    EXPECT_TRUE(screen->fastCfgView()->tbWifiType()->isHidden());
}

// Both tabs of the local add screen follow the window through any order of sizes: the boxes
// of the Wi-Fi steps centred and whole inside the view, each step's words before its check box,
// the other tab's form not left under the steps.
TEST_F(Wifi, BothTabsFollowEveryResize) {
    net.ssid = "home";
    // isVisible() is true just for widgets whose window is shown, so the tab check below needs the
    // stack on screen.
    nav->show();
    open();
    for (bool wifiTab : {true, false}) {
        if (wifiTab) screen->btnTwoClicked();
        else screen->btnOneClicked();
        EXPECT_EQ(screen->findChild<DeviceInfoView*>()->isVisible(), !wifiTab);
        // The sizes grow, then shrink, and come back to earlier ones, so a layout that remembers
        // its largest size or adds up offsets is caught.
        for (QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800), QSize(320, 568), QSize(375, 667)}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(wifiTab ? "Wi-Fi" : "form").arg(size.width()).toStdString());
            nav->resize(size);
            QCoreApplication::processEvents();
            if (wifiTab) {
                WifiSetupForm* form = screen->fastCfgView();
                // The form scrolls, so the visible part and each box are both mapped into the
                // coordinates of the stack before they are compared.
                const QRect view(form->viewport()->mapTo(nav.get(), QPoint(0, 0)), form->viewport()->size());
                for (const char* name : {"bv1", "stepOne", "stepTwo", "btnOperation"}) {
                    auto* box = form->widget()->findChild<QWidget*>(QLatin1String(name));
                    ASSERT_TRUE(box) << name;
                    const QRect r(box->mapTo(nav.get(), QPoint(0, 0)), box->size());
                    EXPECT_GE(r.left(), view.left()) << name;
                    EXPECT_LE(r.right(), view.right()) << name;
                    // One pixel is allowed, because QRect's centre is a whole number and rounds
                    // when the width is even.
                    EXPECT_LE(std::abs(r.center().x() - view.center().x()), 1) << name;
                }
            }
            const QStringList faults = screenchecks::AllLayoutFaults(nav.get()) + screenchecks::HiddenFaults(nav.get());
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        }
    }
}

TEST_F(Wifi, LooksAsOnTheReference) {
    net.ssid = "home";
    open();
    screen->btnTwoClicked();
    // With one step ticked, a single picture covers both the green and the red panel. startQuick()
    // below then finds this tick in place and adds just the other.
    screen->fastCfgView()->btnSOne()->click();
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/local_add_wifi.png")));
    startQuick(true);
    timers.advance(3000);
    deliver(5106, {.param1 = 244, .data = FoundRecord("a1b2c3d4e5f60001")});
    // The phone pictures land at random places: the radar is compared without them.
    for (QPushButton* b : screen->radar()->arrayBtn()) b->hide();
    // The radar leaves the tab row whole (it covered half of it).
    nav->show();
    // Checked with the stack shown and before the picture is compared, so a covered widget is
    // reported by name and not just as differing pixels.
    const QStringList faults = screenchecks::HiddenFaults(nav.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(nav.get(), QStringLiteral(XS_DEVICES_REFERENCES "/local_add_radar.png")));
    WifiConfigureView v;
    v.resize(Points::pt(375), Points::pt(560));
    v.btnComfirmLight()->click();
    EXPECT_TRUE(screenshot::MatchesReference(&v, QStringLiteral(XS_DEVICES_REFERENCES "/wifi_steps.png")));
}

// ---- network facts for real, in a namespace ----

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

TEST(WifiFactsNetns, NetmaskAndGatewayOfTheRealInterface) {
    // The new network namespace is entered in a child, so the test process keeps its own network.
    // Checks that fail in the child would not reach the parent's results; the child reports by
    // exit code instead: 77 when the setup cannot be made, 1 to 5 for the fact that was wrong. It
    // leaves with _exit() so that the parent's exit handlers and buffers are not run a second
    // time.
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 || !Sh("ip link set lo up") ||
            !Sh("ip link add wlan0 type veth peer name wpeer") || !Sh("ip link set wlan0 up") ||
            !Sh("ip link set wpeer up") || !Sh("ip addr add 10.20.3.4/16 dev wlan0"))
            _exit(77);
        SetNetworkInfo(nullptr);
        SetWifiInterface("wlan0");
        if (NetHelpers::getCurrent_Netmask() != "255.255.0.0") _exit(1);
        uint32_t gw = 0;
        // GetDefaultGateway() returns 0 when it found one, so a 0 before any route exists would be
        // an invented gateway.
        if (GetDefaultGateway(&gw) == 0) _exit(2);  // no route yet
        if (!Sh("ip route add default via 10.20.0.1 dev wlan0")) _exit(77);
        if (GetDefaultGateway(&gw) != 0) _exit(3);
        char buf[16];
        if (std::string(IPv4ToDottedString(gw, buf)) != "10.20.0.1") _exit(4);
        const QByteArray addr = WifiSetupForm::addressText();
        // Compares the beginning only, as the name servers that follow depend on the machine
        // running the test.
        if (!addr.startsWith("gateway:10.20.0.1 ip:10.20.3.4 submask:255.255.0.0 ")) _exit(5);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 99 stands for a child that was ended by a signal. It lies outside the codes used above, so a
    // crash is not taken for a wrong fact.
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    if (rc == 77) XS_REQUIRE_PEER("no network namespace here");
    EXPECT_EQ(rc, 0);
}

TEST(WifiFacts, ResolverLines) {
    // Two of the six lines that are not blank count. The comment, the search line, the IPv6 server
    // and the malformed address are skipped without ending the parse, and the order of the file is
    // kept, as it decides which server is first.
    const auto v = ParseResolvConf("# c\nnameserver 9.9.9.9\nnameserver ::1\nsearch x\nnameserver 1.1.1.1\nnameserver bad\n");
    ASSERT_EQ(v.size(), 2u);
    // Room for the longest dotted address, 15 characters and the terminator. The buffer is used
    // again for the second address, so each text is compared before the next call overwrites it.
    char buf[16];
    EXPECT_STREQ(IPv4ToDottedString(v[0], buf), "9.9.9.9");
    EXPECT_STREQ(IPv4ToDottedString(v[1], buf), "1.1.1.1");
}

} // namespace
