/*
 * Searches one device's alarms for the picker's day and channel, lists them with thumbnails and
 * opens the full picture of a tapped row. Requests go out through m_search, and the answers return
 * as signals of m_alarms: texts to onList, which fills m_rows, and picture files to onPicture. The
 * table builds its cells from m_rows through callbacks, and cellForRow asks findAlarmImage for the
 * thumbnail. A cell is found again by a tag made from the alarm's picture key, since rows can move
 * between a request and its answer.
 */
#include "alarm/PushWarningViewController.h"
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "shell/AlarmAdapter.h"
#include "alarm/AlarmImages.h"
#include "alarm/AlarmTableView.h"
#include "alarm/SelectTimeAndChannelVeiw.h"
#include "shell/FormLabel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/AppState.h"
#include "shell/Images.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "alarm/AlarmInfomationViewController.h"
#include <QPushButton>
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/UiTimer.h"

namespace {

// Builds the three lines of a cell: start time, event, status. With lookedUp the middle line is
// the translated extra message, or the event's text if there is none; otherwise it is the event
// word as sent. A missing time or status leaves an empty line.
QString RowText(const PushWarningJson& j, bool lookedUp) {
    QString middle;
    if (lookedUp) {
        if (std::optional<QString> ext = j.getExtInfo())
            middle = GUI::GUI_TS(ext->toUtf8().constData());
        else
            middle = GUI::GUI_TS(PushWarningJson::eventTextKey(j.getEvent().value_or(QString())).toUtf8().constData());
    } else {
        middle = j.getEvent().value_or(QString());
    }
    // One arg() call fills all three places in a single pass, so a %2 inside an alarm's own text
    // is not replaced.
    return QStringLiteral("%1\n%2\n%3").arg(j.getStartTime().value_or(QString()), middle,
                                            j.getStatus().value_or(QString()));
}
} // namespace

PushWarningViewController::PushWarningViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("PushWarningViewController"));
    m_alarms = new AlarmAdapter(this);
    connect(m_alarms, &AlarmAdapter::channelCountLoaded, this, [this](SdkResult, int channels) {
        // The answer may come before or after the picker is made. The count is kept, and
        // viewDidLoad hands it over when it builds the picker.
        m_totalChn = channels;
        if (m_picker) m_picker->setTotalChannel(m_totalChn);
    });
    connect(m_alarms, &AlarmAdapter::alarmsFound, this, &PushWarningViewController::onList);
    connect(m_alarms, &AlarmAdapter::pictureFetched, this, &PushWarningViewController::onPicture);
}

PushWarningViewController::~PushWarningViewController() {
    // The table is a child widget and outlives m_rows during destruction, while its callbacks read
    // m_rows, so its source is cleared first.
    if (m_table) m_table->clearDataSource();
    // Full pictures are kept only while their list lives; thumbnails stay.
    QDir(SearchAlarmInfo::path()).removeRecursively();
}

