// The side menu, the settings screen and the general settings on the recording double of the
// C API, in virtual time on the offscreen platform; the cache cleaning on a temporary folder.
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include "TestHome.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/Language.h"
#include <QAction>
#include <QWheelEvent>
#include "shell/ActionSheet.h"
#include "shell/BackgroundWork.h"
#include "shell/AlarmShared.h"
#include "shell/AppState.h"
#include "shell/ClickPicViewController.h"
#include "shell/Config.h"
#include "shell/CacheFiles.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/HelpViewController.h"
#include "shell/Images.h"
#include "shell/LeftViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/MyNavigationBar.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/ShareService.h"
#include "shell/SideMenuContainer.h"
#include "shell/StreamSetViewController.h"
#include "shell/VersionViewController.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

QString T(const char* key) { return GUI::GUI_TS(key); }

void Touch(const QString& path, int bytes = 16) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// Holds the worker that makes the named C API call inside it until release(): an SDK slow to
// stop, while the test takes the screen away.
class SlowCall {
public:
    // The observer runs on the thread that makes the call, so waiting in it holds that thread
    // inside the call. Use this for calls made by a worker: on the GUI thread the wait would also
    // block the code that has to call release().
    explicit SlowCall(std::string name) : m_name(std::move(name)) {
        capidouble::SetObserver([this](const capidouble::Call& c) {
            if (c.name != m_name) return;
            std::unique_lock<std::mutex> lock(m_mu);
            // The predicate covers both orders: if release() has already run when the call comes,
            // m_released is true and the worker passes without waiting. It also sends a spurious
            // wake-up back to waiting.
            m_cv.wait(lock, [this] { return m_released; });
        });
    }
    // The order matters. WaitForIdle before release() would wait for a worker that is itself
    // waiting, and clearing the observer or destroying the mutex before the worker is idle could
    // pull them away while it is still inside the lambda.
    ~SlowCall() {
        release();
        BackgroundWork::WaitForIdle();
        capidouble::SetObserver(nullptr);
    }
    void release() {
        {
            // The flag is set under the mutex so the waiting thread cannot test it and fall asleep
            // between the change and the notification. A second call, as from the destructor after
            // a test released early, changes nothing.
            std::lock_guard<std::mutex> lock(m_mu);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    std::string m_name;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_released = false;
};

// Sets up a side menu container of 375 by 667 points with one plain widget as the device list and
// another as the login, so the tests can tell which screen is on top by comparing pointers.
// Launches are counted instead of run.
class SettingsScreens : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        menu = std::make_unique<SideMenuContainer>();
        menu->resize(Points::pt(375), Points::pt(667));
        devices = new QWidget();
        devices->setObjectName(QStringLiteral("DeviceList"));
        // Without this the container would release the device list when another entry becomes the
        // root, as it does with the settings screen. The tests check both.
        menu->keepRootAlive(devices);
        menu->setRootViewController(devices);
        left = new LeftViewController();
        menu->setLeftViewController(left);
        login = new QWidget(menu.get());
        login->setObjectName(QStringLiteral("Login"));
        login->hide();
        AppState& app = AppState::instance();
        app.menuController = menu.get();
        app.deviceController = devices;
        app.loginController = [this]() -> QWidget* { return login; };
        app.ayLaunching = [this] { ++launches; };
        menu->show();
    }
    void TearDown() override {
        // Work still queued or running is finished while the menu exists. Then the menu goes, with
        // the login widget it owns, and after it the objects that live for the whole process.
        Settle();
        menu.reset();
        ClickPicViewController::DestroyInstance();
        ProgressHUD::destroyInstance();
        // The registry outlives a test, and one test registers a factory that writes to its own
        // local counter. Clearing it here covers a test that stopped early at an ASSERT.
        ScreenRegistry::registerScreen(ScreenId::FunctionPushViewController, nullptr);
        ShareService::instance().reset();
        XMainLoop::RunPending();
        // AppState holds a plain pointer to the menu and lambdas that capture this fixture, so it
        // must be emptied before the fixture is destroyed.
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    void Store(const char* key, const QVariant& v) {
        // An invalid QVariant removes the key, which lets a test tell a setting that is absent
        // from one stored as an empty string.
        if (v.isValid()) SettingsStore::standard().setValue(QLatin1String(key), v);
        else SettingsStore::standard().remove(QLatin1String(key));
    }
    void OpenMenu() {
        menu->showLeftViewController(false);
        ASSERT_TRUE(left->isVisible());
    }
    QString RowText(int row) {
        auto* cell = qobject_cast<LeftMainTableViewCell*>(left->myTableView()->cellForRow(row));
        return cell ? cell->titleLab()->text() : QString();
    }
    template <class S> S* Top() { return qobject_cast<S*>(menu->top()); }
    // The settings screen as the menu opens it.
    LocalConfigureViewController* OpenSettings() {
        OpenMenu();
        // Settings is the last row whether or not the push row is there: row 3 of four or row 4 of
        // five. The entry becomes the root, so the result is read from rootViewController and not
        // from top.
        left->myTableView()->tapRow(left->cellNum() - 1);
        return qobject_cast<LocalConfigureViewController*>(menu->rootViewController());
    }
    GeneralViewController* OpenGeneral(LocalConfigureViewController* settings) {
        settings->dataListTView()->tapRow(1);
        Settle();
        return Top<GeneralViewController>();
    }
    void TapIcon(LocalConfigureViewController* s) { QTest::mouseClick(s->IconIView(), Qt::LeftButton); }

    std::unique_ptr<SideMenuContainer> menu;
    QPointer<QWidget> devices;
    LeftViewController* left = nullptr;
    QPointer<QWidget> login;
    int launches = 0;
};

// Push shows as an extra row when the flag is on and the mode is neither Local nor AP. A mode that
// was not stored or is empty counts with Remote: {"", true} gives five rows with Push at index 3,
// {"Remote", false} gives four with Settings there.
TEST_F(SettingsScreens, MenuRowsFollowTheModeAndThePushFlag) {
    struct Case {
        const char* mode;  // null: never stored
        bool push;
        int rows;
        const char* fourth;
    } cases[] = {
        {"Local", true, 4, "Settings"}, {"AP", true, 4, "Settings"},  {"Remote", true, 5, "Push"},
        {nullptr, true, 5, "Push"},     {"Remote", false, 4, "Settings"}, {"", true, 5, "Push"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(absent)");
        Store(SettingKeys::kConnectionMode, c.mode ? QVariant(QString::fromLatin1(c.mode)) : QVariant());
        Store(SettingKeys::kPushFlag, c.push);
        menu->hideLeftViewController(false);
        OpenMenu();  // each appearance counts again
        EXPECT_EQ(left->cellNum(), c.rows);
        EXPECT_EQ(left->myTableView()->numberOfRows(), c.rows);
        EXPECT_EQ(RowText(3), T(c.fourth));
        EXPECT_EQ(RowText(0), T("DeviceList"));
        EXPECT_EQ(RowText(c.rows - 1), T("Settings"));
        auto* cell = qobject_cast<LeftMainTableViewCell*>(left->myTableView()->cellForRow(1));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(Images::shownName(cell->leftImage()), "Local_Records");  // no ".png" ending
    }
    EXPECT_EQ(left->headerLabel()->text(), T("Main_Menu"));
}

TEST_F(SettingsScreens, ChoosingEntriesMakesThemTheRoot) {
    Store(SettingKeys::kConnectionMode, QStringLiteral("Remote"));
    Store(SettingKeys::kPushFlag, true);
    int pushMade = 0;
    ScreenRegistry::registerScreen(ScreenId::FunctionPushViewController, [&pushMade] {
        ++pushMade;
        auto* w = new QWidget();
        w->setObjectName(QStringLiteral("Push"));
        return w;
    });

    OpenMenu();
    left->myTableView()->tapRow(4);
    QPointer<QWidget> first = menu->rootViewController();
    ASSERT_TRUE(qobject_cast<LocalConfigureViewController*>(first));
    EXPECT_FALSE(menu->isLeftViewControllerShown());
    EXPECT_EQ(left->selectedRow(), 4);
    OpenMenu();
    left->myTableView()->tapRow(4);
    // Settle lets a deferred deletion of the replaced screen happen; before it the QPointer may
    // still be set.
    Settle();
    EXPECT_NE(menu->rootViewController(), first.data());  // a fresh screen each time
    EXPECT_TRUE(first.isNull());                          // the replaced one is released

    OpenMenu();
    left->myTableView()->tapRow(3);
    EXPECT_EQ(menu->rootViewController()->objectName(), "Push");
    EXPECT_EQ(pushMade, 1);

    // The device list is the same instance each time, state kept.
    devices->setProperty("state", 7);
    OpenMenu();
    left->myTableView()->tapRow(0);
    Settle();
    ASSERT_FALSE(devices.isNull());
    EXPECT_EQ(menu->rootViewController(), devices.data());
    EXPECT_EQ(devices->property("state").toInt(), 7);
    OpenMenu();
    left->myTableView()->tapRow(4);
    Settle();
    ASSERT_FALSE(devices.isNull());  // kept while another root shows
    OpenMenu();
    left->myTableView()->tapRow(0);
    EXPECT_EQ(menu->rootViewController(), devices.data());

    // An area that is not built in: a notice, the root stays.
    ScreenRegistry::registerScreen(ScreenId::FunctionPushViewController, nullptr);
    OpenMenu();
    left->myTableView()->tapRow(1);
    EXPECT_EQ(menu->rootViewController(), devices.data());
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), T("Function_Not_Available"));
    // Rows past the list do nothing.
    left->cloudLogin(7);
    left->localLogin(4);
    EXPECT_EQ(menu->rootViewController(), devices.data());
}

