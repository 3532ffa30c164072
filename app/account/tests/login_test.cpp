// The login screen, the login state and the error texts on the recording double of the C API,
// in virtual time on the offscreen platform.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include "TeskSDK/TeskErrorText.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "account/AccountCredentials.h"
#include "account/LoginEnvironment.h"
#include "account/SDKParser.h"
#include "account/UserLoginViewController.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/InWindowOverlays.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

// A network the tests steer by writing its fields. It starts as reachable over Wi-Fi with no
// network name, and its route table and address list stay empty.
class FakeNet : public INetworkInfo {
public:
    int reach = ViaWiFi;
    QString ssid;
    QString currentSSID() override { return ssid; }
    std::string routeTable() override { return std::string(); }
    std::vector<uint32_t> ipv4Addresses(const QString&) override { return {}; }
    int reachability() override { return reach; }
};

// Fixes the system's preferred languages at US English, so the screen's texts and label sizes do
// not depend on the machine. A test may replace the list.
class FixedLanguage : public ILanguageSource {
public:
    QStringList langs{QStringLiteral("en-US")};
    QStringList preferredLanguages() override { return langs; }
};

// Builds a device record with only its id and name set. The record is zeroed first and at most
// size minus one bytes are copied, so both strings end in a zero even when the source is too long
// and gets cut.
SDBDeviceInfo Record(const char* id, const char* name) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    return r;
}

// Turns the hex text in which the double keeps a record argument back into the record. The smaller
// of the two sizes is copied, so short input leaves the rest zero and long input cannot run past
// the struct.
SDBDeviceInfo FromHex(const std::string& hex) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    QByteArray b = QByteArray::fromHex(QByteArray::fromStdString(hex));
    std::memcpy(&r, b.constData(), std::min((size_t)b.size(), sizeof r));
    return r;
}

// Loads the table of one language for all later texts. A test that switches to Chinese has to load
// English again before it compares English words.
void LoadLanguage(const char* code) {
    TESK_InitLanguage(QFile::encodeName(LanguageTableFile(QLatin1String(code)))
                          .constData());
}

// Gives each test its own folder, virtual timers, a steerable network and language, and a
// recording API. The hooks in the login environment write into the fixture's fields, where the
// tests read what the screen asked for.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The base path moves to the temporary folder before the settings store is reset, so the
        // store that follows works on this test's files.
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        SetNetworkInfo(&net);
        SetLanguageSource(&lang);
        capidouble::Reset();
        LoadLanguage("en");
        AppState::instance().reset();
        LoginShowControl::getInstance().setLoginType(0);
        LoginEnvironment& env = LoginEnvironment::shared();
        // Starts from a default environment, so a hook set by an earlier test cannot survive. The
        // lambdas below capture this fixture, which is why TearDown has to replace them before the
        // fixture dies.
        env = LoginEnvironment();
        env.setDeviceSource = [this](int s) { deviceSource = s; };
        env.deviceSource = [this] { return deviceSource; };
        env.showDeviceList = [this] { ++listShown; };
        // Hands the flag out once and clears it: with initSDK true the first call returns true and
        // the next one false. This is how a test sees that the device layer is restarted a single
        // time.
        env.takeInitSDK = [this] {
            bool was = initSDK;
            initSDK = false;
            return was;
        };
        nav.resize(Points::pt(Points::kScreenWidth), Points::pt(Points::kScreenHeight));
        nav.setRoot(new QWidget());
    }
    void TearDown() override {
        // A dismissed screen has no parent to delete it, so it is deleted here. One still on the
        // stack has a parent and goes with it, and the pointer is null if the screen is already
        // gone.
        if (login && !login->parent()) delete login.data();
        // Queued SDK messages are run off while the timers, network and language of this fixture
        // are still installed, since their handlers may use them.
        XMainLoop::RunPending();
        ProgressHUD::destroyInstance();
        LoginEnvironment::shared() = LoginEnvironment();
        // The three sources are members of this fixture, so the global pointers to them are
        // cleared before the members are destroyed.
        SetLanguageSource(nullptr);
        SetNetworkInfo(nullptr);
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    // Presents a new login screen and has its view loaded, so that the fields and keys exist when
    // the test reaches for them. Accounts to be found in the fields must be stored before this
    // call.
    UserLoginViewController* Show() {
        login = new UserLoginViewController();
        nav.present(login, false);
        login->loadViewIfNeeded();
        QCoreApplication::processEvents();
        return login;
    }
    bool Shown() { return nav.top() == login.data(); }
    // The overlay's error and how long it stays.
    void ExpectError(const QString& text, int ms) {
        ProgressHUD& hud = ProgressHUD::instance();
        EXPECT_EQ(hud.kind(), ProgressHUD::Error);
        EXPECT_EQ(hud.text(), text);
        // Checks the duration from both sides. For 1000 ms the message must still show after 999
        // and be gone one millisecond later, so a time too short fails as well as one too long.
        // The virtual clock makes this exact and costs no waiting.
        timers.advance(ms - 1);
        EXPECT_TRUE(hud.isShown()) << text.toStdString();
        timers.advance(1);
        EXPECT_FALSE(hud.isShown()) << text.toStdString();
    }
    // Leaves an account behind as a successful login does: the name in the settings, written out
    // to the file, and the password in the credential store under that name.
    void StoreCloudAccount(const QString& user, const QString& pwd) {
        SettingsStore::standard().setValue(QStringLiteral("username"), user);
        SettingsStore::standard().synchronize();
        AccountCredentials::setAccountPassword(user, pwd);
    }

    QTemporaryDir dir;
    ManualTimerHost timers;
    FakeNet net;
    FixedLanguage lang;
    NavigationStack nav;
    // Becomes null when the screen is deleted, so a test can tell a dismissed screen that still
    // lives from one that is gone.
    QPointer<UserLoginViewController> login;
    int deviceSource = -1;
    int listShown = 0;
    bool initSDK = false;
};

