#include "playback/DownLoadViewController.h"
#include "playback/FileListLeftOut.h"
#include <algorithm>
#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <functional>
#include "TeskSDK/TeskSDK.h"
#include "playback/DownloadQueue.h"
#include "playback/DownloadOrigins.h"
#include "playback/NewFileTableViewCell.h"
#include "playback/TimeTableCell.h"
#include "playback/DownloadTimeTab.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/BackgroundWork.h"
#include "shell/MediaIndex.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RecordingsAdapter.h"
#include "shell/ResultWords.h"
#include "shell/SettingsStore.h"
#include "shell/SystemTime.h"
#include "shell/TableView.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr double kBarHeight = 64;
constexpr double kTabHeight = 44;
constexpr double kIndicatorHeight = 5;

// Row counts for the tables, read from the screen's lists each time the table asks.
class CountModel : public QAbstractListModel {
public:
    CountModel(std::function<int()> count, QObject* parent) : QAbstractListModel(parent), m_count(std::move(count)) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_count();
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }

private:
    std::function<int()> m_count;
};

// A device lists what its disk holds, damage included: a time that is no time of day, or a size
// no recording has, is shown as unknown rather than as given.
bool PossibleTime(const ZQ_SYSTEM_TIME& t) {
    return t.year >= 1970 && QDate::isValid(t.year, t.month, t.day) && QTime::isValid(t.hour, t.minute, t.second);
}
qint64 Seconds(const ZQ_SYSTEM_TIME& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)).toSecsSinceEpoch();
}
QString Unknown() { return GUI::GUI_TS("Unknow"); }
QString ShownBegin(const ZQ_SYSTEM_TIME& t) {
    return PossibleTime(t) ? DownLoadViewController::getBeginTimeString(t) : Unknown();
}
// An end before its start is as unknown as one that is no time.
QString ShownEnd(const ZQ_SYSTEM_TIME& begin, const ZQ_SYSTEM_TIME& end) {
    if (!PossibleTime(end) || (PossibleTime(begin) && Seconds(end) < Seconds(begin))) return Unknown();
    return DownLoadViewController::getEndTimeString(end);
}
// Sizes in KiB; a recording file larger than a terabyte is a damaged entry.
QString ShownSize(int64_t kib) {
    constexpr int64_t kLargest = int64_t(1) << 30;
    if (kib < 0 || kib > kLargest) return Unknown();
    return QString::asprintf("%.1fM", double(kib) / 1024.0);
}

QString TwoDigits(int v) { return v > 9 ? QString::number(v) : QStringLiteral("0") + QString::number(v); }

} // namespace

DownLoadViewController::DownLoadViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("DownLoadViewController"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("DownLoadViewController { background: white; }"));
    m_queue = new DownloadQueue(this);
    m_recordings = new RecordingsAdapter(this);
    connect(m_recordings, &RecordingsAdapter::filesLeftOut, this, [this](int count, int) { m_pageLeftOut = count; });
    connect(m_recordings, &RecordingsAdapter::filesFound, this, [this](SdkResult r, const QList<RecordingFile>& files, int) {
        const int leftOut = m_pageLeftOut;
        m_pageLeftOut = 0;
        onFileList(r, files, leftOut);
    });
    m_dayPicker = new DownloadDayPicker(this);
    connect(m_dayPicker, &DownloadDayPicker::dayChosen, this, &DownLoadViewController::daySelected);
    m_timeTab = new DownloadTimeTab(this);
    connect(m_timeTab, &DownloadTimeTab::spanFound, this, [this](const H264_DVR_FINDINFO& span) {
        m_queue->addSpan(span);
        if (m_timeTable) m_timeTable->reloadData();
        startDownLoad();
    });
}

DownLoadViewController::~DownLoadViewController() {
    // Leaving the screen ends its download (the queue stops its own and drops the partial file).
    const int queued = m_queue ? m_queue->downloadHandle() : 0;
    delete m_queue;
    m_queue = nullptr;
    if (m_downloadHandle != 0 && m_downloadHandle != queued) TESK_DevStopDownload(m_downloadHandle);
}

QString DownLoadViewController::getBeginTimeString(const ZQ_SYSTEM_TIME& t) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

