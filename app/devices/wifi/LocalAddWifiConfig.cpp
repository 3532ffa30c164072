// The Wi-Fi configuration flow of the local add-device screen (its form is WifiSetupForm):
// quick configuration (the SDK's configuration job) and deep configuration (through the
// device's own access point), with the countdown on the radar, the alerts and the answers.
// Passwords and the network texts are never logged.
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <cstdio>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "list/ChannelNames.h"
#include "add/AddDeviceRecord.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NetHelpers.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "wifi/NetworkTools.h"
#include "wifi/WifiSetupForm.h"
#include "add/FoundDeviceRadar.h"

namespace {
// The one return value of startQuickConfig that fastConfig takes as a started job; every other
// value is passed to ChannelNames::parseError as an error code.
constexpr int kQuickStarted = 1;
// The wait handed to the adapter is 10 shorter than the countdown, so the countdown is still
// running when that wait ends.
constexpr int kDeepWaitSec = 80, kDeepCountdown = 90;

QString Dotted(uint32_t a) {
    char buf[16];
    return QString::fromLatin1(IPv4ToDottedString(a, buf));
}
} // namespace

// ---- network facts and history ----

void LocalAddDeviceViewController::prepareNetworkData() {
    // Refreshed even without a form, since judgeIfZQDev and promptSelected work from _wifiName and
    // do not ask for the current network themselves.
    _wifiName = NetHelpers::getWifiName();
    if (!m_wifi) return;
    // The history is read from disk off the GUI thread; only the newest read is shown.
    const int generation = ++m_networkReads;
    const QString name = _wifiName;
    BackgroundWork::Run<WifiHistory>(this, [] { return WifiHistory::read(); }, [this, generation, name](WifiHistory h) {
        // With two overlapping reads the first holds generation 1 while m_networkReads is already
        // 2, so its late result is dropped. The form is tested again because time has passed since
        // the check above.
        if (generation == m_networkReads && m_wifi) m_wifi->showNetwork(name, h);
    });
}

void LocalAddDeviceViewController::recordWifiInfo() {
    // The network configured: what the SSID field says (the current network by default).
    const QString ssid = _ifZQDev ? _wifiName : m_wifi->txWifiName()->text();
    NetworkTools::record(ssid, m_wifi->txPW()->text(), m_wifi->_selectedNum);
}

void LocalAddDeviceViewController::judgeIfZQDev() {
    // Judges the name prepareNetworkData stored last, so that must run first after a network
    // change. The flag decides which configuration the operation button starts and how an expired
    // countdown ends.
    _ifZQDev = NetHelpers::checkSSID(_wifiName);
    if (m_wifi) m_wifi->setDeepMode(_ifZQDev);
}

// ---- the operation button ----

void LocalAddDeviceViewController::btnOperationClicked() {
    // Longer passwords do not fit the device's field; nothing is cut, the user is asked.
    if (m_wifi->passwordTooLong()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Please_Reset_Wifi_Password"), 3000);
        return;
    }
    _ifAPModel = true;
    // myTimeCount holds this flag true while the countdown has time left; hideRadar clears it.
    if (_configing) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Loading_Config"));
        return;
    }
    if (_ifZQDev) {
        deepConfig();
    } else if (m_wifi->_ifAPEnabled) {
        // Nothing starts here: alertClicked picks cfgNum and the countdown length from the answer,
        // then calls fastConfig.
        showTaggedAlert(308, QString(), GUI::GUI_TS("Ask_Device_Date"), {GUI::GUI_TS("Ask_no"), GUI::GUI_TS("Ask_yes")});
    } else {
        ProgressHUD::instance().showError(GUI::GUI_TS("Check_Step"), 1000);
    }
}

