// The download screen's time-span tab: the chooser, the centre time picker, the span search
// against the day's minute map and the queued spans' rows.
#include <QTimeEdit>
#include <algorithm>
#include <cmath>
#include "TeskSDK/TeskSDK.h"
#include "playback/DownLoadViewController.h"
#include "playback/DownloadQueue.h"
#include "playback/RecordMap.h"
#include "playback/SearchModel.h"
#include "playback/TimeTableCell.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RecordingsAdapter.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"

namespace {

constexpr int kOverlayTag = 1024;

QString Hms(const QTime& t) { return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second()); }

// Turns "01:02:03" into 3723. Text without exactly three parts, such as an empty label, gives -1,
// which downloadByTime answers with "Not_Found".
int SecondsOf(const QString& hms) {
    const QStringList p = hms.split(QLatin1Char(':'));
    if (p.size() != 3) return -1;
    return p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt();
}

} // namespace

void DownLoadViewController::createTimeView() {
    // Building twice would also connect the queue's signal twice.
    if (m_choise) return;
    const double W = Points::fromPx(width());
    m_choise = new ChoiseTimeView(m_timeBack);
    m_choise->setGeometry(Points::rect(0, 0, W - 40, 160));
    m_choise->setDelegate(this);
    // The default span: the five minutes centred five minutes before the screen was opened.
    const QDateTime base(getChoiseDay().isValid() ? getChoiseDay() : m_conponent.date(), m_conponent.time());
    // With a base time of 10:00:00 the centre is 09:55:00 and the ends are 09:52:30 and 09:57:30.
    m_choise->centerLabel()->setText(Hms(base.addSecs(-300).time()));
    m_choise->firstLabel()->setText(Hms(base.addSecs(-450).time()));
    m_choise->secondLabel()->setText(Hms(base.addSecs(-150).time()));
    m_choise->sizeLabels();
    // Must be false before offerLastRecording, which leaves labels alone once they have been moved
    // by hand.
    m_spanLabelsTouched = false;
    // That default rarely holds a recording: the day's last recording, when the file search
    // found one, is offered instead.
    offerLastRecording();
    m_downloadTimeButton = new QPushButton(m_timeBack);
    m_downloadTimeButton->setObjectName(QStringLiteral("downloadTimeButton"));
    m_downloadTimeButton->setFlat(true);
    m_downloadTimeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
    Images::setBackground(m_downloadTimeButton, QStringLiteral("DownloadImage.png"));
    // Five points right of the chooser, whose width is W - 40, and centred on its height of 160:
    // 80 less half of 25.
    m_downloadTimeButton->setGeometry(Points::rect(W - 40 + 5, 80 - 12.5, 25, 25));
    connect(m_downloadTimeButton, &QPushButton::clicked, this, [this] { downloadByTime(); });
    m_choise->show();
    m_downloadTimeButton->show();
    // The queue emits changed() on progress too, so the first row's percentage is redrawn from
    // here through timeCell.
    connect(m_queue, &DownloadQueue::changed, this, [this] {
        if (m_timeTable) m_timeTable->reloadData();
    });
}

// The offset counts backwards from the centre label: with 09:55:00, 150 gives 09:52:30 and -150
// gives 09:57:30. An unreadable centre counts as midnight. The result is a time of day without its
// date.
QString DownLoadViewController::timeLabelText(int s) const {
    const QDate day = getChoiseDay().isValid() ? getChoiseDay() : m_conponent.date();
    const QTime centre = QTime::fromString(m_choise ? m_choise->centerLabel()->text() : QString(), QStringLiteral("HH:mm:ss"));
    return Hms(QDateTime(day, centre.isValid() ? centre : QTime(0, 0)).addSecs(-s).time());
}

