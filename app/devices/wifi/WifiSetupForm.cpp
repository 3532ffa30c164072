/*
 * Builds a scrollable form for the Wi-Fi name, password, security type and two confirmation steps,
 * and turns such entries into the byte forms a device is sent. The constructor fills the type list
 * before building the boxes that show it, then leaves the form hidden; showNetwork fills it from
 * the current network and the stored history. The two check boxes keep their state in a "tag"
 * property, and refreshOperationButtonWithNumOne derives the ready flag and the button colour from
 * both. A security type is an index from 0 to 3 throughout, used for the list rows, the lookup
 * tables and the two password encoders.
 */
#include "wifi/WifiSetupForm.h"
#include <QEvent>
#include <QListWidget>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NetHelpers.h"
#include "shell/PlainLabels.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/TypeScale.h"
#include "wifi/NetworkTools.h"
#include "wifi/WifiConfigureView.h"

namespace {
// Both limits apply, as one character can take several bytes in UTF-8. A password of 22 three-byte
// characters is within 30 characters but makes 66 bytes, so it is too long.
constexpr int kMaxPasswordChars = 30, kMaxPasswordBytes = 63;
// The three tables share one index, the security type, which is also the row in the type list. An
// entry added or moved in one must be moved in the others, and the bounds of 4 and the tests for
// type 3 (WEP) changed with it.
constexpr const char* kTypeKeys[4] = {"No_Security_Model", "AES", "TKIP", "WEP"};
constexpr const char* kEncryption[4] = {"NONE", "AES", "TKIP", "WEP"};
constexpr const char* kAuth[4] = {"OPEN", "WPA2", "WPA2", "SHARED"};
constexpr double kBoxW = 300;

const QColor kRed(200, 12, 55), kGreen(54, 144, 54), kGrey(107, 107, 105), kLightBlue(123, 178, 235),
    kBlue(100, 164, 230);

// A character that is no hex digit counts as 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Shared by the warning in editingDidEnd and the public passwordTooLong, so both judge by the same
// limits. The first limit counts UTF-16 units, so a character outside the basic plane counts as
// two.
bool PasswordTooLong(const QString& pwd) {
    return pwd.size() > kMaxPasswordChars || pwd.toUtf8().size() > kMaxPasswordBytes;
}

QString Dotted(uint32_t a) {
    // Sixteen bytes hold the longest dotted address, 15 characters, and its closing zero. The text
    // is copied into the QString before the buffer goes away.
    char buf[16];
    return QString::fromLatin1(IPv4ToDottedString(a, buf));
}

// Builds one step and hands its check button and panel back through the two pointers, which must
// not be null. The box is the parent of both, so they live as long as it does. The caller connects
// the click and adds the box to its layout.
QWidget* MakeStepBox(QWidget* parent, const char* name, const char* titleKey, QPushButton** check,
                     QLabel** panel, const char* upKey, const char* downKey) {
    auto* box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid rgb(201,219,229); background: white; }").arg(QLatin1String(name)));
    box->setFixedSize(Points::pt(kBoxW), Points::pt(140));
    auto* title = new QLabel(GUI::GUI_TS(titleKey), box);
    title->setStyleSheet(QStringLiteral("color: black"));
    title->setGeometry(Points::rect(8, 4, 200, 30));
    auto* b = new QPushButton(box);
    b->setObjectName(QStringLiteral("%1_check").arg(QLatin1String(name)));
    b->setProperty("tag", 0);
    Images::setBackground(b, QStringLiteral("btn_unselected.png"));
    // The check box covers 215 to 245 of the 300 points, between the title, which ends at 208, and
    // the "Done" label, which starts at 250.
    b->setGeometry(Points::rect(kBoxW - 85, 4, 30, 30));
    auto* done = new QLabel(GUI::GUI_TS("Done"), box);
    done->setStyleSheet(QStringLiteral("color: black"));
    done->setGeometry(Points::rect(kBoxW - 50, 2, 45, 35));
    auto* p = new QLabel(box);
    p->setObjectName(QStringLiteral("%1_panel").arg(QLatin1String(name)));
    p->setGeometry(Points::rect(5, 40, kBoxW - 10, 95));
    p->setAlignment(Qt::AlignCenter);
    p->setWordWrap(true);
    PlainLabels::allowOwnMarkup(p);
    // The translated texts are escaped before they go between the form's own tags, so a "<" or "&"
    // in a translation shows as a character instead of being read as markup.
    p->setText(QStringLiteral("<small>%1</small><br>%2").arg(GUI::GUI_TS(upKey).toHtmlEscaped(),
                                                            GUI::GUI_TS(downKey).toHtmlEscaped()));
    SetPanelColor(p, kRed);
    *check = b;
    *panel = p;
    return box;
}
} // namespace

