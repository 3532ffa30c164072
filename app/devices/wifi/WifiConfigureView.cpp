/*
 * Builds and lays out a scrollable page of Wi-Fi preparation steps: a box with the network name
 * and password, two step boxes with check boxes and coloured panels, and an operation button. The
 * constructor settles the language-dependent height, creates the widgets and then places them;
 * each later resize runs the placing again. Clicks flip a state held in widget properties ("tag"
 * on the check boxes, "selected" on the eye), from which pictures and colours follow. The network
 * name is fixed while the widgets are built, and saveWifiInfo later records it with whatever the
 * password field then holds.
 */
#include "wifi/WifiConfigureView.h"
#include <QPainter>
#include <algorithm>
#include <QPainterPath>
#include <QRegularExpression>
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/Language.h"
#include "shell/NetHelpers.h"
#include "shell/Points.h"
#include "wifi/NetworkTools.h"

const QColor LineVIew::kColor(123, 178, 235);
const QColor WifiConfigureView::kRed(200, 12, 55);
const QColor WifiConfigureView::kGreen(54, 144, 54);
const QColor WifiConfigureView::kGrey(107, 107, 105);
const QColor WifiConfigureView::kBorder(201, 219, 229);

// Replaces the widget's whole style sheet, so any style set on it before is lost and the text
// turns white. A button gets a selector with rounded corners and no border; other widgets get
// plain declarations. For kRed the colour text becomes "rgb(200,12,55)".
void SetPanelColor(QWidget* w, const QColor& c) {
    w->setProperty("bgColor", c);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    const QString rgb = QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    if (qobject_cast<QPushButton*>(w))
        w->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; }")
                             .arg(rgb)
                             .arg(Points::pt(5)));
    else
        w->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(rgb));
}

LineVIew::LineVIew(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void LineVIew::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double w = width(), h = Points::pt(5);
    // The path is left open, so no line is drawn along the top, and the painter has no brush, so
    // nothing is filled. The pen is centred on the widget's edges, which clips its outer half at
    // the sides.
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, h);
    path.lineTo(w, h);
    path.lineTo(w, 0);
    p.setPen(QPen(kColor, Points::pt(2)));
    p.drawPath(path);
}

WifiConfigureView::WifiConfigureView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("WifiConfigureView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolled by a finger or the wheel, as the phone's lists: no desktop scroll bar beside it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size given to it by layoutBoxes instead of being stretched to the
    // viewport, so every change of size has to go through that method.
    setWidgetResizable(false);
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_content->setStyleSheet(QStringLiteral("#content { background: white; }"));
    setWidget(m_content);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    // The order matters: showView picks a panel's font from languageChangedHeight, and layoutBoxes
    // uses the widget pointers without checking them.
    initDataBeforeShow();
    showView();
    layoutBoxes();
}

void WifiConfigureView::initDataBeforeShow() {
    // Languages other than Chinese get 30 more points, which layoutBoxes gives to the first
    // operating panel. The content is then 510 points high instead of 480.
    languageChangedHeight = LanguageTools::SystemCurrentLanguageNotChinese() ? 30 : 0;
    m_content->resize(Points::pt(Points::screenWidth()), Points::pt(contentHeight()));
}

QWidget* WifiConfigureView::makeBox(const char* name) {
    auto* box = new QWidget(m_content);
    box->setObjectName(QLatin1String(name));
    box->setAttribute(Qt::WA_StyledBackground);
    // The "#name" selector keeps the border and background on the box itself; a bare declaration
    // would pass to the labels and buttons inside it. The name must therefore be usable as a style
    // sheet identifier.
    box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid rgb(%2,%3,%4); background: white; }")
                           .arg(QLatin1String(name))
                           .arg(kBorder.red())
                           .arg(kBorder.green())
                           .arg(kBorder.blue()));
    return box;
}

