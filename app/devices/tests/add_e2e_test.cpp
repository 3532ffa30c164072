// End to end: the add screen on the real SDK in local mode adds the simulated device by its
// address and port; the device list shows it online and its session logs in. A picture of
// the device's serial-number code fills the address field.
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <qrencode.h>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "add/AddDeviceViewController.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/QrCodeReader.h"
#include "list/DeviceListViewController.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "add/SearchDevice.h"
#include "shell/TableView.h"
#include "simdevice/LanResponder.h"
#include "simdevice/SimDevice.h"
#include "XsRequire.h"
#include <QTest>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        last = m->id;
        p1 = m->param1;
        if (m->id == 5000 && m->param1 >= 0) GUI::SendMessag(QLatin1String(Notify::DevListUpdate), m->pData, m->param1);
    }
    int last = 0, p1 = 0;
};

bool RunUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        XMainLoop::WaitAndRun(20);
        QApplication::processEvents();
    }
    return true;
}

class Permitted : public ICameraPermission {
public:
    Status authorizationStatusForVideo() override { return NotDetermined; }
};

} // namespace

TEST(AddDeviceEndToEnd, AddsTheSimulatedDeviceByAddressAndReadsItsCode) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();
    TESK_InitLanguage((AppPaths::resources() + QStringLiteral("/lang/en.txt")).toUtf8().constData());
    Permitted permitted;
    SetCameraPermission(&permitted);

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice device(o);
    ASSERT_EQ(device.Start(), 0);
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);

    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_SysInitLocalServer(home.filePath("LocalDB.db").toUtf8().constData());
    Receiver rx;
    const int id = TESK_RegisterReceiver(&rx);
    {
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5000; }, 10000));
        EXPECT_TRUE(list->deviceListArr.isEmpty());

        LocalAddDeviceViewController::install();
        list->navigationBar()->btnRight()->click();
        auto* add = qobject_cast<LocalAddDeviceViewController*>(nav.top());
        ASSERT_TRUE(add);
        DeviceInfoView* form = add->infoView();

        // The code of the device's serial number, read from a picture.
        QRcode* code = QRcode_encodeString8bit(o.serialNo.c_str(), 0, QR_ECLEVEL_M);
        ASSERT_TRUE(code);
        const int scale = 5, side = (code->width + 8) * scale;
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(Qt::white);
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    for (int d = 0; d < scale * scale; ++d) img.setPixel((x + 4) * scale + d % scale, (y + 4) * scale + d / scale, 0);
        QRcode_free(code);
        const QString file = home.filePath("serial.png");
        ASSERT_TRUE(img.save(file));
        form->qrCodeBtn()->click();
        QrReaderViewController* reader = add->reader();
        ASSERT_TRUE(reader);
        QSignalSpy read(reader, &QrReaderViewController::readFinished);
        reader->readPictureFile(file);
        ASSERT_TRUE(read.wait(5000));
        EXPECT_EQ(form->devIPTF()->text(), QString::fromStdString(o.serialNo));
        EXPECT_EQ(nav.top(), add);

        // By address and port.
        form->DDNSBtn()->click();
        form->deviceNameTF()->setText(QStringLiteral("Porch"));
        form->devIPTF()->setText(QStringLiteral("127.0.0.1"));
        form->portTF()->setText(QString::number(device.Port()));
        form->passwordTF()->setText(QStringLiteral("pw"));
        QSignalSpy closed(add, &LocalAddDeviceViewController::closed);
        form->sureBtn()->click();
        ASSERT_TRUE(RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        const QString devId = QStringLiteral("127.0.0.1:%1").arg(device.Port());
        auto row = list->GetTableItemInfoBySN(devId);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title, QStringLiteral("Porch"));
        EXPECT_TRUE(RunUntil([&] { return row->devInfo->state() != NSDeviceInfo::StateUnknown; }, 15000));
        EXPECT_EQ(row->devInfo->state(), NSDeviceInfo::StateOnline);
        EXPECT_TRUE(RunUntil([&] { return closed.count() == 1; }, 5000));
        EXPECT_EQ(nav.top(), list);

        // The stored login works: the device's session logs in and answers.
        rx.last = 0;
        ASSERT_EQ(TESK_DevGetChnName(id, devId.toUtf8().constData(), "admin", "pw", 0), 0);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5100; }, 15000));
        EXPECT_GE(rx.p1, 0);

        // The local list kept it: a new listing brings it back.
        TESK_SysLoginGetDevList(id, "", "", 2);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5000; }, 10000));
        EXPECT_EQ(list->deviceListArr.size(), 1);
        DeviceListViewController::addDeviceScreenFactory() = nullptr;
    }
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    device.Stop();
    SetCameraPermission(nullptr);
    AppState::instance().reset();
    AppPaths::setBase(QString());
}

