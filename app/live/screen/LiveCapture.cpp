// Snapshots and local recordings of the live view's windows.
#include "LiveCapture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/MediaIndex.h"
#include "shell/PlistFile.h"
#include "shell/PlayWindowCommon.h"
#include "shell/ProgressHUD.h"
#include "shell/ThumbnailCache.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {
constexpr int kRecordRollMs = 60 * 1000;
} // namespace

LiveCapture::LiveCapture(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

LiveCapture::~LiveCapture() = default;

QString LiveCapture::counterText(int64_t count) {
    QString t = QString::asprintf("%i", (int)count);
    while (t.size() < 6) t += QStringLiteral("1");
    return t;
}

QString LiveCapture::timeText() { return UiNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString LiveCapture::unusedPath(const QString& base, const QString& ext) {
    // The time-and-counter names repeat (counts 1 and 11; two windows in one second): a
    // taken name gets a suffix rather than overwriting a file.
    QString p = base + ext;
    for (int n = 2; m_taken.contains(p) || QFile::exists(p); n++) p = base + QStringLiteral("_%1").arg(n) + ext;
    m_taken.insert(p);
    return p;
}

// ---- snapshot ----

void LiveCapture::snapshot() {
    if (m_host.blocked()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("capture_failure_pause"), 2000);
        return;
    }
    m_host.pressed();
    m_snapshots++;
    const QString dir = ZQPaths::getPhotoPath();
    QDir().mkpath(dir);
    const QString path = unusedPath(dir + QStringLiteral("/") + timeText() + counterText(m_snapshots), QStringLiteral(".jpg"));
    TESK_MediaSnapImage(m_host.handle(m_host.selected()), QFile::encodeName(path).constData(), 0);
}

QString LiveCapture::thumbnail(const QString& user, const QString& devName, int channel) {
    const QString folder = ThumbnailCache::userFolder(user == "Local" ? QStringLiteral("Local") : user);
    if (folder.isEmpty()) return QStringLiteral("bg.png");
    QFileInfo fi(folder);
    if (!fi.exists() || !fi.isDir()) PlistFile::MakePath(folder);
    const QString file = ThumbnailCache::file(folder, devName, channel);
    if (!file.isEmpty()) TESK_MediaSnapImage(m_host.handle(channel), QFile::encodeName(file).constData(), 1);
    return QStringLiteral("bg.png");
}

// ---- recording ----

void LiveCapture::toggleRecord() {
    if (m_host.blocked()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 2000);
        return;
    }
    m_host.pressed();
    const int k = m_host.selected();
    if (k < 0 || k >= m_host.count()) return;
    if (m_host.recording(k)) {
        stop(k);
        return;
    }
    if (!m_host.playing(k)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 1000);
        return;
    }
    record(k);
    if (!m_rollTimer) {
        // Each tick closes the files being written and starts new ones, for the recording
        // windows only (a window merely selected at that moment is left alone).
        m_rollTimer = std::make_unique<UiTimer>(kRecordRollMs, true, [this] {
            bool any = false;
            for (int i = 0; i < m_host.count(); i++) {
                if (!m_host.recording(i)) continue;
                any = true;
                m_rolledPath[i] = m_recordPath.value(i);
                record(i);
            }
            if (!any) m_rollTimer.reset();
        });
    }
}

void LiveCapture::record(int k) {
    if (k < 0 || k >= m_host.count()) return;
    const QString dir = ZQPaths::getVideoPath();
    QDir().mkpath(dir);
    const QString ext = m_host.fisheye(k) ? QStringLiteral(".fvideo") : QStringLiteral(".mp4");
    const QString path = unusedPath(dir + QStringLiteral("/") + timeText(), ext);
    m_recordPath[k] = path;
    TESK_MediaStartRecord(m_host.handle(k), QFile::encodeName(path).constData(), 0);
}

void LiveCapture::stop(int k) {
    if (k >= 0 && k < m_host.count() && m_host.handle(k) >= 1 && m_host.recording(k))
        TESK_MediaStopRecord(m_host.handle(k), 0);
    // The timer goes with the last recording: another window may still be recording.
    bool other = false;
    for (int i = 0; i < m_host.count(); i++)
        if (i != k && m_host.recording(i)) other = true;
    if (!other) m_rollTimer.reset();
}

void LiveCapture::stopAllForLeaving() {
    m_leaving = true;
    stopAll();
}

void LiveCapture::stopAll() {
    for (int i = 0; i < m_host.count(); i++)
        if (m_host.recording(i) && std::find(m_leavingWindows.begin(), m_leavingWindows.end(), i) == m_leavingWindows.end())
            m_leavingWindows.push_back(i);
    m_leavingLeft = (int)m_leavingWindows.size();
    if (m_leavingLeft == 0) return;
    for (int i : m_leavingWindows) TESK_MediaStopRecord(m_host.handle(i), 0);
    m_rollTimer.reset();
}

void LiveCapture::ended() {
    for (int i = 0; i < m_host.count(); i++)
        if (m_host.recording(i)) return;
    m_rollTimer.reset();
}

// ---- answers ----

void LiveCapture::startAnswer(int result, int sender, const QString& path) {
    m_lastResult = result;
    if (result != 0) {
        m_lastFailure = PlayWindowCommon::RecordFailureWords(result);
        // Also the next segment of a timer roll: this window records no more.
        m_rolledPath.remove(sender);
        if (sender >= 0 && sender < m_host.count() && m_host.recording(sender)) m_host.show(false, sender);
        ended();
        // Said whatever the cause: a record key that only turns off tells the user nothing.
        ProgressHUD::instance().showError(m_lastFailure);
        return;
    }
    if (!path.isEmpty()) m_recordPath[sender] = path;  // the name the player really used
    // The player closed the segment a timer roll replaced: it is a finished recording too.
    const QString rolled = m_rolledPath.take(sender);
    if (!rolled.isEmpty()) MediaIndex::appendLater(this, ZQPaths::movieFilePath(), rolled);
    m_host.show(true, sender);
}

LiveCapture::Stopped LiveCapture::stopAnswer(int result, int sender, const QString& path) {
    m_lastStopResult = result;
    m_lastStopPath = path;
    if (result != 0) {
        // Also the end of a recording the full disk stopped: the window records no more.
        m_host.show(false, sender);
        ended();
        ProgressHUD::instance().showError(PlayWindowCommon::RecordFailureWords(result));
        return Stopped::Failed;
    }
    // Listed off the GUI thread; the user hears once it is (also after the screen has gone).
    MediaIndex::appendLater(nullptr, ZQPaths::movieFilePath(), path, [](bool listed) {
        if (listed) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_Video_success"));
        else ProgressHUD::instance().showError(GUI::GUI_TS("Catch_Video_failed"));
    });
    if (m_leaving) {
        if (--m_leavingLeft > 0) return Stopped::LeavingWaits;
        m_leavingWindows.clear();
        return Stopped::LeavingDone;
    }
    m_host.show(false, sender);
    return Stopped::Stopped;
}
