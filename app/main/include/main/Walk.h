#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AppDelegate;
class DisplayViewController;
class LeftViewController;
class LocalConfigureViewController;
class MyPictureVC;
class SearchModel;
class ShownErrorWatch;
class QWidget;

// The walk through the running application's screens, as a user would go: each step waits
// (real time, bounded) for its screen and what it reads, saves a picture of it, prints one
// line and goes on. A screen that never opens, or never shows what it should, is a problem;
// when no device answers, the device's screens are skipped as one problem. At the end the
// application's loop ends with 0 (no problem) or 2.
class Walk : public QObject {
public:
    struct Options {
        QString screenshotDir;  // a picture of each screen when set
        bool localDevice = false;  // a device given by address (local login, no cloud)
        // The id ("host:port") of the device the command names: the device's steps use it,
        // whatever else the list holds (devices of earlier runs among them).
        QString device;
    };
    Walk(AppDelegate* app, const Options& options);
    ~Walk() override;
    void start();
    int problems() const { return m_failures; }

private:
    enum Flag { kMust = 1, kDevice = 2, kCloud = 4 };
    struct Step {
        Step(QString n, std::function<bool()> r, std::function<void()> a, int t = 0, int f = 0,
             std::function<qint64()> u = {})
            : name(std::move(n)), ready(std::move(r)), act(std::move(a)), timeoutMs(t), flags(f), until(std::move(u)) {}
        QString name;
        std::function<bool()> ready;  // polled until true or the step's time is up
        std::function<void()> act;    // runs once ready (or timed out)
        int timeoutMs = 0;
        int flags = 0;  // kMust: not ready in time is a problem; kDevice/kCloud: needs that
        // When set, a later end of the wait worked out as the step goes (wall-clock ms, 0: none):
        // a wait on something under way is bounded by what is left of it, not by a fixed time.
        std::function<qint64()> until;
    };
    void build();
    // The journeys, each a group of named steps (Walk.cpp), in the order build() adds them.
    void addStartSteps();
    void addDeviceSteps();
    void addDeviceSettingsSteps();
    void addDownloadSteps();
    void addPlaybackSteps();
    void addDeviceMenuSteps();
    void addLiveViewSteps();
    void addAlbumSteps();
    void addAlarmSteps();
    void addSideMenuSteps();
    void addLoginAgainSteps();
    void addRecordSearchSteps();
    void add(std::vector<Step> steps);
    bool loginShown();  // the login screen is on top
    void poll(int index, qint64 deadline);
    void problem(const QString& what);
    void shot(const QString& name, QWidget* w);
    QWidget* top();
    LeftViewController* sideMenu();  // the side menu's panel, or null
    LocalConfigureViewController* settingsScreen();  // the settings as the root screen, or null
    QWidget* win();
    // The device the device's steps use: the one the command names when the list has it, else
    // the first reached by address (it answers without the P2P directory), else the first.
    QString deviceById() const;
    void openConfig(const char* entry);
    template <class T> void closeConfig(const QString& name);
    template <class T> bool settled(const std::function<bool(T*)>& read);
    void openMenuEntry(const char* key);
    // What a live-view window says over its picture (its text key); "" when nothing.
    QString liveState(int i) const;
    int liveLost(int i) const;  // times window i said its device was lost
    void sayLiveState(int i);

    AppDelegate* m_app;
    Options m_opt;
    int m_failures = 0;
    int m_shots = 0;
    bool m_loginTried = false;
    bool m_noDevice = false;
    bool m_noDrop = false;  // no simulated device to drop its links, or no window to show it
    QString m_noDropWhy;
    int m_lostBefore = 0;   // times window 2 had said its device was lost before the drop
    bool m_loggingOut = false;  // logout pressed, the login screen not yet back
    bool m_helpOpened = false;  // the login help is open
    QPointer<DisplayViewController> m_live;
    QPointer<MyPictureVC> m_album;
    QString m_snapshotRefused;  // the words of a snapshot the live view could not save
    QPointer<QWidget> m_menu;  // the device's configuration menu while it is open
    QPointer<QWidget> m_alarms;  // the alarm message list while it is open
    const void* m_oldWindow = nullptr;
    bool m_hadDevices = false;
    int m_editRow = 0;
    int m_pushRow = -1;
    // The day's recordings as the download list gave them: where the last one ends (seconds of
    // the day, -1: not known). The playback seeks to its last seconds from there.
    int m_recordingsEnd = -1;
    int m_playFrom = -1;      // where the playback was sent (seconds of the day), -1: nowhere
    int m_playTo = 0;         // where it ends
    qint64 m_playSentMs = 0;  // when it was sent there (wall clock)
    double m_playLastAt = -1;     // the position at the last look that saw it move
    qint64 m_stepStartMs = 0;     // when the current step began to wait
    std::vector<Step> m_steps;
    std::unique_ptr<SearchModel> m_daySearch;
    std::unique_ptr<ShownErrorWatch> m_errors;  // what the screens show going wrong
    // The live view's recording: its file, and what reading it back said ("" good; null: not yet).
    QString m_recording;
    QString m_recordingWhy;
    bool m_recordingChecked = false;
    int m_recordingProbes = 0;      // reads of the growing fisheye file under way
    bool m_recordingHasPicture = false;
    uint64_t m_recordingPictureAt = 0;  // pictures the window had shown when the key frame was in
    static constexpr uint64_t kRecordMorePictures = 25;  // then recorded on for a second of stream
    qint64 m_recordingProbeMs = 0;  // when the last read of the growing file began
};