WifiSetupForm::WifiSetupForm(QWidget* parent) : QScrollArea(parent) {
    auto* scroll = this;
    scroll->setObjectName(QStringLiteral("fastCfgView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by a finger or the wheel, as the phone's lists: no desktop scroll bar beside it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_StyledBackground);
    scroll->setStyleSheet(QStringLiteral("#fastCfgView, #fastCfgContent { background: white; }"));
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("fastCfgContent"));
    // The content follows the viewport's width, which lets the column centre its boxes, and it
    // never becomes smaller than the layout needs, so a low window scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    // Behind everything: a tap on the empty area closes the type list and the keyboard.
    auto* bg = new QPushButton(content);
    // Made before the other children of the content, so they are stacked above it and it gets the
    // taps that land beside them. It is not in the column layout; eventFilter sizes it.
    bg->setObjectName(QStringLiteral("btnClear"));
    bg->setFlat(true);
    bg->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; }"));
    bg->setGeometry(content->rect());
    m_bg = bg;
    content->installEventFilter(this);
    connect(bg, &QPushButton::clicked, this, [this] { btnBGClicked(); });

    _arrayWFType.clear();
    // The list must be filled, and the remembered type read, before buildWifiBox runs, because the
    // type button takes its first text from both. Row 0 is the name alone; the others read as a
    // type followed by the Security_Model words.
    _arrayWFType << QStringLiteral("%1").arg(GUI::GUI_TS("No_Security_Model"));
    for (int i = 1; i < 4; ++i)
        _arrayWFType << QStringLiteral("%1 %2").arg(GUI::GUI_TS(kTypeKeys[i]), GUI::GUI_TS("Security_Model"));
    _selectedNum = NetworkTools::rememberedType();

    // One column of boxes 300 points wide, centred at any width: the network, the device's
    // password and the notice under it, the two steps, the key; as high as they need, so that
    // on a phone's window (375 x 667) the key shows whole under the steps (the form's 647
    // points, with the key's foot at 585, ran past the window's foot there), and white to the
    // window's foot below them.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, Points::pt(16), 0, Points::pt(16));
    column->setSpacing(0);
    buildWifiBox(content, column);
    QWidget* one = MakeStepBox(content, "stepOne", "Confirm_Lamp", &m_btnSOne, &m_bgV2,
                               "Make_Sure_Indicator_Light_Is_Blinking_Slowly", "Confirm_Lamp_Content_2");
    QWidget* two = MakeStepBox(content, "stepTwo", "Operating_Device", &m_btnSTwo, &m_bgV3, "Operating_Device_Content",
                               "Operating_Device_Content_2");
    // The pointers are set by the MakeStepBox calls above, so these connections have to come after
    // them.
    connect(m_btnSOne, &QPushButton::clicked, this, [this] { btnS_oneClicked(); });
    connect(m_btnSTwo, &QPushButton::clicked, this, [this] { btnS_twoClicked(); });
    column->addWidget(one, 0, Qt::AlignHCenter);
    column->addSpacing(Points::pt(12));
    column->addWidget(two, 0, Qt::AlignHCenter);
    column->addSpacing(Points::pt(20));

    m_btnOperation = new QPushButton(GUI::GUI_TS("All_Done"), content);
    m_btnOperation->setObjectName(QStringLiteral("btnOperation"));
    m_btnOperation->setFixedSize(Points::pt(kBoxW), Points::pt(50));
    column->addWidget(m_btnOperation, 0, Qt::AlignHCenter);
    // The stretch takes the spare height of a tall window, so the boxes stay together at the top
    // instead of spreading out.
    column->addStretch(1);
    SetPanelColor(m_btnOperation, kGrey);
    connect(m_btnOperation, &QPushButton::clicked, this, &WifiSetupForm::operationClicked);
    // An explicitly hidden child does not appear when its parent is shown, so the form stays out
    // of sight until it is shown itself.
    hide();
}


