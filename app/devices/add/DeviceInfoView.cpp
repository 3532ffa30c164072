/*
 * Builds the add-device form from controls that their accessors create on first call and hand back
 * afterwards. The constructor runs the accessors once, then layoutRows() places the rows in
 * points, and does so again on a resize or a mode change. Taps go through small click methods to
 * the delegate, while the DDNS tap is handled here by showDDNSInfo(). That method flips
 * m_ddnsSelected, the flag that decides which placeholder, which buttons and how many rows are in
 * view.
 */
#include "add/DeviceInfoView.h"
#include <QMouseEvent>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"

namespace {
// The QLineEdit selector keeps the border and background off the tool buttons that sit inside the
// fields as children.
const char* kFieldStyle = "QLineEdit { border: 1px solid #b8b8b8; background: white; color: black; }";
}

DeviceInfoView::DeviceInfoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceInfoView"));
    configSubView();
}

// The field gets its full size here, before any layout, because passwordTF() and devIPTF() place
// their inner buttons from the field's width().
QLineEdit* DeviceInfoView::makeField(const char* name) {
    auto* f = new QLineEdit(this);
    f->setObjectName(QLatin1String(name));
    f->setAlignment(Qt::AlignCenter);
    f->setStyleSheet(QLatin1String(kFieldStyle));
    f->resize(Points::pt(kFieldWidth), Points::pt(kFieldHeight));
    return f;
}

// searchBtn() has to stay the last accessor called: layoutRows() takes a non-null m_search as the
// sign that the other controls exist.
void DeviceInfoView::configSubView() {
    deviceNameTF();
    assignNameTF();
    passwordTF();
    cancelBtn();
    devIPTF();
    portTF();
    DDNSBtn();
    sureBtn();
    searchBtn();
    layoutRows();
}

QLineEdit* DeviceInfoView::deviceNameTF() {
    if (!m_name) {
        m_name = makeField("deviceNameTF");
        m_name->setPlaceholderText(GUI::GUI_TS("Enter_Device_Name"));
    }
    return m_name;
}

QLineEdit* DeviceInfoView::assignNameTF() {
    if (!m_user) {
        m_user = makeField("assignNameTF");
        m_user->setText(QStringLiteral("admin"));
    }
    return m_user;
}

// Besides the field, the first call makes the eye button inside it, so passwordToggle() calls this
// before it returns m_pwdToggle.
QLineEdit* DeviceInfoView::passwordTF() {
    if (!m_pwd) {
        m_pwd = makeField("passwordTF");
        m_pwd->setPlaceholderText(GUI::GUI_TS("Password"));
        // Hidden by default; the eye button shows it while the user wants to check it.
        m_pwd->setEchoMode(QLineEdit::Password);
        m_pwdToggle = new QToolButton(m_pwd);
        m_pwdToggle->setObjectName(QStringLiteral("pwdToggle"));
        m_pwdToggle->setCheckable(true);
        m_pwdToggle->setCursor(Qt::ArrowCursor);
        m_pwdToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        m_pwdToggle->setIcon(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))));
        m_pwdToggle->setProperty("imageName", QStringLiteral("pwd_hidden.png"));
        // With one pixel to a point, s is 36 - 8 = 28, so the button sits at x = 260 - 28 - 4 =
        // 228 with 4 above and below. The right text margin of 32 then stops the text just before
        // the button.
        const int s = Points::pt(kFieldHeight - 8);
        m_pwdToggle->setGeometry(m_pwd->width() - s - Points::pt(4), Points::pt(4), s, s);
        m_pwdToggle->setIconSize(QSize(s, s));
        m_pwd->setTextMargins(0, 0, s + Points::pt(4), 0);
        // The checked state is the single source here: echo mode, icon and the imageName property
        // change together. The property keeps the picture's name readable, which the icon itself
        // does not offer.
        connect(m_pwdToggle, &QToolButton::toggled, this, [this](bool shown) {
            const QString pic = shown ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png");
            m_pwd->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            m_pwdToggle->setIcon(QIcon(Images::named(pic)));
            m_pwdToggle->setProperty("imageName", pic);
        });
    }
    return m_pwd;
}

