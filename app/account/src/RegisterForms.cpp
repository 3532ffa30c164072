/*
 * Holds two registration forms. NewRegisterViewController works through a chain of requests:
 * getCode validates and asks about the user name, the answer leads to getEmailCode, and the answer
 * to that starts the countdown; registeNewUser then sends the whole form with the code typed in.
 * RegisterViewController sends a single request without a code and speaks through message boxes.
 * Both hear the adapter's registered signal and pick out their own kind, and both leave the
 * password checks to a PasswordForm.
 */
#include "account/RegisterForms.h"
#include <QFontMetrics>
#include <algorithm>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include "account/AccountRules.h"
#include "account/PasswordForm.h"
#include "account/SDKParser.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenLayout.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kLongMs = 3000;

// The error text of a code, looked up once more as a text key (a text that is no key stays).
QString ErrorAsKey(int code) {
    const QString t = SDKParser::parseError(code);
    // The temporary byte array lives to the end of this statement, so the pointer holds for the
    // call.
    return GUI::GUI_TS(t.toUtf8().constData());
}

} // namespace

// ---- new form ----

NewRegisterViewController::NewRegisterViewController() {
    setObjectName(QStringLiteral("NewRegisterViewController"));
    ProgressHUD* hud = &ProgressHUD::instance();
    // An accepted name goes straight on to the code request, so one press of the key makes two
    // requests; a failure ends the chain here.
    connect(account(), &AccountAdapter::userNameChecked, this, [this, hud](SdkResult r) {
        hud->dismiss();
        if (!r.ok()) hud->showError(ErrorAsKey(r.code), kLongMs);
        else getEmailCode();
    });
    connect(account(), &AccountAdapter::codeSent, this, [this, hud](AccountAdapter::CodeKind kind, SdkResult r) {
        // Reset codes arrive on the same signal and are none of this form's business.
        if (kind != AccountAdapter::CodeKind::RegisterEmail) return;
        hud->dismiss();
        if (!r.ok()) {
            hud->showError(SDKParser::parseError(r.code), kLongMs);
            getCodeBtnResign();
            return;
        }
        // Here the countdown starts with the answer, unlike on the reset screen, so a failed
        // request starts none.
        myTimer = std::make_unique<UiTimer>(1000, true, [this] { myTimeCount(); });
        continueTime = 120;
        recivingCode = true;
    });
    connect(account(), &AccountAdapter::registered, this, [this](AccountAdapter::RegisterWay way, SdkResult r) {
        if (way == AccountAdapter::RegisterWay::Email) onRegistered(r);
    });
}
NewRegisterViewController::~NewRegisterViewController() = default;

// Counts UTF-8 bytes, not characters: two characters of three bytes each count as 6 and pass the
// minimum of 4, while abc, at 3, fails it. The cap at 31 changes no verdict, as the callers' upper
// limit is 15.
int NewRegisterViewController::userNameBytes(const QString& name) {
    const QByteArray b = name.toUtf8();
    return (int)std::min<qsizetype>(b.size(), 31);
}

void NewRegisterViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(Qt::white);
    // The bar comes first because its lower edge sets the gap above the fields: at scale 1, a bar
    // whose last pixel row is 63 leaves 80 - 64 = 16 points.
    auto* bar = MyNavigationBar::makeCompactBar(this, "Register_User", 200, 25, [this] { dismissViewController(true); });
    bar->setObjectName(QStringLiteral("navBar"));
    // The fields 40 points in from either edge, 40 high and 10 apart from 80 points down, the
    // code's field with its key beside it, the register key 20 below.
    QVBoxLayout* outer = ScreenLayout::under(this, bar, 80 - (bar->geometry().bottom() + 1) / Points::scale(), 40);
    // As wide as a form gets at the most, centred (a desktop's window does not stretch a field
    // across it).
    QVBoxLayout* column = ScreenLayout::centred(outer, kFormWidth);
    outer->addStretch(1);
    column->setSpacing(Points::pt(10));
    // Both arrays run in step, and the places matter below: 1 and 2 are the password pair given to
    // m_form, 4 is the code, which shares its row with the key.
    static const char* const holders[5] = {"UserName", "Password", "Confirm_Password", "Email", "code"};
    static const char* const names[5] = {"userNameTF", "passwordTF", "confirmPasswordTF", "emailTF", "codeTF"};
    for (int i = 0; i < 5; ++i) {
        QLineEdit* f = makeField(holders[i], names[i]);
        // The tag is the field's place counted from kUserTag; checkEmailForrmat tells the fields
        // apart by it.
        f->setProperty("tag", kUserTag + i);
        f->setFixedHeight(Points::pt(40));
        if (i < 4) column->addWidget(f);
        // editingFinished comes on Return and on loss of focus, so the user hears of a mistake on
        // leaving the field.
        connect(f, &QLineEdit::editingFinished, this, [this, f] { checkEmailForrmat(f); });
        m_fields[i] = f;
    }
    // The word for an empty password is the key that registeNewUser shows for any other gap.
    m_form = new PasswordForm(nullptr, m_fields[1], m_fields[2], PasswordForm::Words{.empty = "fill_Info"}, this);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("pwdToggleBtn"));
    // Taking focus would end editing in the field being typed in, and from the confirmation field
    // that would set off the mismatch check.
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->resize(Points::pt(20), Points::pt(20));
    Images::setBackground(m_toggle, QStringLiteral("icon_hide_nor.png"));
    m_toggle->setStyleSheet(QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
    // The false keeps the style set above; a toggle changes the picture and the selected property.
    m_form->setEyePainter([this](bool shown) { PasswordForm::paintRoundEye(m_toggle, shown, false); });
    m_form->connectEye(m_toggle);
    // The eye at the password field's right end, inside it.
    ScreenLayout::keyInField(m_fields[1], m_toggle, 10);
    m_getCode = makeButton("get_captcha", "getCodeBtn");
    m_getCode->setFixedSize(Points::pt(100), Points::pt(40));
    connect(m_getCode, &QPushButton::clicked, this, [this] { getCode(); });
    auto* codeRow = new QHBoxLayout();
    codeRow->setSpacing(Points::pt(10));
    // The field gets the width that the 100-point key and the gap of 10 leave over.
    codeRow->addWidget(m_fields[4], 1);
    codeRow->addWidget(m_getCode);
    column->addLayout(codeRow);
    column->addSpacing(Points::pt(10));
    m_register = makeButton("Register_User", "confirmRegisteBtn");
    m_register->setFixedHeight(Points::pt(40));
    connect(m_register, &QPushButton::clicked, this, [this] { registeNewUser(); });
    column->addWidget(m_register);
    column->addStretch(1);
}

void NewRegisterViewController::mousePressEvent(QMouseEvent* e) {
    // Clearing the focus ends editing, so a press on the background can itself bring up a message
    // from checkEmailForrmat.
    if (QWidget* f = focusWidget()) f->clearFocus();
    AccountScreen::mousePressEvent(e);
}

// Advises while the form is being filled in and blocks nothing; getCode and registeNewUser run
// their own checks. Fields other than the user name and the confirmation pass without a word.
void NewRegisterViewController::checkEmailForrmat(QLineEdit* field) {
    if (!field) return;
    ProgressHUD& hud = ProgressHUD::instance();
    const int tag = field->property("tag").toInt();
    if (tag == kUserTag) {
        const QString name = field->text();
        const int n = userNameBytes(name);
        // An empty name counts 0 bytes and is reported like one that is too short; 15 bytes still
        // pass the length test, 16 do not.
        if (n < 4 || n > 15 || !AccountRules::isValidUserName(name)) hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    } else if (tag == kConfirmTag) {
        if (!m_form->matches()) hud.showError(GUI::GUI_TS("Password_not_same"), kLongMs);
    }
}

// Stops at the first test that fails, before any request. recivingCode is set only while a
// countdown runs, which keeps a second code from being asked for meanwhile.
void NewRegisterViewController::getCode() {
    if (recivingCode) return;
    ProgressHUD& hud = ProgressHUD::instance();
    const QString user = userNameTF()->text(), mail = emailTF()->text();
    if (user.isEmpty() || mail.isEmpty()) return hud.showError(GUI::GUI_TS("Info_Error1"), kLongMs);
    const int n = userNameBytes(user);
    if (n < 4 || n > 15) return hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    // Two empty passwords pass here; registeNewUser is where they are refused.
    if (!m_form->matches()) return hud.showError(GUI::GUI_TS("Password_not_same"), kLongMs);
    if (!AccountRules::isValidEmail(mail)) return hud.showError(GUI::GUI_TS("Invalid_Email"), kLongMs);
    // The address is not sent yet: getEmailCode reads it from the field once the name is accepted.
    account()->checkUserName(user, reqSeqNum++);
}

