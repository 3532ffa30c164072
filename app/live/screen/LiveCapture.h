#pragma once
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UiTimer;

// Snapshots and local recordings of the live view's windows: the names of their files (time
// and counter, never one an earlier file of this screen or on disk took), the recording of a
// window into a file, the minute roll that closes the files being recorded and starts new
// ones, the stop of one or all recordings, and the player's answers (a finished or rolled
// file is listed in the recordings' index off the GUI thread, MediaIndex). It asks its host
// for the windows' players and states; the host shows the recording state it is told.
class LiveCapture : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<int()> count;                // windows
        std::function<int()> selected;             // the selected window
        std::function<int(int)> handle;            // window k's player (0 none)
        std::function<bool(int)> recording;        // window k records
        std::function<bool(int)> playing;          // window k plays (a recording may start)
        std::function<bool(int)> fisheye;          // window k shows a fisheye stream
        std::function<bool()> blocked;             // the selected window neither plays nor opens
        std::function<void()> pressed;             // a capture or record key was taken
        std::function<void(bool on, int k)> show;  // window k records (on) or no longer
    };
    explicit LiveCapture(Host host, QObject* parent = nullptr);
    ~LiveCapture() override;

    // The snapshot and record keys, for the selected window.
    void snapshot();
    void toggleRecord();
    // Starts recording window k into a new file.
    void record(int k);
    // Stops window k's recording; the roll timer goes with the last recording.
    void stop(int k);
    // Leaving: every recording window stops, and stopAnswer says when the last has.
    void stopAllForLeaving();
    void stopAll();
    // After a window stopped recording on its own (a refused start, a full disk).
    void ended();

    // The player's answers. stopAnswer says what the screen does next.
    enum class Stopped { Failed, Stopped, LeavingWaits, LeavingDone };
    void startAnswer(int result, int sender, const QString& path);
    Stopped stopAnswer(int result, int sender, const QString& path);

    // A snapshot of window channel into the user's thumbnail of devName (its folder made when
    // missing); the picture to show meanwhile.
    QString thumbnail(const QString& user, const QString& devName, int channel);

    // "<time><counter>": the counter is the count's digits padded with "1" to 6 characters.
    static QString counterText(int64_t count);
    static QString timeText();
    // base + ext, or base + "_2" + ext, ... : a name no earlier snapshot or recording took.
    QString unusedPath(const QString& base, const QString& ext);
    bool timerRunning() const { return m_rollTimer != nullptr; }
    int64_t snapshots() const { return m_snapshots; }
    bool leaving() const { return m_leaving; }
    // The last recording start's answer (1 before any) and, after a failure, its words.
    int lastResult() const { return m_lastResult; }
    QString lastFailure() const { return m_lastFailure; }
    // The file window k records into (the name the player took), "" when none.
    QString recordingPath(int k) const { return m_recordPath.value(k); }
    // The last stop's answer (1 before any) and the file it was about.
    int lastStopResult() const { return m_lastStopResult; }
    QString lastStopPath() const { return m_lastStopPath; }

private:
    Host m_host;
    int64_t m_snapshots = 0;
    QSet<QString> m_taken;
    // Per window: the file being recorded, and the one a timer roll just closed.
    QMap<int, QString> m_recordPath;
    QMap<int, QString> m_rolledPath;
    std::unique_ptr<UiTimer> m_rollTimer;
    int m_lastResult = 1;
    QString m_lastFailure;
    int m_lastStopResult = 1;
    QString m_lastStopPath;
    bool m_leaving = false;
    std::vector<int> m_leavingWindows;
    int m_leavingLeft = 0;
};
