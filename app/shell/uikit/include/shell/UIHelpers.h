#pragma once
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <functional>

class QLabel;
class QMessageBox;

// One-button alerts. Each opens non-modally and deletes itself when closed.
class UIHelpers {
public:
    static QMessageBox* showAlertWithTitle(const QString& title, const QString& msg, const QString& buttonTitle);
    // The button says the text of "OK" (default "ok").
    static QMessageBox* showAlertWithTitle(const QString& title, const QString& msg);
    static QMessageBox* showAlertWithTitle(const QString& title);
};

// What an alert tells its delegate: the index of the button that closed it.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() {}
    virtual void alertViewClickedButtonAtIndex(class PwdInputAlert* alert, int index) = 0;
};

// The alert that asks for a password again: title "Invalid_Password", the caller's message,
// a password field and the buttons "cancel" (0) and "confirm" (1). Made hidden; the caller
// opens it. It deletes itself when closed.
class PwdInputAlert : public QDialog {
    Q_OBJECT
public:
    PwdInputAlert(const QString& message, AlertViewDelegate* delegate, QWidget* parent = nullptr);
    QLineEdit* textField() const { return m_field; }
    QString message() const;
    QPushButton* buttonAtIndex(int index) const;
    int numberOfButtons() const { return (int)m_buttons.size(); }
    AlertViewDelegate* delegate() const { return m_delegate; }

private:
    void clicked(int index);
    QLabel* m_message;
    QLineEdit* m_field;
    QList<QPushButton*> m_buttons;
    AlertViewDelegate* m_delegate;
};

// A new password alert, not yet shown.
PwdInputAlert* allocPwdInputAlert(const QString& message, AlertViewDelegate* delegate);
