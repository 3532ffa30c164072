// Push registration and notification display, against the local push stand-in on loopback;
// the banner's delay in virtual time.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include "TeskSDK/XMainLoop.h"
#include "main/AppDelegate.h"
#include "main/PushPlatform.h"
#include "shell/ProgressHUD.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"
#include "main/RemoteNotifications.h"
#include "pushsim/PushSim.h"
#include "shell/AppPaths.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "shell/XYShowAlertView.h"
#include "XsDeadline.h"

namespace {

// Finds a visible message box by object name. Null means that no such alert is up, so tests use it
// for presence and absence alike; hidden boxes do not count.
QMessageBox* Alert(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w))
            if (b->objectName() == QLatin1String(name) && b->isVisible()) return b;
    return nullptr;
}

// Closes every box, then delivers the pending deferred deletes at once, so that a box deleted
// later on close is gone on return and cannot be taken for the next alert.
void CloseAlerts() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w)) b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A platform whose user switched notifications off; registration is only counted.
class OffPlatform : public IPushPlatform {
public:
    // Nothing answers a registration here, so neither a token nor a failure follows from it.
    int registrations = 0;
    void registerForRemoteNotifications() override { ++registrations; }
    bool notificationsEnabled() override { return false; }
};

// Gives each test its own settings folder, a clock moved by hand and a push service on loopback.
// The alerts and the banner are shared by the whole process, so TearDown has to clear them.
class PushTest : public ::testing::Test {
protected:
    // The banner is compared with a stored picture, which needs the same font on every machine.
    static void SetUpTestSuite() { screenshot::UseFixedFont(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The base folder comes first: the settings store dropped on the next line is then opened
        // again in this test's folder.
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        // UI timers now fire only through timers.advance(), while socket traffic still takes real
        // time and is waited for with qWaitFor.
        SetTimerHost(&timers);
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        CloseAlerts();
        XYShowAlertView::shareInstance()->hide();
        // The host is a member of this fixture, so it must be unhooked before the fixture is
        // destroyed.
        SetTimerHost(nullptr);
    }
    QVariantMap Payload(const char* json) { return ParsePushPayload(QByteArray(json)); }

    QTemporaryDir dir;
    ManualTimerHost timers;
    pushsim::PushServer server;
};

TEST(PushText, TokenBytesBecomeLowerCaseHex) {
    QByteArray token;
    // Bytes 0xA0 to 0xBF each have a letter as first digit, so upper case output would be noticed.
    // 32 bytes at two digits give the 64 characters expected.
    for (int i = 0; i < 32; ++i) token.append(char(0xA0 + i));
    const QString t = RemoteNotifications::tokenText(token);
    EXPECT_EQ(t.size(), 64);
    EXPECT_EQ(t, t.toLower());
    EXPECT_TRUE(t.startsWith(QLatin1String("a0a1a2a3")));
    // Rules out a printed form of the bytes with brackets and spaces between groups.
    EXPECT_FALSE(t.contains(u' ') || t.contains(u'<'));
    // Anything but 32 bytes is not a token.
    for (int n : {0, 31, 33, 64}) EXPECT_TRUE(RemoteNotifications::tokenText(QByteArray(n, 'x')).isEmpty()) << n;
}

TEST(PushText, AlertTextOfPayloads) {
    // An alert that is not a string is written out as JSON, so 7 becomes "7" and an object its
    // compact text. A missing or null alert, an "aps" that is no object and text that is not JSON
    // all give "(null)".
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"aps":{"alert":"Motion at door"}})", "Motion at door"},
        {R"({"aps":{"alert":{"body":"x"}}})", R"({"body":"x"})"},
        {R"({"aps":{"alert":7}})", "7"},
        {R"({"aps":{"badge":1}})", "(null)"},
        {R"({"aps":"alert"})", "(null)"},
        {R"({"other":1})", "(null)"},
        {R"({"aps":{"alert":null}})", "(null)"},
        {"not json", "(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteNotifications::alertText(ParsePushPayload(c.json)), QString::fromUtf8(c.text)) << c.json;
}