// Adds three things to the column in order: the network box, the place for the device's password
// and the notice. It needs _arrayWFType and _selectedNum to be set. Inside the box the places are
// fixed in points, since its size never changes.
void WifiSetupForm::buildWifiBox(QWidget* content, QVBoxLayout* column) {
    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("bv1"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#bv1 { border: 1px solid rgb(201,219,229); background: white; }"));
    box->setFixedSize(Points::pt(kBoxW), Points::pt(100));
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addSpacing(Points::pt(3));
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
    // The length warning comes on Return; leaving the field in another way does not run this
    // check.
    connect(m_txPW, &QLineEdit::returnPressed, this, [this] { editingDidEnd(); });
    m_pwToggle = new QToolButton(m_txPW);
    m_pwToggle->setObjectName(QStringLiteral("pwToggle"));
    m_pwToggle->setCheckable(true);
    m_pwToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_pwToggle->setProperty("imageName", QStringLiteral("pwd_hidden.png"));
    m_pwToggle->setIcon(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))));
    m_pwToggle->setGeometry(Points::rect(kBoxW - 30 - 28, 5, 24, 20));
    // Follows toggled rather than clicked, so the echo mode and the picture also change when code
    // sets the checked state.
    connect(m_pwToggle, &QToolButton::toggled, this, [this](bool shown) {
        const QString pic = shown ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png");
        m_txPW->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_pwToggle->setProperty("imageName", pic);
        m_pwToggle->setIcon(QIcon(Images::named(pic)));
    });
    auto* line = new LineVIew(box);
    line->setGeometry(Points::rect(10, 60, kBoxW - 20, 5));
    // value() gives an empty text for an index outside the list, so a remembered type that is out
    // of range leaves the button blank instead of failing.
    m_btnTP = new QPushButton(_arrayWFType.value(_selectedNum), box);
    m_btnTP->setObjectName(QStringLiteral("btnTP"));
    m_btnTP->setStyleSheet(QStringLiteral("QPushButton { color: black; border: none; background: transparent; text-align: left; }"));
    m_btnTP->setGeometry(Points::rect(15, 68, kBoxW - 30, 28));
    connect(m_btnTP, &QPushButton::clicked, this, [this] { btnTPClicked(); });
    // Deep configuration logs in to the device: its password, typed here (empty by default).
    // Its place stays whether it shows or not: the notice and the steps do not move.
    auto* devPwdPlace = new QWidget(content);
    devPwdPlace->setObjectName(QStringLiteral("devPwdPlace"));
    devPwdPlace->setFixedSize(Points::pt(kBoxW), Points::pt(24));
    m_txDevPwd = new QLineEdit(devPwdPlace);
    m_txDevPwd->setObjectName(QStringLiteral("txDevPwd"));
    m_txDevPwd->setEchoMode(QLineEdit::Password);
    m_txDevPwd->setPlaceholderText(GUI::GUI_TS("Device_Password"));
    m_txDevPwd->setGeometry(devPwdPlace->rect());
    m_txDevPwd->hide();
    column->addWidget(devPwdPlace, 0, Qt::AlignHCenter);
    auto* notice = new QLabel(GUI::GUI_TS("Wifi_Plain_Notice"), content);
    notice->setObjectName(QStringLiteral("plainNotice"));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #666666"));
    TypeScale::apply(notice, TypeScale::Role::Note);
    notice->setFixedWidth(Points::pt(kBoxW));
    // The height for wrapped text depends on word wrap, the font and the width, so this line has
    // to come after all three are set. Without it the layout could press the notice into fewer
    // lines than it needs.
    notice->setMinimumHeight(notice->heightForWidth(notice->width()));
    column->addWidget(notice, 0, Qt::AlignHCenter);
}