// --- error texts ---

// The codes a cloud login (message 5000) can answer with: the device-list server's codes as
// the SDK maps them, and the exchange's own. Each shows its words, or the unknown form with its
// number where the server gives the code no meaning of its own.
TEST_F(LoginTest, CodesOfTheLoginHaveTheirTexts) {
    // A null English text means that only the existence of a meaning is checked: the words may be
    // anything but the unknown form.
    const struct {
        int code;
        const char* en;
        const char* zh;  // null: the unknown form in Chinese too
    } cases[] = {
        {-213630, "Wrong password", "密码错误"},  // server 50000
        {-200001, "The user does not exist", nullptr},  // server 41001
        {-200004, nullptr, nullptr},  // server 102: a text of its own, whatever it is
        {-100000, nullptr, nullptr},
        {-99993, nullptr, nullptr},
        {-99988, "Receiving failed", nullptr},
        {-99987, nullptr, nullptr},
        {-99999, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LoadLanguage("en");
        const QString en = SDKParser::parseError(c.code);
        EXPECT_FALSE(en.startsWith(QStringLiteral("Unknown error"))) << en.toStdString();
        if (c.en) {
            EXPECT_EQ(en, QString::fromUtf8(c.en));
        }
        LoadLanguage("zh_CN");
        const QString zh = SDKParser::parseError(c.code);
        // The Chinese words of the unknown form are not spelled out here, so it is recognised by
        // the code in brackets: for -213630 the text must not contain "[-213630]".
        EXPECT_FALSE(zh.contains(QStringLiteral("[%1]").arg(c.code))) << zh.toStdString();
        if (c.zh) {
            EXPECT_EQ(zh, QString::fromUtf8(c.zh));
        }
    }
    LoadLanguage("en");
    // Server codes without a meaning the client knows keep their number for the report.
    for (int code : {-213600, -213610, -213620, -213621})
        EXPECT_EQ(SDKParser::parseError(code), QStringLiteral("Unknown error[%1]").arg(code));
}

TEST_F(LoginTest, ParseErrorGivesTheTableTextOrTheUnknownFormWithTheCode) {
    EXPECT_EQ(SDKParser::parseError(-100003), QStringLiteral("Wrong password"));
    EXPECT_EQ(SDKParser::parseError(-200001), QStringLiteral("The user does not exist"));
    // A code without a row keeps its number in the text, and a positive code such as 7 is treated
    // the same way.
    EXPECT_EQ(SDKParser::parseError(-12345), QStringLiteral("Unknown error[-12345]"));
    EXPECT_EQ(SDKParser::parseError(7), QStringLiteral("Unknown error[7]"));
    LoadLanguage("zh_CN");
    EXPECT_EQ(SDKParser::parseError(-100003), QStringLiteral("密码错误"));
    EXPECT_TRUE(SDKParser::parseError(-12345).endsWith(QStringLiteral("[-12345]")));
    // A missing table: every code takes the unknown form.
    LoadLanguage("en");
    // The path is taken while the real resources are still set. Its existence at the end shows
    // that the unknown form came from the redirected folder and not from a table that was absent
    // all along.
    const QString table = SDKParser::tablePath();
    // Only the error table is looked up anew in the empty folder. The language table is already
    // loaded, so the words "Unknown error" still come out in English.
    AppPaths::setResources(dir.path());
    EXPECT_EQ(SDKParser::parseError(-100003), QStringLiteral("Unknown error[-100003]"));
    AppPaths::setResources(QString());
    EXPECT_TRUE(QFileInfo::exists(table));
}

TEST_F(LoginTest, ErrorTableAgreesWithTheSdkErrorTexts) {
    // Every code of the SDK's shared table has a row here under the same key, and the
    // language tables say the same words.
    const QVariantMap table = PlistFile::readMap(SDKParser::tablePath());
    ASSERT_FALSE(table.isEmpty());
    int shared = 0;
    // Walks every code from -500000 to 0, since the SDK is asked code by code. A null key means
    // that it has no shared text for the number, and such codes are passed over.
    for (int code = -500000; code <= 0; ++code) {
        const char* key = TESK_ErrorKey(code);
        if (!key) continue;
        ++shared;
        SCOPED_TRACE(code);
        EXPECT_EQ(table.value(QString::number(code)).toString(), QLatin1String(key));
        QString en = QString::fromUtf8(TESK_ErrorText(code, "en"));
        // The SDK's English text may begin with a small letter where the screen's begins with a
        // capital, so the first letter is raised before the two are compared.
        en[0] = en[0].toUpper();
        EXPECT_EQ(SDKParser::parseError(code), en);
    }
    // Without this check the test would also pass if the SDK knew no code at all, because the loop
    // would then skip everything.
    EXPECT_GT(shared, 10);
    LoadLanguage("zh_CN");
    // The Chinese texts are compared as they are, since there is no letter case to adjust.
    for (int code = -500000; code <= 0; ++code)
        if (TESK_ErrorKey(code)) {
            EXPECT_EQ(SDKParser::parseError(code), QString::fromUtf8(TESK_ErrorText(code, "zh"))) << code;
        }
    // Every row's key is a key of both language tables.
    for (const char* code : {"en", "zh_CN"}) {
        LoadLanguage(code);
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QByteArray key = it.value().toString().toUtf8();
            // An unknown key comes back from the lookup as itself. A text equal to its key
            // therefore means that the loaded language has no entry for it.
            EXPECT_NE(GUI::GUI_TS(key.constData()), QString::fromUtf8(key)) << code << " " << key.constData();
        }
    }
}