TEST_F(PushTest, LaunchRegistersAndKeepsTheServiceToken) {
    QString token;
    LoopbackPushPlatform platform(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tesk_app"));
    // The token is filled in through this reference once the service answers, so the string has to
    // outlive `push`.
    RemoteNotifications push(token, &platform);
    push.canRemoteNotification(true);
    EXPECT_TRUE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag)));
    // The answer comes over a socket, so the event loop must run until the token is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !token.isEmpty(); }, xs::DeadlineMs(3000))) << "no token";
    EXPECT_EQ(token, QString::fromLatin1(server.lastToken().toHex()));
    EXPECT_EQ(token.size(), 64);
    EXPECT_EQ(Alert("PushDisabledAlert"), nullptr);
    EXPECT_EQ(Alert("PushNotificationAlert"), nullptr);
    // The flag is on disk, not only in memory.
    SettingsStore::resetStandard();
    EXPECT_TRUE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag)));

    // A notification while running: the banner 1.0 s later, not before.
    XYShowAlertView* banner = XYShowAlertView::shareInstance();
    banner->hide();
    // Having the token does not yet show that the service counts this client as registered.
    // Delivering before it does could reach nobody, and deliver() returns the number reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.registeredCount() == 1; }, xs::DeadlineMs(3000)))
        << server.registeredCount() << " registration(s)";
    ASSERT_EQ(server.deliver(R"({"aps":{"alert":"Alarm: channel 1"}})"), 1);
    // The notification also crosses the socket. The clock may move only once the banner's timer
    // exists, or the 999 ms would pass before the delay has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.pending() == 1; }, xs::DeadlineMs(3000)))
        << timers.pending() << " timer(s) pending";
    timers.advance(999);
    EXPECT_FALSE(banner->isVisible());
    timers.advance(1);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->property("detailText").toString(), QStringLiteral("Alarm: channel 1"));
    EXPECT_FALSE(banner->property("title").toString().isEmpty());
    // A tap only hides it.
    QTest::mouseClick(banner, Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(PushTest, RefusedRegistrationAlertsAndKeepsTheToken) {
    QString token = QStringLiteral("earlier");
    // Set before registering, so the very first request is refused.
    server.setRefusal("no entitlement");
    LoopbackPushPlatform platform(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tesk_app"));
    RemoteNotifications push(token, &platform);
    push.canRemoteNotification(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Alert("PushTokenFailedAlert") != nullptr; }, xs::DeadlineMs(3000)))
        << "no alert; token \"" << token.toStdString() << "\"";
    EXPECT_EQ(token, QStringLiteral("earlier"));
    // The service's reason, "no entitlement", is not passed on to the user.
    EXPECT_TRUE(Alert("PushTokenFailedAlert")->informativeText().isEmpty());
    // A token of the wrong length is a failure too.
    CloseAlerts();
    // Handed in directly, without the service: 16 bytes are not the 32 a token needs, so
    // tokenText() gives an empty text. The earlier alert was closed first, or it would satisfy the
    // check below.
    push.didRegisterForRemoteNotificationsWithDeviceToken(QByteArray(16, 'x'));
    EXPECT_NE(Alert("PushTokenFailedAlert"), nullptr);
    EXPECT_EQ(token, QStringLiteral("earlier"));
}

TEST_F(PushTest, UnreachableServiceIsARegistrationFailure) {
    QString token;
    quint16 port = 0;
    {
        // The system picks a free port, and leaving the block closes the listener, so that
        // connecting to the port is refused.
        QTcpServer gone;  // a port nothing listens on any more
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    LoopbackPushPlatform platform(QStringLiteral("127.0.0.1"), port, QStringLiteral("tesk_app"));
    RemoteNotifications push(token, &platform);
    push.registerNotification();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Alert("PushTokenFailedAlert") != nullptr; }, xs::DeadlineMs(3000)))
        << "no alert; token \"" << token.toStdString() << "\"";
    EXPECT_TRUE(token.isEmpty());
}

