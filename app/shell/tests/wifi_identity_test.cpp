// The Wi-Fi name and router address the screens ask for come from NetworkManager on the system
// bus: here a bus of the test's own (dbus-daemon) with a stand-in NetworkManager answering on a
// thread of its own. The screens' questions are answered from what was last read; the bus is
// asked on a worker, never on the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <memory>

#include "shell/BackgroundWork.h"
#include "shell/NetHelpers.h"
#include "XsDeadline.h"

namespace {

const char kNm[] = "org.freedesktop.NetworkManager";
const char kDevice[] = "/org/freedesktop/NetworkManager/Devices/3";
const char kAccessPoint[] = "/org/freedesktop/NetworkManager/AccessPoint/7";

// The few calls the application makes of NetworkManager.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        QVariant out;
        if (m.member() == QLatin1String("GetDeviceByIpIface") && m.arguments().value(0).toString() == QLatin1String("wlan0")) {
            out = QVariant::fromValue(QDBusObjectPath(QLatin1String(kDevice)));
        } else if (m.member() == QLatin1String("Get")) {
            const QString name = m.arguments().value(1).toString();
            if (m.path() == QLatin1String(kDevice) && name == QLatin1String("ActiveAccessPoint"))
                out = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(QLatin1String(kAccessPoint)))));
            else if (m.path() == QLatin1String(kAccessPoint) && name == QLatin1String("Ssid"))
                out = QVariant::fromValue(QDBusVariant(QByteArray("HomeNet")));
            else if (m.path() == QLatin1String(kAccessPoint) && name == QLatin1String("HwAddress"))
                out = QVariant::fromValue(QDBusVariant(QStringLiteral("aa:bb:cc:dd:ee:ff")));
        }
        ++asked;
        bus.send(out.isValid() ? m.createReply(out) : m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no")));
        return true;
    }
    std::atomic<int> asked{0};
};

class WifiIdentity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        daemon = new QProcess();
        daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (!daemon->waitForStarted(10000) || !daemon->waitForReadyRead(10000)) return;
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        // Before anything in this process opens the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        // The stand-in answers on a thread of its own, whatever the GUI thread does.
        thread = new QThread();
        thread->start();
        nm = new FakeNetworkManager();
        nm->moveToThread(thread);
        QMetaObject::invokeMethod(
            nm,
            [] {
                QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-nm"));
                registered = bus.registerVirtualObject(QStringLiteral("/org/freedesktop/NetworkManager"), nm,
                                                       QDBusConnection::SubPath) &&
                             bus.registerService(QLatin1String(kNm));
            },
            Qt::BlockingQueuedConnection);
    }
    static void TearDownTestSuite() {
        BackgroundWork::WaitForIdle();
        if (thread) {
            QMetaObject::invokeMethod(
                nm,
                [] {
                    QDBusConnection::disconnectFromBus(QStringLiteral("fake-nm"));
                    delete nm;
                },
                Qt::BlockingQueuedConnection);
            thread->quit();
            thread->wait();
            delete thread;
        }
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(10000);
            delete daemon;
        }
    }
    void SetUp() override {
        if (!registered) GTEST_SKIP() << "no bus of the test's own (dbus-daemon)";
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    static inline QThread* thread = nullptr;
    static inline FakeNetworkManager* nm = nullptr;
    static inline bool registered = false;
};

TEST_F(WifiIdentity, AnsweredFromTheLastReadWhichRunsOffTheGuiThread) {
    SetNetworkInfo(nullptr);  // the Linux provider
    // The first question finds nothing read yet: it answers at once and starts the read (asked
    // on the GUI thread, the bus would have answered it with the name).
    EXPECT_EQ(NetHelpers::getCurrent_SSID(), QString());
    EXPECT_EQ(NetHelpers::getCurrent_Mac(), QString());
    xs::WaitUntil([] { return !NetHelpers::getCurrent_SSID().isEmpty(); }, std::chrono::milliseconds(20000),
                  [] {
                      BackgroundWork::WaitForIdle();
                      QCoreApplication::processEvents();
                  },
                  std::chrono::milliseconds(10));
    EXPECT_EQ(NetHelpers::getCurrent_SSID(), QStringLiteral("HomeNet")) << "read within " << xs::DeadlineMs(20000) << " ms";
    EXPECT_EQ(NetHelpers::getWifiName(), QStringLiteral("HomeNet"));
    EXPECT_EQ(NetHelpers::getCurrent_Mac(), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    // The device, its access point, the name and the address were asked of the bus.
    EXPECT_GE(nm->asked.load(), 4);
}

}  // namespace