TEST_F(SettingsScreens, ContainerOpensAndClosesTheMenuAndFollowsThePanNotices) {
    OpenMenu();
    ASSERT_TRUE(menu->closeArea()->isVisible());
    QTest::mouseClick(menu->closeArea(), Qt::LeftButton);
    EXPECT_FALSE(menu->isLeftViewControllerShown());
    EXPECT_TRUE(menu->panGestureEnabled());
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::PanGestureDisabled));
    EXPECT_FALSE(menu->panGestureEnabled());
    NotificationCenter::defaultCenter().post(QLatin1String(Notify::PanGestureEnabled));
    EXPECT_TRUE(menu->panGestureEnabled());
}

TEST_F(SettingsScreens, LogoutStopsTheNetworkLayerAndPresentsTheLogin) {
    Store(SettingKeys::kConnectionMode, QStringLiteral("Local"));
    OpenMenu();
    left->myTableView()->tapRow(3);
    EXPECT_EQ(left->selectedRow(), 3);
    OpenMenu();
    ProgressHUD::instance().showStatus(QStringLiteral("busy"));
    // Clears the calls recorded so far, so the comparison below can demand that logging out makes
    // exactly one C API call.
    capidouble::Reset();
    // Atomic because the observer writes it from whichever thread makes the call, while the test
    // reads it on the GUI thread.
    std::atomic<bool> stoppedOnGui{false};
    capidouble::SetObserver([&](const capidouble::Call&) {
        if (QThread::currentThread() == qApp->thread()) stoppedOnGui = true;
    });
    QTest::mouseClick(left->logoutButton(), Qt::LeftButton);
    // The layer stops on a worker behind a notice that takes the clicks; then the login.
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().property("maskType").toInt(), ProgressHUD::MaskClear);
    // QTest sends the click to the button directly, past the notice that covers it, so the
    // button's own handler has to ignore a second press. The single TESK_UnInitNetSDK in the list
    // below shows that it does.
    QTest::mouseClick(left->logoutButton(), Qt::LeftButton);  // a second press while it stops
    Settle();
    capidouble::SetObserver(nullptr);
    EXPECT_FALSE(stoppedOnGui);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_EQ(capidouble::Names(), std::vector<std::string>{"TESK_UnInitNetSDK"});
    EXPECT_EQ(left->selectedRow(), -1);
    EXPECT_EQ(menu->top(), login.data());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(menu->isLeftViewControllerShown());
    EXPECT_EQ(AppState::instance().isInitSDK, 1);
}

