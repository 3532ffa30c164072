// The Wi-Fi tab of the local add-device screen: the Wi-Fi box (network, password, security
// type), the two preparation steps, quick configuration (the SDK's configuration job) and
// deep configuration (through the device's own access point), with the countdown on the
// radar. Passwords and the network texts are never logged.
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <cstdio>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "add/AddDeviceRecord.h"
#include "add/LocalAddDeviceViewController.h"
#include "add/MyRadarView.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NetHelpers.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "wifi/NetworkTools.h"
#include "wifi/WifiConfigureView.h"

namespace {
constexpr int kQuickStarted = 1;
constexpr int kMaxPasswordChars = 30, kMaxPasswordBytes = 63;
constexpr int kDeepRecordBytes = 284;
constexpr int kDeepWaitSec = 80, kDeepCountdown = 90;
constexpr const char* kTypeKeys[4] = {"No_Security_Model", "AES", "TKIP", "WEP"};
constexpr const char* kEncryption[4] = {"NONE", "AES", "TKIP", "WEP"};
constexpr const char* kAuth[4] = {"OPEN", "WPA2", "WPA2", "SHARED"};
constexpr double kContentHeight = 647, kBoxW = 300;

const QColor kRed(200, 12, 55), kGreen(54, 144, 54), kGrey(126, 126, 124), kLightBlue(123, 178, 235),
    kBlue(100, 164, 230);

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool PasswordTooLong(const QString& pwd) {
    return pwd.size() > kMaxPasswordChars || pwd.toUtf8().size() > kMaxPasswordBytes;
}

QString Dotted(uint32_t a) {
    char buf[16];
    return QString::fromLatin1(IPv4ToDottedString(a, buf));
}

QWidget* MakeStepBox(QWidget* parent, const char* name, double centreY, const char* titleKey, QPushButton** check,
                     QLabel** panel, const char* upKey, const char* downKey) {
    auto* box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid rgb(201,219,229); background: white; }").arg(QLatin1String(name)));
    box->setGeometry(Points::rect((Points::screenWidth() - kBoxW) / 2, centreY - 70, kBoxW, 140));
    auto* title = new QLabel(GUI::GUI_TS(titleKey), box);
    title->setStyleSheet(QStringLiteral("color: black"));
    title->setGeometry(Points::rect(8, 4, 200, 30));
    auto* b = new QPushButton(box);
    b->setObjectName(QStringLiteral("%1_check").arg(QLatin1String(name)));
    b->setProperty("tag", 0);
    Images::setBackground(b, QStringLiteral("btn_unselected.png"));
    b->setGeometry(Points::rect(kBoxW - 85, 4, 30, 30));
    auto* done = new QLabel(GUI::GUI_TS("Done"), box);
    done->setStyleSheet(QStringLiteral("color: black"));
    done->setGeometry(Points::rect(kBoxW - 50, 2, 45, 35));
    auto* p = new QLabel(box);
    p->setObjectName(QStringLiteral("%1_panel").arg(QLatin1String(name)));
    p->setGeometry(Points::rect(5, 40, kBoxW - 10, 95));
    p->setAlignment(Qt::AlignCenter);
    p->setWordWrap(true);
    p->setText(QStringLiteral("<small>%1</small><br>%2").arg(GUI::GUI_TS(upKey).toHtmlEscaped(),
                                                            GUI::GUI_TS(downKey).toHtmlEscaped()));
    SetPanelColor(p, kRed);
    *check = b;
    *panel = p;
    return box;
}
} // namespace

// ---- building ----

