/*
 * Builds the manual add form and turns its entries into a device record for the delegate. OK
 * passes the field texts through buildRecord(), then either shows the error or hands the record
 * on. The QR key opens a reader, which reports back through the QrReaderDelegate callback and
 * fills the number field. layoutRows() places the rows from one fraction, m_advOpen, which
 * stepAdvanced() moves on timed steps after a tap on "Advanced". The counter m_advRun ties each
 * pending step to the tap that started it.
 */
#include "add/ManualAddView.h"
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <algorithm>
#include <QMouseEvent>
#include <cstring>
#include "add/AddDeviceRecord.h"
#include "add/LocalAddDeviceViewController.h"
#include "shell/AppState.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PlaceholderFit.h"
#include "shell/MyStringManager.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"

namespace {
const char* kFieldStyle = "QLineEdit { border: 1px solid #b8b8b8; background: white; color: black; }";

// The name's bytes as the device list stores them (GB 18030 when it holds a Chinese
// character), cut on a character boundary so the field keeps its NUL.
QByteArray NameBytes(const QString& name, int maxBytes) {
    // The encoding is chosen once for the whole name, so one Chinese character puts the Latin
    // letters through the same conversion too.
    const bool gb = GUI::IsChinese(name);
    QByteArray out;
    for (int i = 0; i < name.size();) {
        // A surrogate pair is taken as one unit, since half of it cannot be encoded.
        const int len = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString ch = name.mid(i, len);
        const QByteArray b = gb ? GUI::UTF8StrToGBKData(ch) : ch.toUtf8();
        // Stops at the first character that does not fit, so the result is a prefix of the name.
        // With maxBytes 5, three characters of 2 bytes each give 4 bytes, as the third would make
        // 6.
        if (out.size() + b.size() > maxBytes) break;
        out += b;
        i += len;
    }
    return out;
}
} // namespace

ManualAddView::ManualAddView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ManualAddView"));
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("ManualAddView { background: white; }"));
    // Must be set before the port field's hint below, which is chosen by it.
    loginModel = AppState::instance().curUserName == QLatin1String("Local") ? 2 : 1;
    m_name = makeField("deviceNameTextField", "img_device");
    m_name->setPlaceholderText(GUI::GUI_TS("Device_Name"));
    m_number = makeField("numberTextField", "img_sn");
    m_number->setPlaceholderText(GUI::GUI_TS("Enter_Device_Info"));
    m_port = makeField("protTextField", "img_port");
    m_port->setPlaceholderText(GUI::GUI_TS(loginModel == 2 ? "DMZPortOptional" : "Info_First"));
    m_user = makeField("userTextField", "img_user");
    m_user->setText(GUI::GUI_TS("admin"));
    m_pwd = makeField("passwordTextField", "img_password");
    m_pwd->setPlaceholderText(GUI::GUI_TS("Password"));
    m_pwd->setEchoMode(QLineEdit::Password);
    // A child of the password field, so it hides, shows and fades together with it.
    m_pwdToggle = new QToolButton(m_pwd);
    m_pwdToggle->setObjectName(QStringLiteral("pwdToggle"));
    m_pwdToggle->setCheckable(true);
    m_pwdToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_pwdToggle->setProperty("imageName", QStringLiteral("pwd_hidden.png"));
    m_pwdToggle->setIcon(QIcon(Images::named(QStringLiteral("pwd_hidden.png"))));
    connect(m_pwdToggle, &QToolButton::toggled, this, [this](bool shown) {
        const QString pic = shown ? QStringLiteral("pwd_shown.png") : QStringLiteral("pwd_hidden.png");
        m_pwd->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_pwdToggle->setProperty("imageName", pic);
        m_pwdToggle->setIcon(QIcon(Images::named(pic)));
    });
    // The login fields wait under "Advanced" until it is opened.
    m_user->hide();
    m_pwd->hide();

    m_advanced = new QWidget(this);
    m_advanced->setObjectName(QStringLiteral("advancedView"));
    m_advCheck = new QPushButton(m_advanced);
    m_advCheck->setObjectName(QStringLiteral("advancedCheck"));
    Images::setBackground(m_advCheck, QStringLiteral("btn_unselected.png"));
    connect(m_advCheck, &QPushButton::clicked, this, [this] { advancedClicked(); });
    auto* advLabel = new QLabel(GUI::GUI_TS("Advanced"), m_advanced);
    advLabel->setObjectName(QStringLiteral("advancedLabel"));
    advLabel->setStyleSheet(QStringLiteral("color: black"));
    advLabel->setGeometry(Points::rect(36, 0, 150, 30));
    m_advCheck->setGeometry(Points::rect(0, 2, 26, 26));

    auto makeBtn = [this](const char* name, const char* key) {
        auto* b = new QPushButton(GUI::GUI_TS(key), this);
        b->setObjectName(QLatin1String(name));
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1273c4; color: white; border: none; }"));
        return b;
    };
    m_confirm = makeBtn("confirmBtn", "OK");
    m_cancel = makeBtn("cancelBtn", "Cancel");
    m_search = makeBtn("searchBtn", "Search");
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirmBtnClicked(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The delegate is looked up at the click, so it may be set after construction or left
        // null.
        if (delegate) delegate->cannelView();
    });
    connect(m_search, &QPushButton::clicked, this, [this] {
        if (delegate) delegate->searchDevice();
    });
    m_qr = new QPushButton(m_number);
    m_qr->setObjectName(QStringLiteral("QRCodeBtn"));
    Images::setBackground(m_qr, QStringLiteral("QRCode.png"));
    connect(m_qr, &QPushButton::clicked, this, [this] { btnQRCodeClicked(); });
    // Comes last because it places every widget made above.
    layoutRows();
}

