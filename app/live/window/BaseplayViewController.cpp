#include "BaseplayViewController.h"
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVariantMap>
#include "DisplayView.h"
#include "RealPlayModel.h"
#include "SmallViews.h"
#include "SystemInfoReader.h"
#include "shell/GUI.h"
#include "shell/NetHelpers.h"
#include "shell/NotificationCenter.h"
#include "shell/PlistFile.h"
#include "shell/ProgressHUD.h"
#include "shell/ZQPaths.h"

namespace {

QSize ScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(375, 667);
}

} // namespace

BaseplayViewController::BaseplayViewController(QWidget* parent) : BaseViewController(parent) {
    RealPlayModel::registerKind();
    setObjectName(QStringLiteral("BaseplayViewController"));
    m_playView = new DisplayView(this);
    m_playView->setObjectName(QStringLiteral("playView"));
    // The caption of the device time, over the video at the top right.
    m_timeLab = new UILabelOutLined(m_playView);
    m_timeLab->setObjectName(QStringLiteral("timeLab"));
    m_timeLab->setAlignment(Qt::AlignCenter);
    resize(375, 281);
    m_playView->resize(size());
    placeTimeLabel();
}

// The cached model outlives this window; it holds the window weakly and stops calling it.
BaseplayViewController::~BaseplayViewController() = default;

void BaseplayViewController::setIndexTag(int index) {
    m_index = index;
    m_playView->setProperty("tag", index);
    m_playView->image_View()->setProperty("tag", index);
}

void BaseplayViewController::setDelegate(BasePlayviewControllerDelegate* d) {
    m_delegate = d;
    QObject* o = dynamic_cast<QObject*>(d);
    m_delegateObj = o;
    m_delegateIsObject = o != nullptr;
}

BasePlayviewControllerDelegate* BaseplayViewController::owner() const {
    if (m_delegateIsObject && !m_delegateObj) return nullptr;
    return m_delegate;
}

MediaPlayerModel* BaseplayViewController::getRealPlayModel() const {
    if (m_meType != MediaPlayerModel::KindLive && m_meType != MediaPlayerModel::KindPlayback) return nullptr;
    return MediaPlayerModel::getModel(m_meType, m_deviceMac, m_channel);
}

int BaseplayViewController::playStart() {
    if (!m_deviceMac.isNull()) {
        m_playView->image_View()->hide();
        m_playView->activityView()->startAnimating();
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
    }
    m_playView->setPlayState();
    m_systemInfo = std::make_unique<SystemInfoReader>();
    m_systemInfo->setDeviceMac(m_deviceMac);
    m_systemInfo->getSystemInfo();
    return m ? m->player() : 0;
}

void BaseplayViewController::stopPlay() { stopPlay(getRealPlayModel()); }

void BaseplayViewController::stopPlay(MediaPlayerModel* m) {
    if (m) m->stop();
    m_statues = Stopped;
    m_deviceMac = QString();
    m_isFeyeYuv = false;
    m_playView->stopPlayStatus();
}

void BaseplayViewController::pauseAndResumePlay(int mode) {
    MediaPlayerModel* m = getRealPlayModel();
    bool pause = mode == 1;
    if (mode == -1) pause = !(m && m->status() == MediaPlayerModel::StatusPaused);
    if (pause) {
        if (m) m->pause();
        m_playView->pausePlay();
    } else {
        if (m) m->resumue();
        m_playView->resumePlay();
    }
}

int BaseplayViewController::checkPlayStatuPlaying() {
    MediaPlayerModel* m = getRealPlayModel();
    if (!m) return 0;
    switch (m->status()) {
    case MediaPlayerModel::StatusStopped:
        m_playView->resumePlay();
        return m->start();
    case MediaPlayerModel::StatusStarting:
        m->stop();
        m_playView->resumePlay();
        return m->start();
    default:
        return 0;
    }
}

int BaseplayViewController::playAreaHeight(int screenWidth, int screenHeight) {
    return screenHeight > 480 ? (int)(screenWidth * 0.8) : (int)(screenWidth * 0.8 - 30);
}

void BaseplayViewController::refreshPlayview(double s) {
    if (s > 1) {
        const QSize screen = ScreenSize();
        const int h = playAreaHeight(screen.width(), screen.height());
        resize((int)(screen.width() / s), (int)(h / s));
    }
    m_timeLab->setVisible(m_playWindow < 5);
    setViewTransForm(1);
}

void BaseplayViewController::setViewTransForm(int orientation) {
    setProperty("statusBarOrientation", orientation);
    setProperty("statusBarHidden", orientation == 3 || orientation == 4);
    m_playView->resize(size());
    placeTimeLabel();
    m_playView->refreshStatu();
}

