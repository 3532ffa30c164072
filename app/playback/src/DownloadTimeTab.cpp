/*
 * Lets the user choose a time span, checks that the device recorded something in it and then emits
 * spanFound; the download is left to the receiver. The chooser's three labels hold the chosen
 * moments: labelOf writes them and momentOf reads them back, both against the same reference day.
 * A search goes day by day: downloadByTime fills m_spanDays, searchNextDay asks about the first
 * entry, and onSpanMap removes it and either emits the span or asks about the next. create() must
 * run first, as it stores the context that the other methods read.
 */
#include "playback/DownloadTimeTab.h"
#include <QPushButton>
#include <QTimeEdit>
#include <cstring>
#include <algorithm>
#include <cmath>
#include "TeskSDK/TeskSDK.h"
#include "playback/RecordMap.h"
#include "playback/SearchModel.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/RecordingsAdapter.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kOverlayTag = 1024;

QString Hms(const QTime& t) { return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second()); }

// Fields that form no real date or time, such as a month of 0, give an invalid moment, which
// offerLastRecording tests for.
QDateTime MomentOf(const ZQ_SYSTEM_TIME& t) {
    const QDate d(t.year, t.month, t.day);
    const QTime tm(t.hour, t.minute, t.second);
    return d.isValid() && tm.isValid() ? QDateTime(d, tm) : QDateTime();
}

