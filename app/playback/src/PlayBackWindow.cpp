#include "playback/PlayBackWindow.h"
#include "shell/PlayWindowCommon.h"
#include <QDateTime>
#include <QPainter>
#include <QResizeEvent>
#include "playback/PlaybackModel.h"
#include "shell/ChannelToast.h"
#include "shell/PlayStateWords.h"
#include "shell/PlayerAdapter.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MediaIndex.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/RenderViewWidget.h"
#include "shell/ZQPaths.h"

namespace {

class BusyMark : public QWidget {
public:
    explicit BusyMark(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(rect().adjusted(3, 3, -3, -3), 90 * 16, 270 * 16);
    }
};

const QColor kSelected(66, 210, 87);

} // namespace

PlaybackDisplayView::PlaybackDisplayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("PlaybackDisplayView { background: black; }"));
    m_video = new RenderViewWidget(this);
    m_video->setObjectName(QStringLiteral("videoSurface"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("image_View"));
    m_image->setScaledContents(true);
    m_image->setAttribute(Qt::WA_TranslucentBackground);
    Images::setOn(m_image, QString::fromLatin1(kIdlePicture));
    m_activity = new BusyMark(this);
    m_activity->setObjectName(QStringLiteral("activityView"));
    m_activity->hide();
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label_Disconnected"));
    m_label->setAlignment(Qt::AlignCenter);
    PlayStateWords::look(m_label);
    m_label->hide();
    static const char* kNames[4] = {"borderTop", "borderLeft", "borderBottom", "borderRight"};
    for (int i = 0; i < 4; ++i) {
        m_borders[i] = new QWidget(this);
        m_borders[i]->setObjectName(QString::fromLatin1(kNames[i]));
        m_borders[i]->setAutoFillBackground(true);
    }
    setPlayViewSelect(false);
    resize(Points::pt(320), Points::pt(256));
}

TESK_VIEW PlaybackDisplayView::renderView() { return m_video->renderView(); }

void PlaybackDisplayView::resumePlay() {
    m_image->hide();
    m_activity->show();
    m_activity->raise();
}

void PlaybackDisplayView::pausePlay() {
    m_image->show();
    m_image->raise();
    m_activity->hide();
}

void PlaybackDisplayView::setPlayState() { Images::setOn(m_image, QString::fromLatin1(kPlayStatePicture)); }

void PlaybackDisplayView::stopPlayStatus() {
    m_video->clearPicture();
    Images::setOn(m_image, QString::fromLatin1(kIdlePicture));
    m_image->show();
    m_activity->hide();
    m_label->hide();
}

void PlaybackDisplayView::startPlayStatus(int result) {
    if (result < 0) {
        m_activity->hide();
        m_image->show();
    }
}

void PlaybackDisplayView::playViewBufferIng(bool buffering) {
    m_activity->setVisible(buffering);
    if (!buffering) m_image->hide();
}

void PlaybackDisplayView::showState(const QString& key, const QString& text) {
    setProperty("playState", key);
    if (key.isEmpty()) {
        m_label->hide();
        return;
    }
    m_label->setProperty("fullText", text);
    place();
    m_label->show();
    m_label->raise();
    for (QWidget* b : m_borders) b->raise();
}

void PlaybackDisplayView::setPlayBack(bool on) {
    if (on) Images::setOn(m_image, QString::fromLatin1(kPlaybackPicture));
}

void PlaybackDisplayView::setPlayViewSelect(bool selected) {
    m_selected = selected;
    m_borderColor = selected ? kSelected : QColor(Qt::white);
    for (QWidget* b : m_borders) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::Window, m_borderColor);
        b->setPalette(pal);
    }
    place();
}

void PlaybackDisplayView::setBorderWidth(double w) {
    m_borderWidth = w;
    place();
}

void PlaybackDisplayView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void PlaybackDisplayView::place() {
    const int w = width(), h = height();
    m_video->setGeometry(0, 0, w, h);
    const int img = Points::pt(60);
    m_image->setGeometry((w - img) / 2, (h - img) / 2, img, img);
    const int busy = Points::pt(30);
    m_activity->setGeometry((w - busy) / 2, (h - busy) / 2, busy, busy);
    // The label fits its text, below the placeholder, inside the window however small.
    PlayStateWords::place(m_label, m_label->property("fullText").toString(), size(), img / 2 + 2);
    // Selected windows get a border thick enough to see.
    const int bw = std::max(1, Points::pt(m_selected ? 2 : m_borderWidth));
    m_borders[0]->setGeometry(0, 0, w, bw);
    m_borders[1]->setGeometry(0, 0, bw, h);
    m_borders[2]->setGeometry(0, h - bw, w, bw);
    m_borders[3]->setGeometry(w - bw, 0, bw, h);
    for (QWidget* b : m_borders) b->raise();
}