void BaseplayViewController::superviewScrollDisable() {
    QWidget* sv = m_playView->parentWidget() ? m_playView->parentWidget()->parentWidget() : nullptr;
    if (!sv) return;
    const QSize screen = ScreenSize();
    sv->setProperty("scrollEnabled", m_playView->height() != playAreaHeight(screen.width(), screen.height()));
}

void BaseplayViewController::placeTimeLabel() {
    const bool one = m_playWindow <= 1;
    const QSize sz = one ? QSize(150, 40) : QSize(70, 20);
    m_timeLab->setGeometry(m_playView->width() - 20 - sz.width(), 0, sz.width(), sz.height());
    QFont f = m_timeLab->font();
    f.setPixelSize(one ? 14 : 8);
    m_timeLab->setFont(f);
    m_timeLab->raise();
}

void BaseplayViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    m_playView->resize(e->size());
    placeTimeLabel();
}

void BaseplayViewController::mediaPlayerStartResult(MediaPlayerModel* m, int result, int dssResult) {
    if (!m || (m->type() != MediaPlayerModel::KindLive && m->type() != MediaPlayerModel::KindPlayback)) return;
    const int n = m_index + 1;
    if (result < 0) {
        m_statues = Stopped;
        auto withColon = [&](const char* key) {
            return QStringLiteral("%1 %2:%3").arg(GUI::GUI_TS("Channel")).arg(n).arg(GUI::GUI_TS(key));
        };
        auto withBlank = [&](const char* key) {
            return QStringLiteral("%1 %2 %3").arg(GUI::GUI_TS("Channel")).arg(n).arg(GUI::GUI_TS(key));
        };
        switch (result) {
        case -215121:
            ProgressHUD::instance().showError(withColon("NvrNoVideo"));
            m_playView->label_Disconnected()->setText(GUI::GUI_TS("No_Video"));
            m_playView->label_Disconnected()->show();
            break;
        case -11300: ProgressHUD::instance().showError(withBlank("Nopower")); break;
        case -11202: ProgressHUD::instance().showError(withBlank("EE_DVR_SUB_CONNECT_ERROR")); break;
        case -11200: ProgressHUD::instance().showError(withBlank("Open_failed")); break;
        case -10005: ProgressHUD::instance().showError(withBlank("Timeout")); break;
        default:
            if (m_playWindow == 1) GUI::ShowNError(result);
            else ProgressHUD::instance().showError(withColon("EE_DVR_SDK_TIMEOUT"));
            break;
        }
    }
    if (dssResult == 3)
        if (auto* d = owner()) d->mediaPlayerStartResult(m, n, 3);
    m_playView->startPlayStatus(result);
}

void BaseplayViewController::mediaPlayerBuffering(MediaPlayerModel*, bool b) {
    m_statues = b ? Opening : Playing;
    m_playView->playViewBufferIng(b);
}

void BaseplayViewController::mediaPlayerTimeInfo(MediaPlayerModel* m, int t) {
    if (auto* d = owner()) d->mediaPlayerTimeInfo(m, t);
}

void BaseplayViewController::mediaPlayerDevTime(MediaPlayerModel*, const QString& text) {
    m_playView->activityView()->stopAnimating();
    m_timeLab->setText(text);
}

void BaseplayViewController::mediaPlayerPauseOrResumeResult(MediaPlayerModel* m, int result) {
    if (auto* d = owner()) d->mediaPlayerPauseAndResumeResult(m, result);
    if (result == 1) {
        m_statues = Playing;
        parentViewControllerCheckScrollType(true);
    } else {
        m_statues = Paused;
        parentViewControllerCheckScrollType(false);
    }
}

void BaseplayViewController::parentViewControllerCheckScrollType(bool flag) {
    const bool noPaging = NetHelpers::checkSSID(NetHelpers::getCurrent_SSID()) || (flag && m_isFeyeYuv);
    if (noPaging) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlayViewCheckScrollType), nullptr);
        return;
    }
    NSMessage msg;
    msg.nsObj = QVariantMap{{QString(""), QString("")}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(Notify::PlayViewCheckScrollType), &msg);
}

void BaseplayViewController::mediaPlayerSnapImagePath(MediaPlayerModel*, const QString& path, int result) {
    if (result != 0) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Catch_image_failed"));
        return;
    }
    const QString list = ZQPaths::pictureFilePath();
    QVariantList paths = PlistFile::read(list).toList();
    paths.append(path);
    PlistFile::write(list, paths);
    ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_image_success_ios"));
}

void BaseplayViewController::mediaPlayerStartRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStartRecordResult(m, result, m_index, path);
}

void BaseplayViewController::mediaPlayerStopRecordResultPath(MediaPlayerModel* m, int result, const QString& path) {
    if (auto* d = owner()) d->mediaPlayerStopRecordResult(m, result, m_index, path);
}

void BaseplayViewController::mediaPlayerStopResult(MediaPlayerModel*, int) { m_playView->image_View()->show(); }
