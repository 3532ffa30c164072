#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QWidget;
class UserInputCell;

// The password part of the account forms: an optional old password, the new one and its
// confirmation, checked in one order (a field empty, then the two new ones differing, then the
// password rule) with each screen's own words, and one show/hide switch for the new pair (the
// old password always stays hidden). The screens keep their own fields and layout; the form
// works on them.
class PasswordForm : public QObject {
    Q_OBJECT
public:
    // The text keys a screen shows for each problem; a null rule key: no rule is checked.
    struct Words {
        const char* empty = "Password_empty";
        const char* mismatch = "Password_not_same";
        const char* rule = "edit_pwd_error5";
    };
    enum class Problem { None, Empty, Mismatch, Rule };

    // oldPassword may be null. The fields are made password fields.
    PasswordForm(QLineEdit* oldPassword, QLineEdit* password, QLineEdit* confirm, Words words, QObject* parent);

    Problem problem() const;
    // The text key of problem() (null when there is none).
    const char* problemKey() const;
    const char* keyOf(Problem p) const;
    bool matches() const;
    QString password() const;
    QString oldPassword() const;

    // Shows or hides the new pair; painter (when set) draws the switch's state.
    void toggleShown();
    bool shown() const { return m_shown; }
    void setEyePainter(std::function<void(bool shown)> painter) { m_painter = std::move(painter); }
    // A click on button toggles.
    void connectEye(QAbstractButton* button);
    // The round eye button of the single-field forms: its picture and "selected" property;
    // filled: its border and background turn blue while shown.
    static void paintRoundEye(QPushButton* button, bool shown, bool filled);

    // The three-row table of the registration and password-change screens (a white panel with
    // rounded corners, one UserInputCell per row: title, hint, field name); the first row has
    // no eye button. The rows land in cells.
    struct Row {
        const char* title;
        const char* hint;
        const char* name;
    };
    static QWidget* makeCellTable(QWidget* parent, int cornerRadius, const Row (&rows)[3], UserInputCell* (&cells)[3]);
    // A form over such a table: rows 1 and 2 are the new pair, row 0 the old password when
    // firstIsOld (else not the form's); either eye shows the pair, both eyes show the state.
    static PasswordForm* overCells(UserInputCell* const (&cells)[3], bool firstIsOld, Words words, QObject* parent);

private:
    QPointer<QLineEdit> m_old, m_pwd, m_confirm;
    Words m_words;
    bool m_shown = false;
    std::function<void(bool)> m_painter;
};
