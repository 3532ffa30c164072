/*
 * Holds the steps that play windows share: starting or restarting a player, pausing and resuming
 * it, announcing whether paging is allowed, and turning result codes into words for the user. The
 * functions keep no state between calls. SnapshotTaken gets its failure text from
 * SnapshotFailureWords; the word functions return translated text, while StreamAwayKey returns a
 * bare key.
 */
#include "shell/PlayWindowCommon.h"
#include <QVariantMap>
#include "TeskSDK/TeskSDK.h"
#include "shell/GUI.h"
#include "shell/MediaIndex.h"
#include "shell/MediaPlayerModel.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"

namespace PlayWindowCommon {

// Acts only on a stopped or starting player; in another state, or without a player, it returns 0
// and resume is not called. The resume step runs first, so its work is done before the player is
// told to start.
int RestartUnlessPlaying(MediaPlayerModel* m, const std::function<void()>& resume) {
    if (!m) return 0;
    switch (m->status()) {
    case MediaPlayerModel::StatusStopped:
        if (resume) resume();
        return m->start();
    case MediaPlayerModel::StatusStarting:
        if (resume) resume();
        return m->restart();
    default:
        return 0;
    }
}

bool PauseOrResume(MediaPlayerModel* m, int mode) {
    bool pause = mode == 1;
    // Mode 1 pauses, -1 toggles and other values resume. A toggle without a player counts as a
    // pause, so true comes back although nothing was called.
    if (mode == -1) pause = !(m && m->status() == MediaPlayerModel::StatusPaused);
    if (m) {
        if (pause) m->pause();
        else m->resumue();
    }
    return pause;
}

void PostPagingAllowed(bool forbidden) {
    // The SSID is looked up only when paging is not already forbidden. A null payload announces no
    // paging, a message object announces that it is allowed.
    const bool noPaging = forbidden || NetHelpers::checkSSID(NetHelpers::getCurrent_SSID());
    if (noPaging) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlayViewCheckScrollType), nullptr);
        return;
    }
    NSMessage msg;
    msg.nsObj = QVariantMap{{QString(""), QString("")}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlayViewCheckScrollType), &msg);
}

QString SnapshotFailureWords(int result) {
    if (result == EE_NO_SPACE) return GUI::GUI_TS("Snapshot_Not_Saved_No_Space");
    if (result == EE_FILE_OPEN) return GUI::GUI_TS("Snapshot_Not_Saved_Cannot_Write");
    if (result == EE_NOT_FOUND) return GUI::GUI_TS("Snapshot_Not_Taken_No_Picture");
    if (result == EE_FAILED) return GUI::GUI_TS("Snapshot_Not_Saved_Not_Made");
    return GUI::GUI_TS("Catch_image_failed");
}

QString RecordFailureWords(int result) {
    if (result == EE_NO_SPACE) return GUI::GUI_TS("Record_Not_Saved_No_Space");
    if (result == EE_FILE_OPEN) return GUI::GUI_TS("Record_Not_Saved_Cannot_Write");
    // Stopped before its first picture: nothing was kept, and the user can tell why.
    if (result == EE_NO_FRAME) return GUI::GUI_TS("Record_Time_Too_Short");
    return GUI::GUI_TS("Catch_Video_failed");
}

// A failure is shown at once and its words returned. An empty return means only that the index
// write was handed over: its outcome is shown later.
QString SnapshotTaken(QObject* owner, const QString& path, int result) {
    if (result != 0) {
        const QString words = SnapshotFailureWords(result);
        ProgressHUD::instance().showError(words);
        return words;
    }
    // The index is written off the GUI thread; the user hears once it is.
    MediaIndex::appendLater(owner, ZQPaths::pictureFilePath(), path, [](bool listed) {
        if (listed) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_image_success_ios"));
        else ProgressHUD::instance().showError(GUI::GUI_TS("Catch_image_failed"));
    });
    return QString();
}

const char* StreamAwayKey(StreamAway why) {
    switch (why) {
    case StreamAway::DeviceLost: return "EE_DVR_SUB_CONNECT_ERROR";
    case StreamAway::MediaLinkClosed: return "Play_State_Media_Link_Closed";
    case StreamAway::NoPictures: return "Play_State_Stream_Stopped";
    }
    // Reached by a value outside the cases above, so the key is never null.
    return "Play_State_Stream_Stopped";
}

} // namespace PlayWindowCommon
