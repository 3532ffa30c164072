/*
 * Runs one playback window: it searches a day's recordings, starts playing when the search
 * succeeds, and passes tool bar keys and player results between window, SDK and delegate. The play
 * handle is kept both here and in the tool bar control, so both must be set and cleared together.
 * A null device address marks a freed window, for which late search and capability results start
 * nothing. m_shouldPlay records whether covering the screen should pause the window: 0 nothing to
 * pause, 2 playing, 1 paused by the cover. Stopping is delayed, so its callback checks that its
 * objects still exist.
 */
#include "playback/PlayBackControl.h"
#include <QCoreApplication>
#include "TeskSDK/TeskSDK.h"
#include "playback/PlaybackModel.h"
#include "shell/MediaIndex.h"
#include "shell/GUI.h"
#include "shell/NetHelpers.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

PlaybackCapability::Maker& TheMaker() {
    static PlaybackCapability::Maker maker;
    return maker;
}

constexpr int kSpeedLabels = 7;

} // namespace

void PlaybackCapability::setMaker(Maker maker) { TheMaker() = std::move(maker); }

std::unique_ptr<PlaybackCapability> PlaybackCapability::make() {
    // Without a maker there is no capability object, and users of the result must check for null.
    return TheMaker() ? TheMaker()() : nullptr;
}

// ---- toolbar actions ----

PlayToolbarControl::PlayToolbarControl(QObject* parent) : TeskMsgListener(parent) {}

QString PlayToolbarControl::recordPath() const {
    // The file is named after the system time, and the extension follows m_isYuv, which therefore
    // has to be set before recording starts.
    return ZQPaths::getVideoPath() + QStringLiteral("/%1%2").arg(GUI::GetSystemTimeString(),
                                                                 m_isYuv ? QStringLiteral(".fvideo") : QStringLiteral(".mp4"));
}

QString PlayToolbarControl::capturePath() {
    return ZQPaths::getPhotoPath() + QStringLiteral("/%1.jpg").arg(GUI::GetSystemTimeString());
}

int PlayToolbarControl::toolbarChangeSpeed(int index) {
    if (index < 0 || index >= kSpeedLabels || m_playHandle <= 0) return -1;
    // The seven labels map to speeds -3 to 3: index 0 sends -3, index 3 sends 0 and index 6 sends
    // 3. Any other index, or no handle, returns -1 without calling the SDK.
    return TESK_MediaSetPlaySpeed(m_playHandle, index - 3, 0);
}

int PlayToolbarControl::seekToTime(int second) {
    if (m_playHandle <= 0) return -1;
    return TESK_MediaSeekToTime(m_playHandle, second, 0, 0);
}

void PlayToolbarControl::toolbarEvent(int tag) {
    // Without a handle no key does anything, so recording and sound must be ended before the
    // handle is cleared.
    if (m_playHandle <= 0) return;
    switch (tag) {
    case 1:
        stopRecord();
        stopVoice();
        break;
    case 2:
        // Keys 2 and 5 are toggles: the current mode decides between start and stop.
        if (m_voiceMode != 0) stopVoice();
        else startVoice();
        break;
    case 4: startCapture(); break;
    case 5:
        if (m_recordMode != 0) stopRecord();
        else startRecord();
        break;
    default: break;
    }
}

void PlayToolbarControl::startVoice() {
    if (m_voiceMode == 0) {
        m_voiceMode = 1;
        TESK_MediaSetSound(m_playHandle, 100, 0);
    }
    // The delegate is told even when the mode did not change, so it can bring its button into
    // line.
    if (m_delegate) m_delegate->ToolbarControlVoiceDelegate(m_voiceMode);
}

void PlayToolbarControl::stopVoice() {
    if (m_voiceMode == 1) {
        m_voiceMode = 0;
        TESK_MediaSetSound(m_playHandle, 0, 0);
    }
    if (m_delegate) m_delegate->ToolbarControlVoiceDelegate(m_voiceMode);
}

void PlayToolbarControl::startCapture() {
    TESK_MediaSnapImage(m_playHandle, capturePath().toUtf8().constData(), 0);
}

