#include "RemoteViewController.h"
#include <QDate>
#include <QFontMetricsF>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include "RemoteDisplayView.h"
#include "RemoteVRView.h"
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "playback/RecordMap.h"
#include "playback/SearchModel.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/PlayWindowCommon.h"
#include "shell/PlayerAdapter.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/ScreenLayout.h"
#include "shell/RecordingsAdapter.h"
#include "shell/RenderViewWidget.h"
#include "shell/SettingsStore.h"
#include "shell/SystemTime.h"
#include "shell/UIHelpers.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

constexpr int kMinutes = 1440;
// The pause answer's states.
constexpr int kPausedState = 2, kPlayingState = 1;
// No speed level: the speed request could not be asked.
constexpr int kSpeedNotAsked = 100;

QString TwoDigits(long v) { return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v); }

// The running player's plan (where, paused or not, at what speed it goes on); false without one.
bool PlanOf(int handle, TeskResumePlan* out) {
    return handle != 0 && TESK_GetAttr(handle, ETESK_PLAYER_ATTR_RESUME_PLAN, out) == 0;
}

bool PlanPaused(int handle) {
    TeskResumePlan p{};
    return PlanOf(handle, &p) && p.paused != 0;
}

} // namespace

RemoteViewController::RemoteViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("RemoteViewController"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("RemoteViewController { background: white; }"));
    m_recordings = new RecordingsAdapter(this);
    // Answers of an earlier day's or channel's search, or of the other mode, are dropped.
    connect(m_recordings, &RecordingsAdapter::dayMapFound, this, [this](SdkResult r, const RecordDayMap& map, int seq) {
        if (seq == m_searchSeq && m_playModel == 0) onMinuteMap(r, map);
    });
    connect(m_recordings, &RecordingsAdapter::cloudSectionsFound, this,
            [this](SdkResult r, const QList<CloudSection>& sections, int seq) {
                if (seq == m_searchSeq && m_playModel != 0) onCloudSpans(r, sections);
            });
    newPlayerAnswers();
}

RemoteViewController::~RemoteViewController() {
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    if (m_notFoundAlert) m_notFoundAlert->deleteLater();
}