void PushWarningViewController::viewDidLoad() {
    // Set before the count is asked for, so that it cannot overwrite the answer.
    m_totalChn = 1;
    BaseViewController::viewDidLoad();
    m_alarms->readChannelCount(m_devSerial);

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_bar = MyNavigationBar::makeCompactBar(this, "Push_Settings", 240, 17, [this] { backAction(); });
    // The listed alarms as one table of device, date, type and channel.
    m_infoBtn = new QPushButton();
    m_infoBtn->setObjectName(QStringLiteral("btn_alarm_info"));
    m_infoBtn->setGeometry(Points::rect(Points::fromPx(width()) - 50, 2, 40, 40));
    m_infoBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_infoBtn->setIcon(QIcon(Images::named(QStringLiteral("btn_columns"))));
    m_infoBtn->setIconSize(m_infoBtn->size() * 0.7);
    m_infoBtn->setAccessibleName(GUI::GUI_TS("Alarm_Infomation"));
    connect(m_infoBtn, &QPushButton::clicked, this, [this] { openAlarmInformation(); });
    m_bar->setBtnRight(m_infoBtn);
    m_bar->showMyNavBar();
    m_table = new AlarmTableView(this);
    m_table->numberOfRows = [this] { return (int)m_rows.size(); };
    m_table->heightForRow = [this](int r) { return heightForRow(r); };
    m_table->cellForRow = [this](int r) { return cellForRow(r); };
    m_refresh = new RefreshControl();
    m_refresh->setTitleKey("drop_down_refresh");
    m_refresh->valueChanged = [this] { RefreshViewControlEventValueChanged(); };
    m_table->setRefreshControl(m_refresh);

    // The day and channel bar, along the bottom and hidden: every search is for today and
    // channel 0, the texts it starts with.
    m_picker = new SelectTimeAndChannelVeiw(this);
    m_picker->setDelegate(this);
    m_picker->setTotalChannel(m_totalChn);
    m_picker->hide();
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("indicatorView"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->hide();
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent;"));
    m_empty->hide();
    // The widgets may have been made after the screen got its size, so they are placed by hand
    // once. The handler does not use its argument, and null will do.
    resizeEvent(nullptr);
    m_table->reloadData();
    showSelectedDateInfo();
}

void PushWarningViewController::resizeEvent(QResizeEvent*) {
    if (!m_table) return;
    // Under the title bar (it ends at 66) to the foot of the screen; the hidden day and channel
    // bar keeps its place along the bottom.
    const int top = m_bar ? m_bar->geometry().bottom() + 1 : 64;
    m_table->setGeometry(0, top, width(), std::max(0, height() - top));
    m_picker->setFrame(QRect(0, height() - 44, width(), 44));
    m_spinner->setGeometry(width() / 2 - 60, height() / 2 - 8, 120, 16);
    m_empty->setGeometry(20, height() / 2 - 30, std::max(0, width() - 40), 60);
}

// The picker's label is the only record of the chosen day used here. Text that is no date gives 0
// for year, month and day.
void PushWarningViewController::getCurrentComponents(int& year, int& month, int& day) const {
    const QDate d = DayText::parse(m_picker ? m_picker->dateLabel()->text() : QString());
    year = d.isValid() ? d.year() : 0;
    month = d.isValid() ? d.month() : 0;
    day = d.isValid() ? d.day() : 0;
}

SystemTime PushWarningViewController::startTime() const {
    int y, m, d;
    getCurrentComponents(y, m, d);
    return SystemTime{y, m, d, 0, 0, 0, 0, 0};
}

// Together with startTime this covers the whole day: 14 May runs from 00:00:00 to 23:59:59.
SystemTime PushWarningViewController::endTime() const {
    int y, m, d;
    getCurrentComponents(y, m, d);
    return SystemTime{y, m, d, 0, 23, 59, 59, 0};
}

int PushWarningViewController::channel() const {
    return m_picker ? DayText::channelNumber(m_picker->channelLabel()->text()) : 0;
}

QString PushWarningViewController::transformationDataformat(const QString& day) {
    // An invalid QDate prints as an empty string, so a day that does not parse gives that.
    if (day.isNull()) return QString();
    return DayText::parse(day).toString(QStringLiteral("yyyy-MM-dd"));
}

void PushWarningViewController::showEmptyText(int errorCode) {
    if (!m_empty) return;
    // Rows that are listed take precedence: after a failed refresh the old ones stay and no text
    // covers them.
    if (!m_rows.empty()) {
        m_empty->hide();
        return;
    }
    // A failed search says why (the rule of every screen that searches), not that the day has
    // no alarm.
    m_empty->setText(ResultWords::searchOutcome(errorCode, "No_alarm_messages"));
    m_empty->setProperty("searchResult", errorCode);
    m_empty->show();
    m_empty->raise();
}

void PushWarningViewController::startSpinner() {
    if (m_empty) m_empty->hide();
    m_spinnerOn = true;
    m_spinner->show();
    m_spinner->raise();
}

void PushWarningViewController::showSelectedDateInfo() {
    // One search object is kept for the screen and also carries the picture requests, so each use
    // sets the fields it needs just before its call.
    if (!m_search) m_search = std::make_unique<SearchAlarmInfo>();
    m_search->setStartTime(startTime());
    m_search->setEndTime(endTime());
    m_search->setChannel(channel());
    m_search->setUuid(m_devSerial);
    m_search->setNSeq(0);
    m_search->setHUser(m_alarms->receiver());
    m_search->setNumber(0);
    m_search->setIndex(0);
    // A pull already shows its own indicator; starting the spinner too would leave it turning,
    // because stopSearchIndicators ends only one of them.
    if (!m_spinnerOn && !(m_refresh && m_refresh->isRefreshing())) startSpinner();
    m_search->searchInfo();
}

// The texts passed in are not needed: the search reads the picker's labels.
void PushWarningViewController::resetDay(const QString&, const QString&) { showSelectedDateInfo(); }

void PushWarningViewController::RefreshViewControlEventValueChanged() {
    // The control goes on showing through this delay and the search, until the answer reaches
    // stopSearchIndicators.
    RunAfter(2000, this, [this] { showSelectedDateInfo(); });
}

void PushWarningViewController::stopSearchIndicators() {
    if (m_refresh && m_refresh->isRefreshing()) {
        m_refresh->endRefreshing();
    } else {
        m_spinnerOn = false;
        if (m_spinner) m_spinner->hide();
    }
}

// Each text is one alarm's JSON. The UI part is put off to a later turn of the event loop, with
// this as context, so it does not run if the screen is gone by then.
void PushWarningViewController::onList(SdkResult result, const QString& serial, const QList<QByteArray>& texts) {
    // Only answers about this screen's device.
    if (serial != m_devSerial) return;
    if (!result.ok()) {
        const int code = result.code;
        QTimer::singleShot(0, this, [this, code] {
            stopSearchIndicators();
            showEmptyText(code);
        });
        return;
    }
    m_rows.clear();
    for (const QByteArray& text : texts) {
        auto row = std::make_unique<PushWarningJson>();
        row->parseJsonData(text);
        // Broken JSON parses to an empty object, so it has no start time and is dropped here too.
        if (row->getStartTime()) m_rows.push_back(std::move(row));
    }
    QTimer::singleShot(0, this, [this] {
        if (m_table) m_table->reloadData();
        stopSearchIndicators();
        showEmptyText(0);
    });
}

// Finds a cell by its alarm, not its row, since a new list may have moved it. Null when the alarm
// is not among the visible cells; cellForRow reads the stored thumbnail when it builds the row
// again.
PushWarningCell* PushWarningViewController::visibleCellWithTag(qulonglong id) const {
    if (!m_table) return nullptr;
    for (auto& [row, w] : m_table->visibleCells()) {
        auto* cell = qobject_cast<PushWarningCell*>(w);
        if (cell && cell->tag() == id) return cell;
    }
    return nullptr;
}

// Serves both kinds of download, told apart by the word thumbnail in the path. A full picture has
// to match an entry in m_pendingPictures and opens the viewer; a thumbnail has to belong to a
// listed alarm and is drawn into its cell.
void PushWarningViewController::onPicture(SdkResult result, const QString& path) {
    const QString fileName = path.section(u'/', -1);
    const bool thumbnail = path.contains(QLatin1String("thumbnail"));
    // A full disk keeps the placeholder; a picture asked for says why it does not come.
    if (result.code == EE_NO_SPACE) m_pictureFailure = GUI::GUI_TS("Alarm_Picture_Not_Saved_No_Space");
    if (!thumbnail) {
        ProgressHUD::instance().dismiss();
        auto it = m_pendingPictures.find(path);
        // A request that failed before its download started names no file: it ends the wait
        // for a full picture all the same (every request fails that way then), and says why.
        if (it == m_pendingPictures.end() && path.isEmpty() && result.code < 0 && !m_pendingPictures.empty())
            it = m_pendingPictures.begin();
        if (it == m_pendingPictures.end()) return; // not a picture this screen asked for
        const QString alarmId = it->second;
        // Erased on failure as well, or a later tap on this alarm would be taken for a download
        // still running and ignored.
        m_pendingPictures.erase(it);
        // A picture that does not come says why: a full disk or a folder that cannot be
        // written in its own words, any other failure (no answer in time, a refusal) as the
        // failed downloads of the other screens say it.
        if (result.code == EE_NO_SPACE) ProgressHUD::instance().showError(m_pictureFailure);
        else if (result.code == EE_FILE_OPEN) ProgressHUD::instance().showError(GUI::GUI_TS("Alarm_Picture_Not_Saved_Read_Only"));
        else if (result.code < 0)
            ProgressHUD::instance().showError(FormLabel::withValue(GUI::GUI_TS("Download_failed"), ResultWords::of(result.code)));
        if (result.code < 0 || fileName.size() <= 3) return;
        // The alarm that was asked for, wherever the rows have moved it since.
        if (PushWarningCell* cell = visibleCellWithTag(SearchAlarmInfo::keyTag(alarmId).value_or(0)))
            cell->setAlarmImageName(alarmId);
        return;
    }
    if (result.code < 0) return;
    bool found = false;
    // Compares the file name each row would have, so a late thumbnail from an earlier list is
    // ignored.
    for (auto& row : m_rows) {
        const QString want = SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), row->pictureKey());
        if (!want.isEmpty() && QFileInfo(want).fileName() == fileName) {
            found = true;
            break;
        }
    }
    if (!found) return;
    // The key is the name up to its first dot: 12345.jpg gives 12345. keyTag turns it into the
    // same number that cellForRow set as the cell's tag.
    std::optional<uint64_t> id = SearchAlarmInfo::keyTag(fileName.section(u'.', 0, 0));
    PushWarningCell* cell = id ? visibleCellWithTag(*id) : nullptr;
    if (!cell) return;
    const QByteArray bytes = AlarmImages::readPicture(SearchAlarmInfo::thumbnailPath() + u'/' + fileName);
    QImage img;
    if (!bytes.isEmpty() && img.loadFromData(bytes) && !img.isNull()) {
        AlarmImages::show(cell->pushImageView(), img, fileName);
        cell->reloadCell();
    }
}

