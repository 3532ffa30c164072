#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include "TeskSDK/TeskRecords.h"
#include "playback/ChoiseTimeView.h"
#include "playback/RecordInfo.h"
#include "playback/VideoContent.h"

#include <QPushButton>
#include <QTimeEdit>
class QWidget;
class RecordingsAdapter;
struct RecordDayMap;
struct SdkResult;

// The download screen's time-span tab: the chooser (a track standing for ten minutes around a
// centre time), the centre time picker and the span search against the day's minute map.
// A span with recordings in it comes out whole, to be downloaded as one file. What it needs of
// its screen comes in a Context, so it is built and tested without the screen.
class DownloadTimeTab : public QObject, public ChoiseTimeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kSpanSeconds = 600;
    static constexpr int kSearchTimeoutMs = 2000;

    struct Context {
        std::function<QDate()> day;                 // the chosen day
        std::function<QDateTime()> base;            // the screen's base time
        std::function<QList<RecordInfo>()> files;   // the day's record files
        QString deviceMac;
        int channel = 0;
        RecordingsAdapter* recordings = nullptr;    // the span search goes through it
    };

    // host: the widget the time picker's overlay covers.
    explicit DownloadTimeTab(QWidget* host);

    // Builds the chooser and its download button on back (once).
    void create(QWidget* back, const Context& context);
    // The span chooser and its download key placed for the screen's width (at creation and
    // at every resize).
    void layout();
    ChoiseTimeView* choiseTimeView() const { return m_choise; }
    QPushButton* downloadTimeButton() const { return m_downloadTimeButton; }
    QWidget* timePickerOverlay() const { return m_timeOverlay; }
    QTimeEdit* timePicker() const { return m_timeEdit; }
    // The minutes of the last span search.
    const QList<VIDEO_CONTENT>& array_Video() const { return m_arrayVideo; }

    void moveLeftScrollView(double fraction) override;
    void moveRightScrollView(double fraction) override;
    void showDataPickerView() override;
    void toolBarTimeDoneClick();
    void toolBarTimeCancelClick();
    // The centre label changed: both ends follow at the handles' distances.
    void centerTimeChanged();
    // The centre moment minus s seconds: "HH:mm:ss" on the chosen day, "MM-dd HH:mm:ss" on
    // another (the end of a span across midnight).
    QString timeLabelText(int s) const;
    // A label's moment, and the label of a moment, as above; invalid for any other text.
    QDateTime momentOf(const QString& label) const;
    QString labelOf(const QDateTime& moment) const;
    // Searches the span between the chooser's ends; spanFound follows when it has recordings.
    void downloadByTime();
    // Sets the span to the day's last recording, as the device listed it, unless the user has
    // set one.
    void offerLastRecording();
    // Whether any recorded minute overlaps [startSecond, endSecond) of the day.
    static bool VideoBeginTimeEndTime(const QList<VIDEO_CONTENT>& minutes, int startSecond, int endSecond);

signals:
    void spanFound(const H264_DVR_FINDINFO& span);

private:
    void onSpanMap(SdkResult result, const RecordDayMap& map);
    void searchNextDay();
    QDate day() const;
    QDate labelDay() const;

    QWidget* m_host;
    Context m_context;
    QPointer<ChoiseTimeView> m_choise;
    bool m_spanLabelsTouched = false;
    QPointer<QPushButton> m_downloadTimeButton;
    QPointer<QWidget> m_timeOverlay;
    QPointer<QTimeEdit> m_timeEdit;
    QList<VIDEO_CONTENT> m_arrayVideo;
    int m_spanStart = 0, m_spanEnd = 0;
    // The days of the span still to search: the day and its seconds [from, to).
    struct SpanDay {
        QDate day;
        int from = 0, to = 0;
    };
    QList<SpanDay> m_spanDays;
    H264_DVR_FINDINFO m_spanInfo{};
};
