#pragma once
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class ProgressHUD;
class QWidget;

// Every error a screen shows while a run checks the application, heard as it is shown: a
// failure in the progress overlay (a toast, an overlay with words), the not-read look of a
// configuration screen (its banner and why), an alert with a warning or critical sign, and a
// play window's lasting words over its picture when they tell of a fault (not the end of a
// recording or a day without one). Each comes out once per screen and words, named with the
// screen that shows it. A run counts them as what the user saw go wrong; the words a step
// provokes on purpose (a device it makes drop its links) are heard as expected.
class ShownErrorWatch : public QObject {
    Q_OBJECT
public:
    explicit ShownErrorWatch(QObject* parent = nullptr);
    ~ShownErrorWatch() override;

    // Words a step provokes on purpose, heard as expected until set again ({}: none).
    void expect(const QStringList& words);
    // While set, everything shown is heard as expected (a step that asks for a refusal).
    void expectAll(bool on) { m_expectAll = on; }
    // Looks at the screen for what it shows now (a banner whose words changed while it stood).
    void look(QWidget* screen);
    // The screen a widget is on, named for a report: its title and its kind, such as
    // "Storage" (StorageSettingViewController).
    static QString screenName(QWidget* w);
    // The screen on top of the application's navigation, or null.
    static QWidget* topScreen();
    // How many were heard that no step expected.
    int faults() const { return m_heard; }

signals:
    void shown(const QString& screen, const QString& words, bool expected);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void hudPresented(int kind, const QString& text);
    void hear(QWidget* screen, const QString& words);
    void watchHud(ProgressHUD* hud);

    QStringList m_expected;
    bool m_expectAll = false;
    QSet<QString> m_said;  // screen and words, each once
    QPointer<QObject> m_hud;
    int m_heard = 0;
};