QLabel* WifiConfigureView::addHintLabel(QWidget* box, const char* key) {
    auto* l = new QLabel(box);
    // layoutBoxes finds these labels by the "hint_" prefix, so the prefix must stay the same in
    // both places. The geometry set here holds until layoutBoxes narrows or widens it to the box.
    l->setObjectName(QStringLiteral("hint_%1").arg(QLatin1String(key)));
    l->setProperty("textKey", QLatin1String(key));
    l->setStyleSheet(QStringLiteral("color: black"));
    l->setGeometry(Points::rect(5, 0, 180, 30));
    // Whole in the room a narrow window leaves it: a smaller face before it is cut.
    LabelFit::follow(l, GUI::GUI_TS(key), l->fontInfo().pixelSize(), Points::pt(9));
    return l;
}

QLabel* WifiConfigureView::addDoneLabel(QWidget* box) {
    auto* l = new QLabel(GUI::GUI_TS("Done"), box);
    // No member keeps this label: layoutBoxes finds it by this exact name, which both step boxes
    // share.
    l->setObjectName(QStringLiteral("doneLabel"));
    l->setStyleSheet(QStringLiteral("color: black"));
    return l;
}

QPushButton* WifiConfigureView::addCheckBox(QWidget* box, const char* name) {
    auto* b = new QPushButton(box);
    b->setObjectName(QLatin1String(name));
    // The "tag" is the check state itself, 0 for unchecked and 1 for checked. It must agree with
    // the unselected picture set here, because toggle works out the next look from the tag alone.
    b->setProperty("tag", 0);
    Images::setBackground(b, QStringLiteral("btn_unselected.png"));
    return b;
}

QLabel* WifiConfigureView::makePanel(QWidget* box, const char* name, const char* key, int lines) {
    auto* l = new QLabel(GUI::GUI_TS(key), box);
    l->setObjectName(QLatin1String(name));
    l->setProperty("textKey", QLatin1String(key));
    l->setAlignment(Qt::AlignCenter);
    // Longer texts (and other languages) take a second line rather than being cut.
    l->setWordWrap(true);
    QFont f = l->font();
    // The line count chooses nothing but the font size, 13 points for panels meant for two lines
    // and 11 for one; wrapping is on in both cases.
    f.setPixelSize(Points::pt(lines > 1 ? 13 : 11));
    l->setFont(f);
    SetPanelColor(l, kRed);
    return l;
}

