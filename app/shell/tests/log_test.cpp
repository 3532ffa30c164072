/*
 * Checks the log set-up run by ClickPicViewController::initLogServer(), the viewer that shows the
 * log file, the settings page behind it and the phone address text. The fixture puts a recording
 * lambda in place of the SDK's log initialiser, so a test reads the arguments a set-up passed on.
 * Data flows through SettingsStore::standard(): the page writes the choices there, and the set-up
 * reads them and writes defaults back. The viewer is a singleton, so it is destroyed around the
 * fixture's tests to keep one test's state out of the next. The last test stands outside the
 * fixture, runs without the recording lambda, and therefore starts and stops the base library
 * itself.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTest>
#include "TestHome.h"
#include "base/CLanguage.h"
#include "base/XBasic.h"
#include "base/XLogClient.h"
#include "base/XTestDriver.h"
#include "shell/ClickPicViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/SdkSeam.h"

namespace {

// One recorded set-up. The two strings are copied, so the char pointers given to the hook need to
// live only as long as the call.
struct LogCall {
    int receiver;
    std::string server;
    int port;
    std::string file;
    int flags;
};

class LogTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ClickPicViewController::DestroyInstance(); // a fresh viewer, never shown
        // The hook captures this, so TearDown has to take it out again before the fixture goes.
        // Its 0 is the result the first test expects back from initLogServer().
        SdkSeam::SetLogInitForTests([this](int r, const char* s, int p, const char* f, int fl) {
            calls.push_back({r, s, p, f, fl});
            return 0;
        });
    }
    void TearDown() override {
        // Unhooked first, so that nothing run by the later steps can still write into calls.
        SdkSeam::SetLogInitForTests(nullptr);
        ClickPicViewController::DestroyInstance();
        ShellFixture::TearDown();
    }
    // In call order. Tests read calls[1] and calls[2] by position, so one more set-up anywhere
    // before them would shift what they check.
    std::vector<LogCall> calls;
};

TEST_F(LogTest, FreshStoreGetsDefaults) {
    EXPECT_EQ(ClickPicViewController::Instance()->initLogServer(), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].receiver, 0); // the viewer was never shown
    EXPECT_EQ(calls[0].server, "127.0.0.1");
    EXPECT_EQ(calls[0].port, 9911);
    EXPECT_EQ(calls[0].flags, 3);
    EXPECT_EQ(QString::fromStdString(calls[0].file), GUI::GetDocumentPath("log.txt"));
    // The defaults are also written back to the store, as strings, not just used for this one
    // call.
    SettingsStore& s = SettingsStore::standard();
    EXPECT_EQ(s.string(SettingKeys::kLogServerIp), "127.0.0.1");
    EXPECT_EQ(s.string(SettingKeys::kLogServerPort), "9911");
    EXPECT_EQ(s.string(SettingKeys::kLogServerType), "3");

    s.setValue(SettingKeys::kLogServerPort, "abc"); // not a number: port 0
    s.setValue(SettingKeys::kLogServerType, "6");
    s.setValue(SettingKeys::kLogScreens, true);
    // Loading the view, even without showing it, is what gives the set-up a receiver above 0.
    ClickPicViewController::Instance()->loadViewIfNeeded();
    ClickPicViewController::Instance()->initLogServer();
    EXPECT_EQ(calls[1].port, 0);
    EXPECT_EQ(calls[1].flags, 6);
    EXPECT_EQ(calls[1].receiver, ClickPicViewController::Instance()->MsgHandle());
    EXPECT_GT(calls[1].receiver, 0);

#ifdef NDEBUG
    // With the diagnostic screens off, a stored server output is not acted on.
    s.setValue(SettingKeys::kLogScreens, false);
    // The stored 6 is 4 + 2; the part worth 4 is dropped for the call, leaving 2, while the store
    // keeps 6 for when the screens are switched on again.
    ClickPicViewController::Instance()->initLogServer();
    EXPECT_EQ(calls[2].flags, 2);
    EXPECT_EQ(s.string(SettingKeys::kLogServerType), "6");
#endif
}

TEST_F(LogTest, ViewerShowsMultiChunkLogWholeAndClears) {
    // Lines of mixed scripts so that chunk borders fall inside multi-byte characters.
    QString expected;
    // A line takes 30 bytes plus the digits of its number, so 400 lines make 12000 + 1090 = 13090
    // bytes in UTF-8.
    for (int i = 0; i < 400; ++i) expected += QString::fromUtf8("line %1 日志行 — ünïcode\n").arg(i);
    QByteArray bytes = expected.toUtf8();
    ASSERT_GT(bytes.size(), 4 * ClickPicViewController::kChunk);
    {
        // The inner scope closes the file, so every byte is written out before the viewer opens
        // it.
        QFile f(ClickPicViewController::logFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ClickPicViewController* v = ClickPicViewController::Instance();
    NavigationStack nav;
    nav.setRoot(new QWidget());
    nav.show();
    nav.present(v);
    EXPECT_EQ(v->textview()->toPlainText(), expected);
    EXPECT_EQ(v->textstr(), expected);

    QTest::mouseClick(v->cancelbtn(), Qt::LeftButton);
    EXPECT_EQ(v->textview()->toPlainText(), "");
    EXPECT_FALSE(QFile::exists(ClickPicViewController::logFilePath()));
    // The singleton has to outlive its dismissal, because the same pointer is presented again.
    nav.dismiss(v);
    nav.present(v); // appears again: a missing file shows an empty view
    EXPECT_EQ(v->textview()->toPlainText(), "");
    nav.dismiss(v);
}

// The diagnostic screens keep their own captions whatever language the rest speaks.
TEST_F(LogTest, LogScreensShowTheirFixedCaptionsInEveryLanguage) {
    for (const char* language : {"english", "ko_kr"}) {
        SCOPED_TRACE(language);
        SettingsStore::standard().setValue(SettingKeys::kLanguage, language);
        LoadLanguageTable();
        // A new viewer has to be built under the new language; one kept from the round before
        // would prove nothing about it.
        ClickPicViewController::DestroyInstance();
        ClickPicViewController* v = ClickPicViewController::Instance();
        v->loadViewIfNeeded();
        auto text = [v](const char* name) { return v->findChild<QPushButton*>(QLatin1String(name))->text(); };
        EXPECT_EQ(text("backButton"), QString::fromUtf8("返回"));
        EXPECT_EQ(text("configButton"), QString::fromUtf8("配置"));
        EXPECT_EQ(v->cancelbtn()->text(), QString::fromUtf8("清除"));
        ConfigureViewController page;
        EXPECT_EQ(page.leftbtn->text(), QString::fromUtf8("取消"));
        EXPECT_EQ(page.rightbtn->text(), QString::fromUtf8("保存"));
        const QStringList captions = {page.lab1->text(), page.lab2->text(), page.lab3->text(),
                                      page.lab4->text(), page.lab5->text(), page.lab6->text()};
        // The split gives six captions in the order lab1 to lab6, so a swapped pair fails as well
        // as a wrong text.
        EXPECT_EQ(captions, QString::fromUtf8("服务器 IP:|服务器端口:|输出消息:|手机日志:|日志文件:|服务器打印:").split(u'|'));
    }
    // The language table is shared by the process; cleared here, it does not leave Korean texts to
    // the next test.
    CLanguage::Instance()->Clear();
}

TEST_F(LogTest, SettingsPageStoresWhatWasChosen) {
    SettingsStore::standard().setValue(SettingKeys::kLogScreens, true); // the page is one of them
    // This first set-up fills the store with the default type 3, which the page then shows, and is
    // the first of the two calls counted below.
    ClickPicViewController::Instance()->initLogServer();
    NavigationStack nav;
    nav.setRoot(new QWidget());
    auto* page = new ConfigureViewController();
    nav.present(page);
    EXPECT_EQ(page->getMsgType(), 3);
    EXPECT_TRUE(page->switch3->isChecked());
    EXPECT_EQ(page->findChild<UISwitch*>("103"), page->switch5);
    // Switching switch3 off takes 1 from the type and switching switch5 on adds 4: 3 - 1 + 4 = 6.
    page->switch3->setChecked(false);
    page->switch5->setChecked(true);
    page->textfield1->setText("");
    page->textfield2->setText("7000");
    // Saving stores the fields, runs the set-up a second time and takes the page off the stack, so
    // page is not used after this.
    QTest::mouseClick(page->rightbtn, Qt::LeftButton);
    SettingsStore& s = SettingsStore::standard();
    EXPECT_EQ(s.string(SettingKeys::kLogServerType), "6");
    EXPECT_EQ(s.string(SettingKeys::kLogServerPort), "7000");
    // The emptied address was replaced by its default at the set-up the save ran.
    EXPECT_EQ(s.string(SettingKeys::kLogServerIp), "127.0.0.1");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].flags, 6);
    EXPECT_EQ(calls[1].port, 7000);
    EXPECT_EQ(nav.depth(), 1);

    auto* again = new ConfigureViewController();
    nav.present(again);
    // Changes stay in the page until it is saved, so neither this type nor the port below may
    // reach the store or cause a third set-up.
    again->setMsgType(1);
    again->textfield2->setText("1");
    QTest::mouseClick(again->leftbtn, Qt::LeftButton); // cancel stores nothing
    EXPECT_EQ(s.string(SettingKeys::kLogServerType), "6");
    EXPECT_EQ(s.string(SettingKeys::kLogServerPort), "7000");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LogTest, PhoneAddress) {
    // Gives the same list for whatever interface is asked for, so the test does not depend on the
    // machine's network.
    struct Net : INetworkInfo {
        QString currentSSID() override { return {}; }
        std::string routeTable() override { return {}; }
        std::vector<uint32_t> ipv4Addresses(const QString&) override { return addrs; }
        std::vector<uint32_t> addrs;
    } net;
    SetNetworkInfo(&net);
    EXPECT_EQ(ClickPicViewController::Instance()->deviceIPAdress(), "an error occurred when obtaining ip address");
    // The address lies in memory in network order and is read here as a little-endian number, so
    // the lowest byte comes first: C0 A8 01 0A is 192.168.1.10.
    net.addrs = {0x0A01A8C0};
    EXPECT_EQ(ClickPicViewController::Instance()->deviceIPAdress(), "192.168.1.10");
    // net is a local, so the global pointer to it must be cleared before the test returns.
    SetNetworkInfo(nullptr);
}

// The real log client: configured by the set-up, it writes the log file the viewer shows.
TEST(LogClient, SetUpReachesTheLogClient) {
    QTemporaryDir dir;
    AppPaths::setBase(dir.path());
    // Reset after the base path has changed, so that the standard store is not one set up under
    // the earlier path.
    SettingsStore::resetStandard();
    ASSERT_EQ(XBASIC::XBasicInit(0), 0);
    EXPECT_EQ(ClickPicViewController::Instance()->initLogServer(), 0);
    // Work queued by the set-up is run before the client is released, and the second run handles
    // what the release itself queued, all before the library shuts down.
    XBASIC::RunUntilIdle();
    XBASIC::XLogClient::Release();
    XBASIC::RunUntilIdle();
    XBASIC::XBasicUnInit();
    ClickPicViewController::DestroyInstance();
    SettingsStore::resetStandard();
    // The shared path must stop naming the temporary folder, which is deleted when dir goes out of
    // scope.
    AppPaths::setBase(QString());
}

} // namespace