// The menu may go while the network layer stops (the window is replaced): the notice goes,
// nothing reaches the gone menu, and no login is presented into it.
TEST_F(SettingsScreens, LogoutWhoseMenuIsGoneBeforeTheLayerStoppedPresentsNothing) {
    OpenMenu();
    SlowCall slow("TESK_UnInitNetSDK");
    QPointer<LeftViewController> gone = left;
    QTest::mouseClick(left->logoutButton(), Qt::LeftButton);
    menu->setLeftViewController(nullptr);
    left = nullptr;
    // The removed menu is deleted now, while the worker is still held. Deferred deletes are named
    // explicitly, since a plain processEvents call does not carry them out when no event loop is
    // running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    slow.release();
    Settle();
    EXPECT_FALSE(gone);
    // The stop is not cancelled when the menu goes: the layer still stops once, while the login,
    // the other half of logging out, is left out.
    EXPECT_EQ(capidouble::Count("TESK_UnInitNetSDK"), 1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    EXPECT_NE(menu->top(), login.data());
    EXPECT_FALSE(login->isVisible());
}

TEST_F(SettingsScreens, VersionAndHelpOpenFromTheMenu) {
    OpenMenu();
    QTest::mouseClick(left->versionButton(), Qt::LeftButton);
    ASSERT_TRUE(Top<VersionViewController>());
    Top<VersionViewController>()->backAction();
    OpenMenu();
    QTest::mouseClick(left->helpButton(), Qt::LeftButton);
    EXPECT_TRUE(Top<HelpViewController>());
}

TEST_F(SettingsScreens, SettingsScreenRowsVersionAndBackButton) {
    // The label takes the version while the screen is being made: the version is cleared again
    // before the label is read, and the text still says V3.1.0.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.0"));
    LocalConfigureViewController* s = OpenSettings();
    ASSERT_TRUE(s);
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(s->versionLab()->text(), T("About_Quorvi") + QStringLiteral("  V3.1.0"));
    EXPECT_EQ(s->showListArr(), (QStringList{T("account_privacy"), T("general"), T("Shared")}));
    EXPECT_EQ(s->navigationBar()->titleLabel()->text(), T("Settings"));
    EXPECT_EQ(Images::shownName(s->IconIView()), "Icon.png");
    // The settings screen is the root and has nothing beneath it, so its back button opens the
    // side menu. The menu is then hidden to reach the rows again.
    QTest::mouseClick(s->navigationBar()->btnLeft(), Qt::LeftButton);
    EXPECT_TRUE(menu->isLeftViewControllerShown());
    menu->hideLeftViewController(false);

    // Account privacy belongs to the account area: without it, a notice.
    s->dataListTView()->tapRow(0);
    Settle();
    EXPECT_EQ(menu->top(), s);
    EXPECT_EQ(ProgressHUD::instance().text(), T("Function_Not_Available"));

    // Sharing: the sheet with the two WeChat targets and the default data the screen sets.
    SettingsStore::standard().setValue(SettingKeys::kAppStoreUrl, QStringLiteral("https://store.example/app"));
    ShareService::instance().registerApp(QStringLiteral("0123456789abcdef01234567"));
    s->dataListTView()->tapRow(2);
    ASSERT_TRUE(ShareService::instance().lastRequest());
    const ShareService::Request r = *ShareService::instance().lastRequest();
    EXPECT_EQ(r.appKey, "0123456789abcdef01234567");
    EXPECT_EQ(r.text, "Quorvi");
    EXPECT_EQ(r.image, "icon.png");
    EXPECT_EQ(r.targets, (QStringList{ShareTargets::kWeChatSession, ShareTargets::kWeChatTimeline}));
    EXPECT_EQ(r.extra.value("wechatMessageType").toInt(), 4);
    EXPECT_EQ(r.extra.value("wechatSessionTitle").toString(), T("Quorvi_Description"));
    EXPECT_EQ(r.extra.value("wechatTimelineTitle").toString(), T("Quorvi_Description"));
    EXPECT_EQ(r.extra.value("wechatSessionUrl").toString(), "https://store.example/app");
    EXPECT_EQ(r.extra.value("wechatTimelineUrl").toString(), "https://store.example/app");
    ShareSheet* sheet = ShareService::instance().currentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), s);
    sheet->cancel();
}