QLineEdit* DeviceInfoView::devIPTF() {
    if (!m_addr) {
        m_addr = makeField("devIPTF");
        m_addr->setProperty("tag", kAddressTag);
        m_addr->setPlaceholderText(GUI::GUI_TS("SerialNumber2"));
        m_qrBtn = new QToolButton(m_addr);
        m_qrBtn->setObjectName(QStringLiteral("qrCodeBtn"));
        m_qrBtn->setCursor(Qt::ArrowCursor);
        m_qrBtn->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        // The QR button is a square of the field's full height at its right end.
        const int s = Points::pt(kFieldHeight);
        m_qrBtn->setGeometry(m_addr->width() - s, 0, s, s);
        m_qrBtn->setIcon(QIcon(Images::named(QStringLiteral("QRCode.png"))));
        m_qrBtn->setIconSize(QSize(s - 6, s - 6));
        m_qrBtn->setProperty("imageName", QStringLiteral("QRCode.png"));
        // The same margin on both sides keeps the centred text in the middle of the field,
        // although only the right side holds a button.
        m_addr->setTextMargins(s, 0, s, 0);
        connect(m_qrBtn, &QToolButton::clicked, this, [this] { btnQRCodeClicked(); });
    }
    return m_addr;
}

QLineEdit* DeviceInfoView::portTF() {
    if (!m_port) {
        m_port = makeField("portTF");
        m_port->setPlaceholderText(GUI::GUI_TS("Port2") + GUI::GUI_TS("Scanf_IP"));
        // Starts hidden to match m_ddnsSelected, which is false at first; showDDNSInfo() shows and
        // hides it from then on.
        m_port->setVisible(false);
    }
    return m_port;
}

QPushButton* DeviceInfoView::DDNSBtn() {
    if (!m_ddns) {
        m_ddns = new QPushButton(this);
        m_ddns->setObjectName(QStringLiteral("DDNSBtn"));
        m_ddns->setFlat(true);
        m_ddns->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        m_ddns->resize(Points::pt(90), Points::pt(30));
        m_stateVI = new QLabel(m_ddns);
        m_stateVI->setObjectName(QStringLiteral("stateVI"));
        m_stateVI->setGeometry(Points::rect(0, 5, 20, 20));
        m_stateVI->setScaledContents(true);
        // The picture and the caption lie on top of the button, so both let mouse events through;
        // otherwise they would be the target of a tap meant for the button.
        m_stateVI->setAttribute(Qt::WA_TransparentForMouseEvents);
        Images::setOn(m_stateVI, QStringLiteral("btn_unselected.png"));
        m_ddnsLabel = new QLabel(QStringLiteral("DDNS"), m_ddns);
        m_ddnsLabel->setObjectName(QStringLiteral("ddnsLabel"));
        m_ddnsLabel->setGeometry(Points::rect(26, 0, 60, 30));
        m_ddnsLabel->setStyleSheet(QStringLiteral("color: black"));
        m_ddnsLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_ddns, &QPushButton::clicked, this, [this] { showDDNSInfo(); });
    }
    return m_ddns;
}

// The label is made together with its button, so the button is asked for first.
QLabel* DeviceInfoView::stateVI() {
    DDNSBtn();
    return m_stateVI;
}

QPushButton* DeviceInfoView::sureBtn() {
    if (!m_sure) {
        m_sure = new QPushButton(GUI::GUI_TS("OK"), this);
        m_sure->setObjectName(QStringLiteral("sureBtn"));
        m_sure->resize(Points::pt(120), Points::pt(kFieldHeight));
        m_sure->setStyleSheet(QStringLiteral("QPushButton { background: #1273c4; color: white; border: none; }"));
        connect(m_sure, &QPushButton::clicked, this, [this] { sureBtnClick(); });
    }
    return m_sure;
}

QPushButton* DeviceInfoView::cancelBtn() {
    if (!m_cancel) {
        m_cancel = new QPushButton(GUI::GUI_TS("Cancel"), this);
        m_cancel->setObjectName(QStringLiteral("cancelBtn"));
        m_cancel->resize(Points::pt(120), Points::pt(kFieldHeight));
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: #6b6b6b; color: white; border: none; }"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { cannelBtnClick(); });
    }
    return m_cancel;
}

QPushButton* DeviceInfoView::searchBtn() {
    if (!m_search) {
        m_search = new QPushButton(this);
        m_search->setObjectName(QStringLiteral("searchBtn"));
        m_search->resize(Points::pt(80), Points::pt(80));
        m_search->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
        Images::setBackground(m_search, QStringLiteral("search_normal.png"));
        connect(m_search, &QPushButton::clicked, this, [this] { searchBtnClick(); });
    }
    return m_search;
}

