/*
 * Runs one download at a time for the download screen, taking queued recordings from the screen's
 * list first and time spans from its own list after them. startDownLoad picks the next item, one
 * of the two start methods works out a target path and gets a handle, and started() arms a silence
 * timer. Reports arrive in onReport and end in finished() or failed(): the first starts the next
 * item itself, the second waits for the answer to an alert. A nonzero m_handle means busy, and it
 * stays nonzero while that alert is open.
 */
#include "playback/DownloadQueue.h"
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include "playback/DownLoadViewController.h"
#include "playback/DownloadOrigins.h"
#include "shell/GUI.h"
#include "shell/MediaIndex.h"
#include "shell/PathComponent.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/RecordingsAdapter.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

DownloadQueue::DownloadQueue(DownLoadViewController* screen)
    : QObject(screen), m_screen(screen), m_recordings(new RecordingsAdapter(this)) {
    setObjectName(QStringLiteral("DownloadQueue"));
    connect(m_recordings, &RecordingsAdapter::download, this, &DownloadQueue::onReport);
    connect(screen, &DownLoadViewController::startDownLoadRequested, this, &DownloadQueue::startDownLoad);
}

DownloadQueue::~DownloadQueue() {
    cancelSilence();
    if (m_alert) m_alert->deleteLater();
    // Leaving ends the running download; its partial file goes, nothing enters the index.
    if (m_handle != 0 && !m_failedHandles.contains(m_handle)) {
        TESK_DevStopDownload(m_handle);
        dropPartial(m_path);
    }
    if (!m_failedPath.isEmpty()) dropPartial(m_failedPath);
}

void DownloadQueue::dropPartial(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isFile()) QFile::remove(path);
}

// Builds the name from the recording's begin time and falls back to longer names when that one is
// taken: first with device and channel in front, then with _2, _3 and so on up to _999.
QString DownloadQueue::targetPath(int year, int month, int day, int hour, int minute, int second) const {
    const QString date = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    const QString ext = m_screen && m_screen->isFish() ? QStringLiteral(".fvideo") : QStringLiteral(".mp4");
    const QString dir = ZQPaths::getVideoPath();
    const QStringList listed = [] {
        QStringList out;
        for (const QVariant& v : PlistFile::readList(ZQPaths::movieFilePath())) out << v.toString();
        return out;
    }();
    // A name is taken if the file is on disk or the index lists it. Both are checked because
    // finished() adds to the index later, off the GUI thread, so a fresh file may not be listed
    // yet.
    auto taken = [&](const QString& p) { return QFileInfo::exists(p) || listed.contains(p); };
    QString path = dir + u'/' + date + ext;
    if (!taken(path)) return path;
    // Another device or channel recorded at the same second: keep both files.
    const QString who = m_screen ? PathComponent::encode(m_screen->deviceMac()) + QStringLiteral("_%1").arg(m_screen->channelNum())
                                 : QStringLiteral("dev");
    path = dir + u'/' + who + u' ' + date + ext;
    for (int n = 2; taken(path) && n < 1000; ++n) path = dir + u'/' + who + QStringLiteral("_%1 ").arg(n) + date + ext;
    return path;
}

void DownloadQueue::startDownLoad() {
    if (!m_screen) return;
    // The screen stopped the running file download from its row: its partial file goes.
    if (m_handle != 0 && m_type == 0 && m_file && m_screen->downloadHandle() != m_handle && !m_alert) {
        // startDownloadFile gave the screen this same handle, so a different one there means the
        // screen has let go of it. A failed download whose alert is open is left to answerFailure.
        cancelSilence();
        dropPartial(m_path);
        m_handle = 0;
        m_file.reset();
    }
    // Callers may ask for a start at any time: a running download, or a failed one waiting for its
    // answer, makes this return without effect.
    if (m_handle != 0) return;
    for (const RecordInfo& r : m_screen->fileArray()) {
        if (r.state != RecordInfo::Queued) continue;
        // Set before the start, because a refused start fails at once and answerFailure reads
        // m_type to tell a file from a span.
        m_type = 0;
        startDownloadFile(r);
        return;
    }
    m_type = 1;
    startDownloadTime();
}

