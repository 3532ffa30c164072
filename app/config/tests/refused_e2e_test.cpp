// A device whose login is refused (a wrong password), against the real SDK: every
// configuration screen of it says the refusal's words, not only that it could not read its
// configuration, and offers nothing it never read.
#include <QPointer>
#include <QPushButton>
#include "E2EFixture.h"
#include "entry/ConfigScreens.h"
#include "binding/ConfigScreen.h"
#include "binding/NotReadBanner.h"
#include "shell/ProgressHUD.h"
#include "testing/HudMessages.h"

namespace {

class RefusedE2E : public ConfigScreensE2E {};

TEST_F(RefusedE2E, EveryScreenSaysTheRefusal) {
    StartDevice([](simdevice::SimDevice& d) { d.UpdateBehaviour([](simdevice::Behaviour& b) { b.loginRefuseRet = 203; }); });
    const QString id = QString::fromStdString(devId);
    const QString refusal = QStringLiteral("Wrong password");
    for (const SettingsScreen& s : SettingsScreens(id)) {
        SCOPED_TRACE(s.name);
        ProgressHUD::instance().dismiss();
        testwait::HudMessages hud;
        QPointer<QWidget> vc = s.open(nav.currentWidget());
        ASSERT_TRUE(vc);
        EXPECT_TRUE(WaitFor([&] { return hud.said(ProgressHUD::Error, refusal); }, 30000, "the refusal's message"))
            << "said:\n" << hud.all();
        auto* cs = qobject_cast<ConfigScreen*>(vc.data());
        ASSERT_TRUE(cs);
        // Every read of the screen answered (the banner's key can be used): still the refusal's
        // words, not a screen's own, and the banner says them for as long as it stays.
        ASSERT_TRUE(WaitFor([&] { return cs->notReadBanner() && cs->readAgainButton()->isEnabled(); }));
        EXPECT_EQ(ProgressHUD::instance().text(), refusal);
        auto* banner = qobject_cast<NotReadBanner*>(cs->notReadBanner());
        ASSERT_TRUE(banner);
        EXPECT_TRUE(banner->text().startsWith(refusal)) << banner->text().toStdString();
        EXPECT_FALSE(cs->valuesRead());
        if (cs->saveButton()) EXPECT_FALSE(cs->saveButton()->isEnabled());
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(device->GetCounters().loginsRefused, 0);
    EXPECT_EQ(device->GetCounters().configGets, 0) << "nothing is asked of a refused session";
}

} // namespace
