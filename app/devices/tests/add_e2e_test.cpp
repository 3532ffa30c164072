// End to end: the add screen on the real SDK in local mode adds the simulated device by its
// address and port; the device list shows it online and its session logs in. A picture of
// the device's serial-number code fills the address field.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include "DevicesEndToEnd.h"
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <qrencode.h>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "add/AddDeviceViewController.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/QrCodeReader.h"
#include "list/DeviceListViewController.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/SettingsStore.h"
#include "add/SearchDevice.h"
#include "shell/TableView.h"
#include "simdevice/LanResponder.h"
#include "simdevice/SimDevice.h"
#include "XsRequire.h"
#include <QTest>
#include <fcntl.h>
#include <arpa/inet.h>
#include "shell/NetHelpers.h"
#include "add/MyRadarView.h"
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

} // namespace

// Walks the one-page form as a user would: list, add button, code picture, address, confirm. The
// checks then go from the screen down to the SDK: the row appears, the device comes online, the
// stored login answers and a second listing still holds the device.
TEST(AddDeviceEndToEnd, AddsTheSimulatedDeviceByAddressAndReadsItsCode) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    devicese2e::UseHome(home);
    devicese2e::Permitted permitted;
    // The setter takes a pointer to a local object, so it is set back to null before the test
    // ends.
    SetCameraPermission(&permitted);

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice device(o);
    ASSERT_EQ(device.Start(), 0);
    devicese2e::Receiver rx;
    const int id = devicese2e::StartLocalSdk(home, &rx);
    ASSERT_GT(id, 0);
    {
        // The inner block destroys the screens while the SDK is still running; only then is the
        // receiver unregistered and the SDK shut down.
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        // SDK answers are delivered by the main loop, so the test must keep that loop running
        // while it waits instead of sleeping. The home folder is new, which is why the list is
        // expected to be empty afterwards.
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER; }, 10000));
        EXPECT_TRUE(list->deviceListArr.isEmpty());

        LocalAddDeviceViewController::install();
        list->navigationBar()->btnRight()->click();
        // The add button opens whatever screen install() registered; the cast proves that it is
        // the one-page form.
        auto* add = qobject_cast<LocalAddDeviceViewController*>(nav.top());
        ASSERT_TRUE(add);
        DeviceInfoView* form = add->infoView();

        // The code of the device's serial number, read from a picture.
        QRcode* code = QRcode_encodeString8bit(o.serialNo.c_str(), 0, QR_ECLEVEL_M);
        ASSERT_TRUE(code);
        // The extra 8 modules are a quiet zone of 4 on each side, which readers need to find the
        // code. A code 21 modules wide gives (21 + 8) * 5 = 145 pixels a side.
        const int scale = 5, side = (code->width + 8) * scale;
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(Qt::white);
        // The lowest bit of each byte tells whether the module is dark. A dark module becomes a
        // block of 5 by 5 pixels: d runs from 0 to 24, d % 5 is the column and d / 5 the row, so
        // module (0, 0) starts at pixel (20, 20).
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    for (int d = 0; d < scale * scale; ++d) img.setPixel((x + 4) * scale + d % scale, (y + 4) * scale + d / scale, 0);
        QRcode_free(code);
        const QString file = home.filePath("serial.png");
        ASSERT_TRUE(img.save(file));
        form->qrCodeBtn()->click();
        QrReaderViewController* reader = add->reader();
        ASSERT_TRUE(reader);
        // The spy is attached before the picture is read, so the signal cannot be missed even if
        // it comes at once.
        QSignalSpy read(reader, &QrReaderViewController::readFinished);
        reader->readPictureFile(file);
        ASSERT_TRUE(read.wait(5000));
        EXPECT_EQ(form->devIPTF()->text(), QString::fromStdString(o.serialNo));
        // The reader has to give way to the form again after a good read.
        EXPECT_EQ(nav.top(), add);

        // By address and port.
        form->DDNSBtn()->click();
        form->deviceNameTF()->setText(QStringLiteral("Porch"));
        // Replaces the serial number that the code has just put into the same field.
        form->devIPTF()->setText(QStringLiteral("127.0.0.1"));
        form->portTF()->setText(QString::number(device.Port()));
        form->passwordTF()->setText(QStringLiteral("pw"));
        // Attached before the click, since the screen closes by itself after a good add.
        QSignalSpy closed(add, &LocalAddDeviceViewController::closed);
        form->sureBtn()->click();
        ASSERT_TRUE(devicese2e::RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        const QString devId = QStringLiteral("127.0.0.1:%1").arg(device.Port());
        auto row = list->GetTableItemInfoBySN(devId);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title, QStringLiteral("Porch"));
        // Waits for any known state and only then compares it, so a device reported as offline
        // fails at once instead of using up the 15 seconds.
        EXPECT_TRUE(devicese2e::RunUntil([&] { return row->devInfo->state() != NSDeviceInfo::StateUnknown; }, 15000));
        EXPECT_EQ(row->devInfo->state(), NSDeviceInfo::StateOnline);
        EXPECT_TRUE(devicese2e::RunUntil([&] { return closed.count() == 1; }, 5000));
        EXPECT_EQ(nav.top(), list);

        // The stored login works: the device's session logs in and answers.
        rx.last = 0;
        ASSERT_EQ(TESK_DevGetChnName(id, devId.toUtf8().constData(), "admin", "pw", 0), 0);
        // rx.last was set to 0 before the request, so only a message that came after it can end
        // this wait. The result is in p1, where a negative value means failure.
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_DEV_GET_CHN_NAME; }, 15000));
        EXPECT_GE(rx.p1, 0);

        // The local list kept it: a new listing brings it back.
        TESK_SysLoginGetDevList(id, "", "", 2);
        // rx.last still holds the id of the channel-name answer, so this wait cannot end on the
        // first listing.
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER; }, 10000));
        // Still one row: the new listing neither loses the device nor adds it twice.
        EXPECT_EQ(list->deviceListArr.size(), 1);
        // The factory outlives this test, so it is cleared to keep the next test from opening this
        // screen.
        DeviceListViewController::addDeviceScreenFactory() = nullptr;
    }
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    // Runs what is still queued on the main loop while rx and the simulated device exist.
    XMainLoop::RunPending();
    device.Stop();
    SetCameraPermission(nullptr);
    AppState::instance().reset();
    // The base folder is taken back before the temporary folder is deleted at the end of the test.
    AppPaths::setBase(QString());
}

