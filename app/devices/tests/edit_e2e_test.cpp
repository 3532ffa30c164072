// End to end on the real SDK against a simulated 4-channel device in local mode: the channel
// names come from the device and are stored; a changed port and a deleted device reach the
// device manager's stored list.
#include <gtest/gtest.h>
#include "TeskSDK/TeskMessages.h"
#include <QApplication>
#include <QMessageBox>
#include "TestHome.h"
#include "list/ChannelNames.h"
#include "list/DeviceListViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "testing/LiveDevice.h"

namespace {

// What the login screen does with the login's answer: the list arrives as the notification.
class ListReceiver : public ITeskSDKReceiver {
public:
    // Each message for this receiver id lands here. The latest id is kept in last, so a test can
    // wait for an answer other than the list; id 5000 alone goes on to rebuild ids and ports, with
    // param1 as the number of records behind pData.
    void OnTeskSDKResult(MsgContent* m) override {
        last = m->id;
        if (m->id != 5000) return;
        ids.clear();
        ports.clear();
        const auto* recs = static_cast<const SDBDeviceInfo*>(m->pData);
        for (int i = 0; recs && i < m->param1; ++i) {
            // Devmac is a fixed array, so strnlen bounds the read: an identifier that filled the
            // field without a closing zero would otherwise be read past its end.
            ids.append(QString::fromUtf8(recs[i].Devmac, (int)strnlen(recs[i].Devmac, sizeof recs[i].Devmac)));
            ports.append(recs[i].nPort);
        }
        if (post && m->param1 >= 0) GUI::SendMessag(QLatin1String(Notify::DevListUpdate), m->pData, m->param1);
        // Set last, because the waiting test watches this value: once it changes, ids, ports and
        // the posted notification are already done.
        result = m->param1;
    }
    // -1000 stands for "no answer yet". Any other value ends the wait in storedList, a negative
    // one included.
    int result = -1000;
    int last = 0;
    // Turned off when a test wants to read the stored list without rebuilding the screen's rows
    // from it.
    bool post = true;
    QStringList ids;
    QList<int> ports;
};

class EditEndToEnd : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        AppState::instance().reset();
        live.channels = 4;
        ASSERT_TRUE(live.Start());
        live.device->SetConfig("ChannelTitle", "[\"CAM1\",\"CAM2\",\"CAM3\",\"CAM4\"]");
        screen = std::make_unique<DeviceListViewController>();
        screen->deviceSource = 1;
        screen->loadViewIfNeeded();
        rid = TESK_RegisterReceiver(&lists);
        // This first read also fills the screen, through the notification that the receiver posts,
        // so each test starts with one device row.
        ASSERT_TRUE(storedList());
        ASSERT_EQ(screen->deviceListArr.size(), 1);
    }
    void TearDown() override {
        // TearDown runs even when an assertion stops SetUp early; rid is then still 0 and there is
        // nothing to unregister.
        if (rid) TESK_UnRegisterReceiver(rid);
        screen.reset();
        live.Stop();
        ProgressHUD::instance().dismiss();
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    // The device manager's list as a login reads it (and as the screen gets it).
    bool storedList() {
        // Put back before the request, so that the answer to an earlier read can't end this wait.
        lists.result = -1000;
        TESK_SysLoginGetDevList(rid, "", "", 2);
        // True means that an answer came, not that it brought a list: a negative param1 also
        // differs from -1000.
        return testing_e2e::LiveDevice::PumpUntil([&] { return lists.result != -1000; }, 10000);
    }
    testing_e2e::LiveDevice live;
    ListReceiver lists;
    int rid = 0;
    std::unique_ptr<DeviceListViewController> screen;
};

TEST_F(EditEndToEnd, ExpandingFetchesAndStoresTheDevicesChannelNames) {
    TableItemInfoPtr dev = screen->deviceListArr[0];
    screen->onSelectedDeviceItem(dev, true, 1);
    // One device row and its four channel rows make five.
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return screen->deviceListArr.size() == 5; }, 15000))
        << qPrintable(ProgressHUD::instance().text());
    QStringList titles;
    for (int i = 1; i < 5; ++i) titles.append(screen->deviceListArr[i]->title);
    EXPECT_EQ(titles, (QStringList{"CAM1", "CAM2", "CAM3", "CAM4"}));
    EXPECT_EQ(SettingsStore::standard().value(ChannelNames::storeKey(QString::fromStdString(live.devId))).toStringList(),
              titles);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Success);
    EXPECT_TRUE(screen->deviceListArr[1]->isSelect);
}

TEST_F(EditEndToEnd, ChangingThePortAndDeletingReachTheStoredList) {
    // A second device known by its serial number: in local mode its form has the port line.
    SDBDeviceInfo rec{};
    std::snprintf(rec.Devmac, sizeof rec.Devmac, "%s", "a1b2c3d4e5f60009");
    std::snprintf(rec.Devname, sizeof rec.Devname, "%s", "Shed");
    std::snprintf(rec.loginName, sizeof rec.loginName, "%s", "admin");
    rec.nPort = 34567;
    // Cleared so that the wait below ends on the answer to this add and not on an older message
    // id.
    lists.last = 0;
    TESK_SysAdd_Device(rid, &rec, "", "", 7);
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return lists.last == TeskMsg::EMSG_SYS_ADD_DEVICE; }, 10000));
    ASSERT_TRUE(storedList());
    ASSERT_EQ(screen->deviceListArr.size(), 2);
    // The order of the two rows is not assumed. With two rows the other index is 1 - shed, which
    // is how the simulated device is found further down.
    const int shed = screen->deviceListArr[0]->devInfo->devId() == "a1b2c3d4e5f60009" ? 0 : 1;

    screen->editor()->createViewOnDeviceName(shed);
    ASSERT_EQ(screen->editor()->nEditDevInfoType, 1);
    ASSERT_TRUE(screen->editor()->localDevicePortVal);
    EXPECT_EQ(screen->editor()->localDevicePortVal->text(), "34567");
    screen->editor()->localDevicePortVal->setText("8000");
    screen->editor()->localDeviceNameVal->setText("Garden shed");
    screen->editor()->comfirmAction(shed);
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
        [&] { return screen->deviceListArr[shed]->title == "Garden shed"; }, 10000))
        << qPrintable(ProgressHUD::instance().text());
    EXPECT_EQ(screen->deviceListArr[shed]->getUserData()->nPort, 8000);
    timers.advance(2000);
    EXPECT_TRUE(screen->editor()->deviceEditView()->isHidden());
    // The next read must show what the device manager holds, not what the screen shows. Without
    // the post the rows are not rebuilt either, so shed still names the same row for the deletion.
    lists.post = false;
    ASSERT_TRUE(storedList());
    ASSERT_EQ(lists.ids.size(), 2);
    // If the id were missing, indexOf would give -1 and value would give 0, so the check fails
    // instead of reading out of range.
    EXPECT_EQ(lists.ports.value(lists.ids.indexOf("a1b2c3d4e5f60009")), 8000);

    // Deleting the simulated device leaves only the other one in the stored list.
    const int sim = 1 - shed;
    screen->editor()->alertViewClickedButtonAtIndex(sim, 1);
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return screen->deviceListArr.size() == 1; }, 10000))
        << qPrintable(ProgressHUD::instance().text());
    EXPECT_EQ(screen->deviceListArr[0]->devInfo->devId(), "a1b2c3d4e5f60009");
    ASSERT_TRUE(storedList());
    EXPECT_EQ(lists.ids, QStringList{"a1b2c3d4e5f60009"});
}

} // namespace