TEST_F(PushTest, LaunchFromANotificationShowsItsAlert) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"aps":{"alert":"Door opened"}})", "Door opened"},
        {R"({"aps":{"sound":"x"}})", "(null)"},
    };
    // Each pass closes its alerts at the end; otherwise Alert() could return the first payload's
    // box in the second pass.
    for (const auto& c : cases) {
        QString token;
        OffPlatform off;
        RemoteNotifications push(token, &off);
        int folders = 0;
        // Counts the calls of the hook, which is expected to run once per launch.
        push.createCacheDirectory = [&] { ++folders; };
        push.canRemoteNotification(true, Payload(c.json));
        EXPECT_EQ(off.registrations, 1);
        EXPECT_EQ(folders, 1);
        // Notifications are off on this platform: that alert comes as well.
        EXPECT_NE(Alert("PushDisabledAlert"), nullptr);
        QMessageBox* box = Alert("PushNotificationAlert");
        ASSERT_NE(box, nullptr) << c.json;
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(c.text));
        // The flag is stored as true although the platform has notifications off: it keeps the
        // argument passed in, not the user's permission.
        EXPECT_TRUE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag)));
        CloseAlerts();
    }
}

TEST_F(PushTest, WithoutAPushServiceNothingRegistersOrAlerts) {
    QString token;
    // Port 0 means that no service is configured and gives a null platform, which
    // RemoteNotifications accepts.
    EXPECT_EQ(RemoteNotifications::configuredPlatform(QStringLiteral("127.0.0.1"), 0), nullptr);
    RemoteNotifications push(token, nullptr);
    push.canRemoteNotification(true);
    EXPECT_EQ(Alert("PushDisabledAlert"), nullptr);
    EXPECT_TRUE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag)));
    push.canRemoteNotification(false);
    // The default passed here is true, so a false result proves that false was really stored and
    // the key is not just absent.
    EXPECT_FALSE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag), true));
}

// In virtual time the notifications arrive at 0 and 500 ms, so their banners are due at 1000 and
// 1500 ms. The second neither cancels nor restarts the first one's timer: at 1499 ms "first" is
// still up.
TEST_F(PushTest, SecondNotificationReplacesTheFirstEachAfterItsOwnSecond) {
    QString token;
    RemoteNotifications push(token, nullptr);
    XYShowAlertView* banner = XYShowAlertView::shareInstance();
    banner->hide();
    push.didReceiveRemoteNotification(Payload(R"({"aps":{"alert":"first"}})"));
    timers.advance(500);
    push.didReceiveRemoteNotification(Payload(R"({"aps":{"alert":"second"}})"));
    timers.advance(500);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->detailText(), QStringLiteral("first"));
    timers.advance(499);
    EXPECT_EQ(banner->detailText(), QStringLiteral("first"));
    timers.advance(1);
    EXPECT_EQ(banner->detailText(), QStringLiteral("second"));
    EXPECT_TRUE(screenshot::MatchesReference(banner, QStringLiteral(XS_REFERENCE_DIR "/push_banner.png")));
}

TEST_F(PushTest, ActionsOnlyComplete) {
    QString token = QStringLiteral("kept");
    RemoteNotifications push(token, nullptr);
    for (const char* id : {"action1", "action2"}) {
        int done = 0;
        // The completion must run exactly once and before the call returns, as nothing is pumped
        // here. No pending timer means that no banner was scheduled for the payload.
        push.handleActionWithIdentifier(QLatin1String(id), Payload(R"({"aps":{"alert":"a"}})"), [&] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_EQ(token, QStringLiteral("kept"));
        EXPECT_EQ(timers.pending(), size_t(0));
    }
}

TEST_F(PushTest, ApplicationLaunchRegistersWithTheConfiguredService) {
    capidouble::Reset();
    auto app = std::make_unique<AppDelegate>();
    // The platform and the launch payload are set before didFinishLaunching(), which uses both.
    app->pushPlatform =
        std::make_unique<LoopbackPushPlatform>(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tesk_app"));
    app->launchNotification = Payload(R"({"aps":{"alert":"Camera 2 offline"}})");
    app->didFinishLaunching();
    EXPECT_TRUE(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag)));
    // The launch alert is up as soon as the call returns, whereas the token needs the wait below.
    QMessageBox* box = Alert("PushNotificationAlert");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Camera 2 offline"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->devToken == QString::fromLatin1(server.lastToken().toHex()); },
                                xs::DeadlineMs(3000)))
        << "token \"" << app->devToken.toStdString() << "\", the service's \"" << server.lastToken().toHex().toStdString() << "\"";
    CloseAlerts();
    // The delegate goes first, then the main loop runs what is still queued, and the progress
    // display is destroyed last, so that nothing of this launch reaches the next test.
    app.reset();
    XMainLoop::RunPending();
    ProgressHUD::destroyInstance();
}

}  // namespace
