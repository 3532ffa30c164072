#pragma once
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "BaseplayViewController.h"
#include "DisplayView.h"
#include "shell/BaseViewController.h"
#include "shell/CameraParam.h"
#include "shell/GestureRecognizer.h"
#include <QMap>
#include <QSet>

class CycleScrollView;
class DevPlayInfo;
class MyScrollView;
class PageControl;
class QPushButton;
class QLabel;
class UiTimer;
class Recode;
class PlayerAdapter;
class PtzSteering;
class WindowZoom;
class LiveTalk;
class LiveDeviceRecords;
class LiveToolBars;
class LiveCapture;
class LiveFullScreen;
class LiveStreams;
class LiveWindowList;
class LivePaging;
class LiveSound;


// The live-view screen: the channels of the play list in play windows, 1, 4, 9 or 16 to a
// page on a paging scroll view. Only the page in view plays; the others are paused. One
// window is selected: the target of the stream switch, stop, pause and sound.
class DisplayViewController : public BaseViewController,
                              public BasePlayviewControllerDelegate,
                              public DisplayViewImageViewTapDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 32;

    explicit DisplayViewController(QWidget* parent = nullptr);
    ~DisplayViewController() override;

    // Window control.
    void updateRecordButton();

    // Split buttons.
    // n windows to a page (1, 4, 9 or 16).

    // Paging.

    // Play actions.
    void btnStopClicked();
    void btnPauseClicked(QWidget* sender) override;
    void startRealPlayByChn(int i);
    void stopRealPlayByChn(int i);
    // Snapshot, recording (LiveCapture) and image flip.
    LiveCapture* capture() const { return m_capture; }
    void btnCaptureClicked(QWidget* = nullptr);
    void btnRecordClicked(QWidget* = nullptr);
    void btnReversalClicked(QWidget* = nullptr);

    // Press-to-talk (its panel, channel and microphone).
    LiveTalk* talk() const { return m_talk; }

    // Leaving.
    void backAction(QWidget* = nullptr);
    void leaveViewControllerAction();
    void back();
    // The configuration menu is about to cover the screen (its players pause, not stop).
    void setMyChange(int v) { _myChange = v; }
    // The settings button: the configuration menu of the device in the selected window, over
    // this screen, whose players pause meanwhile.
    // The device's configuration menu for the selected window, players paused; false when no
    // menu screen is registered.
    bool openConfigMenu();

    // The devices' records (system information, camera values, the flip).
    LiveDeviceRecords* records() const { return m_records; }

    // SDK answers (the screen's requests are made with its adapter's receiver) and window reports.
    PlayerAdapter* answers() const { return m_answers; }
    void mediaPlayerStartResult(MediaPlayerModel*, int windowNumber, int dssResult) override;
    void mediaPlayerStartRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) override;
    void mediaPlayerStopRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) override;
    void mediaPlayerPauseAndResumeResult(MediaPlayerModel*, int result) override;

    // Tool bars, menu pages and the full screen.
    void rightAction(QWidget* = nullptr);
    void btnFullClicked();
    void btnMenuClicked(QWidget* = nullptr);
    void btnPTZClicked(QWidget* = nullptr);
    void btnRefreshClicked(QWidget* = nullptr);

    // PTZ of the selected channel (keys, drags): PtzSteering.
    PtzSteering* ptz() const { return m_ptz; }
    // True when the selected window neither plays nor opens (nothing to steer or capture).

    // Gestures of the play windows.
    void playViewAddTapGesture(DisplayView* v) override;
    void singleTapAction(DisplayView* v);
    void doubleTapAction(DisplayView* v);
    // The digital zoom of the selected window.
    WindowZoom* zoom() const { return m_zoom; }

    // Helpers.
    // Minutes west of UTC of the local zone, as devices want it (UTC+05:30 gives -330).
    static int timeZoneMinutes(int offsetFromUtcSeconds);

    // Read by tests and the tool bars.
    int myChange() const { return _myChange; }
    double average() const { return _average; }
    MyScrollView* realPlayScrollView() const { return _realPlayScrollView; }
    QWidget* scrollContent() const { return m_content; }
    QWidget* navigationBar() const;
    // The navigation bar, tool bar, menu pages and the full screen's buttons.
    LiveToolBars* toolBars() const { return m_bars; }
    // The landscape full screen.
    LiveFullScreen* fullScreen() const { return m_full; }
    // Main or sub stream of the windows.
    LiveStreams* streams() const { return m_streams; }
    // The windows and their entries.
    LiveWindowList* windowList() const { return m_list.get(); }
    // The window grid: split and paging.
    LivePaging* paging() const { return m_paging; }
    // The selected window's sound.
    LiveSound* sound() const { return m_sound; }
    GestureRecognizer* recognizerOf(DisplayView* v) const;
    // The portrait width and height the layout uses (the screen never turns its bounds).
    int screenW() const;
    int screenH() const;
    int playAreaH() const;

    // Opens the screen on the navigation stack of from, over the play list as it is now.
    static DisplayViewController* openOver(QWidget* from);
    // The device's configuration menu for the menu button when no "MenuViewController" is
    // registered (the application plugs its configuration pop-up in); true when it opened.
    using MenuHook = std::function<bool(DisplayViewController* from, const QString& devId, int channel)>;
    static MenuHook& menuHook();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void initData();
    void stopPlayers();
    // The paging view, its windows and the bars laid out for the window's size.
    void layoutForWindow();
    // The tool bars' actions, connected once they are built.
    void connectToolBars();
    void restartWithStream(int i, int stream);
    // The pause keys and the idle timer follow the selected window's pause or resume.
    void showPaused(bool paused);

    PlayerAdapter* m_answers = nullptr;
    DevPlayInfo* playInfo = nullptr;
    LiveDeviceRecords* m_records = nullptr;
    std::unique_ptr<LiveWindowList> m_list;
    MyScrollView* _realPlayScrollView = nullptr;
    QWidget* m_content = nullptr;
    QRect _slideRect;
    double _average = 0;
    int _myChange = 0;
    // The screen's brightness before it showed (none: never set).
    QVariant lightValue;
    LiveTalk* m_talk = nullptr;
    LiveCapture* m_capture = nullptr;
    bool m_stoppedOnDisappear = false;
    bool m_released = false;

    LiveToolBars* m_bars = nullptr;
    LiveFullScreen* m_full = nullptr;
    LiveStreams* m_streams = nullptr;
    LivePaging* m_paging = nullptr;
    LiveSound* m_sound = nullptr;
    QSize m_portrait;

    // PTZ and gestures.
    PtzSteering* m_ptz = nullptr;
    WindowZoom* m_zoom = nullptr;
};