void RemoteViewController::newPlayerAnswers() {
    if (m_player) {
        m_player->disconnect(this);
        m_player->deleteLater();
    }
    m_player = new PlayerAdapter(this);
    connect(m_player, &PlayerAdapter::playInfo, this, &RemoteViewController::onPlayInfo);
    connect(m_player, &PlayerAdapter::bufferingEnded, this, [this] { m_disPlayView->stopSpinner(); });
    // The SDK answers a speed with the level taken in place of a result; the list then shows
    // the player's plan (one refused goes back to it).
    connect(m_player, &PlayerAdapter::speedAnswered, this, [this](SdkResult r, int) {
        TeskResumePlan p{};
        if (r.code >= -3 && r.code <= 3 && PlanOf(m_handle, &p)) m_toolBars->speedAnswered(p.speed);
        else m_toolBars->speedAnswered(r.code);
    });
    // The pause shown is the plan's (the answer says the player took the request).
    connect(m_player, &PlayerAdapter::pauseAnswered, this, [this](SdkResult r, PlayState) {
        TeskResumePlan p{};
        onPauseAnswer(PlanOf(m_handle, &p) ? (p.paused ? kPausedState : kPlayingState) : r.code);
    });
    connect(m_player, &PlayerAdapter::snapshotTaken, this,
            [this](SdkResult r, const QString& path) { m_toolBars->snapshotAnswered(r, path); });
    connect(m_player, &PlayerAdapter::recordStarted, this, [this](SdkResult r, const QString&) { m_toolBars->recordStartAnswered(r); });
    connect(m_player, &PlayerAdapter::recordStopped, this,
            [this](SdkResult r, const QString& path) { m_toolBars->recordStopAnswered(r, path); });
    connect(m_player, &PlayerAdapter::yuvPicture, this, [this](const YuvPicture& p) { m_pictures->picture(p); });
    connect(m_player, &PlayerAdapter::infoFrame, this, &RemoteViewController::onInfoFrame);
    // The stream went away (the device link lost, its media link closed, or no media while
    // playing): said over the picture, the spinner turning, until it is back; the player asks
    // for it again.
    auto away = [this](PlayWindowCommon::StreamAway why) {
        m_streamAway = true;
        const QString words = GUI::GUI_TS(PlayWindowCommon::StreamAwayKey(why));
        ProgressHUD::instance().showError(words, 1500);
        m_disPlayView->showWords(words);
        // A playing picture waits for its stream; a paused one keeps its still picture.
        if (!PlanPaused(m_handle)) m_disPlayView->startSpinner();
    };
    connect(m_player, &PlayerAdapter::linkLost, this, [away](int) { away(PlayWindowCommon::StreamAway::DeviceLost); });
    connect(m_player, &PlayerAdapter::streamStopped, this,
            [away](bool linkClosed) { away(PlayWindowCommon::StreamStopped(linkClosed)); });
    // Back: the words go; a paused playback shows its still picture, a playing one waits for its
    // pictures (the play information ends the spinner).
    connect(m_player, &PlayerAdapter::linkBack, this, [this] {
        if (!m_streamAway) return;
        m_streamAway = false;
        m_disPlayView->showWords(QString());
        if (PlanPaused(m_handle)) {
            m_disPlayView->stopSpinner();
            m_disPlayView->showPlaceholder(true);
        }
    });
    // A start the device refused ends the busy look at once, with the device's words.
    connect(m_player, &PlayerAdapter::startAnswered, this, [this](SdkResult r, int) {
        if (r.ok()) {
            m_startRefusal = 0;
            return;
        }
        m_startRefusal = r.code;
        m_streamAway = true;
        const QString words = ResultWords::of(r.code);
        ProgressHUD::instance().showError(words, 1500);
        m_disPlayView->stopSpinner();
        m_disPlayView->showPlaceholder(true);
        m_disPlayView->showWords(words);
    });
    // A seek that failed says why over the picture (nothing recorded there, a refusal, no
    // answer), the spinner still and the still picture shown, until pictures come again: the
    // stream it replaced is gone.
    connect(m_player, &PlayerAdapter::seekAnswered, this, [this](SdkResult r) {
        m_seekPending = false;
        if (r.code >= 0) return;
        m_streamAway = true;
        m_disPlayView->stopSpinner();
        m_disPlayView->showPlaceholder(true);
        // Nothing recorded at the second sought: said over no picture, the last one is of
        // another second; the next picture the player presents brings it back.
        if (ResultWords::seekFoundNothing(r.code)) m_disPlayView->videoSurface()->blankUntilNewPicture();
        m_disPlayView->showWords(ResultWords::seekOutcome(r.code, "Play_State_No_Record"));
    });
    // Played to its end: the play key offers to play again and the words say the recording
    // ended (until a seek or a new start brings pictures).
    connect(m_player, &PlayerAdapter::playEnded, this, [this](SdkResult r) {
        // The end of the stream a seek replaced, told after the seek was asked: the player
        // answers the seek after everything it told of that stream, so only the answer ends the
        // wait (a report of that stream's last pictures, told after the seek too, does not).
        if (m_seekPending) return;
        m_ended = true;
        m_streamAway = true;
        m_disPlayView->stopSpinner();
        m_disPlayView->showPlaceholder(true);
        m_toolBars->showPaused(true);
        m_disPlayView->showWords(r.code >= 0 ? GUI::GUI_TS("Play_State_Ended") : ResultWords::of(r.code));
    });
}

int64_t RemoteViewController::getCurrentTime() const {
    return SystemTime::LocalMidnight((int)m_selectedYear, (int)m_selectedMonth, (int)m_selectedDay);
}

void RemoteViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    createNavigationBar();

    const QDate today = UiNow().date();
    m_selectedYear = m_tempYear = today.year();
    m_selectedMonth = m_tempMonth = today.month();
    m_selectedDay = m_tempDay = today.day();
    setDateTitle(m_selectedMonth, m_selectedDay, true);

    m_pictures = new RemotePictureArea(this);
    m_disPlayView = m_pictures->disPlayView();

    m_toolBars = new RemoteToolBars(this, m_playModel != 0);
    connect(m_toolBars, &RemoteToolBars::pauseTapped, this, &RemoteViewController::btnPauseClicked);
    connect(m_toolBars, &RemoteToolBars::soundTapped, this, &RemoteViewController::btnVoiceClicked);
    connect(m_toolBars, &RemoteToolBars::captureTapped, this, &RemoteViewController::btnCaptureClicked);
    connect(m_toolBars, &RemoteToolBars::recordTapped, this, &RemoteViewController::btnRecordClicked);
    connect(m_toolBars, &RemoteToolBars::speedChosen, this, [this](int level) {
        // Not asked (no player): the list goes back to the speed in force.
        if (m_handle == 0 || TESK_MediaSetPlaySpeed(m_handle, level, 0) != 0) m_toolBars->speedAnswered(kSpeedNotAsked);
    });
    m_datePanel = new RemoteDatePanel(this, m_totalCNum, m_channelNum);
    m_datePanel->placeUnder(m_navBar);
    connect(m_datePanel, &RemoteDatePanel::chosen, this, &RemoteViewController::daySelected);
    m_ruler = new RemoteDayRuler(this);
    connect(m_ruler, &RemoteDayRuler::seekRequested, this, &RemoteViewController::seekTo);
    // Under the title bar: the picture, the tool bar, the day ruler and its unit line; the
    // picture takes two thirds of what the bars leave, the ruler the rest.
    QVBoxLayout* column = ScreenLayout::under(this, m_navBar);
    column->addWidget(m_pictures->slot(), 2);
    column->addWidget(m_toolBars->toolView());
    column->addWidget(m_ruler->rulerArea(), 1);
    column->addWidget(m_ruler->unitRow());
    m_pictures->floatAtFoot(m_toolBars->segControl(), 0.8, 15);
    for (QWidget* w : std::initializer_list<QWidget*>{m_navBar, m_pictures->slot(), m_toolBars->toolView(), m_ruler->rulerArea(),
                                                      m_ruler->unitRow()})
        w->show();

    QPointer<RemoteViewController> self(this);
    RunAfter(kFirstSearchDelayMs, this, [self] {
        if (self) self->getDataByTime();
    });
}

void RemoteViewController::setDateTitle(long month, long day, bool twoDigits) {
    if (!m_dateBtn) return;
    m_dateBtn->setText(twoDigits ? QStringLiteral("%1-%2").arg(TwoDigits(month), TwoDigits(day))
                                 : QStringLiteral("%1-%2").arg(month).arg(day));
}

void RemoteViewController::createNavigationBar() {
    QPointer<RemoteViewController> self(this);
    m_navBar = MyNavigationBar::makeCompactBar(this, m_playModel != 0 ? "Video_Cloud" : "VideoRemote", 160, 25, [self] {
        if (self) self->backAction();
    });
    // The title shrinks to fit its 160 points.
    if (QLabel* t = m_navBar->titleLabel()) {
        QFont f = t->font();
        while (f.pointSizeF() > 8 && QFontMetricsF(f).horizontalAdvance(t->text()) > Points::pt(156))
            f.setPointSizeF(f.pointSizeF() - 1);
        t->setFont(f);
    }
    const double W = Points::fromPx(width());
    m_dateBtn = new QPushButton();
    m_dateBtn->setObjectName(QStringLiteral("dateBtn"));
    m_dateBtn->setFlat(true);
    m_dateBtn->setStyleSheet(QStringLiteral("color: white; border: none; font-size: 18px;"));
    m_dateBtn->setGeometry(Points::rect(W - 60, 7, 60, 30));
    connect(m_dateBtn, &QPushButton::clicked, this, [this] { btnDateClicked(); });
    m_navBar->setBtnRight(m_dateBtn);
    m_navBar->showMyNavBar();
}

