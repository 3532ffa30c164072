// The device password screen on the recording double, in virtual time: the hash, what is sent
// and to whom, the checks before sending, how the answers end, and the stored password.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include "ScreenFixture.h"
#include "entry/ConfigScreens.h"
#include "password/LoginHash.h"
#include "password/SetPasswordViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NSDeviceInfo.h"
#include "testing/ScreenshotCompare.h"

namespace {

const char* kDev = "192.168.1.70:34567";

TEST(LoginHash, KnownValues) {
    struct Case {
        const char* pwd;
        const char* hash;
    } cases[] = {{"", "tlJwpbo6"}, {"admin", "6QNMIQGe"}, {"123456", "nTBCS19C"}};
    for (const Case& c : cases) EXPECT_EQ(HashLoginPassword(c.pwd), QByteArray(c.hash)) << c.pwd;
    QByteArray secret("abc");
    WipeBytes(secret);
    EXPECT_TRUE(secret.isEmpty());
}

class PasswordTest : public ConfigScreenFixture {
protected:
    void SetUp() override {
        ConfigScreenFixture::SetUp();
        auto dev = std::make_shared<NSDeviceInfo>();
        SDBDeviceInfo r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.Devmac, sizeof r.Devmac, "%s", kDev);
        std::snprintf(r.loginName, sizeof r.loginName, "guest");
        std::snprintf(r.loginPsw, sizeof r.loginPsw, "old");
        dev->setUserData(&r);
        AppState::instance().allDevs = {dev};
        device = dev;
    }
    void TearDown() override {
        AppState::instance().allDevs.clear();
        ConfigScreenFixture::TearDown();
    }
    void answerUsers(int param1, const std::string& data) {
        capidouble::Respond(5128, [=](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            if (c.arg(2) != "Users") return std::nullopt;
            return capidouble::Answer{.param1 = param1, .str = "Users", .data = data};
        });
    }
    SetPasswordViewController* open() {
        auto* vc = ConfigScreens::openPasswordSettings(nav.currentWidget(), kDev);
        pump();
        return vc;
    }
    static void type(SetPasswordViewController* vc, const char* o, const char* n, const char* c) {
        vc->oldPwdTF()->setText(o);
        vc->newPwdTF()->setText(n);
        vc->confirmPwdTF()->setText(c);
    }
    static std::string Users(const char* body) { return std::string("{\"Name\":\"Users\",\"Users\":") + body + "}"; }
    NSDeviceInfoPtr device;
};

TEST_F(PasswordTest, FieldsAreHidden) {
    auto* vc = open();
    const char* labels[] = {"old password", "new password", "Confirm_Password"};
    const char* holders[] = {"oldPassword", "New_Password", "checkPassword"};
    for (int i = 0; i < 3; ++i) {
        QLineEdit* f = i == 0 ? vc->oldPwdTF() : i == 1 ? vc->newPwdTF() : vc->confirmPwdTF();
        EXPECT_EQ(f->placeholderText(), GUI::GUI_TS(holders[i]));
        EXPECT_EQ(f->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f->property("tag").toInt(), 10 + i);
        EXPECT_EQ(vc->fieldLabel(i)->text(), GUI::GUI_TS(labels[i]) + u':');
        // Nothing on the field can show what was typed.
        EXPECT_TRUE(f->actions().isEmpty());
    }
    EXPECT_EQ(vc->navigationBar()->titleLabel()->text(), GUI::GUI_TS("Change_DEVPassword"));
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 0); // nothing read before Save
}

TEST_F(PasswordTest, RefusedBeforeSending) {
    auto* vc = open();
    struct Case {
        const char *o, *n, *c, *key;
    } cases[] = {{"old", "new1", "new2", "EE_AS_RESET_PWD_CODE4"}, {"old", "", "", "Password_empty"}};
    for (const Case& k : cases) {
        type(vc, k.o, k.n, k.c);
        vc->btnSaveClicked();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(k.key));
        ProgressHUD::instance().dismiss();
    }
    // Refused on the screen: nothing reached the device.
    for (const capidouble::Call& c : capidouble::Calls()) EXPECT_NE(c.name.rfind("TESK_Dev", 0), 0u) << c.name;
    // While the overlay shows, Save does nothing.
    type(vc, "old", "new", "new");
    ProgressHUD::instance().showStatus(QString());
    vc->btnSaveClicked();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), 0);
}

