#pragma once
#include "shell/PlayWindowCommon.h"
#include <QPointer>
#include <QPushButton>
#include <memory>
#include "shell/BaseViewController.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlayStateWords.h"
#include "DeviceTimeCaption.h"

class DisplayView;
class GestureRecognizer;
class HardVRViewController;
class PlayWindowFisheye;
class VRGLViewController;
class UILabelOutLined;

// What the owner of play windows hears (all optional).
class BasePlayviewControllerDelegate {
public:
    virtual ~BasePlayviewControllerDelegate() {}
    virtual void mediaPlayerStartResult(MediaPlayerModel*, int /*windowNumber*/, int /*dssResult*/) {}
    virtual void mediaPlayerStartRecordResult(MediaPlayerModel*, int /*result*/, int /*sender*/, const QString&) {}
    virtual void mediaPlayerStopRecordResult(MediaPlayerModel*, int, int, const QString&) {}
    virtual void mediaPlayerPauseAndResumeResult(MediaPlayerModel*, int) {}
    virtual void mediaPlayerTimeInfo(MediaPlayerModel*, int) {}
    virtual void playViewAddTapGesture(DisplayView*) {}
};

// One play window: a display view bound to the shared player model of one device channel.
// The owner sets device, channel and stream and plays, pauses, resumes and stops through it;
// the window shows start errors, drives the display view's looks and keeps the status.
class BaseplayViewController : public BaseViewController, public MediaPlayerModelDelegate {
    Q_OBJECT
public:
    // Window status the owners read (the model's status values).
    enum Statue {
        Stopped = MediaPlayerModel::StatusStopped,
        Opening = MediaPlayerModel::StatusStarting,
        Playing = MediaPlayerModel::StatusPlaying,
        Paused = MediaPlayerModel::StatusPaused
    };

    explicit BaseplayViewController(QWidget* parent = nullptr);
    ~BaseplayViewController() override;

    void setIndexTag(int index);
    void setMeType(int t) { m_meType = t; }
    // A new device is not known to be a fisheye one.
    void setDeviceMac(const QString& d) {
        if (d != m_deviceMac) m_isFeyeYuv = false;
        m_deviceMac = d;
    }
    void setChannel(int c) { m_channel = c; }
    void setStream(int s) { m_stream = s; }
    void setPlayWindow(int n) { m_playWindow = n; }
    // Set when the stream shows a fisheye lens.
    void setFeyeYuv(bool on) { m_isFeyeYuv = on; }
    // Not owned; forgotten when it is a QObject that is destroyed.
    void setDelegate(BasePlayviewControllerDelegate* d);

    int meType() const { return m_meType; }
    int index() const { return m_index; }
    // The last snapshot's answer (1 before any) and, after a failure, the words shown for it.
    int lastSnapResult() const { return m_lastSnapResult; }
    QString lastSnapFailure() const { return m_lastSnapFailure; }
    QString deviceMac() const { return m_deviceMac; }
    int channel() const { return m_channel; }
    int stream() const { return m_stream; }
    int playWindow() const { return m_playWindow; }
    int Statues() const { return m_statues; }
    bool isFeyeYuv() const { return m_isFeyeYuv; }
    DisplayView* playView() const { return m_playView; }
    // The device-time caption: made with the window's first fisheye view, none before.
    UILabelOutLined* timeLab() const { return m_clock.label(); }
    // The device time of the pictures on show (empty without pictures).
    QString deviceTime() const { return m_clock.text(); }
    // The firmware check of the last live start (the configuration area's, through the
    // ScreenRegistry; none when no area provides it).
    QWidget* systemInfoVC() const { return m_systemInfo.get(); }

    int playStart();
    int PlayStartModel(int stream);
    void stopPlay();
    void pauseAndResumePlay(int mode);
    int checkPlayStatuPlaying();
    // A window that says its device was lost or its start failed: a tap starts it again, and
    // the window says so ("Opening channel...", then pictures or the failure once more).
    // The new player's handle, or 0 when the window has no such failure to retry.
    int retryAfterFailure();
    MediaPlayerModel* getRealPlayModel() const;

    void refreshPlayview(double scale);
    void setViewTransForm(int orientation);
    void superviewScrollDisable();
    // The play area's one-window height for a screen of this size.
    static int playAreaHeight(int screenWidth, int screenHeight);

