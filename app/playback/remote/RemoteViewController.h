#pragma once
#include <QDate>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include "RemoteDatePanel.h"
#include "RemoteDayRuler.h"
#include "RemotePictureArea.h"
#include "RemoteSegments.h"
#include "RemoteToolBars.h"
#include "TeskSDK/TeskMessages.h"
#include "playback/VideoContent.h"
#include "shell/BaseViewController.h"

#include "shell/MyNavigationBar.h"
class QLabel;
#include <QMessageBox>
class RemoteDisplayView;
class RemoteVRView;
class UiTimer;
class RecordingsAdapter;
class PlayerAdapter;
struct RecordDayMap;
struct CloudSection;
struct SdkResult;
struct PlayInfo;
struct YuvPicture;
struct InfoFrame;

// Plays back one channel's day, from the device's own recordings (playModel 0) or from cloud
// storage (playModel 1): the pictures (RemotePictureArea), the tool bars (RemoteToolBars), the day ruler
// (RemoteDayRuler) and the date and channel panel (RemoteDatePanel). The screen searches the
// day, runs the player and routes fisheye pictures. The opener sets the fields below before
// showing it.
class RemoteViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kSearchTimeoutMs = 2000;
    static constexpr int kFirstSearchDelayMs = 500;
    static constexpr int kSeekCheckMs = RemoteDayRuler::kSeekCheckMs;

    explicit RemoteViewController(QWidget* parent = nullptr);
    ~RemoteViewController() override;

    int playModel() const { return m_playModel; }
    void setPlayModel(int m) { m_playModel = m; }
    QString devID() const { return m_devID; }
    void setDevID(const QString& id) { m_devID = id; }
    int channelNum() const { return m_channelNum; }
    void setChannelNum(int c) { m_channelNum = c; }
    int totalCNum() const { return m_totalCNum; }
    void setTotalCNum(int n) { m_totalCNum = n; }
    QString mediaName() const { return m_mediaName; }
    void setMediaName(const QString& n) { m_mediaName = n; }
    int mediaType() const { return m_mediaType; }
    void setMediaType(int t) { m_mediaType = t; }
    bool IsYuv() const { return m_isYuv; }
    // Played to the recording's end: the play key plays the day again.
    bool ended() const { return m_ended; }

    // State (tests read it).
    int handle() const { return m_handle; }
    int emptyAnswers() const { return m_emptyAnswers; }
    int searchSeq() const { return m_searchSeq; }
    // The day searched last (invalid before the first).
    QDate selectedDate() const { return QDate(int(m_selectedYear), int(m_selectedMonth), int(m_selectedDay)); }

    // The pieces (created by viewDidLoad) and the screen's own views.
    RemoteToolBars* toolBars() const { return m_toolBars; }
    RemoteDayRuler* ruler() const { return m_ruler; }
    RemoteDatePanel* datePanel() const { return m_datePanel; }
    RemotePictureArea* pictureArea() const { return m_pictures; }
    // The running player's answers (a new player gets a new adapter, so a replaced player's
    // late answers reach no one) and the day searches.
    PlayerAdapter* playerAnswers() const { return m_player; }
    RecordingsAdapter* recordings() const { return m_recordings; }
    MyNavigationBar* navBar() const { return m_navBar; }
    QPushButton* dateBtn() const { return m_dateBtn; }
    QMessageBox* notFoundAlert() const { return m_notFoundAlert; }

    // Actions.
    void backAction();
    void btnDateClicked();
    void getDataByTime();
    void play();
    void tapAction();
    void btnPauseClicked();
    void btnVoiceClicked();
    void btnCaptureClicked();
    void btnRecordClicked();
    void orientationChanged(int orientation);
    // The selected day's midnight, seconds since 1970.
    int64_t getCurrentTime() const;

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void createNavigationBar();
    void setDateTitle(long month, long day, bool twoDigits);
    void daySelected(const QDate& day, int channel);
    void stopPlayer();
    void newPlayerAnswers();
    void startPlayCloudRecord();
    void startPlayByFile();
    void onMinuteMap(SdkResult result, const RecordDayMap& map);
    void onCloudSpans(SdkResult result, const QList<CloudSection>& sections);
    void onPlayInfo(const PlayInfo& info);
    void onInfoFrame(const InfoFrame& frame);
    void onPauseAnswer(int state);
    void seekTo(int second);
    void showPicturesIn(bool vr);

    // Settings.
    int m_playModel = 0;
    QString m_devID;
    int m_channelNum = 0;
    int m_totalCNum = 0;
    QString m_mediaName;
    int m_mediaType = 0;
    bool m_isYuv = false;

    // State.
    int m_handle = 0;
    bool m_streamAway = false;  // the words say why no pictures come (until they come)
    int m_startRefusal = 0;     // the device's refusal of the running player's start
    bool m_ended = false;       // the player played the day to its end
    bool m_seekPending = false; // a seek was asked and its answer has not come

    bool m_ifFirstPlay = true;
    long m_selectedYear = 0, m_selectedMonth = 0, m_selectedDay = 0;
    long m_tempYear = 0, m_tempMonth = 0, m_tempDay = 0;
    // Empty device days answered in a row since the last search the user started.
    int m_emptyAnswers = 0;
    // Sequence of the search in flight; answers of earlier searches are dropped.
    int m_searchSeq = 0;

    // Pieces and views.
    RemoteToolBars* m_toolBars = nullptr;
    RemoteDayRuler* m_ruler = nullptr;
    RemoteDatePanel* m_datePanel = nullptr;
    RemotePictureArea* m_pictures = nullptr;
    PlayerAdapter* m_player = nullptr;
    RecordingsAdapter* m_recordings = nullptr;
    QPointer<MyNavigationBar> m_navBar;
    QPointer<QPushButton> m_dateBtn;
    RemoteDisplayView* m_disPlayView = nullptr;  // the picture area's play surface
    QPointer<QMessageBox> m_notFoundAlert;
    std::unique_ptr<UiTimer> m_cTimer;
};
