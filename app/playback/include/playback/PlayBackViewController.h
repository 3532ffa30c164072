#pragma once
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <memory>
#include "playback/PlayBackControl.h"
#include "playback/PlaybackChrome.h"
#include "playback/PlbaBackScrollView.h"
#include "playback/ProgressBackView.h"
#include "shell/BaseViewController.h"
#include "shell/DevPlayInfo.h"

class GestureRecognizer;

// Record playback of one day in one or four windows: the navigation bar (title switches the
// window count, date button opens the date panel), the windows, the toolbar and speed strip
// acting on the selected window, and its time ruler. Opened after the playback source list
// (DevPlayInfo, playback mode) was filled; adds channels through the device picker
// ("playbackSelectDevice"). Makes no SDK request itself.
class PlayBackViewController : public BaseViewController,
                               public playBackControlDelegate,
                               public MyNavigationBarDelegate,
                               public PlayToolbarDelegate,
                               public SpeedSelectDelegate,
                               public DateSelectViewDelegate {
    Q_OBJECT
public:
    static constexpr int kRestartDelayMs = 100;
    // The class name other areas open it by (ScreenRegistry) and the picker's.
    static constexpr const char* kClassName = "PlayBackViewController";
    static constexpr const char* kPickerClassName = "SelectDeviceListViewController";

    explicit PlayBackViewController(QWidget* parent = nullptr);
    ~PlayBackViewController() override;

    void initData();
    void addPlaybackProcess(int n);
    void searchFileByTime(const QDateTime& date, int n);
    void refreshPlayViewWithNumber(int n);
    void refreshPastView(int oldIndex, int newIndex);
    void setScrollEnable(PlayBackControl* c);
    void singleTapAction(int c);
    void doubleTapAction(int c);
    void scrollViewDidEndDecelerating();
    void selectDevicePlayback() override;
    void playbackSelectDevice();
    void playViewControllerCheckScrollType(bool hasUserInfo);
    void touchAndSeekToTime(int64_t second);
    void orientationChanged();

    void navigationBarEventLeft() override;
    void navigationBarEventRight() override;
    void navigationBarEventTitle() override;
    void toolbarFunctionSelected(int tag) override;
    void SpeedSelect(int index) override;
    void dateSelectedAction(bool chosen) override;

    void refreshProgressWithSearchResult(const QList<VIDEO_CONTENT>& list, int index) override;
    // The ruler draws the selected window's day.
    void showSelectedDay();
    void refreshWithAddTimeDelegate(int second, int index) override;
    void mediaPlayerTimeInfo(MediaPlayerModel* m, int time, int index) override;
    void mediaPlayerStartRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) override;
    void mediaPlayerStopRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) override;
    void ToolbarControlVoiceDelegate(int mode) override;
    void playViewAddTapGesture(PlaybackDisplayView* v) override;
    void playBackStarted(int index) override;
    void playBackSpeedTaken(int index) override;

    const QList<PlayBackControl*>& displayArray() const { return m_displayArray; }
    const PlayItemList& deviceArray() const { return m_deviceArray; }
    int SC_NUMBER() const { return m_scNumber; }
    int nSelectIndex() const { return m_nSelectIndex; }
    PlaybackNavigationBar* navBar() const { return m_navBar; }
    PlbaBackScrollView* playScrollView() const { return m_playScrollView; }
    QWidget* playArea() const { return m_playArea; }
    PlayToolbar* toolBar() const { return m_toolBar; }
    ProgressBackView* pBackView() const { return m_pBackView; }
    SpeedSelecteView* speedView() const { return m_speedView; }
    DateSelectView* dateView() const { return m_dateView; }
    // The speed level index in force for the selected window (3 = "1x").
    int speedIndex() const;
    double playHeight() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutPortrait();
    void layoutLandscape();
    QSizeF screenSize() const { return m_screen; }
    PlayBackControl* selected() const;
    // The selected window's speed, as its player's plan has it, on the strip and the tool bar.
    void showSpeed();

    QList<PlayBackControl*> m_displayArray;
    PlayItemList m_deviceArray;
    bool m_hasDevices = false;
    int m_scNumber = 1;
    int m_nSelectIndex = 0;
    QSizeF m_screen;
    QPointer<QWidget> m_statusStrip;
    QPointer<PlaybackNavigationBar> m_navBar;
    QPointer<QWidget> m_playArea;
    QPointer<PlbaBackScrollView> m_playScrollView;
    QPointer<PlayToolbar> m_toolBar;
    QPointer<ProgressBackView> m_pBackView;
    QPointer<SpeedSelecteView> m_speedView;
    QPointer<DateSelectView> m_dateView;
    bool m_closing = false;
    // The picker was opened to add sources, from the "+" of window m_firstFree (the first
    // window the added sources fill).
    bool m_adding = false;
    int m_firstFree = 0;
};