// Puts the last listed recording on the labels, cut to the bar's length. A recording from 10:00:00
// to 11:00:00 has its centre at 10:30:00 and is offered as 10:25:00 to 10:35:00; one of two
// minutes is offered whole, because the ends are held inside the recording.
void DownLoadViewController::offerLastRecording() {
    if (!m_choise || m_spanLabelsTouched || m_fileArray.isEmpty()) return;
    const RecordInfo& last = m_fileArray.last();
    const int a = last.timeBegin.hour * 3600 + last.timeBegin.minute * 60 + last.timeBegin.second;
    int b = last.timeEnd.hour * 3600 + last.timeEnd.minute * 60 + last.timeEnd.second;
    // An end that is not later by the clock, as with a recording past midnight, is replaced by a
    // span of one second, so that the start stays before the end.
    if (b <= a) b = a + 1;
    // The chooser's bar stands for ten minutes: a longer recording is offered from its
    // middle, five minutes each way.
    const int centre = (a + b) / 2, half = std::min((b - a + 1) / 2, kSpanSeconds / 2);
    // Held below 86400 because QTime wraps there, and the day's end would otherwise read 00:00:00.
    const auto text = [](int s) { return Hms(QTime(0, 0).addSecs(std::clamp(s, 0, 86399))); };
    m_choise->centerLabel()->setText(text(centre));
    m_choise->firstLabel()->setText(text(std::max(a, centre - half)));
    m_choise->secondLabel()->setText(text(std::min(b, centre + half)));
    m_choise->sizeLabels();
}

// Cuts the span against each recording that begins on its day. A span from 10:00 to 10:20 over
// recordings 09:50 to 10:10 and 10:10 to 10:30 gives two parts, 10:00 to 10:10 and 10:10 to 10:20,
// in the order of the file list.
QList<H264_DVR_FINDINFO> DownLoadViewController::spansByRecording(const H264_DVR_FINDINFO& span) const {
    const auto sec = [](const SDVRTime6& t) { return t.dwHour * 3600 + t.dwMinute * 60 + t.dwSecond; };
    const auto secOf = [](const ZQ_SYSTEM_TIME& t) { return t.hour * 3600 + t.minute * 60 + t.second; };
    const int a = sec(span.startTime), b = sec(span.endTime);
    const QDate day(span.startTime.dwYear, span.startTime.dwMonth, span.startTime.dwDay);
    QList<H264_DVR_FINDINFO> out;
    for (const RecordInfo& r : m_fileArray) {
        if (QDate(r.timeBegin.year, r.timeBegin.month, r.timeBegin.day) != day) continue;
        const int fa = secOf(r.timeBegin);
        // A recording that runs past midnight ends, for this day, with the day.
        const int fb = QDate(r.timeEnd.year, r.timeEnd.month, r.timeEnd.day) == day ? secOf(r.timeEnd) : 86399;
        const int from = std::max(a, fa), to = std::min(b, fb);
        // A recording that lies outside the span or just touches its edge would give an empty
        // part.
        if (from >= to) continue;
        // Copied whole so that the channel and the other fields carry over; just the two times
        // change.
        H264_DVR_FINDINFO one = span;
        // Seconds of the day back to clock fields: 36610 gives 10 hours, 610 % 60 = 10 minutes and
        // 10 seconds.
        one.startTime = SDVRTime6{day.year(), day.month(), day.day(), from / 3600, from / 60 % 60, from % 60};
        one.endTime = SDVRTime6{day.year(), day.month(), day.day(), to / 3600, to / 60 % 60, to % 60};
        out << one;
    }
    // Without the day's file list the span goes as one download.
    if (out.isEmpty()) out << span;
    return out;
}

void DownLoadViewController::moveLeftScrollView(double x) {
    // From now on the labels are the user's choice, and offerLastRecording no longer replaces
    // them.
    m_spanLabelsTouched = true;
    // x is a share of the bar measured from the centre. With a bar of 600 seconds, 0.25 is 150
    // seconds before the centre label, and a negative x lies after it.
    m_choise->firstLabel()->setText(timeLabelText((int)std::trunc(x * kSpanSeconds)));
    m_choise->sizeLabels();
}

