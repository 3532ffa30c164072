/*
 * Resets a forgotten password in two steps on one screen: an e-mail address or phone number gets a
 * code, and once that code is confirmed the new-password fields take the place of the check key. A
 * step sends its request through account() and goes on in the answer handler wired up in the
 * constructor. The channel picked in getCode and the code kept in onCodeChecked carry over into
 * the final request, so the steps have to run in that order. A successful reset hands name and
 * password to updateDelegate, closes the screen and then tells delegate.
 */
#include "account/ForgetPasswordViewController.h"
#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include "account/AccountRules.h"
#include "account/PasswordForm.h"
#include "account/SDKParser.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
constexpr int kShortMs = 1000, kLongMs = 3000;
// Points the form is lifted by, and lowered by again, in eventFilter.
constexpr double kRaise = 100;
} // namespace

ForgetPasswordViewController::ForgetPasswordViewController() {
    setObjectName(QStringLiteral("ForgetPasswordViewController"));
    initParameter();
    // codeSent reports registration codes as well, so the two reset kinds are picked out here.
    connect(account(), &AccountAdapter::codeSent, this, [this](AccountAdapter::CodeKind kind, SdkResult r) {
        if (kind == AccountAdapter::CodeKind::ResetPhone || kind == AccountAdapter::CodeKind::ResetEmail) onCodeSent(r);
    });
    connect(account(), &AccountAdapter::resetCodeChecked, this,
            [this](AccountAdapter::Channel, SdkResult r, const QString& user) { onCodeChecked(r, user); });
    connect(account(), &AccountAdapter::passwordReset, this, [this](AccountAdapter::Channel, SdkResult r) { onReset(r); });
}

AccountAdapter::Channel ForgetPasswordViewController::channel() const {
    // Any value but 1 means e-mail, so the 0 set in initParameter already stands for the e-mail
    // channel.
    return getCodeWay == 1 ? AccountAdapter::Channel::Phone : AccountAdapter::Channel::Email;
}

ForgetPasswordViewController::~ForgetPasswordViewController() = default;

void ForgetPasswordViewController::initParameter() {
    isReceivingCode = false;
    getCodeWay = 0;
    reqSeqNum = 0;
}

void ForgetPasswordViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(QColor(239, 239, 244));
    addNavBar("forget_psd", [this] { dismissViewController(true); });
    // The panel 40 points in from either side from 80 points down, as wide as a form gets at
    // the most: the account, the code with its key beside it, the check key; the second step
    // comes in below. Fields 40 points high, 10 apart.
    m_column = formColumn(80, 40);
    m_bg = new QWidget(this);
    m_bg->setObjectName(QStringLiteral("bgView"));
    m_column->addWidget(m_bg);
    m_rows = new QVBoxLayout(m_bg);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(Points::pt(10));
    // One field takes either kind of account; getCode tells them apart.
    m_email = makeField("phone_num", "emailTF");
    addRow(m_rows, m_email, 40);
    m_code = makeField("code", "codeTF");
    m_getCode = makeButton("get_captcha", "getCodeBtn");
    fieldWithKey(m_rows, m_code, m_getCode, 90, 40);
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCode(); });
    m_check = makeButton("check_code", "checkCodeBtn");
    addRow(m_rows, m_check, 40);
    connect(m_check, &QPushButton::clicked, this, [this] { checkCode(); });
}

void ForgetPasswordViewController::mousePressEvent(QMouseEvent* e) {
    if (QWidget* f = focusWidget()) f->clearFocus();  // a touch on the background ends editing
    AccountScreen::mousePressEvent(e);
}

bool ForgetPasswordViewController::eventFilter(QObject* o, QEvent* e) {
    // While a new-password field is edited the view moves up, out of the keyboard's way.
    if ((o == m_newPwd || o == m_confirmPwd) && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        const bool in = e->type() == QEvent::FocusIn;
        // Only a change of state moves the margin: the shift is added to the current value, so a
        // second FocusIn in a row would otherwise lift the form by another 100 points.
        if (in != m_raised) {
            m_raised = in;
            // The column's top, so the layout keeps the panel there at any window size.
            if (QLayout* outer = layout()) {
                QMargins m = outer->contentsMargins();
                m.setTop(m.top() + Points::pt(in ? -kRaise : kRaise));
                outer->setContentsMargins(m);
            }
        }
    }
    return AccountScreen::eventFilter(o, e);
}