QString DownLoadViewController::getEndTimeString(const ZQ_SYSTEM_TIME& t) {
    return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

void DownLoadViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    createNavgationbar();
    createSegmentedControl();
    createContentViews();
    createFileView();
    // Views made while the screen is already on show stay hidden until told.
    for (QWidget* w : {(QWidget*)m_navBar, (QWidget*)m_fileButton, (QWidget*)m_timeButton, (QWidget*)m_divider,
                       (QWidget*)m_underline, (QWidget*)m_indicator, m_fileBack.data(), m_timeBack.data(),
                       (QWidget*)m_notFound})
        if (w) w->show();
    if (m_fileTable && !m_fileTable->isHidden()) m_fileTable->show();
    layoutViews();
}

void DownLoadViewController::getCurrentConponent() { m_conponent = UiNow(); }

QString DownLoadViewController::getCurrentSystemTime() {
    if (!m_conponent.isValid()) getCurrentConponent();
    const QDate d = m_conponent.date();
    return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(TwoDigits(d.month()), TwoDigits(d.day()));
}

void DownLoadViewController::createNavgationbar() {
    QPointer<DownLoadViewController> self(this);
    m_navBar = MyNavigationBar::makeFullBar(this, "File_List", [self] {
        if (self) self->dismissViewController(true);
    });
    m_dayButton = new QPushButton(getCurrentSystemTime());
    m_dayButton->setObjectName(QStringLiteral("dayButton"));
    m_dayButton->setFlat(true);
    m_dayButton->setStyleSheet(QStringLiteral("color: white; border: none;"));
    connect(m_dayButton, &QPushButton::clicked, this, [this] { choiseDayTime(); });
    m_navBar->setBtnRight(m_dayButton);
    m_currentDate = m_dayButton->text();
}

void DownLoadViewController::createSegmentedControl() {
    auto makeTab = [this](const char* key) {
        auto* b = new QPushButton(GUI::GUI_TS(key), this);
        b->setObjectName(QString::fromLatin1(key));
        b->setCheckable(true);
        b->setFlat(true);
        QFont f = b->font();
        f.setPixelSize(18);
        f.setBold(true);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; color: rgb(80,80,80); }"
                                        "QPushButton:checked { color: rgb(10,111,194); }"));
        return b;
    };
    m_fileButton = makeTab("fileListButtonTitle");
    m_timeButton = makeTab("timeListButtonTitle");
    connect(m_fileButton, &QPushButton::clicked, this, [this] { selectedFileListAction(); });
    connect(m_timeButton, &QPushButton::clicked, this, [this] { selectedTimeListAction(); });
    m_divider = new QLabel(this);
    Images::setOn(m_divider, QStringLiteral("CutoffRule"));
    m_underline = new QWidget(this);
    m_underline->setStyleSheet(QStringLiteral("background: rgb(225,225,225);"));
    m_indicator = new QWidget(this);
    m_indicator->setObjectName(QStringLiteral("buttonIndicates"));
    m_indicator->setStyleSheet(QStringLiteral("background: rgb(10,111,194);"));
    m_currentButton = m_fileButton;
    m_fileButton->setChecked(true);
}

void DownLoadViewController::createContentViews() {
    auto makeBack = [this](const char* name) {
        auto* v = new QWidget(this);
        v->setObjectName(QString::fromLatin1(name));
        v->setAttribute(Qt::WA_StyledBackground, true);
        v->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(QString::fromLatin1(name)));
        return v;
    };
    m_fileBack = makeBack("fileBackView");
    m_timeBack = makeBack("timeBackView");
}

void DownLoadViewController::createFileView() {
    m_notFound = new SearchWordsLabel("Not_found_file_list", m_fileBack);
    m_leftOut = new FileListLeftOut(m_fileBack);
    m_fileTable = new TableView(m_fileBack);
    m_fileTable->setObjectName(QStringLiteral("fileTableView"));
    m_fileTable->setRowHeight(DownloadRowCell::kRowHeight);
    m_fileTable->setAllowsSelection(false);
    m_fileTable->registerCell(QStringLiteral("FileCell"), [] { return new NewFileTableViewCell(QStringLiteral("FileCell")); });
    m_fileModel = new CountModel([this] { return m_isTimeView ? 0 : int(m_fileArray.size()); }, this);
    m_fileTable->setModel(m_fileModel);
    m_fileTable->setCellFunction([this](TableView*, int row) { return fileCell(row); });
    searchFile();
    m_fileBack->raise();
}

