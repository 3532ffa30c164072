#pragma once
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include "playback/VideoContent.h"
#include "shell/BaseViewController.h"

#include "shell/MyNavigationBar.h"
class MyProgressView;
class QButtonGroup;
class QCalendarWidget;
class QLabel;
class QListWidget;
#include <QMessageBox>
class RemoteDisplayView;
class RecordingsAdapter;
struct RecordDayMap;
struct CloudSection;
struct SdkResult;
class RemoteVRView;
class UiTimer;

// A row of exclusive buttons (the speed list and the ruler's unit switch).
class RemoteSegments : public QWidget {
    Q_OBJECT
public:
    RemoteSegments(const QStringList& items, QWidget* parent);
    int selectedSegmentIndex() const { return m_selected; }
    // Selects without telling anyone.
    void setSelectedSegmentIndex(int i);
    void setTitle(int i, const QString& text);
    QPushButton* segment(int i) const { return i >= 0 && i < m_buttons.size() ? m_buttons[i] : nullptr; }
    int count() const { return (int)m_buttons.size(); }
    // A user's choice: selects and emits valueChanged.
    void choose(int i);
signals:
    void valueChanged(int index);

private:
    QList<QPushButton*> m_buttons;
    int m_selected = -1;
};

// Plays back one channel's day, from the device's own recordings (playModel 0) or from cloud
// storage (playModel 1): a video area, a tool bar, a day ruler and a date and channel panel.
// The opener sets the fields below before showing it.
class RemoteViewController : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kSearchTimeoutMs = 2000;
    static constexpr int kFirstSearchDelayMs = 500;
    static constexpr int kSeekCheckMs = 2000;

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
    bool IsYuv() const { return m_isYuv; }
    void setMediaType(int t) { m_mediaType = t; }

    // State (tests read it).
    int handle() const { return m_handle; }
    float add() const { return m_add; }
    int myType() const { return m_myType; }
    bool ifSliding() const { return m_ifSliding; }
    bool recording() const { return m_recording; }
    bool isOpenSound() const { return m_isOpenSound; }
    int segIndex() const { return m_segIndex; }
    int countNum() const { return m_countNum; }
    int emptyAnswers() const { return m_emptyAnswers; }
    int searchSeq() const { return m_searchSeq; }
    long selectedYear() const { return m_selectedYear; }
    long selectedMonth() const { return m_selectedMonth; }
    long selectedDay() const { return m_selectedDay; }
    const QList<VIDEO_CONTENT>& array_Video() const { return m_arrayVideo; }
    const QStringList& chInfo() const { return m_chInfo; }
    int standardNum() const { return (int)m_standardNum; }
    int leftNum() const { return m_leftNum; }
    int rightNum() const { return m_rightNum; }
    // Top of the ruler area in points (touches below it steer the ruler).
    double rulerTop() const;

    // Views.
    MyNavigationBar* navBar() const { return m_navBar; }
    QLabel* titleLabel() const;
    QPushButton* dateBtn() const { return m_dateBtn; }
    RemoteDisplayView* disPlayView() const { return m_disPlayView; }
    QWidget* backview() const { return m_backview; }
    RemoteVRView* SoftVR() const { return m_softVR; }
    QWidget* toolView() const { return m_toolView; }
    QPushButton* btn_Play() const { return m_btnPlay; }
    QPushButton* btn_Voice() const { return m_btnVoice; }
    QPushButton* btn_Speed() const { return m_btnSpeed; }
    QPushButton* btn_Capture() const { return m_btnCapture; }
    QPushButton* btn_Record() const { return m_btnRecord; }
    QWidget* fsTool() const { return m_fsTool; }
    QPushButton* btnTPlay() const { return m_btnTPlay; }
    QPushButton* full_VoiceBtn() const { return m_fullVoice; }
    QPushButton* btnTRecord() const { return m_btnTRecord; }
    RemoteSegments* segControl() const { return m_segControl; }
    QWidget* alertView() const { return m_alertView; }
    bool ifAlertHiden() const { return m_ifAlertHiden; }
    QCalendarWidget* datePicker() const { return m_picker; }
    QPushButton* btnChannel() const { return m_btnChannel; }
    QListWidget* tvChannel() const { return m_tvChannel; }
    QWidget* rulerArea() const { return m_rulerArea; }
    MyProgressView* progressView() const { return m_progressView; }
    QLabel* labTime() const { return m_labTime; }
    QLabel* labUnit() const { return m_labUnit; }
    RemoteSegments* unitControl() const { return m_unitControl; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QMessageBox* notFoundAlert() const { return m_notFoundAlert; }

    // Actions.
    void backAction();
    void btnDateClicked();
    void btnChannelClicled();
    void selectChannelRow(int row);
    void confirmSelectedAction();
    void cancelAction();
    void getDataByTime();
    void play();
    void tapAction();
    void btnPauseClicked();
    void btnVoiceClicked();
    void btnQuickPutClick();
    void segValueChanged2(int index);
    void btnCaptureClicked();
    void btnRecordClicked();
    void segValueChanged(int index);
    void timeAction();
    void orientationChanged(int orientation);
    // The ruler's parts, public for tests.
    void showTimeP();
    void updateDataWithFloatNumber(float d);
    void showProgressWithUnit(int unit, float second);
    static QString getSecondStringWithSecond(int s);
    // The selected day's midnight, seconds since 1970.
    int64_t getCurrentTime() const;
    static int32_t getType(int code);

    void OnTeskSDKResult(MsgContent* msg) override;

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
    void createToolView();
    void createModalView();
    void createFullScreenToolView();
    void createTimeProgress();
    void setDateTitle(long month, long day, bool twoDigits);
    void stopPlayer();
    void startPlayCloudRecord();
    void startPlayByFile();
    void onMinuteMap(SdkResult result, const RecordDayMap& map);
    void onCloudSpans(SdkResult result, const QList<CloudSection>& sections);
    void onPlayInfo(MsgContent* msg);
    void onInfoFrame(MsgContent* msg);
    void appendToIndex(const QString& indexFile, const QString& path);
    void seekCheck();
    void showMainViewPlay(int side);
    void backToRealPlayView();
    void touchBegan(const QPointF& p);
    void touchMoved(const QPointF& p);
    void touchEnded(const QPointF& p);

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
    bool m_recording = false;
    bool m_ifSliding = false;
    bool m_ifFirstPlay = true;
    bool m_ifAlertHiden = true;
    long m_selectedYear = 0, m_selectedMonth = 0, m_selectedDay = 0;
    long m_tempYear = 0, m_tempMonth = 0, m_tempDay = 0;
    int m_tempCh = 0;
    QList<VIDEO_CONTENT> m_arrayVideo;
    QStringList m_chInfo;
    QPointF m_startPoint;
    int m_myType = 1;
    int m_countNum = 0;
    bool m_canUpdateTime = true;
    float m_add = 0;
    float m_standardNum = 0;
    int m_leftNum = 0, m_rightNum = 0;
    bool m_ifFullScreen = false;
    bool m_isOpenSound = false;
    int m_transformStatus = 0;
    long m_percens = 0;
    bool m_pressing = false;
    bool m_steering = false;
    int m_segIndex = 3;
    // Empty device days answered in a row since the last search the user started.
    int m_emptyAnswers = 0;
    // Sequence of the search in flight; answers of earlier searches are dropped.
    int m_searchSeq = 0;
    int m_seekCheck = 0;  // generation of the pending seek check

    // Views.
    QPointer<MyNavigationBar> m_navBar;
    QPointer<QPushButton> m_dateBtn;
    RemoteDisplayView* m_disPlayView = nullptr;
    QWidget* m_backview = nullptr;
    RemoteVRView* m_softVR = nullptr;
    QWidget* m_toolView = nullptr;
    QPushButton *m_btnPlay = nullptr, *m_btnVoice = nullptr, *m_btnSpeed = nullptr, *m_btnCapture = nullptr,
                *m_btnRecord = nullptr;
    QWidget* m_fsTool = nullptr;
    QPushButton *m_btnTPlay = nullptr, *m_fullVoice = nullptr, *m_btnTCapture = nullptr, *m_btnTRecord = nullptr;
    RemoteSegments* m_segControl = nullptr;
    QWidget* m_alertView = nullptr;
    QCalendarWidget* m_picker = nullptr;
    QPushButton* m_btnChannel = nullptr;
    QListWidget* m_tvChannel = nullptr;
    QWidget* m_rulerArea = nullptr;
    MyProgressView* m_progressView = nullptr;
    QLabel* m_labTime = nullptr;
    QLabel* m_labUnit = nullptr;
    RemoteSegments* m_unitControl = nullptr;
    QLabel* m_timeLabel = nullptr;
    QWidget* m_backgroundView = nullptr;
    QPointer<QMessageBox> m_notFoundAlert;
    RecordingsAdapter* m_recordings = nullptr;
    std::unique_ptr<UiTimer> m_cTimer;
    std::unique_ptr<UiTimer> m_pressTimer;
};