PlayBackWindow::PlayBackWindow(QWidget* parent)
    : QWidget(parent), m_words([this](const QString& key, const QString& text) { m_playView->showState(key, text); }) {
    PlaybackModel::registerKind();
    setObjectName(QStringLiteral("PlayBackWindow"));
    m_playView = new PlaybackDisplayView(this);
    m_playView->setObjectName(QStringLiteral("playView"));
}

// The cached model outlives the window: a window that goes while playing ends its player, so
// no playback keeps streaming without a picture view.
PlayBackWindow::~PlayBackWindow() {
    PlaybackModel* m = model();
    if (m && m->delegate() == this) {
        if (m->player() > 0 && m->status() != MediaPlayerModel::StatusStopped) m->stop();
        else if (m->player() > 0) TESK_MediaStop(m->player(), 0);  // one stopped after a refusal
        m->setPlayer(0);
        m->setStatus(MediaPlayerModel::StatusStopped);
        m->setDelegate(nullptr);
    }
}

void PlayBackWindow::setIndexTag(int index) {
    m_index = index;
    m_playView->setProperty("tag", index);
    m_playView->image_View()->setProperty("tag", index);
}

void PlayBackWindow::setDelegate(PlayBackWindowDelegate* d) { m_owner.set(d); }

PlayBackWindowDelegate* PlayBackWindow::owner() const { return m_owner.get(); }

PlaybackModel* PlayBackWindow::model() const {
    if (m_deviceMac.isNull()) return nullptr;
    return qobject_cast<PlaybackModel*>(MediaPlayerModel::getModel(MediaPlayerModel::KindPlayback, m_deviceMac, m_channel));
}

// Paused is the player's plan (the model reads it); the window keeps only how its stream
// looks: stopped, opening or playing.
int PlayBackWindow::Statues() const {
    if (m_statues == Stopped) return Stopped;
    PlaybackModel* m = model();
    return m && m->status() == MediaPlayerModel::StatusPaused ? Paused : m_statues;
}

void PlayBackWindow::setStatues(int s) {
    const int before = Statues();
    m_statues = s;
    const int now = Statues();
    if (now != before)
        if (auto* d = owner()) d->playWindowStatusChanged(now);
}

void PlayBackWindow::setSupportIntelligentPlayBack() {
    if (m_intel) return;
    m_intel = new QPushButton(m_playView);
    m_intel->setObjectName(QStringLiteral("intelPlayBack"));
    m_intel->setCheckable(true);
    m_intel->setFlat(true);
    m_intel->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    m_intel->setGeometry(Points::rect(20, 60, 44, 44));
    Images::setBackground(m_intel, QStringLiteral("ic_smartplayback.png"));
    connect(m_intel, &QPushButton::clicked, this, [this](bool on) {
        Images::setBackground(m_intel, on ? QStringLiteral("ic_smartplayback_sel_green.png")
                                          : QStringLiteral("ic_smartplayback.png"));
        if (PlaybackModel* m = model()) {
            if (on) m->setIntelPlay();
            else m->stopIntelPlay();
        }
        if (auto* d = owner()) d->intelPlayChanged(on);
    });
    m_intel->show();
    m_intel->raise();
}

void PlayBackWindow::showNoRecord() {
    // Said over no picture: the last one is of another second. The next picture the player
    // presents (a seek to a recorded second) comes back by itself.
    m_playView->videoSurface()->blankUntilNewPicture();
    m_playView->pausePlay();
    m_words.lasting(QString::fromLatin1(kStateNoRecord), GUI::GUI_TS(kStateNoRecord));
}

void PlayBackWindow::showSearchFailed(const QString& words) {
    m_playView->pausePlay();
    m_words.lasting(QStringLiteral("Error"), words);
}

int PlayBackWindow::startPlayback(const H264_DVR_FINDINFO* info) {
    m_playView->setPlayState();
    // A new playback says nothing yet: whatever the last one ended with goes.
    m_words.forget();
    m_words.passing(kStateConnecting);
    PlaybackModel* m = model();
    if (!m) return 0;
    m->setStream(0);
    m->setDelegate(this);
    m->setRenderWnd(m_playView->renderView());
    const int h = m->start(info);
    // The recording keeps its own shape in the window.
    m_playView->videoSurface()->setPlayer(h);
    setStatues(Opening);
    return h;
}