bool WifiSetupForm::eventFilter(QObject* o, QEvent* e) {
    // The tap area behind everything covers the content at every size.
    if (o == widget() && e->type() == QEvent::Resize && m_bg) m_bg->setGeometry(widget()->rect());
    // The base class must still see the event: QScrollArea watches its content through this same
    // filter to keep the scroll range up to date.
    return QScrollArea::eventFilter(o, e);
}

// Keeps "there is a history" apart from "it has entries": a history can exist and be empty, and
// showNetwork tells the two cases apart.
WifiHistory WifiHistory::read() {
    WifiHistory h;
    h.hasFile = NetworkTools::getHistoryWifiNameArray().has_value();
    h.entries = NetworkTools::history();
    return h;
}

// Fills the form for the given network. An empty name changes just the label, to a red "no
// connection" text, and leaves the fields as they are. If checkSSID holds, the newest stored
// network takes the place of the current one: with Home and Office stored in that order, the field
// shows Home. With nothing stored, the given name is shown.
void WifiSetupForm::showNetwork(const QString& wifiName, const WifiHistory& stored) {
    if (wifiName.isEmpty()) {
        m_lbWifiName->setText(GUI::GUI_TS("No_Wifi_Connection"));
        m_lbWifiName->setStyleSheet(QStringLiteral("color: rgb(200,0,0)"));
        m_lbWifiName->setProperty("textColor", QColor(Qt::red));
        return;
    }
    m_lbWifiName->setText(QStringLiteral("%1:").arg(GUI::GUI_TS("Current_Wifi_Name")));
    m_lbWifiName->setStyleSheet(QStringLiteral("color: black"));
    m_lbWifiName->setProperty("textColor", QColor(Qt::black));
    const bool hasFile = stored.hasFile;
    const QList<NetworkTools::Entry>& history = stored.entries;
    if (NetHelpers::checkSSID(wifiName)) {
        if (!history.isEmpty()) {
            m_txWifiName->setText(history.first().name);
        } else if (!hasFile) {
            m_txWifiName->setText(wifiName);
            return;
        }
    } else {
        m_txWifiName->setText(wifiName);
    }
    for (const NetworkTools::Entry& e : history) {
        // Compares with the field, not with wifiName, because the field may by now hold the newest
        // stored name instead. The first entry with that name wins, so a later duplicate is
        // ignored.
        if (e.name != m_txWifiName->text()) continue;
        m_txWifiName->setText(e.name);
        m_txPW->setText(e.password);
        const int t = e.type.value_or(0);
        m_btnTP->setText(_arrayWFType.value(t >= 0 && t < 4 ? t : 0));
        return;
    }
    m_txWifiName->setText(wifiName);
}


void WifiSetupForm::setDeepMode(bool deep) {
    // The flag is set first because refreshOperationButtonWithNumOne returns early in deep mode;
    // with the old value still in place, leaving deep mode would keep the blue colour.
    _ifZQDev = deep;
    if (_ifZQDev) {
        m_btnOperation->setText(GUI::GUI_TS("Deep_Config"));
        SetPanelColor(m_btnOperation, kBlue);
    } else {
        m_btnOperation->setText(GUI::GUI_TS("All_Done"));
        // The colour is worked out again from the tags, as steps ticked during deep mode did not
        // recolour the button.
        refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
    }
    m_txDevPwd->setVisible(_ifZQDev);
}


void WifiSetupForm::btnS_oneClicked() {
    // The new state is the opposite of the tag, and tag, picture and panel colour are all set from
    // it. The refresh comes last because it reads the tag just written.
    const bool on = m_btnSOne->property("tag").toInt() == 0;
    m_btnSOne->setProperty("tag", on ? 1 : 0);
    Images::setBackground(m_btnSOne, on ? QStringLiteral("btn_selected.png") : QStringLiteral("btn_unselected.png"));
    SetPanelColor(m_bgV2, on ? kGreen : kRed);
    refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
}

