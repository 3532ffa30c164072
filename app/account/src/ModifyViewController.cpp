#include "account/ModifyViewController.h"
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QVBoxLayout>
#include "account/AccountCredentials.h"
#include "account/PasswordForm.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/MyNavigationBar.h"
#include "shell/ScreenLayout.h"
#include "shell/SettingsStore.h"

namespace {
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
    // A panel 300 points wide centred under the bar (narrower windows: as wide as they are
    // less a margin): the captions' column (Chinese captions are shorter: 25 points narrower,
    // and never narrower than its widest caption) beside the fields, rows 40 high and 10 apart,
    // then the two keys 20 below and 20 apart.
    const double labelW = kLabelWidth - (LanguageTools::checkSystemCurrentLaguageIsChinese() ? 25 : 0);
    QVBoxLayout* column = ScreenLayout::under(this, navBar(), 100 - 64, 10);
    QVBoxLayout* panel = ScreenLayout::centred(column, kPanelWidth);
    QGridLayout* form = ScreenLayout::form(panel, labelW, kRowHeight, 10);
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new QLabel(GUI::GUI_TS(kLabelKeys[i]), this);
        m_labels[i]->setObjectName(QStringLiteral("label%1").arg(i));
        m_labels[i]->setFont(LabelFont());
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(kFieldNames[i]));
        ScreenLayout::formRow(form, m_labels[i], field);
        // Return resigns the field.
        connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
        if (i == 0) m_user = field;
        else m_pass[i - 1] = field;
    }
    // Sent as typed: no password rule on this form.
    m_form = new PasswordForm(m_pass[0], m_pass[1], m_pass[2],
                              PasswordForm::Words{.mismatch = "Confirm_New_Password_Error", .rule = nullptr}, this);
    m_confirm = makeButton("Confirm", "confirmBtn");
    connect(m_confirm, &QPushButton::clicked, this, [this] { btnModifyClicked(); });
    m_cancel = makeButton("Cancel", "cancelBtn");
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismissViewController(true); });
    panel->addSpacing(Points::pt(10 + 20));
    ScreenLayout::row(panel, {m_confirm, m_cancel}, 20, kRowHeight);
    column->addStretch(1);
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
        // The app shell's code table, as this form's errors are said.
        GUI::ShowNError(r.code);
        return;
    }
    // The stored account follows its new password, so the next automatic login still works.
    if (m_sentUser == SettingsStore::standard().string(QStringLiteral("username")))
        AccountCredentials::setAccountPassword(m_sentUser, m_sentPwd);
    m_sentPwd.fill(QLatin1Char('\0'));
    GUI::ShowInfo(GUI::GUI_TS("Modify_pwd_success"));
    dismissViewController(true);
}
