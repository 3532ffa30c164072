#include "BaseplayViewController.h"
#include <QFontMetrics>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVariantMap>
#include <algorithm>
#include "DisplayView.h"
#include "shell/RenderViewWidget.h"
#include "HardVRViewController.h"
#include "VRGLViewController.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/ChannelToast.h"
#include "shell/DeviceLoginFields.h"
#include "shell/Config.h"
#include "shell/FisheyeStore.h"
#include "shell/GestureRecognizer.h"
#include "shell/Images.h"
#include "shell/LabelFit.h"
#include "shell/UiTimer.h"
#include <QPointer>
#include <QMouseEvent>
#include "PlayWindowFisheye.h"
#include "RealPlayModel.h"
#include "SmallViews.h"
#include "shell/GUI.h"
#include "shell/MediaIndex.h"
#include "shell/NetHelpers.h"
#include "shell/NoticePlace.h"
#include "shell/NotificationCenter.h"
#include "shell/PlayStateWords.h"
#include "shell/PlayWindowCommon.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/ZQPaths.h"

namespace {

QSize ScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(375, 667);
}

// The fisheye view of the kind; with the window's first one, the device-time caption.
void MakeFisheyeView(PlayWindowFisheye* fisheye, DeviceTimeCaption& clock, QWidget* playView, int playWindow, int kind) {
    fisheye->createFeye(kind);
    if (clock.make(playView, playWindow < 5)) clock.place(playView, playWindow, true);
}
} // namespace

namespace {
// The stream that went away with the device link up is back (or the window moved on): the
// channel leaves the toast that said why.
void StreamBack(int index, const char*& key) {
    if (!key) return;
    ChannelToast::withdraw(index + 1, GUI::GUI_TS(key));
    key = nullptr;
}
} // namespace


BaseplayViewController::BaseplayViewController(QWidget* parent)
    : BaseViewController(parent), m_words([this](const QString& key, const QString& text) {
          m_playView->showState(key, text);
          emit stateShown();
      }) {
    RealPlayModel::registerKind();
    setObjectName(QStringLiteral("BaseplayViewController"));
    m_playView = new DisplayView(this);
    m_playView->setObjectName(QStringLiteral("playView"));
    resize(375, 281);
    m_playView->resize(size());
    m_clock.place(m_playView, m_playWindow, true);
    m_fisheye = new PlayWindowFisheye(m_playView, [this] { return m_Hardandsofts == 3; });
    // Touches that no overlay takes go to the fisheye views.
    m_playView->installEventFilter(this);
}

// The cached model outlives this window; it holds the window weakly and stops calling it.
BaseplayViewController::~BaseplayViewController() = default;

void BaseplayViewController::setIndexTag(int index) {
    m_index = index;
    m_playView->setProperty("tag", index);
    m_playView->image_View()->setProperty("tag", index);
}

void BaseplayViewController::setDelegate(BasePlayviewControllerDelegate* d) { m_owner.set(d); }

BasePlayviewControllerDelegate* BaseplayViewController::owner() const { return m_owner.get(); }

MediaPlayerModel* BaseplayViewController::getRealPlayModel() const {
    if (m_meType != MediaPlayerModel::KindLive && m_meType != MediaPlayerModel::KindPlayback) return nullptr;
    return MediaPlayerModel::getModel(m_meType, m_deviceMac, m_channel);
}

QString BaseplayViewController::playStateKey() const { return m_playView->playState(); }

int BaseplayViewController::playStart() {
    getLocalConfig();
    if (!m_deviceMac.isNull()) {
        m_playView->image_View()->hide();
        m_playView->activityView()->startAnimating();
        m_words.passing(kStateConnecting);
        watchOpening();
    }
    return PlayStartModel(m_stream);
}