// --- cloud login ---

TEST_F(LoginTest, CloudLoginChecksNetworkThenNameThenPasswordAndSendsNothing) {
    // The last row leaves both fields empty and expects the message about the name, which fixes
    // the order of those two checks. The first row has both fields filled, so only the network can
    // stop it.
    const struct {
        int reach;
        const char* user;
        const char* pwd;
        const char* text;
    } cases[] = {
        {INetworkInfo::NotReachable, "demo", "pw", "No network connection"},
        {INetworkInfo::ViaWiFi, "", "pw", "Please enter the user name"},
        {INetworkInfo::ViaWiFi, "demo", "", "Please enter the password"},
        {INetworkInfo::ViaWiFi, "", "", "Please enter the user name"},
    };
    Show();
    EXPECT_EQ(login->userPwdTF()->echoMode(), QLineEdit::Password);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        capidouble::Reset();
        net.reach = c.reach;
        login->userNameTF()->setText(QLatin1String(c.user));
        login->userPwdTF()->setText(QLatin1String(c.pwd));
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), 0);
        EXPECT_EQ(capidouble::Count("TESK_SysInitServer"), 0);
        // The login kind is set when a request goes out. It must still be 0 after a login stopped
        // by one of these checks.
        EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 0);
        // This also runs the clock until the message is gone, so the next case starts with a
        // hidden overlay.
        ExpectError(QLatin1String(c.text), 3000);
    }
    EXPECT_FALSE(SettingsStore::standard().contains(QLatin1String(SettingKeys::kConnectionMode)));
}

TEST_F(LoginTest, RefusedCloudLoginShowsItsReasonAndTheScreenStays) {
    // How long a message stays depends on the code and not on the words: "Wrong password" shows
    // for 1000 ms after -100003 but for 3000 ms after -213630. Each row therefore carries its own
    // time.
    const struct {
        int code;
        const char* text;
        int ms;
    } cases[] = {
        {-200001, "The user does not exist", 1000}, {-100001, "The user does not exist", 1000},
        {-100003, "Wrong password", 1000},          {-200003, "Wrong password", 1000},
        {-99993, "Login failed", 1000},             {-99988, "Receiving failed", 3000},
        {-213630, "Wrong password", 3000},          {-12345, "Unknown error[-12345]", 3000},
    };
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        capidouble::Reset();
        login->userNameTF()->setText(QStringLiteral("demo"));
        login->userPwdTF()->setText(QStringLiteral("bad"));
        // The scripted answer is held back until the main loop is run. That leaves room to check
        // the "Logging in..." status between the click and the refusal.
        capidouble::Script(5000, {.param1 = c.code});
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Status);
        EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Logging in..."));
        XMainLoop::RunPending();
        ExpectError(QLatin1String(c.text), c.ms);
        EXPECT_TRUE(Shown());
        // The rejected password stays in its field, so the user can correct it rather than type it
        // again.
        EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("bad"));
        // The kind is set when the request goes out, whatever the answer.
        EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 3);
    }
    // After all these refusals neither the name nor a credential file may exist, because storing
    // belongs to a successful login only.
    EXPECT_FALSE(SettingsStore::standard().contains(QStringLiteral("username")));
    EXPECT_FALSE(QFileInfo::exists(AccountCredentials::filePath()));
}