void LocalAddDeviceViewController::promptSelected() {
    if (_wifiName.isEmpty()) {
        showTaggedAlert(102, GUI::GUI_TS("Please_connect_wireless_networks"), QString(),
                        {GUI::GUI_TS("Cancel"), GUI::GUI_TS("OK")});
        return;
    }
    // Saved before the alert is answered, so the typed values are remembered even if the user
    // cancels.
    NetworkTools::writeRemembered(_wifiName, m_wifi->txPW()->text(), m_wifi->_selectedNum);
    showTaggedAlert(101, GUI::GUI_TS("Warm_prompt"), GUI::GUI_TS("deep_config_tips"),
                    {GUI::GUI_TS("Cancel"), GUI::GUI_TS("OK")});
}

// ---- quick and deep configuration ----

void LocalAddDeviceViewController::fastConfig(int seconds) {
    QString ssid = m_wifi->txWifiName()->text();
    // An empty field falls back to the current network; if that is empty too, the method returns
    // without a message and without starting the radar.
    if (ssid.isEmpty()) ssid = _wifiName;
    if (ssid.isEmpty()) return;
    recordWifiInfo();
    uint32_t gwAddr = 0;
    const QByteArray gw =
        (GetDefaultGateway(&gwAddr) == 0 ? Dotted(gwAddr) : QStringLiteral("0.0.0.0")).toLatin1();
    const QString pwd = m_wifi->txPW()->text();
    const int type = m_wifi->_selectedNum;
    const QByteArray pwdBytes = WifiSetupForm::quickPasswordBytes(pwd, type);
    NetworkTools::writeRemembered(ssid, pwd, type);
    const QByteArray name = ssid.toUtf8();
    // The parts follow each other without separators: network "home" with type 1 gives "S:home",
    // then "P:" and the password bytes, then "T:1". The limit of 511 below counts bytes after
    // UTF-8 encoding, not characters.
    QByteArray net = "S:" + name + "P:" + pwdBytes + "T:" + QByteArray::number(type);
    net = net.left(511);
    const QByteArray addr = WifiSetupForm::addressText();
    // alertClicked must set cfgNum before the call: 1 sends this machine's MAC, 0 sends six zero
    // bytes.
    const QString macText = cfgNum != 0 ? NetHelpers::getCurrent_Mac() : QStringLiteral("0:0:0:0:0:0");
    unsigned int v[6] = {0, 0, 0, 0, 0, 0};
    // Each part is read as hexadecimal, so "1a:2b:..." gives v[0] = 26 and v[1] = 43. Parsing
    // stops at the first malformed part, and the remaining values keep their initial 0.
    std::sscanf(macText.toLatin1().constData(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    unsigned char mac[6];
    for (int i = 0; i < 6; ++i) mac[i] = (unsigned char)(v[i] & 0xFF);
    lastNetText = net;
    lastAddrText = addr;
    const int r = m_adapter->startQuickConfig(name, net, addr, gw, type, mac);
    // The secret leaves the buffer as soon as the job has its copy.
    net.fill('\0');
    // The radar and countdown come after this check, so a refused start leaves only the error
    // message on screen.
    if (r != kQuickStarted) {
        ProgressHUD::instance().showError(ChannelNames::parseError(r), 3000);
        return;
    }
    createPlayView();
    m_radar->playView()->startSeek();
    startCountdown(seconds);
}

// Reached from the operation button and from OK on alert 101. It hands the record to the adapter
// and goes straight on to the radar; the outcome is handled in onDeepConfigResult.
void LocalAddDeviceViewController::deepConfig() {
    recordWifiInfo();
    // The network as the field shows it (filled from the history when the screen loaded).
    const QByteArray rec = WifiSetupForm::deepRecord(m_wifi->txWifiName()->text(), m_wifi->txPW()->text(), m_wifi->_selectedNum);
    const QByteArray devPwd = m_wifi->txDevPwd()->text().toUtf8();
    m_adapter->setDeviceWifi(rec, devPwd, kDeepWaitSec);
    createPlayView();
    m_radar->lbTips()->setText(GUI::GUI_TS("Sending_WIFI_Infomation"));
    m_radar->lbTips()->show();
    m_radar->playView()->startSeek();
    startCountdown(kDeepCountdown);
}

void LocalAddDeviceViewController::startCountdown(int seconds) {
    // A restart replaces the running countdown, so two timers never decrement _myATime together.
    stopTimer();
    _myATime = seconds;
    m_myTimer = std::make_unique<UiTimer>(1000, true, [this] { myTimeCount(); });
}

void LocalAddDeviceViewController::stopTimer() { m_myTimer.reset(); }

bool LocalAddDeviceViewController::timerRunning() const { return m_myTimer && m_myTimer->isValid(); }

// Runs once a second. After startCountdown(60) the first tick shows 59 and the 60th shows 0 with
// _configing still true, because the old value was 1. The 61st tick goes to -1, clears _configing
// and ends the attempt.
void LocalAddDeviceViewController::myTimeCount() {
    const int before = _myATime;
    _myATime = before - 1;
    _configing = before > 0;
    if (_myATime < 0) {
        if (_ifZQDev) {
            // An expired deep configuration just hides the radar, while an expired quick one also
            // stops the SDK job and shows alert 99.
            cancelDeepConfig();
        } else {
            // The timer is stopped here because cancelAPActionWithoutTimer leaves it alone.
            stopTimer();
            cancelAPActionWithoutTimer();
            noticeUserForDeepConfig();
        }
        return;
    }
    if (m_radar->labCount()) m_radar->labCount()->setText(QString::number(_myATime));
}

void LocalAddDeviceViewController::noticeUserForDeepConfig() {
    showTaggedAlert(99, QString(), GUI::GUI_TS("WIFI_SET_ERROR"), {GUI::GUI_TS("OK")});
}

// Shared by all the cancel paths. It resets the state but not the timer, so a caller must stop a
// running countdown itself or the next tick would count as an expiry.
void LocalAddDeviceViewController::hideRadar() {
    _myATime = 0;
    _configing = false;
    m_radar->hide();
}

void LocalAddDeviceViewController::cancelAPAction() {
    hideRadar();
    stopTimer();
    DeviceListAdapter::stopQuickConfig();
}

void LocalAddDeviceViewController::cancelAPActionWithoutTimer() {
    hideRadar();
    DeviceListAdapter::stopQuickConfig();
}

void LocalAddDeviceViewController::cancelDeepConfig() {
    hideRadar();
    stopTimer();
}

// ---- alerts ----

QMessageBox* LocalAddDeviceViewController::showTaggedAlert(int tag, const QString& title, const QString& text,
                                                          const QStringList& buttons) {
    auto* box = new QMessageBox(this->window());
    box->setObjectName(QStringLiteral("alert_%1").arg(tag));
    // alert() finds an open box by this property, and the click handler passes the same number to
    // alertClicked.
    box->setProperty("tag", tag);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    // An alert without a text shows its title in the body, as 102 does.
    box->setText(text.isEmpty() ? title : text);
    QPointer<LocalAddDeviceViewController> self(this);
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* b = box->addButton(buttons[i], QMessageBox::ActionRole);
        // The button's own click only: closing the box is no answer.
        connect(b, &QAbstractButton::clicked, this, [self, box, tag, i] {
            // Tag 131 takes the rows to add from this property, which must be set on the box
            // before the user answers.
            const QVariant rows = box->property("rows");
            if (!self) return;
            if (tag == 131) {
                if (i == 1) self->confirmAdd(rows.value<QList<int>>());
                return;
            }
            self->alertClicked(tag, i);
        });
        // Closing the box (Esc) answers nothing but lets it close.
        if (i == 0) box->setEscapeButton(b);
    }
    // The boxes delete themselves on close, so the list holds guarded pointers that turn null;
    // alert() skips those.
    m_alerts << box;
    // open() returns at once, so callers go on before there is an answer; the answer arrives
    // through the click handler.
    box->open();
    return box;
}

QMessageBox* LocalAddDeviceViewController::alert(int tag) const {
    for (const QPointer<QMessageBox>& b : m_alerts)
        if (b && b->isVisible() && b->property("tag").toInt() == tag) return b;
    return nullptr;
}

void LocalAddDeviceViewController::alertClicked(int tag, int index) {
    switch (tag) {
    case 101:
        if (index == 1) {
            // The network is read afresh instead of using _ifZQDev, because the user may have
            // switched networks while the alert was open.
            if (NetHelpers::checkSSID(NetHelpers::getWifiName())) deepConfig();
            else ProgressHUD::instance().showError(GUI::GUI_TS("can't_deep_config"), 1500);
        }
        break;
    case 120: btnOneClicked(); break;
    case 308:
        if (index == 1) {
            cfgNum = 1;
            fastConfig(120);
        } else if (index == 0) {
            cfgNum = 0;
            fastConfig(60);
        }
        break;
    // Alerts 99 and 102 have no case of their own and simply close.
    default: break;
    }
}

// ---- answers ----

void LocalAddDeviceViewController::onQuickConfigResult(SdkResult result, const FoundDevice& device) {
    if (result.code < 1 || !device.valid) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Configure_Failed"), 1000);
        return;
    }
    std::optional<DeviceInfomation> found = AddDeviceRecord::foundDevice(device);
    // A record without a sound serial number and MAC is no device to add or to set.
    if (!found) return;
    // The serial number identifies a device. One already listed keeps its existing entry and is
    // not added twice.
    bool known = false;
    for (const DeviceInfomation& d : _arrayAP)
        if (d.deviceSerialNo == found->deviceSerialNo) known = true;
    if (!known) _arrayAP.append(*found);
    createPlayView();
    // Without this the countdown would run out later and show the failure alert for a device that
    // was found.
    stopTimer();
    if (m_radar->labCount()) m_radar->labCount()->setText(QString());
    ProgressHUD::instance().dismiss();
    onTimeSyn(found->deviceSerialNo);
}