    // Model callbacks.
    void mediaPlayerStartResult(MediaPlayerModel* m, int result, int dssResult) override;
    void mediaPlayerBuffering(MediaPlayerModel* m, bool b) override;
    void mediaPlayerTimeInfo(MediaPlayerModel* m, int t) override;
    void mediaPlayerDevTime(MediaPlayerModel* m, const QString& text) override;
    void mediaPlayerPauseOrResumeResult(MediaPlayerModel* m, int result) override;
    // The stream stopped with the device link up (its media link closed, or no pictures): the
    // player asks for it again by itself; the window says which until it is back.
    void mediaPlayerStream(MediaPlayerModel* m, StreamEvent e) override;
    void mediaPlayerSnapImagePath(MediaPlayerModel* m, const QString& path, int result) override;
    void mediaPlayerStartRecordResultPath(MediaPlayerModel* m, int result, const QString& path) override;
    void mediaPlayerStopRecordResultPath(MediaPlayerModel* m, int result, const QString& path) override;
    void mediaPlayerStopResult(MediaPlayerModel* m, int result) override;

    // Fisheye set-up: a stream that reports a fisheye lens turns the window into a dewarp or
    // VR window (PlayWindowFisheye makes and feeds the views); the kind last seen per device
    // channel is kept in "fisheyeInfo.plist".
    int getLocalConfig();
    QString getLocalKey() const;
    void removeAllGestuer();
    Q_INVOKABLE void DoubleTapGesture();
    void mediaPlayerYuv(MediaPlayerModel* m, int width, int height, const uint8_t* yuv) override;
    void centerOffSet(MediaPlayerModel* m, int16_t x, int16_t y, int16_t radius, int16_t width, int16_t height) override;
    void mediaPlayerHardandsoft(MediaPlayerModel* m, int kind, int mode) override;
    void mediaPlayerAnalyzel(MediaPlayerModel* m, int length, int site, const uint8_t* data) override;

    PlayWindowFisheye* fisheye() const { return m_fisheye; }
    HardVRViewController* hardV() const;
    VRGLViewController* softV() const;
    int Hardandsofts() const { return m_Hardandsofts; }
    int Hardmodels() const { return m_Hardmodels; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

public:
    // The state in words shown over the picture (a text key; empty while playing or idle).
    QString playStateKey() const;
    // What the window says, and the lasting states it said so far (PlayStateWords::timesSaid):
    // a lost device that came back before anyone looked was still said.
    const PlayStateWords& words() const { return m_words; }

    // Text keys of the states a window shows.
    static constexpr const char* kStateConnecting = "Open_channel_s";
    static constexpr const char* kStatePaused = "Play_State_Paused";
    static constexpr const char* kStateStopped = "Play_State_Stopped";
    // Still opening after kSlowOpenMs: the window says that it waits for a picture.
    static constexpr const char* kStateWaitingPicture = "Play_State_Waiting_Picture";
    static constexpr int kSlowOpenMs = 10000;
    static constexpr const char* kStateDisconnected = "EE_DVR_SUB_CONNECT_ERROR";
    // The stream's refusal of the device's key (a cloud stream it cannot open).
    static constexpr int kStreamKeyRefused = -11301;
    static constexpr int kCloudRefused = -99966;  // EE_CLOUD_REFUSED

signals:
    // The window says another state (its Statues is already the new one).
    void stateShown();

private:
    void parentViewControllerCheckScrollType(bool flag);
    BasePlayviewControllerDelegate* owner() const;

    int m_meType = MediaPlayerModel::KindLive;
    int m_index = 0;
    int m_lastSnapResult = 1;
    QString m_lastSnapFailure;
    QString m_deviceMac;
    int m_channel = 0;
    int m_stream = 0;
    int m_playWindow = 1;
    int m_statues = Stopped;
    // Counts starts and their ends, so a late check of a slow opening sees a newer start.
    int m_openingGeneration = 0;
    void watchOpening();
    bool m_isFeyeYuv = false;
    PlayStateWords m_words;
    DisplayView* m_playView;
    DeviceTimeCaption m_clock;
    std::unique_ptr<QWidget> m_systemInfo;
    WeakOwner<BasePlayviewControllerDelegate> m_owner;

    PlayWindowFisheye* m_fisheye = nullptr;
    int m_Hardandsofts = 0;
    int m_Hardmodels = 0;
    const char* m_awayKey = nullptr;   // the stream stopped with the device link up: why
};

// The window's stream's pictures are on show: drawn in the play view, or handed to the fisheye
// view that shows them in its place (a lens reported before the first picture was drawn leaves
// the play view without one).
bool PicturesShown(const BaseplayViewController& window);
// How many of the stream's pictures the window has drawn since its play began: into the play
// view, and into the fisheye view that shows them in its place (the play view then draws none).
// What "the stream went on" is measured by, whichever view shows it.
uint64_t PicturesDrawn(const BaseplayViewController& window);