// A refused login's message in the window, at a small phone's, a phone's and a desktop's size:
// it covers none of the screen's keys and fields, and a press on "Log in" while it shows (a
// press where the key is drawn, given to whatever is on top there) logs in again; a press on
// the message itself reaches what is under it.
TEST_F(LoginTest, MessageOfARefusedLoginCoversNoKeyAndLosesNoPress) {
    // Puts the message into this window instead of one of its own, so its rectangle can be
    // compared with those of the keys in the same coordinates.
    InWindowOverlays::install(&nav);
    Show();
    nav.show();
    for (const QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        nav.resize(Points::pt(size.width()), Points::pt(size.height()));
        QCoreApplication::processEvents();
        capidouble::Reset();
        login->userNameTF()->setText(QStringLiteral("demo"));
        login->userPwdTF()->setText(QStringLiteral("bad"));
        // Each size logs in three times, with one first click and two presses while the message
        // shows, so the refusal has to be repeated for every request.
        capidouble::ScriptAlways(5000, {.param1 = -100003});
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        XMainLoop::RunPending();
        ProgressHUD& hud = ProgressHUD::instance();
        ASSERT_TRUE(hud.isShown());
        ASSERT_EQ(hud.text(), QStringLiteral("Wrong password"));
        // Message and keys have different parents, so both are mapped to the coordinates of the
        // navigation window before they are tested for overlap.
        const QRect message(hud.mapTo(&nav, QPoint(0, 0)), hud.size());
        for (QWidget* key : std::initializer_list<QWidget*>{login->loginBtn(), login->problemBtn(), login->userNameTF(),
                                                            login->userPwdTF(), login->localLoginBtn(), login->APLoginBtn()}) {
            const QRect at(key->mapTo(&nav, QPoint(0, 0)), key->size());
            EXPECT_FALSE(message.intersects(at)) << key->objectName().toStdString() << " covered by the message";
        }
        // Presses where the key is drawn, twice, while the message shows.
        for (int press = 1; press <= 2; ++press) {
            ASSERT_TRUE(hud.isShown());
            const QPoint p = login->loginBtn()->mapTo(&nav, login->loginBtn()->rect().center());
            // Takes the topmost widget at the centre of the key. Clicking the key directly would
            // pass even if the message lay over it, whereas this way the message would get the
            // press and the count below would stay behind.
            QWidget* target = nav.childAt(p);
            ASSERT_TRUE(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&nav, p));
            // The first click made one request, so the count must be 2 after the first of these
            // presses and 3 after the second.
            EXPECT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), 1 + press) << "press " << press << " on \"Log in\" lost";
            // Delivers the refusal of this press, which brings the message back for the check at
            // the start of the next round.
            XMainLoop::RunPending();
        }
        // The message takes no press of its own.
        QWidget* under = nav.childAt(message.center());
        // What lies at the middle of the message must be some widget other than the message and
        // its children, or it would swallow presses meant for the screen below.
        EXPECT_TRUE(under && under != &hud && !hud.isAncestorOf(under)) << "the message takes presses";
        hud.dismiss();
    }
    // Undoes the placement while the window still exists, so that no later overlay is put into a
    // destroyed window.
    InWindowOverlays::install(nullptr);
}

TEST_F(LoginTest, CloudLoginPostsTheListStoresTheUserAndSealsThePassword) {
    Show();
    // Loading the screen alone sets the server, before any key is pressed. The hosts joined by
    // semicolons and the port are those of the default environment.
    EXPECT_EQ(capidouble::Last("TESK_SysInitServer").args,
              (std::vector<std::string>{"127.0.0.1;127.0.0.2;127.0.0.3", "15010"}));
    capidouble::Reset();
    initSDK = true;  // a logout stopped the device layer
    login->userNameTF()->setText(QStringLiteral("alice"));
    login->userPwdTF()->setText(QStringLiteral("s3cret-pw"));
    SDBDeviceInfo recs[2] = {Record("0123456789abcdef", "Door"), Record("127.0.0.1:34567", "Yard")};
    // An answer with devices carries their count in param1 and the raw records one after the other
    // in data, so the count must match the number of records packed here.
    capidouble::Script(5000, {.param1 = 2, .data = std::string((const char*)recs, sizeof recs)});
    std::vector<std::string> seen;
    int posts = 0;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::DevListUpdate), &owner, [&](const NSMessage* m) {
        ++posts;
        // The notification carries a bare pointer to the records and their count in param1. The
        // ids are copied during the call, so the test need not rely on the records afterwards.
        auto* r = static_cast<const SDBDeviceInfo*>(m->obj);
        for (int i = 0; i < m->param1; ++i) seen.push_back(r[i].Devmac);
    });
    QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
    // The order matters: server first, then the device layer, then the list request. The middle
    // call is there because initSDK was set to true above.
    EXPECT_EQ(capidouble::Names(), (std::vector<std::string>{"TESK_SysInitServer", "TESK_InitNetSDK", "TESK_SysLoginGetDevList"}));
    EXPECT_EQ(capidouble::Last("TESK_InitNetSDK").arg(0), "0");
    // The first argument is the receiver of this screen's account object, the address to which the
    // answer with message 5000 is sent.
    EXPECT_EQ(capidouble::Last("TESK_SysLoginGetDevList").args,
              (std::vector<std::string>{std::to_string(login->account()->receiver()), "alice", "s3cret-pw"}));
    EXPECT_EQ(deviceSource, 0);
    EXPECT_TRUE(AppState::instance().isFistLogin);
    EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 3);
    EXPECT_FALSE(LoginShowControl::getInstance().isLoginByAP());
    XMainLoop::RunPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0123456789abcdef", "127.0.0.1:34567"}));
    EXPECT_EQ(listShown, 1);
    EXPECT_FALSE(Shown());
    ASSERT_TRUE(login) << "the one login screen outlives its dismissal";
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(AppState::instance().curUserName, QStringLiteral("alice"));

    // The store is reset before the checks, so they see what the login wrote to disk and not
    // values still held in memory.
    SettingsStore::resetStandard();
    SettingsStore& s = SettingsStore::standard();
    EXPECT_EQ(s.string(QStringLiteral("username")), QStringLiteral("alice"));
    EXPECT_FALSE(s.contains(QStringLiteral("password")));
    EXPECT_EQ(s.string(QLatin1String(SettingKeys::kConnectionMode)), QStringLiteral("Remote"));
    EXPECT_TRUE(s.boolean(QStringLiteral("auto")));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QStringLiteral("s3cret-pw"));
    // The password is bound to its user name. Asking for another name gives an empty string and
    // not the password of the last login.
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("bob")), QString());
    QFile cred(AccountCredentials::filePath());
    // Neither the group nor others may read or write the credential file, so all four of these
    // permission bits must be clear.
    EXPECT_EQ(cred.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // The raw bytes of both files are searched for the typed password, which must not appear in
    // clear text in either, whatever key it might be stored under.
    for (const QString& f : {AccountCredentials::filePath(), s.path()}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        EXPECT_FALSE(file.readAll().contains("s3cret-pw")) << f.toStdString();
    }
    // Shown again (after a logout): the stored account comes back, and the layer is not
    // restarted twice.
    capidouble::Reset();
    // A second screen fills both fields from storage as it loads, without being presented.
    UserLoginViewController again;
    again.loadViewIfNeeded();
    EXPECT_EQ(again.userNameTF()->text(), QStringLiteral("alice"));
    EXPECT_EQ(again.userPwdTF()->text(), QStringLiteral("s3cret-pw"));
    again.userPwdTF()->clear();
    // Unlike the loading of a new screen, this brings back only the name and leaves the password
    // field empty.
    login->resetFields();
    EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("alice"));
    EXPECT_TRUE(login->userPwdTF()->text().isEmpty());
}