// The same add by address through the other screen. It needs no camera permission because no code
// is read, and it stops once the device is online and the list is back on top.
TEST(AddDeviceEndToEnd, TwoPageFormAddsTheSimulatedDeviceByAddress) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    devicese2e::UseHome(home);

    simdevice::Options o;
    o.password = "pw";
    o.rsaBits = 1024;
    simdevice::SimDevice device(o);
    ASSERT_EQ(device.Start(), 0);
    devicese2e::Receiver rx;
    const int id = devicese2e::StartLocalSdk(home, &rx);
    ASSERT_GT(id, 0);
    {
        NavigationStack nav;
        nav.resize(375, 667);
        auto* list = new DeviceListViewController();
        list->deviceSource = 1;
        nav.setRoot(list);
        ASSERT_EQ(TESK_SysLoginGetDevList(id, "", "", 2), 0);
        ASSERT_TRUE(devicese2e::RunUntil([&] { return rx.last == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER; }, 10000));

        AddDeviceViewController::install();
        list->navigationBar()->btnRight()->click();
        // The cast fails if the button opened the one-page form, for example through a factory
        // left behind by another test.
        auto* add = qobject_cast<AddDeviceViewController*>(nav.top());
        ASSERT_TRUE(add);
        ManualAddView* form = add->manualAddView();
        form->deviceNameTextField()->setText(QStringLiteral("Gate"));
        form->numberTextField()->setText(QStringLiteral("127.0.0.1"));
        form->protTextField()->setText(QString::number(device.Port()));
        form->advancedClicked();
        // Only the password is entered, no user name, and the device must still come online with
        // it.
        form->passwordTextField()->setText(QStringLiteral("pw"));
        QSignalSpy closed(add, &AddDeviceViewController::closed);
        form->confirmBtn()->click();
        ASSERT_TRUE(devicese2e::RunUntil([&] { return list->deviceListArr.size() == 1; }, 10000));
        const QString devId = QStringLiteral("127.0.0.1:%1").arg(device.Port());
        auto row = list->GetTableItemInfoBySN(devId);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title, QStringLiteral("Gate"));
        EXPECT_TRUE(devicese2e::RunUntil([&] { return row->devInfo->state() != NSDeviceInfo::StateUnknown; }, 15000));
        EXPECT_EQ(row->devInfo->state(), NSDeviceInfo::StateOnline);
        EXPECT_TRUE(devicese2e::RunUntil([&] { return closed.count() == 1; }, 5000));
        // The way back to the list gets a wait of its own, since the closed signal alone does not
        // prove that the stack has already changed.
        EXPECT_TRUE(devicese2e::RunUntil([&] { return nav.top() == list; }, 3000));
        DeviceListViewController::addDeviceScreenFactory() = nullptr;
    }
    // The receiver goes first, then the SDK, then its queued work; the device is stopped only
    // after nothing talks to it any more.
    TESK_UnRegisterReceiver(id);
    TESK_UnInit(0);
    XMainLoop::RunPending();
    device.Stop();
    AppState::instance().reset();
    AppPaths::setBase(QString());
}
