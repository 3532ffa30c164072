#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include "playback/PlayBackWindow.h"
#include "playback/SearchModel.h"
#include "shell/TeskMsgListener.h"

// A device's capability answer as a playback window needs it. The configuration area reads
// capabilities; the application installs a maker that wraps that reader, so this area
// depends on no other one. Without a maker no window offers intelligent playback.
class PlaybackCapability {
public:
    using Maker = std::function<std::unique_ptr<PlaybackCapability>()>;
    virtual ~PlaybackCapability() {}
    virtual void setDeviceMac(const QString& id) = 0;
    virtual void setChannel(int channel) = 0;
    // Reads the capabilities once; onResult runs when the answer came, failed or not.
    virtual void getCapability() = 0;
    virtual bool SupportIntelligentPlayBack() const = 0;
    std::function<void()> onResult;

    static void setMaker(Maker maker);
    static std::unique_ptr<PlaybackCapability> make();
};

class PlayToolbarControlDelegate {
public:
    virtual ~PlayToolbarControlDelegate() {}
    virtual void ToolbarControlVoiceDelegate(int /*mode*/) {}
};

// The toolbar actions of one playback window: stop, sound, snapshot, local recording, speed
// and seek, each addressed to the window's player handle (its answers reach the model).
class PlayToolbarControl : public TeskMsgListener {
    Q_OBJECT
public:
    explicit PlayToolbarControl(QObject* parent = nullptr);

    int playHandle() const { return m_playHandle; }
    void setPlayHandle(int h) { m_playHandle = h; }
    bool isYuv() const { return m_isYuv; }
    void setIsYuv(bool y) { m_isYuv = y; }
    int recordMode() const { return m_recordMode; }
    void setRecordMode(int m) { m_recordMode = m; }
    int voiceMode() const { return m_voiceMode; }
    void setDelegate(PlayToolbarControlDelegate* d) { m_delegate = d; }  // not owned

    // 0 when the request went to the player, else what the entry point returned (no player:
    // nothing changes).
    int toolbarChangeSpeed(int index);
    int seekToTime(int second);
    void toolbarEvent(int tag);
    void startVoice();
    void stopVoice();
    void startCapture();
    void startRecord();
    void stopRecord();

    // "<Video>/yyyy-MM-dd HH:mm:ss.mp4" (".fvideo" for fisheye), "<Photo>/....jpg".
    QString recordPath() const;
    static QString capturePath();

private:
    int m_playHandle = 0;
    bool m_isYuv = false;
    int m_recordMode = 0;
    int m_voiceMode = 0;
    PlayToolbarControlDelegate* m_delegate = nullptr;
};

// What the playback screen hears from its window controllers (all optional).
class playBackControlDelegate {
public:
    virtual ~playBackControlDelegate() {}
    // A window's day searched (its 1440 minutes; empty ones when the search failed or found none).
    virtual void refreshProgressWithSearchResult(const QList<VIDEO_CONTENT>&, int /*index*/) {}
    virtual void refreshWithAddTimeDelegate(int /*second*/, int /*index*/) {}
    virtual void mediaPlayerTimeInfo(MediaPlayerModel*, int /*time*/, int /*index*/) {}
    virtual void mediaPlayerStartRecordResult(MediaPlayerModel*, int, int, const QString&) {}
    virtual void mediaPlayerStopRecordResult(MediaPlayerModel*, int, int, const QString&) {}
    virtual void ToolbarControlVoiceDelegate(int) {}
    virtual void playViewAddTapGesture(PlaybackDisplayView*) {}
    virtual void selectDevicePlayback() {}
    // A new playback was started in window index (its speed is its plan's).
    virtual void playBackStarted(int /*index*/) {}
    // Window index's player took a speed (its plan has it).
    virtual void playBackSpeedTaken(int /*index*/) {}
};

// One window of the playback screen: binds a source (device, channel) and a day to its play
// window, searches the day, plays it, offers intelligent playback when the device can, and
// carries out the toolbar actions. The window is free while deviceMac is null.
class PlayBackControl : public QObject,
                        public SearchModelDelegate,
                        public PlayBackWindowDelegate,
                        public PlayToolbarControlDelegate {
    Q_OBJECT
public:
    // The delay before a stopped window is freed.
    static constexpr int kStopDelayMs = 100;

    explicit PlayBackControl(int index, QObject* parent = nullptr);
    ~PlayBackControl() override;

    int index() const { return m_index; }
    QString deviceMac() const { return m_deviceMac; }
    void setDeviceMac(const QString& d) { m_deviceMac = d; }
    int channel() const { return m_channel; }
    void setChannel(int c) { m_channel = c; }
    QDateTime playDate() const { return m_playDate; }
    int playHandle() const { return m_playHandle; }
    int shouldPlay() const { return m_shouldPlay; }
    SearchModel* searchModel() const { return m_searchModel.get(); }
    PlayToolbarControl* toolbarControl() const { return m_toolbarControl.get(); }
    PlaybackCapability* capabControl() const { return m_capab.get(); }
    PlayBackWindow* basePlay() const { return m_basePlay; }
    void setDelegate(playBackControlDelegate* d) { m_delegate = d; }  // not owned
    playBackControlDelegate* delegate() const { return m_delegate; }

    void searchByTime(const QDateTime& date);
    void getCapability();
    void startPlayBack();
    void searchAndPlay();
    void didselectPlayViewEvent();
    void toolbarEvent(int tag);
    // 0 when the player was asked (its answer shows the speed taken), else nothing changes.
    int toolbarChangeSpeed(int index);
    void seekToTime(int second);
    bool checkIntelPlayType() const;
    bool checkFeyeScrollType() const;
    void stopVoiceAndRecord();
    void viewDisappearAndPause();
    void viewAppearAndResume();
    void stopPlayState();
    void presentViewDismiss();
    void stopPlayBack();

    // Search answers.
    void addTimeDelegate(int32_t second) override;
    void searchResultDelegate(const QList<VIDEO_CONTENT>& list) override;
    void searchFileErrorDelegate() override;
    // Window answers.
    void mediaPlayerTimeInfo(MediaPlayerModel* m, int t) override;
    void mediaPlayerStartRecordResult(MediaPlayerModel* m, int result, int sender, const QString& path) override;
    void mediaPlayerStopRecordResult(MediaPlayerModel* m, int result, int sender, const QString& path) override;
    void playViewAddTapGesture(PlaybackDisplayView* v) override;
    void playWindowStatusChanged(int status) override;
    void playWindowSpeedTaken() override;
    // The speed level index (0..6, 3 = "1x") the window's player goes at: its plan's; 3 without
    // a player.
    int speedIndex() const;
    void ToolbarControlVoiceDelegate(int mode) override;
    void CapabilityControlGetResult();

    // Appends path to the recording index ("moive.plist"), off the GUI thread.
    void appendToMovieIndex(const QString& path);

private:
    int m_index;
    QString m_deviceMac;
    int m_channel = 0;
    QDateTime m_playDate;
    int m_playHandle = 0;
    int m_shouldPlay = 0;
    std::unique_ptr<SearchModel> m_searchModel;
    std::unique_ptr<PlayToolbarControl> m_toolbarControl;
    std::unique_ptr<PlaybackCapability> m_capab;
    QPointer<PlayBackWindow> m_basePlay;
    playBackControlDelegate* m_delegate = nullptr;
};
