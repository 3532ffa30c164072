/*
 * Checks and shows a group of password fields: an optional old password, the new one and its
 * confirmation. problem() classifies the input, keyOf() turns the result into the caller's text
 * key, and a null key means the form can go ahead. Connected eye buttons end in toggleShown(),
 * which flips the shared m_shown, sets the echo mode and lets the painter redraw the eyes.
 * overCells() builds such a form over three cells like those from makeCellTable().
 */
#include "account/PasswordForm.h"
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "account/AccountRules.h"
#include "account/UserInputCell.h"
#include "shell/GUI.h"
#include "shell/Points.h"
#include "shell/Images.h"

PasswordForm::PasswordForm(QLineEdit* oldPassword, QLineEdit* password, QLineEdit* confirm, Words words, QObject* parent)
    : QObject(parent), m_old(oldPassword), m_pwd(password), m_confirm(confirm), m_words(words) {
    for (QLineEdit* f : {oldPassword, password, confirm})
        if (f) f->setEchoMode(QLineEdit::Password);
}

QString PasswordForm::password() const { return m_pwd ? m_pwd->text() : QString(); }
QString PasswordForm::oldPassword() const { return m_old ? m_old->text() : QString(); }
// Two empty fields match; a caller that needs text has to ask problem().
bool PasswordForm::matches() const { return password() == (m_confirm ? m_confirm->text() : QString()); }

PasswordForm::Problem PasswordForm::problem() const {
    const QString pwd = password(), confirm = m_confirm ? m_confirm->text() : QString();
    // Emptiness comes before the comparison: abc with an empty confirmation is Empty, not
    // Mismatch. Without an old-password field that part of the test is skipped.
    if (pwd.isEmpty() || confirm.isEmpty() || (m_old && m_old->text().isEmpty())) return Problem::Empty;
    if (pwd != confirm) return Problem::Mismatch;
    // The rule holds for the new password only, whatever the old one is.
    if (m_words.rule && !AccountRules::isValidPassword(pwd)) return Problem::Rule;
    return Problem::None;
}

// Null stands for None, but also for a problem whose word is null. Rule cannot come out that way,
// since problem() reports it only when its word is set.
const char* PasswordForm::keyOf(Problem p) const {
    switch (p) {
    case Problem::Empty: return m_words.empty;
    case Problem::Mismatch: return m_words.mismatch;
    case Problem::Rule: return m_words.rule;
    case Problem::None: break;
    }
    return nullptr;
}

const char* PasswordForm::problemKey() const { return keyOf(problem()); }

void PasswordForm::toggleShown() {
    m_shown = !m_shown;
    // The old password is left out and stays masked.
    for (QLineEdit* f : {m_pwd.data(), m_confirm.data()})
        if (f) f->setEchoMode(m_shown ? QLineEdit::Normal : QLineEdit::Password);
    if (m_painter) m_painter(m_shown);
}

void PasswordForm::connectEye(QAbstractButton* button) {
    if (button) connect(button, &QAbstractButton::clicked, this, [this] { toggleShown(); });
}

void PasswordForm::paintRoundEye(QPushButton* button, bool shown, bool filled) {
    if (!button) return;
    Images::setBackground(button, shown ? QStringLiteral("icon_hide_sel.png") : QStringLiteral("icon_hide_nor.png"));
    button->setProperty("selected", shown);
    // With filled false the button keeps the style its owner gave it.
    if (filled)
        button->setStyleSheet(shown ? QStringLiteral("QPushButton{border:2px solid #1e6fd9;border-radius:10px;background:#1e6fd9;}")
                                    : QStringLiteral("QPushButton{border:2px solid #8a8f99;border-radius:10px;background:white;}"));
}

// Fills cells for the caller; the table owns them, so they go when it goes. The array types fix
// the count at three.
QWidget* PasswordForm::makeCellTable(QWidget* parent, int cornerRadius, const Row (&rows)[3], UserInputCell* (&cells)[3]) {
    auto* table = new QWidget(parent);
    table->setObjectName(QStringLiteral("tbSettings"));
    table->setAttribute(Qt::WA_StyledBackground);
    table->setStyleSheet(QStringLiteral("#tbSettings{background:white;border-radius:%1px;}").arg(cornerRadius));
    auto* lay = new QVBoxLayout(table);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    for (int row = 0; row < 3; ++row) {
        auto* c = new UserInputCell(table);
        c->setFixedHeight(Points::pt(UserInputCell::kRowHeight));
        c->customTitle()->setText(GUI::GUI_TS(rows[row].title));
        QLineEdit* f = c->inputTextField();
        f->setObjectName(QLatin1String(rows[row].name));
        f->setPlaceholderText(GUI::GUI_TS(rows[row].hint));
        QFont pf = f->font();
        pf.setPointSize(12);
        f->setFont(pf);
        // The first row gets no eye, in step with overCells, which connects those of the other
        // two.
        if (row == 0) c->toggleBtn()->hide();
        cells[row] = c;
        lay->addWidget(c);
    }
    return table;
}

PasswordForm* PasswordForm::overCells(UserInputCell* const (&cells)[3], bool firstIsOld, Words words, QObject* parent) {
    auto* form = new PasswordForm(firstIsOld ? cells[0]->inputTextField() : nullptr, cells[1]->inputTextField(),
                                  cells[2]->inputTextField(), words, parent);
    // The painter lives as long as the form, which may be longer than the cells, so it holds them
    // by guarded pointers.
    QPointer<UserInputCell> a = cells[1], b = cells[2];
    form->setEyePainter([a, b](bool shown) {
        if (a) a->setToggleSelected(shown);
        if (b) b->setToggleSelected(shown);
    });
    // Either eye toggles both fields, and the painter marks both eyes alike.
    form->connectEye(cells[1]->toggleBtn());
    form->connectEye(cells[2]->toggleBtn());
    return form;
}