SDVRTime6 SixOf(const QDateTime& t) {
    return SDVRTime6{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

} // namespace

DownloadTimeTab::DownloadTimeTab(QWidget* host) : QObject(host), m_host(host) {}

QDate DownloadTimeTab::day() const { return m_context.day ? m_context.day() : QDate(); }

void DownloadTimeTab::create(QWidget* back, const Context& context) {
    if (m_choise) return;
    // Stored before anything else, because day() and the label methods below read it.
    m_context = context;
    if (m_context.recordings)
        connect(m_context.recordings, &RecordingsAdapter::dayMapFound, this,
                [this](SdkResult r, const RecordDayMap& map, int) { onSpanMap(r, map); });
    m_choise = new ChoiseTimeView(back);
    m_choise->setDelegate(this);
    // The default span: the five minutes centred five minutes before the screen was opened.
    const QDateTime now = m_context.base ? m_context.base() : QDateTime();
    const QDateTime base(day().isValid() ? day() : now.date(), now.time());
    // The date is kept here. With a base of 00:03:00 the centre is 23:58:00 on the day before and
    // is shown with its date, while the second end, 00:00:30, is shown without one.
    m_choise->centerLabel()->setText(labelOf(base.addSecs(-300)));
    m_choise->firstLabel()->setText(labelOf(base.addSecs(-450)));
    m_choise->secondLabel()->setText(labelOf(base.addSecs(-150)));
    m_choise->sizeLabels();
    m_spanLabelsTouched = false;
    // That default rarely holds a recording: the day's last recording, when the file search
    // found one, is offered instead.
    offerLastRecording();
    m_downloadTimeButton = new QPushButton(back);
    m_downloadTimeButton->setObjectName(QStringLiteral("downloadTimeButton"));
    m_downloadTimeButton->setFlat(true);
    m_downloadTimeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
    connect(m_downloadTimeButton, &QPushButton::clicked, this, [this] { downloadByTime(); });
    // Has to wait until the button exists: layout() tests for the chooser alone and then places
    // both.
    layout();
    Images::setBackground(m_downloadTimeButton, QStringLiteral("DownloadImage.png"));
    m_choise->show();
    m_downloadTimeButton->show();
}

void DownloadTimeTab::layout() {
    if (!m_choise) return;
    const double W = Points::fromPx(m_host->width());
    m_choise->setGeometry(Points::rect(0, 0, W - 40, 160));
    m_downloadTimeButton->setGeometry(Points::rect(W - 40 + 5, 80 - 12.5, 25, 25));
}

// The day that a label without a date belongs to: the chosen day, or else the date of the base
// time. Writing and reading labels must agree on it.
QDate DownloadTimeTab::labelDay() const {
    return day().isValid() ? day() : (m_context.base ? m_context.base().date() : QDate());
}

// Gives 8 characters for a moment on the label day and 14, "MM-dd HH:mm:ss", for another day.
// momentOf tells the two apart by that length, so the format cannot change in one place alone. An
// invalid moment gives an empty label, which reads back as invalid.
QString DownloadTimeTab::labelOf(const QDateTime& t) const {
    if (!t.isValid()) return QString();
    if (t.date() == labelDay()) return Hms(t.time());
    return t.toString(QStringLiteral("MM-dd ")) + Hms(t.time());
}

QDateTime DownloadTimeTab::momentOf(const QString& label) const {
    const QDate d = labelDay();
    if (!d.isValid()) return QDateTime();
    const QString text = label.trimmed();
    // The time is the last 8 characters in both forms.
    const QTime t = QTime::fromString(text.right(8), QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) return QDateTime();
    if (text.size() == 8) return QDateTime(d, t);
    // "MM-dd HH:mm:ss": a moment of another day than the chosen one, the nearest with that date.
    const QStringList md = text.left(text.size() - 9).split(QLatin1Char('-'));
    if (text.size() != 14 || md.size() != 2) return QDateTime();
    QDate other(d.year(), md[0].toInt(), md[1].toInt());
    if (!other.isValid()) return QDateTime();
    // The label has no year, so the reference day's year is tried and moved by one if that lands
    // over half a year away. With 31 December as reference, "01-01" is first 364 days or more back
    // and becomes the next year's; with 1 January, "12-31" becomes the previous year's.
    if (other.daysTo(d) > 183) other = other.addYears(1);
    else if (d.daysTo(other) > 183) other = other.addYears(-1);
    return QDateTime(other, t);
}

// Goes back s seconds from the centre and keeps the date: a centre of 00:01:00 with 150 gives
// 23:58:30 on the day before, with that day's date in front.
QString DownloadTimeTab::timeLabelText(int s) const {
    QDateTime centre = momentOf(m_choise ? m_choise->centerLabel()->text() : QString());
    if (!centre.isValid()) centre = QDateTime(labelDay(), QTime(0, 0));
    return labelOf(centre.addSecs(-s));
}

// The span the device listed for the day's last recording, whole: its two ends as the device
// gave them (an end after midnight on the next day), the centre between them.
void DownloadTimeTab::offerLastRecording() {
    const QList<RecordInfo> files = m_context.files ? m_context.files() : QList<RecordInfo>();
    // The user's own choice is not replaced, and without files the default span stays.
    if (!m_choise || m_spanLabelsTouched || files.isEmpty()) return;
    const RecordInfo& last = files.last();
    const QDateTime a = MomentOf(last.timeBegin);
    QDateTime b = MomentOf(last.timeEnd);
    if (!a.isValid()) return;
    // An end that is missing or not later than the start becomes one second after it, since
    // downloadByTime refuses an empty span.
    if (!b.isValid() || b <= a) b = a.addSecs(1);
    // Half the length after the start: 23:50:00 to 00:10:00 on the next day is 1200 seconds, so
    // the centre is midnight. The ends are not cut to the bar's length.
    m_choise->centerLabel()->setText(labelOf(a.addSecs(a.secsTo(b) / 2)));
    m_choise->firstLabel()->setText(labelOf(a));
    m_choise->secondLabel()->setText(labelOf(b));
    m_choise->sizeLabels();
}

void DownloadTimeTab::moveLeftScrollView(double x) {
    m_spanLabelsTouched = true;
    // The share of the bar becomes seconds before the centre label; a negative share falls after
    // it. The other end keeps its text.
    m_choise->firstLabel()->setText(timeLabelText((int)std::trunc(x * kSpanSeconds)));
    m_choise->sizeLabels();
}

void DownloadTimeTab::moveRightScrollView(double x) {
    m_spanLabelsTouched = true;
    m_choise->secondLabel()->setText(timeLabelText((int)std::trunc(x * kSpanSeconds)));
    m_choise->sizeLabels();
}

// After a new centre both ends are measured again from the handles, so ends taken from a longer
// recording give way to the bar's own scale.
void DownloadTimeTab::centerTimeChanged() {
    m_spanLabelsTouched = true;
    const double cx = m_choise->trackCenterX(), w = m_choise->trackWidth();
    const double right = std::fabs(std::trunc(cx - m_choise->rightCenterX()));
    m_choise->firstLabel()->setText(timeLabelText((int)std::trunc(right / w * kSpanSeconds)));
    // Not made positive like the distance above: a handle left of the centre gives a negative
    // offset and so a moment after the centre.
    m_choise->secondLabel()->setText(timeLabelText((int)std::trunc((m_choise->leftCenterX() - cx) / w * kSpanSeconds)));
    m_choise->sizeLabels();
}

void DownloadTimeTab::showDataPickerView() {
    if (!m_timeOverlay) {
        m_timeOverlay = new QWidget(m_host);
        m_timeOverlay->setObjectName(QStringLiteral("timeOverlay"));
        m_timeOverlay->setProperty("tag", kOverlayTag);
        m_timeOverlay->setAttribute(Qt::WA_StyledBackground, true);
        m_timeOverlay->setStyleSheet(QStringLiteral("#timeOverlay { background: rgba(0, 0, 0, 204); }"));
        m_timeEdit = new QTimeEdit(m_timeOverlay);
        m_timeEdit->setObjectName(QStringLiteral("timePicker"));
        m_timeEdit->setProperty("tag", 64);
        m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
        m_timeEdit->setLocale(QLocale(QStringLiteral("en_GB")));
        // Drops a leading date, as the picker shows just a time.
        m_timeEdit->setTime(QTime::fromString(m_choise->centerLabel()->text().right(8), QStringLiteral("HH:mm:ss")));
        auto* bar = new QWidget(m_timeOverlay);
        bar->setObjectName(QStringLiteral("timeToolbar"));
        bar->setStyleSheet(QStringLiteral("#timeToolbar { background: rgba(128, 128, 128, 128); }"));
        bar->setAttribute(Qt::WA_StyledBackground, true);
        auto* cancel = new QPushButton(GUI::GUI_TS("Cancel"), bar);
        cancel->setObjectName(QStringLiteral("timeCancel"));
        auto* done = new QPushButton(GUI::GUI_TS("Done"), bar);
        done->setObjectName(QStringLiteral("timeDone"));
        connect(cancel, &QPushButton::clicked, this, [this] { toolBarTimeCancelClick(); });
        connect(done, &QPushButton::clicked, this, [this] { toolBarTimeDoneClick(); });
        const double W = Points::fromPx(m_host->width()), H = Points::fromPx(m_host->height());
        m_timeOverlay->setGeometry(m_host->rect());
        m_timeEdit->setGeometry(Points::rect(0, H - 160, W, 160));
        bar->setGeometry(Points::rect(0, H - 204, W, 44));
        cancel->setGeometry(Points::rect(10, 7, 80, 30));
        done->setGeometry(Points::rect(W - 90, 7, 80, 30));
    }
    m_timeOverlay->show();
    m_timeOverlay->raise();
}

void DownloadTimeTab::toolBarTimeCancelClick() {
    if (m_timeOverlay) m_timeOverlay->hide();
}

void DownloadTimeTab::toolBarTimeDoneClick() {
    if (m_timeEdit) {
        const QTime t = m_timeEdit->time();
        const int second = m_context.base ? m_context.base().time().second() : 0;
        // Written without a date, so the centre moves to the label day even if it was on another
        // day before.
        m_choise->centerLabel()->setText(Hms(QTime(t.hour(), t.minute(), second)));
        centerTimeChanged();
    }
    toolBarTimeCancelClick();
}

// Takes seconds of one day, where end may be 86400 for a span that runs to midnight. Blocks of
// type 0 are passed over.
bool DownloadTimeTab::VideoBeginTimeEndTime(const QList<VIDEO_CONTENT>& minutes, int start, int end) {
    if (start < 0 || end < 0 || start >= end) return false;
    for (const VIDEO_CONTENT& m : minutes)
        if (m.type != 0 && m.start < end && m.end > start) return true;
    return false;
}

void DownloadTimeTab::downloadByTime() {
    if (!m_choise) return;
    const QDateTime a = momentOf(m_choise->firstLabel()->text()), b = momentOf(m_choise->secondLabel()->text());
    // Compared as full moments, so 23:58:00 to 00:02:00 on the next day is a valid span.
    if (!a.isValid() || !b.isValid() || b <= a) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    std::memset(&m_spanInfo, 0, sizeof m_spanInfo);
    m_spanInfo.nChannelN0 = m_context.channel;
    m_spanInfo.startTime = SixOf(a);
    m_spanInfo.endTime = SixOf(b);
    // The span's part of each day it covers, searched one day after the other until one holds a
    // recorded minute (a span across midnight covers two).
    m_spanDays.clear();
    // 23:58:00 to 00:02:00 on the next day gives two entries, 86280 to 86400 and 0 to 120.
    for (QDate d = a.date(); d <= b.date(); d = d.addDays(1)) {
        const int from = d == a.date() ? a.time().msecsSinceStartOfDay() / 1000 : 0;
        const int to = d == b.date() ? b.time().msecsSinceStartOfDay() / 1000 : 86400;
        // Leaves out a last day of no length, when the span ends exactly at midnight.
        if (from < to) m_spanDays.append({d, from, to});
    }
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"));
    searchNextDay();
}

void DownloadTimeTab::searchNextDay() {
    if (m_spanDays.isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    const SpanDay& s = m_spanDays.first();
    const QDate& day = s.day;
    // 86400 has no clock time within the day, so the query ends at 23:59:59, while m_spanEnd keeps
    // the full value for the comparison.
    const int a = s.from, b = std::min(s.to, 86399);
    // Copied out because onSpanMap removes the entry before it compares the map with these bounds.
    m_spanStart = s.from;
    m_spanEnd = s.to;
    RECORD_MAP_QUERY q;
    std::memset(&q, 0, sizeof q);
    RecordMap::SetChannel(&q, m_context.channel);
    q.startTime = SDK_SYSTEM_TIME{day.year(), day.month(), day.day(), 0, a / 3600, a / 60 % 60, a % 60, 0};
    q.endTime = SDK_SYSTEM_TIME{day.year(), day.month(), day.day(), 0, b / 3600, b / 60 % 60, b % 60, 0};
    if (m_context.recordings) m_context.recordings->findDayMap(m_context.deviceMac, &q, kSearchTimeoutMs, 0);
}

void DownloadTimeTab::onSpanMap(SdkResult result, const RecordDayMap& map) {
    ProgressHUD::instance().dismiss();
    if (!result.ok()) {
        // A search that failed says why; only a span with nothing recorded is "not found".
        m_spanDays.clear();
        ProgressHUD::instance().showError(ResultWords::searchOutcome(result.code, "Not_Found"));
        return;
    }
    // Every channel's map is read from the answer's first block, as the day search does.
    m_arrayVideo = SearchModel::minutesOf(map);
    // The answer belongs to the first entry; removing it makes the next day the first for
    // searchNextDay.
    if (!m_spanDays.isEmpty()) m_spanDays.removeFirst();
    if (!VideoBeginTimeEndTime(m_arrayVideo, m_spanStart, m_spanEnd)) {
        if (!m_spanDays.isEmpty()) {
            // The status was taken down on entry and is shown again while the next day is
            // searched.
            ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"));
            searchNextDay();
            return;
        }
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    // One day with a recording is enough, so the later days are not searched.
    m_spanDays.clear();
    // The span goes whole, as one download and one file: the device sends it across its
    // recordings up to the span's end. (The screen's file list is no guide to what is recorded:
    // it leaves out recordings already downloaded.)
    emit spanFound(m_spanInfo);
}

