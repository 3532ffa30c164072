// End to end: the alarm screens through the real SDK (cloud login, alarm push client)
// against the simulated cloud's push, picture and configuration servers on loopback. The
// service addresses reach the SDK the way a deployment gives them: its settings file.
#include <QFile>
#include "TeskSDK/TeskMessages.h"
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include "AlarmFixture.h"
#include "TeskSDK/TeskSDK.h"
#include "alarm/AlarmScreens.h"
#include "alarm/FunctionPushViewController.h"
#include "shell/AppState.h"
#include "alarm/AlarmTableView.h"
#include "alarm/PushWarningJson.h"
#include "alarm/PushWarningViewController.h"
#include "alarm/SearchAlarmInfo.h"
#include "cloudsim/CloudSim.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include <QDir>
#include "testing/SdkWaits.h"

namespace {

const char* kSerial = "0123456789abcdef";

cloudsim::CloudSim& Sim() {
    static cloudsim::CloudSim* sim = [] {
        auto* s = new cloudsim::CloudSim();
        if (s->Start() != 0) ADD_FAILURE() << "cloud simulator did not start";
        return s;
    }();
    return *sim;
}

// Settings file of the SDK, written before the SDK reads its settings.
void WriteSettings(const std::string& folder) {
    const std::string https = "127.0.0.1:" + std::to_string(Sim().HttpsPort());
    std::ofstream out(folder + "/cloud.conf");
    out << "CaFile=" << Sim().CaFile() << "\n"
        << "Scheme.MI_SERVER=https\nServer.MI_SERVER=" << https << "\n"
        << "Scheme.VANTOR=https\nServer.VANTOR=" << https << "\n"
        << "Server.CFG_SERVER=127.0.0.1:" << Sim().AddListener("cfg") << "\n"
        << "Port.Push=" << Sim().AddListener("push") << "\n"
        << "Port.AlarmPicture=" << Sim().AddListener("pic") << "\n"
        << "Cloud.PushDomain=127.0.0.1\nCloud.AlarmPicDomain=127.0.0.1\n";
    out.close();
    std::ofstream dev(folder + "/device.conf");
    dev << "ShutdownWaitMs=0\n";
    dev.close();
    setenv("TESK_CLOUD_CONF", (folder + "/cloud.conf").c_str(), 1);
    setenv("TESK_DEVICE_CONF", (folder + "/device.conf").c_str(), 1);
}

class LoginReceiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER) result = m->param1, done = true;
    }
    bool done = false;
    int result = 0;
};

class AlarmEndToEnd : public AlarmFixture {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir settings;
        WriteSettings(settings.path().toStdString());
        SInitParam init{};
        init.appType = 4;
        ASSERT_EQ(TESK_Init(nullptr, &init, 0, nullptr, 0), 0);
        TESK_SetTeskStrAttr(2, (settings.path() + "/cfg").toUtf8().constData()); // configuration folder
        ASSERT_EQ(TESK_SysInitServer("127.0.0.1", 15010), 0); // cloud mode
        cloudsim::Account a;
        a.user = "alice@example.com";
        a.password = "secret-1";
        a.userId = "u1";
        cloudsim::Device d;
        d.mac = kSerial;
        d.text = {{"name", "Door"}, {"username", "admin"}, {"password", "pw"}, {"ip", ""}, {"port", "34567"}, {"type", "1"}};
        d.codes = {{"pms", "pms-code-0001"}, {"dss", "d1"}, {"css", "c1"}, {"tps", "t1"}, {"rps", "r1"}, {"p2p", "p1"}};
        a.devices = {d};
        Sim().AddAccount(a);
        for (const char* id : {"7001", "7002", "7003"})
            Sim().AddAlarm(kSerial, std::string("\"AlarmID\":\"") + id +
                                        "\",\"AlarmEvent\":\"VideoMotion:4096\",\"AlarmTime\":\"2024-03-05 10:00:00\"");
        QImage img(176, 144, QImage::Format_RGB32);
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x < 176; ++x) img.setPixel(x, y, qRgb(x, y, (x * y) % 256));
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", 95);
        Sim().SetAlarmPicture(jpg.toStdString());
        // A cloud login brings the devices' service codes, the push code among them.
        LoginReceiver r;
        int id = TESK_RegisterReceiver(&r);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "alice@example.com", "secret-1", 1), 0);
        const bool answered = testwait::Until([&] { return r.done; }, 15000, [] { XMainLoop::WaitAndRun(20); },
                                              "the cloud login's answer", std::chrono::milliseconds(0));
        TESK_UnRegisterReceiver(id);
        ASSERT_TRUE(answered);
        ASSERT_GT(r.result, 0);
    }
    static void TearDownTestSuite() {
        TESK_UnInit(1);
        XMainLoop::RunPending();
        Sim().Stop();
    }
    // Runs the SDK's answers and Qt's turns until pred holds (a few seconds at most on a quiet
    // machine, raised on slow builds and busy ones).
    static bool WaitFor(const std::function<bool()>& pred, int ms = 10000, const char* what = nullptr) {
        return testwait::RunUntil(pred, ms, what);
    }
};

