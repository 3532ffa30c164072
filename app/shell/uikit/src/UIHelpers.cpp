/*
 * Opens message boxes with one button and a password dialog with two. The shorter
 * showAlertWithTitle() overloads fill in the button text or an empty message and end in the
 * longest one. Neither kind blocks the caller, and both delete themselves on closing, so a
 * returned pointer is good only until then.
 */
#include "shell/UIHelpers.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include "shell/GUI.h"
#include "shell/HudView.h"
#include "shell/Points.h"

QMessageBox* UIHelpers::showAlertWithTitle(const QString& title, const QString& msg, const QString& buttonTitle) {
    auto* box = new QMessageBox(HudView::keyWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("UIHelpersAlert"));
    box->setWindowTitle(title);
    // The title is the alert's headline; the message (if any) goes below it.
    box->setText(title);
    if (!msg.isEmpty()) box->setInformativeText(msg);
    box->addButton(buttonTitle, QMessageBox::RejectRole);
    // open() returns at once, so the caller can still connect to the box before the user answers.
    box->open();
    return box;
}

QMessageBox* UIHelpers::showAlertWithTitle(const QString& title, const QString& msg) {
    return showAlertWithTitle(title, msg, GUI::GUI_TS2("OK", "ok"));
}

QMessageBox* UIHelpers::showAlertWithTitle(const QString& title) { return showAlertWithTitle(title, QString()); }

PwdInputAlert::PwdInputAlert(const QString& message, AlertViewDelegate* delegate, QWidget* parent)
    : QDialog(parent), m_delegate(delegate) {
    setObjectName(QStringLiteral("PwdInputAlert"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(GUI::GUI_TS("Invalid_Password"));
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    lay->addWidget(m_message);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("textField"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(GUI::GUI_TS("enter_pass_again"));
    // 200 points wide; the field keeps the height its font needs (10 points would cut the text).
    m_field->setFixedWidth(Points::pt(200));
    m_field->setProperty("frameHeight", 10);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(36,183,177); border-radius: 5px; }"));
    lay->addWidget(m_field, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    // The order fixes the indexes the delegate gets: 0 for cancel, 1 for confirm.
    const char* keys[] = {"cancel", "confirm"};
    for (int i = 0; i < 2; i++) {
        auto* b = new QPushButton(GUI::GUI_TS(keys[i]), this);
        b->setObjectName(QStringLiteral("button%1").arg(i));
        // Push buttons in a dialog are auto-default, so Enter in the password field would
        // otherwise press one of them, with cancel first in line.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { clicked(i); });
        m_buttons.append(b);
        row->addWidget(b);
    }
    lay->addLayout(row);
}

QString PwdInputAlert::message() const { return m_message->text(); }

// Null for an index outside the row of buttons.
QPushButton* PwdInputAlert::buttonAtIndex(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

// The delegate is told before close(), while the dialog and the text typed into it are still there
// to be read.
void PwdInputAlert::clicked(int index) {
    if (m_delegate) m_delegate->alertViewClickedButtonAtIndex(this, index);
    close();
}

// Only builds the dialog over the key window; showing it is left to the caller.
PwdInputAlert* allocPwdInputAlert(const QString& message, AlertViewDelegate* delegate) {
    return new PwdInputAlert(message, delegate, HudView::keyWindow());
}
