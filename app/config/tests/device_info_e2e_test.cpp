// Capabilities and system information end to end: the simulated device's "SystemInfo" and
// "SystemFunction" through the real SDK.
#include "E2EFixture.h"
#include "capability/CapabilityControl.h"
#include "capability/SystemInfoConfigViewController.h"
#include "shell/AppPaths.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"

namespace {

// Counts the delegate calls, so the test can wait for the answer to arrive.
struct Told : CapabilityControlDelegate {
    void CapabilityControlGetResult() override { ++n; }
    int n = 0;
};

TEST_F(ConfigE2E, SystemInfoAndCapabilitiesOfTheSimulatedDevice) {
    StartDevice();
    QTemporaryDir files;
    // Points the application's files at a temporary folder, so the verdict stored here starts out
    // absent and touches no real data.
    AppPaths::setBase(files.path());

    SystemInfoConfigViewController check;
    check.setDeviceMac(QString::fromStdString(devId));
    check.getSystemInfo();
    // The stored verdict is null until an answer has been processed, which makes it the signal to
    // wait for; the record is read only afterwards.
    ASSERT_TRUE(WaitFor([&] { return !FisheyeStore::getCorrectdev(QString::fromStdString(devId)).isNull(); }));
    EXPECT_EQ(check.object().DeviceRunTime, 7526);
    EXPECT_TRUE(check.object().HardWare.startsWith("SIM-"));
    EXPECT_EQ(check.object().BuildTime, "2020-01-01 00:00:00");
    EXPECT_EQ(FisheyeStore::getCorrectdev(QString::fromStdString(devId)), "1");

    CapabilityControl caps;
    Told told;
    caps.setDelegate(&told);
    caps.setDeviceMac(QString::fromStdString(devId));
    caps.getCapability();
    // The flags are meaningful only after the delegate has been told, since getCapability returns
    // before the answer is in.
    ASSERT_TRUE(WaitFor([&] { return told.n > 0; }));
    EXPECT_TRUE(caps.functionCfg().mAlarmFunction.MotionDetect.ToBool());
    EXPECT_TRUE(caps.functionCfg().mCommFunction.CommRS485.ToBool());
    EXPECT_TRUE(caps.functionCfg().mEncodeFunction.DoubleStream.ToBool());
    EXPECT_FALSE(caps.NewVideoAnalyze());
    EXPECT_FALSE(caps.SupportSetDigIP());
    EXPECT_FALSE(caps.SupportIntelligentPlayBack());
    // Put back before the temporary folder is deleted at the end of the scope.
    AppPaths::setBase(QString());
}

} // namespace