// Like the three click methods below, this does nothing while no delegate is set. The delegate is
// a plain pointer, so its owner must clear it with setDelegate(nullptr) if it goes away before the
// form.
void DeviceInfoView::btnQRCodeClicked() {
    if (m_delegate) m_delegate->getSerialBySkilQRCode();
}
void DeviceInfoView::sureBtnClick() {
    if (m_delegate) m_delegate->sureAddDevice();
}
void DeviceInfoView::cannelBtnClick() {
    if (m_delegate) m_delegate->cancelAddDevice();
}
void DeviceInfoView::searchBtnClick() {
    if (m_delegate) m_delegate->searchDevice();
}

// showDDNSInfo() flips the mode, so the flag is first set to the opposite of what is wanted: true
// is stored, flipped to false, and the form ends in serial mode. A tap on the DDNS button leaves
// m_isDevID as it was, so the mode in view must be read from isAddressMode().
void DeviceInfoView::setIsDevID(bool isDevID) {
    m_isDevID = isDevID;
    m_ddnsSelected = isDevID;
    showDDNSInfo();
}

// Switches to the other mode on each call, so calling it twice restores the mode but not the text.
// Name, address and port are emptied because they belong to the device entered in the previous
// mode; user and password are kept.
void DeviceInfoView::showDDNSInfo() {
    devIPTF()->clear();
    deviceNameTF()->clear();
    portTF()->clear();
    m_ddnsSelected = !m_ddnsSelected;
    if (m_ddnsSelected) {
        // The members are used directly from here on, which relies on configSubView() having made
        // the controls in the constructor.
        m_port->setVisible(true);
        m_qrBtn->setVisible(false);
        Images::setOn(m_stateVI, QStringLiteral("btn_selected.png"));
        m_addr->setPlaceholderText(GUI::GUI_TS("Enter_IP_Domain"));
    } else {
        m_port->setVisible(false);
        m_qrBtn->setVisible(true);
        m_addr->setPlaceholderText(GUI::GUI_TS("SerialNumber2"));
        Images::setOn(m_stateVI, QStringLiteral("btn_unselected.png"));
    }
    m_ddns->setProperty("selected", m_ddnsSelected);
    // The port row has just come or gone, so the rows below it have to move.
    layoutRows();
}

void DeviceInfoView::layoutRows() {
    // Leaves early while the controls are still being made; the loop below uses the field pointers
    // without a check.
    if (!m_search) return;
    const double w = Points::fromPx(width()), h = Points::fromPx(height());
    // Centres the column: a form 320 points wide gives x = (320 - 260) / 2 = 30. In a form
    // narrower than 260, x turns negative and both ends are cut off equally.
    const double x = (w - kFieldWidth) / 2;
    double y = kTop;
    // Each row takes 36 + 10 = 46 points, so the four fields start at 20, 66, 112 and 158, and y
    // leaves the loop at 204.
    for (QLineEdit* f : {m_name, m_user, m_pwd, m_addr}) {
        f->setGeometry(Points::rect(x, y, kFieldWidth, kFieldHeight));
        y += kFieldHeight + kGap;
    }
    // The port row exists in address mode only; in serial mode the DDNS row takes its place.
    if (m_ddnsSelected) {
        m_port->setGeometry(Points::rect(x, y, kFieldWidth, kFieldHeight));
        y += kFieldHeight + kGap;
    }
    // At y = 204 in serial mode, or 250 in address mode, where the port field has taken 204.
    m_ddns->setGeometry(Points::rect(x, y, 90, 30));
    y += 30 + kGap;
    m_sure->setGeometry(Points::rect(x, y, 120, kFieldHeight));
    // Right-aligned with the fields; two buttons of 120 in a width of 260 leave 20 between them.
    m_cancel->setGeometry(Points::rect(x + kFieldWidth - 120, y, 120, kFieldHeight));
    // The search button keeps its top 140 above the lower edge, but not higher than one gap below
    // the OK row. In serial mode that row starts at 244, so the lower limit is 290: a height of
    // 480 gives 340, a height of 400 gives 290 instead of 260.
    const double sy = std::max(y + kFieldHeight + kGap, h - 140);
    m_search->setGeometry(Points::rect((w - 80) / 2, sy, 80, 80));
    Images::setBackground(m_search, QStringLiteral("search_normal.png"));
    update();
}

void DeviceInfoView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutRows();
}

void DeviceInfoView::mousePressEvent(QMouseEvent* e) {
    // A tap outside the fields puts the keyboard away.
    for (QLineEdit* f : {m_name, m_user, m_pwd, m_addr, m_port})
        if (f && f->hasFocus()) f->clearFocus();
    // The base handler ignores the press, so it still travels on to the parent widget.
    QWidget::mousePressEvent(e);
}
