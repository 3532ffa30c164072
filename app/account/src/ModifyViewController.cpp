#include "account/ModifyViewController.h"
#include <QFont>
#include <QFontDatabase>
#include "account/AccountCredentials.h"
#include "account/PasswordForm.h"
#include "account/SDKParser.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"

namespace {
constexpr int kShortMs = 1000;
constexpr double kPanelWidth = 300, kRowHeight = 40, kLabelWidth = 110;
const char* const kLabelKeys[4] = {"UserName", "Old_Password", "New_Password", "New_Password"};
const char* const kFieldNames[4] = {"txUser", "txPass1", "txPass2", "txPass3"};

QFont LabelFont() {
    // The form's face where the system has it; the application's own otherwise.
    QFont f = QFontDatabase::families().contains(QStringLiteral("Apple SD Gothic Neo"))
                  ? QFont(QStringLiteral("Apple SD Gothic Neo"))
                  : QFont();
    f.setPixelSize(Points::pt(14));
    return f;
}
} // namespace

ModifyViewController::ModifyViewController() {
    setObjectName(QStringLiteral("ModifyViewController"));
    connect(account(), &AccountAdapter::passwordChanged, this, [this](AccountAdapter::PasswordChange kind, SdkResult r) {
        if (kind == AccountAdapter::PasswordChange::Modify) onChanged(r);
    });
}

void ModifyViewController::viewDidLoad() {
    AccountScreen::viewDidLoad();
    setBackgroundColor(Qt::white);
    addNavBar("Modify_pwd", [this] { dismissViewController(true); });
    // Chinese captions are shorter: their column is 25 points narrower.
    const double labelW = kLabelWidth - (LanguageTools::checkSystemCurrentLaguageIsChinese() ? 25 : 0);
    const double x0 = (Points::screenWidth() - kPanelWidth) / 2, y0 = 100;
    for (int i = 0; i < 4; ++i) {
        const double y = y0 + i * (kRowHeight + 10);
        m_labels[i] = new QLabel(GUI::GUI_TS(kLabelKeys[i]), this);
        m_labels[i]->setObjectName(QStringLiteral("label%1").arg(i));
        m_labels[i]->setFont(LabelFont());
        m_labels[i]->setGeometry(Points::rect(x0, y, labelW, kRowHeight));
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(kFieldNames[i]));
        field->setGeometry(Points::rect(x0 + labelW, y, kPanelWidth - labelW, kRowHeight));
        // Return resigns the field.
        connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
        if (i == 0) m_user = field;
        else m_pass[i - 1] = field;
    }
    // Sent as typed: no password rule on this form.
    m_form = new PasswordForm(m_pass[0], m_pass[1], m_pass[2],
                              PasswordForm::Words{.mismatch = "Confirm_New_Password_Error", .rule = nullptr}, this);
    const double by = y0 + 4 * (kRowHeight + 10) + 20, bw = (kPanelWidth - 20) / 2;
    m_confirm = makeButton("Confirm", "confirmBtn");
    m_confirm->setGeometry(Points::rect(x0, by, bw, kRowHeight));
    connect(m_confirm, &QPushButton::clicked, this, [this] { btnModifyClicked(); });
    m_cancel = makeButton("Cancel", "cancelBtn");
    m_cancel->setGeometry(Points::rect(x0 + bw + 20, by, bw, kRowHeight));
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismissViewController(true); });
}

void ModifyViewController::mousePressEvent(QMouseEvent* e) {
    // A tap on the background resigns the user and the first two password fields.
    for (QLineEdit* f : {m_user, m_pass[0], m_pass[1]})
        if (f) f->clearFocus();
    AccountScreen::mousePressEvent(e);
}

void ModifyViewController::btnModifyClicked() {
    const QString user = m_user->text();
    if (user.isEmpty()) return GUI::ShowError(GUI::GUI_TS("UserNameEmpty"));
    if (const char* problem = m_form->problemKey()) return GUI::ShowError(GUI::GUI_TS(problem));
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Password_changing"));
    m_sentUser = user;
    m_sentPwd = m_pass[1]->text();
    account()->modifyPassword(user, m_pass[0]->text(), m_sentPwd);
}

void ModifyViewController::onChanged(SdkResult r) {
    ProgressHUD::instance().dismiss();
    if (!r.ok()) {
        GUI::ShowError(SDKParser::parseError(r.code));
        return;
    }
    // The stored account follows its new password, so the next automatic login still works.
    if (m_sentUser == SettingsStore::standard().string(QStringLiteral("username")))
        AccountCredentials::setAccountPassword(m_sentUser, m_sentPwd);
    m_sentPwd.fill(QLatin1Char('\0'));
    ProgressHUD::instance().showSuccess(GUI::GUI_TS("Modify_pwd_success"), kShortMs);
    dismissViewController(true);
}