void LocalAddDeviceViewController::createFastCfgView() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fastCfgView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_StyledBackground);
    scroll->setStyleSheet(QStringLiteral("#fastCfgView, #fastCfgContent { background: white; }"));
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("fastCfgContent"));
    content->resize(Points::pt(Points::screenWidth()), Points::pt(kContentHeight));
    scroll->setWidget(content);
    m_fastCfgView = scroll;

    // Behind everything: a tap on the empty area closes the type list and the keyboard.
    auto* bg = new QPushButton(content);
    bg->setObjectName(QStringLiteral("btnClear"));
    bg->setFlat(true);
    bg->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; }"));
    bg->setGeometry(content->rect());
    connect(bg, &QPushButton::clicked, this, [this] { btnBGClicked(); });

    _arrayWFType.clear();
    _arrayWFType << QStringLiteral("%1").arg(GUI::GUI_TS("No_Security_Model"));
    for (int i = 1; i < 4; ++i)
        _arrayWFType << QStringLiteral("%1 %2").arg(GUI::GUI_TS(kTypeKeys[i]), GUI::GUI_TS("Security_Model"));
    _selectedNum = NetworkTools::rememberedType();

    buildWifiBox(content);
    MakeStepBox(content, "stepOne", 250, "Confirm_Lamp", &m_btnSOne, &m_bgV2,
                "Make_Sure_Indicator_Light_Is_Blinking_Slowly", "Confirm_Lamp_Content_2");
    MakeStepBox(content, "stepTwo", 415, "Operating_Device", &m_btnSTwo, &m_bgV3, "Operating_Device_Content",
                "Operating_Device_Content_2");
    connect(m_btnSOne, &QPushButton::clicked, this, [this] { btnS_oneClicked(); });
    connect(m_btnSTwo, &QPushButton::clicked, this, [this] { btnS_twoClicked(); });

    m_btnOperation = new QPushButton(GUI::GUI_TS("All_Done"), content);
    m_btnOperation->setObjectName(QStringLiteral("btnOperation"));
    m_btnOperation->setGeometry(Points::rect((Points::screenWidth() - kBoxW) / 2, 560 - 25, kBoxW, 50));
    SetPanelColor(m_btnOperation, kGrey);
    connect(m_btnOperation, &QPushButton::clicked, this, [this] { btnOperationClicked(); });
    m_fastCfgView->hide();
}

void LocalAddDeviceViewController::buildWifiBox(QWidget* content) {
    const double x0 = (Points::screenWidth() - kBoxW) / 2;
    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("bv1"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#bv1 { border: 1px solid rgb(201,219,229); background: white; }"));
    box->setGeometry(Points::rect(x0, 30, kBoxW, 100));
    m_lbWifiName = new QLabel(QStringLiteral("%1:").arg(GUI::GUI_TS("Current_Wifi_Name")), box);
    m_lbWifiName->setObjectName(QStringLiteral("lbWifiName"));
    m_lbWifiName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lbWifiName->setStyleSheet(QStringLiteral("color: black"));
    m_lbWifiName->setGeometry(Points::rect(5, 3, 130, 30));
    m_txWifiName = new QLineEdit(box);
    m_txWifiName->setObjectName(QStringLiteral("txWifiName"));
    m_txWifiName->setStyleSheet(QStringLiteral("QLineEdit { color: black; border: none; background: transparent; }"));
    m_txWifiName->setGeometry(Points::rect(140, 3, kBoxW - 145, 30));
    m_txPW = new QLineEdit(box);
    m_txPW->setObjectName(QStringLiteral("txPW"));
    m_txPW->setProperty("tag", 1002);
    m_txPW->setPlaceholderText(GUI::GUI_TS("Wifi_Pwd"));
    m_txPW->setAlignment(Qt::AlignCenter);
    m_txPW->setEchoMode(QLineEdit::Password);
    m_txPW->setStyleSheet(QStringLiteral("QLineEdit { color: black; border: none; background: transparent; }"));
    m_txPW->setGeometry(Points::rect(15, 35, kBoxW - 30, 30));
    connect(m_txPW, &QLineEdit::returnPressed, this, [this] { editingDidEnd(); });
    m_pwToggle = new QToolButton(m_txPW);
    m_pwToggle->setObjectName(QStringLiteral("pwToggle"));
    m_pwToggle->setCheckable(true);
    m_pwToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_pwToggle->setProperty("imageName", QStringLiteral("pwd_hidden.png"));
    m_pwToggle->setIcon(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))));
    m_pwToggle->setGeometry(Points::rect(kBoxW - 30 - 28, 5, 24, 20));
    connect(m_pwToggle, &QToolButton::toggled, this, [this](bool shown) {
        const QString pic = shown ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png");
        m_txPW->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_pwToggle->setProperty("imageName", pic);
        m_pwToggle->setIcon(QIcon(Images::named(pic)));
    });
    auto* line = new LineVIew(box);
    line->setGeometry(Points::rect(10, 60, kBoxW - 20, 5));
    m_btnTP = new QPushButton(_arrayWFType.value(_selectedNum), box);
    m_btnTP->setObjectName(QStringLiteral("btnTP"));
    m_btnTP->setStyleSheet(QStringLiteral("QPushButton { color: black; border: none; background: transparent; text-align: left; }"));
    m_btnTP->setGeometry(Points::rect(15, 68, kBoxW - 30, 28));
    connect(m_btnTP, &QPushButton::clicked, this, [this] { btnTPClicked(); });
    // Deep configuration logs in to the device: its password, typed here (empty by default).
    m_txDevPwd = new QLineEdit(content);
    m_txDevPwd->setObjectName(QStringLiteral("txDevPwd"));
    m_txDevPwd->setEchoMode(QLineEdit::Password);
    m_txDevPwd->setPlaceholderText(GUI::GUI_TS("Device_Password"));
    m_txDevPwd->setGeometry(Points::rect(x0, 133, kBoxW, 24));
    m_txDevPwd->hide();
    auto* notice = new QLabel(GUI::GUI_TS("Wifi_Plain_Notice"), content);
    notice->setObjectName(QStringLiteral("plainNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #666666"));
    QFont f = notice->font();
    f.setPixelSize(Points::pt(9));
    notice->setFont(f);
    notice->setGeometry(Points::rect(x0, 157, kBoxW, 23));
}