ManualAddView::~ManualAddView() {
    // m_reader is a QPointer and is null once the reader is gone. A reader that is still open must
    // not call back into a destroyed form.
    if (m_reader) m_reader->setReaderDelegate(nullptr);
}

QLineEdit* ManualAddView::makeField(const char* name, const char* picture) {
    auto* f = new QLineEdit(this);
    f->setObjectName(QLatin1String(name));
    f->setStyleSheet(QLatin1String(kFieldStyle));
    f->setProperty("leftImage", QLatin1String(picture));
    // Hints read whole on a small phone's window.
    PlaceholderFit::install(f);
    return f;
}

// Works in points. With h 40 and g 10 the first three fields start at 20, 70 and 120, the user
// field at 170 and the password field at 220. Closed, "Advanced" is at 170 and the keys at 210;
// open, they are at 270 and 310. Both resizing and the animation call this, so it must depend only
// on the current state.
void ManualAddView::layoutRows() {
    const double W = Points::screenWidth(), fw = W * 4 / 5, x = (W - fw) / 2, h = kFieldHeight, g = kGap;
    double y = kTop;
    for (QLineEdit* f : {m_name, m_number, m_port}) {
        f->setGeometry(Points::rect(x, y, fw, h));
        y += h + g;
    }
    const double userY = y;
    m_user->setGeometry(Points::rect(x, userY, fw, h));
    m_pwd->setGeometry(Points::rect(x, userY + h + g, fw, h));
    // Relative to the password field, its parent; the text margin below keeps typed text from
    // running under it.
    m_pwdToggle->setGeometry(Points::rect(fw - 34, (h - 24) / 2, 28, 24));
    m_pwd->setTextMargins(0, 0, Points::pt(34), 0);
    // "Advanced" sits over the user field while closed, under the password field when open
    // (and on its way between them while it opens or closes).
    const double advY = userY + m_advOpen * 2 * (h + g);
    m_advanced->setGeometry(Points::rect(x, advY, fw, 30));
    const double by = advY + 30 + g, bw = W / 3;
    // The two keys stand 10 points apart around the middle and Search spans both. For W 330, bw is
    // 110: OK covers 50 to 160, Cancel 170 to 280, and Search 50 to 280.
    m_confirm->setGeometry(Points::rect(W / 2 - bw - 5, by, bw, h));
    m_cancel->setGeometry(Points::rect(W / 2 + 5, by, bw, h));
    m_search->setGeometry(Points::rect(W / 2 - bw - 5, by + h + g, 2 * bw + 10, h));
    m_qr->setGeometry(Points::rect(fw - h, 0, h, h));
    // The number's text and hint end before the QR key over the field's right end.
    m_number->setTextMargins(0, 0, Points::pt(h), 0);
}

