// The device password screen end to end: the real SDK against the simulated device. The
// device takes the change only with the right old password, and the application's own
// reconnect then logs in with the new one.
#include <QLineEdit>
#include <QPointer>
#include <cstring>
#include "E2EFixture.h"
#include "entry/ConfigScreens.h"
#include "password/SetPasswordViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/NSDeviceInfo.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"

namespace {

class PasswordE2E : public ConfigE2E {
protected:
    struct Reader : ITeskSDKReceiver {
        void OnTeskSDKResult(MsgContent* m) override {
            if (m->id == 5128) result = m->param1, done = true;
        }
        bool done = false;
        int result = 0;
    };
    void SetUp() override {
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        nav.show();
    }
    void TearDown() override {
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgressHUD::instance().dismiss();
        AppState::instance().allDevs.clear();
        ConfigE2E::TearDown();
    }
    void change(const char* o, const char* n) {
        QPointer<SetPasswordViewController> vc = ConfigScreens::openPasswordSettings(nav.currentWidget(), QString::fromStdString(devId));
        ASSERT_TRUE(vc);
        vc->oldPwdTF()->setText(o);
        vc->newPwdTF()->setText(n);
        vc->confirmPwdTF()->setText(n);
        vc->btnSaveClicked();
        ASSERT_TRUE(WaitFor([&] {
            auto k = ProgressHUD::instance().kind();
            return k == ProgressHUD::Success || k == ProgressHUD::Error;
        }));
        shown = ProgressHUD::instance().text();
        ProgressHUD::instance().dismiss();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int readSystemInfo() {
        Reader r;
        const int id = TESK_RegisterReceiver(&r);
        TESK_DevGetConfigJson(id, devId.c_str(), "SystemInfo", 0, -1, 15000, 0);
        WaitFor([&] { return r.done; }, 20000);
        TESK_UnRegisterReceiver(id);
        return r.done ? r.result : -1;
    }
    NavigationStack nav;
    QString shown;
};

TEST_F(PasswordE2E, DeviceDecidesAndTheNewPasswordIsKept) {
    StartDevice();
    auto dev = std::make_shared<NSDeviceInfo>();
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.Devmac, sizeof r.Devmac, "%s", devId.c_str());
    std::snprintf(r.Devname, sizeof r.Devname, "sim");
    std::snprintf(r.devIP, sizeof r.devIP, "127.0.0.1");
    r.nPort = device->Port();
    std::snprintf(r.loginName, sizeof r.loginName, "admin");
    std::snprintf(r.loginPsw, sizeof r.loginPsw, "pw");
    dev->setUserData(&r);
    AppState::instance().allDevs = {dev};

    change("wrong", "x");
    EXPECT_EQ(shown, GUI::GUI_TS("the old password is not correct"));
    EXPECT_STREQ(dev->getUserData()->loginPsw, "pw");

    change("pw", "pw2");
    EXPECT_EQ(shown, GUI::GUI_TS("Save_Success"));
    EXPECT_STREQ(dev->getUserData()->loginPsw, "pw2");
    Pump(200);
    // A new link logs in again, with the stored password.
    device->DropLinks();
    Pump(300);
    EXPECT_GE(readSystemInfo(), 1);
}

} // namespace