void WifiConfigureView::showView() {
    m_wifiView = makeBox("wifiView");
    m_indicatorView = makeBox("indicatorView");
    m_operatingView = makeBox("operatingView");
    m_btnOperation = new QPushButton(GUI::GUI_TS("All_Done"), m_content);
    m_btnOperation->setObjectName(QStringLiteral("btnOperation"));
    SetPanelColor(m_btnOperation, kGrey);

    // The network: the current one; on a device's own access point the newest remembered
    // network and its password instead.
    QString name = NetworkTools::getWifiName();
    // When checkSSID holds, the newest history entry gives both name and password. With an empty
    // history the current name stays and the password remains null. On an ordinary network the
    // history is not consulted, so the password field starts empty.
    if (!name.isEmpty() && NetHelpers::checkSSID(name)) {
        const QList<NetworkTools::Entry> h = NetworkTools::history();
        if (!h.isEmpty()) {
            name = h.first().name;
            for (const auto& e : h)
                if (e.name == name) {
                    password = e.password;
                    break;
                }
        }
    }
    m_networkName = name;
    // Only the label gets the "no connection" words; m_networkName stays empty, which saveWifiInfo
    // relies on to record nothing.
    const QString shown = name.isEmpty() ? GUI::GUI_TS("No_Wifi_Connection") : name;
    m_nameLabel = new QLabel(GUI::GUI_TS("Current_Wifi_Shown").arg(shown), m_wifiView);
    m_nameLabel->setObjectName(QStringLiteral("wifiNameLabel"));
    m_nameLabel->setStyleSheet(QStringLiteral("color: black"));

    m_pwdField = new QLineEdit(m_wifiView);
    m_pwdField->setObjectName(QStringLiteral("wifiPsdField"));
    m_pwdField->setProperty("tag", 10000);
    m_pwdField->setPlaceholderText(GUI::GUI_TS("Wifi_Pwd"));
    m_pwdField->setEchoMode(QLineEdit::Password);
    m_pwdField->setFrame(false);
    m_pwdField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: black; }"));
    m_pwdField->setText(password);
    m_eye = new QToolButton(m_pwdField);
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    m_eye->setCheckable(true);
    m_eye->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_eye->setProperty("imageName", QStringLiteral("pwd_unchecked"));
    m_eye->setIcon(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))));
    connect(m_eye, &QToolButton::clicked, this, [this] { showSecure(); });
    m_line = new LineVIew(m_wifiView);
    m_line->setObjectName(QStringLiteral("lineView"));

    addHintLabel(m_indicatorView, "Confirm_Lamp");
    m_btnLight = addCheckBox(m_indicatorView, "btnComfirmLight");
    connect(m_btnLight, &QPushButton::clicked, this, [this] { ComfirmLightClicked(); });
    addDoneLabel(m_indicatorView);
    m_lightUp = makePanel(m_indicatorView, "confirmLightLabel_up", "Make_Sure_Indicator_Light_Is_Blinking_Slowly", 1);
    m_lightDown = makePanel(m_indicatorView, "confirmLightLabel_down", "Confirm_Lamp_Content_2", 2);

    addHintLabel(m_operatingView, "Operating_Device");
    m_btnDevice = addCheckBox(m_operatingView, "btnComfirmDevice");
    connect(m_btnDevice, &QPushButton::clicked, this, [this] { ComfirmDeviceClicked(); });
    addDoneLabel(m_operatingView);
    // The first panel takes the two-line font exactly when layoutBoxes gives it the extra 30
    // points of height.
    m_opUp = makePanel(m_operatingView, "operateDeviceLabel_up", "Operating_Device_Content",
                       languageChangedHeight != 0 ? 2 : 1);
    m_opDown = makePanel(m_operatingView, "operateDeviceLabel_down", "Operating_Device_Content_2", 2);
    m_convenient = new QLabel(GUI::GUI_TS("Button_Convenient"), m_operatingView);
    m_convenient->setObjectName(QStringLiteral("convenientLabel"));
    m_convenient->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_convenient->setWordWrap(true);
    QFont cf = m_convenient->font();
    cf.setPixelSize(Points::pt(11));
    m_convenient->setFont(cf);
    m_convenient->setStyleSheet(QStringLiteral("color: black"));
    m_clickHere = new QPushButton(GUI::GUI_TS("click_here"), m_operatingView);
    m_clickHere->setObjectName(QStringLiteral("clickHere"));
    m_clickHere->setFlat(true);
    m_clickHere->setStyleSheet(QStringLiteral("QPushButton { color: rgb(200,0,0); border: none; background: transparent; }"));
}

