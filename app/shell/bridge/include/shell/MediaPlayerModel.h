#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include "TeskSDK/TeskView.h"
#include "TeskSDK/UIBridge.h"
#include "shell/PlayerAdapter.h"

class MediaPlayerModel;
class UiTimer;

// What a play window hears from its model. Every method is optional (the defaults do
// nothing). Texts and the picture pointer are valid only during the call.
class MediaPlayerModelDelegate {
public:
    virtual ~MediaPlayerModelDelegate() {}
    virtual void mediaPlayerStartResult(MediaPlayerModel*, int /*result*/, int /*dssResult*/) {}
    virtual void mediaPlayerStopResult(MediaPlayerModel*, int) {}
    virtual void mediaPlayerPauseOrResumeResult(MediaPlayerModel*, int) {}
    virtual void mediaPlayerStartRecordResult(MediaPlayerModel*, int) {}
    virtual void mediaPlayerStartRecordResultPath(MediaPlayerModel*, int, const QString&) {}
    virtual void mediaPlayerStopRecordResult(MediaPlayerModel*, int) {}
    virtual void mediaPlayerStopRecordResultPath(MediaPlayerModel*, int, const QString&) {}
    virtual void mediaPlayerSnapImagePath(MediaPlayerModel*, const QString& /*path*/, int /*result*/) {}
    virtual void mediaPlayerThumbnailImagePath(MediaPlayerModel*, const QString&, int) {}
    virtual void mediaPlayerTimeInfo(MediaPlayerModel*, int /*seconds*/) {}
    virtual void mediaPlayerInfo(MediaPlayerModel*, int /*info1*/, const QString& /*info2*/) {}
    // A null text when the report carried no date and time.
    virtual void mediaPlayerDevTime(MediaPlayerModel*, const QString&) {}
    virtual void mediaPlayerBuffering(MediaPlayerModel*, bool) {}
    virtual void mediaPlayerRefreshPlayResult(MediaPlayerModel*, int) {}
    // The recording played to its end (result 0) or its source failed (negative).
    virtual void mediaPlayerPlayEnd(MediaPlayerModel*, int /*result*/) {}
    // The answer of a seek: negative when nothing is recorded at that time.
    virtual void mediaPlayerSeekResult(MediaPlayerModel*, int /*result*/) {}
    // The player took a speed level (-3..3); its plan has it.
    virtual void mediaPlayerSpeedTaken(MediaPlayerModel*, int /*level*/) {}
    // The player's stream went away while the device link stayed (its media link closed, or no
    // media came for a while: the player asks for it again until it comes), or is back (after
    // that, or after a lost device link).
    enum class StreamEvent { LinkClosed, NoPictures, Back };
    virtual void mediaPlayerStream(MediaPlayerModel*, StreamEvent) {}
    // One I420 picture (Y, U, V back to back) owned by the decoder: copy it before returning.
    virtual void mediaPlayerYuv(MediaPlayerModel*, int /*width*/, int /*height*/, const uint8_t*) {}
    virtual void centerOffSet(MediaPlayerModel*, int16_t /*x*/, int16_t /*y*/, int16_t /*radius*/,
                              int16_t /*width*/, int16_t /*height*/) {}
    virtual void mediaPlayerHardandsoft(MediaPlayerModel*, int /*kind*/, int /*mode*/) {}
    virtual void mediaPlayerAnalyzel(MediaPlayerModel*, int /*length*/, int /*site*/, const uint8_t*) {}
};

// The UI end of one SDK player: one model per (kind, device, channel) for the life of the
// process, shared by every play window that shows that channel. It forwards the window's
// commands to the media entry points and turns the player's answers (its PlayerAdapter's
// signals) into delegate calls. GUI thread only.
class MediaPlayerModel : public QObject {
    Q_OBJECT
public:
    enum Kind { KindLive = 0, KindPlayback = 1 };
    enum Status { StatusStopped = 0, StatusStarting = 1, StatusPlaying = 2, StatusPaused = 3 };
    // Player attributes that steer the decoder: who gets each picture as 5524, and whether
    // it still draws into the view.
    enum { AttrYuvReceiver = 10014, AttrDrawToView = 10015 };

