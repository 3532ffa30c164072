// Encoding end to end: the real SDK against the simulated device. The device's encode
// capability builds the record; the encode settings screen reads, changes and saves a
// channel's frame rate, which the device then holds.
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QPointer>
#include "E2EFixture.h"
#include "encode/EncodeCapabilityData.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"

namespace {

using EncodeE2E = ConfigScreensE2E;

TEST_F(EncodeE2E, DeviceCapabilityBuildsTheRecord) {
    StartDevice();
    const ConfigRead r = ReadConfig("EncodeCapability");
    ASSERT_GE(r.param1, 1);
    const QJsonObject top = QJsonDocument::fromJson(QByteArray::fromStdString(r.text)).object();
    ASSERT_EQ(top.value("Name").toString(), "EncodeCapability");
    // The setter takes the inner object, without the "Name" wrapper around it.
    EncodeCapabilityData::shareInstance()->setSoureData(top.value("EncodeCapability").toObject());
    const CONFIG_EncodeAbility c = EncodeCapabilityData::shareInstance()->encodeCfg();
    EXPECT_EQ(c.nMaxPowerPerChannel[0], 54374400u);
    // 0x4809 has bits 0, 3, 11 and 14 set, one per resolution index: D1, CIF, 720P and 1080P. The
    // extra stream's 0x19 is bits 0, 3 and 4: D1, CIF and QCIF.
    EXPECT_EQ(c.ImageSizePerChannel[0], 0x4809u);
    EXPECT_EQ(c.ExImageSizePerChannelEx[0][14], 0x19u);
    EXPECT_EQ(c.ExImageSizePerChannelEx[0][19], 0u);
    EXPECT_EQ(c.iMaxBps, 0x4000);
    EXPECT_TRUE(c.vEncodeInfo[0].bEnable);
    EXPECT_EQ(c.vEncodeInfo[0].uiResolution, 0x4809u);
    EXPECT_EQ(c.vEncodeInfo[1].uiResolution, 0x19u);
    EXPECT_EQ(c.vCombEncInfo[0].uiResolution, 0x19u);
    EXPECT_EQ(c.vEncodeInfo[2].uiResolution, 0u);
    // The record lives in a shared instance that outlasts the test, so it is emptied for the tests
    // that follow.
    EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
}

TEST_F(EncodeE2E, MainFrameRateSavedAndReadBack) {
    StartDevice();
    QPointer<PictureSettingViewController> vc =
        ConfigScreens::openEncodeSettings(nav.currentWidget(), QString::fromStdString(devId), 0, 1);
    ASSERT_TRUE(vc);
    // The SDK answers in its own time, so the test polls. The capability is the screen's second
    // read; once it is in, the channel's values are too.
    ASSERT_TRUE(WaitFor([&] { return vc->capabilityArrived(); }));
    EXPECT_EQ(vc->valueLabel(PictureSettingViewController::kMainFps)->text(), "25");
    EXPECT_EQ(vc->valueLabel(PictureSettingViewController::kMainRes)->text(), "1080P");
    vc->btnClicked(PictureSettingViewController::kMainFps);
    ASSERT_EQ(vc->dwMaskArray().size(), 25);
    // Row n holds rate n + 1, so row 9 is 10 frames.
    vc->pickListRow(9);
    vc->btnSaveClicked();
    // Asks the device, not the screen. A missing member turns into 0 along the chain, so an
    // incomplete record makes the wait run out instead of stopping here.
    auto mainFps = [&] {
        const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(device->GetConfig("Simplify.Encode"))).array();
        return all.at(0).toObject().value("MainFormat").toObject().value("Video").toObject().value("FPS").toInt();
    };
    ASSERT_TRUE(WaitFor([&] { return mainFps() == 10; })) << device->GetConfig("Simplify.Encode");
    // The members the page does not edit came back as they were.
    EXPECT_NE(device->GetConfig("Simplify.Encode").find("\"SampleRate\":8000"), std::string::npos);
    // The result is ignored: an overlay still up after the wait is taken down by the next line,
    // before the screens are popped.
    WaitFor([&] { return !ProgressHUD::instance().isShown(); }, 3000);
    ProgressHUD::instance().dismiss();
    while (nav.depth() > 1) nav.pop();

    // A new screen has to fetch the rate from the device, so the 10 below cannot be a value left
    // in the first screen's labels.
    QPointer<PictureSettingViewController> again =
        ConfigScreens::openEncodeSettings(nav.currentWidget(), QString::fromStdString(devId), 0, 1);
    ASSERT_TRUE(WaitFor([&] { return again->capabilityArrived(); }));
    EXPECT_EQ(again->valueLabel(PictureSettingViewController::kMainFps)->text(), "10");
    while (nav.depth() > 1) nav.pop();
    // Widgets handed to deleteLater are destroyed now, not in a later test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProgressHUD::instance().dismiss();
    EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
}

} // namespace