int BaseplayViewController::PlayStartModel(int stream) {
    MediaPlayerModel* m = getRealPlayModel();
    if (m) {
        m->setStream(stream);
        m->setDelegate(this);
        m->setRenderWnd(m_playView->renderView());
        m->start();
        // The video keeps its own shape in the window.
        m_playView->videoSurface()->setPlayer(m->player());
    }
    m_playView->setPlayState();
    // A new firmware check replaces the last one (whose late answer is then dropped); its
    // verdict decides what the model does with an information frame of kind 5.
    m_systemInfo.reset(ScreenRegistry::make(ScreenId::SystemInfoConfigViewController, {{QStringLiteral("devID"), m_deviceMac}}));
    if (m_systemInfo) QMetaObject::invokeMethod(m_systemInfo.get(), "getSystemInfo");
    return m ? m->player() : 0;
}


void BaseplayViewController::stopPlay() {
    if (MediaPlayerModel* m = getRealPlayModel()) m->stop();
    StreamBack(m_index, m_awayKey);
    m_statues = Stopped;
    ++m_openingGeneration;
    m_deviceMac = QString();
    m_isFeyeYuv = false;
    m_fisheye->forgetPictures();
    m_clock.hideForStop(this);
    m_clock.place(m_playView, m_playWindow, false);
    m_playView->stopPlayStatus();
    m_words.forget();
    m_words.passing(kStateStopped);
}


void BaseplayViewController::pauseAndResumePlay(int mode) {
    const bool paused = PlayWindowCommon::PauseOrResume(getRealPlayModel(), mode);
    // A window that says its device was lost keeps its looks when resumed (a page or split
    // change): nothing opens that it could wait for; pictures, when they come, take the words.
    // One whose stream is being asked again keeps waiting for it.
    if (paused || (m_words.hasLasting() && !m_awayKey)) m_playView->pausePlay();
    else m_playView->resumePlay();
    m_words.passing(paused ? kStatePaused : "");
}

int BaseplayViewController::retryAfterFailure() {
    MediaPlayerModel* m = getRealPlayModel();
    if (!m || m_deviceMac.isEmpty() || !m_words.hasLasting()) return 0;
    m->stop();
    StreamBack(m_index, m_awayKey);
    m_words.forget();
    m_statues = Opening;
    m_playView->resumePlay();
    const int h = playStart();
    return h > 0 ? h : 0;
}

void BaseplayViewController::watchOpening() {
    const int generation = ++m_openingGeneration;
    QPointer<BaseplayViewController> self(this);
    RunAfter(kSlowOpenMs, this, [self, generation] {
        // Data may come without a whole picture (no key frame yet): say what is awaited.
        if (self && self->m_openingGeneration == generation && self->m_statues != Playing &&
            self->m_statues != Paused && !self->m_words.hasLasting() && !self->m_deviceMac.isEmpty())
            self->m_words.passing(kStateWaitingPicture);
    });
}

int BaseplayViewController::checkPlayStatuPlaying() {
    return PlayWindowCommon::RestartUnlessPlaying(getRealPlayModel(), [this] { m_playView->resumePlay(); });
}

int BaseplayViewController::playAreaHeight(int screenWidth, int screenHeight) {
    if (screenHeight <= 480) return (int)(screenWidth * 0.8 - 30);
    // Never so tall that the bar above, the tool bar and the menu page below (the room a
    // small phone leaves them: 312) leave a wide window.
    return std::max(0, std::min((int)(screenWidth * 0.8), screenHeight - 312));
}

void BaseplayViewController::refreshPlayview(double s) {
    if (s > 1) {
        const QSize screen = ScreenSize();
        const int h = playAreaHeight(screen.width(), screen.height());
        resize((int)(screen.width() / s), (int)(h / s));
    }
    m_clock.setShown(m_playWindow < 5);
    setViewTransForm(1);
}

void BaseplayViewController::setViewTransForm(int orientation) {
    setProperty("statusBarOrientation", orientation);
    setProperty("statusBarHidden", orientation == 3 || orientation == 4);
    m_playView->resize(size());
    m_clock.place(m_playView, m_playWindow, true);
    m_playView->refreshStatu();
}