TEST_F(SettingsScreens, ThreeIconTapsOpenTheLogViewerWhenTheDiagnosticsAreOn) {
    SettingsStore::standard().setValue(SettingKeys::kLogScreens, true);
    LocalConfigureViewController* s = OpenSettings();
    ASSERT_TRUE(s);
    TapIcon(s);
    TapIcon(s);
    EXPECT_EQ(s->clickpicnum(), 2);
    GeneralViewController* g = OpenGeneral(s);  // the count survives a visit
    ASSERT_TRUE(g);
    g->backAction();
    Settle();
    EXPECT_EQ(menu->top(), s);
    TapIcon(s);
    EXPECT_EQ(menu->top(), ClickPicViewController::Instance());
    // Opening the viewer sets the count back to 0, so after closing it two taps do nothing and the
    // third opens it again.
    EXPECT_EQ(s->clickpicnum(), 0);
    menu->dismiss(ClickPicViewController::Instance());
    TapIcon(s);
    TapIcon(s);
    EXPECT_EQ(menu->top(), s);
    TapIcon(s);
    EXPECT_EQ(menu->top(), ClickPicViewController::Instance());  // once more
    menu->dismiss(ClickPicViewController::Instance());
}

#ifdef NDEBUG
TEST_F(SettingsScreens, WithoutTheDiagnosticSettingTheIconOpensNothing) {
    LocalConfigureViewController* s = OpenSettings();
    ASSERT_TRUE(s);
    // Six taps are twice the three that open the viewer. The count staying at 0 shows that the
    // taps are not even counted, rather than counted and held back.
    for (int i = 0; i < 6; ++i) TapIcon(s);
    EXPECT_EQ(menu->top(), s);
    EXPECT_EQ(s->clickpicnum(), 0);
}
#endif