// Works as btnS_oneClicked does, for the second step and its own panel. Each click passes both
// tags on, so the order in which the steps are ticked does not matter.
void WifiSetupForm::btnS_twoClicked() {
    const bool on = m_btnSTwo->property("tag").toInt() == 0;
    m_btnSTwo->setProperty("tag", on ? 1 : 0);
    Images::setBackground(m_btnSTwo, on ? QStringLiteral("btn_selected.png") : QStringLiteral("btn_unselected.png"));
    SetPanelColor(m_bgV3, on ? kGreen : kRed);
    refreshOperationButtonWithNumOne(m_btnSOne->property("tag").toInt(), m_btnSTwo->property("tag").toInt());
}

void WifiSetupForm::refreshOperationButtonWithNumOne(int one, int two) {
    // The flag is updated before the deep mode return, so it stays right in either mode. Tags 1
    // and 0 give false and a grey button; 1 and 1 give true and light blue. The button is only
    // recoloured here, not disabled.
    _ifAPEnabled = one == 1 && two == 1;
    if (_ifZQDev) return;  // deep mode keeps its own colour
    SetPanelColor(m_btnOperation, _ifAPEnabled ? kLightBlue : kGrey);
}

void WifiSetupForm::editingDidEnd() {
    // This only shows a message for three seconds: the typed text stays, and nothing is blocked
    // here.
    if (PasswordTooLong(m_txPW->text()))
        ProgressHUD::instance().showError(GUI::GUI_TS("Please_Reset_Wifi_Password"), 3000);
}


// Gives the password as UTF-8, at most 63 bytes. For type 3 with exactly 10 or 26 bytes it tries
// to pack the hex digits into 5 or 13 bytes; other types and lengths go out as typed.
QByteArray WifiSetupForm::quickPasswordBytes(const QString& password, int type) {
    QByteArray b = password.toUtf8();
    if (b.size() > kMaxPasswordBytes) b = b.left(kMaxPasswordBytes);
    if (type != 3 || (b.size() != 10 && b.size() != 26)) return b;
    // A WEP key of hex length goes as its bytes, unless one of them is zero (the device reads
    // the key as a C text).
    QByteArray out;
    // Two digits make one byte, the first being the high half: "3132333435" gives 0x31 to 0x35,
    // which is the text "12345".
    for (int i = 0; i + 1 < b.size(); i += 2) out.append((char)((HexValue(b[i]) << 4) | HexValue(b[i + 1])));
    // The fallback is the whole typed text, not a part of the key: "0031323334" starts with a zero
    // byte, so its 10 characters go out unchanged. A pair such as "zz" also counts as zero and
    // ends up here.
    if (out.contains('\0')) return b;
    return out;
}

QByteArray WifiSetupForm::addressText() {
    uint32_t gwAddr = 0;
    const QString gw = GetDefaultGateway(&gwAddr) == 0 ? Dotted(gwAddr) : QStringLiteral("0.0.0.0");
    const QString ip = NetHelpers::getCurrent_IP_Address();
    QString mask = NetHelpers::getCurrent_Netmask();
    if (mask.isEmpty()) mask = QStringLiteral("255.255.255.0");
    const QStringList dns = NetHelpers::getDnsServers();
    // A missing DNS server is replaced by the gateway, so with one server known dns2 is the
    // gateway. Without gateway or servers, both read 0.0.0.0.
    const QString dns1 = dns.value(0, gw), dns2 = dns.value(1, gw);
    return QStringLiteral("gateway:%1 ip:%2 submask:%3 dns1:%4 dns2:%5 mac:0")
        .arg(gw, ip, mask, dns1, dns2)
        .toUtf8()
        .left(511);
}

