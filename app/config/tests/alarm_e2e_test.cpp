// The alarm and record settings end to end: the real SDK against the simulated device; a
// value is changed on the screen, saved, and read back from the device with the members the
// screen does not edit intact.
#include "E2EFixture.h"
#include "alarm/AlarmViewController.h"
#include "entry/ConfigScreens.h"
#include "form/AlarmCell.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"
#include "record/RecordSettingViewController.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "shell/TableView.h"

namespace {

using AlarmE2E = ConfigScreensE2E;

TEST_F(AlarmE2E, MotionSwitchAndScheduleSavedAndReadBack) {
    StartDevice();
    QPointer<AlarmViewController> vc = ConfigScreens::openAlarmSettings(nav.currentWidget(), QString::fromStdString(devId), 0, 4, false);
    ASSERT_TRUE(vc);
    ASSERT_TRUE(WaitFor([&] {
        const auto& c = vc->configs();
        return c.read[alarmcfg::Motion] && c.read[alarmcfg::Blind] && c.read[alarmcfg::Loss];
    }));
    EXPECT_FALSE(vc->configs().mt.bEnable);
    EXPECT_EQ(vc->configs().mt.iLevel, 3);
    EXPECT_TRUE(vc->swch()->isOn());
    WaitFor([] { return !ProgressHUD::instance().isShown(); }, 500);

    vc->tableV()->tapRow(0);
    vc->popupCell(0)->swch()->setOn(true);
    vc->popupCell(1)->swch()->setOn(true);
    // The schedule is not on the screen; it goes back from the record.
    const_cast<alarmcfg::AlarmConfigs&>(vc->configs()).mt.hEvent.schedule.tsSchedule[1][0] = {1, 8, 30, 0, 17, 0, 0};
    vc->saveChange();
    ASSERT_TRUE(WaitFor([&] { return vc.isNull() || !nav.contains(vc); }));
    const std::string mt = device->GetConfig("Detect.MotionDetect.[0]");
    EXPECT_NE(mt.find("\"Enable\":true"), std::string::npos) << mt;
    EXPECT_NE(mt.find("\"RecordEnable\":true"), std::string::npos) << mt;
    EXPECT_NE(mt.find("\"RecordMask\":\"0x00000001\""), std::string::npos) << mt;
    EXPECT_NE(mt.find("\"1 08:30:00-17:00:00\""), std::string::npos) << mt;
    EXPECT_NE(mt.find("\"FTPEnable\":false"), std::string::npos) << mt; // a member the record does not hold
    EXPECT_NE(mt.find("\"RecordLatch\":30"), std::string::npos) << mt;
    EXPECT_NE(mt.find("\"Level\":3"), std::string::npos) << mt;

    ProgressHUD::instance().dismiss();
    QPointer<AlarmViewController> again = ConfigScreens::openAlarmSettings(nav.currentWidget(), QString::fromStdString(devId), 0, 4, false);
    ASSERT_TRUE(WaitFor([&] { return again->configs().read[alarmcfg::Motion]; }));
    EXPECT_TRUE(again->configs().mt.bEnable);
    EXPECT_EQ(again->configs().mt.hEvent.schedule.tsSchedule[1][0].startMinute, 30);
    EXPECT_EQ(again->configs().mt.hEvent.schedule.tsSchedule[0][0].endHour, 24);
}

TEST_F(AlarmE2E, RecordStreamSavedAndReadBack) {
    StartDevice();
    QPointer<RecordSettingViewController> vc = ConfigScreens::openRecordSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(WaitFor([&] { return vc->mainStreamCfg().iPacketLength == 60 && vc->auxiliaryStreamCfg().iPacketLength == 30; }));
    vc->timeSlider()->setValue(12);
    vc->saveDone();
    ASSERT_TRUE(WaitFor([&] { return vc.isNull() || !nav.contains(vc); }));
    const std::string rec = device->GetConfig("Record.[0]");
    EXPECT_NE(rec.find("\"PreRecord\":12"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\"RecordMode\":\"Manual\""), std::string::npos) << rec;
    EXPECT_NE(rec.find("\"0x00000007\""), std::string::npos) << rec;
    const std::string ext = device->GetConfig("ExtRecord.[0]");
    EXPECT_NE(ext.find("\"RecordMode\":\"Close\""), std::string::npos) << ext;
    EXPECT_NE(ext.find("\"PreRecord\":4"), std::string::npos) << ext;
}

} // namespace

