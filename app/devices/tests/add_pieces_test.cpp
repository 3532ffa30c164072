// The local add-device screen's pieces, each alone without the screen: the Wi-Fi tab's form,
// the LAN search list and the found-device radar.
#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "TestHome.h"
#include "add/FoundDeviceRadar.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/LanSearchList.h"
#include "add/MyRadarView.h"
#include "shell/Language.h"
#include "shell/GUI.h"
#include "shell/Points.h"
#include "testing/CApiDouble.h"
#include "wifi/WifiSetupForm.h"

namespace {

// Gives a test a reset C API double, the English text table, a cleared select-all flag and a bare
// host widget of 375 x 667 points to parent the piece on. The tests build their pieces on the
// stack, so a piece is destroyed before the fixture's host and the parent does not delete it a
// second time.
class Pieces : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        // The flag is reached through the class and not through a list object, so a value left by
        // an earlier test in the same process would carry over into this one.
        LanSearchList::selectAllFlag() = false;
        host.resize(Points::pt(375), Points::pt(667));
    }
    void TearDown() override {
        // Work still queued on the main loop runs here, while the base fixture's surroundings
        // still exist.
        XMainLoop::RunPending();
        ShellFixture::TearDown();
    }
    QWidget host;
};

FoundDevice Found(const char* serial, const char* mac, uint32_t ip, int port) {
    FoundDevice d;
    d.valid = true;
    d.serial = QString::fromLatin1(serial);
    d.mac = QString::fromLatin1(mac);
    d.hostIP = ip;
    d.ip = QStringLiteral("10.0.0.%1").arg(ip >> 24);
    d.tcpPort = port;
    return d;
}

// Ticking both steps sets _ifAPEnabled, and unticking either step's box has to clear it again; the
// test reads the flag together with the button colour that follows it.
TEST_F(Pieces, WifiFormStepsEnableTheOperationAndDeepModeAsksTheDevicePassword) {
    WifiSetupForm form(&host);
    QSignalSpy op(&form, &WifiSetupForm::operationClicked);
    EXPECT_FALSE(form._ifAPEnabled);
    form.btnSOne()->click();
    EXPECT_FALSE(form._ifAPEnabled);
    form.btnSTwo()->click();
    EXPECT_TRUE(form._ifAPEnabled);
    EXPECT_EQ(form.btnOperation()->property("bgColor").value<QColor>(), QColor(123, 178, 235));
    form.btnSOne()->click();  // untick: greyed again
    EXPECT_FALSE(form._ifAPEnabled);
    EXPECT_EQ(form.btnOperation()->property("bgColor").value<QColor>(), QColor(107, 107, 105));
    // The grey is a colour and not a disabled state: the click still emits operationClicked while
    // _ifAPEnabled is false, so whoever handles the signal has to look at the flag.
    form.btnOperation()->click();
    EXPECT_EQ(op.count(), 1);

    form.setDeepMode(true);
    EXPECT_TRUE(form.deepMode());
    EXPECT_EQ(form.btnOperation()->text(), GUI::GUI_TS("Deep_Config"));
    // The host is not shown in this test, so isVisible() would be false for its children whatever
    // the form did. isHidden() reads the field's own hide state.
    EXPECT_FALSE(form.txDevPwd()->isHidden());
    form.setDeepMode(false);
    EXPECT_TRUE(form.txDevPwd()->isHidden());
    EXPECT_EQ(form.btnOperation()->text(), GUI::GUI_TS("All_Done"));
}

TEST_F(Pieces, WifiFormTypeListAndPasswordLength) {
    WifiSetupForm form(&host);
    ASSERT_EQ(form._arrayWFType.size(), 4);
    form.btnTPClicked();
    ASSERT_TRUE(form.tbWifiType());
    EXPECT_FALSE(form.tbWifiType()->isHidden());
    form.selectWifiType(3);
    EXPECT_EQ(form._selectedNum, 3);
    EXPECT_EQ(form.btnTP()->text(), form._arrayWFType[3]);
    EXPECT_TRUE(form.tbWifiType()->isHidden());
    form.selectWifiType(9);  // outside: kept
    EXPECT_EQ(form._selectedNum, 3);
    // The limit lies between these two lengths: 30 characters pass and 31 are too long.
    form.txPW()->setText(QString(30, u'a'));
    EXPECT_FALSE(form.passwordTooLong());
    form.txPW()->setText(QString(31, u'a'));
    EXPECT_TRUE(form.passwordTooLong());
}