TEST_F(SettingsScreens, GeneralStreamChoiceAndHighlight) {
    LocalConfigureViewController* s = OpenSettings();
    GeneralViewController* g = OpenGeneral(s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->functionArray(), (QStringList{T("Auto_Highlight"), T("Stream_type"), T("set_language"), T("Cache_Clean")}));
    EXPECT_EQ(g->streamType(), T("Sub_stream"));  // never stored
    EXPECT_EQ(g->streamLabel()->text(), T("Sub_stream"));
    EXPECT_FALSE(g->lightSwitch()->isChecked());

    g->lightSwitch()->setChecked(true);
    EXPECT_TRUE(SettingsStore::standard().boolean(SettingKeys::kLightAble));
    g->lightSwitch()->setChecked(false);  // stored at once, without leaving
    ASSERT_TRUE(SettingsStore::standard().contains(SettingKeys::kLightAble));
    // The fallback is true here, so a false result proves that false was stored. With a fallback
    // of false, a lost key would look the same.
    EXPECT_FALSE(SettingsStore::standard().boolean(SettingKeys::kLightAble, true));
    // A second store on the same path reads the file, which shows the value was written out and is
    // not just in memory.
    SettingsStore reread(SettingsStore::standard().path());
    EXPECT_FALSE(reread.boolean(SettingKeys::kLightAble, true));

    // The stored value is the row less one: row 0 (automatic) stores -1, row 1 (sub stream) 0 and
    // row 2 (main stream) 1. The order of the cases makes each choice differ from the one before.
    // The last leaves the sub stream shown, which the check after the loop relies on.
    struct Case {
        int row;
        int stored;
        const char* shown;
    } cases[] = {{0, -1, "Device_Stream_Auto"}, {2, 1, "Main_stream"}, {1, 0, "Sub_stream"}};
    for (const Case& c : cases) {
        g->functionTableV()->tapRow(1);
        Settle();
        auto* st = Top<StreamSetViewController>();
        ASSERT_TRUE(st);
        EXPECT_EQ(st->functionArray(), (QStringList{T("Device_Stream_Auto"), T("Sub_stream"), T("Main_stream")}));
        st->functionTableV()->tapRow(c.row);
        Settle();
        EXPECT_EQ(menu->top(), g);
        EXPECT_EQ(SettingsStore::standard().value(SettingKeys::kMainStream).toInt(), c.stored);
        EXPECT_EQ(g->streamLabel()->text(), T(c.shown));
    }
    // A value outside the three keeps the last text.
    SettingsStore::standard().setValue(SettingKeys::kMainStream, 5);
    g->refreshStreamType();
    EXPECT_EQ(g->streamType(), T("Sub_stream"));
}