// ---- network facts and history ----

void LocalAddDeviceViewController::prepareNetworkData() {
    _wifiName = NetHelpers::getWifiName();
    if (!m_lbWifiName) return;
    if (_wifiName.isEmpty()) {
        m_lbWifiName->setText(GUI::GUI_TS("No_Wifi_Connection"));
        m_lbWifiName->setStyleSheet(QStringLiteral("color: red"));
        m_lbWifiName->setProperty("textColor", QColor(Qt::red));
        return;
    }
    m_lbWifiName->setText(QStringLiteral("%1:").arg(GUI::GUI_TS("Current_Wifi_Name")));
    m_lbWifiName->setStyleSheet(QStringLiteral("color: black"));
    m_lbWifiName->setProperty("textColor", QColor(Qt::black));
    const bool hasFile = NetworkTools::getHistoryWifiNameArray().has_value();
    const QList<NetworkTools::Entry> history = NetworkTools::history();
    if (NetHelpers::checkSSID(_wifiName)) {
        if (!history.isEmpty()) {
            m_txWifiName->setText(history.first().name);
        } else if (!hasFile) {
            m_txWifiName->setText(_wifiName);
            return;
        }
    } else {
        m_txWifiName->setText(_wifiName);
    }
    for (const NetworkTools::Entry& e : history) {
        if (e.name != m_txWifiName->text()) continue;
        m_txWifiName->setText(e.name);
        m_txPW->setText(e.password);
        const int t = e.type.value_or(0);
        m_btnTP->setText(_arrayWFType.value(t >= 0 && t < 4 ? t : 0));
        return;
    }
    m_txWifiName->setText(_wifiName);
}

void LocalAddDeviceViewController::recordWifiInfo() {
    // The network configured: what the SSID field says (the current network by default).
    const QString ssid = _ifZQDev ? _wifiName : m_txWifiName->text();
    NetworkTools::record(ssid, m_txPW->text(), _selectedNum);
}

QString LocalAddDeviceViewController::getCurrent_Mac() { return NetHelpers::getCurrent_Mac(); }

void LocalAddDeviceViewController::judgeIfZQDev() {
    _ifZQDev = NetHelpers::checkSSID(_wifiName);
    if (!m_btnOperation) return;
    if (_ifZQDev) {
        m_btnOperation->setText(GUI::GUI_TS("Deep_Config"));
        SetPanelColor(m_btnOperation, kBlue);
    } else {
        m_btnOperation->setText(GUI::GUI_TS("All_Done"));
        refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
    }
    if (m_txDevPwd) m_txDevPwd->setVisible(_ifZQDev);
}

// ---- steps and the operation button ----