TEST_F(Pieces, SearchListMergesSoundRecordsByAddressAndSaysWhatIsChecked) {
    DeviceListAdapter adapter;
    LanSearchList list(&adapter, &host);
    QSignalSpy changed(&list, &LanSearchList::changed);
    const uint32_t ip = 10u | 5u << 24, ip2 = 10u | 6u << 24, ip3 = 10u | 7u << 24;
    // Nothing sound: the list stays hidden and unchanged.
    EXPECT_FALSE(list.merge({Found("not-a-serial", "00:11:22:33:44:55", ip, 34567),
                             Found("a1b2c3d4e5f60001", "00:11:22:33:44:55", 0, 34567)}));
    // The first record fails on its serial. The second has a sound serial and MAC but the address
    // 0. With neither taken, merge() returns false and emits no signal.
    EXPECT_TRUE(list.isHidden());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(list.merge({Found("a1b2c3d4e5f60001", "00:11:22:33:44:55", ip, 34567),
                            Found("a1b2c3d4e5f60002", "00:11:22:33:44:56", ip2, 34568)}));
    // The same device again at its address: one row. Another device at a listed address is
    // dropped and the listed row stays as it was; a device at a new address is a new row.
    EXPECT_TRUE(list.merge({Found("a1b2c3d4e5f60002", "00:11:22:33:44:56", ip2, 34568),
                            Found("a1b2c3d4e5f60003", "00:11:22:33:44:57", ip, 34569)}));
    EXPECT_EQ(list.resultArray.size(), 2);
    EXPECT_EQ(list.resultArray[0].deviceSerialNo, QStringLiteral("a1b2c3d4e5f60001"));
    EXPECT_EQ(list.resultArray[0].devicePort, 34567);
    EXPECT_TRUE(list.merge({Found("a1b2c3d4e5f60001", "00:11:22:33:44:55", ip3, 34567)}));
    ASSERT_EQ(list.resultArray.size(), 3);
    EXPECT_EQ(list.resultArray[2].deviceIp, QStringLiteral("10.0.0.7"));
    // resultArray and stateArray run in parallel, one state for a row, so a row taken out by hand
    // must leave both. No signal comes from this, and the count below stays at the three accepted
    // merges.
    list.resultArray.removeLast();
    list.stateArray.removeLast();
    EXPECT_EQ(list.listCount(), 2);
    EXPECT_FALSE(list.isHidden());
    EXPECT_EQ(changed.count(), 3);
    list.didSelectedAction(1, true);
    list.didSelectedAction(7, true);  // no such row
    EXPECT_EQ(list.checkedRows(), (QList<int>{1}));
    list.selectedAction();
    EXPECT_EQ(list.checkedRows(), (QList<int>{0, 1}));
    // A configuration's devices take the rows' place while it runs.
    QList<DeviceInfomation> ap{DeviceInfomation()};
    // The callback hands out a pointer to the caller's list, so the rows are read from there and
    // not copied in here: listCount() drops to 1 although resultArray still holds two.
    list.apRows = [&] { return &ap; };
    EXPECT_EQ(list.listCount(), 1);
    EXPECT_EQ(list.checkedRows(), (QList<int>{0}));
    QSignalSpy add(&list, &LanSearchList::addTapped), cancel(&list, &LanSearchList::cancelTapped);
    list.btnAddChecked()->click();
    list.btnCancelList()->click();
    EXPECT_EQ(add.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
}

TEST_F(Pieces, RadarPlacesAPicturePerDeviceInsideTheCircle) {
    FoundDeviceRadar radar(&host);
    QSignalSpy tapped(&radar, &FoundDeviceRadar::deviceTapped), cancel(&radar, &FoundDeviceRadar::cancelTapped);
    radar.show(3, false);
    ASSERT_TRUE(radar.playView());
    ASSERT_EQ(radar.arrayBtn().size(), 3);
    EXPECT_TRUE(radar.lbTips()->isHidden());
    EXPECT_FALSE(radar.radarCancel()->isHidden());
    // The buttons' "centre" is in points while the host's size is in pixels, so the size is
    // converted first. The circle is centred in the area left between the bars, and with a width
    // of 375 points its radius is 0.375 * 375, about 140 points.
    const double W = Points::fromPx(host.width());
    const double radarH = Points::fromPx(host.height()) - LocalAddDeviceViewController::kBarHeight -
                          LocalAddDeviceViewController::kTabHeight;
    for (QPushButton* b : radar.arrayBtn()) {
        const QPointF c = b->property("centre").toPointF();
        EXPECT_LT(std::hypot(c.x() - W / 2, c.y() - radarH / 2), 0.375 * W);
    }
    radar.arrayBtn()[2]->click();
    ASSERT_EQ(tapped.count(), 1);
    // The signal carries the picture's index in the order of arrayBtn(), so the third picture
    // reports 2.
    EXPECT_EQ(tapped.at(0).at(0).toInt(), 2);
    radar.radarCancel()->click();
    EXPECT_EQ(cancel.count(), 1);
    // A count is put in by hand so that the empty label after hide() is known to come from hide().
    radar.labCount()->setText(QStringLiteral("42"));
    radar.hide();
    EXPECT_TRUE(radar.labCount()->text().isEmpty());
    EXPECT_TRUE(radar.playView()->isHidden());
    // Shown again with fewer: the old pictures go.
    radar.show(1, false);
    EXPECT_EQ(radar.arrayBtn().size(), 1);
}

} // namespace