int PlayBackWindow::checkPlayStatuPlaying() {
    PlaybackModel* m = model();
    const int h = PlayWindowCommon::RestartUnlessPlaying(m, [this] { m_playView->resumePlay(); });
    // A restart is a new player (a tap right after a start, or on a recording played to its
    // end, starts it twice), going on from the old one's plan (the model hands it over): the
    // picture's shape is the new player's; the ended one has none.
    if (h > 0) m_playView->videoSurface()->setPlayer(h);
    return h;
}

void PlayBackWindow::pauseAndResumePlay(int mode) {
    const bool paused = PlayWindowCommon::PauseOrResume(model(), mode);
    if (paused) m_playView->pausePlay();
    else m_playView->resumePlay();
    m_words.passing(paused ? kStatePaused : "");
}

void PlayBackWindow::stopPlay() {
    if (PlaybackModel* m = model()) {
        if (m->player() > 0) m->stop();
        // A stopped playback is over: its plan goes with its player, the next start is new.
        m->setPlayer(0);
        m->setStatus(MediaPlayerModel::StatusStopped);
        m->setDelegate(nullptr);
    }
    if (m_intel) {
        m_intel->setChecked(false);
        Images::setBackground(m_intel, QStringLiteral("ic_smartplayback.png"));
    }
    m_deviceMac = QString();
    m_lost = false;
    setStatues(Stopped);
    m_playView->stopPlayStatus();
    m_words.forget();
    m_words.passing(kStateStopped);
}

void PlayBackWindow::seekStarted() {
    // While the device is away the loss is still what the window has to say; the player keeps
    // the second for the re-open.
    if (!m_lost) m_words.forget();
    // A window that said nothing was recorded shows no picture until the new second's: one the
    // old stream still presents is not of it either.
    RenderViewWidget* surface = m_playView->videoSurface();
    if (surface->blanked()) surface->blankUntilNewPicture();
    // A paused playback stays paused where it was sought to, and says so.
    PlaybackModel* m = model();
    if (m && m->status() == MediaPlayerModel::StatusPaused) {
        m_playView->pausePlay();
        m_words.passing(kStatePaused);
        return;
    }
    m_playView->resumePlay();
    m_words.passing(kStateConnecting);
}

void PlayBackWindow::seekNotSent() {
    m_playView->pausePlay();
    // A refused start's words stand (passing words show them again); else it is stopped.
    m_words.passing(m_words.hasLasting() ? "" : kStateStopped);
}

void PlayBackWindow::setViewTransForm(int orientation) {
    setProperty("statusBarOrientation", orientation);
    setProperty("statusBarHidden", orientation == 3 || orientation == 4);
}

void PlayBackWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_playView->resize(e->size());
}

void PlayBackWindow::mediaPlayerStartResult(MediaPlayerModel* m, int result, int) {
    if (!m) return;
    if (result < 0) {
        // Every window of a dropped device in one toast, in words.
        const bool lost = result == PlayerAdapter::kLinkLost;
        // A lost link leaves the player waiting for the device with its plan (the window is
        // opening, a tap pauses or resumes it); any other failure ends the playback (the plan
        // stays with the player for the one a tap starts).
        if (lost) {
            streamAway(qobject_cast<PlaybackModel*>(m), PlayWindowCommon::StreamAwayKey(PlayWindowCommon::StreamAway::DeviceLost));
        } else {
            if (m_lost) streamBack();
            setStatues(Stopped);
            const QString text = ResultWords::of(result);
            ChannelToast::showError(m_index + 1, text, QStringLiteral(":"));
            m_words.lasting(QStringLiteral("Error"), text);
        }
    }
    m_playView->startPlayStatus(result);
}

void PlayBackWindow::streamAway(PlaybackModel* m, const char* key) {
    // One toast of the channel at a time: the words it said go when others replace them.
    if (m_lost && m_lostKey != key) ChannelToast::withdraw(m_index + 1, GUI::GUI_TS(m_lostKey), QStringLiteral(":"));
    m_lost = true;
    m_lostKey = key;
    const bool paused = m && m->status() == MediaPlayerModel::StatusPaused;
    setStatues(Opening);
    const QString text = GUI::GUI_TS(key);
    ChannelToast::showError(m_index + 1, text, QStringLiteral(":"));
    m_words.lasting(QString::fromLatin1(key), text);
    // A playing window shows that it waits for its stream; a paused one keeps its look.
    if (!paused) m_playView->resumePlay();
}

void PlayBackWindow::streamBack() {
    m_lost = false;
    ChannelToast::withdraw(m_index + 1, GUI::GUI_TS(m_lostKey), QStringLiteral(":"));
}