TEST_F(SettingsScreens, LanguageSheetStoresTheChoiceAndStartsAgain) {
    GeneralViewController* g = OpenGeneral(OpenSettings());
    ASSERT_TRUE(g);
    g->functionTableV()->tapRow(2);
    ActionSheet* sheet = g->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tag(), GeneralViewController::kLanguageSheetTag);
    EXPECT_EQ(sheet->title(), T("Default_Language"));
    ASSERT_EQ(sheet->numberOfButtons(), 6);
    EXPECT_EQ(sheet->buttonAtIndex(0)->text(), T("Language_Auto"));
    EXPECT_EQ(sheet->buttonAtIndex(3)->text(), QString::fromUtf8("繁体中文"));
    EXPECT_EQ(sheet->cancelButtonIndex(), 5);

    // Cancel changes nothing and shows no notice.
    QTest::mouseClick(sheet->buttonAtIndex(5), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(SettingsStore::standard().contains(SettingKeys::kLanguage));
    EXPECT_FALSE(g->notice());
    EXPECT_EQ(capidouble::Count("TESK_UnInit"), 0);

    g->functionTableV()->tapRow(2);
    capidouble::Reset();
    QTest::mouseClick(g->sheet()->buttonAtIndex(3), Qt::LeftButton);
    // The choice is on disk before the notice is answered, so it holds even if the program ends at
    // that point. The reread store checks the file.
    EXPECT_EQ(SettingsStore::standard().string(SettingKeys::kLanguage), "zh_tw");
    SettingsStore reread(SettingsStore::standard().path());
    EXPECT_EQ(reread.string(SettingKeys::kLanguage), "zh_tw");
    QPointer<QMessageBox> box = g->notice();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), T("Warm_prompt"));
    EXPECT_EQ(capidouble::Count("TESK_UnInit"), 0);  // not before the notice is answered
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), T("OK"));
    // The SDK stops on a worker, behind a notice that takes the clicks; the launch follows
    // on the GUI thread once it has stopped, and replaces this screen.
    std::atomic<bool> stoppedOnGui{false};
    capidouble::SetObserver([&](const capidouble::Call& c) {
        if (c.name == "TESK_UnInit" && QThread::currentThread() == qApp->thread()) stoppedOnGui = true;
    });
    bool launchedOnGui = false;
    AppState::instance().ayLaunching = [&] {
        // A launch counts as right if it runs on the GUI thread with the one stop already
        // recorded. Reading the count inside the callback catches a launch that comes too early,
        // which a check after Settle could not.
        launchedOnGui = QThread::currentThread() == qApp->thread() && capidouble::Count("TESK_UnInit") == 1;
        ++launches;
    };
    box->buttons().first()->click();
    // The click starts the worker and returns. The launch is handed back to the GUI thread, which
    // is busy running this test, so it cannot have run before Settle.
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    EXPECT_EQ(ProgressHUD::instance().property("maskType").toInt(), ProgressHUD::MaskClear);
    Settle();
    EXPECT_EQ(capidouble::Last("TESK_UnInit").arg(0), "0");
    EXPECT_FALSE(stoppedOnGui);
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(launchedOnGui);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    capidouble::SetObserver(nullptr);
}

// The screen may go while the SDK stops (the window is replaced, the user leaves): the start-up
// still runs once, and nothing reaches the gone screen.
TEST_F(SettingsScreens, LanguageChangeStartsAgainWhenTheScreenIsGoneBeforeTheSdkStopped) {
    QPointer<GeneralViewController> g = OpenGeneral(OpenSettings());
    ASSERT_TRUE(g);
    SlowCall slow("TESK_UnInit");
    // The handler of the notice's button is called directly, so no box has to be opened. The
    // screen is then deleted outright while SlowCall holds the worker inside TESK_UnInit.
    g->alertClicked();
    delete g.data();
    QCoreApplication::processEvents();
    EXPECT_EQ(launches, 0);
    slow.release();
    Settle();
    EXPECT_FALSE(g);
    EXPECT_EQ(capidouble::Count("TESK_UnInit"), 1);
    EXPECT_EQ(launches, 1);
}

class CacheCleaning : public SettingsScreens {
protected:
    QStringList cleaned, kept;
    void Fill() {
        const QString docs = AppPaths::documents(), lib = AppPaths::library();
        cleaned = {AppPaths::caches() + "CacheImage/Local/door_0.jpg",
                   lib + "/user_history/h.plist",
                   docs + "/Photos/Thumbnail/Device/a_0.jpg",
                   docs + "/Photos/Alarm/x-o.jpg",
                   docs + "/" + AlarmFolders::kThumbnails + "/42.jpg",
                   docs + "/" + AlarmFolders::kPictures + "/42.jpg",
                   Config::fisheyeInfoFile(),
                   Config::correctInfoFile()};
        // The kept paths lie close to the cleaned ones. user_historyX begins with the name of the
        // cleaned folder user_history, so removal by name prefix would take it too, and
        // SSIDInfo.plist lies under the caches folder, so emptying that whole folder would be
        // wrong.
        kept = {docs + "/Photos/Snap/Local/2024-01-01 10$00$00.jpg", docs + "/Videos/Record/Local/a.mp4",
                AppPaths::caches() + "/Configs/SSIDInfo.plist", lib + "/user_historyX"};
        for (const QString& p : cleaned + kept) Touch(p);
    }
    void Confirm(GeneralViewController* g) {
        g->functionTableV()->tapRow(3);
        ActionSheet* sheet = g->sheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->tag(), GeneralViewController::kCleanSheetTag);
        EXPECT_EQ(sheet->title(), T("Clean_caches2"));
        EXPECT_EQ(sheet->buttonAtIndex(0)->text(), T("Yes"));
        QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
        // Settle lets the removal finish, so callers can look at the files and the notice right
        // after Confirm.
        Settle();
    }
};