QByteArray PushWarningViewController::showImage(const QString& alarmId, int) const {
    const QString f = SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), alarmId);
    return f.isEmpty() ? QByteArray() : AlarmImages::readPicture(f);
}

QByteArray PushWarningViewController::showPic(const QString& alarmId, int) const {
    const QString f = SearchAlarmInfo::pictureFile(SearchAlarmInfo::path(), alarmId);
    return f.isEmpty() ? QByteArray() : AlarmImages::readPicture(f);
}

// Returns the thumbnail if it is stored. If not, asks for it and returns nothing; onPicture fills
// the cell when the file arrives.
QByteArray PushWarningViewController::findAlarmImage(int row) {
    if (row < 0 || row >= (int)m_rows.size()) return QByteArray();
    const PushWarningJson& item = *m_rows[(size_t)row];
    const QString picSize = item.getPicSize().value_or(QString());
    const QString id = item.pictureKey();
    std::optional<uint64_t> value = SearchAlarmInfo::alarmId(item.getuId().value_or(QString()));
    // No request is made for an alarm without a picture size or with an ID that is no number,
    // since setUId needs one.
    if (picSize.isEmpty() || !value || !m_search) return QByteArray();
    m_search->setUId(*value);
    QByteArray cached = showImage(id, row);
    if (!cached.isEmpty()) return cached;
    m_search->setFileName(SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), id));
    m_search->searchAlarmThumbnail();
    return QByteArray();
}