TEST_F(LoginTest, PasswordKeptInTheSettingsByAnEarlierVersionMovesToTheCredentialFile) {
    SettingsStore::standard().setValue(QStringLiteral("username"), QStringLiteral("demo"));
    SettingsStore::standard().setValue(QStringLiteral("password"), QStringLiteral("old-clear"));
    SettingsStore::standard().synchronize();
    // The first call finds a clear password in the settings, moves it under the stored user name
    // and returns true. The second finds nothing left to move and returns false, so calling it at
    // every start does no harm.
    EXPECT_TRUE(AccountCredentials::migrateFromSettings());
    EXPECT_FALSE(SettingsStore::standard().contains(QStringLiteral("password")));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("demo")), QStringLiteral("old-clear"));
    EXPECT_FALSE(AccountCredentials::migrateFromSettings());
}

// --- local login ---

TEST_F(LoginTest, LocalLoginAsksForTheListWhateverTheLocalFileSaysAndStoresTheFields) {
    StoreCloudAccount(QStringLiteral("alice"), QStringLiteral("pw-1"));
    Show();
    login->userNameTF()->setText(QStringLiteral("typed"));
    login->userPwdTF()->setText(QStringLiteral("typed-pw"));
    capidouble::Reset();
    // The local login takes two exchanges: message 5060 answers for the local file, and only then
    // is the list requested and answered with 5000. The -1 here must not stop the second step.
    capidouble::Script(5060, {.param1 = -1});
    capidouble::Script(5000, {.param1 = 0});
    // Starts at -1 so that a posted list with 0 devices can be told from no post at all.
    int posts = -1;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::DevListUpdate), &owner,
                                                    [&](const NSMessage* m) { posts = m->param1; });
    QTest::mouseClick(login->localLoginBtn(), Qt::LeftButton);
    EXPECT_EQ(login->localLoginBtn()->property("tag").toInt(), 100);
    EXPECT_EQ(ProgressHUD::instance().text(), QStringLiteral("Logging in..."));
    EXPECT_EQ(deviceSource, 1);
    EXPECT_EQ(AppState::instance().curUserName, QStringLiteral("Local"));
    EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 2);
    // Two different places are involved: the local server is set up with the file under Documents,
    // while the local login is given the one under Library/Caches.
    EXPECT_EQ(capidouble::Last("TESK_SysInitLocalServer").arg(0), (dir.path() + QStringLiteral("/Documents/LocalDB.db")).toStdString());
    capidouble::Call local = capidouble::Last("TESK_SysLocalLogin");
    EXPECT_EQ(local.arg(1), (dir.path() + QStringLiteral("/Library/Caches/LocalDB.db")).toStdString());
    EXPECT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), 0);
    // Before these rounds there was no list request. After the two of them, which deliver the 5060
    // answer, there must be exactly one.
    XMainLoop::RunPending();
    XMainLoop::RunPending();
    ASSERT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), 1);
    // The list is requested with empty name and password although both fields are filled, since a
    // local login does not use the typed account.
    EXPECT_EQ(capidouble::Last("TESK_SysLoginGetDevList").args,
              (std::vector<std::string>{std::to_string(login->account()->receiver()), "", ""}));
    XMainLoop::RunPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 0);  // an empty local file still logs in
    EXPECT_FALSE(Shown());
    EXPECT_EQ(AppState::instance().curUserName, QStringLiteral("Local"));
    SettingsStore::resetStandard();
    EXPECT_EQ(SettingsStore::standard().string(QLatin1String(SettingKeys::kConnectionMode)), QStringLiteral("Local"));
    // Every successful login keeps the two fields, whichever way it went.
    EXPECT_EQ(SettingsStore::standard().string(QStringLiteral("username")), QStringLiteral("typed"));
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("typed")), QStringLiteral("typed-pw"));
    EXPECT_FALSE(SettingsStore::standard().contains(QStringLiteral("password")));
}