// Places everything in points from the viewport's width, falling back to the view's own width
// while the viewport has none. At 375 points the boxes are B = 300 wide and start at x = 37.5.
// Scroll bars are always off, so resizing the content here does not change the viewport and start
// another round.
void WifiConfigureView::layoutBoxes() {
    // From the view's own width (the window's was taken: a view narrower than the window ran
    // its boxes past its edge).
    const double W = Points::fromPx(viewport()->width() > 0 ? viewport()->width() : width());
    const double B = W * 4 / 5, x = (W - B) / 2, lch = languageChangedHeight;
    // White to the view's foot when the steps need less (a grey band showed under them).
    m_content->resize(Points::pt(W), std::max(Points::pt(contentHeight()), viewport()->height()));
    m_wifiView->setGeometry(Points::rect(x, 20, B, 80));
    m_indicatorView->setGeometry(Points::rect(x, 110, B, 125));
    m_operatingView->setGeometry(Points::rect(x, 245, B, 155 + lch));
    // The button ends at 245 + 155 + lch + 20 + 60 = 480 + lch, which is exactly contentHeight().
    // Moving or enlarging a box means changing that sum too, or the foot can no longer be scrolled
    // to.
    m_btnOperation->setGeometry(Points::rect(x - 5, 245 + 155 + lch + 20, B + 10, 60));
    m_nameLabel->setGeometry(Points::rect(15, 2, B - 30, 35));
    m_pwdField->setGeometry(Points::rect(15, 40, B - 30, 35));
    // The eye is a child of the password field, so its place counts from the field's left edge.
    // The field is B - 30 wide and the eye ends at B - 32, 2 points inside it.
    m_eye->setGeometry(Points::rect(B - 30 - 32, 7.5, 30, 20));
    m_line->setGeometry(Points::rect(10, 70, B - 20, 5));
    for (QWidget* box : {m_indicatorView, m_operatingView}) {
        for (QObject* o : box->children()) {
            if (o->objectName() == QLatin1String("doneLabel"))
                static_cast<QWidget*>(o)->setGeometry(Points::rect(B - 50, 0, 45, 35));
        }
    }
    // The check box covers B - 80 to B - 50, where the "Done" label begins. The hint label stops
    // at B - 85, 5 points before the check box.
    m_btnLight->setGeometry(Points::rect(B - 80, 2.5, 30, 30));
    m_btnDevice->setGeometry(Points::rect(B - 80, 2.5, 30, 30));
    // Each step's words end before its check box (at a small window's width they ran under it).
    for (QWidget* box : {m_indicatorView, m_operatingView})
        for (QLabel* l : box->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^hint_")), Qt::FindDirectChildrenOnly))
            l->setGeometry(Points::rect(5, 0, std::max(0.0, B - 80 - 5 - 5), 30));
    m_lightUp->setGeometry(Points::rect(5, 35, B - 10, 30));
    m_lightDown->setGeometry(Points::rect(5, 65, B - 10, 55));
    m_opUp->setGeometry(Points::rect(5, 35, B - 10, 30 + lch));
    // Below the first text (it ends at 65 + lch), not 5 points over it.
    m_opDown->setGeometry(Points::rect(5, lch + 65, B - 10, 45));
    m_clickHere->setGeometry(Points::rect(B - 75, lch + 112, 70, 40));
    // The text starts at 5 and is B - 80 wide, so it ends at B - 75, where the click_here button
    // starts. Both stay inside the box, whose height is 155 + lch.
    m_convenient->setGeometry(Points::rect(5, lch + 117, B - 80, 30));
}

void WifiConfigureView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    layoutBoxes();
}

void WifiConfigureView::showSecure() {
    // Hidden exactly while the button was selected; then the selection flips.
    const bool wasSelected = m_eye->property("selected").toBool();
    m_pwdField->setEchoMode(wasSelected ? QLineEdit::Password : QLineEdit::Normal);
    const bool now = !wasSelected;
    m_eye->setProperty("selected", now);
    // A click has already flipped the checkable button, but a direct call has not. Setting the
    // checked state from the property keeps the two together in both cases.
    m_eye->setChecked(now);
    m_eye->setProperty("imageName", now ? QStringLiteral("pwd_checked") : QStringLiteral("pwd_unchecked"));
    m_eye->setIcon(QIcon(Images::named(now ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png"))));
}

void WifiConfigureView::toggle(QPushButton* box, QLabel* up, QLabel* down) {
    // The state is read once, before the tag is written, so picture and panels all follow the same
    // old value. From tag 0 the box becomes 1, gets the selected picture and both panels turn
    // green; the next click undoes all of it.
    const bool checked = box->property("tag").toInt() == 1;
    box->setProperty("tag", checked ? 0 : 1);
    Images::setBackground(box, checked ? QStringLiteral("btn_unselected.png") : QStringLiteral("btn_selected.png"));
    SetPanelColor(up, checked ? kRed : kGreen);
    SetPanelColor(down, checked ? kRed : kGreen);
}

void WifiConfigureView::ComfirmLightClicked() { toggle(m_btnLight, m_lightUp, m_lightDown); }
void WifiConfigureView::ComfirmDeviceClicked() { toggle(m_btnDevice, m_opUp, m_opDown); }

void WifiConfigureView::saveWifiInfo() {
    // The name is kept apart: a label text split at ":" breaks on names (and texts) with ":".
    if (m_networkName.isEmpty() || NetHelpers::checkSSID(m_networkName)) return;
    // The password is read from the field at the time of the call, so edits made after loading are
    // included. No security type is passed, as this view does not ask for one.
    NetworkTools::record(m_networkName, m_pwdField->text(), std::nullopt);
}