TEST_F(AlarmEndToEnd, SearchAndBothPictureKindsReachTheirFolders) {
    struct Rec : ITeskSDKReceiver {
        void OnTeskSDKResult(MsgContent* m) override {
            if (m->id == TeskMsg::EMSG_MC_SearchAlarmInfo && m->param1 >= 0)
                for (const QByteArray& t : PushWarningJson::splitTexts((const char*)m->pData, m->param1, m->param3)) {
                    PushWarningJson j;
                    j.parseJsonData(t);
                    if (j.getStartTime()) ids << j.getuId().value_or(QString());
                }
            if (m->id == TeskMsg::EMSG_MC_SearchAlarmInfo) searched = true;
            if (m->id == TeskMsg::EMSG_MC_SearchAlarmPic) pics.push_back({m->param1, QString::fromUtf8(m->str)});
        }
        bool searched = false;
        QStringList ids;
        std::vector<std::pair<int, QString>> pics;
    } rec;
    int id = TESK_RegisterReceiver(&rec);
    // The library's log to a file and to standard output (as with --verbose): neither may
    // carry the device's picture code, which the picture requests carry in their path.
    QTemporaryDir logDir;
    const QString logFile = logDir.path() + QStringLiteral("/log.txt");
    Tesk_LogInit(0, nullptr, 0, logFile.toUtf8().constData(), 3);
    testing::internal::CaptureStdout();
    SearchAlarmInfo s;
    s.setHUser(id);
    s.setUuid(kSerial);
    s.setStartTime({2024, 3, 5, 0, 0, 0, 0, 0});
    s.setEndTime({2024, 3, 5, 0, 23, 59, 59, 0});
    ASSERT_EQ(s.searchInfo(), 0);
    ASSERT_TRUE(WaitFor([&] { return rec.searched; }));
    EXPECT_EQ(rec.ids, (QStringList{"7001", "7002", "7003"}));
    s.setUId(7002);
    s.setFileName(SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), "7002"));
    s.setFilePath(SearchAlarmInfo::pictureFile(SearchAlarmInfo::path(), "7002"));
    ASSERT_EQ(s.searchAlarmThumbnail(), 0);
    ASSERT_EQ(s.searchAlarmPic(), 0);
    const bool both = WaitFor([&] { return rec.pics.size() == 2; });
    const std::string out = testing::internal::GetCapturedStdout();
    Tesk_LogInit(0, nullptr, 0, nullptr, 0);
    ASSERT_TRUE(both);
    TESK_UnRegisterReceiver(id);
    // The log client writes on its own turn.
    QByteArray logged;
    WaitFor([&] {
        QFile log(logFile);
        if (log.open(QIODevice::ReadOnly)) logged = log.readAll();
        return logged.contains("/7002.jpeg");
    }, 5000);
    EXPECT_NE(logged.indexOf("/download/***/"), -1) << "the requests were logged, code masked";
    EXPECT_EQ(logged.indexOf("pms-code-0001"), -1) << logged.constData();
    EXPECT_EQ(out.find("pms-code-0001"), std::string::npos) << out;
    for (auto& [code, path] : rec.pics) EXPECT_EQ(code, 0) << path.toStdString();
    EXPECT_FALSE(QImage(s.fileName()).isNull());
    EXPECT_FALSE(QImage(s.filePath()).isNull());
    // The two requests run side by side: the full picture's is among them, in either order.
    bool full = false;
    for (const auto& r : Sim().Requests("pic")) full = full || r.path == "/download/pms-code-0001/0123456789abcdef/7002.jpeg";
    EXPECT_TRUE(full);
}