// ---- appearing and leaving ----

void RemoteViewController::viewDidAppear() {
    QPointer<RemoteViewController> self(this);
    m_cTimer = std::make_unique<UiTimer>(1000, true, [self] {
        if (self && self->m_ruler) self->m_ruler->timeAction();
    });
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) {
        setProperty("lightValue", property("brightness").isValid() ? property("brightness") : QVariant(0.5));
        setProperty("brightness", 1.0);
    }
    setProperty("idleTimerDisabled", true);
}

void RemoteViewController::viewDidDisappear() {
    m_cTimer.reset();
    if (m_ruler) m_ruler->cancelTouch();
    stopPlayer();
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) setProperty("brightness", property("lightValue"));
    setProperty("idleTimerDisabled", false);
}

void RemoteViewController::backAction() {
    stopPlayer();
    dismissViewController(true);
}

void RemoteViewController::stopPlayer() {
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    m_handle = 0;
    m_startRefusal = 0;
    m_ended = false;
    m_seekPending = false;
    m_disPlayView->videoSurface()->setPlayer(0);
    if (m_streamAway) {
        m_streamAway = false;
        m_disPlayView->showWords(QString());
    }
    m_isYuv = false;
}

void RemoteViewController::orientationChanged(int orientation) {
    if (!m_datePanel->ifAlertHiden()) return;  // the panel is open: rotation is ignored
    QWidget* fsTool = m_toolBars->fsTool();
    switch (orientation) {
    case 1:
        m_pictures->backToRealPlayView(fsTool);
        setProperty("hudRotation", 0);
        break;
    case 3:
    case 4:
        if (m_pictures->fullScreen()) m_pictures->backToRealPlayView(fsTool);
        setProperty("hudRotation", orientation == 3 ? 90 : -90);
        m_pictures->showMainViewPlay(orientation == 3 ? 1 : 2, fsTool);
        break;
    default: break;
    }
}

// ---- date and channel ----

void RemoteViewController::btnDateClicked() { m_datePanel->toggle(m_channelNum); }

void RemoteViewController::daySelected(const QDate& d, int channel) {
    m_selectedYear = d.year();
    m_selectedMonth = d.month();
    m_selectedDay = d.day();
    setDateTitle(m_selectedMonth, m_selectedDay, false);
    stopPlayer();
    m_pictures->showIn(false);
    // The rows are this device's channels: row r is channel r (in cloud mode the channel of
    // the cloud recording too).
    m_channelNum = channel;
    if (m_playModel != 0) m_mediaType = channel;
    m_emptyAnswers = 0;
    getDataByTime();
}

// ---- day search ----

void RemoteViewController::getDataByTime() {
    const int seq = ++m_searchSeq;
    if (m_playModel == 0) {
        RECORD_MAP_QUERY q = RecordMap::DayQuery(m_channelNum, 0, (int)m_selectedYear, (int)m_selectedMonth,
                                                 (int)m_selectedDay);
        m_recordings->findDayMap(m_devID, &q, kSearchTimeoutMs, seq);
        if (!ProgressHUD::instance().isShown())
            ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"), ProgressHUD::MaskBlack);
    } else {
        ProgressHUD::instance().showStatus(GUI::GUI_TS("A"), ProgressHUD::MaskBlack);
        // Both streams' sections of the day (stream type 2).
        m_recordings->cloudSections(m_mediaName, m_mediaType, 2, (int)getCurrentTime(), seq);
    }
}