TEST_F(PasswordTest, SendsHashesOfWhatWasTypedForTheSessionsUser) {
    answerUsers(1, Users("[{\"Name\":\"admin\"},{\"Name\":\"guest\",\"Group\":\"user\"}]"));
    auto* vc = open();
    type(vc, "123456", "admin", "admin");
    vc->btnSaveClicked();
    pump();
    const capidouble::Call r = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(r.arg(1), kDev);
    EXPECT_EQ(r.arg(2), "Users");
    EXPECT_EQ(r.arg(3), "0");
    EXPECT_EQ(r.arg(4), "-1");
    EXPECT_EQ(r.arg(5), "15000");
    const capidouble::Call w = capidouble::Last("TESK_DevSetConfigJson");
    ASSERT_EQ(w.name, "TESK_DevSetConfigJson");
    EXPECT_EQ(w.arg(0), std::to_string(vc->configAdapter()->receiver()));
    EXPECT_EQ(w.arg(2), "ModifyPassword");
    EXPECT_EQ(w.arg(5), "-1");
    EXPECT_EQ(w.arg(6), "15000");
    const QJsonObject o = Sent(w).object();
    EXPECT_EQ(o.size(), 4);
    EXPECT_EQ(o.value("UserName").toString(), "guest");
    EXPECT_EQ(o.value("PassWord").toString(), "nTBCS19C");
    EXPECT_EQ(o.value("NewPassWord").toString(), "6QNMIQGe");
    EXPECT_EQ(o.value("EncryptType").toString(), "MD5");
    EXPECT_NE(w.arg(3).find('\n'), std::string::npos); // pretty-printed
}

TEST_F(PasswordTest, WithoutADeviceRecordTheUserIsAdmin) {
    AppState::instance().allDevs.clear();
    answerUsers(1, Users("[]"));
    auto* vc = open();
    EXPECT_EQ(vc->loginUser(), "admin");
    type(vc, "", "pw", "pw");
    vc->btnSaveClicked();
    pump();
    const QJsonObject o = Sent(capidouble::Last("TESK_DevSetConfigJson")).object();
    EXPECT_EQ(o.value("UserName").toString(), "admin");
    EXPECT_EQ(o.value("PassWord").toString(), "tlJwpbo6");
}

TEST_F(PasswordTest, AStoredHashThatDiffersIsAnEarlyHint) {
    answerUsers(1, Users("[{\"Name\":\"guest\",\"Password\":\"xxxxxxxx\"},{\"Name\":\"guest\",\"Password\":\"nTBCS19C\"}]"));
    auto* vc = open();
    type(vc, "123456", "n", "n");
    vc->btnSaveClicked();
    pump();
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("the old password is not correct")); // the first entry decides
    EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
}

TEST_F(PasswordTest, UserListFailures) {
    struct Case {
        int param1;
        std::string data;
        QString shown;
    } cases[] = {
        {0, "", GUI::GetErrorStr(0)},
        {-11406, "", GUI::GetErrorStr(-11406)},
        {1, "not json", GUI::GUI_TS("Get_cfg_failed")},
        {1, "{\"Name\":\"Users\"}", GUI::GUI_TS("Get_cfg_failed")},
        {1, "[1,2]", GUI::GUI_TS("Get_cfg_failed")},
    };
    for (const Case& k : cases) {
        capidouble::Reset();
        answerUsers(k.param1, k.data);
        auto* vc = open();
        type(vc, "a", "b", "b");
        vc->btnSaveClicked();
        pump();
        EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error) << k.data;
        EXPECT_EQ(ProgressHUD::instance().text(), k.shown) << k.data;
        EXPECT_EQ(capidouble::Count("TESK_DevSetConfigJson"), 0);
        EXPECT_EQ(vc->newPwdTF()->text(), "b"); // the typed texts stay
        ProgressHUD::instance().dismiss();
        vc->btnBackClicked();
        pump();
    }
}

TEST_F(PasswordTest, HowAChangeEnds) {
    struct Case {
        int result;
        const char* key;
    } refused[] = {{SetPasswordViewController::kWrongPassword, "the old password is not correct"}, {-11406, "Save_Failed"}};
    for (const Case& k : refused) {
        capidouble::Reset();
        answerUsers(1, Users("[]"));
        capidouble::Script(5129, {.param1 = k.result, .str = "ModifyPassword"});
        auto* vc = open();
        type(vc, "a", "b", "b");
        vc->btnSaveClicked();
        pump();
        EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS(k.key));
        timers.advance(2000);
        EXPECT_TRUE(onStack(vc));
        EXPECT_STREQ(device->getUserData()->loginPsw, "old");
        EXPECT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 0);
        ProgressHUD::instance().dismiss();
        vc->btnBackClicked();
        pump();
    }

    capidouble::Reset();
    answerUsers(1, Users("[]"));
    capidouble::Script(5129, {.param1 = 0, .str = "ModifyPassword"});
    auto* vc = open();
    type(vc, "old", "brand new", "brand new");
    vc->btnSaveClicked();
    pump();
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Save_Success"));
    // The record the application logs in with now holds the new password.
    EXPECT_STREQ(device->getUserData()->loginPsw, "brand new");
    EXPECT_EQ(capidouble::Count("TESK_SysChangeDevInfo"), 1);
    vc->newPwdTF()->setText("typing again");
    timers.advance(1999);
    pump();
    EXPECT_TRUE(onStack(vc));
    timers.advance(1);
    pump();
    EXPECT_FALSE(onStack(vc));
}

TEST_F(PasswordTest, Screenshot) {
    auto* vc = open();
    type(vc, "secret", "", "");
    EXPECT_TRUE(screenshot::MatchesReference(&nav, QStringLiteral(XS_REFERENCES "/password_settings.png")));
}

} // namespace