TEST_F(LoginTest, LocalLoginWithEmptyFieldsLeavesEmptyStoredValues) {
    // An account is stored beforehand, so the empty values at the end prove that the login
    // overwrote it and not merely that nothing was ever saved.
    StoreCloudAccount(QStringLiteral("alice"), QStringLiteral("pw-1"));
    Show();
    login->userNameTF()->clear();
    login->userPwdTF()->clear();
    capidouble::Reset();
    capidouble::Script(5060, {.param1 = 0});
    capidouble::Script(5000, {.param1 = 0});
    QTest::mouseClick(login->localLoginBtn(), Qt::LeftButton);
    // Three rounds cover both answers, first the one for the local file and then the one for the
    // list requested after it.
    for (int i = 0; i < 3; ++i) XMainLoop::RunPending();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown());
    SettingsStore::resetStandard();
    EXPECT_EQ(SettingsStore::standard().string(QStringLiteral("username")), QString());
    EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QString());
}

// --- access-point login ---

TEST_F(LoginTest, AccessPointLoginAddsTheDeviceAtTheFixedAddressThenAsksForTheList) {
    StoreCloudAccount(QStringLiteral("alice"), QStringLiteral("pw-1"));
    // The row without a password has to come first. The password stored for the second row stays
    // in the credential file, so in the other order the notice would not appear.
    const struct {
        const char* stored;
        bool notice;
    } cases[] = {{nullptr, true}, {"dev-pw", false}};
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        if (c.stored) AccountCredentials::setDevicePassword(QStringLiteral("NVR_1234"), QLatin1String(c.stored));
        if (!login) Show();
        net.ssid = QStringLiteral("NVR_1234");
        capidouble::Reset();
        capidouble::Script(5004, {.param1 = 0});
        // The list holds the access point's device (a count without its record is a bad answer).
        const SDBDeviceInfo listed = Record("192.168.10.1:34567", "NVR_1234");
        capidouble::Script(5000, {.param1 = 1, .data = std::string((const char*)&listed, sizeof listed)});
        QTest::mouseClick(login->APLoginBtn(), Qt::LeftButton);
        EXPECT_EQ(login->APLoginBtn()->property("tag").toInt(), 101);
        // All three calls are there before the main loop has run, so the list is requested without
        // waiting for the answer to the added device.
        EXPECT_EQ(capidouble::Names(), (std::vector<std::string>{"TESK_SysInitAPServer", "TESK_SysAdd_Device", "TESK_SysLoginGetDevList"}));
        // The underscore of the network name is written as its hex code, so "NVR_1234" becomes
        // "NVR_5F1234" in the file name.
        EXPECT_EQ(capidouble::Last("TESK_SysInitAPServer").arg(0), (dir.path() + QStringLiteral("/Documents/NVR_5F1234.db")).toStdString());
        capidouble::Call add = capidouble::Last("TESK_SysAdd_Device");
        EXPECT_EQ(add.arg(2), "");
        EXPECT_EQ(add.arg(3), "");
        // The record is the fifth argument and recorded as hex, so it is rebuilt here to check its
        // fields one by one.
        SDBDeviceInfo r = FromHex(add.arg(4));
        EXPECT_STREQ(r.Devmac, "192.168.10.1:34567");
        EXPECT_STREQ(r.Devname, "NVR_1234");
        // Address and port stand together in Devmac, and the port again in nPort, while the
        // separate IP field stays empty.
        EXPECT_STREQ(r.devIP, "");
        EXPECT_STREQ(r.loginName, "admin");
        EXPECT_STREQ(r.loginPsw, c.stored ? c.stored : "");
        EXPECT_EQ(r.nPort, 34567);
        EXPECT_EQ(r.nType, 0);
        EXPECT_EQ(r.nID, 0);
        EXPECT_EQ(capidouble::Last("TESK_SysLoginGetDevList").arg(1), "");
        EXPECT_EQ(capidouble::Last("TESK_SysLoginGetDevList").arg(2), "");
        // The notice appears only when no password is stored for this network and the record
        // therefore goes out with an empty one.
        EXPECT_EQ(login->findChild<QMessageBox*>(QStringLiteral("apDefaultPasswordNotice")) != nullptr, c.notice);
        // The notice is a child of the login screen, which is used again for the second case. It
        // is closed here so that it is not found where none is expected.
        for (auto* box : login->findChildren<QMessageBox*>()) box->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 1);
        EXPECT_TRUE(LoginShowControl::getInstance().isLoginByAP());
        XMainLoop::RunPending();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Shown());
        SettingsStore::resetStandard();
        EXPECT_EQ(SettingsStore::standard().string(QLatin1String(SettingKeys::kConnectionMode)), QStringLiteral("AP"));
        // The screen loaded the stored account into its fields when it was shown, and none of it
        // goes into the access-point requests. Name and password must be the same after the login.
        EXPECT_EQ(SettingsStore::standard().string(QStringLiteral("username")), QStringLiteral("alice"));
        EXPECT_EQ(AccountCredentials::accountPassword(QStringLiteral("alice")), QStringLiteral("pw-1"));
        // The login dismissed the screen but did not delete it, so the same object is presented
        // again for the next round.
        nav.present(login, false);
    }
}