void RemoteViewController::onMinuteMap(SdkResult result, const RecordDayMap& map) {
    ProgressHUD::instance().dismiss();
    if (!result.ok()) {
        // Back to the last day whose search succeeded (today before any).
        m_selectedYear = m_tempYear;
        m_selectedMonth = m_tempMonth;
        m_selectedDay = m_tempDay;
        setDateTitle(m_tempMonth, m_tempDay, false);
        // Why, in the toast and lasting over the picture: never that the day is empty.
        const QString why = ResultWords::searchOutcome(result.code, "Video_Not_Found");
        ProgressHUD::instance().showError(why);
        m_disPlayView->showWords(why);
        return;
    }
    m_disPlayView->showWords(QString());
    m_tempYear = m_selectedYear;
    m_tempMonth = m_selectedMonth;
    m_tempDay = m_selectedDay;
    m_disPlayView->startSpinner();
    // The minute codes become record types as every day search reads them.
    const QList<VIDEO_CONTENT> minutes = SearchModel::minutesOf(map);
    m_ruler->setDay(minutes);
    if (!m_ruler->created()) {
        m_ruler->create();
        m_datePanel->alertView()->raise();
    }
    int found = -1;
    for (int j = kMinutes - 1; j >= 0; j--)
        if (minutes[j].type != 0) {
            found = j;
            break;
        }
    if (found >= 0) {
        m_emptyAnswers = 0;
        // The start of the last recorded minute, on every answer.
        ProgressHUD::instance().dismiss();
        m_ruler->showSecond(60.0f * found);
        play();
        return;
    }
    m_disPlayView->stopSpinner();
    if (m_emptyAnswers == 1) {
        m_emptyAnswers = 0;
        if (m_notFoundAlert) m_notFoundAlert->close();
        m_notFoundAlert = UIHelpers::showAlertWithTitle(QString(), ResultWords::searchOutcome(0, "Video_Not_Found"),
                                                        GUI::GUI_TS("OK"));
        if (m_notFoundAlert) m_notFoundAlert->setObjectName(QStringLiteral("videoNotFoundAlert"));
    } else {
        m_emptyAnswers++;
        getDataByTime();
    }
}

void RemoteViewController::onCloudSpans(SdkResult result, const QList<CloudSection>& sections) {
    // A damaged answer (more spans than a day can hold, a count without spans) is an error too.
    if (!result.ok()) {
        const QString why = ResultWords::searchOutcome(result.code, "Not_Found");
        ProgressHUD::instance().showError(why, 1500);
        m_disPlayView->showWords(why);
        return;
    }
    m_disPlayView->showWords(QString());
    const int64_t midnight = getCurrentTime();
    QList<VIDEO_CONTENT> pieces;
    // 60-second pieces; a piece at a span's edge is cut there, so the entries tile the day.
    auto fill = [&pieces](int32_t type, int64_t from, int64_t to) {
        for (int64_t t = from; t < to; t += 60)
            pieces.push_back({type, (int32_t)t, (int32_t)std::min<int64_t>(t + 60, to)});
    };
    int64_t cursor = 0;
    for (const CloudSection& s : sections) {
        const int64_t b = std::clamp<int64_t>(s.begin - midnight, 0, 86400);
        const int64_t e = std::clamp<int64_t>(s.end - midnight, 0, 86400);
        if (e <= cursor) continue;  // out of order, or outside the day
        const int64_t from = std::max(b, cursor);
        fill(0, cursor, from);
        fill(1, from, e);
        cursor = e;
    }
    fill(0, cursor, 86400);
    m_ruler->setDay(pieces);
    if (sections.isEmpty() || pieces.isEmpty()) {
        ProgressHUD::instance().showError(ResultWords::searchOutcome(0, "Not_Found"), 1500);
        return;
    }
    m_tempYear = m_selectedYear;
    m_tempMonth = m_selectedMonth;
    m_tempDay = m_selectedDay;
    if (!m_ruler->created()) {
        m_ruler->create();
        m_datePanel->alertView()->raise();
    }
    m_ruler->showTimeP();
    play();
    ProgressHUD::instance().dismiss();
}