void PlayToolbarControl::startRecord() {
    if (m_recordMode != 0) return;
    // Set before the result is known, so a second call does not start another recording.
    // PlayBackControl puts it back to 0 if the start is reported as failed.
    m_recordMode = 1;
    TESK_MediaStartRecord(m_playHandle, recordPath().toUtf8().constData(), 0);
}

void PlayToolbarControl::stopRecord() {
    // A stop goes to the SDK only for a recording that was started, so calling this twice is
    // harmless.
    if (m_recordMode != 1) return;
    m_recordMode = 0;
    TESK_MediaStopRecord(m_playHandle, 0);
}

// ---- window controller ----

PlayBackControl::PlayBackControl(int index, QObject* parent) : QObject(parent), m_index(index) {
    m_searchModel = std::make_unique<SearchModel>();
    m_searchModel->setDelegate(this);
    m_searchModel->setIndex(index);
    m_toolbarControl = std::make_unique<PlayToolbarControl>();
    m_toolbarControl->setDelegate(this);
    m_capab = PlaybackCapability::make();
    if (m_capab) m_capab->onResult = [this] { CapabilityControlGetResult(); };
    m_basePlay = new PlayBackWindow();
    m_basePlay->setIndexTag(index);
    m_basePlay->setDelegate(this);
    m_basePlay->playView()->setBorderWidth(0.5);
}

PlayBackControl::~PlayBackControl() {
    // The callbacks are cut before the members go, so none of them reaches an object that is half
    // destroyed.
    m_searchModel->setDelegate(nullptr);
    if (m_capab) m_capab->onResult = nullptr;
    if (m_basePlay) {
        // The window ends its player as it goes.
        m_basePlay->setDelegate(nullptr);
        delete m_basePlay.data();
    }
}

void PlayBackControl::searchByTime(const QDateTime& date) {
    m_basePlay->playView()->resumePlay();
    // Kept because startPlayBack() takes the day from it once the search has answered.
    m_playDate = date;
    m_searchModel->setDeviceMac(m_deviceMac);
    m_searchModel->setChannel(m_channel);
    // The window gets the same device and channel as the search, so the playback that follows asks
    // for what was searched.
    m_basePlay->setDeviceMac(m_deviceMac);
    m_basePlay->setChannel(m_channel);
    m_searchModel->searchByTime(date);
}

void PlayBackControl::getCapability() {
    if (!m_capab) return;
    m_capab->setDeviceMac(m_deviceMac);
    m_capab->setChannel(m_channel);
    m_capab->getCapability();
}

void PlayBackControl::startPlayBack() {
    H264_DVR_FINDINFO info{};
    info.nChannelN0 = m_channel;
    info.nFileType = 0;
    const QDate d = m_playDate.date();
    // Asks for the whole day of the search, from 00:00:00 to 23:59:59, whatever time of day
    // m_playDate carries.
    info.startTime = SDVRTime6{d.year(), d.month(), d.day(), 0, 0, 0};
    info.endTime = SDVRTime6{d.year(), d.month(), d.day(), 23, 59, 59};
    m_basePlay->playView()->resumePlay();
    m_playHandle = m_basePlay->startPlayback(&info);
    // Handed over at once, since the tool bar acts only on a handle above 0.
    m_toolbarControl->setPlayHandle(m_playHandle);
    if (m_delegate) m_delegate->playBackStarted(m_index);
}

void PlayBackControl::searchAndPlay() {
    // A running search is left alone, as its result starts playback by itself. With no search done
    // one is begun, provided a device is set; after a successful one only a stopped window is
    // started.
    switch (m_searchModel->searchMode()) {
    case SearchModel::Searching: break;
    case SearchModel::Idle:
        if (!m_deviceMac.isNull()) searchByTime(m_playDate);
        break;
    case SearchModel::Found:
        if (m_basePlay->Statues() == PlayBackWindow::Stopped) startPlayBack();
        break;
    default: break;
    }
}