void LocalAddDeviceViewController::onDeepConfigResult(const WifiSetAnswer& answer) {
    if (answer.stage == WifiSetAnswer::Stage::Restarting) {
        QLabel* tips = m_radar->lbTips();
        if (!tips) return;
        tips->setText(GUI::GUI_TS("Device_Configure_Success_Waiting_For_Restart"));
        if (LanguageTools::SystemCurrentLanguageNotChinese()) {
            QFont f = tips->font();
            f.setPixelSize(Points::pt(14));
            tips->setFont(f);
        }
        // The device is only restarting, so the countdown keeps running until a later answer or
        // its expiry.
        return;
    }
    if (answer.stage == WifiSetAnswer::Stage::Failed) {
        // The radar and countdown go first, so no expiry can follow while alert 120 is open; its
        // OK calls btnOneClicked.
        cancelDeepConfig();
        // The three-argument arg() fills all places in one pass, so a network name containing "%3"
        // is shown as it is and not replaced.
        showTaggedAlert(120, QString(),
                        QStringLiteral("%1 %2 %3").arg(GUI::GUI_TS("Config_Failed1"), m_wifi->txWifiName()->text(),
                                                       GUI::GUI_TS("Config_Failed2")),
                        {GUI::GUI_TS("OK")});
        return;
    }
    std::optional<DeviceInfomation> found = AddDeviceRecord::foundDevice(answer.device);
    // An answer without a usable device record changes nothing, and the countdown goes on.
    if (!found) return;
    if (m_radar->lbTips()) m_radar->lbTips()->setText(GUI::GUI_TS("WIFI_Configre_Success_Waiting_For_Device_Show"));
    bool known = false;
    for (const DeviceInfomation& d : _arrayAP)
        if (d.deviceSerialNo == found->deviceSerialNo) known = true;
    if (!known) _arrayAP.append(*found);
    createPlayView();
    if (m_radar->lbTips()) m_radar->lbTips()->setText(GUI::GUI_TS("Configure_Success_Add_The_Device"));
    // From here the radar stays up with the final tip, but no expiry will hide it.
    stopTimer();
    if (m_radar->labCount()) m_radar->labCount()->setText(QString());
}