TEST_F(CacheCleaning, RemovesTheCachesAndKeepsTheRest) {
    GeneralViewController* g = OpenGeneral(OpenSettings());
    ASSERT_TRUE(g);
    Fill();
    g->functionTableV()->tapRow(3);
    QTest::mouseClick(g->sheet()->buttonAtIndex(g->sheet()->cancelButtonIndex()), Qt::LeftButton);
    Settle();
    for (const QString& p : cleaned) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    EXPECT_FALSE(ProgressHUD::instance().isShown());

    Confirm(g);
    for (const QString& p : cleaned) EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::caches() + "CacheImage"));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::documents() + "/" + AlarmFolders::kThumbnails));
    for (const QString& p : kept) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), T("Clean_cache_success"));
    // The notice hides itself after 1000 ms of virtual time: 999 leave it shown and one more takes
    // it away.
    timers.advance(999);
    EXPECT_TRUE(ProgressHUD::instance().isShown());
    timers.advance(1);
    EXPECT_FALSE(ProgressHUD::instance().isShown());

    Confirm(g);  // nothing left to remove: success again
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
}

// Root ignores permissions; an immutable file cannot be removed by anyone.
bool SetImmutable(const QString& path, bool on) {
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first and one bit changed, so the file's other attributes survive.
    // Setting the bit needs a privilege that ordinary users lack; the false result then tells the
    // test to use folder permissions.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST_F(CacheCleaning, AFileThatStaysIsReportedNotCalledSuccess) {
    GeneralViewController* g = OpenGeneral(OpenSettings());
    ASSERT_TRUE(g);
    Fill();
    const QString stuck = AppPaths::documents() + "/" + AlarmFolders::kThumbnails + "/42.jpg";
    bool immutable = SetImmutable(stuck, true);
    if (!immutable) {
        if (::geteuid() == 0) GTEST_SKIP() << "no immutable files on this file system";
        // Deleting an entry needs write permission on its folder, not on the file, so the folder
        // is made read-only. This branch is for ordinary users.
        QFile::setPermissions(QFileInfo(stuck).path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    QStringList failed;
    QObject::connect(g, &GeneralViewController::cacheCleaned, g, [&failed](const QStringList& f) { failed = f; });
    Confirm(g);
    // The block is lifted before the checks, so the temporary home can be deleted afterwards
    // whatever they find.
    if (immutable) SetImmutable(stuck, false);
    else QFile::setPermissions(QFileInfo(stuck).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The report names the folder handed to the cleaning, not the file within it that resisted:
    // 42.jpg is stuck, and its thumbnails folder is listed once.
    EXPECT_EQ(failed, QStringList{AppPaths::documents() + "/" + AlarmFolders::kThumbnails});
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    EXPECT_EQ(ProgressHUD::instance().text(), T("Clean_cache_failed"));
    // The rest went all the same.
    EXPECT_FALSE(QFile::exists(Config::correctInfoFile()));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::caches() + "CacheImage"));
}

TEST(CachePaths, RemovalReportsOnlyWhatStays) {
    QTemporaryDir d;
    const QString link = d.path() + "/link";
    QFile::link(d.path() + "/nowhere", link);  // a dangling link is removed, not skipped
    // A path that is not there counts as done and is not reported. exists() follows links and says
    // false for a dangling one, so a plain existence test would leave it behind. Not even root can
    // delete from /proc, which gives a sure failure.
    EXPECT_EQ(CacheFiles::removePaths({d.path() + "/missing", link, "/proc/self/status"}), QStringList{"/proc/self/status"});
    // isSymLink looks at the link itself; a check that exists() is false would pass even with the
    // dangling link still in place.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(SettingsScreens, Pictures) {
    Store(SettingKeys::kConnectionMode, QStringLiteral("Remote"));
    Store(SettingKeys::kPushFlag, true);
    OpenMenu();
    EXPECT_TRUE(screenshot::MatchesReference(menu.get(), QStringLiteral(XS_SETTINGS_REFS "/side_menu.png")));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.0"));
    LocalConfigureViewController* s = OpenSettings();
    QCoreApplication::setApplicationVersion(QString());
    ASSERT_TRUE(s);
    EXPECT_TRUE(screenshot::MatchesReference(menu.get(), QStringLiteral(XS_SETTINGS_REFS "/settings.png")));
    GeneralViewController* g = OpenGeneral(s);
    ASSERT_TRUE(g);
    EXPECT_TRUE(screenshot::MatchesReference(menu.get(), QStringLiteral(XS_SETTINGS_REFS "/general.png")));
    g->functionTableV()->tapRow(2);
    EXPECT_TRUE(screenshot::MatchesReference(menu.get(), QStringLiteral(XS_SETTINGS_REFS "/language_sheet.png")));
    QTest::mouseClick(g->sheet()->buttonAtIndex(5), Qt::LeftButton);
    g->functionTableV()->tapRow(1);
    Settle();
    ASSERT_TRUE(Top<StreamSetViewController>());
    EXPECT_TRUE(screenshot::MatchesReference(menu.get(), QStringLiteral(XS_SETTINGS_REFS "/stream.png")));
}

} // namespace

