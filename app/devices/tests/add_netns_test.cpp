// End to end inside network namespaces the test makes (a veth pair): the LAN search list
// finds the simulated device and its row's login works; quick configuration shows the device
// that announces itself on the radar. In their own program: the SDK keeps the sockets of its
// first start, so these run before any start outside the namespaces.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include "DevicesEndToEnd.h"
#include <QPointer>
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
#include "add/FoundDeviceRadar.h"
#include "add/LanSearchList.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "add/SearchDevice.h"
#include "wifi/WifiSetupForm.h"
#include "add/QrCodeReader.h"
#include "list/DeviceListViewController.h"
#include "shell/BackgroundWork.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "shell/TableView.h"
#include "simdevice/LanResponder.h"
#include "simdevice/SimDevice.h"
#include "XsRequire.h"
#include <QTest>
#include <fcntl.h>
#include <arpa/inet.h>
#include "shell/NetHelpers.h"
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

} // namespace

namespace {

// Gives 0 only when the command ran and succeeded; its output is dropped, so the return value is
// all a caller learns.
int Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Moves only the calling thread into the named network namespace; threads it starts afterwards
// inherit it. The descriptor can be closed right away, because the thread itself keeps the
// namespace in use. Without the needed privileges setns fails and the thread stays where it was.
bool EnterNs(const std::string& name) {
    int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

// Two namespaces joined by a veth pair: 10.79.0.1 (this side) and 10.79.0.2 (the device).
struct Veth {
    // The process id keeps two runs at the same time from using the same namespace names. The
    // interface names vs and vd can be fixed, as each exists only inside its own namespace.
    std::string mine = "adS" + std::to_string(getpid()), dev = "adD" + std::to_string(getpid());
    // Opened when the object is made, before the test moves, since afterwards this path would lead
    // to the new namespace.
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
        // Stops at the first failure, as when the test may not make namespaces; the destructor
        // removes whatever was made until then.
        for (auto& c : cmds)
            if (Run(c) != 0) return false;
        return home >= 0;
    }
    // Runs fn in a thread of its own, so the caller never leaves its namespace. Sockets opened by
    // fn stay in the device's namespace after the thread has ended, and so do threads that fn
    // starts. The join lets fn use the caller's locals by reference. When the namespace cannot be
    // entered, fn does not run and the result is false.
    bool inDevice(const std::function<void()>& fn) {
        bool ok = false;
        std::thread t([&] {
            ok = EnterNs(dev);
            if (ok) fn();
        });
        t.join();
        return ok;
    }
    // Goes back to the first namespace before deleting the two, so that the next test starts from
    // there. The deletions ignore errors, which also covers a build that stopped halfway.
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
    // Declared first and therefore destroyed last, after the device, the responder and the screens
    // that use the network.
    Veth net;
    if (!net.build()) XS_REQUIRE_PEER("network namespaces not available");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    devicese2e::UseHome(home);

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    o.bindAddress = "10.79.0.2";
    o.serialNo = "0123456789abcdef";
    simdevice::SimDevice device(o);
    simdevice::LanResponder responder;
    // Start gives 0 on success, so -1 shows that a call was never reached. The results are carried
    // out of the lambda because an ASSERT inside it would only leave the lambda, not the test.
    int started = -1, lan = -1;
    ASSERT_TRUE(net.inDevice([&] {
        // The device starts before the responder's answer is filled in, since the answer carries
        // the port it listens on.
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
    devicese2e::Receiver rx;
    // Started only after this thread has moved, so the search goes out over the pair and not over
    // the machine's real network.
    const int id = devicese2e::StartLocalSdk(home, &rx);
    ASSERT_GT(id, 0);
    {
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER; }, 10000));
        auto* add = new LocalAddDeviceViewController();
        nav.present(add);
        add->searchDevice();
        // The search answers arrive over time, so the test waits for the first entry before it
        // reads index 0.
        ASSERT_TRUE(devicese2e::RunUntil([&] { return !add->searchView()->resultArray.isEmpty(); }, 10000));
        EXPECT_EQ(add->searchView()->resultArray[0].deviceSerialNo, QString::fromStdString(o.serialNo));
        EXPECT_EQ(add->searchView()->resultArray[0].deviceIp, "10.79.0.2");
        SearchDevice* cell = add->searchView()->cellAt(0);
        ASSERT_TRUE(cell);
        // Sends real key events to the password field, as typing would, instead of setting its
        // text.
        QTest::keyClicks(cell->pswField, "pw");
        cell->checkBox->click();
        // The 0 is the index of the ticked result, the only device that answers on this network.
        add->confirmAdd({0});
        ASSERT_TRUE(devicese2e::RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        rx.last = 0;
        // A device found by the search is known by its serial number, unlike one added by address,
        // whose id is address and port.
        ASSERT_EQ(TESK_DevGetChnName(id, o.serialNo.c_str(), "admin", "pw", 0), 0);
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_DEV_GET_CHN_NAME; }, 20000));
        EXPECT_GE(rx.p1, 0);

        // The add screen closes itself a moment after a good add, with whatever was shown above
        // it: the next screen is shown once it has gone.
        QPointer<LocalAddDeviceViewController> closing(add);
        ASSERT_TRUE(devicese2e::RunUntil([&] { return closing.isNull(); }, 10000));