void DownloadQueue::startDownloadFile(const RecordInfo& r) {
    RecordingFile f;
    f.channel = int(r.channelNo);
    f.sizeKiB = int(r.fileSize);
    f.fileName = r.fileName;
    f.begin = r.timeBegin;
    f.end = r.timeEnd;
    m_path = targetPath(r.timeBegin.year, r.timeBegin.month, r.timeBegin.day, r.timeBegin.hour, r.timeBegin.minute,
                        r.timeBegin.second);
    // A copy, so that finished() and answerFailure() can still name the record after the screen's
    // list has changed.
    m_file = r;
    const int h = m_recordings->downloadByFile(m_screen->deviceMac(), f, m_path);
    // Must come before started(), which emits changed(): startDownLoad takes a handle that differs
    // from the screen's as a stopped download.
    m_screen->setRunningDownload(r, h);
    started(h);
}

void DownloadQueue::startDownloadTime() {
    if (m_spans.isEmpty()) return;
    // The span stays first in the list while it runs; finished() or removeSpan() takes it out, so
    // a failed span can be tried again.
    H264_DVR_FINDINFO info = m_spans.first();
    const SDVRTime6& s = info.startTime;
    m_path = targetPath(s.dwYear, s.dwMonth, s.dwDay, s.dwHour, s.dwMinute, s.dwSecond);
    m_value = 0;
    m_file.reset();
    const int h = m_recordings->downloadByTime(m_screen->deviceMac(), info, m_path);
    started(h);
}

void DownloadQueue::started(int handle) {
    m_handle = handle;
    emit changed();
    if (handle <= 0) {
        // No download object: the same as a refused start.
        m_handle = handle == 0 ? -1 : handle;
        failed();
        return;
    }
    armSilence();
}

// Each Started or Progress report restarts this timer. If kSilenceMs pass without one, the
// download is stopped and treated as failed.
void DownloadQueue::armSilence() {
    cancelSilence();
    QPointer<DownloadQueue> self(this);
    const int h = m_handle;
    m_silenceId = TimerHost()->start(kSilenceMs, [self, h] {
        if (!self) return;
        // The timer has run out, so its id is forgotten before failed() calls cancelSilence. The
        // handle check then keeps a timer set for one download from stopping another.
        self->m_silenceId = 0;
        if (self->m_handle != h) return;
        TESK_DevStopDownload(h);
        self->failed();
    });
}

void DownloadQueue::cancelSilence() {
    if (m_silenceId) TimerHost()->cancel(m_silenceId);
    m_silenceId = 0;
}

void DownloadQueue::addSpan(const H264_DVR_FINDINFO& span) { m_spans.append(span); }

void DownloadQueue::removeSpan(int index) {
    if (index < 0 || index >= m_spans.size()) return;
    // The first span may be the one running, so it is stopped and its partial file removed before
    // the entry goes. With the alert open the download has already failed, and answerFailure does
    // the cleaning up.
    if (index == 0 && m_handle != 0 && m_type == 1 && !m_alert) {
        cancelSilence();
        TESK_DevStopDownload(m_handle);
        dropPartial(m_path);
        m_handle = 0;
    }
    m_spans.removeAt(index);
    startDownLoad();
}

void DownloadQueue::onReport(const DownloadReport& d) {
    // A failed download's later reports are not the running download's.
    if (m_failedHandles.contains(d.handle)) {
        if (d.stage == DownloadStage::Finished) m_failedHandles.remove(d.handle);
        return;
    }
    // Zero and negative handles stand for idle and refused, so no report can match them.
    if (d.handle != m_handle || m_handle <= 0) return;
    // An error at any stage (an end with one: a cut link, a full disk) left no file under the name.
    if (!d.result.ok()) return failed(d.result.code);
    switch (d.stage) {
    case DownloadStage::Started: armSilence(); break;
    case DownloadStage::Progress:
        armSilence();
        m_value = d.fraction();
        if (m_screen) m_screen->setDownloadValue(m_value);
        emit changed();
        break;
    case DownloadStage::Finished: finished(); break;
    }
}

