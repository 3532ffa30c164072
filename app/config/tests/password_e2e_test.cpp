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

class PasswordE2E : public ConfigScreensE2E {
protected:
    void TearDown() override {
        AppState::instance().allDevs.clear();
        ConfigScreensE2E::TearDown();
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
    int readSystemInfo() { return ReadConfig("SystemInfo", -1, 20000).param1; }
    QString shown;
};

TEST_F(PasswordE2E, DeviceDecidesAndTheNewPasswordIsKept) {
    StartDevice();
    auto dev = std::make_shared<NSDeviceInfo>();
    SDBDeviceInfo r = DeviceRecord();
    dev->setUserData(&r);
    AppState::instance().allDevs = {dev};

    change("wrong", "x");
    EXPECT_EQ(shown, GUI::GUI_TS("the old password is not correct"));
    EXPECT_STREQ(dev->getUserData()->loginPsw, "pw");

    change("pw", "pw2");
    EXPECT_EQ(shown, GUI::GUI_TS("Save_Success"));
    EXPECT_STREQ(dev->getUserData()->loginPsw, "pw2");
    // A new link logs in again, with the stored password: a read is answered after a login that
    // came once the links were dropped (one asked before the session noticed the drop fails
    // with it, and is asked again).
    const int logins = device->GetCounters().logins;
    device->DropLinks();
    EXPECT_TRUE(WaitFor([&] { return readSystemInfo() >= 1 && device->GetCounters().logins > logins; }));
}

} // namespace