void PlayBackControl::didselectPlayViewEvent() {
    searchAndPlay();
    // The stop calls go to the handle the tool bar holds, so they come before it may be given
    // another one below.
    stopVoiceAndRecord();
    const int h = m_basePlay->checkPlayStatuPlaying();
    if (h > 0) {
        m_playHandle = h;
        m_toolbarControl->setPlayHandle(h);
    } else {
        m_basePlay->pauseAndResumePlay(-1);
    }
}

void PlayBackControl::toolbarEvent(int tag) {
    // Refreshed on every key, because recordPath() picks the extension from it when key 5 starts a
    // recording.
    m_toolbarControl->setIsYuv(m_basePlay->isFeyeYuv());
    if (m_basePlay->Statues() != PlayBackWindow::Playing) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Invalid_Operation"));
        return;
    }
    // Runs before the handle is cleared below, so that key 1 can still stop recording and sound on
    // it.
    m_toolbarControl->toolbarEvent(tag);
    // The stop key frees the window whatever the tool bar's handle (a window that plays always
    // has one; the tool bar's own steps are what a missing handle leaves out).
    if (tag == 1) {
        stopPlayState();
        stopPlayBack();
    }
}

int PlayBackControl::toolbarChangeSpeed(int index) { return m_toolbarControl->toolbarChangeSpeed(index); }

int PlayBackControl::speedIndex() const {
    TeskResumePlan plan{};
    PlaybackModel* m = m_basePlay ? m_basePlay->model() : nullptr;
    // The reverse of toolbarChangeSpeed(): speed -2 gives label 1. Without a model, a plan or a
    // speed in range, the middle label 3 is reported.
    if (m && m->plan(&plan) && plan.speed >= -3 && plan.speed <= 3) return plan.speed + 3;
    return 3;
}

void PlayBackControl::playWindowSpeedTaken() {
    if (m_delegate) m_delegate->playBackSpeedTaken(m_index);
}

void PlayBackControl::seekToTime(int second) {
    // Not sent (no player, or one that is gone): the window does not look busy and keeps saying
    // why its playback is not there. Its answer comes through the main loop, after this.
    if (m_toolbarControl->seekToTime(second) != 0) {
        // A nonzero result covers both a missing handle, where seekToTime() returns -1, and a call
        // the SDK turned down.
        m_basePlay->seekNotSent();
        return;
    }
    m_basePlay->seekStarted();
}

bool PlayBackControl::checkIntelPlayType() const {
    return m_basePlay->intelPlayBack() && m_basePlay->intelPlayBack()->isChecked();
}

bool PlayBackControl::checkFeyeScrollType() const {
    // On a network that checkSSID() matches the answer is no, whatever the window shows; otherwise
    // it depends on the window's picture type.
    if (NetHelpers::checkSSID(NetHelpers::getCurrent_SSID())) return false;
    return !m_basePlay->isFeyeYuv();
}

void PlayBackControl::stopVoiceAndRecord() {
    // The mode has to be checked first: tags 2 and 5 are toggles and would switch sound or
    // recording on if they were off.
    if (m_toolbarControl->voiceMode() == 1) m_toolbarControl->toolbarEvent(2);
    if (m_toolbarControl->recordMode() == 1) m_toolbarControl->toolbarEvent(5);
}

void PlayBackControl::viewDisappearAndPause() {
    // Only a window in state 2 is paused and moved to 1. viewAppearAndResume() resumes from 1
    // alone, so a window that was not paused here is not set playing by the return.
    if (m_shouldPlay != 2) return;
    m_shouldPlay = 1;
    stopVoiceAndRecord();
    m_basePlay->pauseAndResumePlay(1);
}

void PlayBackControl::viewAppearAndResume() {
    if (m_shouldPlay != 1) return;
    m_shouldPlay = 2;
    m_basePlay->pauseAndResumePlay(0);
}

void PlayBackControl::stopPlayState() {
    m_playHandle = 0;
    m_shouldPlay = 0;
    m_toolbarControl->setPlayHandle(0);
    m_toolbarControl->setIsYuv(false);
}