void LocalAddDeviceViewController::btnS_oneClicked() {
    const bool on = m_btnSOne->property("tag").toInt() == 0;
    m_btnSOne->setProperty("tag", on ? 1 : 0);
    Images::setBackground(m_btnSOne, on ? QStringLiteral("btn_selected.png") : QStringLiteral("btn_unselected.png"));
    SetPanelColor(m_bgV2, on ? kGreen : kRed);
    refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
}

void LocalAddDeviceViewController::btnS_twoClicked() {
    const bool on = m_btnSTwo->property("tag").toInt() == 0;
    m_btnSTwo->setProperty("tag", on ? 1 : 0);
    Images::setBackground(m_btnSTwo, on ? QStringLiteral("btn_selected.png") : QStringLiteral("btn_unselected.png"));
    SetPanelColor(m_bgV3, on ? kGreen : kRed);
    refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
}

void LocalAddDeviceViewController::refreshOperationButtonWithNumOne(int one, int two) {
    _ifAPEnabled = one == 1 && two == 1;
    if (_ifZQDev) return;  // deep mode keeps its own colour
    SetPanelColor(m_btnOperation, _ifAPEnabled ? kLightBlue : kGrey);
}

void LocalAddDeviceViewController::editingDidEnd() {
    if (PasswordTooLong(m_txPW->text()))
        ProgressHUD::instance().showError(GUI::GUI_TS("Please_Reset_Wifi_Password"), 3000);
}

void LocalAddDeviceViewController::btnOperationClicked() {
    // Longer passwords do not fit the device's field; nothing is cut, the user is asked.
    if (PasswordTooLong(m_txPW->text())) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Please_Reset_Wifi_Password"), 3000);
        return;
    }
    _ifAPModel = true;
    if (_configing) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Loading_Config"));
        return;
    }
    if (_ifZQDev) {
        deepConfig();
    } else if (_ifAPEnabled) {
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
    NetworkTools::writeRemembered(_wifiName, m_txPW->text(), _selectedNum);
    showTaggedAlert(101, GUI::GUI_TS("Warm_prompt"), GUI::GUI_TS("deep_config_tips"),
                    {GUI::GUI_TS("Cancel"), GUI::GUI_TS("OK")});
}

// ---- the configuration texts ----

QByteArray LocalAddDeviceViewController::quickPasswordBytes(const QString& password, int type) {
    QByteArray b = password.toUtf8();
    if (b.size() > kMaxPasswordBytes) b = b.left(kMaxPasswordBytes);
    if (type != 3 || (b.size() != 10 && b.size() != 26)) return b;
    // A WEP key typed as hex digits goes as its bytes; anything else as typed.
    for (char c : b)
        if (!IsHex(c)) return b;
    QByteArray out;
    for (int i = 0; i + 1 < b.size(); i += 2) out.append((char)((HexValue(b[i]) << 4) | HexValue(b[i + 1])));
    if (out.contains('\0')) return b;
    return out;
}

QByteArray LocalAddDeviceViewController::addressText() {
    uint32_t gwAddr = 0;
    const QString gw = GetDefaultGateway(&gwAddr) == 0 ? Dotted(gwAddr) : QStringLiteral("0.0.0.0");
    const QString ip = NetHelpers::getCurrent_IP_Address();
    QString mask = NetHelpers::getCurrent_Netmask();
    if (mask.isEmpty()) mask = QStringLiteral("255.255.255.0");
    const QStringList dns = NetHelpers::getDnsServers();
    const QString dns1 = dns.value(0, gw), dns2 = dns.value(1, gw);
    return QStringLiteral("gateway:%1 ip:%2 submask:%3 dns1:%4 dns2:%5 mac:0")
        .arg(gw, ip, mask, dns1, dns2)
        .toUtf8()
        .left(511);
}