    // The cached model of the key "type:%d;devid:%@;channel:%d"; made on first use by the
    // maker registered for the kind. Null for a kind that is neither live nor playback.
    static MediaPlayerModel* getModel(int type, const QString& devId, int channel);
    using Maker = std::function<MediaPlayerModel*()>;
    // The screen areas register their subclass (live, playback). Without one, the kind
    // gets a plain model that starts no player.
    static void registerKind(int type, Maker maker);
    // Tests: forget every cached model (they are deleted).
    static void resetCacheForTests();

    MediaPlayerModel();
    ~MediaPlayerModel() override;

    // Subclasses create their player first, then run this step.
    virtual int start();
    // A start again of a player stuck starting: stopped, then started (a kind whose player keeps
    // a plan hands it over to the new one instead).
    virtual int restart();
    virtual int stop();
    virtual int pause();
    virtual int resumue();
    int openSound(int volume);
    int closeSound();
    int stopRecord();
    virtual int startRecord() { return 0; }
    virtual int fisheyeStartRecord() { return 0; }
    virtual int snapImage() { return 0; }
    virtual int fisheyeSnapImage() { return 0; }
    void fisheyeYUV();
    // Snapshot of the player into the user's thumbnail cache; returns the name of the
    // picture to show meanwhile ("dev_thumbnail.png").
    QString checkImgFromLocal(const QString& userName, const QString& deviceName, int channel);
    void recordTimePlus();
    // The recording is over (asked here, through the handle, or by stopping the player).
    void endRecordClock();

    // The receiver the player is made with: its answers reach this model's adapter.
    int msgHandle() const { return m_answers->receiver(); }
    PlayerAdapter* answers() const { return m_answers; }
    // Hands an answer record to the adapter, as the SDK does.
    void OnTeskSDKResult(MsgContent* msg) { m_answers->OnTeskSDKResult(msg); }

    bool bSound() const { return m_bSound; }
    bool bRecord() const { return m_bRecord; }
    bool IsYuv() const { return m_isYuv; }
    int type() const { return m_type; }
    int channel() const { return m_channel; }
    int stream() const { return m_stream; }
    int player() const { return m_player; }
    // Stopped, starting or playing as the player's answers said; a kind whose player keeps a
    // plan reads its pause there.
    virtual int status() const { return m_status; }
    QString mediaId() const { return m_mediaId; }
    QString devID() const { return m_devID; }
    TESK_VIEW renderWnd() const { return m_renderWnd; }
    MediaPlayerModelDelegate* delegate() const;
    bool recordTimerValid() const;
    int64_t recordTime() const { return m_recordTime; }
    QString data() const { return m_data; }

    void setType(int t) { m_type = t; }
    void setStream(int s) { m_stream = s; }
    void setPlayer(int h) { m_player = h; }
    void setStatus(int s) { m_status = s; }
    void setRenderWnd(TESK_VIEW v) { m_renderWnd = v; }
    // Not owned; a delegate that is a QObject is forgotten when it is destroyed.
    void setDelegate(MediaPlayerModelDelegate* d);
    void setDevID(const QString& id) { m_devID = id; }
    void setChannel(int c) { m_channel = c; }
    void setData(const QString& d) { m_data = d; }

protected:
    // Decoded pictures to this model instead of the view.
    void yuvMode();

private:
    void connectAnswers();
    void onStartAnswer(SdkResult r, int streamKind);
    void onPauseAnswer(SdkResult r, PlayState state);
    void onRecordStarted(SdkResult r, const QString& path);
    void onRecordStopped(SdkResult r, const QString& path);
    void onPlayInfo(const PlayInfo& info);
    void onBufferingEnded(SdkResult r);
    void onInfoFrame(const InfoFrame& frame);
    // The delegate, or null when it is gone.
    MediaPlayerModelDelegate* live() const;

    PlayerAdapter* m_answers;
    bool m_bSound = false;
    bool m_bRecord = false;
    bool m_isYuv = false;
    int m_type = 0;
    int m_channel = 0;
    int m_stream = 1;
    int m_player = 0;
    int m_status = StatusStopped;
    QString m_mediaId;
    QString m_devID = QStringLiteral("Unknow");
    TESK_VIEW m_renderWnd = nullptr;
    MediaPlayerModelDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObj;
    bool m_delegateIsObject = false;
    std::unique_ptr<UiTimer> m_recordTimer;
    int64_t m_recordTime = 0;
    QString m_data;
};
