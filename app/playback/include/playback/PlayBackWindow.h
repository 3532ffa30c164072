#pragma once
#include "shell/PlayWindowCommon.h"
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/TeskView.h"
#include "shell/MediaPlayerModel.h"
#include "shell/PlayStateWords.h"

class RenderViewWidget;
class PlaybackModel;

// The picture view of a playback window: the video the SDK draws under a placeholder
// picture, a busy mark, a status label and four border lines (green while selected).
class PlaybackDisplayView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kIdlePicture = "addPlayDev.png";
    static constexpr const char* kPlayStatePicture = "play_state.png";
    static constexpr const char* kPlaybackPicture = "play_state.png";

    explicit PlaybackDisplayView(QWidget* parent = nullptr);

    void resumePlay();  // playing look: placeholder hidden, busy mark running
    void pausePlay();   // paused look: placeholder shown, busy mark stopped
    void setPlayState();
    void stopPlayStatus();
    void startPlayStatus(int result);
    void playViewBufferIng(bool buffering);
    void setPlayBack(bool on);
    void setPlayViewSelect(bool selected);
    void setBorderWidth(double w);
    // The window's state in words on the status label; an empty key hides it. The key stays
    // readable as the "playState" property.
    void showState(const QString& key, const QString& text);
    QString playState() const { return property("playState").toString(); }

    TESK_VIEW renderView();
    QLabel* image_View() const { return m_image; }
    RenderViewWidget* videoSurface() const { return m_video; }
    QWidget* activityView() const { return m_activity; }
    bool isAnimating() const { return !m_activity->isHidden(); }
    QLabel* label_Disconnected() const { return m_label; }
    QColor borderColor() const { return m_borderColor; }
    bool isSelected() const { return m_selected; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    RenderViewWidget* m_video;
    QLabel* m_image;
    QWidget* m_activity;
    QLabel* m_label;
    std::array<QWidget*, 4> m_borders{};
    QColor m_borderColor = Qt::white;
    double m_borderWidth = 0.5;
    bool m_selected = false;
};

// What the owner of a playback window hears (all optional).
class PlayBackWindowDelegate {
public:
    virtual ~PlayBackWindowDelegate() {}
    virtual void mediaPlayerStartRecordResult(MediaPlayerModel*, int /*result*/, int /*sender*/, const QString&) {}
    virtual void mediaPlayerStopRecordResult(MediaPlayerModel*, int, int, const QString&) {}
    virtual void mediaPlayerTimeInfo(MediaPlayerModel*, int /*seconds since 1970*/) {}
    virtual void playViewAddTapGesture(PlaybackDisplayView*) {}
    // The window's status changed (0 stopped, 1 buffering, 2 picture playing).
    virtual void playWindowStatusChanged(int /*status*/) {}
    // The intelligent-playback toggle was switched (on or off).
    virtual void intelPlayChanged(bool) {}
    // The player took a speed (its plan has it).
    virtual void playWindowSpeedTaken() {}
};

// One play window in playback mode: binds the picture view to the shared playback model of
// one device channel, starts, pauses, resumes and stops it, shows start errors, buffering and
// snapshot results, keeps `Statues`, and offers the intelligent-playback toggle when the
// device supports it.
class PlayBackWindow : public QWidget, public MediaPlayerModelDelegate {
    Q_OBJECT
public:
    enum Statue { Stopped = 0, Opening = 1, Playing = 2, Paused = 3 };

    explicit PlayBackWindow(QWidget* parent = nullptr);
    ~PlayBackWindow() override;

    void setIndexTag(int index);
    int index() const { return m_index; }
    void setDeviceMac(const QString& d) { m_deviceMac = d; }
    QString deviceMac() const { return m_deviceMac; }
    void setChannel(int c) { m_channel = c; }
    int channel() const { return m_channel; }
    // Stopped, opening, playing, or paused as the player's plan says.
    int Statues() const;
    bool isFeyeYuv() const { return m_isFeyeYuv; }
    PlaybackDisplayView* playView() const { return m_playView; }
    QPushButton* intelPlayBack() const { return m_intel; }
    // Not owned; forgotten when it is a QObject that is destroyed.
    void setDelegate(PlayBackWindowDelegate* d);