// Runs from the answer to the name check. The status put up here is taken down in the codeSent
// handler.
void NewRegisterViewController::getEmailCode() {
    ProgressHUD::instance().showStatus(QString(), ProgressHUD::MaskClear);
    account()->sendRegisterCode(AccountAdapter::Channel::Email, emailTF()->text(), reqSeqNum++);
}

// Driven by myTimer. getCodeBtnResign has to stay the last step, since it destroys the timer this
// call comes from.
void NewRegisterViewController::myTimeCount() {
    m_getCode->setText(QString::number(continueTime) + QStringLiteral("s"));
    --continueTime;
    if (continueTime < 1) getCodeBtnResign();
}

// Serves both the end of the count and a failed send.
void NewRegisterViewController::getCodeBtnResign() {
    myTimer.reset();  // safe inside its own tick
    m_getCode->setText(GUI::GUI_TS("get_captcha"));
    recivingCode = false;
}

void NewRegisterViewController::registeNewUser() {
    ProgressHUD& hud = ProgressHUD::instance();
    const QString user = userNameTF()->text(), pwd = m_form->password();
    const QString mail = emailTF()->text(), code = codeTF()->text();
    // Problem::Empty covers both password fields, so a gap anywhere on the form gives the same
    // message.
    if (user.isEmpty() || m_form->problem() == PasswordForm::Problem::Empty || mail.isEmpty() || code.isEmpty())
        return hud.showError(GUI::GUI_TS("fill_Info"), kLongMs);
    if (!AccountRules::isValidUserName(user)) return hud.showError(GUI::GUI_TS("illegal_username"), kLongMs);
    // Empty is ruled out by now, so what can still come back is a mismatch or a broken password
    // rule.
    if (const char* problem = m_form->problemKey()) return hud.showError(GUI::GUI_TS(problem), kLongMs);
    hud.showStatus(QString(), ProgressHUD::MaskClear);
    account()->registerByEmail(user, pwd, mail, code, reqSeqNum++);
}

void NewRegisterViewController::onRegistered(SdkResult r) {
    ProgressHUD& hud = ProgressHUD::instance();
    hud.dismiss();
    if (!r.ok()) {
        hud.showError(ErrorAsKey(r.code), kLongMs);
        return;
    }
    hud.showSuccess(GUI::GUI_TS("Register_Success"));
    if (updateDelegate) updateDelegate->updateUserName(userNameTF()->text(), passwordTF()->text());
    // Name and password are handed over while the fields can be read, and the opener's pointer is
    // copied, so no member is needed once the form is dismissed.
    auto* later = delegate;
    dismissViewController(false);
    if (later) later->dimissCurrenViewController();
}

// ---- older form ----

RegisterViewController::RegisterViewController() {
    setObjectName(QStringLiteral("RegisterViewController"));
    connect(account(), &AccountAdapter::registered, this, [this](AccountAdapter::RegisterWay way, SdkResult r) {
        if (way == AccountAdapter::RegisterWay::Plain) onRegistered(r);
    });
}

void RegisterViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(Qt::white);
    auto* bar = MyNavigationBar::makeCompactBar(this, "Register_User", 200, 25, [this] { dismissViewController(true); });
    bar->setObjectName(QStringLiteral("navBar"));
    // A panel 320 points wide in the middle of the screen (narrower windows: as wide as they
    // are): the captions right-aligned in a column as wide as the widest of them (75 points at
    // least in Chinese, 100 otherwise, 150 at most), the fields 10 beside them, rows 30 high and
    // 10 apart from 20 down; the two keys under them.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMaximumWidth(Points::pt(320));
    auto* middle = new QGridLayout(this);
    // The top margin reaches to the bar's lower edge, so the panel is centred in the room under
    // the bar and not in the whole screen. QRect::bottom() is the last row inside, hence the + 1.
    middle->setContentsMargins(0, bar->geometry().bottom() + 1, 0, 0);
    middle->addWidget(panel, 0, 0, Qt::AlignCenter);
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(0, Points::pt(20), Points::pt(10), Points::pt(14));
    inside->setSpacing(0);
    static const char* const labels[4] = {"UserName", "Password", "Confirm_Password", "Email"};
    QFont labelFont = font();
    labelFont.setPointSize(11);
    double labelW = LanguageTools::checkSystemCurrentLaguageIsChinese() ? 75 : 100;
    // Widens the column to the longest caption plus 4 points: from 100, a caption of 117 points
    // gives 121. One of 170 gives 174, which the limit after the loop cuts to 150.
    for (const char* key : labels)
        labelW = std::max(labelW, Points::fromPx(QFontMetrics(labelFont).horizontalAdvance(GUI::GUI_TS(key))) + 4);
    labelW = std::min(labelW, 150.0);
    QGridLayout* form = ScreenLayout::form(inside, labelW, 30, 10, 10);
    static const char* const names[4] = {"txUser", "txPass1", "txPass2", "txEmail"};
    QLineEdit* fields[4];
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(GUI::GUI_TS(labels[i]), panel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFont(labelFont);
        // The caption is held to the same 150 points as its column.
        l->setMaximumWidth(Points::pt(150));
        auto* e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(names[i]));
        e->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid rgb(100,164,230);background:white;color:black;}"));
        ScreenLayout::formRow(form, l, e);
        connect(e, &QLineEdit::returnPressed, e, [e] { e->clearFocus(); });
        fields[i] = e;
    }
    _txUser = fields[0];
    _txPass1 = fields[1];
    _txPass2 = fields[2];
    _txEmail = fields[3];
    // No password rule on this form.
    m_form = new PasswordForm(nullptr, _txPass1, _txPass2, PasswordForm::Words{.rule = nullptr}, this);
    m_confirm = makeButton("Register_User", "confirmBtn");
    m_confirm->setParent(panel);
    m_confirm->setFixedWidth(Points::pt(110));
    connect(m_confirm, &QPushButton::clicked, this, [this] { btnConfirmClicked(); });
    m_cancel = makeButton("Cancel", "cancelBtn");
    m_cancel->setParent(panel);
    m_cancel->setFixedWidth(Points::pt(110));
    connect(m_cancel, &QPushButton::clicked, this, [this] { btnCancelClicked(); });
    inside->addSpacing(Points::pt(20));
    auto* keys = new QHBoxLayout();
    keys->setSpacing(Points::pt(20));
    // Equal stretches at both ends centre the keys, which take 110 + 20 + 110 = 240 points.
    keys->addStretch(1);
    for (QPushButton* b : {m_confirm, m_cancel}) {
        b->setFixedHeight(Points::pt(36));
        keys->addWidget(b);
    }
    keys->addStretch(1);
    inside->addLayout(keys);
}

void RegisterViewController::mousePressEvent(QMouseEvent* e) {
    // The fields are used without a null test, so viewDidLoad must have run.
    for (QLineEdit* f : {_txUser, _txPass1, _txPass2, _txEmail}) f->clearFocus();
    AccountScreen::mousePressEvent(e);
}

// titleKey may be null, which gives a box with an empty title; msgKey has to be a real key.
void RegisterViewController::alert(const char* msgKey, const char* titleKey) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, titleKey ? GUI::GUI_TS(titleKey) : QString(), GUI::GUI_TS(msgKey),
                                QMessageBox::NoButton, window());  // outlives the form's closing
    box->setObjectName(QStringLiteral("registerAlert"));
    // Keeps the untranslated key on the box, so the message can be told apart in any language.
    box->setProperty("messageKey", QLatin1String(msgKey));
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the caller goes on while the box is up; closing the box deletes
    // it.
    box->open();
    m_alert = box;
}

// The first test that fails raises its box and ends the attempt; the request goes out only when
// all have passed.
void RegisterViewController::btnConfirmClicked() {
    const QString user = _txUser->text(), mail = _txEmail->text();
    if (user.isEmpty() || mail.isEmpty()) return alert("Info_Error1", "Error_Warning");
    // A space at either end is refused like one in the middle, since the text is not trimmed.
    if (user.contains(QLatin1Char(' '))) return alert("Info_Error2", "Error_Warning");
    if (!AccountRules::isValidEmailOldForm(mail)) return alert("Invalid_Email", nullptr);
    // An account without a password cannot log in.
    if (const char* problem = m_form->problemKey()) return alert(problem, nullptr);
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Register_user"));
    account()->registerPlain(user, _txPass1->text(), mail);
}

void RegisterViewController::btnCancelClicked() { dismissViewController(true); }

void RegisterViewController::onRegistered(SdkResult r) {
    ProgressHUD::instance().dismiss();
    // This one code gets a message of its own; other failures share the general one below.
    if (r.code == -214206) return alert("User_Exsit", "Register_Failed");
    if (!r.ok()) return alert("Register_failed_check", "Register_Failed");
    // The box comes before the dismissal: it takes window() as its parent while the form is still
    // in place, and stays up when the form has gone.
    alert("Register_Success", nullptr);
    dismissViewController(true);
}