TEST_F(AlarmEndToEnd, ListShowsThumbnailsAndATapOpensThePicture) {
    NavigationStack nav;
    nav.resize(320, 568);
    nav.setRoot(new QWidget());
    nav.show();
    PushWarningViewController* vc = AlarmScreens::openAlarmList(nav.currentWidget(), kSerial);
    ASSERT_TRUE(WaitFor([&] { return vc->tableView()->visibleCells().size() == 3; }));
    auto thumbName = [&](qulonglong tag) {
        PushWarningCell* c = vc->visibleCellWithTag(tag);
        return c ? c->pushImageView()->property("imageName").toString() : QString();
    };
    ASSERT_TRUE(WaitFor([&] { return thumbName(7001) == "7001.jpg" && thumbName(7002) == "7002.jpg" && thumbName(7003) == "7003.jpg"; }));
    PushWarningCell* c = vc->visibleCellWithTag(7003);
    QTest::mouseClick(c->pushImageView(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return c->ZQimageView()->isShowing(); }));
    EXPECT_EQ(c->ZQimageView()->alarmImageView()->property("imageName").toString(), "7003.jpg");
    EXPECT_TRUE(c->ZQimageView()->alarmImage().has_value());
    vc->backAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A full picture that the picture server does not give (an error page, a link closed before a
// byte) says why over the list, as the other failed downloads do, and opens nothing; the list
// stays usable. The picture kept for a look: <build>/test-artefacts/alarm/.
TEST_F(AlarmEndToEnd, AFullPictureThatDoesNotComeSaysWhy) {
    NavigationStack nav;
    nav.resize(375, 667);
    nav.setRoot(new QWidget());
    nav.show();
    // The overlay's words inside the window, as the application shows them.
    InWindowOverlays::install(&nav);
    PushWarningViewController* vc = AlarmScreens::openAlarmList(nav.currentWidget(), kSerial);
    ASSERT_TRUE(WaitFor([&] { return vc->tableView()->visibleCells().size() == 3; }));
    struct Case {
        const char* what;
        cloudsim::Faults faults;
        qulonglong alarm;
    } cases[] = {
        {"an error page", [] { cloudsim::Faults f; f.refuseStatus = 503; return f; }(), 7001},
        {"closed before a byte", [] { cloudsim::Faults f; f.closeEarly = true; return f; }(), 7002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().SetFaults("pic", c.faults);
        PushWarningCell* cell = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (cell = vc->visibleCellWithTag(c.alarm)) != nullptr; }));
        QTest::mouseClick(cell->pushImageView(), Qt::LeftButton);
        const QString prefix = FormLabel::text(GUI::GUI_TS("Download_failed"));
        ASSERT_TRUE(WaitFor([&] { return ProgressHUD::instance().isShown() && ProgressHUD::instance().text().startsWith(prefix); }, 20000,
                            "the failed download's words"))
            << ProgressHUD::instance().text().toStdString();
        EXPECT_GT(ProgressHUD::instance().text().size(), prefix.size() + 1);
        EXPECT_FALSE(cell->ZQimageView()->isShowing());
        QDir().mkpath(QStringLiteral(XS_TEST_ARTEFACTS));
        nav.grab().save(QStringLiteral(XS_TEST_ARTEFACTS "/full-picture-failed-%1.png").arg(c.alarm));
        Sim().ClearFaults();
        ProgressHUD::instance().dismiss();
    }
    vc->backAction();
    InWindowOverlays::install(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The push settings screen: the init record and the switch reach the simulated push service
// through the real push client; the answer turns the switch on and the file records it.
TEST_F(AlarmEndToEnd, PushSwitchSubscribesTheDeviceWithTheInitToken) {
    const QString token = QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12");
    PushEnvironment::shared().deviceToken = [token] { return token; };
    SDBDeviceInfo rec;
    std::memset(&rec, 0, sizeof rec);
    std::strncpy(rec.Devmac, kSerial, sizeof rec.Devmac - 1);
    std::strncpy(rec.Devname, "Door", sizeof rec.Devname - 1);
    auto dev = std::make_shared<NSDeviceInfo>();
    dev->setUserData(&rec);
    AppState::instance().allDevs = {dev};
    NavigationStack nav;
    nav.setRoot(new QWidget());
    auto* s = new FunctionPushViewController();
    nav.present(s);
    ASSERT_EQ(s->rowCount(), 1);
    EXPECT_TRUE(s->mc_isInit);
    s->cell(0)->mySwitch()->click();
    // The init answer (6011) may come first and only takes the overlay away.
    ASSERT_TRUE(WaitFor([&] { return Sim().Subscriptions().count(kSerial) == 1 && PushData::load().size() == 1; }));
    EXPECT_TRUE(s->cell(0)->mySwitch()->isChecked());
    const auto subs = Sim().Subscriptions();
    ASSERT_EQ(subs.count(kSerial), 1u);
    EXPECT_EQ(subs.at(kSerial), token.toStdString());
    EXPECT_TRUE(PushData::load().value(0).toMap().value(QStringLiteral("IF_OPEN")).toBool());
    s->cell(0)->mySwitch()->click();
    ASSERT_TRUE(WaitFor([&] {
        return Sim().Subscriptions().count(kSerial) == 0 &&
               !PushData::load().value(0).toMap().value(QStringLiteral("IF_OPEN")).toBool();
    }));
    EXPECT_FALSE(s->cell(0)->mySwitch()->isChecked());
    nav.setRoot(new QWidget());
    AppState::instance().allDevs.clear();
    PushEnvironment::shared() = PushEnvironment();
}