void PushWarningViewController::beginDownlaodAlarmPic(int row) {
    if (row < 0 || row >= (int)m_rows.size() || !m_search) return;
    const PushWarningJson& item = *m_rows[(size_t)row];
    const QString picSize = item.getPicSize().value_or(QString());
    const QString id = item.pictureKey();
    std::optional<uint64_t> value = SearchAlarmInfo::alarmId(item.getuId().value_or(QString()));
    if (picSize.isEmpty() || !value) return;
    m_search->setUId(*value);
    if (!showPic(id, row).isEmpty()) {
        if (PushWarningCell* cell = visibleCellWithTag(SearchAlarmInfo::keyTag(id).value_or(0)))
            cell->setAlarmImageName(id);
        return;
    }
    const QString target = SearchAlarmInfo::pictureFile(SearchAlarmInfo::path(), id);
    // A picture that could not be kept is not asked for: the tap says why instead.
    const QFileInfo folder(SearchAlarmInfo::path());
    if (!folder.isDir() || !folder.isWritable()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Alarm_Picture_Not_Saved_Read_Only"));
        return;
    }
    // One download per file: a second request would write the same file at the same time.
    if (m_pendingPictures.count(target)) return;
    m_selectTag = row;
    m_search->setFilePath(target);
    if (m_search->searchAlarmPic() != 0) return;
    // The key is the exact path given to setFilePath, as onPicture looks it up by the path it
    // receives. Added only after a good start, since an entry blocks further downloads of this
    // picture until an answer removes it.
    m_pendingPictures[target] = id;
    ProgressHUD::instance().showStatus(GUI::GUI_TS("xlistview_header_hint_loading"));
}