QByteArray LocalAddDeviceViewController::deepRecord(const QString& ssid, const QString& password, int type) {
    QByteArray r(kDeepRecordBytes, '\0');
    const int t = type >= 0 && type < 4 ? type : 0;
    r[0] = 1;
    const QByteArray name = ssid.toUtf8();
    std::memcpy(r.data() + 1, name.constData(), (size_t)std::min<qsizetype>(name.size(), 32));
    std::memcpy(r.data() + 44, "Infra", 5);
    std::memcpy(r.data() + 76, kEncryption[t], std::strlen(kEncryption[t]));
    std::memcpy(r.data() + 108, kAuth[t], std::strlen(kAuth[t]));
    const int keyType = (t == 3 && (password.size() == 10 || password.size() == 26)) ? 0 : 1;
    std::memcpy(r.data() + 140, &keyType, 4);
    const QByteArray key = password.toUtf8();
    std::memcpy(r.data() + 144, key.constData(), (size_t)std::min<qsizetype>(key.size(), 128));
    return r;
}

// ---- quick and deep configuration ----

void LocalAddDeviceViewController::fastConfig(int seconds) {
    QString ssid = m_txWifiName->text();
    if (ssid.isEmpty()) ssid = _wifiName;
    if (ssid.isEmpty()) return;
    recordWifiInfo();
    uint32_t gwAddr = 0;
    const QByteArray gw =
        (GetDefaultGateway(&gwAddr) == 0 ? Dotted(gwAddr) : QStringLiteral("0.0.0.0")).toLatin1();
    const QString pwd = m_txPW->text();
    const QByteArray pwdBytes = quickPasswordBytes(pwd, _selectedNum);
    NetworkTools::writeRemembered(ssid, pwd, _selectedNum);
    const QByteArray name = ssid.toUtf8();
    QByteArray net = "S:" + name + "P:" + pwdBytes + "T:" + QByteArray::number(_selectedNum);
    net = net.left(511);
    const QByteArray addr = addressText();
    const QString macText = cfgNum != 0 ? getCurrent_Mac() : QStringLiteral("0:0:0:0:0:0");
    unsigned int v[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(macText.toLatin1().constData(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    unsigned char mac[6];
    for (int i = 0; i < 6; ++i) mac[i] = (unsigned char)(v[i] & 0xFF);
    lastNetText = net;
    lastAddrText = addr;
    const int r = m_adapter->startQuickConfig(name, net, addr, gw, _selectedNum, mac);
    // The secret leaves the buffer as soon as the job has its copy.
    net.fill('\0');
    if (r != kQuickStarted) {
        ProgressHUD::instance().showError(parseError(r), 3000);
        return;
    }
    createPlayView();
    m_playView->startSeek();
    startCountdown(seconds);
}

void LocalAddDeviceViewController::deepConfig() {
    recordWifiInfo();
    // The network as the field shows it (filled from the history when the screen loaded).
    const QByteArray rec = deepRecord(m_txWifiName->text(), m_txPW->text(), _selectedNum);
    const QByteArray devPwd = m_txDevPwd->text().toUtf8();
    m_adapter->setDeviceWifi(rec, devPwd, kDeepWaitSec);
    createPlayView();
    m_lbTips->setText(GUI::GUI_TS("Sending_WIFI_Infomation"));
    m_lbTips->show();
    m_playView->startSeek();
    startCountdown(kDeepCountdown);
}

void LocalAddDeviceViewController::startCountdown(int seconds) {
    stopTimer();
    _myATime = seconds;
    m_myTimer = std::make_unique<UiTimer>(1000, true, [this] { myTimeCount(); });
}

void LocalAddDeviceViewController::stopTimer() { m_myTimer.reset(); }

bool LocalAddDeviceViewController::timerRunning() const { return m_myTimer && m_myTimer->isValid(); }

void LocalAddDeviceViewController::myTimeCount() {
    const int before = _myATime;
    _myATime = before - 1;
    _configing = before > 0;
    if (_myATime < 0) {
        if (_ifZQDev) {
            cancelDeepConfig();
        } else {
            stopTimer();
            cancelAPActionWithoutTimer();
            noticeUserForDeepConfig();
        }
        return;
    }
    if (m_labCount) m_labCount->setText(QString::number(_myATime));
}

void LocalAddDeviceViewController::noticeUserForDeepConfig() {
    showTaggedAlert(99, QString(), GUI::GUI_TS("WIFI_SET_ERROR"), {GUI::GUI_TS("OK")});
}

void LocalAddDeviceViewController::hideRadar() {
    _myATime = 0;
    _configing = false;
    if (m_labCount) m_labCount->setText(QString());
    if (m_playView) m_playView->hide();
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
    box->setProperty("tag", tag);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(text.isEmpty() ? title : text);
    QPointer<LocalAddDeviceViewController> self(this);
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* b = box->addButton(buttons[i], QMessageBox::ActionRole);
        // The button's own click only: closing the box is no answer.
        connect(b, &QAbstractButton::clicked, this, [self, box, tag, i] {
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
    m_alerts << box;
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
    bool known = false;
    for (const DeviceInfomation& d : _arrayAP)
        if (d.deviceSerialNo == found->deviceSerialNo) known = true;
    if (!known) _arrayAP.append(*found);
    createPlayView();
    stopTimer();
    if (m_labCount) m_labCount->setText(QString());
    ProgressHUD::instance().dismiss();
    onTimeSyn(found->deviceSerialNo);
}

void LocalAddDeviceViewController::onDeepConfigResult(const WifiSetAnswer& answer) {
    if (answer.stage == WifiSetAnswer::Stage::Restarting) {
        if (!m_lbTips) return;
        m_lbTips->setText(GUI::GUI_TS("Device_Configure_Success_Waiting_For_Restart"));
        if (LanguageTools::SystemCurrentLanguageNotChinese()) {
            QFont f = m_lbTips->font();
            f.setPixelSize(Points::pt(14));
            m_lbTips->setFont(f);
        }
        return;
    }
    if (answer.stage == WifiSetAnswer::Stage::Failed) {
        cancelDeepConfig();
        showTaggedAlert(120, QString(),
                        QStringLiteral("%1 %2 %3").arg(GUI::GUI_TS("Config_Failed1"), m_txWifiName->text(),
                                                       GUI::GUI_TS("Config_Failed2")),
                        {GUI::GUI_TS("OK")});
        return;
    }
    std::optional<DeviceInfomation> found = AddDeviceRecord::foundDevice(answer.device);
    if (!found) return;
    if (m_lbTips) m_lbTips->setText(GUI::GUI_TS("WIFI_Configre_Success_Waiting_For_Device_Show"));
    bool known = false;
    for (const DeviceInfomation& d : _arrayAP)
        if (d.deviceSerialNo == found->deviceSerialNo) known = true;
    if (!known) _arrayAP.append(*found);
    createPlayView();
    if (m_lbTips) m_lbTips->setText(GUI::GUI_TS("Configure_Success_Add_The_Device"));
    stopTimer();
    if (m_labCount) m_labCount->setText(QString());
}

// ---- the security-type list ----

void LocalAddDeviceViewController::btnTPClicked() {
    if (!m_tbWifiType) {
        QWidget* content = static_cast<QScrollArea*>(m_fastCfgView)->widget();
        m_tbWifiType = new QListWidget(content);
        m_tbWifiType->setObjectName(QStringLiteral("tbWifiType"));
        m_tbWifiType->setProperty("tag", 110);
        m_tbWifiType->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid blue; background: white; color: black; }"));
        m_tbWifiType->addItems(_arrayWFType);
        m_tbWifiType->setGeometry(Points::rect((Points::screenWidth() - kBoxW) / 2 + 15, 130, kBoxW - 30, 140));
        connect(m_tbWifiType, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* it) { selectWifiType(m_tbWifiType->row(it)); });
        showWifiTypeList();
        return;
    }
    if (!m_tbWifiType->isHidden()) closeWifiTypeList();
    else showWifiTypeList();
}

void LocalAddDeviceViewController::showWifiTypeList() {
    if (!m_tbWifiType) return;
    m_tbWifiType->show();
    m_tbWifiType->raise();
}

void LocalAddDeviceViewController::closeWifiTypeList() {
    if (m_tbWifiType) m_tbWifiType->hide();
}

void LocalAddDeviceViewController::selectWifiType(int row) {
    if (row < 0 || row >= _arrayWFType.size()) return;
    m_btnTP->setText(_arrayWFType[row]);
    _selectedNum = row;
    closeWifiTypeList();
}

void LocalAddDeviceViewController::btnBGClicked() {
    closeWifiTypeList();
    if (m_txPW) m_txPW->clearFocus();
    if (m_txWifiName) m_txWifiName->clearFocus();
}