void DownLoadViewController::moveRightScrollView(double x) {
    m_spanLabelsTouched = true;
    m_choise->secondLabel()->setText(timeLabelText((int)std::trunc(x * kSpanSeconds)));
    m_choise->sizeLabels();
}

// Works out both ends again around a new centre, from where the handles stand.
void DownLoadViewController::centerTimeChanged() {
    m_spanLabelsTouched = true;
    const double cx = m_choise->trackCenterX(), w = m_choise->trackWidth();
    const double right = std::fabs(std::trunc(cx - m_choise->rightCenterX()));
    // On a track 300 wide that stands for 600 seconds, a distance of 75 puts the start 150 seconds
    // before the centre.
    m_choise->firstLabel()->setText(timeLabelText((int)std::trunc(right / w * kSpanSeconds)));
    // The sign is kept here: a left handle 75 short of the centre gives -150, which timeLabelText
    // turns into 150 seconds after the centre.
    m_choise->secondLabel()->setText(timeLabelText((int)std::trunc((m_choise->leftCenterX() - cx) / w * kSpanSeconds)));
    m_choise->sizeLabels();
}

// The overlay is built on the first call and just shown again after that, so its size and starting
// time are those of the first call.
void DownLoadViewController::showDataPickerView() {
    if (!m_timeOverlay) {
        m_timeOverlay = new QWidget(this);
        m_timeOverlay->setObjectName(QStringLiteral("timeOverlay"));
        m_timeOverlay->setProperty("tag", kOverlayTag);
        m_timeOverlay->setAttribute(Qt::WA_StyledBackground, true);
        m_timeOverlay->setStyleSheet(QStringLiteral("#timeOverlay { background: rgba(0, 0, 0, 204); }"));
        m_timeEdit = new QTimeEdit(m_timeOverlay);
        m_timeEdit->setObjectName(QStringLiteral("timePicker"));
        m_timeEdit->setProperty("tag", 64);
        m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
        m_timeEdit->setLocale(QLocale(QStringLiteral("en_GB")));
        m_timeEdit->setTime(QTime::fromString(m_choise->centerLabel()->text(), QStringLiteral("HH:mm:ss")));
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
        const double W = Points::fromPx(width()), H = Points::fromPx(height());
        m_timeOverlay->setGeometry(rect());
        // The picker takes the bottom 160 points and the toolbar the 44 above it, which is where H
        // - 204 comes from.
        m_timeEdit->setGeometry(Points::rect(0, H - 160, W, 160));
        bar->setGeometry(Points::rect(0, H - 204, W, 44));
        cancel->setGeometry(Points::rect(10, 7, 80, 30));
        done->setGeometry(Points::rect(W - 90, 7, 80, 30));
    }
    m_timeOverlay->show();
    m_timeOverlay->raise();
}

void DownLoadViewController::toolBarTimeCancelClick() {
    if (m_timeOverlay) m_timeOverlay->hide();
}

void DownLoadViewController::toolBarTimeDoneClick() {
    if (m_timeEdit) {
        const QTime t = m_timeEdit->time();
        // The picker has no seconds, so they come from m_conponent. The label must be set before
        // centerTimeChanged, which reads it as the point the ends are measured from.
        m_choise->centerLabel()->setText(Hms(QTime(t.hour(), t.minute(), m_conponent.time().second())));
        centerTimeChanged();
    }
    toolBarTimeCancelClick();
}

// True if a block whose type is not 0 shares some time with the span. Edges that just meet do not
// count: for a span of 100 to 160, a block starting at 160 is outside and one starting at 159 is
// inside. A reversed or empty span finds nothing.
bool DownLoadViewController::VideoBeginTimeEndTime(const QList<VIDEO_CONTENT>& minutes, int start, int end) {
    if (start < 0 || end < 0 || start >= end) return false;
    for (const VIDEO_CONTENT& m : minutes)
        if (m.type != 0 && m.start < end && m.end > start) return true;
    return false;
}