// Validates the account, sends the request and locks the key until the countdown ends or an answer
// reports a failure.
void ForgetPasswordViewController::getCode() {
    if (isReceivingCode) return;
    ProgressHUD& hud = ProgressHUD::instance();
    const QString account = m_email->text();
    int way;
    // An '@' anywhere makes the text an e-mail address: it is then judged by isValidEmail and
    // never tried as a phone number.
    if (account.contains(QLatin1Char('@'))) {
        if (!AccountRules::isValidEmail(account)) return hud.showError(GUI::GUI_TS("error_email_formatter"), kShortMs);
        way = 0;
    } else {
        if (!AccountRules::isPhoneNumber(account)) return hud.showError(GUI::GUI_TS("PhoneOrEmailError"), kShortMs);
        way = 1;
    }
    // Set before the request, since channel() below reads it; a refused account leaves the earlier
    // choice as it was.
    getCodeWay = way;
    hud.showStatus(QString(), ProgressHUD::MaskClear);
    // The local variable hides the method of the same name, hence this->.
    this->account()->sendResetCode(channel(), account, nextSeq());
    // The countdown starts with the request, not with its answer.
    myTimer = std::make_unique<UiTimer>(1000, true, [this] { myTimeCount(); });
    // 120 ticks of 1000 ms, so the key comes back after about two minutes.
    continueTime = 120;
    isReceivingCode = true;
}

// Shows the count before lowering it: the first tick shows 120s and leaves 119; the last writes
// 1s, reaches 0, and getCodeBtnResign puts the caption back in the same call, so 0s never appears.
void ForgetPasswordViewController::myTimeCount() {
    m_getCode->setText(QString::number(continueTime) + QStringLiteral("s"));
    --continueTime;
    if (continueTime < 1) getCodeBtnResign();
}

// Ends the countdown, at its end or early. With no timer running the reset does nothing, so error
// paths can call it freely.
void ForgetPasswordViewController::getCodeBtnResign() {
    // Safe inside the timer's own callback: it holds nothing of the timer after the call.
    myTimer.reset();
    m_getCode->setText(GUI::GUI_TS("get_captcha"));
    isReceivingCode = false;
}

void ForgetPasswordViewController::checkCode() {
    ProgressHUD& hud = ProgressHUD::instance();
    if (m_code->text().isEmpty()) return hud.showError(GUI::GUI_TS("hint_captcha"), kShortMs);
    hud.showStatus(QString(), ProgressHUD::MaskClear);
    // The code is kept as sent: the field can change before the answer comes, and it is this copy
    // that onCodeChecked takes over.
    m_checkingCode = m_code->text();
    account()->checkResetCode(channel(), m_email->text(), m_checkingCode, nextSeq());
}

void ForgetPasswordViewController::gotoNext() { addModifyPasswordVeiw(); }