void ManualAddView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The row widths come from Points::screenWidth(), not from this widget's own width.
    layoutRows();
}

void ManualAddView::mousePressEvent(QMouseEvent* e) {
    // A press that reaches the form itself, outside its fields, ends text entry.
    for (QLineEdit* f : {m_name, m_number, m_port, m_user, m_pwd}) f->clearFocus();
    QWidget::mousePressEvent(e);
}

void ManualAddView::advancedClicked() {
    // The property is unset before the first tap and reads as false, so that tap opens.
    const bool on = !m_advCheck->property("selected").toBool();
    m_advCheck->setProperty("selected", on);
    Images::setBackground(m_advCheck, on ? QStringLiteral("btn_selected.png") : QStringLiteral("btn_unselected.png"));
    // For a second the login fields fade in (or out) while the row and the keys under it move;
    // a second tap on the way turns back from where they are.
    m_user->show();
    m_pwd->show();
    m_advFrom = m_advOpen;
    m_advTo = on ? 1.0 : 0.0;
    m_advStart = TimerHost()->nowMs();
    // Raising the counter makes a step still pending from an earlier tap return without effect.
    // Stepping at once also sets the opacity before the next paint, so fields that were hidden do
    // not flash at full strength.
    stepAdvanced(++m_advRun);
}

// One animation frame: works out the open fraction from the time passed, applies it to opacity and
// layout, then schedules the next frame or finishes. Because it goes by the clock, late frames
// skip ahead and the total time holds.
void ManualAddView::stepAdvanced(int run) {
    if (run != m_advRun) return;
    const double t = std::clamp((double)(TimerHost()->nowMs() - m_advStart) / kAdvancedMs, 0.0, 1.0);
    // Opening from 0, 400 ms gives t 0.4 and m_advOpen 0.4, which puts "Advanced" at 170 + 40 =
    // 210. A tap there closes from 0.4 to 0 over a full second again, so 500 ms later it is 0.2.
    m_advOpen = m_advFrom + (m_advTo - m_advFrom) * t;
    for (QLineEdit* f : {m_user, m_pwd}) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(f->graphicsEffect());
        // The field owns its effect. Opening ends by removing it, so the next closing makes a new
        // one; after closing it stays on the hidden field and is reused.
        if (!fade) {
            fade = new QGraphicsOpacityEffect(f);
            f->setGraphicsEffect(fade);
        }
        fade->setOpacity(m_advOpen);
    }
    layoutRows();
    if (t < 1.0) {
        RunAfter(kAdvancedFrameMs, this, [this, run] { stepAdvanced(run); });
        return;
    }
    // Reached only at the end of the way; hiding the fields any earlier would cut the fade-out
    // short.
    for (QLineEdit* f : {m_user, m_pwd}) {
        // Shown, they draw as every other field; closed, they take no clicks or keys.
        if (m_advTo > 0) f->setGraphicsEffect(nullptr);
        else f->hide();
    }
}

QString ManualAddView::Built::words() const {
    // Ready-made words win over the key, since they already hold their values. Without an error
    // the result is empty.
    if (!errorWords.isEmpty()) return errorWords;
    return errorKey ? GUI::GUI_TS(errorKey) : QString();
}