// Reads the span from the labels and asks the device for that part of the day's map. The download
// itself starts in onSpanMap, when the answer shows a recording.
void DownLoadViewController::downloadByTime() {
    if (!m_choise) return;
    const QDate day = getChoiseDay();
    const int a = SecondsOf(m_choise->firstLabel()->text()), b = SecondsOf(m_choise->secondLabel()->text());
    if (!day.isValid() || a < 0 || b < 0) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    // Kept in members because the answer comes later, when the labels may already show something
    // else.
    m_spanStart = a;
    m_spanEnd = b;
    std::memset(&m_spanInfo, 0, sizeof m_spanInfo);
    m_spanInfo.nChannelN0 = m_channelNum;
    m_spanInfo.startTime = SDVRTime6{day.year(), day.month(), day.day(), a / 3600, a / 60 % 60, a % 60};
    m_spanInfo.endTime = SDVRTime6{day.year(), day.month(), day.day(), b / 3600, b / 60 % 60, b % 60};
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"));
    RECORD_MAP_QUERY q;
    // Cleared before SetChannel writes into it, so fields not set here are zero.
    std::memset(&q, 0, sizeof q);
    RecordMap::SetChannel(&q, m_channelNum);
    q.startTime = SDK_SYSTEM_TIME{day.year(), day.month(), day.day(), 0, a / 3600, a / 60 % 60, a % 60, 0};
    q.endTime = SDK_SYSTEM_TIME{day.year(), day.month(), day.day(), 0, b / 3600, b / 60 % 60, b % 60, 0};
    m_recordings->findDayMap(m_deviceMac, &q, 2000, 0);
}

void DownLoadViewController::onSpanMap(SdkResult result, const RecordDayMap& map) {
    // Takes down the status that downloadByTime put up, before an error may be shown in its place.
    ProgressHUD::instance().dismiss();
    if (!result.ok()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    // Every channel's map is read from the answer's first block, as the day search does.
    m_arrayVideo = SearchModel::minutesOf(map);
    if (!VideoBeginTimeEndTime(m_arrayVideo, m_spanStart, m_spanEnd)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Not_Found"));
        return;
    }
    // One download, one file and one row per recording in the span: a device sends a
    // by-time download up to the end of the recording it starts in.
    for (const H264_DVR_FINDINFO& one : spansByRecording(m_spanInfo)) m_queue->addSpan(one);
    // addSpan appends without a signal and without starting anything, so the table is reloaded
    // here and the start is asked for below.
    if (m_timeTable) m_timeTable->reloadData();
    startDownLoad();
}

TableViewCell* DownLoadViewController::timeCell(int row) {
    auto* cell = qobject_cast<TimeTableCell*>(m_timeTable->dequeueReusableCell(QStringLiteral("TimeCell")));
    // A row past the end of the list, or one for which no cell of this type was given, is returned
    // without being filled.
    if (!cell || row < 0 || row >= m_queue->timeDownloadList().size()) return cell;
    const H264_DVR_FINDINFO& s = m_queue->timeDownloadList()[row];
    auto text = [](const char* key, const SDVRTime6& t) {
        return QStringLiteral("%1: %2").arg(GUI::GUI_TS(key), QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.dwYear, t.dwMonth,
                                                                               t.dwDay, t.dwHour, t.dwMinute, t.dwSecond));
    };
    cell->setImage(Images::named(QStringLiteral("bg.png")));
    cell->setStartTimeText(text("Start", s.startTime));
    cell->setEndTimeText(text("Stop", s.endTime));
    // The queue takes spans from the front and removes them when done, so row 0 is the current one
    // and the progress value belongs to it alone.
    cell->setState(row == 0 ? RecordInfo::Downloading : RecordInfo::Queued);
    cell->setProgress(row == 0 ? m_queue->downloadValue() : 0);
    return cell;
}

void DownLoadViewController::deleteTimeRow(int row) {
    m_queue->removeSpan(row);
    // removeSpan emits changed() just when it starts another download, so the removed row is taken
    // off the table here.
    if (m_timeTable) m_timeTable->reloadData();
}
