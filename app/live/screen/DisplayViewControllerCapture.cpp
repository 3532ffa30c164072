// Snapshot, local recording and image flip of the live view.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include "DisplayViewController.h"
#include "LiveToolBars.h"
#include "LiveDeviceRecords.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kRecordRollMs = 60 * 1000;


} // namespace

// ---- snapshot ----

QString DisplayViewController::captureCounterText(int64_t count) {
    QString t = QString::asprintf("%i", (int)count);
    while (t.size() < 6) t += QStringLiteral("1");
    return t;
}

QString DisplayViewController::unusedMediaPath(const QString& base, const QString& ext) {
    // The time-and-counter names repeat (counts 1 and 11; two windows in one second): a
    // taken name gets a suffix rather than overwriting a file.
    QString p = base + ext;
    for (int n = 2; m_takenPaths.contains(p) || QFile::exists(p); n++) p = base + QStringLiteral("_%1").arg(n) + ext;
    m_takenPaths.insert(p);
    return p;
}

void DisplayViewController::btnCaptureClicked(QWidget*) {
    if (getCurrenDisPlayViewStatues()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("capture_failure_pause"), 2000);
        return;
    }
    m_bars->keepAwake();
    _regularNum++;
    const QString dir = ZQPaths::getPhotoPath();
    QDir().mkpath(dir);
    const QString path =
        unusedMediaPath(dir + QStringLiteral("/") + getSystemTimeString() + captureCounterText(_regularNum), QStringLiteral(".jpg"));
    TESK_MediaSnapImage(entryHandle(_nSelectIndex), QFile::encodeName(path).constData(), 0);
}

// ---- recording ----

void DisplayViewController::btnRecordClicked(QWidget*) {
    if (getCurrenDisPlayViewStatues()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 2000);
        return;
    }
    m_bars->keepAwake();
    const int k = _nSelectIndex;
    if (k < 0 || k >= (int)_displayDataArray.size()) return;
    if (_displayDataArray[k].value("IFRecording").toString() != "NO") {
        stopRecordMedia(k);
        return;
    }
    if (_displayArray[k]->Statues() != BaseplayViewController::Playing) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 1000);
        return;
    }
    recordMedia(k);
    if (!_recodeTimer) {
        // Each tick closes the files being written and starts new ones, for the recording
        // windows only (a window merely selected at that moment is left alone).
        _recodeTimer = std::make_unique<UiTimer>(kRecordRollMs, true, [this] {
            bool any = false;
            for (int i = 0; i < (int)_displayDataArray.size(); i++) {
                if (_displayDataArray[i].value("IFRecording").toString() != "YES") continue;
                any = true;
                m_rolledPath[i] = m_recordPath.value(i);
                recordMedia(i);
            }
            if (!any) _recodeTimer.reset();
        });
    }
}

void DisplayViewController::recordMedia(int k) {
    if (k < 0 || k >= (int)_displayArray.size()) return;
    const QString dir = ZQPaths::getVideoPath();
    QDir().mkpath(dir);
    const QString ext = _displayArray[k]->isFeyeYuv() ? QStringLiteral(".fvideo") : QStringLiteral(".mp4");
    const QString path = unusedMediaPath(dir + QStringLiteral("/") + getSystemTimeString(), ext);
    m_recordPath[k] = path;
    TESK_MediaStartRecord(entryHandle(k), QFile::encodeName(path).constData(), 0);
}

// ---- image flip ----

void DisplayViewController::btnReversalClicked(QWidget*) {
    m_bars->resetIdle();
    const int k = _nSelectIndex;
    if (k >= 0 && k < (int)_displayArray.size() && _displayArray[k]->isFeyeYuv()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("No_Support_Fish"), 1000);
        return;
    }
    if (m_records->flip(curDevSN.toUtf8()) != LiveDeviceRecords::Flip::Sent) return;
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Set_image_cfg"));
}