// ---- the player ----

void RemoteViewController::play() {
    // One player at a time in the view: a new start replaces the running one, and its late
    // answers go to the adapter being replaced.
    if (m_handle != 0) stopPlayer();
    newPlayerAnswers();
    if (m_playModel != 0) startPlayCloudRecord();
    else startPlayByFile();
}

void RemoteViewController::startPlayCloudRecord() {
    const QByteArray dev = m_mediaName.toUtf8();
    m_handle = TESK_MediaPlayCloudRecord(m_player->receiver(), dev.constData(), m_mediaType, (int)getCurrentTime(),
                                         m_disPlayView->renderView(), 0);
    // The recording keeps its own shape in the surface.
    m_disPlayView->videoSurface()->setPlayer(m_handle);
    m_disPlayView->startSpinner();
}

void RemoteViewController::startPlayByFile() {
    H264_DVR_FINDINFO q;
    std::memset(&q, 0, sizeof q);
    q.nChannelN0 = m_channelNum;
    q.nFileType = 0;
    q.startTime = {(int32_t)m_selectedYear, (int32_t)m_selectedMonth, (int32_t)m_selectedDay, 0, 0, 0};
    q.endTime = {(int32_t)m_selectedYear, (int32_t)m_selectedMonth, (int32_t)m_selectedDay, 23, 59, 59};
    const QByteArray dev = m_devID.toUtf8();
    m_handle = TESK_MediaPlayByFile(m_player->receiver(), dev.constData(), &q, m_disPlayView->renderView(), 0);
    m_disPlayView->videoSurface()->setPlayer(m_handle);
}

void RemoteViewController::tapAction() {
    play();
    m_ruler->setSliding(false);
}

void RemoteViewController::seekTo(int second) {
    // The end said is of the play the seek leaves: the seek is awaited, not the end.
    if (m_ended && m_streamAway) {
        m_streamAway = false;
        m_disPlayView->showWords(QString());
    }
    m_ended = false;
    // After nothing was recorded at the last second sought, a picture the old stream still
    // presents is not of the new one either.
    RenderViewWidget* surface = m_disPlayView->videoSurface();
    if (surface->blanked()) surface->blankUntilNewPicture();
    // Busy only while a seek is on its way: a player that is gone (its start refused) says why
    // at once instead.
    m_seekPending = m_handle != 0;
    if (m_handle != 0 && TESK_MediaSeekToTime(m_handle, second, 0, 0) == 0) {
        m_disPlayView->startSpinner();
        return;
    }
    m_seekPending = false;
    m_disPlayView->stopSpinner();
    m_disPlayView->showPlaceholder(true);
    const QString words = ResultWords::seekOutcome(m_startRefusal < 0 ? m_startRefusal : EE_DEAD, "Play_State_No_Record");
    m_streamAway = true;
    m_disPlayView->showWords(words);
    ProgressHUD::instance().showError(words, 1500);
}



void RemoteViewController::onPlayInfo(const PlayInfo& info) {
    // A report of the last pictures can come after the end: the end stands until a seek or a
    // new start.
    if (m_ended) return;
    if (m_streamAway) {
        m_streamAway = false;
        m_disPlayView->showWords(QString());
    }
    m_pictures->showPlayText(info.text);
    if (m_disPlayView->spinning()) m_disPlayView->stopSpinner();
    // A report of pictures drawn before the pause took effect can come after its answer: a
    // paused player keeps its paused look, and only a player that plays ends it.
    if (m_disPlayView->placeholderShown() && !PlanPaused(m_handle)) {
        m_toolBars->showPaused(false);
        m_disPlayView->showPlaceholder(false);
    }
    m_ruler->followPlay((int64_t)info.seconds - getCurrentTime());
}