    PlaybackModel* model() const;
    // Adds the toggle once (44 x 44 at (20, 60) of the picture view).
    void setSupportIntelligentPlayBack();
    // The player handle.
    int startPlayback(const H264_DVR_FINDINFO* info);
    // Model status 0 → start again, 1 → stop and start again (the new handle); else 0.
    int checkPlayStatuPlaying();
    // 1 pause, 0 resume, -1 pause unless paused.
    void pauseAndResumePlay(int mode);
    void stopPlay();
    // A seek on the ruler: what the window said (the end of the recording, nothing recorded)
    // is over; it says it opens until pictures come (or the seek's own answer).
    void seekStarted();
    // The seek could not be asked (no player, or one that is gone after a refusal): the busy
    // look ends at once, the window says why it has no playback.
    void seekNotSent();
    void setViewTransForm(int orientation);
    // Nothing is recorded at the time asked (the day, or where the user sought).
    void showNoRecord();
    // The day's search failed: why, in words (not that nothing is recorded).
    void showSearchFailed(const QString& words);
    QString playStateKey() const { return m_playView->playState(); }
    // What the window says, and the lasting states it said so far.
    const PlayStateWords& words() const { return m_words; }

    static constexpr const char* kStateConnecting = "Open_channel_s";
    static constexpr const char* kStatePaused = "Play_State_Paused";
    static constexpr const char* kStateStopped = "Play_State_Stopped";
    static constexpr const char* kStateEnded = "Play_State_Ended";
    static constexpr const char* kStateNoRecord = "Play_State_No_Record";
    static constexpr const char* kStateDisconnected = "EE_DVR_SUB_CONNECT_ERROR";
    static constexpr const char* kStateStreamStopped = "Play_State_Stream_Stopped";

    void mediaPlayerStartResult(MediaPlayerModel* m, int result, int dssResult) override;
    void mediaPlayerBuffering(MediaPlayerModel* m, bool b) override;
    void mediaPlayerTimeInfo(MediaPlayerModel* m, int t) override;
    void mediaPlayerPauseOrResumeResult(MediaPlayerModel* m, int result) override;
    void mediaPlayerSnapImagePath(MediaPlayerModel* m, const QString& path, int result) override;
    void mediaPlayerStartRecordResultPath(MediaPlayerModel* m, int result, const QString& path) override;
    void mediaPlayerStopRecordResultPath(MediaPlayerModel* m, int result, const QString& path) override;
    void mediaPlayerStopResult(MediaPlayerModel* m, int result) override;
    void mediaPlayerPlayEnd(MediaPlayerModel* m, int result) override;
    void mediaPlayerSeekResult(MediaPlayerModel* m, int result) override;
    void mediaPlayerStream(MediaPlayerModel* m, StreamEvent e) override;
    void mediaPlayerSpeedTaken(MediaPlayerModel* m, int level) override;
    // The window says its stream is away (the device link lost, or the stream stopped with the
    // link up) and the player has not said it is back yet (the player keeps its plan meanwhile).
    bool linkLost() const { return m_lost; }
    // Words of a seek's failure: "nothing recorded there" only for an answer that means it.
    static QString seekFailureWords(int result);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void setStatues(int s);
    // The stream is away: words lasting until it is back, the channel's toast, the window opening
    // (or paused, as the plan is).
    void streamAway(PlaybackModel* m, const char* key);
    void streamBack();
    PlayBackWindowDelegate* owner() const;
    PlayStateWords m_words;

    int m_index = 0;
    QString m_deviceMac;
    int m_channel = 0;
    int m_statues = Stopped;
    bool m_lost = false;       // the window says the stream is away (and under which key)
    const char* m_lostKey = kStateDisconnected;
    bool m_isFeyeYuv = false;
    PlaybackDisplayView* m_playView;
    QPushButton* m_intel = nullptr;
    WeakOwner<PlayBackWindowDelegate> m_owner;
};