double PushWarningViewController::heightForRow(int row) {
    PushWarningCell measure(false);
    measure.detailLabel()->setText(RowText(*m_rows[(size_t)row], false));
    return measure.heightForCell();
}

QWidget* PushWarningViewController::cellForRow(int row) {
    // When there is no cell to reuse, a new one is made. A reused one still holds the last alarm's
    // data, so index, text, picture and tag are all set again below.
    auto* cell = qobject_cast<PushWarningCell*>(m_table->dequeueReusableCell());
    if (!cell) cell = new PushWarningCell(true);
    cell->index = row;
    cell->delegate = this;
    const PushWarningJson& item = *m_rows[(size_t)row];
    cell->detailLabel()->setText(RowText(item, true));
    cell->resize(m_table->width(), cell->height());
    // Comes after the text and the width, as the layout is worked out from both.
    cell->reloadCell();
    const QByteArray data = findAlarmImage(row);
    QImage img;
    const QString id = item.pictureKey();
    if (!data.isEmpty() && img.loadFromData(data) && !img.isNull())
        AlarmImages::show(cell->pushImageView(), img, QFileInfo(SearchAlarmInfo::pictureFile(SearchAlarmInfo::thumbnailPath(), id)).fileName());
    else
        AlarmImages::showStandIn(cell->pushImageView(), QStringLiteral("bg.png"));
    std::optional<uint64_t> tag = SearchAlarmInfo::keyTag(id);
    cell->setTag(tag ? *tag : 0);
    return cell;
}

void PushWarningViewController::backAction() {
    // Goes before m_rows.clear(): the table's callbacks for height and cell index m_rows without a
    // range check.
    if (m_table) m_table->clearDataSource();
    m_rows.clear();
    // A picker call that comes while the screen closes must not start a new search.
    if (m_picker) m_picker->setDelegate(nullptr);
    dismissViewController(true);
}

void PushWarningViewController::viewDidDisappear() {
    TESK_DeleteOldFiles(SearchAlarmInfo::path().toUtf8().constData(), 7, nullptr);
}

QList<QVariantMap> PushWarningViewController::alarmInformation() const {
    QString device = m_devSerial;
    if (NSDeviceInfoPtr d = AppState::instance().GetDevInfoBySN(m_devSerial); d && !d->name().isEmpty()) device = d->name();
    QList<QVariantMap> out;
    for (const auto& row : m_rows) {
        QVariantMap r;
        r.insert(QStringLiteral("DevName"), device);
        r.insert(QStringLiteral("Date"), row->getStartTime().value_or(QString()));
        // Picks the type as RowText does for the cells, so both screens use the same words.
        const std::optional<QString> ext = row->getExtInfo();
        r.insert(QStringLiteral("Type"),
                 GUI::GUI_TS((ext ? *ext : PushWarningJson::eventTextKey(row->getEvent().value_or(QString()))).toUtf8().constData()));
        // The device's channel as the channel bar counts it, from 0 ("00" is channel 0).
        const QString channel = row->getChannel().value_or(QString());
        bool number = false;
        // For example "03" becomes "3", while text that is no number is passed on as sent.
        const int n = channel.toInt(&number);
        r.insert(QStringLiteral("Channel"), number ? QString::number(n) : channel);
        out.push_back(r);
    }
    return out;
}

// Hands over a copy of the rows, so a search that ends later does not change the list the
// information screen was given.
void PushWarningViewController::openAlarmInformation() {
    NavigationStack* nav = NavigationStack::of(this);
    if (!nav) return;
    // What the list says while it lists nothing (still searching, the failure's words, no
    // alarm) is what the information screen says too.
    QString words;
    if (m_empty && !m_empty->isHidden() && !m_empty->text().isEmpty()) words = m_empty->text();
    else if (m_spinnerOn || (m_refresh && m_refresh->isRefreshing())) words = GUI::GUI_TS("xlistview_header_hint_loading");
    nav->present(new AlarmInfomationViewController(alarmInformation(), words), true);
}