void RemoteViewController::onPauseAnswer(int state) {
    if (state == kPausedState) {
        // Paused, nothing is awaited: the still picture, no spinner.
        m_disPlayView->stopSpinner();
        m_disPlayView->showPlaceholder(true);
        m_toolBars->showPaused(true);
    } else if (state == kPlayingState) {
        m_disPlayView->showPlaceholder(false);
        m_toolBars->showPaused(false);
    }
}

void RemoteViewController::showPicturesIn(bool vr) {
    // Pictures come to the adapter (the fisheye view draws them) or the player draws them.
    TESK_SetIntAttr(m_handle, ETESK_DECODER_ATTR_YUV_RECEIVER, vr ? m_player->receiver() : 0);
    TESK_SetIntAttr(m_handle, ETESK_DECODER_ATTR_DRAW_TO_VIEW, vr ? 0 : 1);
    m_isYuv = vr;
    m_pictures->showIn(vr);
}

void RemoteViewController::onInfoFrame(const InfoFrame& frame) {
    if (frame.data.isEmpty() || m_handle == 0) return;
    const RemotePictureArea::Route route = m_pictures->infoFrame(frame);
    if (route != RemotePictureArea::Route::Unchanged) showPicturesIn(route == RemotePictureArea::Route::ToFisheye);
}

// ---- tool bar ----

void RemoteViewController::btnPauseClicked() {
    // In cloud mode the cloud player already runs in the view: the press pauses it like any
    // other, no second player is started.
    m_ifFirstPlay = false;
    // Played to its end, the key shows "play": the day plays again.
    if (m_ended) {
        play();
        return;
    }
    if (m_handle != 0) TESK_MediaPause(m_handle, -1, 0);
}

void RemoteViewController::btnVoiceClicked() {
    const bool on = m_toolBars->toggleSound();
    if (m_handle != 0) TESK_MediaSetSound(m_handle, on ? 100 : 0, 0);
}

void RemoteViewController::btnCaptureClicked() {
    if (m_disPlayView->placeholderShown() && !m_pictures->fisheyeShown()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("capture_failure_pause"), 1500);
        return;
    }
    if (m_handle == 0) return;
    const QString path = ZQPaths::getPhotoPath() + QStringLiteral("/%1.jpg").arg(GUI::GetSystemTimeString());
    const QByteArray p = path.toUtf8();
    TESK_MediaSnapImage(m_handle, p.constData(), 0);
}

void RemoteViewController::btnRecordClicked() {
    if (m_disPlayView->placeholderShown() && !m_pictures->fisheyeShown()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("record_failure_pause"), 1500);
        return;
    }
    m_toolBars->flipRecordButtons();
    if (m_toolBars->recording()) {
        if (m_handle != 0) TESK_MediaStopRecord(m_handle, 0);
        return;
    }
    if (m_handle == 0) return;
    const QString ending = m_pictures->fisheyeShown() ? QStringLiteral(".fvideo") : QStringLiteral(".mp4");
    const QString path = ZQPaths::getVideoPath() + QStringLiteral("/%1").arg(GUI::GetSystemTimeString()) + ending;
    const QByteArray p = path.toUtf8();
    TESK_MediaStartRecord(m_handle, p.constData(), 0);
}

// ---- touches: the ruler below its top ----

namespace {
QPointF PointsOf(QMouseEvent* e) {
    return QPointF(Points::fromPx((int)e->position().x()), Points::fromPx((int)e->position().y()));
}
} // namespace

void RemoteViewController::mousePressEvent(QMouseEvent* e) {
    if (m_ruler) m_ruler->touchBegan(PointsOf(e));
}

void RemoteViewController::mouseMoveEvent(QMouseEvent* e) {
    if (m_ruler) m_ruler->touchMoved(PointsOf(e));
}

void RemoteViewController::mouseReleaseEvent(QMouseEvent* e) {
    if (m_ruler) m_ruler->touchEnded(PointsOf(e));
}

void RemoteViewController::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_ruler && m_ruler->rulerArea() && m_ruler->rulerArea()->geometry().contains(e->position().toPoint()))
        tapAction();
}