void BaseplayViewController::superviewScrollDisable() {
    QWidget* sv = m_playView->parentWidget() ? m_playView->parentWidget()->parentWidget() : nullptr;
    if (!sv) return;
    const QSize screen = ScreenSize();
    sv->setProperty("scrollEnabled", m_playView->height() != playAreaHeight(screen.width(), screen.height()));
}


void BaseplayViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    m_playView->resize(e->size());
    m_clock.place(m_playView, m_playWindow, true);
    m_fisheye->place();
}

void BaseplayViewController::mediaPlayerStartResult(MediaPlayerModel* m, int result, int dssResult) {
    if (!m || (m->type() != MediaPlayerModel::KindLive && m->type() != MediaPlayerModel::KindPlayback)) return;
    const int n = m_index + 1;
    if (result < 0) {
        m_statues = Stopped;
        StreamBack(m_index, m_awayKey);
        m_clock.hideForStop(this);
        m_clock.place(m_playView, m_playWindow, false);
        // Several windows failing together (a device with every channel open drops) give one
        // toast naming every channel.
        const char* key = nullptr;
        // The channel on a line of its own above what happened to it.
        const char* separator = "\n";
        switch (result) {
        case -215121: key = "NvrNoVideo"; separator = ":"; break;
        case -11300: key = "Nopower"; break;
        case -11202: key = kStateDisconnected; break;
        case -11200: key = "Open_failed"; break;
        case -10005: key = "Timeout"; break;
        case kCloudRefused: key = "Cloud_Media_Refused"; break;
        case EE_USER_TOO_LONG: key = "Device_User_Too_Long"; break;
        case EE_PASSWORD_TOO_LONG: key = "Device_Password_Too_Long"; break;
        default:
            if (m_playWindow != 1) {
                key = "EE_DVR_SDK_TIMEOUT";
                separator = ":";
            }
            break;
        }
        // A login the device record could not hold is said with its field's length.
        QString words = DeviceLoginFields::refusalOf(result);
        if (words.isEmpty() && key) words = GUI::GUI_TS(key);
        if (key) ChannelToast::showError(n, words, QString::fromLatin1(separator));
        else GUI::ShowNError(result);
        // The window keeps saying what went wrong until it plays again.
        if (result == -215121) m_words.lasting(QStringLiteral("No_Video"), GUI::GUI_TS("No_Video"));
        else if (key) m_words.lasting(QString::fromLatin1(key), words);
        else m_words.lasting(QStringLiteral("Error"), GUI::GetErrorStr(result));
        // A stream its key does not open stays refused: fetching more of it only spends the
        // link. The player stops; the window keeps its words until the user starts it again.
        // The same for a stream the cloud refuses (the device's key changed there).
        if ((result == kStreamKeyRefused || result == kCloudRefused) && m->status() != MediaPlayerModel::StatusStopped)
            m->stop();
    }
    if (dssResult == 3)
        if (auto* d = owner()) d->mediaPlayerStartResult(m, n, 3);
    m_playView->startPlayStatus(result);
}

void BaseplayViewController::mediaPlayerBuffering(MediaPlayerModel* m, bool b) {
    // A paused window whose stream was asked again stays paused (the device holds the stream).
    if (b && m && m->status() == MediaPlayerModel::StatusPaused) return;
    if (!b) StreamBack(m_index, m_awayKey);
    const bool wasOpening = m_statues == Opening;
    m_statues = b ? Opening : Playing;
    m_playView->playViewBufferIng(b);
    if (!b) {
        ++m_openingGeneration;
        m_words.playing();
    } else {
        m_words.passing(kStateConnecting);
        if (!wasOpening) watchOpening();
    }
}

void BaseplayViewController::mediaPlayerTimeInfo(MediaPlayerModel* m, int t) {
    if (auto* d = owner()) d->mediaPlayerTimeInfo(m, t);
}