void DownLoadViewController::layoutViews() {
    if (!m_navBar) return;
    const double W = Points::fromPx(width());
    const double H = Points::fromPx(height());
    m_navBar->setGeometry(Points::rect(0, 0, W, kBarHeight));
    if (m_dayButton) m_dayButton->setGeometry(Points::rect(W - 90, 22, 80, 40));
    m_navBar->setNeedsDisplay();
    m_fileButton->setGeometry(Points::rect(0, kBarHeight, W / 2, kTabHeight));
    m_timeButton->setGeometry(Points::rect(W / 2, kBarHeight, W / 2, kTabHeight));
    m_divider->setGeometry(Points::rect(W / 2 - 1, kBarHeight + 8, 2, kTabHeight - 16));
    m_divider->raise();
    m_underline->setGeometry(Points::rect(0, kBarHeight + kTabHeight, W, kIndicatorHeight));
    const double ix = m_currentButton == m_timeButton ? W / 2 : 0;
    m_indicator->setGeometry(Points::rect(ix, kBarHeight + kTabHeight, W / 2, kIndicatorHeight));
    const double top = kBarHeight + kTabHeight + kIndicatorHeight;
    const QRect content = Points::rect(0, top, W, H - top);
    m_fileBack->setGeometry(content);
    m_timeBack->setGeometry(content);
    if (m_notFound) m_notFound->place(content.size());
    // The words of entries left out stand over the list, which starts under them.
    const int listTop = m_leftOut ? m_leftOut->placeAtTop(content.width()) : 0;
    if (m_fileTable && !m_isTimeView) m_fileTable->setGeometry(0, listTop, content.width(), content.height() - listTop);
    // The span rows start 40 points above the chooser's bottom edge.
    if (m_timeTable && m_isTimeView)
        m_timeTable->setGeometry(0, Points::pt(120), content.width(), content.height() - Points::pt(120));
    if (m_dayPicker) m_dayPicker->layout();
    if (m_timeTab) m_timeTab->layout();
}

void DownLoadViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

QDate DownLoadViewController::getChoiseDay() const {
    return QDate::fromString(m_dayButton ? m_dayButton->text() : QString(), QStringLiteral("yyyy-MM-dd"));
}

void DownLoadViewController::searchFile() {
    const QDate d = getChoiseDay();
    if (!d.isValid()) return;
    // A new search of the day counts what it leaves out anew.
    if (m_leftOut) m_leftOut->reset();
    layoutViews();
    // What the list holds is said once the search answers, not before.
    if (m_fileArray.isEmpty() && m_notFound) m_notFound->hide();
    searchFileByStartTime(d.year(), d.month(), d.day(), 0, 0, 0);
    m_currentDate = m_dayButton->text();
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Search_File"));
}

void DownLoadViewController::searchFileByStartTime(int year, int month, int day, int hour, int minute, int second) {
    const QDate d = getChoiseDay();
    H264_DVR_FINDINFO q{};
    q.nChannelN0 = m_channelNum;
    q.nFileType = 0;
    q.startTime = SDVRTime6{year, month, day, hour, minute, second};
    q.endTime = SDVRTime6{d.year(), d.month(), d.day(), 23, 59, 59};
    q.hWnd = nullptr;
    q.StreamType = 0;
    m_recordings->findFilesByTime(m_deviceMac, q, kPageSize, kSearchTimeoutMs, 0);
}