        // The two-page screen's search fills its form from the same answer.
        auto* twoPage = new AddDeviceViewController();
        nav.present(twoPage);
        twoPage->manualAddView()->searchBtn()->click();
        // The form is filled when the answer arrives, not by the click itself, so an empty field
        // only means that the search is still running.
        ASSERT_TRUE(devicese2e::RunUntil([&] { return !twoPage->manualAddView()->numberTextField()->text().isEmpty(); }, 10000));
        EXPECT_EQ(twoPage->manualAddView()->numberTextField()->text(), QString::fromStdString(o.serialNo));
    }
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    // The responder and the device stop after the SDK is down, so it does not lose its peers while
    // it still runs.
    responder.Stop();
    device.Stop();
    AppState::instance().reset();
    AppPaths::setBase(QString());
}

namespace {
// The real facts of this side of the pair, with the network name a phone would have.
class HomeWifi : public LinuxNetworkInfo {
public:
    QString currentSSID() override { return QStringLiteral("home"); }
};
} // namespace

// Starts the SDK without a receiver or the local account server, because the screen itself must
// pick up the announcement. The form is taken through its steps up to the radar, then the device's
// message is sent from the other namespace until it shows.
TEST(AddDeviceEndToEnd, QuickConfigurationShowsTheAnnouncedDeviceOnTheRadar) {
    Veth net;
    if (!net.build()) XS_REQUIRE_PEER("network namespaces not available");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    devicese2e::UseHome(home);
    ASSERT_TRUE(EnterNs(net.mine));
    HomeWifi wifi;
    SetNetworkInfo(&wifi);
    // Address facts are read from this side of the pair, as no wireless interface exists in the
    // namespace.
    SetWifiInterface(QStringLiteral("vs"));
    const std::string deviceConf = home.filePath("device.conf").toStdString();
    std::ofstream(deviceConf) << "ShutdownWaitMs=0\nPeriodicLanSearch=0\n";
    // Has to be set before TESK_Init, so that the start finds this configuration.
    setenv("TESK_DEVICE_CONF", deviceConf.c_str(), 1);
    SInitParam init{};
    init.appType = 4;
    ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, home.filePath("cfg").toUtf8().constData());
    {
        NavigationStack nav;
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        auto* add = new LocalAddDeviceViewController();
        nav.present(add);
        add->prepareNetworkData();
        BackgroundWork::WaitForIdle();  // the network history, read off the GUI thread
        // The first call waits for the background read to end, and this one hands its result over
        // on the GUI thread; the form's next steps come after both.
        BackgroundWork::DeliverReady();
        add->judgeIfZQDev();
        add->btnTwoClicked();
        add->fastCfgView()->txPW()->setText(QStringLiteral("s3cret"));
        add->fastCfgView()->btnSOne()->click();
        add->fastCfgView()->btnSTwo()->click();
        add->fastCfgView()->btnOperation()->click();
        // Called directly in place of a tap on the alert's button.
        add->alertClicked(308, 0);
        // Asks whether the view would be seen if the add screen were shown, which holds even
        // though the test never shows the window itself.
        ASSERT_TRUE(add->radar()->playView() && add->radar()->playView()->isVisibleTo(add));
        // The device, on the other end of the pair, announces itself until it is seen.
        const std::string text =
            "{ \"NetWork.NetCommon\" : { \"HostIP\" : \"10.79.0.2\", \"MAC\" : \"00:12:34:56:78:9a\", "
            "\"SN\" : \"0123456789abcdef\", \"TCPPort\" : 34567, \"DeviceType\" : 00, \"HostName\" : \"cam\" }, "
            "\"Ret\" : 100 }";
        // Datagrams can get lost or arrive before anything listens, so the announcement is
        // repeated: at most 50 rounds of up to 200 ms, about 10 seconds in all.
        for (int i = 0; i < 50 && add->_arrayAP.isEmpty(); ++i) {
            net.inDevice([&] {
                int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in d{};
                d.sin_family = AF_INET;
                d.sin_port = htons(34571);
                inet_pton(AF_INET, "10.79.0.1", &d.sin_addr);
                sendto(fd, text.data(), text.size(), 0, (sockaddr*)&d, sizeof d);
                ::close(fd);
            });
            devicese2e::RunUntil([&] { return !add->_arrayAP.isEmpty(); }, 200);
        }
        // Fatal on purpose: the next line reads index 0, which an empty array does not have.
        ASSERT_EQ(add->_arrayAP.size(), 1);
        EXPECT_EQ(add->_arrayAP[0].deviceSerialNo, "0123456789abcdef");
        EXPECT_EQ(add->radar()->arrayBtn().size(), 1);
        add->radar()->radarCancel()->click();
        // Cancelling the radar must also stop the countdown behind it.
        EXPECT_FALSE(add->timerRunning());
    }
    TESK_UnInit(0);
    XMainLoop::RunPending();
    // wifi is a local object, so the pointer to it is withdrawn before it goes out of scope; the
    // interface name is process-wide and is set back as well.
    SetNetworkInfo(nullptr);
    SetWifiInterface(QStringLiteral("wlan0"));
    AppState::instance().reset();
    AppPaths::setBase(QString());
}