void BaseplayViewController::mediaPlayerDevTime(MediaPlayerModel*, const QString& text) {
    // A report that comes after the stream was lost or stopped is of its last picture: the
    // window shows no clock until pictures come again.
    if (m_words.hasLasting() || m_deviceMac.isEmpty()) return;
    m_playView->activityView()->stopAnimating();
    m_clock.setTime(text);
    // Each second's clock keeps the label's place among the window's overlays.
    m_clock.place(m_playView, m_playWindow, false);
}

void BaseplayViewController::mediaPlayerPauseOrResumeResult(MediaPlayerModel* m, int result) {
    if (auto* d = owner()) d->mediaPlayerPauseAndResumeResult(m, result);
    if (result == 1) {
        m_statues = Playing;
        m_words.passing("");
        parentViewControllerCheckScrollType(true);
    } else {
        m_statues = Paused;
        m_words.passing(kStatePaused);
        parentViewControllerCheckScrollType(false);
    }
}

void BaseplayViewController::mediaPlayerStream(MediaPlayerModel* m, StreamEvent e) {
    if (!m || m->type() != MediaPlayerModel::KindLive || m_deviceMac.isEmpty()) return;
    if (e == StreamEvent::Back) {
        // Back as it was: a paused one says so, a playing one opens until its pictures.
        if (!m_awayKey) return;
        StreamBack(m_index, m_awayKey);
        m_words.forget();
        if (m->status() == MediaPlayerModel::StatusPaused) {
            m_statues = Paused;
            m_playView->pausePlay();
            m_words.passing(kStatePaused);
        } else {
            m_statues = Opening;
            m_playView->resumePlay();
            m_words.passing(kStateConnecting);
            watchOpening();
        }
        return;
    }
    const char* key = PlayWindowCommon::StreamAwayKey(PlayWindowCommon::StreamStopped(e == StreamEvent::LinkClosed));
    // One toast of the channel at a time: the words it said go when others replace them.
    if (m_awayKey && m_awayKey != key) ChannelToast::withdraw(m_index + 1, GUI::GUI_TS(m_awayKey));
    m_awayKey = key;
    const bool paused = m->status() == MediaPlayerModel::StatusPaused;
    m_statues = paused ? Paused : Opening;
    ++m_openingGeneration;
    m_clock.hideForStop(this);
    m_clock.place(m_playView, m_playWindow, false);
    // The look of a stream that is gone, as for a lost device: no last picture stands as if it
    // played; the placeholder with the words under it until the stream is back. The toast comes
    // after them, placed clear of them.
    m_playView->startPlayStatus(-1);
    m_words.lasting(QString::fromLatin1(key), GUI::GUI_TS(key));
    ChannelToast::showError(m_index + 1, GUI::GUI_TS(key));
}


void BaseplayViewController::parentViewControllerCheckScrollType(bool flag) {
    PlayWindowCommon::PostPagingAllowed(flag && m_isFeyeYuv);
}

void BaseplayViewController::mediaPlayerSnapImagePath(MediaPlayerModel*, const QString& path, int result) {
    m_lastSnapResult = result;
    const QString failure = PlayWindowCommon::SnapshotTaken(this, path, result);
    if (!failure.isEmpty()) m_lastSnapFailure = failure;
}

void BaseplayViewController::mediaPlayerStartRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStartRecordResult(m, result, m_index, path);
}

void BaseplayViewController::mediaPlayerStopRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStopRecordResult(m, result, m_index, path);
}

void BaseplayViewController::mediaPlayerStopResult(MediaPlayerModel* m, int) {
    m_playView->image_View()->show();
    // The answer of a player replaced by a new start says nothing about this window.
    if (m && m->status() == MediaPlayerModel::StatusStopped) m_words.passing(kStateStopped);
}

// ---- Fisheye set-up ----


QString BaseplayViewController::getLocalKey() const { return m_deviceMac + QStringLiteral("2%1").arg(m_channel); }