void PlayBackControl::presentViewDismiss() {
    // Called directly and not through the toggling keys, while the tool bar still has its handle;
    // stopPlayBack() clears it later.
    m_toolbarControl->stopRecord();
    m_toolbarControl->stopVoice();
    stopPlayBack();
}

void PlayBackControl::stopPlayBack() {
    // A stopped window plays nothing, so covering the screen has nothing to pause.
    m_shouldPlay = 0;
    QPointer<PlayBackControl> self(this);
    // The window plays on until the delay has passed. By then this object or the window may be
    // gone, so both are checked.
    RunAfter(kStopDelayMs, this, [self] {
        if (!self) return;
        if (self->m_basePlay) self->m_basePlay->stopPlay();
        self->m_playHandle = 0;
        self->m_toolbarControl->setPlayHandle(0);
        // Marks the window as free: a search result that comes in later is still shown to the
        // delegate but starts no playback.
        self->m_deviceMac = QString();
    });
}

void PlayBackControl::addTimeDelegate(int32_t second) {
    if (m_delegate) m_delegate->refreshWithAddTimeDelegate(second, m_index);
}

void PlayBackControl::searchResultDelegate(const QList<VIDEO_CONTENT>& list) {
    if (m_delegate) m_delegate->refreshProgressWithSearchResult(list, m_index);
    // The window may have been freed while the search ran.
    if (m_deviceMac.isNull()) return;
    startPlayBack();
}

void PlayBackControl::searchFileErrorDelegate() {
    // A negative error means the search itself failed and its reason is shown; otherwise the day
    // simply has no recordings. The delegate gets the model's list in both cases, so the progress
    // display is refreshed too.
    if (m_searchModel->lastError() < 0) m_basePlay->showSearchFailed(m_searchModel->failureText());
    else m_basePlay->showNoRecord();
    if (m_delegate) m_delegate->refreshProgressWithSearchResult(m_searchModel->array_Video(), m_index);
}

void PlayBackControl::mediaPlayerTimeInfo(MediaPlayerModel* m, int t) {
    if (m_delegate) m_delegate->mediaPlayerTimeInfo(m, t, m_index);
}

void PlayBackControl::mediaPlayerStartRecordResult(MediaPlayerModel* m, int result, int sender, const QString& path) {
    // The recording did not start, so the mode goes back to 0; otherwise the next press of key 5
    // would try to stop it instead of starting one.
    if (result != 0) m_toolbarControl->setRecordMode(0);
    if (m_delegate) m_delegate->mediaPlayerStartRecordResult(m, result, sender, path);
}

void PlayBackControl::mediaPlayerStopRecordResult(MediaPlayerModel* m, int result, int sender, const QString& path) {
    // Only a recording that ended well and has a path is listed; the delegate hears of the others
    // as well.
    if (result == 0 && !path.isEmpty()) appendToMovieIndex(path);
    if (m_delegate) m_delegate->mediaPlayerStopRecordResult(m, result, sender, path);
}

void PlayBackControl::appendToMovieIndex(const QString& path) {
    // Listed off the GUI thread, through the one index helper the live windows use too.
    MediaIndex::appendLater(this, ZQPaths::movieFilePath(), path);
}

void PlayBackControl::playViewAddTapGesture(PlaybackDisplayView* v) {
    if (m_delegate) m_delegate->playViewAddTapGesture(v);
}

void PlayBackControl::playWindowStatusChanged(int status) {
    // The first picture makes the window one that covering the screen pauses.
    if (status == PlayBackWindow::Playing && m_shouldPlay == 0) m_shouldPlay = 2;
    else if (status == PlayBackWindow::Stopped) m_shouldPlay = 0;
}

void PlayBackControl::ToolbarControlVoiceDelegate(int mode) {
    if (m_delegate) m_delegate->ToolbarControlVoiceDelegate(mode);
}

void PlayBackControl::CapabilityControlGetResult() {
    // The answer comes later than the request, so the window may have been freed by then; a null
    // device address shows that.
    if (m_capab && m_capab->SupportIntelligentPlayBack() && !m_deviceMac.isNull()) m_basePlay->setSupportIntelligentPlayBack();
}
