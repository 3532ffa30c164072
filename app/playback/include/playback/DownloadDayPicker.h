#pragma once
#include <QCalendarWidget>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The download screen's day picker: a calendar over a dimmed overlay with Cancel and Done,
// in the language the settings choose (English or Chinese). Done emits dayChosen; the
// screen decides what a new day means. Built on any host widget, so it is tested without
// the screen.
class DownloadDayPicker : public QObject {
    Q_OBJECT
public:
    explicit DownloadDayPicker(QWidget* host);

    QWidget* overlay() const { return m_overlay; }
    QCalendarWidget* YMDDatePicker() const { return m_picker; }

    // Shows the picker on selected, with no day after latest.
    void open(const QDate& selected, const QDate& latest);
    void toolBarCanelClick();
    // Done: the chosen day, then the picker goes.
    void toolbarHidenClick();
    // Places the picker at the bottom of the host (after the host's size changed).
    void layout();

signals:
    void dayChosen(const QDate& day);

private:
    QWidget* m_host;
    QPointer<QWidget> m_overlay;
    QPointer<QCalendarWidget> m_picker;
    QPointer<QWidget> m_toolbar;
};