int BaseplayViewController::getLocalConfig() {
    const int m = FisheyeStore::fisheyeMode(getLocalKey());
    MediaPlayerModel* model = getRealPlayModel();
    if (m == 0 || m == 1) {
        MakeFisheyeView(m_fisheye, m_clock, m_playView, m_playWindow, 4);
        if (hardV()) hardV()->hide();
        m_Hardandsofts = 4;
        softV()->show();
        if (model) model->fisheyeYUV();
    } else if (m == 12) {
        MakeFisheyeView(m_fisheye, m_clock, m_playView, m_playWindow, 3);
        if (softV()) softV()->hide();
        m_Hardandsofts = 3;
        hardV()->show();
        if (model) model->fisheyeYUV();
    } else {
        m_Hardandsofts = -1;
    }
    return m_Hardandsofts;
}

void BaseplayViewController::centerOffSet(MediaPlayerModel*, int16_t x, int16_t y, int16_t radius, int16_t width,
                                          int16_t height) {
    m_fisheye->setLensCircle(x, y, radius, width, height);
}

void BaseplayViewController::mediaPlayerHardandsoft(MediaPlayerModel*, int k, int v) {
    if (k >= 3 && k <= 5) MakeFisheyeView(m_fisheye, m_clock, m_playView, m_playWindow, k);
    if (k == 5) {
        m_Hardmodels = v;
        m_Hardandsofts = 5;
        softV()->setVRType(3);
        m_fisheye->passLensCircle();
        // Pictures go to the dewarp view first: it must not hide behind the VR view.
        if (hardV()) hardV()->hide();
        softV()->show();
        refreshPlayview(1);
    } else if (k == 4) {
        m_fisheye->createVRFunctionView(v);
        m_Hardmodels = v;
        m_Hardandsofts = 4;
        softV()->setVRType(v != 0 ? 1 : 0);
        m_fisheye->passLensCircle();
        if (hardV()) hardV()->hide();
        softV()->show();
        refreshPlayview(1);
        FisheyeStore::saveFisheyeMode(getLocalKey(), v);
        m_isFeyeYuv = true;
    } else if (k == 3) {
        if (v == 10) hardV()->hide();
        else if (v == 12) hardV()->show();
        m_Hardmodels = v;
        m_Hardandsofts = 3;
        refreshPlayview(1);
        FisheyeStore::saveFisheyeMode(getLocalKey(), v);
        m_isFeyeYuv = true;
    }
    removeAllGestuer();
    if (m_isFeyeYuv) m_fisheye->installGestures();
    m_fisheye->place();
    parentViewControllerCheckScrollType(true);
}

void BaseplayViewController::removeAllGestuer() {
    if (!m_isFeyeYuv) return;
    const auto recognisers = m_playView->findChildren<GestureRecognizer*>(QString(), Qt::FindDirectChildrenOnly);
    for (GestureRecognizer* g : recognisers) delete g;
    m_fisheye->forgetGestures();
    if (auto* d = owner()) d->playViewAddTapGesture(m_playView);
}

void BaseplayViewController::mediaPlayerYuv(MediaPlayerModel*, int width, int height, const uint8_t* yuv) {
    m_fisheye->pushPicture(width, height, yuv);
}

void BaseplayViewController::mediaPlayerAnalyzel(MediaPlayerModel*, int length, int site, const uint8_t* data) {
    m_fisheye->showAnalysis(length, site, data);
}

void BaseplayViewController::DoubleTapGesture() { m_fisheye->DoubleTapGesture(); }

bool BaseplayViewController::eventFilter(QObject* obj, QEvent* e) {
    if (obj == m_playView) m_fisheye->forwardTouch(e);
    return BaseViewController::eventFilter(obj, e);
}

HardVRViewController* BaseplayViewController::hardV() const { return m_fisheye->hardV(); }
VRGLViewController* BaseplayViewController::softV() const { return m_fisheye->softV(); }

bool PicturesShown(const BaseplayViewController& window) {
    return window.playView()->videoSurface()->hasPicture() ||
           (window.isFeyeYuv() && window.fisheye()->picturesShown() > 0);
}

uint64_t PicturesDrawn(const BaseplayViewController& window) {
    return window.playView()->videoSurface()->frames() + window.fisheye()->picturesShown();
}
