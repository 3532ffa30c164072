// Wireless peripherals end to end: the real SDK against the simulated device, which keeps
// "Consumer.AddedAlarmDev" and answers command 2012.
#include <QPushButton>
#include "E2EFixture.h"
#include "alarm/AddManagementViewController.h"
#include "alarm/AlarmScreens.h"
#include "alarm/FTTBasicView.h"
#include "alarm/PeripheralsManagementViewController.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"

namespace {

using PeripheralE2E = ConfigScreensE2E;

TEST_F(PeripheralE2E, ListRenameAndPair) {
    StartDevice([](simdevice::SimDevice& d) {
        d.SetConfig("Consumer.AddedAlarmDev",
                    "{\"ConsumerAlarmDevList\":[{\"DevID\":\"0x00000001\",\"DevName\":\"front\",\"DevType\":\"\xe9\x97\xa8\xe7\xa3\x81\"},"
                    "{\"DevID\":\"0x00000002\",\"DevName\":\"smoke\",\"DevType\":\"\xe7\x83\x9f\xe6\x84\x9f\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8\"}]}");
    });
    AlarmScreens::install();
    QPointer<PeripheralsManagementViewController> vc =
        qobject_cast<PeripheralsManagementViewController*>(ScreenRegistry::make(ScreenId::PeripheralsManagementViewController));
    ASSERT_TRUE(vc);
    vc->setDevID(QString::fromStdString(devId));
    vc->resize(nav.size());
    nav.present(vc);
    ASSERT_TRUE(WaitFor([&] { return vc->detailArray().size() == 2; }));
    EXPECT_EQ(vc->detailArray()[0], "front");

    vc->renameRow(0, "gate");
    ASSERT_TRUE(WaitFor([&] { return !vc->detailArray().isEmpty() && vc->detailArray()[0] == "gate"; }));
    EXPECT_NE(device->GetConfig("Consumer.AddedAlarmDev").find("\"gate\""), std::string::npos);

    vc->addManagement();
    auto* add = qobject_cast<AddManagementViewController*>(nav.top());
    ASSERT_TRUE(add);
    QPointer<AddManagementViewController> addAlive(add);
    add->addmanagement(6);
    add->controlView()->waitForRespond();
    ASSERT_TRUE(WaitFor([&] { return addAlive.isNull() || !nav.contains(addAlive); }));
    ASSERT_TRUE(WaitFor([&] { return vc->detailArray().size() == 3; }));
    EXPECT_EQ(vc->typeArray()[2], QString::fromUtf8("\xe7\x87\x83\xe6\xb0\x94\xe6\x8e\xa2\xe6\xb5\x8b\xe5\x99\xa8"));
}

} // namespace