// Turns the panel into its second step. Both blocks are guarded by their pointers, so a repeated
// call builds nothing twice and just renews the name in the label.
void ForgetPasswordViewController::addModifyPasswordVeiw() {
    if (m_check) {
        m_rows->removeWidget(m_check);
        // Out of the layout at once, but deleted later from the event loop, so the key is not
        // destroyed in the middle of a call that may still use it.
        m_check->deleteLater();
        m_check = nullptr;
    }
    if (!m_userName) {
        m_userName = new QLabel(m_bg);
        m_userName->setObjectName(QStringLiteral("userNameLabel"));
        m_userName->setAlignment(Qt::AlignCenter);
        addRow(m_rows, m_userName, 40);
        auto pwdField = [this](const char* key, const char* name) {
            QLineEdit* f = makeField(key, name);
            // setParent hides a widget in Qt, so the field needs the show() below. The filter set
            // on it is what brings its focus events to eventFilter.
            f->setParent(m_bg);
            f->installEventFilter(this);
            f->show();
            return f;
        };
        m_newPwd = pwdField("New_Password", "NewPasswordTF");
        m_confirmPwd = pwdField("Confirm_Password", "comfirmPasswordTF");
        m_form = new PasswordForm(nullptr, m_newPwd, m_confirmPwd, PasswordForm::Words{.empty = "Please input password"}, this);
        m_toggle = new QPushButton(m_bg);
        m_toggle->setObjectName(QStringLiteral("pwdToggleBtn"));
        // Taking focus would send the edited field a FocusOut and drop the lifted form at a press
        // of the eye.
        m_toggle->setFocusPolicy(Qt::NoFocus);
        m_toggle->resize(Points::pt(20), Points::pt(20));
        Images::setBackground(m_toggle, QStringLiteral("icon_hide_nor.png"));
        m_toggle->setStyleSheet(QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
        // Called after a toggle; the true has border and fill repainted along with the picture.
        m_form->setEyePainter([this](bool shown) { PasswordForm::paintRoundEye(m_toggle, shown, true); });
        m_form->connectEye(m_toggle);
        // The new password's field with the eye beside it (the field 30 points shorter), the
        // confirmation under it as short, then the reset key across.
        auto* newLine = new QHBoxLayout();
        newLine->setContentsMargins(0, 0, 0, 0);
        newLine->setSpacing(Points::pt(4));
        for (QLineEdit* f : {m_newPwd, m_confirmPwd}) {
            f->setMinimumWidth(0);
            // Ignored lets the line's stretch set the width, whatever width the field would ask
            // for.
            f->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            f->setFixedHeight(Points::pt(40));
        }
        newLine->addWidget(m_newPwd, 1);
        auto* eyeRoom = new QHBoxLayout();
        eyeRoom->setContentsMargins(0, 0, 0, 0);
        eyeRoom->addStretch(1);
        eyeRoom->addWidget(m_toggle, 0, Qt::AlignVCenter);
        auto* eyeBox = new QWidget(m_bg);
        eyeBox->setObjectName(QStringLiteral("eyeRoom"));
        // 26 points plus the spacing of 4 make the 30 that confirmLine leaves free on its right,
        // so both fields end at the same place.
        eyeBox->setFixedWidth(Points::pt(26));
        eyeBox->setLayout(eyeRoom);
        m_toggle->setParent(eyeBox);
        newLine->addWidget(eyeBox, 0);
        m_rows->addLayout(newLine);
        auto* confirmLine = new QHBoxLayout();
        confirmLine->setContentsMargins(0, 0, Points::pt(30), 0);
        confirmLine->addWidget(m_confirmPwd, 1);
        m_rows->addLayout(confirmLine);
        m_toggle->show();
        m_confirm = new QPushButton(GUI::GUI_TS("Sure_Reset"), m_bg);
        m_confirm->setObjectName(QStringLiteral("confirmBtn"));
        m_confirm->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;border-radius:5px;background:rgb(123,178,235);}"));
        addRow(m_rows, m_confirm, 40);
        connect(m_confirm, &QPushButton::clicked, this, [this] { confirmResetPassword(); });
        m_confirm->show();
        m_userName->show();
    }
    // Outside the guard, so a later check with another user name shows. The two-argument arg()
    // fills both places in one pass, so a %2 inside the first text is not taken for a marker.
    m_userName->setText(QStringLiteral("%1：%2").arg(GUI::GUI_TS("UserName"), userNameStr));
}

void ForgetPasswordViewController::showPassword() {
    // m_form exists from the second step on; before that there is nothing to toggle.
    if (m_form) m_form->toggleShown();
}

void ForgetPasswordViewController::confirmResetPassword() {
    ProgressHUD& hud = ProgressHUD::instance();
    if (!m_form) return;
    // A null key means the fields passed; otherwise the first problem found stops the request.
    if (const char* problem = m_form->problemKey()) return hud.showError(GUI::GUI_TS(problem), kShortMs);
    const QString pwd = m_form->password();
    hud.showStatus(QString(), ProgressHUD::MaskClear);
    // Sends the code that was confirmed, not what the code field holds now.
    account()->resetPassword(channel(), m_email->text(), pwd, m_verifiedCode, nextSeq());
}

void ForgetPasswordViewController::onCodeSent(SdkResult r) {
    ProgressHUD& hud = ProgressHUD::instance();
    hud.dismiss();
    // The countdown is already running by now: a failure stops it and frees the key at once, a
    // success lets it run on.
    if (!r.ok()) {
        hud.showError(SDKParser::parseError(r.code), kLongMs);
        getCodeBtnResign();
    }
}

void ForgetPasswordViewController::onCodeChecked(SdkResult r, const QString& user) {
    ProgressHUD& hud = ProgressHUD::instance();
    hud.dismiss();
    if (!r.ok()) {
        hud.showError(SDKParser::parseError(r.code), kLongMs);
        // A refused code frees the key too, so a new one can be asked for without waiting out the
        // count.
        getCodeBtnResign();
        return;
    }
    userNameStr = user;
    // Taken over only after a success, so confirmResetPassword cannot send a code that the check
    // refused.
    m_verifiedCode = m_checkingCode;
    gotoNext();
}

void ForgetPasswordViewController::onReset(SdkResult r) {
    ProgressHUD& hud = ProgressHUD::instance();
    if (!r.ok()) {
        hud.showError(SDKParser::parseError(r.code), kLongMs);
        return;
    }
    hud.showSuccess(GUI::GUI_TS("Reset_S"), kShortMs);
    // Told before the dismissal, while the password field can still be read.
    if (updateDelegate) updateDelegate->updateUserName(userNameStr, m_newPwd->text());
    // Copied to a local so that no member is read after dismissViewController.
    auto* later = delegate;
    dismissViewController(false);
    // The dismissal is done at once; then the opener is told.
    if (later) later->dimissCurrenViewController();
}