void PlayBackWindow::mediaPlayerSpeedTaken(MediaPlayerModel*, int) {
    if (auto* d = owner()) d->playWindowSpeedTaken();
}

// The stream stopped with the device link up: its media link closed (said at once), or no media
// came though the player played. The player asks for the stream again until it comes; meanwhile
// the window says which (not a picture that stands as if it played). Back, as its plan was: a
// paused one says so and waits for a tap, a playing one opens until its pictures come.
void PlayBackWindow::mediaPlayerStream(MediaPlayerModel* m, StreamEvent e) {
    if (!m) return;
    if (e != StreamEvent::Back) {
        streamAway(qobject_cast<PlaybackModel*>(m),
                   PlayWindowCommon::StreamAwayKey(PlayWindowCommon::StreamStopped(e == StreamEvent::LinkClosed)));
        return;
    }
    if (!m_lost) return;
    streamBack();
    m_words.forget();
    if (m->status() == MediaPlayerModel::StatusPaused) {
        m_playView->pausePlay();
        m_words.passing(kStatePaused);
        setStatues(Opening);
    } else {
        m_playView->resumePlay();
        m_words.passing(kStateConnecting);
        setStatues(Opening);
    }
}

void PlayBackWindow::mediaPlayerBuffering(MediaPlayerModel* m, bool b) {
    // A paused playback whose stream was asked again keeps its paused look and words.
    if (b && m && m->status() == MediaPlayerModel::StatusPaused && !m_lost) return;
    m_playView->playViewBufferIng(b);
    if (b) m_words.passing(kStateConnecting);
    else m_words.playing();
    setStatues(b ? Opening : Playing);
    // Playing again after a lost link: the loss is over, its toast too.
    if (!b && m_lost) streamBack();
}

void PlayBackWindow::mediaPlayerTimeInfo(MediaPlayerModel* m, int t) {
    // A play report is a picture shown: nothing is loading under it (a resume brings no
    // buffering answers, at any speed).
    if (!m_lost && m_statues == Playing && m_playView->isAnimating()) m_playView->playViewBufferIng(false);
    if (auto* d = owner()) d->mediaPlayerTimeInfo(m, t);
}

void PlayBackWindow::mediaPlayerPauseOrResumeResult(MediaPlayerModel*, int result) {
    m_words.passing(result == 1 ? "" : kStatePaused);
    // Paused by an answer alone (a new player going on from a paused plan): the paused look.
    if (result != 1) m_playView->pausePlay();
    // Resumed while the device is away: it opens once the link is back. Resumed with its stream,
    // its pictures go on at once: the busy mark the tap showed goes.
    else if (!m_lost) m_playView->playViewBufferIng(false);
    // Paused, the window keeps its stream's look (Statues reads the pause in the plan).
    if (result == 1) setStatues(m_lost ? Opening : Playing);
    else if (auto* d = owner()) d->playWindowStatusChanged(Statues());
    // The container may page between windows unless on a device's own access point.
    PlayWindowCommon::PostPagingAllowed(m_isFeyeYuv);
}

void PlayBackWindow::mediaPlayerSnapImagePath(MediaPlayerModel*, const QString& path, int result) {
    PlayWindowCommon::SnapshotTaken(this, path, result);
}

void PlayBackWindow::mediaPlayerStartRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStartRecordResult(m, result, m_index, path);
}

void PlayBackWindow::mediaPlayerStopRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStopRecordResult(m, result, m_index, path);
}

void PlayBackWindow::mediaPlayerStopResult(MediaPlayerModel* m, int) {
    m_playView->pausePlay();
    // The answer of a player replaced by a new start says nothing about this window.
    if (m && m->status() == MediaPlayerModel::StatusStopped) m_words.passing(kStateStopped);
}

void PlayBackWindow::mediaPlayerPlayEnd(MediaPlayerModel* m, int result) {
    if (m) m->setStatus(MediaPlayerModel::StatusStopped);
    setStatues(Stopped);
    m_playView->pausePlay();
    if (result >= 0) m_words.lasting(QString::fromLatin1(kStateEnded), GUI::GUI_TS(kStateEnded));
    else m_words.lasting(QStringLiteral("Error"), ResultWords::of(result));
}

QString PlayBackWindow::seekFailureWords(int result) { return ResultWords::seekOutcome(result, kStateNoRecord); }

void PlayBackWindow::mediaPlayerSeekResult(MediaPlayerModel*, int result) {
    if (result >= 0) return;
    if (ResultWords::seekFoundNothing(result)) {
        showNoRecord();
        return;
    }
    m_playView->pausePlay();
    m_words.lasting(QStringLiteral("Error"), seekFailureWords(result));
}