#include "about/AboutSettingViewController.h"
#include "shell/GUI.h"
#include "shell/ToastView.h"

namespace {

TEST_F(AlarmE2E, DeviceFactsFillTheInformationRows) {
    StartDevice();
    QPointer<AboutSettingViewController> vc = ConfigScreens::openAboutSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(vc);
    ASSERT_TRUE(WaitFor([&] { return vc->detailArray().size() >= 7; }));
    const QStringList d = vc->detailArray();
    EXPECT_FALSE(d[0].isEmpty());
    EXPECT_EQ(d[1], "V1.0.0.SIM");
    EXPECT_EQ(d[3], "2020-01-01 00:00:00");
    // "DeviceRunTime" 0x1D66 minutes.
    EXPECT_EQ(d[5], "5" + GUI::GUI_TS("days") + " 05" + GUI::GUI_TS("h") + "26" + GUI::GUI_TS("m"));
    EXPECT_FALSE(vc->myImg().isNull());
    // The check answers (the simulated device lists no newer firmware).
    ASSERT_TRUE(WaitFor([&] { return vc->cState() != 0 || AboutSettingViewController::checkupState() ||
                                     !vc->updateLab() || !vc->updateLab()->text().isEmpty(); }));
    // The device takes the phone's time: the toast follows its answer.
    vc->synTime();
    EXPECT_TRUE(WaitFor([&] { return vc->findChild<ToastView*>() != nullptr; }));
}

} // namespace

#include "menu/MenuViewController.h"

namespace {

TEST_F(AlarmE2E, MenuEntriesOfTheSimulatedDevice) {
    StartDevice();
    QPointer<MenuViewController> vc = ConfigScreens::openDeviceMenu(nav.currentWidget(), QString::fromStdString(devId), 0, 4, false);
    ASSERT_TRUE(vc);
    ASSERT_TRUE(WaitFor([&] { return vc->entryKeys().size() == 12 && !ProgressHUD::instance().isShown(); }));
    EXPECT_EQ(vc->entryKeys(), (QStringList{"Configure_Encoding", "network_set", "networkWifi_set", "Configure_Video",
                                            "Configure_Alarm", "Configure_Image", "Configure_Memory", "Peripherals_Management",
                                            "Remote_View", "Change_DEVPassword", "Download", "About_Quorvi"}));
    EXPECT_TRUE(vc->isSupportEncode());
    EXPECT_FALSE(vc->support433Alarm());
    // From the menu to a screen and back.
    // The list can be whole before the device's functions are read: a tap then waits for them
    // and the screen opens when they come.
    vc->openEntry("Configure_Alarm");
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<AlarmViewController*>(nav.top()) != nullptr; }));
    auto* alarm = qobject_cast<AlarmViewController*>(nav.top());
    ASSERT_TRUE(WaitFor([&] { return alarm->configs().read[alarmcfg::Loss]; }));
}

} // namespace

namespace {

TEST_F(AlarmE2E, FirmwareListedByTheDeviceIsOfferedAndTheUpgradeStarts) {
    StartDevice([](simdevice::SimDevice& d) {
        d.UpdateBehaviour([](simdevice::Behaviour& b) {
            b.versionList = R"([{"VersionDate":"2021-03-04 05:06:07","VersionName":"fw_b.bin","Length":4096}])";
        });
    });
    QPointer<AboutSettingViewController> vc = ConfigScreens::openAboutSettings(nav.currentWidget(), QString::fromStdString(devId), 0);
    ASSERT_TRUE(WaitFor([&] { return vc->cState() != 0; }));
    ASSERT_EQ(vc->cState(), 4);
    EXPECT_EQ(vc->updateLab()->text(), GUI::GUI_TS("New_Version_If_Upgrade"));
    vc->didSelectRow(AboutSettingViewController::kFirmwareRow);
    ASSERT_TRUE(vc->confirmAlert());
    vc->confirmAlert()->accept();
    EXPECT_EQ(vc->upState(), 1);
    // The SDK takes the start; the firmware itself comes from the upgrade server. On a busy machine the
    // device's first progress ("upgrading") can replace the start's text before this looks.
    EXPECT_TRUE(WaitFor([&] {
        const QString t = vc->updateLab()->text();
        return t == GUI::GUI_TS("resource_download") || t == GUI::GUI_TS("upgrading") || vc->upState() != 1;
    }, 30000))
        << vc->updateLab()->text().toStdString();
}

} // namespace