void DownLoadViewController::onFileList(SdkResult result, const QList<RecordingFile>& files, int leftOut) {
    // A count without its records cannot be read: the same as a failed search.
    if (!result.ok()) {
        // Why, in the toast and lasting where the list would be: never that the day is empty.
        ProgressHUD::instance().dismiss();
        ProgressHUD::instance().showError(ResultWords::of(result.code));
        if (m_fileTable) m_fileTable->hide();
        m_notFound->showOutcome(result.code);
        m_notFound->show();
        return;
    }
    m_notFound->showOutcome(0);
    // Entries the SDK could not read are not listed: how many is said over the list.
    m_leftOut->add(leftOut);
    layoutViews();
    // The adapter reads one page at most (the search asked for no more). A file the device lists
    // twice (in one page, or again on the next) is listed once.
    for (const RecordingFile& f : files) {
        RecordInfo r;
        r.fileName = f.fileName;
        r.fileSize = f.sizeKiB;
        r.timeBegin = f.begin;
        r.timeEnd = f.end;
        if (std::any_of(m_fileArray.begin(), m_fileArray.end(), [&r](const RecordInfo& o) { return o.sameFile(r); }))
            continue;
        if (m_running && r.sameFile(*m_running)) r.state = RecordInfo::Downloading;
        m_fileArray.append(r);
    }
    // A page is full with the entries left out of it too.
    if (files.size() + std::max(leftOut, 0) >= kPageSize && !files.isEmpty()) {
        const int64_t next = SystemTime::SystemTimeToTime(files.last().end) + 1;
        const QDate d = getChoiseDay();
        SDK_SYSTEM_TIME dayEnd{d.year(), d.month(), d.day(), 0, 23, 59, 59, 0};
        // A full page that ends the day needs no further page.
        if (next <= SystemTime::SystemTimeToTime(dayEnd)) {
            SDVRTime6 t{};
            SystemTime::TimeToFindTime(next, &t);
            searchFileByStartTime(t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
        }
    }
    // The "no files" text only where no file is listed (not behind the rows).
    m_notFound->setVisible(m_fileArray.isEmpty());
    if (!m_fileArray.isEmpty()) {
        m_fileTable->show();
        // Recordings already downloaded from this device and channel leave the list; the index
        // and the recordings' origins are read off the GUI thread.
        QPointer<DownLoadViewController> self(this);
        using Read = std::pair<QStringList, QHash<QString, DownloadOrigins::Origin>>;
        BackgroundWork::Run<Read>(
            this, [] { return Read(MediaIndex::read(ZQPaths::movieFilePath()), DownloadOrigins::read()); },
            [self](Read read) {
                if (!self) return;
                self->clearHasDownloadData(read.first, read.second);
                if (self->m_fileTable) self->m_fileTable->reloadData();
                if (self->m_notFound) self->m_notFound->setVisible(self->m_fileArray.isEmpty());
                self->m_timeTab->offerLastRecording();
            });
    } else {
        m_fileTable->hide();
    }
    ProgressHUD::instance().dismiss();
}

void DownLoadViewController::clearHasDownloadData(const QStringList& index,
                                                  const QHash<QString, DownloadOrigins::Origin>& origins) {
    // A file of the same second from another device or channel is not this recording.
    for (const QString& path : index) {
        for (int i = 0; i < m_fileArray.size(); ++i) {
            if (DownloadOrigins::isDownloadOf(path, origins, m_deviceMac, m_channelNum,
                                              getBeginTimeString(m_fileArray[i].timeBegin))) {
                m_fileArray.removeAt(i);
                break;
            }
        }
    }
}

TableViewCell* DownLoadViewController::fileCell(int row) {
    auto* cell = static_cast<NewFileTableViewCell*>(m_fileTable->dequeueReusableCell(QStringLiteral("FileCell")));
    if (row < 0 || row >= m_fileArray.size()) return cell;
    const RecordInfo& r = m_fileArray[row];
    cell->setImage(Images::named(QStringLiteral("bg")));
    cell->setEndTimeText(QStringLiteral("%1: %2").arg(GUI::GUI_TS("End_Time"), ShownEnd(r.timeBegin, r.timeEnd)));
    cell->setStartTimeText(QStringLiteral("%1: %2").arg(GUI::GUI_TS("Start_Time"), ShownBegin(r.timeBegin)));
    cell->setFileSizeText(ShownSize(r.fileSize));
    CircularProgressView* ring = cell->progressView();
    ring->setTouchesEnabled(true);
    ring->setTag(row);
    cell->setState(r.state);
    if (r.state == RecordInfo::Downloading) cell->setProgress(m_downloadValue);
    QPointer<DownLoadViewController> self(this);
    ring->setSelectionCallback([self](CircularProgressView* v) {
        if (self) self->fileRowTapped(v->tag());
    });
    if (row == m_fileArray.size() - 1)
        m_isTimeView = m_currentButton && m_currentButton->text() == GUI::GUI_TS("timeListButtonTitle");
    return cell;
}

void DownLoadViewController::fileRowTapped(int row) {
    if (row < 0 || row >= m_fileArray.size()) return;
    RecordInfo& r = m_fileArray[row];
    switch (r.state) {
        case RecordInfo::Ready: r.state = RecordInfo::Queued; break;
        case RecordInfo::Queued: r.state = RecordInfo::Ready; break;
        case RecordInfo::Downloading:
            stopload();
            r.state = RecordInfo::Ready;
            break;
        case RecordInfo::Downloaded: return;
        default: return;
    }
    // The rest waits until the tap handler has returned.
    RunAfter(0, this, [this] {
        if (m_fileTable) m_fileTable->reloadData();
        startDownLoad();
    });
}

void DownLoadViewController::setRunningDownload(const RecordInfo& file, int handle) {
    m_running = file;
    m_downloadHandle = handle;
    m_downloadValue = 0;
    for (RecordInfo& r : m_fileArray) {
        if (r.sameFile(file)) r.state = RecordInfo::Downloading;
        else if (r.state == RecordInfo::Downloading) r.state = RecordInfo::Ready;
    }
    if (m_fileTable) m_fileTable->reloadData();
}

int DownLoadViewController::runningIndex() const {
    if (!m_running) return -1;
    for (int i = 0; i < m_fileArray.size(); ++i)
        if (m_fileArray[i].sameFile(*m_running)) return i;
    return -1;
}

void DownLoadViewController::setDownloadValue(double v) {
    m_downloadValue = v;
    const int row = runningIndex();
    if (row < 0 || !m_fileTable) return;
    if (auto* cell = qobject_cast<NewFileTableViewCell*>(m_fileTable->cellForRow(row))) cell->setProgress(v);
}

void DownLoadViewController::markDownloaded(const RecordInfo& file) {
    for (RecordInfo& r : m_fileArray)
        if (r.sameFile(file)) r.state = RecordInfo::Downloaded;
    if (m_running && m_running->sameFile(file)) {
        m_running.reset();
        m_downloadHandle = 0;
    }
    if (m_fileTable) m_fileTable->reloadData();
}

void DownLoadViewController::stopload() {
    if (m_downloadHandle != 0) TESK_DevStopDownload(m_downloadHandle);
    m_downloadHandle = 0;
    m_running.reset();
}

void DownLoadViewController::startDownLoad() { emit startDownLoadRequested(); }

void DownLoadViewController::clearRunningDownload() {
    m_downloadHandle = 0;
    m_running.reset();
}

void DownLoadViewController::setRecordState(const RecordInfo& file, int state) {
    for (RecordInfo& r : m_fileArray)
        if (r.sameFile(file)) r.state = state;
    if (m_fileTable) m_fileTable->reloadData();
}

void DownLoadViewController::moveIndicator(QPushButton* to, bool searchAfter) {
    if (m_currentButton) m_currentButton->setChecked(false);
    m_currentButton = to;
    to->setChecked(true);
    layoutViews();
    if (!searchAfter) return;
    // When the indicator's slide has ended: the day may have changed on the other tab.
    RunAfter(300, this, [this] {
        if (m_dayButton && m_currentDate != m_dayButton->text()) searchFile();
    });
}

void DownLoadViewController::selectedFileListAction() {
    if (m_currentButton == m_fileButton) {
        m_fileButton->setChecked(true);
        return;
    }
    if (m_timeTable) m_timeTable->hide();
    // The time-span tab's chooser lies behind the file list: hidden, it is nothing a reader or
    // a touch can reach by mistake.
    m_timeBack->hide();
    m_isTimeView = false;
    // The file tab is the current one before its rows are made: configuring the last row reads
    // the tab from the current button, and the time tab's would leave the list empty.
    moveIndicator(m_fileButton, true);
    m_fileTable->show();
    m_fileTable->reloadData();
    m_fileBack->raise();
}

void DownLoadViewController::selectedTimeListAction() {
    if (m_currentButton == m_timeButton) {
        m_timeButton->setChecked(true);
        return;
    }
    m_fileTable->hide();
    if (!m_timeTable) {
        m_timeTable = new TableView(m_timeBack);
        m_timeTable->setObjectName(QStringLiteral("timeTableView"));
        m_timeTable->setRowHeight(DownloadRowCell::kRowHeight);
        m_timeTable->registerCell(QStringLiteral("TimeCell"), [] { return new TimeTableCell(QStringLiteral("TimeCell")); });
        m_timeModel = new CountModel([this] { return m_isTimeView ? int(m_queue->timeDownloadList().size()) : 0; }, this);
        m_timeTable->setModel(m_timeModel);
        m_timeTable->setCellFunction([this](TableView*, int row) { return timeCell(row); });
        createTimeView();
    }
    m_timeBack->show();
    m_timeTable->show();
    m_isTimeView = true;
    moveIndicator(m_timeButton, false);
    // A table made just now has no place yet.
    layoutViews();
    m_timeTable->reloadData();
    m_timeBack->raise();
}

void DownLoadViewController::choiseDayTime() {
    // The day stays while time spans wait or download.
    if (!m_queue->timeDownloadList().isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Please_wait_for_time_file_downlaoding_patiently"), 1000);
        return;
    }
    // The base time follows the clock, so a screen left open past midnight offers the new day.
    getCurrentConponent();
    m_yearMonday = m_dayButton->text();
    m_dayPicker->open(getChoiseDay(), m_conponent.date());
}

void DownLoadViewController::daySelected(const QDate& day) {
    m_dayButton->setText(day.toString(QStringLiteral("yyyy-MM-dd")));
    if (m_dayButton->text() != m_yearMonday) {
        const bool stopped = m_downloadHandle != 0;
        if (stopped) stopload();
        m_fileArray.clear();
        if (m_fileTable) m_fileTable->reloadData();
        // Nothing is said of the new day before its search answers (the search says it searches).
        m_notFound->hide();
        if (!m_isTimeView) searchFile();
        if (stopped) startDownLoad();
    }
}

TableViewCell* DownLoadViewController::timeCell(int row) {
    auto* cell = qobject_cast<TimeTableCell*>(m_timeTable->dequeueReusableCell(QStringLiteral("TimeCell")));
    if (!cell || row < 0 || row >= m_queue->timeDownloadList().size()) return cell;
    const H264_DVR_FINDINFO& s = m_queue->timeDownloadList()[row];
    auto text = [](const char* key, const SDVRTime6& t) {
        return QStringLiteral("%1: %2").arg(GUI::GUI_TS(key), QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.dwYear, t.dwMonth,
                                                                               t.dwDay, t.dwHour, t.dwMinute, t.dwSecond));
    };
    cell->setImage(Images::named(QStringLiteral("bg.png")));
    cell->setStartTimeText(text("Start", s.startTime));
    cell->setEndTimeText(text("Stop", s.endTime));
    cell->setState(row == 0 ? RecordInfo::Downloading : RecordInfo::Queued);
    cell->setProgress(row == 0 ? m_queue->downloadValue() : 0);
    return cell;
}

void DownLoadViewController::deleteTimeRow(int row) {
    m_queue->removeSpan(row);
    if (m_timeTable) m_timeTable->reloadData();
}

void DownLoadViewController::createTimeView() {
    DownloadTimeTab::Context c;
    c.day = [this] { return getChoiseDay(); };
    c.base = [this] { return m_conponent; };
    c.files = [this] { return m_fileArray; };
    c.deviceMac = m_deviceMac;
    c.channel = m_channelNum;
    c.recordings = m_recordings;
    m_timeTab->create(m_timeBack, c);
    connect(m_queue, &DownloadQueue::changed, this, [this] {
        if (m_timeTable) m_timeTable->reloadData();
    });
}
