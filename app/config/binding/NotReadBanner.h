#pragma once
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>

class QLabel;
class QPushButton;

// The strip a configuration screen shows under its bar while values it shows were never read
// from the device, with why (the device's refusal, no answer, an answer that could not be
// read or did not carry the values) over "Config_Not_Read", and the key that reads them again
// ("Config_Read_Again"). It stays for as long as that is so: a toast that fades would leave
// defaults looking read.
//
// It also gives the screen the one not-read look every configuration screen shares: it stands
// in the screen's layout under the bar, so the form moves down under it (and back up when it
// goes), the rows go out of reach with their words in the disabled grey, and no value control
// shows a value (form/FormValues.h: a switch left on or off, a slider's place or a field's text
// would read as the device's).
class NotReadBanner : public QFrame {
    Q_OBJECT
public:
    // On `screen`, under `bar` (the screen's title bar, which stays as it is; null: at the top).
    // The screen lays its bar and body out in a column (QVBoxLayout): the banner takes its place
    // under the bar there.
    NotReadBanner(QWidget* screen, QWidget* bar);
    QPushButton* readAgainButton() const { return m_button; }
    // Why the values were not read, each in the user's words; none: only "Config_Not_Read".
    void setWhy(const QStringList& why);
    QString text() const;
    // Shows the banner and puts the screen in the not-read look (again after the screen built
    // new rows); the screen's own widgets `keep` stay as they are.
    void showOn(const QList<QWidget*>& keep = {});
    // Hides the banner and gives the rows back.
    void clear();

signals:
    void readAgainClicked();

private:
    QPointer<QWidget> m_bar;
    QLabel* m_label;
    QPushButton* m_button;
    QStringList m_why;
    // The rows put out of reach, given back when the banner goes.
    QList<QPointer<QWidget>> m_disabled;
};