// Lays the settings out at fixed offsets in a record filled with zeros, so shorter texts are
// followed by zeros and need no terminator of their own. The last field can reach byte 144 + 128 =
// 272, so kDeepRecordBytes must not be less than that. A type outside 0 to 3 is written as type 0.
QByteArray WifiSetupForm::deepRecord(const QString& ssid, const QString& password, int type) {
    QByteArray r(kDeepRecordBytes, '\0');
    const int t = type >= 0 && type < 4 ? type : 0;
    r[0] = 1;
    const QByteArray name = ssid.toUtf8();
    // The name is cut by bytes, not characters: at most 32 bytes fill positions 1 to 32, and the
    // zeros from 33 on end it before the next field at 44.
    std::memcpy(r.data() + 1, name.constData(), (size_t)std::min<qsizetype>(name.size(), 32));
    std::memcpy(r.data() + 44, "Infra", 5);
    std::memcpy(r.data() + 76, kEncryption[t], std::strlen(kEncryption[t]));
    std::memcpy(r.data() + 108, kAuth[t], std::strlen(kAuth[t]));
    // The key type is 0 for a WEP password of 10 or 26 characters and 1 for everything else. The
    // length decides alone; whether the characters are hex digits is not looked at.
    const int keyType = (t == 3 && (password.size() == 10 || password.size() == 26)) ? 0 : 1;
    // Copies the number as it lies in memory, so its byte order is the machine's: on a
    // little-endian one, a 1 is stored as 01 00 00 00.
    std::memcpy(r.data() + 140, &keyType, 4);
    const QByteArray key = password.toUtf8();
    // The key goes in as typed, also for WEP; unlike quickPasswordBytes, nothing is packed from
    // hex here.
    std::memcpy(r.data() + 144, key.constData(), (size_t)std::min<qsizetype>(key.size(), 128));
    return r;
}


// ---- the security-type list ----

void WifiSetupForm::btnTPClicked() {
    if (!m_tbWifiType) {
        QWidget* content = widget();
        m_tbWifiType = new QListWidget(content);
        m_tbWifiType->setObjectName(QStringLiteral("tbWifiType"));
        m_tbWifiType->setProperty("tag", 110);
        m_tbWifiType->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid blue; background: white; color: black; }"));
        m_tbWifiType->addItems(_arrayWFType);
        // Lines the list up with the type button, 15 points inside the centred box: at a width of
        // 375 points it starts at (375 - 300) / 2 + 15 = 52.5. It is not part of the column, so it
        // floats over the steps without moving them.
        m_tbWifiType->setGeometry(Points::rect((Points::fromPx(widget()->width()) - kBoxW) / 2 + 15, 130, kBoxW - 30, 140));
        connect(m_tbWifiType, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* it) { selectWifiType(m_tbWifiType->row(it)); });
        showWifiTypeList();
        return;
    }
    // isHidden asks for the list's own state, whereas isVisible would also be false while a parent
    // is hidden.
    if (!m_tbWifiType->isHidden()) closeWifiTypeList();
    else showWifiTypeList();
}

void WifiSetupForm::showWifiTypeList() {
    if (!m_tbWifiType) return;
    m_tbWifiType->show();
    // The list covers 130 to 270 points from the top, where other widgets lie, so it is raised
    // above its siblings each time it opens.
    m_tbWifiType->raise();
}

void WifiSetupForm::closeWifiTypeList() {
    if (m_tbWifiType) m_tbWifiType->hide();
}

void WifiSetupForm::selectWifiType(int row) {
    // The row becomes the type index, so a row outside the list, such as -1 for no item, is
    // ignored and leaves both the choice and the open list as they were.
    if (row < 0 || row >= _arrayWFType.size()) return;
    m_btnTP->setText(_arrayWFType[row]);
    _selectedNum = row;
    closeWifiTypeList();
}

void WifiSetupForm::btnBGClicked() {
    // Does nothing when the list was never opened, so a tap on the empty area is fine at any time.
    closeWifiTypeList();
    if (m_txPW) m_txPW->clearFocus();
    if (m_txWifiName) m_txWifiName->clearFocus();
}

// Lets the form's owner test the current text against the same limits before using it; unlike
// editingDidEnd it shows no message.
bool WifiSetupForm::passwordTooLong() const { return PasswordTooLong(m_txPW->text()); }