TEST_F(LoginTest, AccessPointLoginOffADeviceNetworkOnlyAlerts) {
    Show();
    // The kind is set to 3 first, because the test could not tell an untouched 0 from one written
    // by the click. Still 3 at the end means that the press changed nothing.
    LoginShowControl::getInstance().setLoginType(3);
    capidouble::Reset();
    // A network name that is not a device's stops the login before the first SDK call, so the
    // double must have recorded nothing.
    net.ssid = QStringLiteral("home");
    QTest::mouseClick(login->APLoginBtn(), Qt::LeftButton);
    auto* box = login->findChild<QMessageBox*>(QStringLiteral("apAlert"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Prompt"));
    EXPECT_EQ(box->text(), QStringLiteral("Please check your Wi-Fi setting and make sure you are connected to the device's access point."));
    EXPECT_TRUE(capidouble::Names().empty());
    EXPECT_EQ(LoginShowControl::getInstance().getLoginType(), 3);
    EXPECT_FALSE(SettingsStore::standard().contains(QLatin1String(SettingKeys::kConnectionMode)));
    box->close();
}

TEST_F(LoginTest, AccessPointFileNamesStayInsideTheDocumentsFolder) {
    const QString docs = dir.path() + QStringLiteral("/Documents/");
    // Names that would cause trouble in a path: separators of both kinds, dots at either end,
    // letters outside ASCII, and a percent sequence that must not be decoded into a slash.
    for (const char* ssid : {"NVR/../../x", "NVR..", "DVR\\x", "IPC\xe4\xb8\xad", ".hidden", "NVR_%2F"}) {
        SCOPED_TRACE(ssid);
        const QString p = UserLoginViewController::apDeviceFilePath(QString::fromUtf8(ssid));
        ASSERT_TRUE(p.startsWith(docs));
        const QString name = p.mid(docs.size());
        EXPECT_FALSE(name.contains(u'/'));
        // Only plain letters, digits, dot, underscore and hyphen may be left, and no leading dot,
        // so the name can neither climb out of the folder nor be a hidden file.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._-]+$")).match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(name.startsWith(u'.'));
        EXPECT_TRUE(name.endsWith(QStringLiteral(".db")));
    }
    // Two networks must not share a file. With the slash written as _2F the first name becomes
    // "NVR_2Fx", just like the second as typed. They stay apart because the underscore is encoded
    // too, which makes the second "NVR_5F2Fx".
    EXPECT_NE(UserLoginViewController::apDeviceFilePath(QStringLiteral("NVR/x")),
              UserLoginViewController::apDeviceFilePath(QStringLiteral("NVR_2Fx")));
    // A name of 200 letters is cut to 64, and ".db" adds 3, so the path is 67 characters longer
    // than the folder.
    EXPECT_EQ(UserLoginViewController::apDeviceFilePath(QString(200, u'N')).size(), docs.size() + 64 + 3);
}

TEST_F(LoginTest, AccessPointRecordNameIsChineseInGb18030AndCutToItsFieldThePasswordWhole) {
    SDBDeviceInfo r = UserLoginViewController::apDeviceRecord(QString::fromUtf8("NVR_\xe4\xb8\xad"), QString());
    // The device name goes into the record in the GBK encoding and not as UTF-8, so the bytes are
    // compared with the converted string.
    EXPECT_EQ(QByteArray(r.Devname), GUI::UTF8StrToGBKData(QString::fromUtf8("NVR_\xe4\xb8\xad")));
    r = UserLoginViewController::apDeviceRecord(QString(300, u'x'), QString(16, u'p'));
    // The name field keeps its last byte for the terminating zero, so 300 letters are cut to one
    // less than the size of the field.
    EXPECT_EQ(std::strlen(r.Devname), sizeof r.Devname - 1);
    // With all 16 bytes in use there is no terminating zero in the field, so the comparison gives
    // the length itself and does not treat the field as a C string.
    EXPECT_EQ(QByteArray(r.loginPsw, 16), QByteArray(16, 'p')) << "16 bytes fill the field";
    // A password the record cannot hold is never cut into it.
    r = UserLoginViewController::apDeviceRecord(QStringLiteral("NVR_1"), QString(17, u'p'));
    EXPECT_EQ(r.loginPsw[0], 0);
}

TEST_F(LoginTest, DeviceAddedAnswers) {
    Show();
    // The same code means different things on different networks. On the device's own network
    // -99992 is expected, as the device was added by an earlier login, and only takes the status
    // down. Elsewhere it is shown as an error.
    const struct {
        const char* ssid;
        int code;
        const char* text;
        int ms;
    } cases[] = {
        {"NVR_1234", -99992, nullptr, 0},
        {"home", -99992, "The device already exists", 1000},
        {"home", -99999, "Invalid argument", 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        net.ssid = QLatin1String(c.ssid);
        // A status is put up first, so a hidden overlay afterwards proves that the answer took it
        // down.
        ProgressHUD::instance().showStatus(QStringLiteral("busy"));
        // The answer goes to the receiver of the devices object, which handles message 5004, and
        // not to that of the account object.
        capidouble::Deliver(login->devices()->receiver(), 5004, 0, {.param1 = c.code});
        XMainLoop::RunPending();
        if (!c.text) EXPECT_FALSE(ProgressHUD::instance().isShown());
        else ExpectError(QLatin1String(c.text), c.ms);
    }
    SDBDeviceInfo rec = Record("192.168.10.1:34567", "NVR_1234");
    std::string added;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(QLatin1String(Notify::OnAddDev), &owner, [&](const NSMessage* m) {
        added = static_cast<const SDBDeviceInfo*>(m->obj)->Devmac;
    });
    capidouble::Deliver(login->devices()->receiver(), 5004, 0, {.param1 = 0, .data = std::string((const char*)&rec, sizeof rec)});
    XMainLoop::RunPending();
    EXPECT_EQ(added, "192.168.10.1:34567");
    // Adding a device posts its record but does not finish a login, so the screen must still be on
    // top.
    EXPECT_TRUE(Shown());
}

TEST_F(LoginTest, HelpAndRegistrationFillTheFieldsAndATapPutsTheKeyboardAway) {
    Show();
    nav.show();
    // The call goes through the delegate interface, the way another screen passes on a name and
    // password. The sender may be null.
    UserInfoDelegate* d = login;
    d->sendUserInfoByself(nullptr, QStringLiteral("bob"), QStringLiteral("pw-2"));
    EXPECT_EQ(login->userNameTF()->text(), QStringLiteral("bob"));
    EXPECT_EQ(login->userPwdTF()->text(), QStringLiteral("pw-2"));
    // A field gets the keyboard focus only in the active window, so the window is activated first.
    // Otherwise the field might never have had the focus it is meant to lose.
    nav.activateWindow();
    login->userPwdTF()->setFocus();
    // The point near the corner lies on the screen's background, outside the fields and keys. The
    // press there takes the focus away and must not start a login.
    QTest::mouseClick(login, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(login->userPwdTF()->hasFocus());
    EXPECT_EQ(capidouble::Count("TESK_SysLoginGetDevList"), 0);
}

TEST_F(LoginTest, LoginKindStartsAtNone) {
    LoginShowControl& c = LoginShowControl::getInstance();
    EXPECT_EQ(c.getLoginType(), 0);
    EXPECT_FALSE(c.isLoginByAP());
    // Of the kinds set in these tests, 1 for the access point, 2 for the local login and 3 for the
    // cloud, only 1 makes isLoginByAP true.
    c.setLoginType(1);
    EXPECT_TRUE(c.isLoginByAP());
}

TEST_F(LoginTest, BottomLabelsAreLargerInChinese) {
    // The language setting comes before the system's language: "english" on a Chinese system gives
    // 10. Only an empty setting or "auto" falls back on the preferred language, so the empty one
    // with zh-Hant-CN gives 14.
    const struct {
        const char* setting;
        const char* preferred;
        int size;
    } cases[] = {{"zh_cn", "en-US", 14},      {"zh_tw", "en-US", 14},         {"english", "zh-Hans-CN", 10},
                 {"ko_kr", "zh-Hans-CN", 10}, {"", "zh-Hans-CN", 14},          {"", "zh-Hant-CN", 14},
                 {"", "en-US", 10},           {"auto", "zh-Hans-CN", 14}};
    for (const auto& c : cases) {
        lang.langs = {QLatin1String(c.preferred)};
        EXPECT_EQ(UserLoginViewController::bottomLabelPointSize(QLatin1String(c.setting)), c.size) << c.setting << c.preferred;
    }
}

TEST_F(LoginTest, ScreenPicture) {
    Show();
    nav.show();
    // Images and texts are checked by name before the whole picture is compared, so a wrong one is
    // reported by its own line and not merely as a difference in the picture.
    EXPECT_EQ(Images::shownName(login->logoIV()), QStringLiteral("logo.png"));
    EXPECT_EQ(Images::shownName(login->loginBackIV()), QStringLiteral("LoginBackImage.png"));
    EXPECT_EQ(login->loginBtn()->text(), QStringLiteral("Log in"));
    EXPECT_EQ(Images::shownName(login->loginBtn()), QStringLiteral("login.png"));
    EXPECT_EQ(Images::shownName(login->localLoginBtn()->findChild<QLabel*>(QStringLiteral("icon"))), QStringLiteral("LocalLogin.png"));
    EXPECT_EQ(login->otherLoginLb()->text(), QStringLiteral("Other ways to log in"));
    EXPECT_EQ(login->userNameTF()->placeholderText(), QStringLiteral("User name"));
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/login.png")));
}

// The login screen built without its password field does not pass for the login screen.
TEST_F(LoginTest, ScreenPictureWithoutThePasswordFieldFails) {
    Show();
    nav.show();
    // Only this field is hidden, and the comparison must notice it. If it let a missing field
    // pass, a match in the test above would prove little.
    login->userPwdTF()->hide();
    EXPECT_TRUE(screenshot::DiffersFromReference(&nav, QStringLiteral(XS_ACCOUNT_REFERENCES "/login.png"),
                                                 QStringLiteral("userPwdTF")));
}

} // namespace