void DownloadQueue::finished() {
    cancelSilence();
    ProgressHUD::instance().showSuccess(GUI::GUI_TS("Download_Finished"));
    // Listed off the GUI thread, in the order the downloads finish, with the device and channel
    // it came from (which the file's name does not always say).
    if (m_screen) DownloadOrigins::recordLater(this, m_path, m_screen->deviceMac(), m_screen->channelNum());
    MediaIndex::appendLater(this, ZQPaths::movieFilePath(), m_path);
    // The running span is the first one. It must leave the list before startDownLoad, which would
    // otherwise fetch it again.
    if (m_type == 1) {
        if (!m_spans.isEmpty()) m_spans.removeFirst();
    } else if (m_file && m_screen) {
        m_screen->markDownloaded(*m_file);
    }
    m_file.reset();
    // Cleared before startDownLoad, which returns at once while a handle is set. m_path has been
    // handed on by now, as the next start overwrites it.
    m_handle = 0;
    emit changed();
    startDownLoad();
}

void DownloadQueue::failed(int code) {
    cancelSilence();
    const bool full = code == EE_NO_SPACE;
    ProgressHUD::instance().showError(GUI::GUI_TS(full ? "Download_Not_Saved_No_Space" : "Download_failed"));
    // Remembered so that onReport drops late reports of this handle and the destructor does not
    // stop it a second time.
    if (m_handle > 0) m_failedHandles.insert(m_handle);
    m_failedPath = m_path;
    if (m_alert) return;
    auto* box = new QMessageBox(m_screen ? m_screen.data() : nullptr);
    box->setObjectName(QStringLiteral("downloadFailedAlert"));
    box->setWindowTitle(GUI::GUI_TS("warning"));
    box->setText(GUI::GUI_TS("warning"));
    box->setInformativeText(full ? GUI::GUI_TS("Download_Not_Saved_No_Space") + QStringLiteral("\n") +
                                       GUI::GUI_TS("Download_failed,ReLoad?")
                                 : GUI::GUI_TS("Download_failed,ReLoad?"));
    QPushButton* yes = box->addButton(GUI::GUI_TS("Yes"), QMessageBox::AcceptRole);
    QPushButton* no = box->addButton(GUI::GUI_TS("NO"), QMessageBox::RejectRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("NO"));
    connect(yes, &QPushButton::clicked, this, [this] { answerFailure(0); });
    connect(no, &QPushButton::clicked, this, [this] { answerFailure(1); });
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = box;
    box->open();
}

void DownloadQueue::answerFailure(int button) {
    if (m_alert) {
        QMessageBox* box = m_alert;
        // Cleared before close(), which deletes the box; the local pointer carries it until then.
        m_alert = nullptr;
        box->close();
    }
    // The partial file of the failed download, never the path of a later one.
    dropPartial(m_failedPath);
    m_failedPath.clear();
    // Type and record are copied out first, because the reset below and the next start overwrite
    // them.
    const bool wasFile = m_type == 0;
    const std::optional<RecordInfo> file = m_file;
    m_handle = 0;
    m_file.reset();
    if (m_screen) m_screen->clearRunningDownload();
    if (button == 0) {
        // A file whose download failed is queued again and comes in its turn.
        if (file && m_screen) m_screen->setRecordState(*file, RecordInfo::Queued);
        // A failed span is still first in m_spans, so "Yes" runs it again once no queued file is
        // ahead of it.
        startDownLoad();
        return;
    }
    if (!wasFile) {
        // "NO" to a failed span gives up every span still waiting, not only the one that failed.
        m_spans.clear();
    } else if (file && m_screen) {
        m_screen->setRecordState(*file, RecordInfo::Ready);
    }
    emit changed();
}