namespace {

// The action sheet as the window's pop-up menu: actions added before and after it shows become
// buttons above the cancel button, a tap triggers the action once and closes the sheet, and a
// column taller than the window gets lower buttons until it fits (back to their own height when
// the window grows).
TEST(ActionSheetMenu, ActionsBecomeButtonsThatTriggerThem) {
    QWidget window;
    window.resize(320, 568);
    window.show();
    // The sheet starts with just its cancel button. The QPointer lets the last check see that the
    // sheet deletes itself.
    QPointer<ActionSheet> sheet = new ActionSheet(QStringLiteral("Device operations"), nullptr, QStringLiteral("Cancel"), QString(), {});
    QAction* first = sheet->addAction(QStringLiteral("First"));
    first->setObjectName(QStringLiteral("first"));
    sheet->showInWindowOf(&window);
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_FALSE(sheet->isWindow());
    EXPECT_EQ(sheet->geometry(), window.rect());
    // The device row's menu: fifteen entries and the cancel button.
    for (int i = 0; i < 14; ++i) sheet->addAction(QStringLiteral("Entry %1").arg(i));
    // One action added before showing, fourteen after and the cancel button make 16. New actions
    // go in above cancel, so cancel moves to index 15 and Entry n sits at n + 1.
    ASSERT_EQ(sheet->numberOfButtons(), 16);
    EXPECT_EQ(sheet->cancelButtonIndex(), 15);
    EXPECT_EQ(sheet->buttonAtIndex(15)->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet->actionAtIndex(0), first);
    EXPECT_EQ(sheet->buttonAtIndex(14)->text(), QStringLiteral("Entry 13"));
    EXPECT_EQ(sheet->actionAtIndex(15), nullptr);
    // Every button inside the window, in order, the cancel button last and lowest.
    int lastBottom = -1;
    // At their own height of at least 44, sixteen buttons would need 704 pixels and the window has
    // 568. Sharing it leaves about 35 each, so they must shrink, yet 24 stays the lower limit.
    for (int i = 0; i < sheet->numberOfButtons(); ++i) {
        const QRect r(sheet->buttonAtIndex(i)->mapTo(&window, QPoint(0, 0)), sheet->buttonAtIndex(i)->size());
        EXPECT_TRUE(window.rect().contains(r)) << i << " at " << r.y() << ".." << r.bottom();
        EXPECT_GT(r.top(), lastBottom) << i;
        EXPECT_GE(r.height(), 24) << i;
        lastBottom = r.bottom();
    }
    // More than fit even with low buttons: the column shows from its top and the wheel
    // brings the cancel button into the window.
    for (int i = 14; i < 40; ++i) sheet->addAction(QStringLiteral("Entry %1").arg(i));
    QPushButton* cancel = sheet->buttonAtIndex(sheet->cancelButtonIndex());
    EXPECT_TRUE(window.rect().contains(QRect(sheet->buttonAtIndex(0)->mapTo(&window, QPoint(0, 0)), sheet->buttonAtIndex(0)->size())));
    EXPECT_GT(cancel->mapTo(&window, QPoint(0, 0)).y(), window.height());
    // Each event is one wheel notch downwards (-120). If forty of them go further than the column
    // is long, scrolling has to stop at its end, or the cancel button would leave the window
    // through the top.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(sheet, &wheel);
    }
    EXPECT_TRUE(window.rect().contains(QRect(cancel->mapTo(&window, QPoint(0, 0)), cancel->size())));
    // The window grows: the buttons get their own height back.
    window.resize(1280, 2400);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->geometry(), window.rect());
    // 42 buttons of 44 pixels take 1848, which leaves room in 2400, so nothing has to shrink any
    // more.
    EXPECT_GE(sheet->buttonAtIndex(0)->height(), 44);
    int triggered = 0;
    QObject::connect(first, &QAction::triggered, [&] { ++triggered; });
    sheet->clickButtonAtIndex(0);
    // The first click closes the sheet, but it is not deleted until the deferred deletes are sent
    // below, so this second click reaches a live object and must not trigger the action again.
    sheet->clickButtonAtIndex(0);
    EXPECT_EQ(triggered, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

} // namespace