// Checks the texts in order and stops at the first error, so the caller has one message to show.
// It is static and reads no widget, so it can be called without a form. On an error rec stays
// zeroed, because it is copied only after build() succeeds.
ManualAddView::Built ManualAddView::buildRecord(const QString& name, const QString& number, const QString& user,
                                                const QString& pwd, const QString& port) {
    Built out;
    if (name.isEmpty() || number.isEmpty() || user.isEmpty()) {
        out.errorKey = "Info_Error1";
        return out;
    }
    // A number of one or two characters is refused here, before its type is looked at.
    if (number.size() <= 2) {
        out.errorKey = "Info_Error3";
        return out;
    }
    // The same record rules as the local add screen, but for a serial number's empty port:
    // this form leaves it 0.
    AddDeviceRecord::FormTexts f{name, number, user, pwd, port, 0};
    AddDeviceRecord::Built b = AddDeviceRecord::build(f);
    if (!b.ok()) {
        out.errorKey = b.errorKey;
        out.errorWords = b.errorWords;
        return out;
    }
    out.rec = b.rec;
    if (MyStringManager::getStrType(number) == MyStringManager::kSerial) {
        // For a serial number the name is written again from the form's text. One byte is held
        // back for the NUL, and clearing the whole field first removes whatever build() put there,
        // so no tail of a longer name is left behind.
        const QByteArray n = NameBytes(name, (int)sizeof out.rec.Devname - 1);
        std::memset(out.rec.Devname, 0, sizeof out.rec.Devname);
        std::memcpy(out.rec.Devname, n.constData(), (size_t)n.size());
    }
    return out;
}

void ManualAddView::confirmBtnClicked() {
    Built b = buildRecord(m_name->text(), m_number->text(), m_user->text(), m_pwd->text(), m_port->text());
    if (b.errorKey) {
        GUI::ShowError(b.words(), GUI::GUI_TS("Error_Warning"));
        return;
    }
    if (!delegate) return;
    // Shown before the hand-over; this method does not take it down again.
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Adding_Device"));
    // The record goes over by value, so the owner's copy is untouched by what happens to b
    // afterwards.
    delegate->addDevice(b.rec);
    std::memset(b.rec.loginPsw, 0, sizeof b.rec.loginPsw);
}

void ManualAddView::btnQRCodeClicked() {
    // cameraRefused() has already shown its alert when it returns true.
    if (QrReaderViewController::cameraRefused()) return;
    auto* reader = new QrReaderViewController();
    reader->setReaderDelegate(this);
    reader->supportedOrientationsMask = 30;
    // Symbology 25 (Interleaved 2 of 5) off: enable option 0 set to 0.
    reader->scanner().i25Enabled = false;
    m_reader = reader;
    // The reader has no parent, so whoever takes it through this hook must look after its
    // lifetime. With no hook set it is deleted, and m_reader then turns null by itself.
    if (skipToViewController) skipToViewController(reader);
    else reader->deleteLater();
}

void ManualAddView::imagePickerControllerDidFinishPickingMediaWithInfo(QrReaderViewController* reader,
                                                                       const QStringList& symbols) {
    // Only the first symbol counts. An acceptable one closes the reader and fills the field; any
    // other leaves both as they are under an alert, so another picture can be picked.
    if (symbols.isEmpty()) return;
    const QString text = symbols.first();
    if (AddDeviceRecord::isAcceptableCode(text)) {
        if (reader) reader->dismissViewController(true);
        m_number->setText(text);
        return;
    }
    QMessageBox* box = UIHelpers::showAlertWithTitle(GUI::GUI_TS("Error_Warning"), GUI::GUI_TS("Invalid_SerialNum"));
    if (box) box->setObjectName(QStringLiteral("invalidSerialAlert"));
}

// Nothing to do: the reader dismisses itself right after this call.
void ManualAddView::imagePickerControllerDidCancel(QrReaderViewController*) {}