TEST(AddDeviceEndToEnd, TwoPageFormAddsTheSimulatedDeviceByAddress) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();
    TESK_InitLanguage((AppPaths::resources() + QStringLiteral("/lang/en.txt")).toUtf8().constData());

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice device(o);
    ASSERT_EQ(device.Start(), 0);
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);

    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_SysInitLocalServer(home.filePath("LocalDB.db").toUtf8().constData());
    Receiver rx;
    const int id = TESK_RegisterReceiver(&rx);
    {
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5000; }, 10000));

        AddDeviceViewController::install();
        list->navigationBar()->btnRight()->click();
        auto* add = qobject_cast<AddDeviceViewController*>(nav.top());
        ASSERT_TRUE(add);
        ManualAddView* form = add->manualAddView();
        form->deviceNameTextField()->setText(QStringLiteral("Gate"));
        form->numberTextField()->setText(QStringLiteral("127.0.0.1"));
        form->protTextField()->setText(QString::number(device.Port()));
        form->advancedClicked();
        form->passwordTextField()->setText(QStringLiteral("pw"));
        QSignalSpy closed(add, &AddDeviceViewController::closed);
        form->confirmBtn()->click();
        ASSERT_TRUE(RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        const QString devId = QStringLiteral("127.0.0.1:%1").arg(device.Port());
        auto row = list->GetTableItemInfoBySN(devId);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title, QStringLiteral("Gate"));
        EXPECT_TRUE(RunUntil([&] { return row->devInfo->state() != NSDeviceInfo::StateUnknown; }, 15000));
        EXPECT_EQ(row->devInfo->state(), NSDeviceInfo::StateOnline);
        EXPECT_TRUE(RunUntil([&] { return closed.count() == 1; }, 5000));
        EXPECT_TRUE(RunUntil([&] { return nav.top() == list; }, 3000));
        DeviceListViewController::addDeviceScreenFactory() = nullptr;
    }
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    device.Stop();
    AppState::instance().reset();
    AppPaths::setBase(QString());
}

namespace {

int Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

bool EnterNs(const std::string& name) {
    int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Two namespaces joined by a veth pair: 10.79.0.1 (this side) and 10.79.0.2 (the device).
struct Veth {
    std::string mine = "adS" + std::to_string(getpid()), dev = "adD" + std::to_string(getpid());
    int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    bool build() {
        const std::string cmds[] = {
            "ip netns add " + mine, "ip netns add " + dev, "ip -n " + mine + " link set lo up",
            "ip -n " + dev + " link set lo up",
            "ip link add name vs netns " + mine + " type veth peer name vd netns " + dev,
            "ip -n " + mine + " addr add 10.79.0.1/24 broadcast 10.79.0.255 dev vs",
            "ip -n " + dev + " addr add 10.79.0.2/24 broadcast 10.79.0.255 dev vd", "ip -n " + mine + " link set vs up",
            "ip -n " + dev + " link set vd up", "ip -n " + mine + " route add default dev vs",
            "ip -n " + dev + " route add default dev vd"};
        for (auto& c : cmds)
            if (Run(c) != 0) return false;
        return home >= 0;
    }
    bool inDevice(const std::function<void()>& fn) {
        bool ok = false;
        std::thread t([&] {
            ok = EnterNs(dev);
            if (ok) fn();
        });
        t.join();
        return ok;
    }
    ~Veth() {
        if (home >= 0) {
            setns(home, CLONE_NEWNET);
            ::close(home);
        }
        Run("ip netns del " + mine);
        Run("ip netns del " + dev);
    }
};

} // namespace

TEST(AddDeviceEndToEnd, LanSearchListsTheSimulatedDeviceAndItsRowLogsIn) {
    Veth net;
    if (!net.build()) XS_REQUIRE_PEER("network namespaces not available");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    AppPaths::setBase(home.path());
    SettingsStore::resetStandard();
    AppState::instance().reset();
    TESK_InitLanguage((AppPaths::resources() + QStringLiteral("/lang/en.txt")).toUtf8().constData());

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    o.bindAddress = "10.79.0.2";
    o.serialNo = "0123456789abcdef";
    simdevice::SimDevice device(o);
    simdevice::LanResponder responder;
    int started = -1, lan = -1;
    ASSERT_TRUE(net.inDevice([&] {
        started = device.Start();
        simdevice::LanAnswer a;
        a.mac = "00:12:34:00:00:01";
        a.serial = o.serialNo;
        a.hostIp = "10.79.0.2";
        a.tcpPort = device.Port();
        responder.SetAnswers({a});
        lan = responder.Start();
    }));
    ASSERT_EQ(started, 0);
    ASSERT_EQ(lan, 0);
    // The SDK's threads start after this and stay on this side of the pair.
    ASSERT_TRUE(EnterNs(net.mine));
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);
    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    TESK_SysInitLocalServer(home.filePath("LocalDB.db").toUtf8().constData());
    Receiver rx;
    const int id = TESK_RegisterReceiver(&rx);
    {
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5000; }, 10000));
        auto* add = new LocalAddDeviceViewController();
        nav.present(add);
        add->searchDevice();
        ASSERT_TRUE(RunUntil([&] { return !add->resultArray.isEmpty(); }, 10000));
        EXPECT_EQ(add->resultArray[0].deviceSerialNo, QString::fromStdString(o.serialNo));
        EXPECT_EQ(add->resultArray[0].deviceIp, "10.79.0.2");
        SearchDevice* cell = add->cellAt(0);
        ASSERT_TRUE(cell);
        QTest::keyClicks(cell->pswField, "pw");
        cell->checkBox->click();
        add->confirmAdd({0});
        ASSERT_TRUE(RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        rx.last = 0;
        ASSERT_EQ(TESK_DevGetChnName(id, o.serialNo.c_str(), "admin", "pw", 0), 0);
        ASSERT_TRUE(RunUntil([&] { return rx.last == 5100; }, 20000));
        EXPECT_GE(rx.p1, 0);
    }
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    responder.Stop();
    device.Stop();
    AppState::instance().reset();
    AppPaths::setBase(QString());
}
